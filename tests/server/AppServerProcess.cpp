/*
 * Test support that runs the real server executable as a child process and talks to it over HTTP.
 * A ConnectionParams value is turned into a URL, an optional schema name and environment
 * variables, which both the long-lived AppServerProcess and the one-shot RunAppServer pass to the
 * child. AppServerProcess writes its configuration when constructed, learns scheme and port from
 * the child's output in Start, and gathers that output in m_output until the destructor kills the
 * child and deletes its directory. Separate helpers dump the server's tables as bytes, drop its
 * schema and send blocking requests.
 */
#include "tests/server/AppServerProcess.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <thread>

namespace zelvar::testing {

QString DatabaseUrl(const data::ConnectionParams& p) {
    if (p.DriverID == data::kDriverSQLite) return QStringLiteral("sqlite:") + p.Database;
    QString url = QStringLiteral("postgresql://%1@%2:%3/%4").arg(p.UserName, p.Host).arg(p.Port).arg(p.Database);
    if (!p.Schema.isEmpty()) url += QStringLiteral("?schema=") + p.Schema;
    return url;
}

// A PostgreSQL suite schema "t1" gives "t1_srv". SQLite, or an empty schema, gives an empty
// string, which callers read as "no separate schema".
QString ServerSchema(const data::ConnectionParams& p) {
    return p.DriverID == data::kDriverPostgreSQL && !p.Schema.isEmpty() ? p.Schema + QStringLiteral("_srv") : QString();
}

// PostgreSQL parameters pass through unchanged. For SQLite the result is a sibling file:
// "/tmp/a.b.sqlite" becomes "/tmp/a.b-servidor.sqlite", since completeBaseName drops only the last
// suffix.
data::ConnectionParams ServerStore(const data::ConnectionParams& p) {
    if (p.DriverID != data::kDriverSQLite) return p;
    data::ConnectionParams store = p;
    const QFileInfo suite(p.Database);
    store.Database = suite.absoluteDir().filePath(suite.completeBaseName() + QStringLiteral("-servidor.sqlite"));
    return store;
}

// Each row becomes its fields, each followed by '|', then a newline; "--" closes each query's
// rows. The ORDER BY clauses keep row order from depending on storage, so two dumps can be
// compared byte for byte.
QByteArray ServerTablesDump(const data::ConnectionParams& p) {
    const bool sqlite = p.DriverID == data::kDriverSQLite;
    data::SDatabase db(QStringLiteral("ServerTablesDump"));
    db.SetParams(ServerStore(p));
    db.Open();
    const QString prefix = sqlite ? QString() : ServerSchema(p) + u'.';
    QByteArray out;
    QStringList queries{QStringLiteral("SELECT * FROM %1GN_SESAP ORDER BY HSH_TOKE").arg(prefix)};
    if (sqlite) queries << QStringLiteral("SELECT * FROM GN_USUAP ORDER BY COD_USUA");
    for (const QString& sql : queries) {
        data::SQuery q;
        q.SetConnection(&db);
        q.SetSQLText(sql);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            for (int f = 0; f < q.FieldCount(); ++f) out += q.Fields()[f].AsString().toUtf8() + '|';
            out += '\n';
        }
        out += "--\n";
    }
    return out;
}

void DropServerSchema(const data::ConnectionParams& p) {
    if (ServerSchema(p).isEmpty()) return;
    try {
        data::ConnectionParams admin = p;
        // Connects without the suite's schema; the DROP below names its target in full.
        admin.Schema.clear();
        data::SDatabase db(QStringLiteral("ServerSchemaDrop"));
        db.SetParams(admin);
        db.Open();
        // Silences the NOTICE messages PostgreSQL emits for a missing schema or for objects
        // removed by CASCADE.
        db.ExecSQL(QStringLiteral("SET client_min_messages TO WARNING"));
        db.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(ServerSchema(p)));
    } catch (...) {
        // left in the throwaway cluster
    }
}

// Name matching ignores case and the first match wins. An absent header and one with an empty
// value both return an empty array.
QByteArray HttpAnswer::Header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace {

QProcessEnvironment ServerEnvironment(const data::ConnectionParams& db, const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited settings with this prefix are removed first, so the child sees only those set here
    // or by the caller. keys() returns a separate list, which makes removal inside the loop valid.
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("ZELVAR_APPSERVER_"))) env.remove(key);
    env.insert(QStringLiteral("ZELVAR_ROOT"), root);
    env.insert(QStringLiteral("ZELVAR_APPSERVER_DB"), DatabaseUrl(db));
    if (const QString schema = ServerSchema(db); !schema.isEmpty())
        env.insert(QStringLiteral("ZELVAR_APPSERVER_SCHEMA"), schema);
    return env;
}

