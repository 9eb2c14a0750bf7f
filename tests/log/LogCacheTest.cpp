#include "library/log/LogCache.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <set>

namespace zelvar::testing {
namespace {

class LogCacheTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The session takes its program code from GN_PROGR, so the master row has to be there
        // before the session starts.
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMINCOS')"));
        // Company 3, log number 77, user ANA and thread 1 are the values the tests below expect in
        // the rows and in the session fields.
        lib->InicLogCache(QStringLiteral("ZNMINCOS"), 3, 77, Db(), QStringLiteral("ANA"), util::EncodeDate(2024, 4, 30),
                          QString(), 1);
    }

    void Write(int count) {
        for (int i = 0; i < count; ++i) lib->GrabarLog(util::Variant(i), QStringLiteral("entrada %1").arg(i));
    }
};

TEST_P(LogCacheTest, FiftiethEntryAppliesTheBatch) {
    EXPECT_TRUE(lib->gBoCacheLogErrores);
    // 49 entries stay below the batch size and the table remains empty; one more sends all 50
    // together.
    Write(49);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 0);
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 49);
    Write(1);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 50);
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 0);
    EXPECT_EQ(lib->QryInsGnDlogeCache.RecordCount(), 0);  // sent rows are not held on to

    // The count starts again after a batch, so these three wait until the explicit apply brings
    // the table from 50 to 53.
    Write(3);
    lib->AplicarLogCache();
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 53);
    EXPECT_TRUE(lib->gBoIndErro);
}

TEST_P(LogCacheTest, EveryEntryIsARowNumberedByTheDatabase) {
    lib->GrabarLog(util::Variant(7.6), QStringLiteral("[ODBC]primera"));
    lib->GrabarLogQ2(QString(1500, u'x'));
    lib->GrabarLog(util::Variant(1), QString(1500, u'y'));
    EXPECT_EQ(lib->QryInsGnDlogeCache.FieldByName(QStringLiteral("RMT_ERRO")).AsInteger(), 0);
    lib->AplicarLogCache();

    const std::vector<Row> rows =
        Rows(Db(),
             QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD, RMT_ERRO, TXT_ERRO FROM GN_DLOGE "
                            "ORDER BY RMT_ERRO"));
    ASSERT_EQ(rows.size(), 3u);
    std::set<int> numbers;
    for (const Row& row : rows) {
        EXPECT_EQ(row[0].AsInteger(), 3);
        EXPECT_EQ(row[1].AsInteger(), 77);
        EXPECT_EQ(row[2].AsString().trimmed(), QStringLiteral("ANA"));  // fixed-width on the suite's tables
        EXPECT_EQ(row[3].AsString().trimmed(), QStringLiteral("ZNMINCOS"));
        EXPECT_EQ(row[4].AsInteger(), 1);
        EXPECT_GT(row[5].AsInteger(), 0);
        numbers.insert(row[5].AsInteger());
    }
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(rows[0][6].AsString(), QStringLiteral("<b>8:</b>  primera"));
    EXPECT_EQ(rows[1][6].AsString(), QString(1500, u'x'));
    EXPECT_EQ(rows[2][6].AsString(), (QStringLiteral("<b>1:</b>  ") + QString(1500, u'y')).left(1024));
}

TEST_P(LogCacheTest, ApplyWithNothingPendingDoesNothing) {
    EXPECT_NO_THROW(lib->AplicarLogCache());
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 0);
}

// An explicit apply passes the database's message on as it is, without the "Error GrabarLog"
// prefix that a direct write adds. The two rows stay pending, so after the table is back a third
// entry joins them and one apply stores all three.
TEST_P(LogCacheTest, FailedApplyRaisesUnprefixedAndKeepsTheRowsForTheNextOne) {
    Write(2);
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_X"));
    const QString message = MessageOf<util::EDatabaseError>([&] { lib->AplicarLogCache(); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.startsWith(QStringLiteral("Error GrabarLog"))) << message.toStdString();
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 2);
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE_X RENAME TO GN_DLOGE"));
    Write(1);
    lib->AplicarLogCache();
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 3);
}

TEST_P(LogCacheTest, AFailedAutomaticApplyLosesNoEntryAndTheEndApplyReportsIt) {
    // These ten make the count cross 50 in the middle of the next run of writes: the 40th of the
    // 45 triggers the failing apply, and five more entries are still accepted after it, giving 55.
    Write(10);
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_X"));
    EXPECT_NO_THROW(Write(45));  // the 50th entry's apply fails; the run goes on
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 55);
    // Unlike the automatic apply, the explicit one raises, which is how the caller learns that
    // entries are still unsent.
    EXPECT_THROW(lib->AplicarLogCache(), util::EDatabaseError);
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 55);
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE_X RENAME TO GN_DLOGE"));
    // 55 and 44 make 99, so no apply is tried although the table is back; the next entry reaches
    // 100 and sends everything.
    Write(44);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 0);  // tried again only 50 entries later
    Write(1);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 100);
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 0);
}

