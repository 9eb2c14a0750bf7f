// 10,000 error-log entries written directly (a count and an insert or append per entry)
// and through the cache (one apply per 50 entries), on SQLite and, when ZELVAR_TEST_PG_HOST
// is set, on PostgreSQL. The direct mode is the anchor: the ratio printed at the end is
// direct time / cached time for each database.
#include "data/SDatabase.h"
#include "db/Schema.h"
#include "library/TDtmGnLibre.h"
#include "util/TDateTime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace zelvar;

namespace {

// Times the same log writes through TDtmGnLibre in two modes per database and prints how they
// compare. main registers the benchmarks, and WriteEntries runs later, inside
// RunSpecifiedBenchmarks, fetching its connection from Database(), which builds it on first use.
// Two function-local statics carry state between the steps: Databases() holds the open connections
// and Seconds() the averages that main reads afterwards. DropPostgresSchemas comes last because it
// closes those connections.
constexpr int kEntries = 10'000;

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// PgSchema stays empty for SQLite, which is how DropPostgresSchemas knows there is no schema to
// drop.
struct BenchDatabase {
    std::unique_ptr<data::SDatabase> Db;
    QString PgSchema;
};

// An unset or non-numeric port becomes 0, since toInt() returns 0 when it cannot parse.
data::ConnectionParams PostgresParams() {
    data::ConnectionParams params;
    params.DriverID = data::kDriverPostgreSQL;
    params.Host = Env("ZELVAR_TEST_PG_HOST");
    params.Port = Env("ZELVAR_TEST_PG_PORT").toInt();
    params.UserName = Env("ZELVAR_TEST_PG_USER");
    params.Database =
        Env("ZELVAR_TEST_PG_DBNAME").isEmpty() ? QStringLiteral("postgres") : Env("ZELVAR_TEST_PG_DBNAME");
    return params;
}

// The folder is deleted with the static at exit, after DropPostgresSchemas has released the SQLite
// connection that uses it.
QTemporaryDir& SqliteFolder() {
    static QTemporaryDir dir;
    return dir;
}

std::map<std::string, BenchDatabase>& Databases() {
    static std::map<std::string, BenchDatabase> databases;
    return databases;
}

data::SDatabase& Database(const std::string& kind) {
    // operator[] adds an empty entry the first time; map references survive later insertions, so
    // the returned connection stays valid.
    BenchDatabase& entry = Databases()[kind];
    if (!entry.Db) {
        data::ConnectionParams params;
        if (kind == "SQLite") {
            params.Database = SqliteFolder().filePath(QStringLiteral("log_bench.db"));
        } else {
            params = PostgresParams();
            // The process id keeps two runs on the same server out of each other's schema.
            entry.PgSchema = QStringLiteral("zelvar_log_bench_%1").arg(QCoreApplication::applicationPid());
            data::SDatabase admin(QStringLiteral("BenchAdmin"));
            admin.SetParams(params);
            admin.Open();
            admin.ExecSQL(QStringLiteral("SET client_min_messages = warning"));
            admin.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(entry.PgSchema));
            admin.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(entry.PgSchema));
            // Set only after the admin connection has created the schema, so that the benchmark's
            // connection never opens on a missing one.
            params.Schema = entry.PgSchema;
        }
        entry.Db = std::make_unique<data::SDatabase>(QStringLiteral("Bench%1").arg(QString::fromStdString(kind)));
        entry.Db->SetParams(params);
        entry.Db->Open();
        db::CreateSchema(entry.Db->SqlDatabase(), entry.Db->Kind());
        // The same program code that WriteEntries passes to InicLog and InicLogCache.
        entry.Db->ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMINCOS')"));
    }
    return *entry.Db;
}

void DropPostgresSchemas() {
    for (auto& [kind, entry] : Databases()) {
        // Done before the drop, because DROP SCHEMA needs exclusive locks and would wait for a
        // transaction still open on its tables.
        entry.Db.reset();
        if (entry.PgSchema.isEmpty()) continue;
        data::SDatabase admin(QStringLiteral("BenchAdmin"));
        admin.SetParams(PostgresParams());
        admin.Open();
        admin.ExecSQL(QStringLiteral("SET client_min_messages = warning"));
        admin.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(entry.PgSchema));
    }
}

std::map<std::string, double>& Seconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void WriteEntries(benchmark::State& state, const std::string& kind, bool cached) {
    data::SDatabase& db = Database(kind);
    TDtmGnLibre lib;
    double total = 0.0;
    for (auto _ : state) {
        // Emptying the table and starting the log stay off the clock, so each iteration times only
        // the writes, on an empty table.
        state.PauseTiming();
        db.ExecSQL(QStringLiteral("DELETE FROM GN_DLOGE"));
        const util::TDateTime date = util::EncodeDate(2024, 4, 30);
        if (cached)
            lib.InicLogCache(QStringLiteral("ZNMINCOS"), 1, 77, db, QStringLiteral("ANA"), date, QString(), 1);
        else
            lib.InicLog(QStringLiteral("ZNMINCOS"), 1, 77, db, QStringLiteral("ANA"), date, QString(), 1);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEntries; ++i)
            lib.GrabarLog(util::Variant(900000000.0 + i), QStringLiteral("Cuenta contable no válida"));
        // Inside the timed span, so entries still waiting in the cache are paid for too.
        if (cached) lib.AplicarLogCache();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Seconds()[kind + (cached ? "/cache" : "/direct")] = total / static_cast<double>(state.iterations());
    // kIsRate divides by the library's own time, CPU time by default, so this rate can differ from
    // one worked out from the wall-clock Seconds().
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}

// The lambdas copy kind because they run after this function has returned. Iteration counts may
// differ between modes, as WriteEntries stores an average per iteration.
void RegisterFor(const std::string& kind) {
    benchmark::RegisterBenchmark(("LogDirect/" + kind).c_str(),
                                 [kind](benchmark::State& s) { WriteEntries(s, kind, false); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LogCache/" + kind).c_str(),
                                 [kind](benchmark::State& s) { WriteEntries(s, kind, true); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterFor("SQLite");
    if (!Env("ZELVAR_TEST_PG_HOST").isEmpty()) RegisterFor("PostgreSQL");
    benchmark::RunSpecifiedBenchmarks();

    // The 50 is written by hand here and in the ms/apply figure, so it must follow the cache's
    // batch size: 10,000 / 50 = 200 applies.
    std::printf("\n%d entries per run; the cache applies every 50 (%d applies)\n", kEntries, kEntries / 50);
    for (const char* kind : {"SQLite", "PostgreSQL"}) {
        const auto direct = Seconds().find(std::string(kind) + "/direct");
        const auto cache = Seconds().find(std::string(kind) + "/cache");
        // A database that was not registered, or a mode left out by a benchmark filter, has no
        // time to compare.
        if (direct == Seconds().end() || cache == Seconds().end()) continue;
        std::printf("%-10s direct %8.1f ms (%.3f ms/entry)  cache %8.1f ms (%.3f ms/apply)  direct/cache %.1fx\n", kind,
                    direct->second * 1e3, direct->second * 1e3 / kEntries, cache->second * 1e3,
                    cache->second * 1e3 / (kEntries / 50), direct->second / cache->second);
    }
    DropPostgresSchemas();
    benchmark::Shutdown();
    return 0;
}
