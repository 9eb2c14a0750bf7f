/*
 * Turns values, parameters and JSON objects into the form of the application server's messages and
 * back. A variant travels as an object with a type tag "t" and, unless empty or null, a value "v";
 * arrays recurse through the list functions, and parameters wrap the same form. Decoding mirrors
 * encoding case by case, so a change on one side needs its counterpart on the other. Messages that
 * fail the checks end in a database error. The row functions at the end use no JSON: they copy
 * ranges between row sets column by column.
 */
#include "data/AppServerWire.h"

#include "data/DataErrors.h"

#include <QJsonDocument>

#include <algorithm>

namespace zelvar::data::wire {

using util::Variant;
using util::VarType;

namespace {

struct TypeTag {
    VarType type;
    const char* tag;
};

// Read in both directions, by TagOf when writing and by VariantFromJson when reading. The tags are
// part of the message format, so both ends must know the same ones; a new type needs a row here
// and a case in both switches.
constexpr TypeTag kTags[] = {
    {VarType::Empty, "empty"},  {VarType::Null, "null"},   {VarType::SmallInt, "i2"}, {VarType::Integer, "i4"},
    {VarType::Single, "r4"},    {VarType::Double, "r8"},   {VarType::Currency, "cy"}, {VarType::Date, "date"},
    {VarType::Boolean, "bool"}, {VarType::ShortInt, "i1"}, {VarType::Byte, "u1"},     {VarType::Word, "u2"},
    {VarType::LongWord, "u4"},  {VarType::Int64, "i8"},    {VarType::UInt64, "u8"},   {VarType::String, "str"},
    {VarType::Array, "arr"},
};

const char* TagOf(VarType type) {
    for (const TypeTag& t : kTags)
        if (t.type == type) return t.tag;
    // A type without a row in the table would travel as "empty" and be read back as an empty
    // variant.
    return "empty";
}

[[noreturn]] void Malformed(const QString& what) {
    detail::ThrowDatabaseError(QStringLiteral("Mensaje mal formado del servidor de aplicaciones: %1").arg(what));
}

qint64 Int64Of(const QJsonValue& v) {
    bool ok = false;
    // Accepts the quoted and the bare form, because the writer uses both. The comma expression
    // sets ok before it yields the number, so a missing value, neither string nor number, is
    // refused.
    const qint64 n = v.isString() ? v.toString().toLongLong(&ok) : (ok = v.isDouble(), v.toInteger());
    if (!ok) Malformed(QStringLiteral("entero no válido"));
    return n;
}

}  // namespace

QJsonValue VariantToJson(const Variant& value) {
    QJsonObject o;
    o.insert(QStringLiteral("t"), QLatin1String(TagOf(value.Type())));
    switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
            break;
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
            o.insert(QStringLiteral("v"), qint64(value.AsInt64()));
            break;
        case VarType::Int64:
            // Sent as text because a JSON reader that keeps numbers as doubles would round beyond
            // 2^53: 9007199254740993 would turn into 9007199254740992.
            o.insert(QStringLiteral("v"), QString::number(value.AsInt64()));
            break;
        case VarType::UInt64:
            o.insert(QStringLiteral("v"), value.ToString());
            break;
        case VarType::Single:
        case VarType::Double:
            o.insert(QStringLiteral("v"), value.AsDouble());
            break;
        case VarType::Currency:
            // The scaled integer is sent instead of a decimal amount, so no rounding can occur;
            // the reader puts it back into Currency unchanged.
            o.insert(QStringLiteral("v"), QString::number(value.AsCurrency().Scaled));
            break;
        case VarType::Date:
            o.insert(QStringLiteral("v"), value.AsDate().Value);
            break;
        case VarType::Boolean:
            o.insert(QStringLiteral("v"), value.AsBoolean());
            break;
        case VarType::String:
            o.insert(QStringLiteral("v"), value.ToString());
            break;
        case VarType::Array:
            // Each item is encoded with its own tag, so an array may mix types and hold further
            // arrays.
            o.insert(QStringLiteral("v"), VariantsToJson(value.Items()));
            break;
    }
    return o;
}

Variant VariantFromJson(const QJsonValue& json) {
    if (!json.isObject()) Malformed(QStringLiteral("valor sin tipo"));
    const QJsonObject o = json.toObject();
    const QString tag = o.value(QStringLiteral("t")).toString();
    const QJsonValue v = o.value(QStringLiteral("v"));
    VarType type = VarType::Empty;
    // A separate flag is needed because Empty is itself a valid type and so cannot stand for a tag
    // that was not found.
    bool known = false;
    for (const TypeTag& t : kTags)
        if (tag == QLatin1String(t.tag)) {
            type = t.type;
            known = true;
        }
    if (!known) Malformed(QStringLiteral("tipo '%1' desconocido").arg(tag));
    switch (type) {
        case VarType::Empty:
            return Variant();
        case VarType::Null:
            return Variant::Null();
        case VarType::SmallInt:
            return Variant(static_cast<short>(Int64Of(v)));
        case VarType::Integer:
            return Variant(static_cast<int>(Int64Of(v)));
        case VarType::ShortInt:
            return Variant(static_cast<signed char>(Int64Of(v)));
        case VarType::Byte:
            return Variant(static_cast<unsigned char>(Int64Of(v)));
        case VarType::Word:
            return Variant(static_cast<unsigned short>(Int64Of(v)));
        case VarType::LongWord:
            return Variant(static_cast<unsigned int>(Int64Of(v)));
        case VarType::Int64:
            return Variant(static_cast<long long>(Int64Of(v)));
        case VarType::UInt64: {
            bool ok = false;
            // The upper half of the unsigned range, up to 18446744073709551615, does not fit in
            // qint64, so Int64Of cannot be used here.
            const qulonglong n = v.toString().toULongLong(&ok);
            if (!ok) Malformed(QStringLiteral("entero no válido"));
            return Variant(static_cast<unsigned long long>(n));
        }
        case VarType::Single:
            return Variant(static_cast<float>(v.toDouble()));
        case VarType::Double:
            return Variant(v.toDouble());
        case VarType::Currency:
            return Variant(util::Currency{Int64Of(v)});
        case VarType::Date:
            return Variant(util::TDateTime(v.toDouble()));
        case VarType::Boolean:
            return Variant(v.toBool());
        case VarType::String:
            return Variant(v.toString());
        case VarType::Array:
            return Variant(VariantsFromJson(v.toArray()));
    }
    // Each type in kTags has its case above, so a known tag has already returned by now.
    return Variant();
}

