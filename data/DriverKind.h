#pragma once
// The database kinds the suite connects to, and everything their SQL differs in, in one
// table. Code asks the table instead of comparing kind names.
#include <QString>

#include <optional>

namespace zelvar::data {

enum class DriverKind { SQLite, PostgreSQL, SqlServer, Oracle };

struct Dialect {
    DriverKind Kind;
    const char* Name;      // the suite's own text: "SQLITE", "PG", "MSSQL", "ORA"
    const char* Label;     // for people: "SQLite", "PostgreSQL", "SQL Server", "Oracle"
    const char* QtDriver;  // "QSQLITE", "QPSQL", "QODBC", "QOCI"
    // Literals; %1 is 'yyyy-MM-dd' or 'yyyy-MM-dd hh:mm:ss.zzz'.
    const char* DateLiteral;
    const char* DateTimeLiteral;
    const char* Concat;  // the text concatenation operator
    // Savepoints; %1 is the name. An empty release means the kind has none.
    const char* SavepointSet;
    const char* SavepointUndo;
    const char* SavepointRelease;
    // A failed statement aborts (PostgreSQL) or may abort (SQL Server) the whole
    // transaction, so a batch that must count its failures guards each row.
    bool SavepointPerRow;
    // Locking the rows a read returns: a table hint after the table name, or a clause at
    // the end of the SELECT (each set off by spaces). Neither on SQLite, whose immediate
    // start locks the whole database.
    const char* RowLockHint;
    const char* RowLockClause;
    // The statement that starts a transaction holding the write lock at once; empty where
    // the driver's own start already does what is needed.
    const char* ImmediateBegin;
    // Parameters one statement may carry, and whether one INSERT may hold several rows.
    int ParameterBudget;
    bool MultiRowValues;
    // Where NULL sorts in an ascending ORDER BY without NULLS FIRST/LAST.
    bool NullsFirstAscending;
    // Date-times are bound as ISO text (keeps the wall-clock time whatever the server's
    // time zone); booleans as 0/1.
    bool DateTimeAsText;
    bool BooleanAsInteger;
    // Unquoted names come back in lower case.
    bool FoldsNamesToLower;
};

const Dialect& DialectOf(DriverKind kind);

// "SQLITE", "PG", "MSSQL" or "ORA": the text DriverName() documents.
QString DriverKindName(DriverKind kind);
// "SQLite", "PostgreSQL", "SQL Server", "Oracle".
QString DriverKindLabel(DriverKind kind);

// The kind a name stands for, letter case ignored: the suite's names, common spellings
// ("postgresql", "sqlserver", "oracle"...) and the Qt driver names. Empty text is SQLite.
// An unknown name raises EDatabaseError.
DriverKind ParseDriverKind(const QString& name);
// The kind a Qt SQL driver name stands for ("QSQLITE", "QSQLITE3", "QPSQL", "QODBC", "QOCI").
std::optional<DriverKind> DriverKindOfQtDriver(const QString& qtDriverName);

// SQL text for the table's entries.
QString SqlDateLiteral(DriverKind kind, const QString& isoDate);
QString SqlDateTimeLiteral(DriverKind kind, const QString& isoDateTime);
QString SavepointSql(DriverKind kind, const QString& name);
QString UndoSavepointSql(DriverKind kind, const QString& name);
QString ReleaseSavepointSql(DriverKind kind, const QString& name);  // empty: nothing to run
// `expression` sorted ascending with NULL first, on every kind.
QString AscendingNullsFirst(DriverKind kind, const QString& expression);

}  // namespace zelvar::data
