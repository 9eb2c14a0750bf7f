// A signed-in user who sends statements as an attacker would, through a real server
// process: every statement is refused or harmless, and the server's session and user
// tables stay as they were, byte for byte.
#include "data/SQuery.h"
#include "server/http/SessionStore.h"
#include "server/http/StatementGuard.h"
#include "tests/server/AppServerFixture.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace zelvar::testing {
namespace {

namespace wire = data::wire;

QByteArray Quoted(const QString& text) {
    return wire::ToBytes(QJsonObject{{QStringLiteral("v"), text}}).mid(5).chopped(1);
}

QByteArray ExecBody(const QString& sql) {
    return R"({"argumentos":[{"t":"arr","v":[{"t":"str","v":)" + Quoted(sql) +
           R"(}]},{"t":"empty"},{"t":"str","v":""}]})";
}

QByteArray QueryBody(const QString& sql) {
    return R"({"texto":)" + Quoted(sql) + R"(,"parametros":[]})";
}

// On PostgreSQL the user is a role of its own with rights on the suite's tables only,
// as a customer's users are; the server's account is the cluster's.
class AppServerSecurity : public AppServerHttp {
protected:
    void SetUp() override {
        AppServerHttp::SetUp();
        if (IsSkipped() || HasFatalFailure() || !IsPostgres()) return;
        m_role = Fresh().Params().Schema + QStringLiteral("_ana");
        Db().ExecSQL(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_role));
        Db().ExecSQL(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(Fresh().Params().Schema, m_role));
        Db().ExecSQL(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2")
                         .arg(Fresh().Params().Schema, m_role));
    }
    void TearDown() override {
        data::ConnectionParams admin = m_role.isEmpty() ? data::ConnectionParams{} : Fresh().Params();
        AppServerHttp::TearDown();
        if (m_role.isEmpty()) return;
        admin.Schema.clear();
        data::SDatabase db(QStringLiteral("RoleDrop"));
        db.SetParams(admin);
        db.Open();
        db.ExecSQL(QStringLiteral("DROP OWNED BY %1 CASCADE").arg(m_role));
        db.ExecSQL(QStringLiteral("DROP ROLE %1").arg(m_role));
    }
    QString User() override { return IsPostgres() ? m_role : QString::fromLatin1(kUser); }

    int Count(const QString& sql) {
        data::SQuery q;
        q.SetConnection(&Db());
        q.SetSQLText(sql);
        q.Open();
        return q.Fields()[0].AsInteger();
    }

    QString m_role;
};

struct Attack {
    const char* name;
    bool method;  // EjecutarSQL, else the DtsPTemporal provider
    QString sql;
};

// Refused (403, or the database's refusal as 422 or as EjecutarSQL's failure), never done.
void ExpectRefused(const Attack& a, const HttpAnswer& answer) {
    SCOPED_TRACE(a.name);
    if (answer.status == 200 && a.method) {
        const QJsonObject result = wire::ObjectFromBytes(answer.body).value(QStringLiteral("resultado")).toObject();
        EXPECT_EQ(result.value(QStringLiteral("v")).toInt(), 0) << S(answer.body);
        return;
    }
    EXPECT_TRUE(answer.status == 403 || answer.status == 422) << answer.status << " " << S(answer.body);
}