QJsonArray VariantsToJson(const std::vector<Variant>& values) {
    QJsonArray a;
    for (const Variant& v : values) a.append(VariantToJson(v));
    return a;
}

std::vector<Variant> VariantsFromJson(const QJsonArray& json) {
    std::vector<Variant> values;
    values.reserve(size_t(json.size()));
    for (const auto& v : json) values.push_back(VariantFromJson(v));
    return values;
}

QJsonArray ParamsToJson(const TParams& params) {
    QJsonArray a;
    for (const TParam& p : params) {
        QJsonObject o;
        o.insert(QStringLiteral("nombre"), p.Name());
        o.insert(QStringLiteral("tipo"), int(p.DataType()));
        o.insert(QStringLiteral("clase"), int(p.ParamType()));
        o.insert(QStringLiteral("valor"), VariantToJson(p.Value()));
        a.append(o);
    }
    return a;
}

// Rebuilds the parameters in the order of the array. Name, type and class are checked before the
// parameter is created, so the casts below receive only numbers within the enumerations' bounds.
TParams ParamsFromJson(const QJsonArray& json) {
    TParams params;
    for (const auto& v : json) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("nombre")).toString();
        const int type = o.value(QStringLiteral("tipo")).toInt(-1);
        const int kind = o.value(QStringLiteral("clase")).toInt(-1);
        if (name.isEmpty() || type < 0 || type > int(TFieldType::ftBlob) || kind < 0 ||
            kind > int(TParamType::ptResult))
            Malformed(QStringLiteral("parámetro no válido"));
        TParam& p = params.CreateParam(static_cast<TFieldType>(type), name, static_cast<TParamType>(kind));
        // The value object is required even for a null, which comes as {"t":"null"}; without it
        // VariantFromJson raises the error.
        const Variant value = VariantFromJson(o.value(QStringLiteral("valor")));
        // Empty and null both end as a cleared parameter, so the difference between them is not
        // kept here.
        if (value.IsEmptyOrNull())
            p.Clear();
        else
            p.SetAsVariant(value);
        // Set last, so the parameter ends with the type named in the message whatever the value's
        // assignment did to it.
        p.SetDataType(static_cast<TFieldType>(type));
    }
    return params;
}

// Compact output stays on one line, with line feeds inside strings escaped. WriteRows needs this:
// its header ends at the first '\n'.
QByteArray ToBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject ObjectFromBytes(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array is refused too, since callers look up names in the
    // result.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) Malformed(QStringLiteral("JSON no válido"));
    return doc.object();
}

// Appends rows begin to end, end excluded, to a row set whose columns match those of the source by
// position and storage kind. An end past the last row is cut back, and an empty range changes
// nothing.
void AppendRows(RowSet& into, const RowSet& from, size_t begin, size_t end) {
    end = std::min(end, from.RowCount());
    if (begin >= end) return;
    for (int c = 0; c < from.ColumnCount(); ++c) {
        const Column& src = from[c];
        Column& dst = into[c];
        for (size_t r = begin; r < end; ++r) {
            if (src.IsNull(r)) {
                // An invalid cell also counts as null here, so its text is looked up inside this
                // branch; otherwise it would be copied as a plain null and the text lost.
                if (const QString* invalid = src.InvalidAt(r))
                    dst.AppendInvalid(*invalid);
                else
                    dst.AppendNull();
                continue;
            }
            switch (src.Kind()) {
                case StorageKind::Float:
                case StorageKind::Date:
                    dst.AppendFloat(src.FloatAt(r));
                    break;
                case StorageKind::String:
                    dst.AppendString(src.StringAt(r));
                    break;
                default:
                    dst.AppendInt(src.IntAt(r));
            }
        }
    }
    // Committed after all the columns have their cells, one commit for each copied row.
    for (size_t r = begin; r < end; ++r) into.CommitRow();
}

DataPacket PageOf(const DataPacket& packet, size_t from, size_t count) {
    DataPacket page;
    page.Fields = packet.Fields;
    page.Rows = MakeRowSet(packet.Fields);
    // Clamped without adding from and count first, which could overflow. With 25 rows and count
    // 10, from 20 gives 20 + 5 = 25; from 40 gives 40 + 0, an empty range, and the page keeps its
    // fields but has no rows.
    const size_t end = from + std::min(count, packet.Rows.RowCount() - std::min(from, packet.Rows.RowCount()));
    AppendRows(page.Rows, packet.Rows, from, end);
    return page;
}

}  // namespace zelvar::data::wire
