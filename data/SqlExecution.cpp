/*
 * Runs statements with named parameters on Qt SQL. Execute has ParseStatement turn the names into
 * placeholders, binds one value per placeholder in order and runs the query, repeating it while
 * SQLite is busy and raising other failures as database errors. BindValue converts by the
 * parameter's declared type and hands over to BindVariant, which goes by the value's own type,
 * when none is declared. On PostgreSQL the caller gets a watch from WatchStatement first and
 * passes it to Execute, so that a failure caused by a cut wait is told as such.
 */
#include "data/SqlExecution.h"

#include "data/BusyRetry.h"
#include "data/ConnectionSettings.h"
#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/ServerWatch.h"
#include "data/SqlText.h"
#include "util/TDateTime.h"

#include <sqlite3.h>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <optional>

#include <cmath>
#include <limits>

namespace zelvar::data::detail {

using util::Variant;
using util::VarType;

namespace {

// The type a null of this field type is bound with. Unsigned 16-bit values fit in Int; storage
// kinds not listed go as a string null.
QMetaType MetaTypeFor(TFieldType type) {
    switch (StorageKindFor(type)) {
        case StorageKind::Int16:
        case StorageKind::UInt16:
        case StorageKind::Int32:
            return QMetaType(QMetaType::Int);
        case StorageKind::Int64:
            return QMetaType(QMetaType::LongLong);
        case StorageKind::Float:
            return QMetaType(QMetaType::Double);
        case StorageKind::Bool:
            return QMetaType(QMetaType::Bool);
        default:
            return QMetaType(QMetaType::QString);
    }
}

}  // namespace

// Falls back step by step, so the text is not empty even when the driver reports nothing.
QString SqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Error desconocido de la base de datos");
    return text;
}

void ThrowSqlError(const QSqlError& error) {
    ThrowDatabaseError(SqlErrorText(error));
}

// Used where only the value tells its type. Booleans and dates depend on the dialect: true is
// bound as 1 where BooleanAsInteger is set, else as a boolean.
QVariant BindVariant(const Variant& value, DriverKind kind) {
    const Dialect& dialect = DialectOf(kind);
    switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
            // Empty and null both become a null that still carries a type, here a string.
            return QVariant(QMetaType(QMetaType::QString));
        case VarType::Boolean:
            return dialect.BooleanAsInteger ? QVariant(value.AsBoolean() ? 1 : 0) : QVariant(value.AsBoolean());
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
            return QVariant(value.AsInteger());
        case VarType::LongWord:
        case VarType::Int64:
        case VarType::UInt64:
            // LongWord goes this way because its upper half, up to 4294967295, does not fit in a
            // 32-bit int.
            return QVariant(static_cast<qlonglong>(value.AsInt64()));
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
            return QVariant(value.AsDouble());
        case VarType::Date:
            return dialect.DateTimeAsText ? QVariant(util::IsoDateTimeText(value.AsDate()))
                                          : QVariant(util::ToQDateTime(value.AsDate()));
        case VarType::String:
            return QVariant(value.AsString());
        case VarType::Array:
            ThrowDatabaseError(QStringLiteral("Un arreglo no puede ser el valor de un parámetro de la sentencia"));
    }
    return QVariant();
}

QVariant BindValue(const TParam& param, DriverKind kind) {
    const TFieldType type = param.DataType();
    // A null keeps the declared type, so an integer parameter without a value is bound as an
    // integer null and not as a string one.
    if (param.IsNull())
        return type == TFieldType::ftUnknown ? QVariant(QMetaType(QMetaType::QString)) : QVariant(MetaTypeFor(type));
    const Variant& v = param.Value();
    const Dialect& dialect = DialectOf(kind);
    switch (type) {
        case TFieldType::ftUnknown:
            return BindVariant(v, kind);
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
            return QVariant(v.AsInteger());
        case TFieldType::ftLargeint:
            return QVariant(static_cast<qlonglong>(v.AsInt64()));
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return QVariant(v.AsDouble());
        case TFieldType::ftBoolean:
            return dialect.BooleanAsInteger ? QVariant(v.AsBoolean() ? 1 : 0) : QVariant(v.AsBoolean());
        case TFieldType::ftDate: {
            // The whole part is the day and the fraction the time, so 45000.75 is bound as day
            // 45000 and the time is dropped.
            const double d = std::trunc(v.AsDate().Value);
            return kind == DriverKind::SQLite ? QVariant(util::IsoDateText(util::TDateTime(d)))
                                              : QVariant(util::ToQDate(util::TDateTime(d)));
        }
        case TFieldType::ftTime:
            // Bound as ISO text for every driver kind, unlike dates.
            return QVariant(util::IsoTimeText(v.AsDate()));
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            // Text keeps the wall-clock time on every server, whatever its time zone.
            return dialect.DateTimeAsText ? QVariant(util::IsoDateTimeText(v.AsDate()))
                                          : QVariant(util::ToQDateTime(v.AsDate()));
        default:
            return QVariant(v.AsString());
    }
}

