#include "data/SDCOMConnection.h"
#include "library/log/LogStatements.h"
#include "server/ServerServices.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

// Gives each test two sessions, 77 and 78, alike in company, user and program. The tests remove
// 77, and the rows of 78 show whether the session number really limits the deletion.
class CleanUpTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the code below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        zelvar::server::ConnectInProcess(server, Db());
        for (int session : {77, 78}) {
            // The fragment fits all three inserts because each lists company, session, user and
            // program in this order; for session 77 it reads 3, 77, 'ANA', 'ZNMINCOS'.
            const QString values = QStringLiteral("3, %1, 'ANA', 'ZNMINCOS'").arg(session);
            Db().ExecSQL(
                QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                               "COD_PROG, FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ANA', "
                               "'2024-04-30 10:00:00', 'A', %1, '2024-04-30', 0, 1, 'x')")
                    .arg(values));
            Db().ExecSQL(QStringLiteral("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (%1)")
                             .arg(values));
            Db().ExecSQL(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (%1)")
                             .arg(values));
        }
    }

    data::SDCOMConnection server;
};

// User and program arrive in lower case with stray blanks and must still match the stored 'ANA'
// and 'ZNMINCOS'. Detail and header of session 77 go, while the process records stay.
TEST_P(CleanUpTest, LogOfTheSessionGoesWhateverTheCaseAndBlanksOfUserAndProgram) {
    lib->LimpiarLogErrores(server, 3, 77, QStringLiteral(" ana  "), QStringLiteral("znmincos "));
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 77")), 0);
    EXPECT_EQ(Count(QStringLiteral("GN_LOGPR"), QStringLiteral("RMT_LOGP = 77")), 0);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 78")), 1);
    EXPECT_EQ(Count(QStringLiteral("GN_LOGPR"), QStringLiteral("RMT_LOGP = 78")), 1);
    EXPECT_EQ(Count(QStringLiteral("GN_RGPRO")), 2);
}

// The counterpart of the log clean-up: just the process record goes and both log details remain.
TEST_P(CleanUpTest, ProcessRecordOfTheSessionGoes) {
    lib->LimpiarRegistroProc(server, 3, 77, QStringLiteral("ANA"), QStringLiteral("ZNMINCOS"));
    EXPECT_EQ(Count(QStringLiteral("GN_RGPRO"), QStringLiteral("RMT_IPRO = 77")), 0);
    EXPECT_EQ(Count(QStringLiteral("GN_RGPRO"), QStringLiteral("RMT_IPRO = 78")), 1);
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 2);
}

// Session 99 was never inserted. A deletion that finds nothing must not be reported as a failure,
// and it must leave the other sessions alone.
TEST_P(CleanUpTest, SessionWithoutRowsIsNoError) {
    EXPECT_NO_THROW(lib->LimpiarLogErrores(server, 3, 99, QStringLiteral("ANA"), QStringLiteral("ZNMINCOS")));
    EXPECT_NO_THROW(lib->LimpiarRegistroProc(server, 3, 99, QStringLiteral("ANA"), QStringLiteral("ZNMINCOS")));
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 2);
}

// Renaming the header table makes the second deletion fail after the first has worked. The detail
// rows stay deleted, so the two steps are not undone together, and the message names the header
// step, followed by further text about the cause.
TEST_P(CleanUpTest, HeaderFailureKeepsTheDetailRemovedAndNamesTheStep) {
    Db().ExecSQL(QStringLiteral("ALTER TABLE GN_LOGPR RENAME TO GN_LOGPR_X"));
    const QString message = MessageOf<util::Exception>(
        [&] { lib->LimpiarLogErrores(server, 3, 77, QStringLiteral("ANA"), QStringLiteral("ZNMINCOS")); });
    const QString prefix = QStringLiteral("Error al Borrar el Log de Errores: ");
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_GT(message.size(), prefix.size());
    EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("RMT_LOGP = 77")), 0);
}

// What the application server receives and answers, as a remote server would.
class AnsweringServer : public data::IAppServer {
public:
    data::DataPacket GetRecords(const QString&, const QString&, const data::TParams&) override { return {}; }
    // Keeps the method name and the first argument for the test to inspect. The caller must pass
    // at least three arguments, since the third is overwritten through the reference with the
    // error text, which is how the answer gets back.
    util::Variant CallMethod(const QString& methodName, std::vector<util::Variant>& args) override {
        method = methodName;
        received = args[0];
        args[2] = util::Variant(answer);
        return result;
    }
    QStringList ProviderNames() const override { return {}; }
    QStringList MethodNames() const override { return {QStringLiteral("EjecutarSQL")}; }

    QString method;
    util::Variant received;
    // Zero is the answer the library treats as failure, so with this default each call is expected
    // to raise.
    util::Variant result = util::Variant(0);
    QString answer = QStringLiteral("permiso denegado");
};

TEST(CleanUpProtocolTest, StatementAndValuesGoInOrderAndTheServersTextFollowsTheFailure) {
    // The test shares ownership with the connection so that it can read what the stub recorded
    // after each call.
    auto answering = std::make_shared<AnsweringServer>();
    data::SDCOMConnection server;
    server.SetAppServer(answering);
    TDtmGnLibre lib;

    struct Case {
        std::function<void()> call;
        QString statement;
        QString user;
        QString failure;
    };
    // The two methods treat the user differently: " ana " goes out as "ANA" for the log but
    // unchanged for the process record. For the log, the recorded statement is the detail
    // deletion, which shows that the header is not attempted once the detail has failed.
    const std::vector<Case> cases = {
        {[&] { lib.LimpiarLogErrores(server, 3, 77, QStringLiteral(" ana "), QStringLiteral("zn ")); },
         log::DeleteLogDetailSql(), QStringLiteral("ANA"),
         QStringLiteral("Error al Borrar el Detalle del Log de Errores: permiso denegado")},
        {[&] { lib.LimpiarRegistroProc(server, 3, 77, QStringLiteral(" ana "), QStringLiteral("zn ")); },
         log::DeleteProcessRecordSql(), QStringLiteral(" ana "),
         QStringLiteral("Error al Borrar el Registro del Proceso: permiso denegado")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf<util::Exception>(c.call), c.failure);
        EXPECT_EQ(answering->method, QStringLiteral("EjecutarSQL"));
        // Statement, company, session, user and program make five elements. The assertion is fatal
        // because the lines below index into the array.
        ASSERT_EQ(answering->received.ArrayLength(), 5);
        EXPECT_EQ(answering->received[0].AsString(), c.statement);
        // The company travels as a small integer, so the type is checked as well as the value.
        EXPECT_EQ(answering->received[1].Type(), util::VarType::SmallInt);
        EXPECT_EQ(answering->received[1].AsInteger(), 3);
        EXPECT_EQ(answering->received[2].AsInteger(), 77);
        EXPECT_EQ(answering->received[3].AsString(), c.user);
    }
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(CleanUpTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(CleanUpTest);

}  // namespace
}  // namespace zelvar::testing
