// Reading a Qt SQL result into column storage: field types from the declared column
// types (SQLite) or the server's type (PostgreSQL and others), values appended per
// column without a Variant per cell.
#include "data/ConnectionSettings.h"
#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/ServerWatch.h"
#include "data/SqlExecution.h"
#include "util/TDateTime.h"

#include <sqlite3.h>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <cmath>
#include <limits>

namespace zelvar::data::detail {

namespace {

// The client type worked out for a column, with its size and precision. For float types Precision
// holds the total digits and Size those after the point; for text Size is the length.
struct ColumnType {
    TFieldType Type = TFieldType::ftUnknown;  // unknown: decided by the first value
    int Size = 0;
    int Precision = 0;
};

// Reads the first bracketed numbers of a declaration. It depends on t.Type, which must be set
// before the call: NUMERIC(10,2) gives Precision 10 and Size 2, NUMERIC(10) gives Size 0 because
// the missing group converts to 0, and VARCHAR(40) gives Size 40.
void SizeFromDecl(const QString& decl, ColumnType& t) {
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto m = re.match(decl);
    if (!m.hasMatch()) return;
    if (IsFloatType(t.Type)) {
        t.Precision = m.captured(1).toInt();
        t.Size = m.captured(2).toInt();
    } else {
        t.Size = m.captured(1).toInt();
    }
}

// SQLite returns the declaration as the table's author wrote it, so the type is found by looking
// for words in it. The order of the tests matters: SMALLINT and BIGINT come before the general
// INT, DATETIME before DATE and TIMESTAMP before TIME, because the shorter word matches the longer
// one too. A declaration that matches nothing becomes ftString.
ColumnType SqliteColumnType(const char* declared) {
    ColumnType t;
    // An expression such as COUNT(*) has no declared type; it stays ftUnknown and ColumnReader
    // settles it from the first value that is not null.
    if (!declared || !*declared) return t;
    const QString decl = QString::fromUtf8(declared).trimmed().toUpper();
    if (decl.contains(QLatin1String("CHAR"))) {
        t.Type = decl.contains(QLatin1String("VAR")) ? TFieldType::ftString : TFieldType::ftFixedChar;
    } else if (decl.contains(QLatin1String("TEXT")) || decl.contains(QLatin1String("CLOB")) ||
               decl.contains(QLatin1String("MEMO"))) {
        t.Type = TFieldType::ftMemo;
    } else if (decl.startsWith(QLatin1String("SMALLINT")) || decl.startsWith(QLatin1String("INT2")) ||
               decl.startsWith(QLatin1String("TINYINT"))) {
        t.Type = TFieldType::ftSmallint;
    } else if (decl.startsWith(QLatin1String("BIGINT")) || decl.startsWith(QLatin1String("INT8"))) {
        t.Type = TFieldType::ftLargeint;
    } else if (decl.contains(QLatin1String("INT"))) {
        t.Type = TFieldType::ftInteger;
    } else if (decl.startsWith(QLatin1String("NUMERIC")) || decl.startsWith(QLatin1String("DECIMAL")) ||
               decl.startsWith(QLatin1String("NUMBER")) || decl.contains(QLatin1String("REAL")) ||
               decl.contains(QLatin1String("FLOA")) || decl.contains(QLatin1String("DOUB")) ||
               decl.startsWith(QLatin1String("MONEY"))) {
        t.Type = TFieldType::ftFloat;
    } else if (decl.startsWith(QLatin1String("DATETIME")) || decl.startsWith(QLatin1String("TIMESTAMP"))) {
        t.Type = TFieldType::ftDateTime;
    } else if (decl.startsWith(QLatin1String("DATE"))) {
        t.Type = TFieldType::ftDate;
    } else if (decl.startsWith(QLatin1String("TIME"))) {
        t.Type = TFieldType::ftTime;
    } else if (decl.startsWith(QLatin1String("BOOL"))) {
        t.Type = TFieldType::ftBoolean;
    } else if (decl.contains(QLatin1String("BLOB")) || decl.contains(QLatin1String("BINARY"))) {
        t.Type = TFieldType::ftBlob;
    } else {
        t.Type = TFieldType::ftString;
    }
    SizeFromDecl(decl, t);
    return t;
}

// Chooses by the type number the PostgreSQL driver puts in the field; a number not listed here is
// read as ftString.
ColumnType PostgresColumnType(const QSqlField& f) {
    ColumnType t;
    switch (f.typeID()) {
        case 16:
            t.Type = TFieldType::ftBoolean;
            break;
        case 20:
            t.Type = TFieldType::ftLargeint;
            break;
        case 21:
            t.Type = TFieldType::ftSmallint;
            break;
        case 23:
        case 26:
            t.Type = TFieldType::ftInteger;
            break;
        case 700:
        case 701:
        case 790:
        case 1700:
            t.Type = TFieldType::ftFloat;
            break;
        case 1082:
            t.Type = TFieldType::ftDate;
            break;
        case 1083:
        case 1266:
            t.Type = TFieldType::ftTime;
            break;
        case 1114:
        case 1184:
            t.Type = TFieldType::ftDateTime;
            break;
        case 18:
        case 1042:
            t.Type = TFieldType::ftFixedChar;
            break;
        case 1043:
            t.Type = TFieldType::ftString;
            break;
        case 25:
            t.Type = TFieldType::ftMemo;
            break;
        case 17:
            t.Type = TFieldType::ftBlob;
            break;
        default:
            t.Type = TFieldType::ftString;
            break;
    }
    if (f.length() > 0 && (t.Type == TFieldType::ftString || t.Type == TFieldType::ftFixedChar)) t.Size = f.length();
    // Qt's length is the total of digits and its precision the digits after the point, so the
    // names cross over: length 10 and precision 2 give Precision 10 and Size 2. A negative
    // precision, Qt's mark for unknown, is raised to 0.
    if (t.Type == TFieldType::ftFloat && f.typeID() == 1700 && f.length() > 0) {
        t.Precision = f.length();
        t.Size = std::max(0, f.precision());
    }
    return t;
}

ColumnType TypeFromMeta(const QMetaType& meta, int length) {
    ColumnType t;
    switch (meta.id()) {
        case QMetaType::Bool:
            t.Type = TFieldType::ftBoolean;
            break;
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            t.Type = TFieldType::ftSmallint;
            break;
        case QMetaType::UShort:
            t.Type = TFieldType::ftWord;
            break;
        case QMetaType::Int:
            t.Type = TFieldType::ftInteger;
            break;
        // An unsigned int can exceed 2147483647, the most ftInteger can hold, so it takes the
        // 64-bit type.
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            t.Type = TFieldType::ftLargeint;
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            t.Type = TFieldType::ftFloat;
            break;
        case QMetaType::QDate:
            t.Type = TFieldType::ftDate;
            break;
        case QMetaType::QTime:
            t.Type = TFieldType::ftTime;
            break;
        case QMetaType::QDateTime:
            t.Type = TFieldType::ftDateTime;
            break;
        case QMetaType::QByteArray:
            t.Type = TFieldType::ftBlob;
            break;
        default:
            // The length tells short text from long: 1 to 7999 gives ftString with that Size, 8000
            // or more gives ftMemo, and zero or less gives ftString with Size 0.
            t.Type = TFieldType::ftString;
            if (length > 0 && length < 8000)
                t.Size = length;
            else if (length <= 0 || length >= 8000)
                t.Type = length > 0 ? TFieldType::ftMemo : TFieldType::ftString;
            break;
    }
    return t;
}

// The type a column without a declared type takes from its first value.
TFieldType TypeOfValue(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return TFieldType::ftBoolean;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Even a small integer picks the 64-bit type, so a first value of 1 leaves room for a
            // later 5000000000 without a promotion.
            return TFieldType::ftLargeint;
        case QMetaType::Double:
        case QMetaType::Float:
            return TFieldType::ftFloat;
        case QMetaType::QDate:
            return TFieldType::ftDate;
        case QMetaType::QDateTime:
            return TFieldType::ftDateTime;
        case QMetaType::QTime:
            return TFieldType::ftTime;
        default:
            return TFieldType::ftString;
    }
}

// Tells AddInteger which values can go straight to toLongLong. The rest, such as text, pass
// through a double, which holds whole numbers exactly only up to 53 bits.
bool IsIntegralVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// Collects the values of one result column. While the type is ftUnknown there is no storage and
// nulls are merely counted; the first real value calls Decide, which creates the column. From then
// on m_type and the kind of m_column must change together, because Add picks the conversion by the
// kind while Definition reports m_type.
class ColumnReader {
public:
    ColumnReader(QString name, ColumnType type) : m_name(std::move(name)), m_type(type) {
        if (m_type.Type != TFieldType::ftUnknown) m_column = Column(StorageKindFor(m_type.Type));
    }

