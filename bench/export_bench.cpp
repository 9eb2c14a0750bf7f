// The interface export of one process date, end to end through znmincos
// (TDtmNmIncos::Procesar over the in-process server), beside the database's own shell
// running the same summed statement into a '|' file: the sqlite3 shell on SQLite, psql's
// \copy on PostgreSQL. Each runs as a child process, so that its wall time and peak memory
// are its own; the runs alternate, so that a busy machine slows both alike. Ours runs with
// one connection and with each number of jobs, and every file is checked to be the same.
// Each shape of data is measured beside the anchor in the same run: the employees of the
// company set how many detail rows fall on one accounting key (40,000 employees give about
// two rows a key, 600 about forty).
//
//   export_bench [--rows N,N,...] [--jobs K,K,...] [--shapes E,E,...] [--repeat R]
//     --shapes   employees of the measured company, one shape each (default 40000,600)
//   ZELVAR_BENCH_DIR   where the databases and the files go (default <tmp>/zelvar-bench)
//   ZELVAR_BENCH_PG    "host:port:user:dbname" of a PostgreSQL server to measure too
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "interface/DetailQuery.h"
#include "library/bookkeeping/SqlText.h"
#include "util/Text.h"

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
#include <map>
#include <numeric>
#include <optional>
#include <vector>

extern char** environ;

