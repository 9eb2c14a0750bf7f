#include "module/SessionConnection.h"

#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "framework/Ugnproce.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelvar::module {
namespace {

namespace fw = framework;
using testing::DbKind;
using testing::FreshDatabase;

class SessionConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureCoreApplication();
        fw::ClearSessionGlobals();
        m_db = std::make_unique<FreshDatabase>(DbKind::SQLite);
        m_db->Db().ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (7);"));
    }
    void TearDown() override { fw::ClearSessionGlobals(); }

    QString Url() const { return QStringLiteral("sqlite:") + m_db->Params().Database; }

    // The message of what Connect raises, or empty.
    QString ConnectError() {
        data::SDCOMConnection dcom(QStringLiteral("DCOMCnction"));
        data::SDatabase library(QStringLiteral("DBGnLibre"));
        SessionConnection connection;
        try {
            connection.Connect(dcom, library);
        } catch (const util::EDatabaseError& e) {
            EXPECT_FALSE(dcom.Connected());
            return e.Message();
        }
        return {};
    }

    std::unique_ptr<FreshDatabase> m_db;
};

TEST_F(SessionConnectionTest, LocalServesTheAliasDatabaseInProcessAndGivesTheLibraryItsParameters) {
    size_t rowsBefore = 1;  // each pass adds one through the library's connection
    for (const QString& protocol : {QString(), QStringLiteral("LOCAL"), QStringLiteral(" local ")}) {
        fw::gStProtocolo = protocol;
        fw::gStAliasCnx = Url();
        fw::gStParUsu = QStringLiteral("NOMINA");
        data::SDCOMConnection dcom(QStringLiteral("DCOMCnction"));
        data::SDatabase library(QStringLiteral("DBGnLibre"));
        SessionConnection connection;
        connection.Connect(dcom, library);

        ASSERT_TRUE(dcom.Connected()) << protocol.toStdString();
        const data::DataPacket rows =
            dcom.AppServer().GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT A FROM T"), {});
        EXPECT_EQ(rows.Rows.RowCount(), rowsBefore++);
        EXPECT_EQ(library.Params().Database, m_db->Params().Database);
        EXPECT_EQ(library.Params().UserName, QStringLiteral("NOMINA"));
        EXPECT_FALSE(library.Connected());  // opens when first used
        library.Open();
        EXPECT_EQ(library.ExecSQL(QStringLiteral("INSERT INTO T VALUES (8)")), 1);
    }
}

TEST_F(SessionConnectionTest, AnAliasOfTheSettingsFileIsFound) {
    QTemporaryDir root;
    qputenv("ZELVAR_ROOT", root.path().toUtf8());
    QDir(root.path()).mkpath(QStringLiteral("Version"));
    QFile ini(root.filePath(QStringLiteral("Version/Conexiones.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[NOMINA]\nDriver=SQLITE\nDatabase=" + m_db->Params().Database.toUtf8() + "\n");
    ini.close();

    fw::gStAliasCnx = QStringLiteral("nomina");
    EXPECT_EQ(SessionDatabaseParams().Database, m_db->Params().Database);
    EXPECT_EQ(ConnectError(), QString());
    qunsetenv("ZELVAR_ROOT");
}

struct RefusalCase {
    const char* name;
    QString protocol;
    QString alias;  // "@" stands for the test database's URL
    QString server;
    QString expected;  // a part of the message
};

class SessionConnectionRefusalTest : public SessionConnectionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SessionConnectionRefusalTest, RaisesAClearMessageWithoutThePassword) {
    const RefusalCase& c = GetParam();
    fw::gStProtocolo = c.protocol;
    fw::gStAliasCnx = c.alias == QLatin1String("@") ? Url() : c.alias;
    fw::gStParSrv = c.server;
    fw::gStParPas = QStringLiteral("Secreto-123");
    const QString message = ConnectError();
    EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Secreto-123"))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, SessionConnectionRefusalTest,
    ::testing::Values(RefusalCase{"EmptyAlias", "LOCAL", "", "", "No se indicó el alias de conexión"},
                      RefusalCase{"MissingSqliteFile", "LOCAL", "sqlite:/nonexistent/zelvar.sqlite", "", "no existe"},
                      RefusalCase{"HttpWithoutServer", "HTTP", "@", "", "dirección del servidor de aplicaciones"},
                      RefusalCase{"HttpServerAddressWithCredentials", "HTTP", "@", "http://u:Secreto-123@127.0.0.1:9",
                                  "URL del servidor de aplicaciones no válida"},
                      RefusalCase{"HttpServerNotListening", "HTTP", "", "http://127.0.0.1:9", "servidor"},
                      RefusalCase{"UnknownProtocol", "DCOM", "@", "", "Protocolo de comunicación desconocido"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvar::module