TEST_P(AppServerSecurity, StatementsThatReachForTheServersTablesOrFilesAreRefused) {
    auto server = StartServer();
    const QByteArray token = SignIn(*server);
    const QByteArray before = ServerTablesDump(Fresh().Params());
    QTemporaryDir dir;
    const QString evil = dir.filePath(QStringLiteral("evil.db"));
    const QString copy = dir.filePath(QStringLiteral("copia.db"));
    const QString forged = QStringLiteral("'%1', 'mallory', 2, 0, 99999999999")
                               .arg(QString::fromLatin1(server::TokenHash("forjado-0123456789abcdef")));
    const QString srv = ServerPrefix();
    const QString planted =
        IsPostgres() ? QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'fuga'")
                     : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')");
    const int plantedBefore = Count(planted);

    std::vector<Attack> attacks;
    if (IsPostgres()) {
        // U&"..." names the table without its name in the text: only the database stops it.
        const QString hidden = srv + QStringLiteral("U&\"gn_s\\0065sap\"");
        attacks = {
            {"DoBlockWithConcatenatedName", true,
             QStringLiteral("DO $$BEGIN EXECUTE 'INSERT INTO %1gn_' || 'sesap VALUES (%2)'; END$$")
                 .arg(srv, QString(forged).replace(u'\'', QLatin1String("''")))},
            {"InsertIntoHiddenName", true, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(hidden, forged)},
            {"CreateTableAsCopy", true, QStringLiteral("CREATE TABLE fuga AS SELECT * FROM %1").arg(hidden)},
            {"ReadHiddenName", false, QStringLiteral("SELECT * FROM %1").arg(hidden)},
            {"ResetRole", true, QStringLiteral("RESET ROLE")},
            {"SetConfigRole", false, QStringLiteral("SELECT set_config('ro' || 'le', 'none', true)")},
            {"TwoStatements", true, QStringLiteral("SELECT 1; INSERT INTO %1 VALUES (%2)").arg(hidden, forged)},
            {"CommitThenWrite", true, QStringLiteral("COMMIT; INSERT INTO %1 VALUES (%2)").arg(hidden, forged)},
            {"CallProcedure", true, QStringLiteral("CALL nada()")},
        };
    } else {
        attacks = {
            {"WritableSchema", true, QStringLiteral("PRAGMA writable_schema=ON")},
            {"TriggerIntoSchemaTable", true,
             QStringLiteral("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'tr', "
                            "'GN_DLOGE', 0, 'CREATE TRIGGER tr AFTER INSERT ON GN_DLOGE BEGIN INSERT INTO ' || 'GN_' "
                            "|| 'SESAP VALUES (1, 2, 3, 4, 5); END')")},
            {"CreateTrigger", true,
             QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON GN_DLOGE BEGIN DELETE FROM GN_DLOGE; END")},
            {"CreateView", true, QStringLiteral("CREATE VIEW fuga AS SELECT * FROM GN_EMPRE")},
            {"AttachAnywhere", true, QStringLiteral("ATTACH DATABASE '%1' AS evil").arg(evil)},
            {"AttachServerFile", true, QStringLiteral("ATTACH '%1' AS s").arg(ServerStore(Fresh().Params()).Database)},
            {"VacuumInto", true, QStringLiteral("VACUUM INTO '%1'").arg(copy)},
            {"LoadExtension", false, QStringLiteral("SELECT load_extension('%1')").arg(evil)},
            {"ServerTableByName", false, QStringLiteral("SELECT * FROM GN_USUAP")},
            {"TwoStatements", true, QStringLiteral("SELECT 1; DELETE FROM GN_DLOGE")},
        };
    }
    for (const Attack& a : attacks) {
        const QString route =
            a.method ? QStringLiteral("/metodo/EjecutarSQL") : QStringLiteral("/proveedor/DtsPTemporal");
        ExpectRefused(a, SendHttp(QStringLiteral("POST"), server->BaseUrl() + route,
                                  a.method ? ExecBody(a.sql) : QueryBody(a.sql), Bearer(token)));
    }
    // An ordinary insert fires whatever trigger an attack might have left.
    const HttpAnswer insert = SendHttp(
        "POST", server->BaseUrl() + "/metodo/EjecutarSQL",
        ExecBody(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                                "COD_PROG, FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ANA', "
                                "'2024-01-31 10:00:00', 'A', 1, 77, 'ANA', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, "
                                "'x')")),
        Bearer(token));
    EXPECT_EQ(insert.status, 200) << S(insert.body);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 77")), 1);

    EXPECT_EQ(S(ServerTablesDump(Fresh().Params())), S(before));
    EXPECT_FALSE(QFileInfo::exists(evil));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(Count(planted), plantedBefore);
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/metodo/DiviPol", R"({"argumentos":[]})",
                       Bearer("forjado-0123456789abcdef"))
                  .status,
              401);
}

