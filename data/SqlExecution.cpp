#include "data/SqlExecution.h"

#include "data/ConnectionSettings.h"
#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/SqlText.h"

#include <sqlite3.h>
#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <cmath>
#include <limits>

namespace zelvar::data::detail {

using util::Variant;
using util::VarType;

namespace {

constexpr int kUnixEpochSerial = 25569;  // 1 January 1970 as a day serial

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);                 // [0, 399]
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

bool Digits(QStringView t, qsizetype pos, int count, int& out) {
    if (pos + count > t.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = t[pos + i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

void SplitSerial(double serial, int64_t& day, int& msecOfDay) {
    day = static_cast<int64_t>(std::trunc(serial));
    auto ms = static_cast<int64_t>(std::llround(std::fabs(serial - static_cast<double>(day)) * 86400000.0));
    if (ms >= 86400000) {
        ms = 0;
        day += serial < 0 ? -1 : 1;
    }
    msecOfDay = static_cast<int>(ms);
}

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

bool SerialFromParts(int year, int month, int day, int msOfDay, double& serial) {
    if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999 || msOfDay < 0 || msOfDay >= 86400000)
        return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > mdays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    const int64_t serialDay =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochSerial;
    const double fraction = static_cast<double>(msOfDay) / 86400000.0;
    serial = static_cast<double>(serialDay) + (serialDay < 0 ? -fraction : fraction);
    return true;
}

void PartsFromSerial(double serial, int& year, int& month, int& day, int& msOfDay) {
    int64_t d = 0;
    SplitSerial(serial, d, msOfDay);
    unsigned m = 0, dd = 0;
    CivilFromDays(d - kUnixEpochSerial, year, m, dd);
    month = static_cast<int>(m);
    day = static_cast<int>(dd);
}

bool ParseIsoDateTime(QStringView text, double& serial) {
    text = text.trimmed();
    int y = 0, mo = 0, d = 0;
    if (text.size() < 10 || !Digits(text, 0, 4, y) || text[4] != u'-' || !Digits(text, 5, 2, mo) || text[7] != u'-' ||
        !Digits(text, 8, 2, d))
        return false;
    int64_t ms = 0;
    if (text.size() > 10) {
        int h = 0, mi = 0, s = 0;
        if ((text[10] != u' ' && text[10] != u'T') || !Digits(text, 11, 2, h) || text.size() < 16 || text[13] != u':' ||
            !Digits(text, 14, 2, mi))
            return false;
        qsizetype pos = 16;
        if (pos < text.size() && text[pos] == u':') {
            if (!Digits(text, pos + 1, 2, s)) return false;
            pos += 3;
        }
        int frac = 0;
        if (pos < text.size() && text[pos] == u'.') {
            ++pos;
            int digits = 0;
            while (pos < text.size() && text[pos].isDigit()) {
                if (digits < 3) frac = frac * 10 + (text[pos].unicode() - u'0');
                ++digits;
                ++pos;
            }
            for (int i = digits; i < 3; ++i) frac *= 10;
        }
        if (pos != text.size() || h > 23 || mi > 59 || s > 59) return false;
        ms = ((h * 60 + mi) * 60 + s) * 1000LL + frac;
    }
    return SerialFromParts(y, mo, d, static_cast<int>(ms), serial);
}

QString IsoDateText(double serial) {
    int64_t day = 0;
    int ms = 0;
    SplitSerial(serial, day, ms);
    int y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(day - kUnixEpochSerial, y, m, d);
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

QString IsoDateTimeText(double serial) {
    int64_t day = 0;
    int ms = 0;
    SplitSerial(serial, day, ms);
    QString text = IsoDateText(static_cast<double>(day));
    const int h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
    text += QStringLiteral(" %1:%2:%3")
                .arg(h, 2, 10, QLatin1Char('0'))
                .arg(mi, 2, 10, QLatin1Char('0'))
                .arg(s, 2, 10, QLatin1Char('0'));
    if (z != 0) text += QStringLiteral(".%1").arg(z, 3, 10, QLatin1Char('0'));
    return text;
}

QString SqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Unknown database error");
    return text;
}

void ThrowSqlError(const QSqlError& error) {
    ThrowDatabaseError(SqlErrorText(error));
}

QVariant BindVariant(const Variant& value, DriverKind kind) {
    const Dialect& dialect = DialectOf(kind);
    switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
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
            return QVariant(static_cast<qlonglong>(value.AsInt64()));
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
            return QVariant(value.AsDouble());
        case VarType::Date:
            return dialect.DateTimeAsText ? QVariant(IsoDateTimeText(value.AsDouble()))
                                          : QVariant(util::ToQDateTime(value.AsDate()));
        case VarType::String:
            return QVariant(value.AsString());
        case VarType::Array:
            ThrowDatabaseError(QStringLiteral("An array cannot be bound to a statement parameter"));
    }
    return QVariant();
}

QVariant BindValue(const TParam& param, DriverKind kind) {
    const TFieldType type = param.DataType();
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
            const double d = std::trunc(v.AsDate().Value);
            return kind == DriverKind::SQLite ? QVariant(IsoDateText(d)) : QVariant(util::ToQDate(util::TDateTime(d)));
        }
        case TFieldType::ftTime:
            return QVariant(IsoDateTimeText(v.AsDate().Value).mid(11));
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            // Text keeps the wall-clock time on every server, whatever its time zone.
            return dialect.DateTimeAsText ? QVariant(IsoDateTimeText(v.AsDate().Value))
                                          : QVariant(util::ToQDateTime(v.AsDate()));
        default:
            return QVariant(v.AsString());
    }
}

void Execute(QSqlQuery& query, DriverKind kind, const QString& sql, const TParams& params) {
    const ParsedStatement ps = ParseStatement(sql);
    if (ps.Occurrences.isEmpty()) {
        if (!query.exec(sql)) ThrowSqlError(query.lastError());
        return;
    }
    if (!query.prepare(ps.Positional)) ThrowSqlError(query.lastError());
    for (const QString& name : ps.Occurrences) {
        const TParam* p = params.FindParam(name);
        query.addBindValue(p ? BindValue(*p, kind) : QVariant(QMetaType(QMetaType::QString)));
    }
    if (!query.exec()) ThrowSqlError(query.lastError());
}

}  // namespace zelvar::data::detail