    void Add(const QVariant& v) {
        if (v.isNull()) {
            if (m_type.Type == TFieldType::ftUnknown)
                ++m_leadingNulls;
            else
                m_column.AppendNull();
            return;
        }
        if (m_type.Type == TFieldType::ftUnknown) Decide(TypeOfValue(v));
        // The switch follows the storage kind, so once a column has been promoted its later values
        // take the wider branch. The default serves the integer kinds.
        switch (m_column.Kind()) {
            case StorageKind::String:
                AddString(v);
                break;
            case StorageKind::Float:
                AddFloat(v);
                break;
            case StorageKind::Date:
                AddDate(v);
                break;
            case StorageKind::Bool:
                m_column.AppendInt(v.toBool() ? 1 : 0);
                break;
            default:
                AddInteger(v);
                break;
        }
    }

    TFieldDef Definition() const {
        TFieldDef def(m_name, m_type.Type == TFieldType::ftUnknown ? TFieldType::ftString : m_type.Type, m_type.Size);
        def.Precision = m_type.Precision;
        return def;
    }

    // The rows read so far; the next read starts an empty column of the same kind.
    Column Take() {
        // A column that has seen only nulls, or no rows, must have a type before it is handed out.
        // The choice of ftString then holds for later packets as well.
        if (m_type.Type == TFieldType::ftUnknown) Decide(TFieldType::ftString);
        Column taken = std::move(m_column);
        // The kind is asked of the taken column because m_column has just been moved from.
        m_column = Column(taken.Kind());
        return taken;
    }

private:
    void Decide(TFieldType type) {
        m_type.Type = type;
        m_column = Column(StorageKindFor(type));
        // These nulls are rows already read. Without them the column would be shorter than its
        // neighbours and its values would sit in the wrong rows: null, null, 7 must stay three
        // entries.
        for (size_t i = 0; i < m_leadingNulls; ++i) m_column.AppendNull();
        m_leadingNulls = 0;
    }

