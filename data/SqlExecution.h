#pragma once
// Running statements on Qt SQL: binding parameters by name and reading results into
// column storage.
#include "data/DataPacket.h"
#include "data/DriverKind.h"
#include "data/TParam.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

namespace zelvar::data {
class ServerWatch;
}

namespace zelvar::data::detail {

// The database's own text, else the driver's.
QString SqlErrorText(const QSqlError& error);
[[noreturn]] void ThrowSqlError(const QSqlError& error);

// The value as the driver kind binds it (dates as ISO text on SQLite).
QVariant BindValue(const TParam& param, DriverKind kind);
QVariant BindVariant(const util::Variant& value, DriverKind kind);

// Runs sql; each :NAME takes the value of the same-named parameter (null when absent).
// The watch of one statement on a server connection (null elsewhere); it must outlive the
// reading of the result, which on PostgreSQL arrives row by row.
std::unique_ptr<ServerWatch> WatchStatement(const QSqlQuery& query, DriverKind kind);
void Execute(QSqlQuery& query, DriverKind kind, const QString& sql, const TParams& params,
             const ServerWatch* watch = nullptr);

// Reads every row of an executed query.
DataPacket ReadResult(QSqlQuery& query, DriverKind kind, const ServerWatch* watch = nullptr);

// Reads an executed query a number of rows at a time; the field types are decided once,
// so every packet has the same fields. query and watch must outlive the stream.
class ResultStream {
public:
    ResultStream(QSqlQuery& query, DriverKind kind, const ServerWatch* watch = nullptr);
    ~ResultStream();
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    // The next rows, at most maxRows; fewer only at the end. Raises EDatabaseError.
    DataPacket Read(size_t maxRows);
    bool AtEnd() const { return m_atEnd; }

private:
    struct Readers;
    QSqlQuery& m_query;
    const ServerWatch* m_watch;
    std::unique_ptr<Readers> m_readers;
    bool m_atEnd = false;
};

}  // namespace zelvar::data::detail
