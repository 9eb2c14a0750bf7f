/*
 * Builds a demo database on the chosen connection and fills it with rows. RunDemoDb turns the
 * options into connection parameters, adds the password and passes them to CreateDemoDatabase,
 * which opens a connection of its own, creates the schema and then generates the rows into it.
 * Progress goes to stderr, so stdout carries just the final line that names the target. Exceptions
 * end here as a message and a failure exit code.
 */
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/ConnectionChoice.h"
#include "apps/znmincos/DemoDatabase.h"
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#else
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#endif

namespace zelvar::apps {

void CreateDemoDatabase(const data::ConnectionParams& params, std::FILE* log, bool suiteSchema) {
    // SQLite creates a missing file but not a missing folder, so the folder must exist before
    // Open.
    if (params.DriverID == data::kDriverSQLite) QDir().mkpath(QFileInfo(params.Database).absolutePath());
    data::SDatabase database(QStringLiteral("DBDemo"));
    database.SetParams(params);
    database.Open();
    QSqlDatabase& sql = database.SqlDatabase();
    const db::SuiteSchema schema = suiteSchema ? db::SuiteSchema::Exact : db::SuiteSchema::Demo;
    // The suite's tables alone are a customer's database as the module first meets it.
    db::CreateSchema(sql, params.DriverID, schema, !suiteSchema);
    db::DemoOptions options;
    options.schema = schema;
    if (log) {
        // One line per table, redrawn in place on a terminal.
        const bool terminal = ::isatty(::fileno(log)) == 1;
        // Captures by value, so the callback does not depend on this block's locals. Away from a
        // terminal the intermediate counts are dropped, which leaves one line per finished stage.
        options.progress = [log, terminal](const QString& stage, qint64 done, qint64 total) {
            if (!terminal && done < total) return;
            // Only the detail is counted in rows; the other stages count companies or nothing.
            if (stage != QLatin1String("NM_DNCMO")) {
                if (done >= total) std::fprintf(log, "%s: listo\n", stage.toLocal8Bit().constData());
            } else {
                // On a terminal each count erases the line before it. The newline waits for the
                // last one: 500 of 2000 stays on the line, 2000 of 2000 ends it.
                std::fprintf(log, terminal ? "\r\x1b[K%s: %lld de %lld filas%s" : "%s: %lld de %lld filas%s",
                             stage.toLocal8Bit().constData(), static_cast<long long>(done),
                             static_cast<long long>(total), done >= total ? "\n" : "");
            }
            // A count without a newline could otherwise sit in the stream's buffer and not show.
            std::fflush(log);
        };
    }
    db::GenerateDemoData(sql, params.DriverID, options);
}

int RunDemoDb(const Options& options) {
    try {
        ConnectionChoice choice = ChooseConnection(QString(), options.db, options.user);
        SupplyPassword(choice.params);
        CreateDemoDatabase(choice.params, stderr, options.suiteSchema);
        const QString target = choice.params.DriverID == data::kDriverSQLite
                                   ? QDir::toNativeSeparators(QFileInfo(choice.params.Database).absoluteFilePath())
                                   : choice.params.Describe();
        std::printf("Base de demostración creada: %s\n", target.toLocal8Bit().constData());
        return kExitOk;
    } catch (const util::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return kExitFailure;
}

}  // namespace zelvar::apps
