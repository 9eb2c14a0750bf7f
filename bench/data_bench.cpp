// The interface's detail query over 1,000,000 rows: a client dataset fed by the
// in-process provider, opened and walked reading every field, against the same
// statement read through a bare forward-only QSqlQuery. Each run happens in a child
// process so that its peak resident memory (VmHWM) is its own.
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "server/ServerServices.h"
#include "tests/db/DetailStatement.h"
#include "util/TDateTime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

using zelvar::data::ConnectionParams;
using zelvar::data::SDatabase;
using zelvar::db::testing::kDetailStatementLines;

// 20000 employees with 50 rows each give the 1,000,000 detail rows. Both numbers also go into the
// SQL that fills the tables, so the table sizes follow them.
constexpr int kEmployees = 20000;
constexpr int kRowsPerEmployee = 50;  // 1,000,000 detail rows on the process date
// Must stay the same day as the '2024-01-31' written out in the INSERT and in RunBare, or the two
// runs would read different rows.
const double kProcessDate = zelvar::util::EncodeDate(2024, 1, 31).Value;

// A global because the measured cases are plain functions without arguments. main sets it before
// the first fork, so the child processes inherit it.
QString g_databasePath;

ConnectionParams Params() {
    ConnectionParams p;
    p.DriverID = zelvar::data::kDriverSQLite;
    p.Database = g_databasePath;
    return p;
}

// Creates and fills the four tables in one script, with recursive queries as row counters. The
// connection closes on return, before the runs open the file.
void BuildDatabase() {
    SDatabase db(QStringLiteral("BenchBuild"));
    db.SetParams(Params());
    db.Open();
    // Journal and syncing are off for speed; a crash could ruin the file, but it lives in a
    // temporary directory and is made again each time. Row x belongs to employee 1000001 + x / 50:
    // rows 0 to 49 to 1000001, and row 999999 to 1020000, the last one in BI_EMPLE. The contract
    // number and CAM_RELA use the same formulas as NM_CONTR, so the rows find their match in a
    // join.
    db.ExecSQL(QStringLiteral(R"(
        PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;
        CREATE TABLE BI_EMPLE (COD_EMPR SMALLINT NOT NULL, COD_EMPL NUMERIC(15,0) NOT NULL, NOM_EMPL VARCHAR(25),
          APE_EMPL VARCHAR(40), PRIMARY KEY (COD_EMPR, COD_EMPL));
        CREATE TABLE NM_CONTR (COD_EMPR SMALLINT NOT NULL, COD_EMPL NUMERIC(15,0) NOT NULL,
          NRO_CONT VARCHAR(12) NOT NULL,
          IND_ACTI CHAR(1), COD_CARG VARCHAR(6), COD_CENP SMALLINT, COD_AREA INTEGER, COD_GPRO SMALLINT,
            COD_TNOM SMALLINT,
          PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT));
        CREATE TABLE NM_TNOMI (COD_EMPR SMALLINT NOT NULL, COD_TNOM SMALLINT NOT NULL, NOM_TNOM VARCHAR(40),
          PRIMARY KEY (COD_EMPR, COD_TNOM));
        CREATE TABLE NM_DNCMO (COD_EMPR SMALLINT NOT NULL,
          COD_EMPL NUMERIC(15,0) NOT NULL,
          NRO_CONT VARCHAR(12) NOT NULL, COD_IPRO SMALLINT, TIP_CONT CHAR(1), COD_CUEN VARCHAR(30), COD_CCOS SMALLINT,
          NAT_TRAN CHAR(1), VAL_TRAN NUMERIC(18,2), CAM_ADI3 VARCHAR(20), CAM_RELA SMALLINT, COD_TERC NUMERIC(15,0),
          FEC_PROC DATE NOT NULL);
        CREATE INDEX IX_NM_DNCMO_FEC ON NM_DNCMO (FEC_PROC, COD_EMPR);
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 8)
          INSERT INTO NM_TNOMI SELECT 1, x, 'NÓMINA CLASE ' || x FROM n;
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1)
          INSERT INTO BI_EMPLE SELECT 1, 1000000 + x, 'NOMBRE ' || (x % 997), 'APELLIDO ' || x || ' PÉREZ' FROM n;
        INSERT INTO NM_CONTR SELECT 1, COD_EMPL, 'C' || COD_EMPL, CASE WHEN COD_EMPL % 9 = 0 THEN 'I' ELSE 'A' END,
          'CAR' || (COD_EMPL % 40), COD_EMPL % 12, COD_EMPL % 300, COD_EMPL % 5, 1 + COD_EMPL % 8 FROM BI_EMPLE;
        WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %2 - 1)
          INSERT INTO NM_DNCMO (COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN,
            VAL_TRAN,
                                CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC)
          SELECT 1, 1000001 + x / %3, 'C' || (1000001 + x / %3), x % 40, CASE WHEN x % 3 = 0 THEN 'P' ELSE 'N' END,
                 '5105' || printf('%02d', x % 60), x % 30, CASE WHEN x % 2 = 0 THEN 'D' ELSE 'C' END,
                 ((x * 7919) % 900000000) / 100.0, CASE WHEN x % 4 = 0 THEN NULL ELSE 'ADI' || (x % 100) END,
                 1 + (1000001 + x / %3) % 8, 800000000 + x % 5000, '2024-01-31'
          FROM n;
    )")
                   .arg(kEmployees)
                   .arg(kEmployees * kRowsPerEmployee)
                   .arg(kRowsPerEmployee));
}

