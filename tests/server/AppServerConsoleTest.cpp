// The web console's operations over HTTP, on SQLite and PostgreSQL: the cookie session, the
// CSRF token, an export run to its end and the download of its registered file. The page
// itself is tested in a browser (tests/web).
#include "tests/server/AppServerFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

namespace zelvar::testing {
namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Plays the part of the console page. A test signs in with SignInConsole, passes the Browser it
// gets to later requests, and follows a started export with RunToEnd.
class AppServerConsole : public AppServerHttp {
protected:
    // What a page holds of its session. The two are kept by hand, so a test can send one without
    // the other.
    struct Browser {
        QByteArray cookie;
        QByteArray csrf;
        // Headers for a request that changes something: the cookie alone does not do, the token of
        // the same session must come with it. Reading needs the cookie alone.
        Headers Change() const {
            return {{"Cookie", cookie}, {"X-CSRF-Token", csrf}, {"Content-Type", "application/json"}};
        }
        Headers Read() const { return {{"Cookie", cookie}}; }
    };

    // The company travels as text here, "1", while SignIn of the base fixture sends it as a
    // number.
    Browser SignInConsole(const AppServerProcess& server, int company = 1) {
        const QJsonObject body{{QStringLiteral("usuario"), User()},
                               {QStringLiteral("clave"), QString::fromLatin1(kCanaryPassword)},
                               {QStringLiteral("empresa"), QString::number(company)}};
        const HttpAnswer a = SendHttp("POST", server.BaseUrl() + "/consola/api/sesion", QJsonDocument(body).toJson(),
                                      {{"Content-Type", "application/json"}});
        EXPECT_EQ(a.status, 200) << S(a.body);
        const QByteArray set = a.Header("Set-Cookie");
        EXPECT_NE(set.indexOf("HttpOnly"), -1) << S(set);
        EXPECT_NE(set.indexOf("SameSite=Strict"), -1) << S(set);
        Browser b;
        // Set-Cookie reads "name=value; HttpOnly; ...". The part before the first semicolon is
        // what a Cookie header sends back.
        b.cookie = set.left(set.indexOf(';'));
        // The token is not taken from the sign-in answer but from a second request, which also
        // proves that the cookie is accepted.
        const HttpAnswer session = SendHttp("GET", server.BaseUrl() + "/consola/api/sesion", {}, b.Read());
        EXPECT_EQ(session.status, 200) << S(session.body);
        b.csrf = QJsonDocument::fromJson(session.body).object().value(QStringLiteral("csrf")).toString().toLatin1();
        return b;
    }

    // The run's last event, read as the page reads it: one event per answer, Last-Event-ID.
    QJsonObject RunToEnd(const AppServerProcess& server, const Browser& b, const QString& id) {
        QByteArray last;
        // The bound on requests turns a run that never ends into a failure of the test instead of
        // a hang.
        for (int i = 0; i < 600; ++i) {
            Headers h = b.Read();
            // The first request has no id to name. Later ones give the last id seen, so the server
            // can tell which events this reader already has.
            if (!last.isEmpty()) h.append({"Last-Event-ID", last});
            const HttpAnswer a =
                SendHttp("GET", server.BaseUrl() + "/consola/api/ejecuciones/" + id + "/progreso", {}, h);
            EXPECT_EQ(a.status, 200) << S(a.body);
            EXPECT_TRUE(a.Header("Content-Type").startsWith("text/event-stream")) << S(a.Header("Content-Type"));
            QJsonObject data;
            bool end = false;
            // Fields of the event stream are cut by the length of their prefix: "id: 7" leaves "7"
            // with mid(4). If an answer held several events, the last data line would win.
            for (const QByteArray& line : a.body.split('\n')) {
                if (line.startsWith("id: ")) last = line.mid(4);
                if (line == "event: fin") end = true;
                if (line.startsWith("data: ")) data = QJsonDocument::fromJson(line.mid(6)).object();
            }
            if (end) return data;
            // The status check above has already recorded the failure, so asking again would only
            // repeat it.
            if (a.status != 200) break;
        }
        ADD_FAILURE() << "el proceso no terminó";
        // An empty object lets the caller go on to its own checks, which then fail on missing
        // values.
        return {};
    }

