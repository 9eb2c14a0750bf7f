// What an HTTP client expects of the server: the API document lists exactly the served
// routes, a wrong method is told which are allowed, HEAD, the authentication challenge,
// request ids in the answer and the log, a log line for requests refused while reading,
// and one address cannot hold every connection.
#include "server/http/RequestHandler.h"
#include "tests/server/AppServerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <set>

namespace zelvar::testing {
namespace {

// Sends a raw request from a local address of choice and reads until the server closes
// or ms pass.
QByteArray RawHttp(const QString& from, int port, const QByteArray& request, int ms = 5000) {
    // A bare socket gives what SendHttp does not show here: the exact bytes of the answer, a
    // source address of choice, and a request left unfinished.
    QTcpSocket s;
    // Binding before the connect fixes the source address. A failure comes back as text, so a
    // caller's check for "HTTP/1.1 ..." fails on it.
    if (!s.bind(QHostAddress(from))) return "no bind";
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!s.waitForConnected(5000)) return "no connection";
    s.write(request);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Each wait lasts at most 100 ms, so the limit in ms is looked at even when nothing arrives.
    // The loop otherwise ends as the server closes, which is why the complete requests send
    // "Connection: close".
    while (t.elapsed() < ms && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(100)) out += s.readAll();
    }
    // Bytes can still be buffered when the state leaves ConnectedState, so one more read follows
    // the loop.
    return out + s.readAll();
}

class AppServerApi : public AppServerHttp {
protected:
    void SetUp() override {
        // The skip returns before the base creates a database. TearDown still runs after it, and
        // AppServerHttp::TearDown asks IsSkipped for that reason.
        if (GetParam() == DbKind::PostgreSQL) GTEST_SKIP() << "the transport does not depend on the database";
        AppServerHttp::SetUp();
    }
};

// A path of the document with its {name} filled in.
QString Concrete(const std::string& path) {
    // "/proveedor/{...}" becomes "/proveedor/DtsPTemporal", while "/estado" comes back unchanged.
    // A route with a name under another prefix would be requested with its braces in place.
    QString p = QString::fromStdString(path);
    if (p.startsWith(QLatin1String("/proveedor/"))) return QStringLiteral("/proveedor/DtsPTemporal");
    if (p.startsWith(QLatin1String("/metodo/"))) return QStringLiteral("/metodo/DiviPol");
    return p;
}