// Reads the highest resident memory this process has had, from a line such as "VmHWM:   123456
// kB". The first 6 characters are the label; stol then skips the blanks and stops before the unit.
// Returns -1 if there is no such line.
long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Travels from the child to the parent as raw bytes through a pipe, so it may hold only plain
// values. A string or a pointer would mean nothing in the other process.
struct RunResult {
    double Seconds = 0;
    long PeakKb = 0;
    long Rows = 0;
    // The sum of all numbers and of the lengths of all strings. It makes each run really read
    // every field, and it shows whether both runs saw the same data.
    double Checksum = 0;
};

// The yardstick: the statement read by Qt alone, without dataset or provider. The clock starts
// after the database is open, as it does in RunClientDataSet.
RunResult RunBare() {
    SDatabase db(QStringLiteral("Bare"));
    db.SetParams(Params());
    db.Open();
    const auto start = std::chrono::steady_clock::now();
    QSqlQuery q(db.SqlDatabase());
    // Has to come before exec. It lets Qt drop each row once it is passed, where a scrollable
    // query would keep them and raise the peak memory.
    q.setForwardOnly(true);
    // The named parameter becomes a positional one, which addBindValue fills with the date in the
    // text form the table stores.
    q.prepare(kDetailStatementLines.join(QStringLiteral("\r\n"))
                  .replace(QStringLiteral(":PDTFEC_PROC"), QStringLiteral("?")));
    q.addBindValue(QStringLiteral("2024-01-31"));
    if (!q.exec()) std::abort();
    RunResult r;
    while (q.next()) {
        // The number of columns is fixed here, while the dataset run asks FieldCount. If the
        // statement gains or loses a column, this number must follow, or the checksums stop being
        // comparable.
        for (int i = 0; i < 19; ++i) {
            const QVariant v = q.value(i);
            // A NULL adds 0 on either branch, as an empty string or as the number 0. CAM_ADI3 is
            // NULL in every fourth row.
            if (v.typeId() == QMetaType::QString)
                r.Checksum += static_cast<double>(v.toString().size());
            else
                r.Checksum += v.toDouble();
        }
        ++r.Rows;
    }
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// Reads the same rows through the client dataset and the in-process provider. The connection is
// set up before the clock starts; creating the dataset, opening it and walking it are all timed.
RunResult RunClientDataSet() {
    SDatabase db(QStringLiteral("DBGnLibre"));
    db.SetParams(Params());
    db.Open();
    // Declared before the dataset, which keeps a pointer to it, so that it is destroyed after the
    // dataset.
    zelvar::data::SDCOMConnection server(QStringLiteral("DCOMCnction"));
    zelvar::server::ConnectInProcess(server, db);
    const auto start = std::chrono::steady_clock::now();
    zelvar::data::SClientDataSet cds(QStringLiteral("QryNmIncos"));
    cds.SetRemoteServer(&server);
    cds.SetProviderName(QStringLiteral("DtsPNmIncos"));
    cds.SQL() = kDetailStatementLines;
    cds.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(zelvar::util::TDateTime(kProcessDate));
    cds.Open();
    RunResult r;
    const int n = cds.FieldCount();
    // The field pointers are collected once, so the loop over a million rows does no lookup by
    // index.
    std::vector<zelvar::data::TField*> fields;
    for (int i = 0; i < n; ++i) fields.push_back(&cds.Fields()[i]);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        for (zelvar::data::TField* f : fields) {
            // Decides by the declared type of the field, where RunBare looks at the type of each
            // value. The checksums agree only if both choose alike.
            if (zelvar::data::IsStringType(f->DataType()))
                r.Checksum += static_cast<double>(f->AsString().size());
            else
                r.Checksum += f->AsFloat();
        }
        ++r.Rows;
    }
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// Runs the case in a child process and returns its time and peak memory.
RunResult InChild(RunResult (*body)()) {
    // The child sends its result back through this pipe, with fds[0] for reading and fds[1] for
    // writing.
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunResult r = body();
        // Taken after the body has returned, so the peak covers the whole run.
        r.PeakKb = PeakRssKb();
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
        // Leaves without the exit handlers and without flushing stdio. Text the parent had
        // buffered at the fork would otherwise be printed a second time.
        _exit(0);
    }
    // The parent must give up its own writing end, or the read below would never see the end of
    // the pipe when a child dies without writing.
    close(fds[1]);
    RunResult r;
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Stops the bench on a short result, a signal or an exit code other than 0. A failed fork ends
    // here too: with no writer left, the read gets 0 bytes.
    if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return r;
}

