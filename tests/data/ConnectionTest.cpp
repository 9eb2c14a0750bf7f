// Connection settings, URLs, the exact SQLite sum, and what connection errors say.
#include "data/ConnectionSettings.h"
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"

#include <QFile>
#include <QHostAddress>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cmath>

namespace zelvar::testing {
namespace {

using data::ConnectionParams;
using data::ParseConnectionUrl;
using util::EDatabaseError;

TEST(ConnectionUrl, ReadsEveryKind) {
    struct Case {
        const char* Url;
        const char* Driver;
        const char* Database;
        const char* Host;
        int Port;
        const char* User;
    };
    const Case cases[] = {
        {"sqlite:/var/lib/zelvar/nm.db", "SQLITE", "/var/lib/zelvar/nm.db", "", 0, ""},
        {"sqlite:relativo.db", "SQLITE", "relativo.db", "", 0, ""},
        {"postgresql://postgres@127.0.0.1:54329/zelvar", "PG", "zelvar", "127.0.0.1", 54329, "postgres"},
        {"postgres://db.example/nomina", "PG", "nomina", "db.example", 0, ""},
        {"mssql://sa@sqlserver:1433/ZELVAR", "MSSQL", "ZELVAR", "sqlserver", 1433, "sa"},
        {"postgresql://ana%40corp@[::1]:5432/zelvar", "PG", "zelvar", "::1", 5432, "ana@corp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        const ConnectionParams p = ParseConnectionUrl(QString::fromUtf8(c.Url));
        EXPECT_EQ(Str(data::DriverKindName(p.DriverID)), c.Driver);
        EXPECT_EQ(Str(p.Database), c.Database);
        EXPECT_EQ(Str(p.Host), c.Host);
        EXPECT_EQ(p.Port, c.Port);
        EXPECT_EQ(Str(p.UserName), c.User);
        EXPECT_TRUE(p.Password.isEmpty());
    }
    EXPECT_EQ(Str(ParseConnectionUrl(QStringLiteral("postgresql://u@h/d?schema=nomina")).Schema), "nomina");
}

TEST(ConnectionUrl, RefusesPasswordsWithoutRepeatingThem) {
    for (const char* url :
         {"postgresql://postgres:Secreto99@127.0.0.1:54329/zelvar", "mssql://sa:Secreto99@h/d",
          "postgresql://u@h/d?password=Secreto99", "postgresql://u:Secreto/99@h/db", "postgresql://u:Secreto99@",
          "postgresql://u%3ASecreto99@host/db", "postgresql://u%3aSecreto99@host/db", "postgresql://u:Se?creto99@h/db",
          "postgresql://u@h:Secreto99/db", "postgresql://u@h/db?Secreto99", "postgresql://u@[Secreto99/db"}) {
        SCOPED_TRACE(url);
        const QString message = MessageOf<EDatabaseError>([&] { ParseConnectionUrl(QString::fromUtf8(url)); });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains(QLatin1String("Secreto99"))) << Str(message);
    }
    for (const char* url :
         {"", "nomina.db", "ftp://h/d", "postgresql://h", "postgresql://h:99999/d", "postgresql:/h/d"})
        EXPECT_THROW(ParseConnectionUrl(QString::fromUtf8(url)), EDatabaseError) << url;
}

TEST(ConnectionAlias, ReadsTheSectionAndRefusesStoredPasswords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexiones.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[Nomina]\nDriver=PG\nDatabase=zelvar\nHost=10.0.0.5\nPort=5432\nSchema=nm\n\n"
        "[Local]\nDriver=SQLITE\nDatabase=/tmp/nm.db\n\n[Mala]\nDriver=PG\nDatabase=x\nPassword=Secreto99\n");
    f.close();
    const ConnectionParams p = data::LoadConnectionAlias(QStringLiteral("nomina"), path);
    EXPECT_EQ(p.DriverID, data::DriverKind::PostgreSQL);
    EXPECT_EQ(Str(p.Database), "zelvar");
    EXPECT_EQ(Str(p.Host), "10.0.0.5");
    EXPECT_EQ(p.Port, 5432);
    EXPECT_EQ(Str(p.Schema), "nm");
    EXPECT_TRUE(p.UserName.isEmpty());
    EXPECT_EQ(Str(data::LoadConnectionAlias(QStringLiteral("Local"), path).Database), "/tmp/nm.db");
    const QString stored = MessageOf<EDatabaseError>([&] { data::LoadConnectionAlias(QStringLiteral("Mala"), path); });
    EXPECT_FALSE(stored.contains(QLatin1String("Secreto99"))) << Str(stored);
    EXPECT_THROW(data::LoadConnectionAlias(QStringLiteral("Otra"), path), EDatabaseError);
    EXPECT_THROW(data::LoadConnectionAlias(QStringLiteral("Nomina"), dir.filePath(QStringLiteral("no.ini"))),
                 EDatabaseError);
}

TEST(Connection, MissingDriverIsNamed) {
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI"))) GTEST_SKIP() << "QOCI is installed here";
    data::SDatabase db(QStringLiteral("DBGnLibre"));
    ConnectionParams p;
    p.DriverID = data::DriverKind::Oracle;
    p.Database = QStringLiteral("ZELVAR");
    db.SetParams(p);
    EXPECT_EQ(db.DriverName(), QStringLiteral("ORA"));
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { db.Open(); })),
              "El controlador de base de datos QOCI para conexiones ORA no está instalado");
}