    // A value that does not fit the column's type widens the column; nothing is cut.
    void Promote(TFieldType type) {
        TFieldDef to(m_name, type, m_type.Size);
        // The conversion needs the old type as its source, so m_type.Type is replaced only
        // afterwards.
        m_column = ConvertColumn(m_column, m_type.Type, to);
        m_type.Type = type;
    }

    // A value the column cannot hold (SQLite stores what it is given) fails the row that
    // reads it, not the whole query.
    void BadValue(const QVariant& v) { m_column.AppendInvalid(v.toString()); }

    void AddString(const QVariant& v) {
        if (v.typeId() == QMetaType::QString) {
            // Reads the QString held inside the variant in place; the typeId test is what makes
            // the cast valid.
            const QString& s = *static_cast<const QString*>(v.constData());
            m_column.AppendString(s);
        } else if (v.typeId() == QMetaType::QByteArray) {
            m_column.AppendString(QString::fromLatin1(v.toByteArray()));
        } else if (v.typeId() == QMetaType::Double) {
            // Fifteen significant digits leave out binary rounding noise: 0.1 + 0.2 is stored as
            // 0.3, not as 0.30000000000000004.
            m_column.AppendString(QString::number(v.toDouble(), 'g', 15));
        } else {
            m_column.AppendString(v.toString());
        }
    }

