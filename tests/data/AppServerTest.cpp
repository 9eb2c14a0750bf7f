// The in-process application server: its providers and late-bound methods.
#include "data/InProcessAppServer.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "server/ServerServices.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"
#include "util/TDateTime.h"

namespace zelvar::testing {
namespace {

using data::SClientDataSet;
using data::TFieldType;
using util::EDatabaseError;
using util::EncodeDate;
using util::Variant;

// Connects a client-side connection object to an application server running in the test process on
// top of Db(), so requests take the client's route without a second process.
class AppServerTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Returning from the base SetUp after a skip or failure does not end this one, and the
        // server cannot be connected without a database.
        if (IsSkipped() || HasFatalFailure()) return;
        server.SetServerName(QStringLiteral("ZelvarAppServer"));
        zelvar::server::ConnectInProcess(server, Db());
    }

    // Three rows fall on 31 January and one on 29 February, which a correctly bound date must
    // leave out. The two debits of account 510506 add up to 1750000.75, a value a double holds
    // exactly, so the tests can compare it without a tolerance.
    void CreateDetail() {
        Db().ExecSQL(
            QStringLiteral("CREATE TABLE NM_DNCMO (COD_EMPR SMALLINT, FEC_PROC DATE, COD_CUEN VARCHAR(30), "
                           "NAT_TRAN CHAR(1), VAL_TRAN NUMERIC(18,2))"));
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_DNCMO VALUES (1, '2024-01-31', '510506', 'D', 1500000.50)"));
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_DNCMO VALUES (1, '2024-01-31', '510506', 'D', 250000.25)"));
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_DNCMO VALUES (1, '2024-01-31', '237005', 'C', 120000)"));
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_DNCMO VALUES (1, '2024-02-29', '510506', 'D', 9)"));
    }

    // The first two rows belong to company 1 and session 77 and are inserted with error 2 ahead of
    // error 1, so that a missing sort shows up. The other two differ in just the session or just
    // the company.
    void CreateLog() {
        Db().ExecSQL(
            QStringLiteral("CREATE TABLE GN_DLOGE (ACT_USUA VARCHAR(8), ACT_HORA TIMESTAMP, ACT_ESTA CHAR(1), "
                           "COD_EMPR SMALLINT, RMT_LOGP INTEGER, COD_USUA VARCHAR(8), COD_PROG VARCHAR(8), "
                           "FEC_PROC TIMESTAMP, RMT_ERRO INTEGER, RMT_THRD INTEGER, TXT_ERRO TEXT)"));
        const char* rows[] = {
            "('ADMIN', '2024-01-31 10:00:00', 'A', 1, 77, 'ADMIN', 'ZNMINCOS', '2024-01-31 00:00:00', 2, 0, 'segundo')",
            "('ADMIN', '2024-01-31 10:00:00', 'A', 1, 77, 'ADMIN', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, 'primero')",
            "('ADMIN', '2024-01-31 10:00:00', 'A', 1, 78, 'ADMIN', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, 'otra "
            "sesión')",
            "('ADMIN', '2024-01-31 10:00:00', 'A', 2, 77, 'ADMIN', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, 'otra "
            "empresa')",
        };
        for (const char* r : rows) Db().ExecSQL(QStringLiteral("INSERT INTO GN_DLOGE VALUES ") + QString::fromUtf8(r));
    }

    // Zeros mark the level a gn_divip row names: 169, 11, 0, 0 is a department, 169, 11, 1, 0 a
    // municipality, and a fourth code other than 0 a locality within it.
    void CreateDivisions() {
        Db().ExecSQL(QStringLiteral("CREATE TABLE gn_paise (cod_pais SMALLINT, nom_pais VARCHAR(40))"));
        Db().ExecSQL(
            QStringLiteral("CREATE TABLE gn_divip (cod_pais SMALLINT, cod_dpto SMALLINT, cod_mpio SMALLINT, "
                           "cod_loca SMALLINT, nom_mpio VARCHAR(30))"));
        Db().ExecSQL(QStringLiteral("INSERT INTO gn_paise VALUES (169, 'COLOMBIA')"));
        Db().ExecSQL(QStringLiteral("INSERT INTO gn_paise VALUES (0, 'SIN PAÍS')"));
        Db().ExecSQL(QStringLiteral("INSERT INTO gn_divip VALUES (169, 11, 0, 0, 'BOGOTÁ D.C.')"));
        Db().ExecSQL(QStringLiteral("INSERT INTO gn_divip VALUES (169, 11, 1, 0, 'BOGOTÁ')"));
        Db().ExecSQL(QStringLiteral("INSERT INTO gn_divip VALUES (169, 11, 1, 5, 'USAQUÉN')"));
    }

