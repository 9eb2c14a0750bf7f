// The interface export of one process date with a million detail rows, end to end through
// znmincos (TDtmNmIncos::Procesar over the in-process server on SQLite), beside the sqlite3
// shell running the same summed statement into a file. Each runs as a child process, so
// that its wall time and peak memory are its own.
//
//   export_bench [google-benchmark flags]
//   ZELVAR_BENCH_DIR  where the database and the files go (default <tmp>/zelvar-bench)
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "interface/DetailQuery.h"
#include "library/bookkeeping/SqlText.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

extern char** environ;

namespace {

constexpr qint64 kDetailRows = 1000000;
constexpr int kEmployees = 40000;  // a large company: ~25 postings per employee and date
const QDate kDate(2024, 1, 31);
const char* const kDateText = "31/01/2024";

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

struct Sample {
    std::vector<double> seconds;
    long peakKb = 0;
};

Sample g_ours;
Sample g_shell;
QString g_dir;
QString g_database;

QString BenchDir() {
    const QByteArray env = qgetenv("ZELVAR_BENCH_DIR");
    return env.isEmpty() ? QDir::temp().filePath(QStringLiteral("zelvar-bench")) : QString::fromLocal8Bit(env);
}

// Starts a program with stdin and stdout redirected to files and waits for it; its peak
// resident size comes from the kernel.
ChildRun SpawnAndWait(char* const* argv, const char* in, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKb = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The kernel counts the memory of the process that starts a program into the program's
// peak, so each run goes through a fresh, small copy of this executable
// ("--measure IN OUT PROGRAM ARGS..."), which reports the figures on its stdout.
int MeasureMain(int argc, char** argv) {
    if (argc < 5) return 2;
    const ChildRun run = SpawnAndWait(argv + 4, argv[2], argv[3]);
    std::printf("%.6f %ld %d\n", run.seconds, run.peakKb, run.status);
    return 0;
}

ChildRun Run(const std::vector<std::string>& argv, const QString& in, const QString& out) {
    const QString report = QDir(g_dir).filePath(QStringLiteral("measure.txt"));
    std::vector<std::string> all{QCoreApplication::applicationFilePath().toStdString(), "--measure",
                                 QFile::encodeName(in.isEmpty() ? QStringLiteral("/dev/null") : in).toStdString(),
                                 QFile::encodeName(out.isEmpty() ? QStringLiteral("/dev/null") : out).toStdString()};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& a : all) args.push_back(a.data());
    args.push_back(nullptr);
    const QByteArray reportPath = QFile::encodeName(report);
    const ChildRun measurer = SpawnAndWait(args.data(), "/dev/null", reportPath.constData());
    ChildRun result;
    QFile f(report);
    if (measurer.status != 0 || !f.open(QIODevice::ReadOnly)) return result;
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() == 3) {
        result.seconds = parts[0].toDouble();
        result.peakKb = parts[1].toLong();
        result.status = parts[2].toInt();
    }
    return result;
}

// The database is kept between runs; its stamp names the options it was made with.
void PrepareDatabase() {
    g_dir = BenchDir();
    QDir().mkpath(g_dir);
    g_database = QDir(g_dir).filePath(QStringLiteral("export-1m.sqlite"));
    const QString stampPath = g_database + QStringLiteral(".stamp");
    const QByteArray stamp = QStringLiteral("rows=%1 employees=%2 date=%3 v1")
                                 .arg(kDetailRows)
                                 .arg(kEmployees)
                                 .arg(kDate.toString(Qt::ISODate))
                                 .toLatin1();
    QFile stampFile(stampPath);
    if (QFileInfo::exists(g_database) && stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp) return;
    stampFile.close();

    std::fprintf(stderr, "export_bench: generating %lld detail rows in %s ...\n", static_cast<long long>(kDetailRows),
                 QFile::encodeName(g_database).constData());
    QFile::remove(g_database);
    zelvar::data::SDatabase db(QStringLiteral("BenchSetup"));
    zelvar::data::ConnectionParams params;
    params.DriverID = zelvar::data::kDriverSQLite;
    params.Database = g_database;
    db.SetParams(params);
    db.Open();
    zelvar::db::CreateSchema(db.SqlDatabase(), params.DriverID);
    zelvar::db::DemoOptions options;
    options.companies = 2;
    options.employeesPerCompany = kEmployees;
    options.processDates = {QDate(2023, 12, 31), kDate, QDate(2024, 2, 29)};
    options.detailRowsPerDate = 20000;
    options.detailLoads = {{1, kDate, kDetailRows}};
    zelvar::db::GenerateDemoData(db.SqlDatabase(), params.DriverID, options);
    db.Close();

    if (stampFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) stampFile.write(stamp);
}