    void AddInteger(const QVariant& v) {
        // Handles numbers that arrive as text or as a double: "42" and 42.0 are stored as 42, 2.5
        // turns the column into ftFloat, and "abc" marks the row invalid.
        if (!IsIntegralVariant(v)) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok) return BadValue(v);
            // The bound lies just under the int64_t limit of about 9.22e18, past which the cast
            // below would be undefined. NaN is caught by the first test and infinity by the
            // second.
            if (d != std::trunc(d) || std::fabs(d) >= 9.2e18) {
                Promote(TFieldType::ftFloat);
                m_column.AppendFloat(d);
                return;
            }
            AddWhole(static_cast<int64_t>(d));
            return;
        }
        AddWhole(v.toLongLong());
    }

    // Widens the column before storing a value out of its range, because AppendInt narrows with a
    // plain cast: 40000 in an Int16 column would turn into -25536. Here 40000 promotes that column
    // to ftInteger, and 3000000000 takes it straight to ftLargeint.
    void AddWhole(int64_t x) {
        const StorageKind k = m_column.Kind();
        if (k == StorageKind::Int16 &&
            (x < std::numeric_limits<int16_t>::min() || x > std::numeric_limits<int16_t>::max()))
            Promote(x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()
                        ? TFieldType::ftInteger
                        : TFieldType::ftLargeint);
        else if (k == StorageKind::UInt16 && (x < 0 || x > 65535))
            Promote(TFieldType::ftLargeint);
        else if (k == StorageKind::Int32 &&
                 (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()))
            Promote(TFieldType::ftLargeint);
        m_column.AppendInt(x);
    }

    void AddFloat(const QVariant& v) {
        if (v.typeId() == QMetaType::Double) {
            m_column.AppendFloat(*static_cast<const double*>(v.constData()));
            return;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) return BadValue(v);
        // A whole number beyond a double's 53 bits would be read as another one.
        if (v.typeId() == QMetaType::LongLong) {
            // Converting back shows the loss: 9007199254740993 becomes 9007199254740992 as a
            // double, so the row is marked invalid. The size test has to come first, because the
            // largest qlonglong rounds up to 2^63, which cannot be cast back.
            const qlonglong x = v.toLongLong();
            if (std::fabs(d) >= 9.2e18 || static_cast<qlonglong>(d) != x) return BadValue(v);
        }
        m_column.AppendFloat(d);
    }

    // Dates and times are stored as a double that counts days, with the time of day as the
    // fraction: 06:00 is 21600000 / 86400000.0 = 0.25. Numbers are taken as such a count already.
    // Types not listed go through the ISO text parser, and text it rejects marks the row invalid.
    void AddDate(const QVariant& v) {
        double serial = 0.0;
        switch (v.typeId()) {
            case QMetaType::QDate:
                serial = util::FromQDate(v.toDate()).Value;
                break;
            case QMetaType::QDateTime:
                serial = util::FromQDateTime(v.toDateTime()).Value;
                break;
            case QMetaType::QTime:
                serial = v.toTime().msecsSinceStartOfDay() / 86400000.0;
                break;
            case QMetaType::Double:
            case QMetaType::LongLong:
            case QMetaType::Int:
                serial = v.toDouble();
                break;
            default: {
                const QString text = v.toString();
                util::TDateTime parsed;
                if (m_type.Type == TFieldType::ftTime) {
                    // A time alone is no complete date-time, so a fixed day is put in front and
                    // the same parser can read it.
                    if (!util::TryParseIsoDateTime(QStringLiteral("1899-12-30 ") + text, parsed)) return BadValue(v);
                } else if (!util::TryParseIsoDateTime(text, parsed)) {
                    return BadValue(v);
                }
                serial = parsed.Value;
            }
        }
        // A date column keeps whole days: 45000.75 is stored as 45000.
        if (m_type.Type == TFieldType::ftDate) serial = std::trunc(serial);
        m_column.AppendFloat(serial);
    }

    QString m_name;
    ColumnType m_type;
    Column m_column;
    size_t m_leadingNulls = 0;
};

// With a folding dialect codigo comes back as CODIGO, while Codigo, which can only come from a
// quoted name, is kept.
QString ResultName(const QString& name, DriverKind kind) {
    // PostgreSQL folds unquoted names to lower case; the suite writes them in capitals.
    if (DialectOf(kind).FoldsNamesToLower && name == name.toLower()) return name.toUpper();
    return name;
}

}  // namespace