    // The folder the server writes exports to. As a member it outlives the server, which is a
    // local of the test body.
    QTemporaryDir m_out;
};

TEST_P(AppServerConsole, AnExportRunsToItsEndAndItsFileIsServedOnlyToItsCompany) {
    auto server = StartServer({QStringLiteral("carpeta_salida=") + m_out.path()});
    const Browser b = SignInConsole(*server);

    const QByteArray start =
        QJsonDocument(QJsonObject{{QStringLiteral("fecha"), QStringLiteral("31/01/2024")}}).toJson();
    // 202 means that the run was accepted, not that it ended. The outcome comes later, through the
    // progress events.
    const HttpAnswer started = SendHttp("POST", server->BaseUrl() + "/consola/api/ejecuciones", start, b.Change());
    ASSERT_EQ(started.status, 202) << S(started.body);
    const QString id = QJsonDocument::fromJson(started.body).object().value(QStringLiteral("id")).toString();
    const QJsonObject end = RunToEnd(*server, b, id);
    const QJsonObject outcome = end.value(QStringLiteral("resultado")).toObject();
    EXPECT_EQ(outcome.value(QStringLiteral("veredicto")).toString(), QStringLiteral("El Proceso Terminó Exitosamente."))
        << S(QJsonDocument(end).toJson());
    EXPECT_TRUE(outcome.value(QStringLiteral("written")).toBool());
    EXPECT_FALSE(outcome.contains(QStringLiteral("file")));  // the server's own path stays there
    EXPECT_EQ(end.value(QStringLiteral("porcentaje")).toDouble(), 100.0);

    // The date asked for, 31/01/2024, appears as 31012024 in the file name. The file is read from
    // disk to have something independent to hold the download against.
    QFile written(m_out.filePath(QStringLiteral("ZNmIncos31012024_E1.txt")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The reported number of lines equals the number of line feeds, so the last line must be ended
    // by one as well.
    EXPECT_EQ(bytes.count('\n'), outcome.value(QStringLiteral("lines")).toInt());
    // The download goes by the number in the register, not by the id of the run.
    const QString number = QString::number(outcome.value(QStringLiteral("registro")).toInt());
    const HttpAnswer download =
        SendHttp("GET", server->BaseUrl() + "/consola/api/registro/" + number + "/archivo", {}, b.Read());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, bytes);

    const HttpAnswer listed = SendHttp("GET", server->BaseUrl() + "/consola/api/registro?estado=escrito", {}, b.Read());
    const QJsonArray rows =
        QJsonDocument::fromJson(listed.body).object().value(QStringLiteral("exportaciones")).toArray();
    // The database is new for this test and one export was started, so exactly one written entry
    // is expected, under the user who signed in.
    ASSERT_EQ(rows.size(), 1) << S(listed.body);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("usuario")).toString(), User());

    // The same number from a session of company 2, and the run itself, are unknown there.
    const Browser other = SignInConsole(*server, 2);
    EXPECT_EQ(
        SendHttp("GET", server->BaseUrl() + "/consola/api/registro/" + number + "/archivo", {}, other.Read()).status,
        404);
    EXPECT_EQ(
        SendHttp("GET", server->BaseUrl() + "/consola/api/ejecuciones/" + id + "/progreso", {}, other.Read()).status,
        404);
}

TEST_P(AppServerConsole, ChangesNeedTheSessionsTokenAndTheApiTokenIsNoConsoleSession) {
    auto server = StartServer({QStringLiteral("carpeta_salida=") + m_out.path()});
    const Browser b = SignInConsole(*server);
    const QByteArray start =
        QJsonDocument(QJsonObject{{QStringLiteral("fecha"), QStringLiteral("31/01/2024")}}).toJson();
    // The last two cases carry a valid CSRF token but no session cookie and still get 401, so the
    // session is asked for before the token is compared.
    struct Case {
        const char* name;
        Headers headers;
        int status;
    } cases[] = {
        {"sin ficha", {{"Cookie", b.cookie}, {"Content-Type", "application/json"}}, 403},
        {"ficha de otra sesión", {{"Cookie", b.cookie}, {"X-CSRF-Token", QByteArray(64, 'a')}}, 403},
        // A cookie of its own keeps the client's cookie jar from adding the session's.
        {"sin la cookie de sesión", {{"Cookie", "otra=1"}, {"X-CSRF-Token", b.csrf}}, 401},
        {"token de la API",
         {{"Cookie", "otra=1"}, {"Authorization", "Bearer " + SignIn(*server)}, {"X-CSRF-Token", b.csrf}},
         401},
    };
    // The DELETE is tried as well because a case that slipped through would end the session: later
    // cases expecting 403 would then see 401.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/consola/api/ejecuciones", start, c.headers).status, c.status);
        EXPECT_EQ(SendHttp("DELETE", server->BaseUrl() + "/consola/api/sesion", {}, c.headers).status, c.status);
    }
    // A sign-in that is not JSON (a form of another site) is refused before the password.
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/consola/api/sesion", "usuario=ana&clave=x&empresa=1",
                       {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              400);
    const HttpAnswer page = SendHttp("GET", server->BaseUrl() + "/consola");
    EXPECT_EQ(page.status, 200);
    // The policy script-src 'self' makes a browser block inline scripts, so the page must load its
    // script from a URL.
    EXPECT_EQ(page.body.indexOf("<script>"), -1);
    EXPECT_NE(page.Header("Content-Security-Policy").indexOf("script-src 'self'"), -1);
    // With both cookie and token the sign-out works, which also shows that the session outlived
    // the refusals above. Afterwards the same cookie is worth nothing.
    EXPECT_EQ(SendHttp("DELETE", server->BaseUrl() + "/consola/api/sesion", {}, b.Change()).status, 204);
    EXPECT_EQ(SendHttp("GET", server->BaseUrl() + "/consola/api/sesion", {}, b.Read()).status, 401);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerConsole);

}  // namespace
}  // namespace zelvar::testing