// The summed statement exactly as Procesar builds it, its parameters written as the
// values it binds.
QString ShellScript() {
    using namespace zelvar;
    QString statement = interface::JoinLines(
        interface::SummedStatementLines(bookkeeping::SentenciaWhere(interface::DetailCommandText())));
    statement.replace(QStringLiteral(":PDTFEC_PROC"), u'\'' + kDate.toString(Qt::ISODate) + u'\'');
    statement.replace(QStringLiteral(":PSMCOD_EMPR"), QStringLiteral("1"));
    return QStringLiteral(".mode list\n.separator |\n") + statement + QStringLiteral(";\n");
}

// The two runs alternate, so that a busy machine slows both alike; the iteration time is
// ours, the shell's time is a counter beside it.
void BM_ExportBesideSqlite3Shell(benchmark::State& state) {
    const QString script = QDir(g_dir).filePath(QStringLiteral("summed.sql"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ShellScript().toUtf8());
    }
    const QString shellOut = QDir(g_dir).filePath(QStringLiteral("shell-output.txt"));
    const std::string db = QFile::encodeName(g_database).toStdString();
    const std::string out =
        QFile::encodeName(QDir(g_dir).filePath(QStringLiteral("ZNmIncos31012024.txt"))).toStdString();
    for (auto _ : state) {
        const ChildRun shell = Run({"/usr/bin/sqlite3", "-batch", db}, script, shellOut);
        const ChildRun ours =
            Run({ZNMINCOS_PATH, "export", "--date", kDateText, "--company", "1", "--db", "sqlite:" + db, "--out", out},
                {}, {});
        if (shell.status != 0 || ours.status != 0) {
            state.SkipWithError("a child process failed");
            return;
        }
        state.SetIterationTime(ours.seconds);
        g_shell.seconds.push_back(shell.seconds);
        g_ours.seconds.push_back(ours.seconds);
        g_shell.peakKb = std::max(g_shell.peakKb, shell.peakKb);
        g_ours.peakKb = std::max(g_ours.peakKb, ours.peakKb);
    }
    state.counters["shell_s"] = benchmark::Counter(
        std::accumulate(g_shell.seconds.begin(), g_shell.seconds.end(), 0.0) / double(g_shell.seconds.size()));
    state.counters["peak_MB"] = double(g_ours.peakKb) / 1024.0;
    state.counters["shell_peak_MB"] = double(g_shell.peakKb) / 1024.0;
}

BENCHMARK(BM_ExportBesideSqlite3Shell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return MeasureMain(argc, argv);
    QCoreApplication app(argc, argv);
    PrepareDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ours = Median(g_ours.seconds);
    const double shell = Median(g_shell.seconds);
    if (ours > 0 && shell > 0) {
        const double extraMb = double(g_ours.peakKb - g_shell.peakKb) / 1024.0;
        std::printf(
            "\nexport of %lld detail rows, medians: znmincos %.3f s, sqlite3 shell %.3f s, ratio %.2fx (target <= "
            "1.25x)\n",
            static_cast<long long>(kDetailRows), ours, shell, ours / shell);
        std::printf("peak memory: znmincos %.1f MB, sqlite3 shell %.1f MB, difference %.1f MB (target <= 100 MB)\n",
                    g_ours.peakKb / 1024.0, g_shell.peakKb / 1024.0, extraMb);
    }
    return 0;
}