// Through the driver manager up to the connection attempt, on a loopback port that nothing
// listens on: the user reads why in Spanish, the driver's own text after it.
TEST(Connection, SqlServerConnectionSaysWhyItFailed) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) GTEST_SKIP() << "QODBC is not installed here";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const int port = listener.serverPort();
    listener.close();
    const struct {
        const char* odbcDriver;
        std::string expected;
    } cases[] = {
        {"FreeTDS", "ningún servidor SQL Server responde en 127.0.0.1:" + std::to_string(port)},
        {"Controlador {Inexistente}", "el controlador ODBC «Controlador {Inexistente}» no está instalado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odbcDriver);
        data::SDatabase db(QStringLiteral("DBGnLibre"));
        ConnectionParams p = ParseConnectionUrl(QStringLiteral("mssql://sa@127.0.0.1:%1/zelvar").arg(port));
        p.OdbcDriver = QString::fromUtf8(c.odbcDriver);
        p.Password = QStringLiteral("Secreto99");
        db.SetParams(p);
        const std::string message = Str(MessageOf<EDatabaseError>([&] { db.Open(); }));
        EXPECT_EQ(message.rfind("No se pudo conectar a MSSQL sa@127.0.0.1:" + std::to_string(port) + "/zelvar: ", 0),
                  0u)
            << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(message.find("Secreto99"), std::string::npos) << message;
        EXPECT_FALSE(db.Connected());
    }
}

