/*
 * Finds out whether a table exists, creates the product's own tables on demand and names the
 * connected user, asking each database in its own dialect. The questions go through ScalarText,
 * which reduces a query to one text. EnsureOwnTable looks, creates, and looks again if creating
 * fails, so losing a race to another session still counts as success.
 */
#include "db/OwnTables.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/Schema.h"
#include "util/Exceptions.h"

namespace zelvar::db {

namespace {

// Returns the first column of the first row, or a null string without rows. A null param means
// that the statement has no parameter.
QString ScalarText(data::SDatabase& db, const QString& sql, const QString& param = {}) {
    data::SQuery query;
    query.SetConnection(&db);
    query.SetSQLText(sql);
    if (!param.isNull()) query.ParamByName(QStringLiteral("PST_NOM_TABL")).SetAsString(param);
    query.Open();
    const QString value = query.Eof() ? QString() : query.Fields()[0].AsString();
    query.Close();
    return value;
}

}  // namespace

bool TableExists(data::SDatabase& db, const QString& table) {
    QString sql;
    switch (db.Kind()) {
        case data::DriverKind::SQLite:
            sql = QStringLiteral(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND UPPER(name) = UPPER(:PST_NOM_TABL)");
            break;
        case data::DriverKind::PostgreSQL:
            // Unquoted, as the statements name it: folded to lower case, found on the search path.
            sql = QStringLiteral("SELECT CASE WHEN to_regclass(CAST(:PST_NOM_TABL AS TEXT)) IS NULL THEN 0 ELSE 1 END");
            break;
        case data::DriverKind::SqlServer:
            sql = QStringLiteral("SELECT CASE WHEN OBJECT_ID(:PST_NOM_TABL) IS NULL THEN 0 ELSE 1 END");
            break;
        case data::DriverKind::Oracle:
            // Accepts a table of the user or of the owner behind a synonym. ROWNUM = 1 keeps the
            // subquery to one row; several synonyms of that name would otherwise raise an error.
            sql = QStringLiteral(
                "SELECT COUNT(*) FROM all_tables WHERE table_name = UPPER(:PST_NOM_TABL) AND owner IN (USER, "
                "(SELECT table_owner FROM all_synonyms WHERE synonym_name = UPPER(:PST_NOM_TABL) AND ROWNUM = 1))");
            break;
    }
    return ScalarText(db, sql, table).toInt() > 0;
}

bool EnsureOwnTable(data::SDatabase& db, const QString& table, QString* reason) {
    if (TableExists(db, table)) return true;
    const QString create = OwnTableStatement(db.Kind(), table);
    // An unknown name is the caller's mistake and throws; only a failed creation returns false.
    if (create.isEmpty()) throw util::EDatabaseError(QStringLiteral("El esquema no define la tabla %1.").arg(table));
    try {
        db.ExecSQL(create);
    } catch (const util::EDatabaseError& e) {
        // Another session may have created it meanwhile.
        if (TableExists(db, table)) return true;
        // Written only on failure, otherwise left untouched.
        if (reason) *reason = e.Message();
        return false;
    }
    return true;
}

QString CreateTablesCommand() {
    return QStringLiteral("znmincos admin create-tables");
}

QString ConnectionUserName(data::SDatabase& db) {
    QString sql;
    switch (db.Kind()) {
        case data::DriverKind::SQLite:
            return db.Params().UserName;
        case data::DriverKind::PostgreSQL:
            sql = QStringLiteral("SELECT CAST(current_user AS TEXT)");
            break;
        case data::DriverKind::SqlServer:
            sql = QStringLiteral("SELECT SUSER_SNAME()");
            break;
        case data::DriverKind::Oracle:
            sql = QStringLiteral("SELECT USER FROM DUAL");
            break;
    }
    try {
        const QString name = ScalarText(db, sql);
        // An empty answer falls through to the connection's parameter, just like an error.
        if (!name.isEmpty()) return name;
    } catch (const util::EDatabaseError&) {
        // The name the connection was given then.
    }
    return db.Params().UserName;
}

}  // namespace zelvar::db
