#pragma once
// One direct database connection on Qt SQL. SQLite connections get the exact decimal
// sum (ExactSum.h) as their SUM when they open.
#include "data/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace zelvar::data {

class SDatabase {
public:
    explicit SDatabase(QString name = {});
    ~SDatabase();
    SDatabase(const SDatabase&) = delete;
    SDatabase& operator=(const SDatabase&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // Connection parameters; changing them while connected raises EDatabaseError.
    const ConnectionParams& Params() const { return m_params; }
    void SetParams(const ConnectionParams& params);
    DriverKind Kind() const { return m_params.DriverID; }
    const Dialect& SqlDialect() const { return DialectOf(m_params.DriverID); }
    // The kind as text: "SQLITE", "PG", "MSSQL" or "ORA".
    QString DriverID() const { return DriverKindName(m_params.DriverID); }
    void SetDriverID(const QString& kind);  // any name ParseDriverKind knows
    // The kind's text, as callers that choose an SQL dialect by name compare it.
    QString DriverName() const { return DriverKindName(m_params.DriverID); }
    // There is never a login prompt; the flag is kept for callers that set it.
    bool LoginPrompt() const { return false; }
    void SetLoginPrompt(bool) {}

    // Runs right after the connection opens; an exception it raises closes the connection
    // again and reaches the code that opened it.
    std::function<void(SDatabase&)> AfterConnect;
    std::function<void(SDatabase&)> AfterDisconnect;

    // A failure raises EDatabaseError with the driver's message (never the password). A
    // missing driver (QOCI, QODBC) raises naming it.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool connected) { connected ? Open() : Close(); }

    // Runs statements without a result; on SQLite the text may hold several statements.
    // Returns the rows affected by the last one (-1 when unknown). Transactions are started
    // and ended by the calls below, never by statement text: BEGIN, COMMIT, ROLLBACK and
    // the like raise EDatabaseError.
    int ExecSQL(const QString& text);

    // Immediate: the write lock is taken at the start (BEGIN IMMEDIATE on SQLite), so a
    // read-then-write cannot lose the lock to another writer in between.
    enum class Start { Deferred, Immediate };
    void StartTransaction(Start start = Start::Deferred);
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // The underlying connection, for bulk loading; opened on demand.
    QSqlDatabase& SqlDatabase();
    const QString& ConnectionName() const { return m_connectionName; }

private:
    void CheckConnected() const;

    QString m_name;
    ConnectionParams m_params;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
};

// Rolls back on scope exit unless committed.
class Transaction {
public:
    explicit Transaction(SDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();

private:
    SDatabase& m_db;
    bool m_done = false;
};

}  // namespace zelvar::data
