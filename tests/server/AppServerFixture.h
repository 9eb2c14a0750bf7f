/*
 * Fills a test database with demo rows, starts zelvar-appserver processes on it and signs users
 * in, by plain HTTP or through the HttpAppServer client. SetUp creates the tables, then the data
 * and, on SQLite, the user. A test then calls StartServer, and after that SignIn or Client, which
 * need the running process. Tests write through Db(), while the servers get their database from
 * Fresh().Params(). Derived fixtures change the amount of data by overriding Options.
 */
#pragma once
// A demo database, a zelvar-appserver process on it and signed-in users: the fixture of
// the server's tests.
#include "data/AppServerWire.h"
#include "data/HttpAppServer.h"
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "tests/server/AppServerProcess.h"
#include "tests/support/TestDatabases.h"

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zelvar::testing {

inline constexpr char kUser[] = "ana";
// Distinctive text, so a test can search output and tables for it and take a hit as a leak.
inline constexpr char kCanaryPassword[] = "Canario-7f3a-clave";

inline std::string S(const QByteArray& b) {
    return b.toStdString();
}

// Runs znmincos with the arguments, the suite root and the test's password; returns exit code
// and output (standard output and error together).
inline QPair<int, QByteArray> RunZnmincos(const QString& root, const QStringList& args) {
    QProcess p;
    // Starting from the system environment keeps PATH and the like. The password goes by a
    // variable and so does not show among the arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_ROOT"), root);
    env.insert(QStringLiteral("ZELVAR_DB_PASSWORD"), QString::fromLatin1(kCanaryPassword));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ZNMINCOS_PATH), args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAll()};
}

inline QList<QPair<QByteArray, QByteArray>> Bearer(const QByteArray& token) {
    return {{"Authorization", "Bearer " + token}};
}

class AppServerHttp : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip or fatal failure in the base returns only from the base's own SetUp. Without this
        // check the code below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        const db::DemoOptions options = Options();
        db::CreateSchema(Db().SqlDatabase(), Db().Kind(), options.schema, true);
        db::GenerateDemoData(Db().SqlDatabase(), Db().Kind(), options);
        if (!IsPostgres()) {
            // On SQLite the server checks passwords against users of its own, so one is added
            // before any server starts.
            const auto [code, output] =
                RunAppServer(Fresh().Params(), {QStringLiteral("--add-user"), QString::fromLatin1(kUser)},
                             QByteArray(kCanaryPassword) + '\n');
            ASSERT_EQ(code, 0) << S(output);
        }
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual db::DemoOptions Options() {
        db::DemoOptions options;
        options.companies = 2;
        options.employeesPerCompany = 20;
        options.detailRowsPerDate = 300;
        options.processDates = {QDate(2024, 1, 31)};
        return options;
    }
    void TearDown() override {
        // The server's schema goes first, while the base still has its database. A skipped test
        // gets no drop.
        if (IsPostgres() && !IsSkipped()) DropServerSchema(Fresh().Params());
        DatabaseTest::TearDown();
    }

    // The test's user: on PostgreSQL the cluster's own (its password is not checked on
    // loopback), on SQLite the one added above.
    virtual QString User() { return IsPostgres() ? Fresh().Params().UserName : QString::fromLatin1(kUser); }

    std::unique_ptr<AppServerProcess> StartServer(const QStringList& settings = {}) {
        auto server = std::make_unique<AppServerProcess>(Fresh().Params(), settings);
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. A failed
        // start is recorded with the server's output and the object is still returned.
        EXPECT_TRUE(server->Start()) << S(server->Output());
        return server;
    }

    QByteArray SignIn(const AppServerProcess& server, int company = 1) {
        const QJsonObject body{{QStringLiteral("usuario"), User()},
                               {QStringLiteral("clave"), QString::fromLatin1(kCanaryPassword)},
                               {QStringLiteral("empresa"), company}};
        const HttpAnswer a = SendHttp(QStringLiteral("POST"), server.BaseUrl() + "/sesion", data::wire::ToBytes(body));
        EXPECT_EQ(a.status, 200) << S(a.body);
        return data::wire::ObjectFromBytes(a.body).value(QStringLiteral("token")).toString().toLatin1();
    }

    std::shared_ptr<data::HttpAppServer> Client(const AppServerProcess& server) {
        auto client =
            std::make_shared<data::HttpAppServer>(QUrl(server.BaseUrl()), User(), QString::fromLatin1(kCanaryPassword));
        // Connect signs in, and throws EDatabaseError when the server refuses.
        client->Connect();
        return client;
    }

    // The server's tables: how to name them, and a statement on them from outside.
    QString ServerPrefix() { return IsPostgres() ? ServerSchema(Fresh().Params()) + u'.' : QString(); }
    void ServerStoreExec(const QString& sql) {
        data::SDatabase store(QStringLiteral("ServerStore"));
        store.SetParams(ServerStore(Fresh().Params()));
        store.Open();
        store.ExecSQL(sql);
    }
};

}  // namespace zelvar::testing