// Compares three things in turn: the served document with the one kept in docs, byte for byte; its
// paths with the route table; and the route table with what the running server answers.
TEST_P(AppServerApi, TheApiDocumentListsEveryServedRouteAndNoOther) {
    auto server = StartServer();
    const HttpAnswer served = SendHttp("GET", server->BaseUrl() + "/openapi.json");
    ASSERT_EQ(served.status, 200);
    QFile kept(QStringLiteral(SOURCE_DIR "/docs/openapi.json"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(S(served.body), S(kept.readAll()));

    const QJsonObject document = QJsonDocument::fromJson(served.body).object();
    EXPECT_TRUE(document.value(QStringLiteral("openapi")).toString().startsWith(QLatin1String("3.")));
    std::set<std::string> documented;
    const QJsonObject paths = document.value(QStringLiteral("paths")).toObject();
    // Each key under a path is taken for a method, so a key such as "parameters" at that level
    // would become "PARAMETERS /path" and fail the comparison.
    for (auto p = paths.begin(); p != paths.end(); ++p)
        for (const QString& method : p.value().toObject().keys())
            documented.insert(method.toUpper().toStdString() + " " + p.key().toStdString());
    std::set<std::string> routes;
    for (const server::ServedRoute& r : server::RequestHandler::Routes()) {
        routes.insert(r.method + " " + r.path);
        // The table names no HEAD of its own accord here: "GET /estado" yields both "GET /estado"
        // and "HEAD /estado", and the document must list the two.
        if (r.method == "GET") routes.insert("HEAD " + r.path);
    }
    EXPECT_EQ(documented, routes);

    // No token is sent, so a 401 or a complaint about the empty body is a good answer. Just 404
    // and 405 would mean that the route is not served.
    for (const server::ServedRoute& r : server::RequestHandler::Routes()) {
        SCOPED_TRACE(r.method + " " + r.path);
        const int status = SendHttp(QString::fromStdString(r.method), server->BaseUrl() + Concrete(r.path)).status;
        EXPECT_NE(status, 404);
        EXPECT_NE(status, 405);
    }
    // The counterpart of the loop: unknown paths do get 404, and a provider path without a name is
    // not a route.
    EXPECT_EQ(SendHttp("GET", server->BaseUrl() + "/no-existe").status, 404);
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/proveedor/").status, 404);
}

TEST_P(AppServerApi, AWrongMethodIsToldWhatIsAllowedAndHeadAnswersWithoutBody) {
    auto server = StartServer();
    struct Case {
        const char* verb;
        const char* path;
        const char* allow;
    } cases[] = {
        {"PUT", "/estado", "GET, HEAD"},
        {"GET", "/sesion", "POST, DELETE"},
        {"GET", "/metodo/DiviPol", "POST"},
        {"DELETE", "/openapi.json", "GET, HEAD"},
    };
    // Allow is compared as one string, so the order counts: "HEAD, GET" would fail where "GET,
    // HEAD" is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.path);
        const HttpAnswer a = SendHttp(QString::fromLatin1(c.verb), server->BaseUrl() + QString::fromLatin1(c.path));
        EXPECT_EQ(a.status, 405);
        EXPECT_EQ(S(a.Header("Allow")), c.allow);
    }

    // The size of the GET body is the Content-Length that HEAD must announce, so /estado has to
    // answer with the same length both times.
    const HttpAnswer get = SendHttp("GET", server->BaseUrl() + "/estado");
    const QByteArray head = RawHttp(QStringLiteral("127.0.0.1"), server->Port(),
                                    "HEAD /estado HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << S(head);
    EXPECT_NE(head.indexOf("Content-Length: " + QByteArray::number(get.body.size()) + "\r\n"), -1) << S(head);
    // The blank line that ends the headers must be the last thing received; a body would come
    // after it.
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << S(head);

    const HttpAnswer unauthorized = SendHttp("POST", server->BaseUrl() + "/metodo/DiviPol", "{}");
    EXPECT_EQ(unauthorized.status, 401);
    EXPECT_TRUE(unauthorized.Header("WWW-Authenticate").startsWith("Bearer"))
        << S(unauthorized.Header("WWW-Authenticate"));
}

TEST_P(AppServerApi, RequestIdsAndRefusedRequestsReachTheLogAndOneAddressCannotHoldEveryConnection) {
    auto server = StartServer({QStringLiteral("max_conexiones_por_direccion=5"), QStringLiteral("max_cuerpo=65536"),
                               QStringLiteral("inactividad_segundos=2")});
    // First, on a server that holds no other connection of this address: a keep-alive one
    // closed by the idle limit meanwhile would free a place and let the sixth in.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // These five fill the limit of 5 and send nothing, so the idle limit of 2 seconds applies to
    // them too: both requests below must arrive before it passes.
    for (int i = 0; i < 5; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(server->Port()));
        ASSERT_TRUE(s->waitForConnected(5000));
        held.push_back(std::move(s));
    }
    const QByteArray status = "GET /estado HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const QByteArray refused = RawHttp(QStringLiteral("127.0.0.1"), server->Port(), status);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << S(refused);
    // A second loopback address is still served, which shows that the places are counted by
    // address and not in total.
    EXPECT_TRUE(RawHttp(QStringLiteral("127.0.0.2"), server->Port(), status).startsWith("HTTP/1.1 200"));
    held.clear();
    // The places come back as the server sees those connections end.
    QElapsedTimer back;
    back.start();
    // Every try opens and closes a connection of its own. If no place comes back in 5 seconds the
    // loop just ends, and the checks after it fail.
    while (!RawHttp(QStringLiteral("127.0.0.1"), server->Port(), status).startsWith("HTTP/1.1 200") &&
           back.elapsed() < 5000)
        QThread::msleep(20);

    // Three cases of the request id: a well-formed one is kept, one with a space is replaced, and
    // a request without any gets a new one of 24 lowercase hexadecimal digits.
    const HttpAnswer kept = SendHttp("GET", server->BaseUrl() + "/estado", {}, {{"X-Request-Id", "prueba-123"}});
    EXPECT_EQ(S(kept.Header("X-Request-Id")), "prueba-123");
    const HttpAnswer replaced = SendHttp("GET", server->BaseUrl() + "/estado", {}, {{"X-Request-Id", "con espacio"}});
    const QByteArray made = SendHttp("GET", server->BaseUrl() + "/estado").Header("X-Request-Id");
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{24}$"));
    EXPECT_TRUE(hex.match(QString::fromLatin1(replaced.Header("X-Request-Id"))).hasMatch());
    EXPECT_TRUE(hex.match(QString::fromLatin1(made)).hasMatch()) << S(made);
    // 200000 bytes exceed the 65536 allowed. No token goes along, so 413 rather than 401 shows
    // that the size is judged first; the id must still reach the log line.
    const HttpAnswer tooBig = SendHttp("POST", server->BaseUrl() + "/metodo/DiviPol", QByteArray(200000, ' '),
                                       {{"X-Request-Id", "grande-1"}});
    EXPECT_EQ(tooBig.status, 413);

    // A request begun and never finished is cut at the idle limit.
    QElapsedTimer t;
    t.start();
    // The blank line after the headers is left out, so the request stays incomplete. RawHttp would
    // wait 10 seconds; an end before 5 can come only from the server's side.
    const QByteArray slow =
        RawHttp(QStringLiteral("127.0.0.1"), server->Port(), "POST /sesion HTTP/1.1\r\nHost: x\r\n", 10000);
    EXPECT_LT(t.elapsed(), 5000) << S(slow);

    server->Stop();
    const QString log = QString::fromUtf8(server->Output());
    EXPECT_NE(log.indexOf(QStringLiteral("GET /estado 200")), -1);
    EXPECT_NE(log.indexOf(QStringLiteral("id=prueba-123")), -1) << log.toStdString();
    EXPECT_NE(log.indexOf(QRegularExpression(QStringLiteral("POST /metodo/DiviPol 413 .* id=grande-1"))), -1)
        << log.toStdString();
    // A connection refused for its number has sent no request line that was read, so dashes stand
    // where the other log lines have the method and path.
    EXPECT_NE(log.indexOf(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1 - - 503 "))), -1) << log.toStdString();
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerApi);

// Both runs print and exit without a server being started. The PostgreSQL parameters carry no user
// or password, and the printed statements must name the tables with their schema.
TEST(AppServerStart, PrintsItsVersionAndTheStatementsOfItsTables) {
    EnsureCoreApplication();
    data::ConnectionParams sqlite;
    sqlite.Database = QDir::tempPath() + QStringLiteral("/zelvar-appserver-none.sqlite");
    const auto [code, output] = RunAppServer(sqlite, {QStringLiteral("--version")});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(output.startsWith("zelvar-appserver 1.")) << S(output);
    data::ConnectionParams pg;
    pg.DriverID = data::kDriverPostgreSQL;
    pg.Host = QStringLiteral("127.0.0.1");
    pg.Port = 5432;
    pg.Database = QStringLiteral("suite");
    const auto [pgCode, statements] = RunAppServer(pg, {QStringLiteral("--schema-sql")});
    EXPECT_EQ(pgCode, 0) << S(statements);
    EXPECT_NE(statements.indexOf("CREATE SCHEMA IF NOT EXISTS \"zelvar_servidor\";"), -1) << S(statements);
    EXPECT_NE(statements.indexOf("\"zelvar_servidor\".GN_SESAP"), -1) << S(statements);
}

}  // namespace
}  // namespace zelvar::testing