QString TempDir() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelvar_appserver_XXXXXX"));
    // Without this the directory would vanish when dir goes out of scope. The caller therefore
    // owns the path and must remove it.
    dir.setAutoRemove(false);
    return dir.path();
}

}  // namespace

AppServerProcess::AppServerProcess(const data::ConnectionParams& db, const QStringList& settings)
    : m_dir(TempDir()), m_db(db) {
    m_config = m_dir + QStringLiteral("/AppServer.ini");
    QFile f(m_config);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("[servidor]\nhilos=4\n");
        // Settings land under [servidor] unless one of the lines opens another section.
        for (const QString& line : settings) f.write(line.toUtf8() + '\n');
    }
}

AppServerProcess::~AppServerProcess() {
    // The child must be gone before its configuration and root directory are deleted.
    Kill();
    QDir(m_dir).removeRecursively();
}

// Returns true only once the child has announced its address. The port kept is the one in that
// announcement, not the argument.
bool AppServerProcess::Start(int port) {
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProcessEnvironment(ServerEnvironment(m_db, m_dir));
    m_process->start(QStringLiteral(APPSERVER_PATH),
                     {QStringLiteral("--config"), m_config, QStringLiteral("--port"), QString::number(port)});
    if (!m_process->waitForStarted(10000)) return false;
    static const QRegularExpression listening(QStringLiteral("escuchando en (https?)://127.0.0.1:(\\d+)"));
    // At most 200 waits of 50 ms, about 10 seconds; arriving output ends a wait early. Output
    // accumulates because the announcement may be spread over several reads.
    for (int i = 0; i < 200; ++i) {
        m_process->waitForReadyRead(50);
        m_output += m_process->readAll();
        const auto m = listening.match(QString::fromUtf8(m_output));
        if (m.hasMatch()) {
            m_scheme = m.captured(1);
            m_port = m.captured(2).toInt();
            return true;
        }
        if (m_process->state() == QProcess::NotRunning) return false;
    }
    return false;
}

// Asks the child to end and waits up to 30 seconds, without forcing it. Terminate sends the same
// request but returns at once, leaving the wait to WaitFinished.
void AppServerProcess::Stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->terminate();
    m_process->waitForFinished(30000);
    m_output += m_process->readAll();
}

void AppServerProcess::Terminate() {
    if (m_process) m_process->terminate();
}

bool AppServerProcess::WaitFinished(int ms) {
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended.
    return !m_process || m_process->state() == QProcess::NotRunning || m_process->waitForFinished(ms);
}

// Gives -1 when nothing was started or the child crashed or was killed by a signal.
int AppServerProcess::ExitCode() const {
    return m_process && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void AppServerProcess::Kill() {
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->kill();
    m_process->waitForFinished(10000);
    m_output += m_process->readAll();
}

QByteArray AppServerProcess::Output() {
    if (m_process) m_output += m_process->readAll();
    return m_output;
}

QPair<int, QByteArray> RunAppServer(const data::ConnectionParams& db, const QStringList& args, const QByteArray& input,
                                    const QStringList& extraEnv) {
    const QString dir = TempDir();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = ServerEnvironment(db, dir);
    // Splits at the first '=' only, so "A=b=c" sets A to "b=c". Applied after the common
    // environment, these entries can override it.
    for (const QString& kv : extraEnv) env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(APPSERVER_PATH), args);
    p.waitForStarted(10000);
    if (!input.isEmpty()) p.write(input);
    // Signals end of input, so a child reading stdin to its end does not wait forever.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    QDir(dir).removeRecursively();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

namespace {

// Every request carries the cookies its test gives it, and no other.
class NoCookieJar : public QNetworkCookieJar {
public:
    // Refusing to store keeps the base jar empty, so a Set-Cookie in one answer adds nothing to
    // later requests.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

// Blocks the caller while a local event loop runs. Status is 0 when no HTTP response arrived, as
// after a refused connection.
HttpAnswer SendHttp(const QString& verb, const QString& url, const QByteArray& body,
                    const QList<QPair<QByteArray, QByteArray>>& headers) {
    // One manager is shared by all calls and never deleted; it takes ownership of the cookie jar.
    static QNetworkAccessManager* network = [] {
        auto* n = new QNetworkAccessManager();
        n->setCookieJar(new NoCookieJar);
        return n;
    }();
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(20000);
    // Set after the default content type, so a caller's Content-Type replaces it.
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = network->sendCustomRequest(request, verb.toLatin1(), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal will not come again and the loop would never
    // quit. A stalled transfer is aborted by the 20-second timeout, which also emits finished.
    if (!reply->isFinished()) loop.exec();
    HttpAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) a.headers.append(pair);
    reply->deleteLater();
    return a;
}

}  // namespace zelvar::testing