namespace {

// The libpq connection under a PostgreSQL query, for its watch.
void* PostgresHandle(const QSqlQuery& query) {
    const QSqlDriver* driver = query.driver();
    if (!driver) return nullptr;
    // The variant holds the connection pointer itself, so constData points to that pointer and is
    // dereferenced once more below. The type name is compared first because the cast is unchecked.
    const QVariant h = driver->handle();
    // Qt names the type after libpq's struct: "pg_conn*" (PGconn*).
    const bool pg = h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0);
    return pg ? *static_cast<void* const*>(h.constData()) : nullptr;
}

}  // namespace

// The deadline runs from this call, so make the watch just before executing. The timeout comes in
// seconds from a property of the driver; when that is unset it reads as 0, which leaves no
// deadline but still obeys the stop request.
std::unique_ptr<ServerWatch> WatchStatement(const QSqlQuery& query, DriverKind kind) {
    // A server that stops answering ends the statement with an error instead of a hang.
    if (kind != DriverKind::PostgreSQL || !query.driver()) return nullptr;
    return std::make_unique<ServerWatch>(PostgresHandle(query), query.driver()->property("zelvarReadTimeout").toInt());
}

namespace {

// A statement of its own on SQLite (no transaction open) that found the database busy
// past the busy timeout has done nothing, and may simply run again.
bool MayRetryBusy(const QSqlQuery& query, DriverKind kind, BusyBackoff& backoff) {
    // False means the caller reports the error, true means run the statement again. When the
    // backoff allows no further try, the busy error is raised from here.
    if (kind != DriverKind::SQLite || !IsBusy(query.lastError()) || !query.driver()) return false;
    const QVariant h = query.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return false;
    sqlite3* db = *static_cast<sqlite3* const*>(h.constData());
    // Autocommit is off inside an open transaction. Repeating one statement there is not enough,
    // so the failure goes back to whoever owns the transaction.
    if (!db || sqlite3_get_autocommit(db) == 0) return false;
    if (!backoff.Again()) ThrowBusy(SqlErrorText(query.lastError()));
    return true;
}

}  // namespace

void Execute(QSqlQuery& query, DriverKind kind, const QString& sql, const TParams& params, const ServerWatch* watch) {
    const ParsedStatement ps = ParseStatement(sql);
    // Kept outside the loops so that it counts the tries of this one statement together.
    BusyBackoff backoff;
    // ThrowIfCut comes first: after a cancel the driver's error only says that the statement
    // failed, while the watch knows whether it was the timeout or the user. It returns when the
    // wait was not cut, and the plain error follows.
    const auto fail = [&] {
        if (watch) watch->ThrowIfCut(SqlErrorText(query.lastError()));
        ThrowSqlError(query.lastError());
    };
    // Without parameters the text is run directly as written, with no prepare step.
    if (ps.Occurrences.isEmpty()) {
        while (!query.exec(sql))
            if (!MayRetryBusy(query, kind, backoff)) fail();
        return;
    }
    if (!query.prepare(ps.Positional)) ThrowSqlError(query.lastError());
    // Goes through occurrences, not distinct names: "A = :X OR B = :X" has two placeholders and
    // binds X twice. A name without a parameter is bound as null.
    for (const QString& name : ps.Occurrences) {
        const TParam* p = params.FindParam(name);
        query.addBindValue(p ? BindValue(*p, kind) : QVariant(QMetaType(QMetaType::QString)));
    }
    // The bound values stay with the prepared query, so a retry needs no new binding.
    while (!query.exec())
        if (!MayRetryBusy(query, kind, backoff)) fail();
}

}  // namespace zelvar::data::detail