    // Reads through the server, as a client would, and returns the first column of the first row;
    // the statement must therefore yield a row, as COUNT(*) does.
    int Count(const QString& sql) {
        SClientDataSet cds;
        cds.SetRemoteServer(&server);
        cds.SetProviderName(QStringLiteral("DtsPTemporal"));
        cds.SetCommandText(sql);
        cds.Open();
        return cds.Fields()[0].AsInteger();
    }

    data::SDCOMConnection server{QStringLiteral("DCOMCnction")};
};

TEST_P(AppServerTest, CommandTextProvidersRunTheClientStatementWithItsParameters) {
    CreateDetail();
    SClientDataSet detail(QStringLiteral("QryNmIncos"));
    detail.SetRemoteServer(&server);
    detail.SetProviderName(QStringLiteral("DtsPNmIncos"));
    detail.SQL() =
        QStringList{QStringLiteral("SELECT A.COD_CUEN, A.NAT_TRAN, A.VAL_TRAN"), QStringLiteral("  FROM NM_DNCMO A"),
                    QStringLiteral(" WHERE A.COD_EMPR = 1"), QStringLiteral("   AND A.FEC_PROC = :PDTFEC_PROC"),
                    QStringLiteral(" ORDER BY A.VAL_TRAN")};
    // The lines are joined with CR LF, and the last one is closed with it as well.
    EXPECT_TRUE(detail.CommandText().endsWith(QLatin1String(":PDTFEC_PROC\r\n ORDER BY A.VAL_TRAN\r\n")));
    // No parameter is created by hand: it comes from the statement text, so the text has to be set
    // first.
    detail.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(EncodeDate(2024, 1, 31));
    int opened = 0;
    // The handler sees the number of records, which shows that it runs once the rows have been
    // loaded.
    detail.AfterOpen = [&](data::TDataSet& ds) { opened = ds.RecordCount(); };
    detail.Open();
    EXPECT_EQ(opened, 3);
    // The sort is by value, so the credit of 120000 comes before both debits.
    EXPECT_EQ(Str(detail.FieldByName(QStringLiteral("COD_CUEN")).AsString()), "237005");
    EXPECT_EQ(detail.FieldByName(QStringLiteral("VAL_TRAN")).AsFloat(), 120000.0);
    // The column is NUMERIC(18,2) in the database but reaches the client as a float field.
    EXPECT_EQ(detail.FieldByName(QStringLiteral("VAL_TRAN")).DataType(), TFieldType::ftFloat);

    SClientDataSet summed(QStringLiteral("QryProceso"));
    // Fields declared before opening must agree with what the provider delivers; the sum has to
    // arrive as the declared ftFloat.
    summed.FieldDefs().Add(QStringLiteral("COD_CUEN"), TFieldType::ftFixedChar, 30);
    summed.FieldDefs().Add(QStringLiteral("VAL_TRAN"), TFieldType::ftFloat);
    summed.SetRemoteServer(&server);
    summed.SetProviderName(QStringLiteral("DtsPProceso"));
    summed.SetCommandText(
        QStringLiteral("SELECT A.COD_CUEN, SUM(A.VAL_TRAN) AS VAL_TRAN\r\n FROM NM_DNCMO A\r\n"
                       " WHERE A.FEC_PROC = :PDTFEC_PROC\r\n GROUP BY A.COD_CUEN\r\n ORDER BY A.COD_CUEN\r\n"));
    summed.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(EncodeDate(2024, 1, 31));
    summed.Open();
    // The date leaves two accounts, 237005 with 120000 and 510506 with the sum of its two debits.
    ASSERT_EQ(summed.RecordCount(), 2);
    EXPECT_EQ(summed.FieldByName(QStringLiteral("VAL_TRAN")).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(summed.FieldByName(QStringLiteral("VAL_TRAN")).AsFloat(), 120000.0);
    summed.Next();
    EXPECT_EQ(Str(summed.FieldByName(QStringLiteral("COD_CUEN")).AsString()), "510506");
    EXPECT_EQ(summed.FieldByName(QStringLiteral("VAL_TRAN")).AsFloat(), 1750000.75);
}

TEST_P(AppServerTest, LogProviderReturnsTheSessionRowsOfTheCompany) {
    CreateLog();
    SClientDataSet log(QStringLiteral("QryGnDloge"));
    // This dataset has no command text to take parameters from, so they are created by hand.
    // PST_COD_PROG is left without a value, and the provider still returns the rows.
    log.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));
    log.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP"));
    log.Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_PROG"));
    log.SetRemoteServer(&server);
    log.SetProviderName(QStringLiteral("DtsPGnDloge"));
    log.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(1);
    log.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(77);
    log.Open();
    QStringList names;
    for (int i = 0; i < log.FieldCount(); ++i) names << log.Fields()[i].FieldName();
    // The provider chooses the columns: these seven, in this order, out of the eleven in the
    // table.
    EXPECT_EQ(names, (QStringList{"COD_EMPR", "RMT_LOGP", "COD_USUA", "COD_PROG", "FEC_PROC", "RMT_ERRO", "TXT_ERRO"}));
    QStringList texts;
    for (; !log.Eof(); log.Next()) texts << log.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
    // The rows come sorted by RMT_ERRO, not in the order of insertion, and the other session and
    // company are absent.
    EXPECT_EQ(texts, (QStringList{"primero", "segundo"}));
}