namespace {

constexpr int kWideEmployees = 40000;  // a large company: ~25 postings per employee and date
constexpr int kNarrowEmployees = 600;  // a small one: ~40 postings per key
const QDate kDate(2024, 1, 31);
const char* const kDateText = "31/01/2024";

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

struct Figures {
    std::vector<double> seconds;
    long peakKb = 0;
    void Add(const ChildRun& run) {
        seconds.push_back(run.seconds);
        peakKb = std::max(peakKb, run.peakKb);
    }
};

QString g_dir;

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

QByteArray Slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One database to measure: how to reach it from znmincos and how its shell runs the
// statement.
struct Target {
    QString name;  // "SQLite", "PostgreSQL"
    zelvar::data::ConnectionParams params;
    std::string url;
    std::vector<std::string> shell;  // the anchor's command line
    QString shellInput;              // its stdin, or empty
};

// The data of one measurement: detail rows of the measured date and employees per company.
struct Shape {
    qint64 rows = 0;
    int employees = kWideEmployees;
    QString Name() const { return QStringLiteral("%1-%2").arg(rows).arg(employees); }
};

zelvar::db::DemoOptions Options(const Shape& shape) {
    const qint64 rows = shape.rows;
    zelvar::db::DemoOptions options;
    options.companies = 2;
    options.employeesPerCompany = shape.employees;
    options.processDates = {QDate(2023, 12, 31), kDate, QDate(2024, 2, 29)};
    options.detailRowsPerDate = 20000;
    options.detailLoads = {{1, kDate, rows}};
    return options;
}

// The data is kept between runs; its stamp names the options it was made with.
void Prepare(const zelvar::data::ConnectionParams& params, const Shape& shape, const QString& stampPath, bool fresh) {
    const qint64 rows = shape.rows;
    const QByteArray stamp = QStringLiteral("rows=%1 employees=%2 date=%3 v2")
                                 .arg(rows)
                                 .arg(shape.employees)
                                 .arg(kDate.toString(Qt::ISODate))
                                 .toLatin1();
    if (!fresh && Slurp(stampPath) == stamp) return;
    std::fprintf(stderr, "export_bench: generating %lld detail rows in %s ...\n", static_cast<long long>(rows),
                 params.Describe().toLocal8Bit().constData());
    if (params.DriverID == zelvar::data::kDriverSQLite) QFile::remove(params.Database);
    zelvar::data::SDatabase db(QStringLiteral("BenchSetup"));
    db.SetParams(params);
    db.Open();
    if (params.DriverID == zelvar::data::kDriverPostgreSQL && !params.Schema.isEmpty()) {
        db.ExecSQL(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(params.Schema));
        db.ExecSQL(QStringLiteral("SET search_path TO %1").arg(params.Schema));
    }
    zelvar::db::CreateSchema(db.SqlDatabase(), params.DriverID);
    zelvar::db::GenerateDemoData(db.SqlDatabase(), params.DriverID, Options(shape));
    if (params.DriverID == zelvar::data::kDriverPostgreSQL) db.ExecSQL(QStringLiteral("ANALYZE"));
    db.Close();
    QFile stampFile(stampPath);
    if (stampFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) stampFile.write(stamp);
}

// The summed statement exactly as Procesar builds it, its parameters written as the
// values it binds.
QString SummedStatement() {
    using namespace zelvar;
    QString statement =
        util::JoinCrLf(interface::SummedStatementLines(bookkeeping::SentenciaWhere(interface::DetailCommandText())));
    statement.replace(QStringLiteral(":PDTFEC_PROC"), u'\'' + kDate.toString(Qt::ISODate) + u'\'');
    statement.replace(QStringLiteral(":PSMCOD_EMPR"), QStringLiteral("1"));
    return statement;
}

Target SqliteTarget(const Shape& shape) {
    Target t;
    t.name = QStringLiteral("SQLite");
    t.params.DriverID = zelvar::data::kDriverSQLite;
    t.params.Database = QDir(g_dir).filePath(QStringLiteral("export-%1.sqlite").arg(shape.Name()));
    Prepare(t.params, shape, t.params.Database + QStringLiteral(".stamp"), !QFileInfo::exists(t.params.Database));
    const std::string db = QFile::encodeName(t.params.Database).toStdString();
    t.url = "sqlite:" + db;
    t.shell = {"/usr/bin/sqlite3", "-batch", db};
    t.shellInput = QDir(g_dir).filePath(QStringLiteral("summed.sql"));
    QFile f(t.shellInput);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write((QStringLiteral(".mode list\n.separator |\n") + SummedStatement() + QStringLiteral(";\n")).toUtf8());
    return t;
}

// host:port:user:dbname
std::optional<Target> PostgresTarget(const Shape& shape) {
    const QList<QByteArray> parts = qgetenv("ZELVAR_BENCH_PG").split(':');
    if (parts.size() != 4) return std::nullopt;
    Target t;
    t.name = QStringLiteral("PostgreSQL");
    t.params.DriverID = zelvar::data::kDriverPostgreSQL;
    t.params.Host = QString::fromLatin1(parts[0]);
    t.params.Port = parts[1].toInt();
    t.params.UserName = QString::fromLatin1(parts[2]);
    t.params.Database = QString::fromLatin1(parts[3]);
    t.params.Schema = QStringLiteral("bench_%1_%2").arg(shape.rows).arg(shape.employees);
    Prepare(t.params, shape, QDir(g_dir).filePath(QStringLiteral("pg-%1.stamp").arg(shape.Name())), false);
    t.url = QStringLiteral("postgresql://%1@%2:%3/%4?schema=%5")
                .arg(t.params.UserName, t.params.Host)
                .arg(t.params.Port)
                .arg(t.params.Database, t.params.Schema)
                .toStdString();
    QString oneLine = SummedStatement();
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const QString out = QDir(g_dir).filePath(QStringLiteral("psql-output.txt"));
    t.shell = {"/usr/bin/psql",
               "-X",
               "-q",
               "-h",
               t.params.Host.toStdString(),
               "-p",
               std::to_string(t.params.Port),
               "-U",
               t.params.UserName.toStdString(),
               "-d",
               t.params.Database.toStdString(),
               "-c",
               QStringLiteral("SET search_path TO %1").arg(t.params.Schema).toStdString(),
               "-c",
               QStringLiteral("\\copy (%1) to '%2' with (format text, delimiter '|')").arg(oneLine, out).toStdString()};
    return t;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

struct Row {
    QString target;
    Shape shape;
    qint64 lines = 0;
    int jobs = 0;
    Spread ours, anchor;
    double oursMb = 0, anchorMb = 0;
};

// Alternates the anchor with ours at every number of jobs, `repeat` times.
std::vector<Row> Measure(const Target& t, const Shape& shape, const std::vector<int>& jobs, int repeat) {
    Figures anchor;
    std::map<int, Figures> ours;
    QByteArray firstFile;
    const QString shellOut = QDir(g_dir).filePath(QStringLiteral("shell-output.txt"));
    for (int r = 0; r < repeat; ++r) {
        const ChildRun shell = Run(t.shell, t.shellInput, shellOut);
        if (shell.status != 0) {
            std::fprintf(stderr, "export_bench: the %s shell failed\n", t.name.toLocal8Bit().constData());
            return {};
        }
        anchor.Add(shell);
        for (int k : jobs) {
            const QString file = QDir(g_dir).filePath(QStringLiteral("ZNmIncos-%1.txt").arg(k));
            const ChildRun run = Run({ZNMINCOS_PATH, "export", "--date", kDateText, "--company", "1", "--db", t.url,
                                      "--out", QFile::encodeName(file).toStdString(), "--jobs", std::to_string(k),
                                      // every run writes the same date again, whatever its balance
                                      "--again", "--allow-unbalanced"},
                                     {}, {});
            if (run.status != 0) {
                std::fprintf(stderr, "export_bench: znmincos --jobs %d failed (%d)\n", k, run.status);
                return {};
            }
            ours[k].Add(run);
            if (r == 0) {
                const QByteArray bytes = Slurp(file);
                if (firstFile.isNull()) firstFile = bytes;
                if (bytes != firstFile) std::fprintf(stderr, "export_bench: the file of --jobs %d differs!\n", k);
            }
        }
    }
    std::vector<Row> out;
    for (int k : jobs) {
        Row row;
        row.target = t.name;
        row.shape = shape;
        row.lines = firstFile.count('\n');
        row.jobs = k;
        row.ours = SpreadOf(ours[k].seconds);
        row.anchor = SpreadOf(anchor.seconds);
        row.oursMb = ours[k].peakKb / 1024.0;
        row.anchorMb = anchor.peakKb / 1024.0;
        out.push_back(row);
    }
    return out;
}

std::vector<qint64> NumberList(const char* text) {
    std::vector<qint64> out;
    for (const QByteArray& part : QByteArray(text).split(',')) out.push_back(part.trimmed().toLongLong());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return MeasureMain(argc, argv);
    QCoreApplication app(argc, argv);
    std::vector<qint64> rowCounts{1000000};
    std::vector<qint64> shapes{kWideEmployees, kNarrowEmployees};
    std::vector<int> jobs{1, 2, 4, 8};
    int repeat = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rowCounts = NumberList(argv[i + 1]);
        if (std::strcmp(argv[i], "--shapes") == 0) shapes = NumberList(argv[i + 1]);
        if (std::strcmp(argv[i], "--jobs") == 0) {
            jobs.clear();
            for (qint64 k : NumberList(argv[i + 1])) jobs.push_back(int(k));
        }
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    g_dir = BenchDir();
    QDir().mkpath(g_dir);

    std::printf("%-10s %8s %6s %8s %5s %4s | %-25s | %-25s | %6s | %s\n", "database", "rows", "empl.", "lines", "r/key",
                "jobs", "znmincos s (med min max)", "anchor s (med min max)", "ratio", "peak MB (anchor, extra)");
    for (qint64 rows : rowCounts) {
        for (qint64 employees : shapes) {
            const Shape shape{rows, int(employees)};
            std::vector<Target> targets{SqliteTarget(shape)};
            if (std::optional<Target> pg = PostgresTarget(shape)) targets.push_back(*pg);
            for (const Target& t : targets) {
                for (const Row& r : Measure(t, shape, jobs, repeat)) {
                    std::printf(
                        "%-10s %8lld %6d %8lld %5.1f %4d | %7.3f %7.3f %7.3f   | %7.3f %7.3f %7.3f   | %5.2fx | "
                        "%6.1f (%6.1f, +%.1f)\n",
                        r.target.toLocal8Bit().constData(), static_cast<long long>(r.shape.rows), r.shape.employees,
                        static_cast<long long>(r.lines), r.lines > 0 ? double(r.shape.rows) / double(r.lines) : 0.0,
                        r.jobs, r.ours.median, r.ours.min, r.ours.max, r.anchor.median, r.anchor.min, r.anchor.max,
                        r.ours.median / r.anchor.median, r.oursMb, r.anchorMb, r.oursMb - r.anchorMb);
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\nmedians of %d alternated runs; anchor: sqlite3 shell / psql \\copy of the same summed statement\n",
                repeat);
    return 0;
}
