/*
 * Manages one named Qt SQL connection and the transaction on it. Open builds the connection
 * settings for the driver kind, prepares the session and then calls AfterConnect; Close rolls back
 * what is pending and takes the name out of Qt's registry. The m_inTransaction flag has to agree
 * with the database, so ExecSQL turns away transaction statements and leaves them to
 * StartTransaction, Commit and Rollback. The Transaction class ties those calls to a scope.
 */
#include "data/SDatabase.h"

#include "data/BusyRetry.h"
#include "data/DataErrors.h"
#include "data/ExactSum.h"
#include "data/OdbcConnection.h"
#include "data/ServerWatch.h"
#include "data/SqlExecution.h"
#include "data/SqliteChr.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace zelvar::data {

namespace {

// A text that starts or ends a transaction: BEGIN [DEFERRED|IMMEDIATE|EXCLUSIVE|TRAN...|WORK],
// START TRANSACTION, COMMIT, END, ROLLBACK (not ROLLBACK TO a savepoint). A BEGIN that opens
// a procedural block (Oracle's BEGIN ... END;) is no transaction.
bool ControlsTransaction(const QString& text) {
    // Only the start of the text is tested. BEGIN; matches, while BEGIN x := 1; END; does not,
    // because other text follows the keyword.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(BEGIN(\\s+(DEFERRED|IMMEDIATE|EXCLUSIVE|TRAN|TRANSACTION|WORK)\\b|\\s*;?\\s*$)|"
                       "START\\s+TRANSACTION\\b|COMMIT\\b|END(\\s+(TRANSACTION|WORK)\\b|\\s*;?\\s*$)|"
                       "ROLLBACK\\b(?!\\s+(TO|TRAN|TRANSACTION)\\s+\\w))"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

QString QuoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// Messages never carry the password, whatever a driver put in them.
QString WithoutSecret(QString text, const QString& secret) {
    if (secret.size() >= 3) text.replace(secret, QLatin1String("***"));
    return text;
}

// An ODBC attribute value that holds ; { } or = is braced, so it cannot add attributes.
QString OdbcValue(const QString& value) {
    // Inside braces a closing brace is written twice: a;b} becomes {a;b}}}.
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && !value.contains(u'=')) return value;
    QString v = value;
    v.replace(u'}', QLatin1String("}}"));
    return u'{' + v + u'}';
}

sqlite3* SqliteHandle(QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    // The variant stores the pointer itself, so constData gives the address of a sqlite3* and
    // needs one more dereference. The type name is compared first because other drivers keep other
    // handle types there.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

}  // namespace

SDatabase::SDatabase(QString name) : m_name(std::move(name)) {
    // Qt finds connections by name across the whole process, so the counter keeps two objects with
    // the same name apart: the first one created as Main gets zelvar_1_Main. A later SetName
    // leaves this key alone.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("zelvar_%1_%2").arg(++counter).arg(m_name);
}

SDatabase::~SDatabase() {
    try {
        Close();
    } catch (...) {
        // Closing cannot report anything from a destructor.
    }
}

void SDatabase::SetParams(const ConnectionParams& params) {
    if (Connected())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: no se puede cambiar la conexión mientras está abierta").arg(m_name));
    m_params = params;
}

void SDatabase::SetDriverID(const QString& kind) {
    // Edits a copy and hands it to SetParams, so the check for an open connection runs before
    // m_params changes.
    ConnectionParams p = m_params;
    p.DriverID = ParseDriverKind(kind);
    SetParams(p);
}

bool SDatabase::Connected() const {
    return m_db.isValid() && m_db.isOpen();
}

void SDatabase::Open() {
    if (Connected()) return;
    if (!QCoreApplication::instance())
        detail::ThrowDatabaseError(
            QStringLiteral("Debe existir una QCoreApplication antes de abrir una conexión a la base de datos"));
    const QString qtDriver = QString::fromLatin1(SqlDialect().QtDriver);
    if (!QSqlDatabase::isDriverAvailable(qtDriver))
        detail::ThrowDatabaseError(
            QStringLiteral("El controlador de base de datos %1 para conexiones %2 no está instalado")
                .arg(qtDriver, DriverID()));
    if (m_params.Database.isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("%1: no se indicó la base de datos de la conexión").arg(m_name));
    {
        // This local handle ends with the block. Were it still alive when the catch below calls
        // Close, removeDatabase would find the connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, m_connectionName);
        if (m_params.DriverID == kDriverSqlServer) {
            const QString odbc = detail::OdbcDriverName(m_params);
            QString server = m_params.Host.isEmpty() ? QStringLiteral("localhost") : m_params.Host;
            // In an ODBC connection string the port follows the server after a comma: db1 with
            // port 1500 gives db1,1500.
            if (m_params.Port > 0) server += u',' + QString::number(m_params.Port);
            db.setDatabaseName(QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3")
                                   .arg(u'{' + QString(odbc).replace(u'}', QLatin1String("}}")) + u'}',
                                        OdbcValue(server), OdbcValue(m_params.Database)));
        } else {
            db.setDatabaseName(m_params.Database);
        }
        if (m_params.DriverID != kDriverSQLite) {
            if (!m_params.Host.isEmpty()) db.setHostName(m_params.Host);
            if (m_params.Port > 0) db.setPort(m_params.Port);
            const bool odbc = m_params.DriverID == kDriverSqlServer;
            db.setUserName(odbc ? OdbcValue(m_params.UserName) : m_params.UserName);
            db.setPassword(odbc ? OdbcValue(m_params.Password) : m_params.Password);
        }
        // The timeout is in milliseconds: SQLite waits up to five seconds for a lock before it
        // reports busy.
        if (m_params.DriverID == kDriverSQLite) db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (m_params.DriverID == kDriverSqlServer) db.setConnectOptions(detail::OdbcConnectOptions(m_params));
        if (m_params.DriverID == kDriverPostgreSQL) {
            QStringList options;
            for (const auto& [key, value] : ServerConnectSettings(m_params))
                options << QString::fromStdString(key + "='" + value + "'");
            db.setConnectOptions(options.join(u';'));
        }
        if (!db.open()) {
            // The error text must be taken before the handle is dropped on the next lines, and the
            // handle must be dropped before its name is removed.
            QString message = WithoutSecret(detail::SqlErrorText(db.lastError()), m_params.Password);
            if (m_params.DriverID == kDriverSqlServer) message = detail::OdbcConnectFailure(m_params, message);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            detail::ThrowDatabaseError(
                QStringLiteral("No se pudo conectar a %1: %2").arg(m_params.Describe(), message));
        }
        m_db = db;
        // Statements on this connection wait at most this long (SqlExecution).
        if (m_params.DriverID == kDriverPostgreSQL)
            m_db.driver()->setProperty("zelvarReadTimeout", ReadTimeoutOf(m_params));
    }
    try {
        // Readers and the one writer no longer wait for each other, and a commit is short:
        // where the file system cannot share the log (a network share), the mode stays.
        if (m_params.DriverID == kDriverSQLite) {
            QSqlQuery wal(m_db);
            (void)wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        if (m_params.DriverID == kDriverSQLite) RegisterExactSum(m_db);
        if (m_params.DriverID == kDriverSQLite) RegisterSqliteChr(m_db);
        if (m_params.DriverID == kDriverPostgreSQL && !m_params.Schema.isEmpty())
            ExecSQL(QStringLiteral("SET search_path TO %1").arg(QuoteIdentifier(m_params.Schema)));
        // Comes last, so the handler's statements already find the registered functions and the
        // schema's search path.
        if (AfterConnect) AfterConnect(*this);
    } catch (...) {
        // The connection was open, so this also runs AfterDisconnect, even when AfterConnect is
        // what failed; that handler must cope with a session only partly prepared.
        Close();
        throw;
    }
}

void SDatabase::Close() {
    if (!m_db.isValid()) return;
    // Remembered now because the handle is gone by the time AfterDisconnect is decided.
    const bool wasOpen = m_db.isOpen();
    if (m_inTransaction && wasOpen) m_db.rollback();
    m_inTransaction = false;
    m_db.close();
    // Qt wants no handle left on a connection when its name is removed, so the member is emptied
    // first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    // The handler sees a closed connection; calling SqlDatabase from it would open a new one.
    if (wasOpen && AfterDisconnect) AfterDisconnect(*this);
}

void SDatabase::CheckConnected() const {
    if (!Connected())
        detail::ThrowDatabaseError(QStringLiteral("%1: la conexión a la base de datos no está abierta").arg(m_name));
}

int SDatabase::ExecSQL(const QString& text) {
    CheckConnected();
    if (ControlsTransaction(text))
        detail::ThrowDatabaseError(
            QStringLiteral("%1: las transacciones se inician y terminan con StartTransaction, Commit y Rollback")
                .arg(m_name));
    if (m_params.DriverID == kDriverSQLite) {
        if (sqlite3* h = SqliteHandle(m_db)) {
            // sqlite3_exec runs every statement of the text, where Qt would run the first only.
            char* error = nullptr;
            const QByteArray utf8 = text.toUtf8();
            if (sqlite3_exec(h, utf8.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                // The message is copied before sqlite3_free releases the buffer it comes from.
                const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(h));
                sqlite3_free(error);
                // SQLite rolls a transaction back by itself on some errors, such as a full disk.
                // Autocommit is then on again (not 0), and the flag is cleared to match.
                m_inTransaction = m_inTransaction && sqlite3_get_autocommit(h) == 0;
                detail::ThrowDatabaseError(message);
            }
            // A statement further down a script may still have opened or ended one.
            m_inTransaction = sqlite3_get_autocommit(h) == 0;
            // Counts the rows of the latest INSERT, UPDATE or DELETE; a CREATE TABLE leaves the
            // earlier count standing.
            return sqlite3_changes(h);
        }
    }
    QSqlQuery q(m_db);
    if (!q.exec(text)) detail::ThrowSqlError(q.lastError());
    return q.numRowsAffected();
}

void SDatabase::StartTransaction(Start start) {
    CheckConnected();
    if (m_inTransaction) detail::ThrowDatabaseError(QStringLiteral("%1: ya hay una transacción activa").arg(m_name));
    const char* immediate = SqlDialect().ImmediateBegin;
    // A dialect with an empty ImmediateBegin falls through to the driver's own start, so both
    // start modes are the same there.
    if (start == Start::Immediate && *immediate != '\0') {
        // The driver commits and rolls back with plain COMMIT and ROLLBACK, which end this
        // start as well as its own.
        QSqlQuery q(m_db);
        // Another process may hold the write lock past the busy timeout: wait again.
        detail::BusyBackoff backoff;
        while (!q.exec(QString::fromLatin1(immediate))) {
            // Only a busy error is worth repeating; others are raised at once, and a lock that
            // outlasts the backoff is raised as busy. The flag below is set only after a start
            // that worked.
            if (!detail::IsBusy(q.lastError())) detail::ThrowSqlError(q.lastError());
            if (!backoff.Again()) detail::ThrowBusy(detail::SqlErrorText(q.lastError()));
        }
    } else if (!m_db.transaction()) {
        detail::ThrowSqlError(m_db.lastError());
    }
    m_inTransaction = true;
}

void SDatabase::Commit() {
    CheckConnected();
    if (!m_inTransaction) detail::ThrowDatabaseError(QStringLiteral("%1: no hay una transacción activa").arg(m_name));
    // A commit that finds readers still on the old state retries; the transaction stays.
    detail::BusyBackoff backoff;
    bool committed = m_db.commit();
    // The backoff is asked last, so it is used only for a busy SQLite commit.
    while (!committed && Kind() == kDriverSQLite && detail::IsBusy(m_db.lastError()) && backoff.Again())
        committed = m_db.commit();
    if (!committed) {
        // Copied before the rollback, which can replace the connection's last error. After this
        // failure the transaction is gone, and the caller must start its work over.
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        m_inTransaction = false;
        detail::ThrowSqlError(e);
    }
    m_inTransaction = false;
}

void SDatabase::Rollback() {
    // Without a transaction this does nothing, where Commit raises; cleanup code can therefore
    // call it at any time.
    if (!m_inTransaction) return;
    // Cleared before the attempt, so a rollback that fails does not leave the object refusing the
    // next StartTransaction.
    m_inTransaction = false;
    if (Connected() && !m_db.rollback()) detail::ThrowSqlError(m_db.lastError());
}

QSqlDatabase& SDatabase::SqlDatabase() {
    if (!Connected()) Open();
    return m_db;
}

Transaction::Transaction(SDatabase& db) : m_db(db) {
    // Raises if a transaction is already active, so these guards cannot be nested on one
    // connection. The destructor does not run in that case, and the outer transaction stays
    // untouched.
    m_db.StartTransaction();
}

Transaction::~Transaction() {
    if (m_done) return;
    try {
        m_db.Rollback();
    } catch (...) {
        // The connection reports its own failure on the next statement.
    }
}

void Transaction::Commit() {
    // Marked done only on success. If the commit fails, the destructor still calls Rollback, which
    // returns at once when SDatabase::Commit has already rolled back.
    m_db.Commit();
    m_done = true;
}

void Transaction::Rollback() {
    // Marked done first, unlike in Commit: a rollback that raises is not repeated by the
    // destructor.
    m_done = true;
    m_db.Rollback();
}

}  // namespace zelvar::data
