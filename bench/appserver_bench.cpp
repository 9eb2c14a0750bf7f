// zelvar-appserver against the in-process server, on SQLite:
//   1. the interface's detail provider over 100,000 rows: over HTTP / in process (anchor <= 2x);
//   2. 50 concurrent clients of DiviPol: requests per second and the 99th-percentile latency;
//   3. znmincos export of 1,000,000 detail rows: through the server / in process, best of
//      three each, same file (anchor <= 1.3x); on PostgreSQL too when ZELVAR_BENCH_PG is
//      "host:port:user:dbname" (its schema bench_appserver is made again).
// The server runs as its own process on a loopback port.
#include "data/DataPacketXml.h"
#include "data/HttpAppServer.h"
#include "data/InProcessAppServer.h"
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "server/ServerServices.h"
#include "tests/db/DetailStatement.h"
#include "util/TDateTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using namespace zelvar;

// One password for every login here: it is fed to --add-user, given to the HTTP clients, and
// handed to the export processes through their environment.
const char kPassword[] = "banco-de-pruebas";
// The only process date generated. The detail query and the exports ask for this same date, so
// changing it in one place alone would leave them without rows.
const QDate kDate(2024, 1, 31);

data::ConnectionParams SqliteAt(const QString& path) {
    data::ConnectionParams p;
    p.DriverID = data::kDriverSQLite;
    p.Database = path;
    return p;
}

// Gives about 50 detail rows to each employee, held between 100 and 20000 employees: 100,000 rows
// make 2000 employees, and 1,000,000 rows make 20000, which is the upper bound. The connection
// closes on return, before a server or an export opens the same database.
void BuildDatabase(const data::ConnectionParams& params, qint64 rows) {
    data::SDatabase db(QStringLiteral("BenchBuild"));
    db.SetParams(params);
    db.Open();
    db::CreateSchema(db.SqlDatabase(), db.Kind());
    db::DemoOptions options;
    options.companies = 1;
    options.employeesPerCompany = int(std::min<qint64>(20000, std::max<qint64>(100, rows / 50)));
    options.processDates = {kDate};
    options.detailRowsPerDate = rows;
    db::GenerateDemoData(db.SqlDatabase(), db.Kind(), options);
}

// Starts from the system environment so that the child keeps the search paths and library settings
// it needs to run.
QProcessEnvironment ServerEnv(const QString& dbUrl, const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_ROOT"), root);
    env.insert(QStringLiteral("ZELVAR_APPSERVER_DB"), dbUrl);
    // On PostgreSQL the server gets a schema apart from the one that holds the payroll data. main
    // drops both before a run, so nothing is left over from an earlier one.
    if (dbUrl.startsWith(QLatin1String("postgresql:")))
        env.insert(QStringLiteral("ZELVAR_APPSERVER_SCHEMA"), QStringLiteral("bench_appserver_srv"));
    return env;
}

