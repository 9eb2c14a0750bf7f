/*
 * Turns a database kind into the SQL text that kind understands, and turns names back into kinds.
 * One constant table holds a row per kind; the text-building functions fetch their row through
 * DialectOf and, where it holds a pattern, put the value in with Filled. Parsing goes the other
 * way, scanning the same rows after a few fixed aliases. Nothing here keeps state, so the calls
 * need no particular order.
 */
#include "data/DriverKind.h"

#include "data/DataErrors.h"

#include <iterator>

namespace zelvar::data {

namespace {

// clang-format off
constexpr Dialect kDialects[] = {
    {DriverKind::SQLite, "SQLITE", "SQLite", "QSQLITE",
     "'%1'", "'%1'", " || ",
     "SAVEPOINT %1", "ROLLBACK TO SAVEPOINT %1", "RELEASE SAVEPOINT %1", false,
     "", "", "BEGIN IMMEDIATE",
     4000, true, true, true, true, false},
    {DriverKind::PostgreSQL, "PG", "PostgreSQL", "QPSQL",
     "DATE '%1'", "TIMESTAMP '%1'", " || ",
     "SAVEPOINT %1", "ROLLBACK TO SAVEPOINT %1", "RELEASE SAVEPOINT %1", true,
     "", "FOR UPDATE", "",
     4000, true, false, true, false, true},
    {DriverKind::SqlServer, "MSSQL", "SQL Server", "QODBC",
     "CONVERT(DATE, '%1', 23)", "CONVERT(DATETIME, '%1', 121)", " + ",
     "SAVE TRANSACTION %1", "ROLLBACK TRANSACTION %1", "", true,
     "WITH (UPDLOCK, HOLDLOCK)", "", "",
     2000, true, true, false, false, false},
    {DriverKind::Oracle, "ORA", "Oracle", "QOCI",
     "DATE '%1'", "TIMESTAMP '%1'", " || ",
     "SAVEPOINT %1", "ROLLBACK TO SAVEPOINT %1", "", true,
     "", "FOR UPDATE", "",
     1000, false, false, false, false, false},
};
// clang-format on

static_assert(std::size(kDialects) == 4);

// An empty pattern means the kind has no such statement; it comes back empty before arg(), which
// would warn about a missing %1. The value goes in unchanged, so callers hand over text already
// fit for that spot.
QString Filled(const char* pattern, const QString& value) {
    const QString text = QString::fromLatin1(pattern);
    return text.isEmpty() ? text : text.arg(value);
}

}  // namespace

// The enum value is the row index, so the rows must keep the enum's order: Oracle is 3 and reads
// the fourth row. The static_assert guards only the number of rows.
const Dialect& DialectOf(DriverKind kind) {
    return kDialects[static_cast<int>(kind)];
}

QString DriverKindName(DriverKind kind) {
    return QString::fromLatin1(DialectOf(kind).Name);
}

QString DriverKindLabel(DriverKind kind) {
    return QString::fromLatin1(DialectOf(kind).Label);
}

// Aliases are tested before the table, whose Name and QtDriver both count, so " pg " and "qpsql"
// each give PostgreSQL.
DriverKind ParseDriverKind(const QString& name) {
    const QString k = name.trimmed().toUpper();
    if (k.isEmpty() || k == QLatin1String("SQLITE3")) return DriverKind::SQLite;
    if (k == QLatin1String("POSTGRES") || k == QLatin1String("POSTGRESQL") || k == QLatin1String("PGSQL"))
        return DriverKind::PostgreSQL;
    if (k == QLatin1String("SQLSERVER") || k == QLatin1String("ODBC")) return DriverKind::SqlServer;
    if (k == QLatin1String("ORACLE")) return DriverKind::Oracle;
    for (const Dialect& d : kDialects)
        if (k == QLatin1String(d.Name) || k == QLatin1String(d.QtDriver)) return d.Kind;
    detail::ThrowDatabaseError(
        QStringLiteral("Tipo de base de datos desconocido: \"%1\" (se espera SQLITE, PG, MSSQL u ORA).").arg(name));
}

// SQLite is matched by prefix, so QSQLITE3 counts too; the others must match in full. An unknown
// driver gives nullopt here instead of an exception.
std::optional<DriverKind> DriverKindOfQtDriver(const QString& qtDriverName) {
    const QString name = qtDriverName.toUpper();
    if (name.startsWith(QLatin1String("QSQLITE"))) return DriverKind::SQLite;
    for (const Dialect& d : kDialects)
        if (name == QLatin1String(d.QtDriver)) return d.Kind;
    return std::nullopt;
}

QString SqlDateLiteral(DriverKind kind, const QString& isoDate) {
    return Filled(DialectOf(kind).DateLiteral, isoDate);
}

QString SqlDateTimeLiteral(DriverKind kind, const QString& isoDateTime) {
    return Filled(DialectOf(kind).DateTimeLiteral, isoDateTime);
}

QString SavepointSql(DriverKind kind, const QString& name) {
    return Filled(DialectOf(kind).SavepointSet, name);
}

QString UndoSavepointSql(DriverKind kind, const QString& name) {
    return Filled(DialectOf(kind).SavepointUndo, name);
}

QString ReleaseSavepointSql(DriverKind kind, const QString& name) {
    return Filled(DialectOf(kind).SavepointRelease, name);
}

QString AscendingNullsFirst(DriverKind kind, const QString& expression) {
    if (DialectOf(kind).NullsFirstAscending) return expression;
    // Oracle and PostgreSQL both know the clause; SQL Server and SQLite need none.
    return expression + QStringLiteral(" NULLS FIRST");
}

}  // namespace zelvar::data
