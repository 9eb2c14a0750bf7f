// znmincos admin create-tables: the product's own tables, for an account that may create them.
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/CommandSupport.h"
#include "data/SDatabase.h"
#include "db/OwnTables.h"
#include "db/Schema.h"
#include "util/Exceptions.h"

namespace zelvar::apps {

// Each table is handled on its own, so one failure does not keep the rest from being tried. A
// second run reports the existing tables and still succeeds.
int RunCreateTables(const Options& options) {
    try {
        // Opened inside the try, so a failed connection also ends in PrintFailure and its exit
        // code.
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        bool failed = false;
        for (const QString& table : db::OwnTables()) {
            if (db::TableExists(*database, table)) {
                Print(stdout, QStringLiteral("La tabla %1 ya existe.").arg(table));
                continue;
            }
            // Filled by EnsureOwnTable with the database's own answer, which is shown after the
            // hint about permissions.
            QString reason;
            if (db::EnsureOwnTable(*database, table, &reason)) {
                Print(stdout, QStringLiteral("Tabla %1 creada.").arg(table));
            } else {
                Print(stderr, QStringLiteral("No se pudo crear la tabla %1 (¿tiene esta cuenta permiso para crear "
                                             "tablas?). La base respondió: %2")
                                  .arg(table, reason));
                failed = true;
            }
        }
        // One table that could not be created is enough for kExitFailure, even if others were
        // created.
        return failed ? kExitFailure : kExitOk;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
