/*
 * Runs the SQL text on a connection, for its rows through DoOpen or for its effect through
 * ExecSQL. Both open the connection on demand, refuse a blank text and execute with the current
 * parameters under a watch. OpenPacket runs the query and gives the rows away.
 */
#include "data/SQuery.h"

#include "data/ServerWatch.h"

#include "data/DataErrors.h"
#include "data/SDatabase.h"
#include "data/SqlExecution.h"
#include "data/SqlText.h"

namespace zelvar::data {

SQuery::SQuery(QString name) : TDataSet(std::move(name)) {
    // Only marks the list: ten lines added in a row cost one rebuild, at the next Params call.
    m_sql.SetOnChange([this] { m_paramsStale = true; });
}

SQuery::~SQuery() = default;

void SQuery::SetConnection(SDatabase* connection) {
    if (connection == m_connection) return;
    // Rows read through the old connection are dropped before the switch; setting the same
    // connection again keeps them.
    Close();
    m_connection = connection;
}

TParams& SQuery::Params() {
    if (m_paramsStale) {
        m_params.Rebuild(ParameterNames(m_sql.Text()));
        m_paramsStale = false;
    }
    return m_params;
}

SDatabase& SQuery::CheckedConnection() const {
    if (!m_connection) detail::ThrowDatabaseError(QStringLiteral("%1: falta la conexión (Connection)").arg(Name()));
    if (!m_connection->Connected()) m_connection->Open();
    return *m_connection;
}

void SQuery::DoOpen() {
    SDatabase& db = CheckedConnection();
    const QString text = m_sql.Text();
    if (text.trimmed().isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("%1: no hay una sentencia SQL").arg(Name()));
    QSqlQuery q(db.SqlDatabase());
    // Must be set before the statement runs; the rows are read once, front to back.
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // Declared after q, so it is destroyed before the query it watches.
    const std::unique_ptr<ServerWatch> watch = detail::WatchStatement(q, db.Kind());
    detail::Execute(q, db.Kind(), text, Params(), watch.get());
    if (!q.isSelect())
        detail::ThrowDatabaseError(
            QStringLiteral("%1: la sentencia no devolvió un conjunto de resultados").arg(Name()));
    Attach(detail::ReadResult(q, db.Kind(), watch.get()));
}

int SQuery::ExecSQL() {
    SDatabase& db = CheckedConnection();
    const QString text = m_sql.Text();
    if (text.trimmed().isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("%1: no hay una sentencia SQL").arg(Name()));
    // Comes after the checks, so a blank statement or a failed connection leaves open rows in
    // place.
    Close();
    QSqlQuery q(db.SqlDatabase());
    q.setForwardOnly(true);
    const std::unique_ptr<ServerWatch> watch = detail::WatchStatement(q, db.Kind());
    detail::Execute(q, db.Kind(), text, Params(), watch.get());
    m_rowsAffected = q.numRowsAffected();
    return m_rowsAffected;
}

DataPacket SQuery::OpenPacket() {
    Close();
    Open();
    return Detach();
}

}  // namespace zelvar::data