struct ResultStream::Readers {
    std::vector<ColumnReader> columns;
};

// Prepares one reader per result column without fetching a row. The query must have been executed
// already, since its record supplies names and types. The watch may be null.
ResultStream::ResultStream(QSqlQuery& query, DriverKind kind, const ServerWatch* watch)
    : m_query(query), m_watch(watch), m_readers(std::make_unique<Readers>()) {
    const QSqlRecord rec = query.record();
    const int n = rec.count();
    sqlite3_stmt* stmt = nullptr;
    if (kind == DriverKind::SQLite) {
        const QVariant h = query.result() ? query.result()->handle() : QVariant();
        // The handle comes as a variant whose content depends on the driver, so its type name is
        // checked before the cast. Without a statement the columns start as ftUnknown and take
        // their types from the values.
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
    }
    std::vector<ColumnReader>& readers = m_readers->columns;
    readers.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        ColumnType t;
        if (kind == DriverKind::SQLite)
            t = stmt ? SqliteColumnType(sqlite3_column_decltype(stmt, i)) : ColumnType{};
        else if (kind == DriverKind::PostgreSQL)
            t = PostgresColumnType(f);
        else
            t = TypeFromMeta(f.metaType(), f.length());
        readers.emplace_back(ResultName(rec.fieldName(i), kind), t);
    }
}

// Defined here because destroying the pointer to Readers needs the complete type.
ResultStream::~ResultStream() = default;

// Reads up to maxRows rows into the readers and turns their columns into a packet. The end is
// noticed only when next() fails: with 100 rows and a limit of 50, the second call returns 50 rows
// and leaves m_atEnd false, and the third returns the fields with no rows.
DataPacket ResultStream::Read(size_t maxRows) {
    std::vector<ColumnReader>& readers = m_readers->columns;
    const int n = static_cast<int>(readers.size());
    size_t rows = 0;
    while (!m_atEnd && rows < maxRows) {
        if (!m_query.next()) {
            // next() returns false at the end and on an error alike, so lastError tells them
            // apart. The flag is set before a throw, so a later call does not step the query
            // again.
            m_atEnd = true;
            if (m_query.lastError().isValid()) {
                // The watch gets the first chance to throw; if it returns, the plain SQL error is
                // raised.
                if (m_watch) m_watch->ThrowIfCut(SqlErrorText(m_query.lastError()));
                ThrowSqlError(m_query.lastError());
            }
            break;
        }
        // Each reader receives one value per row, null or not, which keeps the columns equally
        // long.
        for (int i = 0; i < n; ++i) readers[static_cast<size_t>(i)].Add(m_query.value(i));
        ++rows;
    }
    DataPacket packet;
    std::vector<StorageKind> kinds;
    std::vector<Column> columns;
    for (ColumnReader& r : readers) {
        // Take comes before Definition because it settles the type of a column that has seen only
        // nulls.
        columns.push_back(r.Take());
        TFieldDef def = r.Definition();
        // Repeated result names get a suffix, as "SELECT A.X, B.X" needs both.
        const QString base = def.Name;
        // Three columns named X become X, X_1 and X_2; a suffixed name already in use is passed
        // over for the next number.
        for (int k = 1; packet.Fields.IndexOf(def.Name) >= 0; ++k) def.Name = base + u'_' + QString::number(k);
        packet.Fields.Add(def);
        kinds.push_back(columns.back().Kind());
    }
    // The set starts with empty columns of the right kinds. The filled ones are moved in whole,
    // and CommitRow then runs once per row read so that the row count matches them.
    packet.Rows = RowSet(kinds);
    for (size_t i = 0; i < columns.size(); ++i) packet.Rows[static_cast<int>(i)] = std::move(columns[i]);
    for (size_t r = 0; r < rows; ++r) packet.Rows.CommitRow();
    return packet;
}

// With this limit the loop in Read ends at the last row or with an exception, so one packet holds
// the whole result.
DataPacket ReadResult(QSqlQuery& query, DriverKind kind, const ServerWatch* watch) {
    return ResultStream(query, kind, watch).Read(std::numeric_limits<size_t>::max());
}

}  // namespace zelvar::data::detail
