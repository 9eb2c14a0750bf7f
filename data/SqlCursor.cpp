/*
 * Runs one statement on construction and keeps its query open, so that each Fetch takes the next
 * packet from a ResultStream. The constructor picks the connection, starts the watch, executes,
 * and builds the stream once the statement has proved to return rows. A failure on the way raises,
 * so a finished cursor has a stream to read.
 */
#include "data/SqlCursor.h"

#include "data/DataErrors.h"
#include "data/SDatabase.h"
#include "data/ServerWatch.h"
#include "data/SqlExecution.h"

#include <QSqlQuery>
#include <algorithm>

namespace zelvar::data {

namespace {

class SqlCursor : public RecordCursor {
public:
    SqlCursor(SDatabase& db, const QString& commandText, const TParams& params) {
        SDatabase* on = &db;
        if (db.Kind() != DriverKind::SQLite) {
            m_own = std::make_unique<SDatabase>(db.Name() + QStringLiteral("_Cursor"));
            m_own->SetParams(db.Params());
            m_own->AfterConnect = db.AfterConnect;
            m_own->Open();
            on = m_own.get();
        } else if (!db.Connected()) {
            db.Open();
        }
        if (commandText.trimmed().isEmpty()) detail::ThrowDatabaseError(QStringLiteral("No hay una sentencia SQL"));
        m_query = std::make_unique<QSqlQuery>(on->SqlDatabase());
        m_query->setForwardOnly(true);
        m_query->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // Taken before Execute so that the deadline covers the run as well as the later reading of
        // rows.
        m_watch = detail::WatchStatement(*m_query, on->Kind());
        detail::Execute(*m_query, on->Kind(), commandText, params, m_watch.get());
        if (!m_query->isSelect())
            detail::ThrowDatabaseError(QStringLiteral("La sentencia no devolvió un conjunto de resultados"));
        m_stream = std::make_unique<detail::ResultStream>(*m_query, on->Kind(), m_watch.get());
    }
    ~SqlCursor() override {
        // The stream refers to both the query and the watch, so it goes first.
        m_stream.reset();
        m_watch.reset();
        m_query.reset();  // before its connection goes
    }

    // A maxRows of 0 or less reads one row; a negative number cast to size_t would become a huge
    // count.
    DataPacket Fetch(int maxRows) override { return m_stream->Read(size_t(std::max(1, maxRows))); }
    bool AtEnd() const override { return m_stream->AtEnd(); }

private:
    std::unique_ptr<SDatabase> m_own;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<ServerWatch> m_watch;
    std::unique_ptr<detail::ResultStream> m_stream;
};

}  // namespace

std::unique_ptr<RecordCursor> OpenSqlCursor(SDatabase& db, const QString& commandText, const TParams& params) {
    return std::make_unique<SqlCursor>(db, commandText, params);
}

}  // namespace zelvar::data