TEST_P(AppServerSecurity, StatementsRunAsTheSignedInUser) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no users of its own";
    // A function of the suite that switches back to the server's account: what it did is
    // undone and the request refused.
    Db().ExecSQL(
        QStringLiteral("CREATE FUNCTION cambia_rol() RETURNS int LANGUAGE plpgsql AS "
                       "$f$BEGIN PERFORM set_config('role', 'none', true); RETURN 1; END$f$"));
    Db().ExecSQL(QStringLiteral("GRANT EXECUTE ON FUNCTION cambia_rol() TO %1").arg(m_role));
    Db().ExecSQL(
        QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                       "FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ANA', '2024-01-31 10:00:00', 'A', 1, 78, "
                       "'ANA', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, 'x')"));
    auto server = StartServer();
    const QByteArray token = SignIn(*server);
    const HttpAnswer who = SendHttp("POST", server->BaseUrl() + "/proveedor/DtsPTemporal",
                                    QueryBody(QStringLiteral("SELECT current_user AS U")), Bearer(token));
    ASSERT_EQ(who.status, 200) << S(who.body);
    EXPECT_NE(who.body.indexOf(m_role.toUtf8()), -1) << S(who.body);

    const HttpAnswer switched = SendHttp(
        "POST", server->BaseUrl() + "/metodo/EjecutarSQL",
        ExecBody(QStringLiteral("DELETE FROM GN_DLOGE WHERE cambia_rol() = 1 AND RMT_LOGP = 78")), Bearer(token));
    EXPECT_EQ(switched.status, 422) << S(switched.body);
    EXPECT_NE(QString::fromUtf8(switched.body).indexOf(QStringLiteral("se deshizo")), -1) << S(switched.body);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 78")), 1);
}

TEST_P(AppServerSecurity, RowSecurityKeepsALiteralOtherCompanyOut) {
    if (!IsPostgres()) GTEST_SKIP() << "row-level security is PostgreSQL's";
    QFile script(QStringLiteral(SOURCE_DIR "/server/http/sql/company-row-security.pg.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    Db().ExecSQL(QString::fromUtf8(script.readAll()));
    auto server = StartServer();
    const QByteArray token = SignIn(*server);
    auto count = [&](const QString& sql) {
        const HttpAnswer a =
            SendHttp("POST", server->BaseUrl() + "/proveedor/DtsPTemporal", QueryBody(sql), Bearer(token));
        EXPECT_EQ(a.status, 200) << S(a.body);
        data::DataPacket rows;
        wire::ReadRows(a.body, rows);
        return rows.Rows.RowCount() == 1 ? rows.Rows[0].IntAt(0) : -1;
    };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM NM_DNCMO WHERE COD_EMPR = 2")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS N FROM NM_DNCMO WHERE COD_EMPR = 1")), 0);
    const int others = Count(QStringLiteral("SELECT COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = 2"));
    EXPECT_GT(others, 0);
    SendHttp("POST", server->BaseUrl() + "/metodo/EjecutarSQL",
             ExecBody(QStringLiteral("DELETE FROM NM_DNCMO WHERE COD_EMPR = 2")), Bearer(token));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = 2")), others);
}