// Results by case: "bare", "cds", "TOTAL" and "SUM". The benchmarks fill it and main reads it for
// the ratios, so the keys must match in both places.
std::map<std::string, RunResult> g_best;

void Measure(benchmark::State& state, const char* name, RunResult (*body)()) {
    for (auto _ : state) {
        const RunResult r = InChild(body);
        // Reports the time taken inside the child, so the fork, the opening of the database and
        // the trip through the pipe are left out. This needs UseManualTime in the registration.
        state.SetIterationTime(r.Seconds);
        state.counters["rows"] = static_cast<double>(r.Rows);
        state.counters["peak_MB"] = static_cast<double>(r.PeakKb) / 1024.0;
        // The first access creates an entry of zeros, and 0 seconds therefore means that no run
        // has been kept yet.
        auto& best = g_best[name];
        if (best.Seconds == 0 || r.Seconds < best.Seconds) best.Seconds = r.Seconds;
        // Time keeps the best run but memory the worst, because the memory target must hold for
        // each of them.
        best.PeakKb = std::max(best.PeakKb, r.PeakKb);
        best.Rows = r.Rows;
        best.Checksum = r.Checksum;
    }
}

void BM_BareQSqlQuery(benchmark::State& state) {
    Measure(state, "bare", RunBare);
}
void BM_ClientDataSetThroughProvider(benchmark::State& state) {
    Measure(state, "cds", RunClientDataSet);
}

// The exact SUM against SQLite's own double adder (TOTAL) over the same million amounts.
void SumOver(benchmark::State& state, const char* aggregate) {
    SDatabase db(QStringLiteral("Sum"));
    db.SetParams(Params());
    db.Open();
    QSqlQuery q(db.SqlDatabase());
    const QString sql = QStringLiteral("SELECT %1(VAL_TRAN) FROM NM_DNCMO").arg(QLatin1String(aggregate));
    double last = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // An aggregate gives a single row, so when next() returns the whole table has been added
        // up.
        if (!q.exec(sql) || !q.next()) std::abort();
        last = q.value(0).toDouble();
        benchmark::DoNotOptimize(last);
        // The library times these loops itself. This second clock exists to keep the best single
        // run for the ratio that main prints.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto& best = g_best[aggregate];
        if (best.Seconds == 0 || seconds < best.Seconds) best.Seconds = seconds;
    }
    state.counters["sum"] = last;
}

void BM_BuiltinTotal(benchmark::State& state) {
    SumOver(state, "TOTAL");
}
void BM_ExactSum(benchmark::State& state) {
    SumOver(state, "SUM");
}

BENCHMARK(BM_BuiltinTotal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSum)->Unit(benchmark::kMillisecond);
// Three fixed iterations, since each one starts a child that reads the million rows. Without the
// fixed count the library would choose its own.
BENCHMARK(BM_BareQSqlQuery)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientDataSetThroughProvider)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Must be set before the build and before any child starts, because Params() reads it on each
    // call.
    g_databasePath = dir.filePath(QStringLiteral("detail.db"));
    std::printf("Building %d detail rows in %s ...\n", kEmployees * kRowsPerEmployee, qPrintable(g_databasePath));
    BuildDatabase();
    // Takes the library's own options out of the arguments. A filter among them may leave some
    // cases out.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio needs both cases. Testing with count first also keeps operator[] from adding an
    // empty entry, whose 0 seconds would end up as the divisor.
    if (g_best.count("bare") && g_best.count("cds")) {
        const RunResult& bare = g_best["bare"];
        const RunResult& cds = g_best["cds"];
        std::printf("\nclient dataset / bare query: %.2fx (target <= 1.50x); best %.0f ms vs %.0f ms\n",
                    cds.Seconds / bare.Seconds, cds.Seconds * 1000, bare.Seconds * 1000);
        std::printf("peak memory: client dataset %.0f MB (target <= 350 MB), bare query %.0f MB\n", cds.PeakKb / 1024.0,
                    bare.PeakKb / 1024.0);
        // The sums are compared for exact equality, which works because both runs add the same
        // values in the same order, row by row and field by field.
        std::printf("rows read: %ld and %ld; checksums %s\n", cds.Rows, bare.Rows,
                    cds.Checksum == bare.Checksum ? "agree" : "DIFFER");
    }
    if (g_best.count("SUM") && g_best.count("TOTAL"))
        std::printf("exact SUM / SQLite TOTAL over 1,000,000 amounts: %.2fx (%.0f ms vs %.0f ms)\n",
                    g_best["SUM"].Seconds / g_best["TOTAL"].Seconds, g_best["SUM"].Seconds * 1000,
                    g_best["TOTAL"].Seconds * 1000);
    return 0;
}