// The cached entries of the running session go to its database before a new session
// starts elsewhere; when they cannot, the new start raises and changes nothing.
TEST_P(LogCacheTest, AFailedApplyAtTheNextStartLeavesTheSessionAsItWas) {
    Write(3);
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_X"));
    // A connection object other than Db(), so a query that had already moved would show in the
    // Connection() checks below.
    std::unique_ptr<data::SDatabase> other = Fresh().Connect(QStringLiteral("Other"));
    QTemporaryDir dir;
    const QString flags = dir.filePath(QStringLiteral("wrk/banderas.txt"));
    // The three ways to start another session. All of them pass a new user and date, and the first
    // two also a new program, company, log number and thread, so a partly changed session would be
    // noticed.
    const std::function<void()> starts[] = {
        [&] {
            lib->InicLog(QStringLiteral("OTRO"), 4, 78, *other, QStringLiteral("LUIS"), util::EncodeDate(2024, 5, 31),
                         QString(), 2);
        },
        [&] {
            lib->InicLogCache(QStringLiteral("OTRO"), 4, 78, *other, QStringLiteral("LUIS"),
                              util::EncodeDate(2024, 5, 31), QString(), 2);
        },
        [&] { lib->InicBanderas(flags, *other, QStringLiteral("LUIS"), util::EncodeDate(2024, 5, 31)); },
    };
    // The starts run one after another on the same pending rows. A start that dropped them would
    // leave the next one nothing to send, and it would not raise.
    for (const auto& start : starts) {
        EXPECT_THROW(start(), util::EDatabaseError);
        EXPECT_EQ(lib->gStCodProg, QStringLiteral("ZNMINCOS"));
        EXPECT_EQ(lib->gStCodUsua, QStringLiteral("ANA"));
        EXPECT_EQ(lib->gSmCodigoEmpresa, 3);
        EXPECT_EQ(lib->gInRmtLogP, 77);
        EXPECT_EQ(lib->gInRmtThrd, 1);
        EXPECT_EQ(lib->gDtFecProc.Value, util::EncodeDate(2024, 4, 30).Value);
        EXPECT_TRUE(lib->gBoCacheLogErrores);
        EXPECT_FALSE(lib->gBoBanderasAbierto);
        EXPECT_EQ(lib->QryGnProgr.Connection(), &Db());
        EXPECT_EQ(lib->QryGnDlogeIns.Connection(), &Db());
        EXPECT_EQ(lib->QryInsGnDlogeCache.Connection(), &Db());
        EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 3);
    }
    // InicBanderas has to send the pending entries before it creates its flag file, so the failed
    // start leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(flags));
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_DLOGE_X RENAME TO GN_DLOGE"));
    lib->AplicarLogCache();
    // The rows still carry log number 77 of the first session, not the 78 of the starts that
    // failed.
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 77")), 3);
}

TEST_P(LogCacheTest, NextSessionWritesDirectlyAgain) {
    // InicLog turns caching off, so the entry below is in the table at once, with no apply.
    lib->InicLog(QStringLiteral("ZNMINCOS"), 3, 78, Db(), QStringLiteral("ANA"), util::EncodeDate(2024, 4, 30),
                 QString(), 1);
    EXPECT_FALSE(lib->gBoCacheLogErrores);
    lib->GrabarLogQ2(QStringLiteral("directo"));
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 1);
}

TEST_P(LogCacheTest, PendingEntriesAreSentBeforeTheLogMovesToAnotherConnection) {
    Write(3);
    std::unique_ptr<data::SDatabase> other = Fresh().Connect(QStringLiteral("Other"));
    lib->InicLog(QStringLiteral("ZNMINCOS"), 3, 78, *other, QStringLiteral("ANA"), util::EncodeDate(2024, 4, 30),
                 QString(), 1);
    // Filtering on 77 shows that the entries kept the number of the session that wrote them,
    // although the library has moved on to 78.
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 77")), 3);
    EXPECT_EQ(lib->QryInsGnDlogeCache.ChangeCount(), 0);
    lib.reset();  // its queries point at the connection that goes now
}

TEST_P(LogCacheTest, OnOracleTheCacheNumbersItsRowsFromOne) {
    // Only the numbering is Oracle's; the rows still go to this database.
    log::LogCache cache;
    cache.Query().SetConnection(&Db());
    // For Oracle the cache counts RMT_ERRO itself instead of leaving it to the database, so the
    // current row already has its number before the apply.
    cache.PrepareFor(data::DriverKind::Oracle);
    log::LogState state;
    state.gSmCodigoEmpresa = 3;
    state.gInRmtLogP = 90;
    state.gStCodUsua = QStringLiteral("ANA");
    state.gStCodProg = QStringLiteral("ZNMINCOS");
    for (int i = 0; i < 3; ++i) cache.Write(state, QStringLiteral("e%1").arg(i));
    EXPECT_EQ(cache.Query().FieldByName(QStringLiteral("RMT_ERRO")).AsInteger(), 3);
    cache.Apply();
    // The numbering goes on after a batch was sent.
    cache.Write(state, QStringLiteral("e3"));
    EXPECT_EQ(cache.Query().FieldByName(QStringLiteral("RMT_ERRO")).AsInteger(), 4);
    cache.Apply();
    const std::vector<Row> rows =
        Rows(Db(), QStringLiteral("SELECT RMT_ERRO, TXT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO"));
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i][0].AsInteger(), i + 1);
        EXPECT_EQ(rows[i][1].AsString(), QStringLiteral("e%1").arg(i));
    }
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(LogCacheTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(LogCacheTest);

}  // namespace
}  // namespace zelvar::testing