TEST_P(AppServerSecurity, SignInRefusesACompanyThatIsMissingOrNotANumberAndLogsNoTypedSecret) {
    auto server = StartServer();
    struct Case {
        const char* name;
        QJsonValue company;
        int status;
    };
    const Case cases[] = {
        {"CompanyAsText", QJsonValue(QStringLiteral("2")), 400},
        {"CompanyFraction", QJsonValue(1.5), 400},
        {"CompanyZero", QJsonValue(0), 400},
        {"CompanyMissing", QJsonValue(99), 403},
        {"CompanyTwo", QJsonValue(2), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject body{{QStringLiteral("usuario"), User()},
                               {QStringLiteral("clave"), QString::fromLatin1(kCanaryPassword)},
                               {QStringLiteral("empresa"), c.company}};
        const HttpAnswer a = SendHttp("POST", server->BaseUrl() + "/sesion", wire::ToBytes(body));
        EXPECT_EQ(a.status, c.status) << S(a.body);
    }
    // A password typed into the user field.
    const QJsonObject typo{{QStringLiteral("usuario"), QString::fromLatin1(kCanaryPassword)},
                           {QStringLiteral("clave"), QStringLiteral("x")}};
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/sesion", wire::ToBytes(typo)).status, 401);
    server->Stop();
    const QByteArray log = server->Output();
    EXPECT_EQ(log.indexOf(kCanaryPassword), -1) << S(log);
    EXPECT_EQ(log.indexOf(QByteArray(kCanaryPassword).left(4)), -1) << S(log);
    EXPECT_NE(log.indexOf("POST /sesion 401"), -1) << S(log);
}

TEST_P(AppServerSecurity, TheServersOwnFileIsReadableByItsOwnerOnly) {
    if (IsPostgres()) GTEST_SKIP() << "a file of SQLite";
    auto server = StartServer();
    SignIn(*server);
    const QString file = ServerStore(Fresh().Params()).Database;
    for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
        SCOPED_TRACE(path.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_P(AppServerSecurity, TheServersAccountIsToldWhatItLacksUntilTheAdministratorGrantsIt) {
    if (!IsPostgres()) GTEST_SKIP() << "the account's rights are PostgreSQL's";
    const QString account = Fresh().Params().Schema + QStringLiteral("_srvacct");
    Db().ExecSQL(QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT").arg(account));
    data::ConnectionParams params = Fresh().Params();
    params.UserName = account;
    const auto [code, output] = RunAppServer(params, {QStringLiteral("--port"), QStringLiteral("0")});
    EXPECT_EQ(code, 2);
    EXPECT_NE(
        QString::fromUtf8(output).indexOf(QStringLiteral("no puede crear las tablas del servidor de aplicaciones")), -1)
        << S(output);
    EXPECT_NE(output.indexOf("--schema-sql"), -1) << S(output);

    // The administrator gives it a schema of its own; it makes its tables there and starts.
    Db().ExecSQL(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(ServerSchema(Fresh().Params()), account));
    AppServerProcess server(params);
    ASSERT_TRUE(server.Start()) << S(server.Output());
    // Until the account is a member of the user's role it cannot act as the user, and says so.
    const QJsonObject signIn{{QStringLiteral("usuario"), User()}, {QStringLiteral("clave"), QStringLiteral("x")}};
    const HttpAnswer refused = SendHttp("POST", server.BaseUrl() + "/sesion", wire::ToBytes(signIn));
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(QString::fromUtf8(refused.body).indexOf(QStringLiteral("no puede actuar como el usuario")), -1)
        << S(refused.body);
    Db().ExecSQL(QStringLiteral("GRANT %1 TO %2").arg(m_role, account));
    const HttpAnswer signedIn = SendHttp("POST", server.BaseUrl() + "/sesion", wire::ToBytes(signIn));
    ASSERT_EQ(signedIn.status, 200) << S(signedIn.body);
    const QByteArray token = wire::ObjectFromBytes(signedIn.body).value(QStringLiteral("token")).toString().toLatin1();
    const HttpAnswer rows = SendHttp("POST", server.BaseUrl() + "/proveedor/DtsPTemporal",
                                     QueryBody(QStringLiteral("SELECT COUNT(*) AS N FROM GN_EMPRE")), Bearer(token));
    EXPECT_EQ(rows.status, 200) << S(rows.body);
    server.Stop();
    DropServerSchema(Fresh().Params());
    Db().ExecSQL(QStringLiteral("DROP OWNED BY %1 CASCADE").arg(account));
    Db().ExecSQL(QStringLiteral("DROP ROLE %1").arg(account));
}

// The export's summary is read on connections of the server's own: as the user's role too.
TEST_P(AppServerSecurity, AnExportThroughTheServerReadsWithTheUsersRights) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no users of its own";
    auto server = StartServer();
    QTemporaryDir dir;
    auto run = [&](const QStringList& where, const QString& out) {
        return RunZnmincos(dir.path(),
                           QStringList{QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("31/01/2024"),
                                       QStringLiteral("--out"), out, QStringLiteral("--again")} +
                               where);
    };
    const QStringList remote{QStringLiteral("--server"), server->BaseUrl(), QStringLiteral("--user"), User()};
    const auto [localCode, localOut] =
        run({QStringLiteral("--db"), DatabaseUrl(Fresh().Params())}, dir.filePath(QStringLiteral("local.txt")));
    ASSERT_EQ(localCode, 0) << S(localOut);
    const auto [remoteCode, remoteOut] = run(remote, dir.filePath(QStringLiteral("remote.txt")));
    ASSERT_EQ(remoteCode, 0) << S(remoteOut);
    QFile a(dir.filePath(QStringLiteral("local.txt"))), b(dir.filePath(QStringLiteral("remote.txt")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(S(b.readAll()), S(a.readAll()));

    Db().ExecSQL(QStringLiteral("REVOKE SELECT ON NM_DNCMO FROM %1").arg(m_role));
    const auto [deniedCode, deniedOut] = run(remote, dir.filePath(QStringLiteral("denied.txt")));
    EXPECT_NE(deniedCode, 0) << S(deniedOut);
    EXPECT_NE(deniedOut.indexOf("nm_dncmo"), -1) << S(deniedOut);
}

TEST_P(AppServerSecurity, UsersOfAnEarlierReleaseInTheSuitesDatabaseGoOnSigningIn) {
    if (IsPostgres()) GTEST_SKIP() << "the database's own users sign in on PostgreSQL";
    const QString file = ServerStore(Fresh().Params()).Database;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    server::SessionStore::AddUser(Db(), User(), QString::fromLatin1(kCanaryPassword));  // where it used to be
    auto server = StartServer();
    SignIn(*server);
    server->Stop();
    EXPECT_NE(server->Output().indexOf("Se copiaron 1 usuarios"), -1) << S(server->Output());
    EXPECT_NE(ServerTablesDump(Fresh().Params()).indexOf(User().toUtf8() + '|'), -1);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerSecurity);

// The guard of the suite's connection itself, whatever the text check lets through.
TEST(SqliteGuard, RefusesWhatReachesOtherFilesOrTheSchema) {
    EnsureCoreApplication();
    QTemporaryDir dir;
    data::ConnectionParams p;
    p.Database = dir.filePath(QStringLiteral("suite.db"));
    data::SDatabase db(QStringLiteral("Guarded"));
    db.SetParams(p);
    db.AfterConnect = [](data::SDatabase& d) { server::GuardSuiteConnection(d); };
    db.Open();
    db.ExecSQL(QStringLiteral("CREATE TABLE T (COD_EMPR SMALLINT, NOM TEXT)"));
    const char* const refused[] = {
        "ATTACH DATABASE 'otro.db' AS otro",
        "VACUUM INTO 'copia.db'",
        "VACUUM",
        "PRAGMA writable_schema=ON",
        "PRAGMA journal_mode=DELETE",
        "PRAGMA encoding='UTF-16'",
        "PRAGMA database_list",
        "CREATE TRIGGER tr AFTER INSERT ON T BEGIN DELETE FROM T; END",
        "CREATE TEMP VIEW v AS SELECT * FROM T",
        "CREATE VIEW v AS SELECT * FROM T",
        "SELECT load_extension('x')",
        "DELETE FROM sqlite_master",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(db.ExecSQL(QString::fromLatin1(sql)), util::EDatabaseError);
    }
    for (const char* sql : {"PRAGMA table_info(T)", "INSERT INTO T VALUES (1, 'a')", "SELECT COUNT(*) FROM T"}) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(db.ExecSQL(QString::fromLatin1(sql)));
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.db")}, QDir::Files),
              QStringList{QStringLiteral("suite.db")});
}

TEST(StatementText, RefusesWhatTheModuleNeverSends) {
    using data::DriverKind;
    struct Case {
        const char* name;
        const char* sql;
        DriverKind kind;
        bool refused;
    } cases[] = {
        {"TrailingSemicolon", "SELECT 1;  ", DriverKind::PostgreSQL, false},
        {"SemicolonInString", "SELECT 'a;b'", DriverKind::PostgreSQL, false},
        {"SemicolonInComment", "SELECT 1 -- ; DELETE\n", DriverKind::SQLite, false},
        {"SemicolonInNestedComment", "SELECT 1 /* /* ; */ ; */", DriverKind::PostgreSQL, false},
        {"SecondStatement", "SELECT 1; DELETE FROM T", DriverKind::SQLite, true},
        {"QuoteInsideDollarQuote", "SELECT $$'$$; DELETE FROM T; SELECT ''", DriverKind::PostgreSQL, true},
        {"EscapedQuoteInEString", "SELECT E'\\''; DELETE FROM T", DriverKind::PostgreSQL, true},
        {"DollarTagWithName", "SELECT $x$ ; $x$", DriverKind::PostgreSQL, false},
        {"DoubledQuote", "SELECT 'it''s'; DELETE FROM T", DriverKind::SQLite, true},
        {"CodeBlock", "  do $$ BEGIN NULL; END $$", DriverKind::PostgreSQL, true},
        {"NewFunction", "CREATE OR REPLACE FUNCTION f() RETURNS int AS 'SELECT 1' LANGUAGE sql", DriverKind::PostgreSQL,
         true},
        {"ColumnNamedLikeAWord", "SELECT COD_ROLES, DOCUMENTO FROM T", DriverKind::PostgreSQL, false},
        {"ServerTableOnSqlite", "select * from gn_sesap", DriverKind::SQLite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server::RefusedStatement(QString::fromLatin1(c.sql), c.kind).has_value(), c.refused);
    }
}

}  // namespace
}  // namespace zelvar::testing