// Runs one server process for as long as the object lives. The constructor returns once the port
// is known or the wait has failed, so Url() can be used straight after it. Two servers on the same
// root must not overlap, because they share the configuration file and the log.
class Server {
public:
    // dbUrl: sqlite:PATH (a user "bench" is added) or postgresql://... (its own users).
    Server(const QString& dbUrl, const QString& root) {
        const QString config = root + QStringLiteral("/AppServer.ini");
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // The request and login limits are set far above what the 50 clients can reach, so the
        // figures show the server's speed and not its throttling.
        f.write(
            "[servidor]\nhilos=8\npeticiones_por_segundo=1000000\nrafaga=1000000\ninicios_por_segundo=1000\n"
            "rafaga_inicios=1000\n");
        f.close();
        // The user is added by a separate run of the same program, which has to finish before the
        // server proper starts. For PostgreSQL no user is added, and the caller logs in with one
        // that already exists.
        if (dbUrl.startsWith(QLatin1String("sqlite:"))) {
            QProcess add;
            add.setProcessEnvironment(ServerEnv(dbUrl, root));
            add.start(QStringLiteral(APPSERVER_PATH),
                      {QStringLiteral("--config"), config, QStringLiteral("--add-user"), QStringLiteral("bench")});
            add.waitForStarted();
            // The password goes in through standard input, which keeps it out of the argument
            // list. Closing the channel gives the child its end of input.
            add.write(QByteArray(kPassword) + '\n');
            add.closeWriteChannel();
            add.waitForFinished();
        }

        m_process.setProcessEnvironment(ServerEnv(dbUrl, root));
        m_process.setStandardErrorFile(root + QStringLiteral("/server.log"));
        // Port 0 lets the system pick a free port, so the bench doesn't collide with another
        // listener. The number chosen is read back from the server's output.
        m_process.start(QStringLiteral(APPSERVER_PATH),
                        {QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0")});
        static const QRegularExpression listening(QStringLiteral("127.0.0.1:(\\d+)"));
        QByteArray out;
        // The output is gathered in one buffer because the address may come after other text or in
        // a later read. The loop gives up after 10 seconds without output or when the process
        // ends, and then m_port stays 0.
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            out += m_process.readAllStandardOutput();
            if (const auto m = listening.match(QString::fromUtf8(out)); m.hasMatch()) m_port = m.captured(1).toInt();
        }
        if (m_port == 0) std::fprintf(stderr, "zelvar-appserver did not start: %s\n", out.constData());
    }
    ~Server() {
        // Asks the server to end by itself and gives it up to 30 seconds. If it is still running
        // after that, the QProcess destructor kills it.
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

// Keeps the shortest of the runs, since other load on the machine can only add time. The
// nanoseconds are divided by 1e9 to give seconds, and the starting value of 1e9 seconds is there
// to be beaten by the first run.
template <class F>
double BestSeconds(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

// Sends the same statement and parameter to both servers over the same SQLite file, so the ratio
// shows the cost of the HTTP path. Opening the database, registering the services and logging in
// come before the timers.
void ProviderBench(const QString& dbPath, const Server& server) {
    data::SDatabase db(QStringLiteral("BenchLocal"));
    db.SetParams(SqliteAt(dbPath));
    db.Open();
    data::InProcessAppServer local(db);
    server::RegisterModuleServices(local);
    data::HttpAppServer remote(QUrl(server.Url()), QStringLiteral("bench"), QString::fromLatin1(kPassword));
    remote.Connect();

    const QString text = db::testing::kDetailStatementLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    data::TParams params;
    params.CreateParam(data::TFieldType::ftDate, QStringLiteral("PDTFEC_PROC"))
        .SetAsDate(util::EncodeDate(kDate.year(), kDate.month(), kDate.day()));
    size_t rows = 0;
    const double inProcess =
        BestSeconds(3, [&] { rows = local.GetRecords(QStringLiteral("DtsPNmIncos"), text, params).Rows.RowCount(); });
    {
        // The packet is fetched outside the timers, so the three figures cover only the conversion
        // to XML, to UTF-8 and back. Each is timed once.
        const data::DataPacket packet = local.GetRecords(QStringLiteral("DtsPNmIncos"), text, params);
        QString xml;
        const double write = BestSeconds(1, [&] { xml = data::WriteXmlDataPacket(packet); });
        QByteArray utf8;
        const double toUtf8 = BestSeconds(1, [&] { utf8 = xml.toUtf8(); });
        const double read = BestSeconds(1, [&] { data::ReadXmlDataPacket(QString::fromUtf8(utf8)); });
        std::printf(
            "   (the same rows as the XML data packet, for comparison: write %.3f s, to UTF-8 %.3f s, read %.3f s, "
            "%lld bytes)\n",
            write, toUtf8, read, (long long)utf8.size());
    }
    size_t remoteRows = 0;
    const double overHttp = BestSeconds(
        3, [&] { remoteRows = remote.GetRecords(QStringLiteral("DtsPNmIncos"), text, params).Rows.RowCount(); });
    std::printf("1. DtsPNmIncos, %zu rows (%zu over HTTP): in process %.3f s, over HTTP %.3f s: %.2fx (anchor <= 2x)\n",
                rows, remoteRows, inProcess, overHttp, overHttp / inProcess);
}

// Each client runs in its own thread with its own connection. They log in first and then wait at a
// common start, so neither the logins nor a staggered start enter the figures.
void DiviPolBench(const Server& server) {
    constexpr int kClients = 50;
    constexpr double kSeconds = 5.0;
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<QThread*> threads;
    for (int c = 0; c < kClients; ++c) {
        // The client number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because every thread is waited for before this
        // function returns.
        threads.push_back(QThread::create([&, c] {
            std::vector<double> mine;
            try {
                data::HttpAppServer client(QUrl(server.Url()), QStringLiteral("bench"), QString::fromLatin1(kPassword));
                client.Connect();
                // Reports in only after the login, then sleeps in short steps until go is set.
                ++ready;
                while (!go) QThread::usleep(100);
                QElapsedTimer total;
                total.start();
                // The time is checked before each call, so the last one may end a little after the
                // 5 seconds. The rate printed below still divides by 5.
                while (double(total.nsecsElapsed()) / 1e9 < kSeconds) {
                    // The arguments are built anew for each call and before its timer starts. The
                    // second code depends on the client: clients 0, 1 and 2 send 5, 6 and 7, and
                    // client 3 starts again at 5.
                    std::vector<util::Variant> args = {
                        util::Variant(std::vector<util::Variant>{util::Variant(169), util::Variant(5 + c % 3)}),
                        util::Variant(std::vector<util::Variant>{}), util::Variant(QString())};
                    QElapsedTimer one;
                    one.start();
                    // A result other than 0 counts as a failure, but its latency is kept with the
                    // others.
                    if (client.CallMethod(QStringLiteral("DiviPol"), args) != util::Variant(0)) ++failures;
                    mine.push_back(double(one.nsecsElapsed()) / 1e6);
                }
            } catch (const std::exception& e) {
                ++failures;
                // A client that fails to log in must still report in, or the main thread would
                // wait for 50 forever. One that fails after the start is counted twice, which does
                // no harm because ready is no longer read by then.
                ++ready;
                std::fprintf(stderr, "client %d: %s\n", c, e.what());
            }
            // Each thread hands over its latencies once, at its end, so the lock doesn't slow the
            // calls being measured.
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        }));
        threads.back()->start();
    }
    while (ready < kClients) QThread::msleep(10);
    // Set only when all 50 have reported in, which releases them together.
    go = true;
    for (QThread* t : threads) {
        // After the last wait no thread touches latencies any more, so the sorting below needs no
        // lock.
        t->wait();
        delete t;
    }
    std::sort(latencies.begin(), latencies.end());
    // Takes the value at a position in the sorted list: with 1000 calls, 999 * 0.99 is 989.01, so
    // index 989 is the 99th percentile. The median is index 500. An empty list gives 0 for both.
    const double p99 = latencies.empty() ? 0 : latencies[size_t(double(latencies.size() - 1) * 0.99)];
    const double p50 = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    std::printf(
        "2. DiviPol, %d concurrent clients for %.0f s: %zu calls, %.0f requests/s, p50 %.2f ms, p99 %.2f ms, "
        "%d failures\n",
        kClients, kSeconds, latencies.size(), double(latencies.size()) / kSeconds, p50, p99, failures.load());
}

// Times the whole znmincos process, from its start to its exit, so program start and login are
// part of both sides. The argument where chooses the side: --db for the database itself, --server
// with --user for the server.
double RunExport(const QString& root, const QStringList& where, const QString& out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_ROOT"), root);
    env.insert(QStringLiteral("ZELVAR_DB_PASSWORD"), QString::fromLatin1(kPassword));
    p.setProcessEnvironment(env);
    // Both outputs are discarded, so neither has to be read while the export runs.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZNMINCOS_PATH), QStringList{QStringLiteral("export"), QStringLiteral("--date"),
                                                       kDate.toString(QStringLiteral("dd/MM/yyyy")),
                                                       QStringLiteral("--out"), out, QStringLiteral("--again")} +
                                               where);
    // -1 waits without a limit, since QProcess would otherwise give up after 30 seconds and cut a
    // long export short.
    p.waitForFinished(-1);
    if (p.exitCode() != 0) std::fprintf(stderr, "znmincos export failed (%d)\n", p.exitCode());
    return double(t.nsecsElapsed()) / 1e9;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The same export in process and through a server on the same database, alternated.
void ExportBench(const QString& name, const QString& root, const QString& dbUrl, const QString& user) {
    // The server stays up during the in-process runs as well, so both sides work under the same
    // conditions.
    Server server(dbUrl, root);
    const QString local = root + QStringLiteral("/local.txt");
    const QString remote = root + QStringLiteral("/remote.txt");
    double inProcess = 1e9, through = 1e9;
    for (int i = 0; i < 3; ++i) {
        inProcess = std::min(inProcess, RunExport(root, {QStringLiteral("--db"), dbUrl}, local));
        through = std::min(
            through,
            RunExport(root, {QStringLiteral("--server"), server.Url(), QStringLiteral("--user"), user}, remote));
    }
    // Each run writes over the file of the one before, so the comparison is between the files of
    // the third round.
    const QByteArray a = Read(local);
    std::printf(
        "3. znmincos export on %s, 1,000,000 detail rows (%lld lines): in process %.2f s, through the server %.2f "
        "s: %.2fx (anchor <= 1.3x); files %s\n",
        qPrintable(name), (long long)a.count('\n'), inProcess, through, through / inProcess,
        a == Read(remote) ? "identical" : "DIFFERENT");
    // Shows the result now, as the PostgreSQL part that may follow takes a while and standard
    // output may be buffered.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path();

    const QString small = root + QStringLiteral("/detalle-100k.sqlite");
    BuildDatabase(SqliteAt(small), 100000);
    {
        // The block ends this server before ExportBench starts another one on the same root.
        Server server(QStringLiteral("sqlite:") + small, root);
        ProviderBench(small, server);
        DiviPolBench(server);
    }

    const QString big = root + QStringLiteral("/detalle-1m.sqlite");
    BuildDatabase(SqliteAt(big), 1000000);
    ExportBench(QStringLiteral("SQLite"), root, QStringLiteral("sqlite:") + big, QStringLiteral("bench"));

    // Needs exactly four parts. An unset variable splits into a single empty one, so the
    // PostgreSQL part is skipped, as it is for a host that contains colons itself.
    const QList<QByteArray> pg = qgetenv("ZELVAR_BENCH_PG").split(':');
    if (pg.size() == 4) {
        data::ConnectionParams p;
        p.DriverID = data::kDriverPostgreSQL;
        p.Host = QString::fromLatin1(pg[0]);
        p.Port = pg[1].toInt();
        p.UserName = QString::fromLatin1(pg[2]);
        p.Database = QString::fromLatin1(pg[3]);
        {
            // The block closes this connection before the data is built through another one.
            data::SDatabase admin(QStringLiteral("BenchAdmin"));
            admin.SetParams(p);
            admin.Open();
            // Keeps the notices of DROP SCHEMA, about missing schemas or cascaded objects, out of
            // the output.
            admin.ExecSQL(QStringLiteral("SET client_min_messages TO WARNING"));
            admin.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_appserver CASCADE"));
            admin.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_appserver_srv CASCADE"));
            admin.ExecSQL(QStringLiteral("CREATE SCHEMA bench_appserver"));
        }
        // Set only now because the connection above had to open before this schema existed.
        p.Schema = QStringLiteral("bench_appserver");
        BuildDatabase(p, 1000000);
        // Passes the database user as the login, since Server adds the user "bench" for SQLite
        // alone.
        ExportBench(QStringLiteral("PostgreSQL"), root,
                    QStringLiteral("postgresql://%1@%2:%3/%4?schema=bench_appserver")
                        .arg(p.UserName, p.Host)
                        .arg(p.Port)
                        .arg(p.Database),
                    p.UserName);
    }
    return 0;
}
