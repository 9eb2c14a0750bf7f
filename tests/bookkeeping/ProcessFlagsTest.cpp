/*
 * Checks a session of process flags, in which a flag is written both as a line of a text file and
 * as a numbered row of GN_DLOGF. InicBanderas starts the session, GenerarBandera adds a flag and
 * CerrarBanderas ends it, also when the start failed. The session's state sits in members of lib,
 * which the tests set and read directly. Outside a session a flag must raise and leave no row
 * behind.
 */
#include "library/bookkeeping/ProcessFlags.h"

#include "library/log/ProgramName.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

const util::TDateTime kProcessDate = util::EncodeDate(2024, 4, 30);

class ProcessFlagsTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Company 3 and log number 77 are expected back in COD_EMPR and RMT_LOGP of the rows
        // written.
        lib->gSmCodigoEmpresa = 3;
        lib->gInRmtLogP = 77;
    }
    // The folders nuevo and wrk don't exist in the new temporary directory, so starting a session
    // has to create them.
    QString FlagsFile() const { return m_dir.filePath(QStringLiteral("nuevo/wrk/banderas.txt")); }

    QTemporaryDir m_dir;
};

TEST_P(ProcessFlagsTest, FlagsAreLinesAndConsecutiveRowsOfTheRun) {
    lib->gStCodProg = QStringLiteral("ZNMINCOS");
    lib->InicBanderas(FlagsFile(), Db(), QStringLiteral("ANA"), kProcessDate);
    EXPECT_TRUE(lib->gBoBanderasAbierto);
    ASSERT_NE(lib->gQrTemporalB.get(), nullptr);
    // Two connections are in play: gQrTemporalB runs on the library's own DBGnLibre, while
    // QryGnDlogeCount uses the database passed to InicBanderas.
    EXPECT_EQ(lib->gQrTemporalB->Connection(), &lib->DBGnLibre);
    EXPECT_EQ(lib->QryGnDlogeCount.Connection(), &Db());
    EXPECT_EQ(lib->gDataIB[1].AsString(), QStringLiteral("GN_DLOGF"));

    lib->GenerarBandera(QStringLiteral("Inicio del cálculo"));
    lib->GenerarBandera(QStringLiteral("Fin"));
    lib->CerrarBanderas(util::TDateTime(0.0), util::TDateTime(0.0));
    EXPECT_FALSE(lib->gBoBanderasAbierto);
    EXPECT_EQ(lib->gQrTemporalB.get(), nullptr);

    const std::vector<Row> rows = Rows(Db(), QStringLiteral("SELECT RMT_FLAG, RMT_LOGP, COD_EMPR, COD_USUA, TXT_FLAG, "
                                                            "ACT_ESTA, FEC_PROC FROM GN_DLOGF ORDER BY RMT_FLAG"));
    ASSERT_EQ(rows.size(), 2u);
    // No flags exist before this run, so RMT_FLAG starts at 1 and the second flag gets 2.
    EXPECT_EQ(rows[0][0].AsInteger(), 1);
    EXPECT_EQ(rows[1][0].AsInteger(), 2);
    for (const Row& row : rows) {
        EXPECT_EQ(row[1].AsInteger(), 77);
        EXPECT_EQ(row[2].AsInteger(), 3);
        EXPECT_EQ(row[3].AsString(), QStringLiteral("ANA"));
        EXPECT_EQ(row[5].AsString(), QStringLiteral("A"));
        EXPECT_EQ(row[6].AsDate().Value, kProcessDate.Value);
    }
    EXPECT_EQ(rows[0][4].AsString(), QStringLiteral("Inicio del cálculo"));

    QFile file(FlagsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds one byte per character, with á as E1, and ends its lines with CR LF, whereas
    // the row above keeps the text as Unicode. The hex escape stops at the l because that is no
    // hex digit.
    EXPECT_EQ(file.readAll(), QByteArray("Inicio del c\xe1lculo\r\nFin\r\n"));
}

TEST_P(ProcessFlagsTest, ProgramAndUserAlreadyHeldStay) {
    lib->gStCodProg = QStringLiteral("ZN");
    lib->gStCodUsua = QStringLiteral("LUIS");
    lib->InicBanderas(FlagsFile(), Db(), QStringLiteral("ANA"), kProcessDate);
    EXPECT_EQ(lib->gStCodProg, QStringLiteral("ZN"));
    EXPECT_EQ(lib->gStCodUsua, QStringLiteral("LUIS"));
    lib->CerrarBanderas(util::TDateTime(0.0), util::TDateTime(0.0));

    // With both members empty, the second start falls back to the running program's name and to
    // the user passed in.
    lib->gStCodProg.clear();
    lib->gStCodUsua.clear();
    lib->InicBanderas(FlagsFile(), Db(), QStringLiteral("ANA"), kProcessDate);
    EXPECT_EQ(lib->gStCodProg, log::RunningProgramName());
    EXPECT_EQ(lib->gStCodUsua, QStringLiteral("ANA"));
    lib->CerrarBanderas(util::TDateTime(0.0), util::TDateTime(0.0));
}

TEST_P(ProcessFlagsTest, FileThatCannotBeOpenedRaisesAndClosingStillEndsTheSession) {
    // A plain file named ocupado stands where the path below needs a folder, so the flags file can
    // neither be created nor opened.
    QFile blocker(m_dir.filePath(QStringLiteral("ocupado")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(lib->InicBanderas(m_dir.filePath(QStringLiteral("ocupado/banderas.txt")), Db(), QStringLiteral("ANA"),
                                   kProcessDate),
                 util::EInOutError);
    EXPECT_FALSE(lib->gBoBanderasAbierto);

    EXPECT_THROW(lib->GenerarBandera(QStringLiteral("sin archivo")), util::EInOutError);
    // The file error has to come before the insert; otherwise a row would exist without its line
    // in the file.
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGF")), 0);

    // Closing after a failed start must not raise, and it still has to release gQrTemporalB.
    EXPECT_NO_THROW(lib->CerrarBanderas(util::TDateTime(0.0), util::TDateTime(0.0)));
    EXPECT_FALSE(lib->gBoBanderasAbierto);
    EXPECT_EQ(lib->gQrTemporalB.get(), nullptr);
}

TEST_P(ProcessFlagsTest, FlagOutsideASessionRaisesInsteadOfWriting) {
    lib->InicBanderas(FlagsFile(), Db(), QStringLiteral("ANA"), kProcessDate);
    lib->CerrarBanderas(util::TDateTime(0.0), util::TDateTime(0.0));
    EXPECT_THROW(lib->GenerarBandera(QStringLiteral("cerrada")), util::EInOutError);

    // The flags file opened by hand, without InicBanderas.
    lib->gTxArcBand.AssignFile(FlagsFile());
    lib->gTxArcBand.Rewrite();
    // Here the file is open, so the file check can't stop the flag; the missing session must. The
    // count below covers this attempt and the one after closing.
    EXPECT_THROW(lib->GenerarBandera(QStringLiteral("sin sesión")), util::Exception);
    lib->gTxArcBand.CloseFile();
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGF")), 0);
}

// The comparison is exact, so the runs of blanks inside the literals are part of the expected
// statement and must survive any reformatting.
TEST(FlagStatementTest, InsertIsSentAsOneLine) {
    EXPECT_EQ(
        bookkeeping::InsertFlagSql(),
        QStringLiteral("INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, "
                       "COD_USUA, COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               "
                       "VALUES(:PSTACT_USUA, :PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,      "
                       "                :PINRMT_LOGP,                                    :PSTCOD_USUA, "
                       ":PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,                      "
                       ":PSTTXT_FLAG ) "));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ProcessFlagsTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(ProcessFlagsTest);

}  // namespace
}  // namespace zelvar::testing