// Errors raised on the server side must reach the client as EDatabaseError with their text, and
// the dataset must stay closed.
TEST_P(AppServerTest, ProviderFailuresReachTheClient) {
    SClientDataSet cds(QStringLiteral("QryX"));
    cds.SetRemoteServer(&server);
    cds.SetProviderName(QStringLiteral("DtsPNoExiste"));
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { cds.Open(); })),
              "El servidor de aplicaciones no atiende el proveedor 'DtsPNoExiste'");
    cds.SetProviderName(QStringLiteral("DtsPTemporal"));
    cds.SetCommandText(QStringLiteral("select * from gn_nada"));
    EXPECT_TRUE(MessageOf<EDatabaseError>([&] { cds.Open(); }).contains(QLatin1String("gn_nada")));
    EXPECT_FALSE(cds.Active());
    std::vector<Variant> args(3);
    EXPECT_THROW(server.CallMethod(QStringLiteral("NoExiste"), args), EDatabaseError);
    // A connection that was never attached to a server raises as soon as the server is asked for.
    data::SDCOMConnection none(QStringLiteral("Sin"));
    EXPECT_THROW(none.AppServer(), EDatabaseError);
}

TEST_P(AppServerTest, EjecutarSqlBindsTheValuesInOrderAndReportsFailures) {
    CreateLog();
    // The first argument is an array with the statement followed by one value per parameter, in
    // order of appearance. The third returns the error text and starts out filled here to show
    // that success clears it.
    std::vector<Variant> args{
        Variant(std::vector<Variant>{
            Variant(QStringLiteral(
                " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
                "AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    "
                "AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ")),
            Variant(static_cast<short>(1)), Variant(77), Variant(QStringLiteral("ADMIN")),
            Variant(QStringLiteral("ZNMINCOS"))}),
        Variant(), Variant(QStringLiteral("previo"))};
    EXPECT_EQ(server.CallMethod(QStringLiteral("EjecutarSQL"), args), Variant(1));
    EXPECT_EQ(Str(args[2].ToString()), "");
    // Of the four log rows, the two of company 1 and session 77 were deleted.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")), 2);

    std::vector<Variant> bad{
        Variant(std::vector<Variant>{Variant(QStringLiteral("DELETE FROM GN_NADA WHERE A = :A")), Variant(1)}),
        Variant(), Variant()};
    // A database error does not come out as an exception: the call returns 0 and puts the message
    // in the third argument.
    EXPECT_EQ(server.CallMethod(QStringLiteral("EjecutarSQL"), bad), Variant(0));
    EXPECT_TRUE(bad[2].ToString().contains(QLatin1String("gn_nada"), Qt::CaseInsensitive)) << Str(bad[2].ToString());

    // The statement has a parameter but the array brings no value for it. The call must fail
    // without deleting anything, so the count below stays at 2.
    std::vector<Variant> mismatch{
        Variant(std::vector<Variant>{Variant(QStringLiteral("DELETE FROM GN_DLOGE WHERE COD_EMPR = :A"))}), Variant(),
        Variant()};
    EXPECT_EQ(server.CallMethod(QStringLiteral("EjecutarSQL"), mismatch), Variant(0));
    EXPECT_FALSE(mismatch[2].ToString().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")), 2);
}

// Names holds the expected text for each code, so both lists have the same length.
struct DiviPolCase {
    std::vector<Variant> Codes;
    QStringList Names;
};

TEST_P(AppServerTest, DiviPolNamesEveryLevel) {
    CreateDivisions();
    // An unknown code gives NO EXISTE at its own level and, as department 99 shows, at the
    // municipality below it. A fourth code of 0 gives an empty name, whereas country 0 gives NO
    // EXISTE even though gn_paise has a row for it. A shorter list of codes returns a shorter list
    // of names, and text such as "169" is converted.
    const DiviPolCase cases[] = {
        {{Variant(169), Variant(11), Variant(1), Variant(0)}, {"COLOMBIA", "BOGOTÁ D.C.", "BOGOTÁ", ""}},
        {{Variant(169), Variant(11), Variant(1), Variant(5)}, {"COLOMBIA", "BOGOTÁ D.C.", "BOGOTÁ", "USAQUÉN"}},
        {{Variant(169), Variant(99), Variant(1), Variant(0)}, {"COLOMBIA", "NO EXISTE", "NO EXISTE", ""}},
        {{Variant(169), Variant(11), Variant(1), Variant(7)}, {"COLOMBIA", "BOGOTÁ D.C.", "BOGOTÁ", "NO EXISTE"}},
        {{Variant(0), Variant::Null()}, {"NO EXISTE", "NO EXISTE"}},
        {{Variant(QStringLiteral("169"))}, {"COLOMBIA"}},
        {{}, {}},
    };
    for (const DiviPolCase& c : cases) {
        std::vector<Variant> args{Variant(c.Codes), Variant(std::vector<Variant>{}), Variant(QString())};
        // The result is 0 on success, 1 when the codes cannot be used and 2 when the database
        // fails. The names come back in the second argument and the message in the third.
        ASSERT_EQ(server.CallMethod(QStringLiteral("DiviPol"), args), Variant(0)) << Str(args[2].ToString());
        QStringList names;
        for (const Variant& v : args[1].Items()) names << v.ToString();
        EXPECT_EQ(names, c.Names);
    }
    // A single number in place of the array is an input error, like the text "abc" below, which
    // cannot be converted.
    std::vector<Variant> notArray{Variant(169), Variant(), Variant()};
    EXPECT_EQ(server.CallMethod(QStringLiteral("DiviPol"), notArray), Variant(1));
    EXPECT_FALSE(notArray[2].ToString().isEmpty());
    std::vector<Variant> text{Variant(std::vector<Variant>{Variant(QStringLiteral("abc"))}), Variant(), Variant()};
    EXPECT_EQ(server.CallMethod(QStringLiteral("DiviPol"), text), Variant(1));
}

TEST_P(AppServerTest, DiviPolReportsDatabaseFailures) {
    // CreateDivisions is not called here, so the lookup fails on the missing gn_paise table.
    std::vector<Variant> args{Variant(std::vector<Variant>{Variant(169)}), Variant(), Variant()};
    EXPECT_EQ(server.CallMethod(QStringLiteral("DiviPol"), args), Variant(2));
    // Compared without regard to case, because servers differ in how they fold unquoted names;
    // Oracle reports them in capitals.
    EXPECT_TRUE(args[2].ToString().contains(QLatin1String("gn_paise"), Qt::CaseInsensitive)) << Str(args[2].ToString());
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerTest);

}  // namespace
}  // namespace zelvar::testing