// ZELVAR_TEST_MSSQL_* lead the database tests' own connection there, through FreeTDS.
TEST(Connection, SqlServerTestDatabaseGoesToTheServerOfTheTestVariables) {
    if (SqlServerConfigured()) GTEST_SKIP() << "a SQL Server is configured: the database tests run on it";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(listener.serverPort());
    listener.close();
    qputenv("ZELVAR_TEST_MSSQL_HOST", "127.0.0.1");
    qputenv("ZELVAR_TEST_MSSQL_PORT", port);
    qputenv("ZELVAR_TEST_MSSQL_USER", "sa");
    qputenv("ZELVAR_TEST_MSSQL_PASSWORD", "Secreto99");
    std::string message;
    try {
        FreshDatabase fresh(DbKind::SqlServer);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    for (const char* name :
         {"ZELVAR_TEST_MSSQL_HOST", "ZELVAR_TEST_MSSQL_PORT", "ZELVAR_TEST_MSSQL_USER", "ZELVAR_TEST_MSSQL_PASSWORD"})
        qunsetenv(name);
    EXPECT_NE(message.find("ningún servidor SQL Server responde en 127.0.0.1:" + port.toStdString()), std::string::npos)
        << message;
    EXPECT_NE(message.find("MSSQL sa@127.0.0.1:" + port.toStdString() + "/master"), std::string::npos) << message;
    EXPECT_EQ(message.find("Secreto99"), std::string::npos) << message;
}

TEST(Connection, PasswordNeverAppearsInConnectionErrors) {
    if (!PostgresConfigured()) GTEST_SKIP() << "PostgreSQL not configured";
    data::SDatabase db(QStringLiteral("DBGnLibre"));
    ConnectionParams p = ParseConnectionUrl(QStringLiteral("postgresql://no_such_role_zelvar@%1:%2/no_such_db_zelvar")
                                                .arg(QString::fromLocal8Bit(qgetenv("ZELVAR_TEST_PG_HOST")),
                                                     QString::fromLocal8Bit(qgetenv("ZELVAR_TEST_PG_PORT"))));
    p.Password = QStringLiteral("Secreto99");
    db.SetParams(p);
    const QString message = MessageOf<EDatabaseError>([&] { db.Open(); });
    EXPECT_TRUE(message.contains(QLatin1String("no_such"))) << Str(message);
    EXPECT_FALSE(message.contains(QLatin1String("Secreto99"))) << Str(message);
    EXPECT_FALSE(p.Describe().contains(QLatin1String("Secreto99")));
}

TEST(Connection, AfterConnectRunsOnOpenAndItsFailureClosesAgain) {
    FreshDatabase fresh(DbKind::SQLite);
    data::SDatabase db(QStringLiteral("DBGnLibre"));
    db.SetParams(fresh.Params());
    QString seen;
    db.AfterConnect = [&](data::SDatabase& d) {
        seen = d.DriverName();
        d.ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS T (A INTEGER); INSERT INTO T VALUES (1)"));
    };
    db.Open();
    EXPECT_EQ(Str(seen), "SQLITE");
    db.Close();
    db.AfterConnect = [](data::SDatabase& d) {
        d.ExecSQL(QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"));
    };
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
}

class ExactSumTest : public ::testing::Test {
protected:
    double Sum(const QString& sql) {
        QSqlQuery q(fresh.Db().SqlDatabase());
        EXPECT_TRUE(q.exec(sql));
        EXPECT_TRUE(q.next());
        return q.value(0).toDouble();
    }
    FreshDatabase fresh{DbKind::SQLite};
};

TEST_F(ExactSumTest, AddsAmountsExactlyWhereDoublesRoundToTheWrongUnit) {
    const double amounts[] = {567.15, 708.24, 143.80, 251.94, 20.35, 319.02};
    fresh.Db().ExecSQL(QStringLiteral("CREATE TABLE D (K INTEGER, VAL_TRAN NUMERIC(18,2))"));
    double naive = 0.0;
    for (double a : amounts) {
        fresh.Db().ExecSQL(QStringLiteral("INSERT INTO D VALUES (1, %1)").arg(a, 0, 'f', 2));
        naive += a;
    }
    EXPECT_EQ(std::floor(naive + 0.5), 2010.0);  // 2010.4999999999998
    const double exact = Sum(QStringLiteral("SELECT SUM(VAL_TRAN) FROM D"));
    EXPECT_EQ(exact, 2010.5);
    EXPECT_EQ(std::floor(exact + 0.5), 2011.0);

    data::SQuery q;
    q.SetConnection(&fresh.Db());
    q.SQL().Add(QStringLiteral("SELECT K, SUM(VAL_TRAN) AS VAL_TRAN FROM D GROUP BY K"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("VAL_TRAN")).AsFloat(), 2010.5);
}

TEST_F(ExactSumTest, KeepsSqliteSumSemantics) {
    fresh.Db().ExecSQL(QStringLiteral("CREATE TABLE N (G INTEGER, I INTEGER, R NUMERIC(18,2), T TEXT)"));
    fresh.Db().ExecSQL(QStringLiteral(
        "INSERT INTO N VALUES (1, 2, 0.1, '0.1'), (1, 3, 0.2, '0.2'), (1, NULL, NULL, NULL), (2, 5, 0.7, 'x')"));
    QSqlQuery q(fresh.Db().SqlDatabase());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT SUM(I), SUM(R), SUM(T), SUM(I) FILTER (WHERE G = 9) FROM N WHERE G = 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(q.value(0).toLongLong(), 5);
    EXPECT_EQ(q.value(1).toDouble(), 0.3);
    EXPECT_EQ(q.value(2).toDouble(), 0.3);
    EXPECT_TRUE(q.value(3).isNull());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT SUM(R) OVER (ORDER BY G, I ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM N "
                              "WHERE R IS NOT NULL ORDER BY G, I")));
    std::vector<double> window;
    while (q.next()) window.push_back(q.value(0).toDouble());
    EXPECT_EQ(window, (std::vector<double>{0.1, 0.3, 0.9}));
    EXPECT_FALSE(q.exec(QStringLiteral("SELECT SUM(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT 1)")));
    EXPECT_TRUE(q.lastError().text().contains(QLatin1String("integer overflow"))) << Str(q.lastError().text());
}

}  // namespace
}  // namespace zelvar::testing
