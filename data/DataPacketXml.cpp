/*
 * Writes a data packet as a DATAPACKET XML document and reads one back. Writing checks the
 * packet's shape, describes the fields, then emits one ROW element per row with its values as
 * attributes. Reading walks the XML as a small state machine, fills loose columns while rows
 * arrive, and assembles them into a RowSet at the end. The helpers come in pairs that must stay in
 * step: XmlTypeOf with FieldTypeOf, ValueAttribute with AppendAttribute, DatePart with ParseDate
 * and TimePart with ParseTime. Broken input raises EDatabaseError and no partial packet is
 * returned.
 */
#include "data/DataPacketXml.h"

#include "data/DataErrors.h"
#include "data/FieldValues.h"
#include "data/SqlExecution.h"
#include "util/TDateTime.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>

namespace zelvar::data {

namespace {

QString Escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            // An XML reader turns raw line breaks and tabs inside an attribute into spaces, so
            // these three go out as character references to survive the trip.
            case u'\r':
                out += QLatin1String("&#13;");
                break;
            case u'\n':
                out += QLatin1String("&#10;");
                break;
            case u'\t':
                out += QLatin1String("&#9;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Pads to two digits, so 7 becomes "07"; the parsers below rely on fixed positions.
QString Two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString DatePart(double serial) {
    uint16_t y = 0, m = 0, d = 0;
    util::DecodeDate(util::TDateTime(serial), y, m, d);
    // Eight digits without separators: 5 March 2024 is "20240305".
    return QStringLiteral("%1%2%3").arg(y, 4, 10, QLatin1Char('0')).arg(Two(m), Two(d));
}

QString TimePart(double serial) {
    uint16_t h = 0, n = 0, s = 0, z = 0;
    util::DecodeTime(util::TDateTime(serial), h, n, s, z);
    // The milliseconds follow the seconds with no separator: 09:05:07 and 30 ms is "09:05:07030".
    return QStringLiteral("%1:%2:%3%4").arg(Two(h), Two(n), Two(s)).arg(z, 3, 10, QLatin1Char('0'));
}

struct XmlType {
    QString FieldType;
    QString SubType;
};

// FieldTypeOf maps each pair listed here back to the same type, so a new case needs its
// counterpart there. Types not listed go out as "string" and return as ftString.
XmlType XmlTypeOf(TFieldType t) {
    switch (t) {
        case TFieldType::ftFixedChar:
            return {QStringLiteral("string"), QStringLiteral("FixedChar")};
        case TFieldType::ftWideString:
            return {QStringLiteral("string.uni"), {}};
        case TFieldType::ftSmallint:
            return {QStringLiteral("i2"), {}};
        case TFieldType::ftWord:
            return {QStringLiteral("ui2"), {}};
        case TFieldType::ftInteger:
            return {QStringLiteral("i4"), {}};
        case TFieldType::ftAutoInc:
            return {QStringLiteral("i4"), QStringLiteral("Autoinc")};
        case TFieldType::ftLargeint:
            return {QStringLiteral("i8"), {}};
        case TFieldType::ftBoolean:
            return {QStringLiteral("boolean"), {}};
        case TFieldType::ftFloat:
            return {QStringLiteral("r8"), {}};
        case TFieldType::ftCurrency:
            return {QStringLiteral("r8"), QStringLiteral("Money")};
        case TFieldType::ftBCD:
            return {QStringLiteral("fixed"), {}};
        case TFieldType::ftFMTBcd:
            return {QStringLiteral("fixedFMT"), {}};
        case TFieldType::ftDate:
            return {QStringLiteral("date"), {}};
        case TFieldType::ftTime:
            return {QStringLiteral("time"), {}};
        case TFieldType::ftDateTime:
            return {QStringLiteral("dateTime"), {}};
        case TFieldType::ftTimeStamp:
            return {QStringLiteral("SQLdateTime"), {}};
        case TFieldType::ftMemo:
            return {QStringLiteral("bin.hex"), QStringLiteral("Text")};
        case TFieldType::ftWideMemo:
            return {QStringLiteral("bin.hex"), QStringLiteral("WideText")};
        case TFieldType::ftBlob:
            return {QStringLiteral("bin.hex"), QStringLiteral("Binary")};
        default:
            return {QStringLiteral("string"), {}};
    }
}

// Expects a row that is not null; the writer skips nulls before calling. The storage kind picks
// the format, and the field type matters just for dates, where one stored serial can mean a date,
// a time or both.
QString ValueAttribute(const Column& c, TFieldType type, size_t row) {
    switch (c.Kind()) {
        case StorageKind::String:
            return c.StringAt(row);
        case StorageKind::Bool:
            return c.IntAt(row) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case StorageKind::Float:
            // Writes the fewest digits that still read back as the same double, so 0.1 is "0.1"
            // with nothing lost.
            return QString::number(c.FloatAt(row), 'g', QLocale::FloatingPointShortest);
        case StorageKind::Date:
            if (type == TFieldType::ftDate) return DatePart(c.FloatAt(row));
            if (type == TFieldType::ftTime) return TimePart(c.FloatAt(row));
            return DatePart(c.FloatAt(row)) + u'T' + TimePart(c.FloatAt(row));
        default:
            return QString::number(c.IntAt(row));
    }
}

[[noreturn]] void Malformed(const QString& why) {
    detail::ThrowDatabaseError(QStringLiteral("Paquete de datos mal formado: %1").arg(why));
}

// FIELD, PARAM and ROW carry attributes only.
void SkipEmptyElement(QXmlStreamReader& reader) {
    // Copied into a QString because the view returned by name() does not outlive the next
    // readNext.
    const QString name = reader.name().toString();
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // A child element raises below, so the first end tag met belongs to the element being
        // skipped. The main loop therefore does not see the end of FIELD, PARAM or ROW.
        if (token == QXmlStreamReader::EndElement) return;
        if (token == QXmlStreamReader::StartElement)
            Malformed(QStringLiteral("<%1> dentro de <%2>").arg(reader.name(), name));
        // White space and comments pass. On an XML error atEnd turns true, the loop stops, and
        // ReadXmlDataPacket reports the error after its own loop.
        if (token == QXmlStreamReader::Characters && !reader.isWhitespace())
            Malformed(QStringLiteral("texto dentro de <%1>").arg(name));
    }
}

bool ParseTime(QStringView t, int& ms) {
    // hh:nn:ss with optional milliseconds, written "zzz" right after the seconds.
    if (t.size() < 8 || t[2] != u':' || t[5] != u':') return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int h = t.mid(0, 2).toInt(&ok1), mi = t.mid(3, 2).toInt(&ok2), s = t.mid(6, 2).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || h > 23 || mi > 59 || s > 59) return false;
    int z = 0;
    QStringView rest = t.mid(8);
    // Both "07030" and "07.030" are accepted for the seconds and milliseconds.
    if (rest.startsWith(u'.')) rest = rest.mid(1);
    if (!rest.isEmpty()) {
        bool ok = false;
        z = rest.left(3).toInt(&ok);
        if (!ok || rest.size() > 3) return false;
        // Short fractions are scaled up to thousandths: ".5" gives z = 5, then 50, then 500. A
        // full "030" is read as 30 and left alone.
        for (qsizetype i = rest.size(); i < 3; ++i) z *= 10;
    }
    // The latest time, 23:59:59999, gives 86399999, well within an int.
    ms = ((h * 60 + mi) * 60 + s) * 1000 + z;
    return true;
}

bool ParseDate(QStringView t, double& serial) {
    // The length must be exact, so dates with separators are refused. On failure serial keeps its
    // earlier value.
    if (t.size() != 8) return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int y = t.mid(0, 4).toInt(&ok1), m = t.mid(4, 2).toInt(&ok2), d = t.mid(6, 2).toInt(&ok3);
    util::TDateTime date;
    if (!ok1 || !ok2 || !ok3 || !util::TryEncodeDate(y, m, d, date)) return false;
    serial = date.Value;
    return true;
}

// Accepts more names than the writer emits and compares them without regard to case. The width
// parameter goes in as the WIDTH attribute and may come out changed.
TFieldType FieldTypeOf(const QString& fieldType, const QString& subType, int& width) {
    const QString t = fieldType.toLower();
    const QString sub = subType.toLower();
    if (t == QLatin1String("string"))
        return sub == QLatin1String("fixedchar") ? TFieldType::ftFixedChar : TFieldType::ftString;
    if (t == QLatin1String("string.uni")) {
        // WIDTH counts two bytes per character for this type, so "40" means 20 characters. The
        // writer doubles it in the same way.
        width /= 2;
        return TFieldType::ftWideString;
    }
    // Narrow integers without a field type of their own go to a wider one, here ftSmallint and
    // below ftLargeint for "ui4".
    if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("ui1"))
        return TFieldType::ftSmallint;
    if (t == QLatin1String("ui2")) return TFieldType::ftWord;
    if (t == QLatin1String("i4"))
        return sub == QLatin1String("autoinc") ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    if (t == QLatin1String("i8") || t == QLatin1String("ui4") || t == QLatin1String("ui8"))
        return TFieldType::ftLargeint;
    if (t == QLatin1String("r8") || t == QLatin1String("r4"))
        return sub == QLatin1String("money") ? TFieldType::ftCurrency : TFieldType::ftFloat;
    if (t == QLatin1String("fixed")) return TFieldType::ftBCD;
    if (t == QLatin1String("fixedfmt")) return TFieldType::ftFMTBcd;
    if (t == QLatin1String("boolean")) return TFieldType::ftBoolean;
    if (t == QLatin1String("date")) return TFieldType::ftDate;
    if (t == QLatin1String("time")) return TFieldType::ftTime;
    if (t == QLatin1String("datetime")) return TFieldType::ftDateTime;
    if (t == QLatin1String("sqldatetime")) return TFieldType::ftTimeStamp;
    if (t == QLatin1String("bin.hex")) {
        if (sub == QLatin1String("text")) return TFieldType::ftMemo;
        if (sub == QLatin1String("widetext")) return TFieldType::ftWideMemo;
        return TFieldType::ftBlob;
    }
    // The caller turns ftUnknown into an error that names the field.
    return TFieldType::ftUnknown;
}

void AppendAttribute(Column& column, const TFieldDef& def, const QString& text, qint64 row) {
    // Malformed throws, so a value reported here never reaches the column and the code after a
    // bad() call is not run.
    auto bad = [&] {
        Malformed(
            QStringLiteral("el valor '%1' del campo '%2' en la fila %3 no es válido").arg(text, def.Name).arg(row));
    };
    switch (column.Kind()) {
        case StorageKind::String:
            column.AppendString(text);
            return;
        case StorageKind::Bool: {
            // The writer emits TRUE and FALSE; other letter cases and 1 or 0 are taken as well.
            const QString t = text.toUpper();
            if (t == QLatin1String("TRUE") || t == QLatin1String("1"))
                column.AppendInt(1);
            else if (t == QLatin1String("FALSE") || t == QLatin1String("0"))
                column.AppendInt(0);
            else
                bad();
            return;
        }
        case StorageKind::Float: {
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (!ok) bad();
            column.AppendFloat(d);
            return;
        }
        case StorageKind::Date: {
            double serial = 0.0;
            int ms = 0;
            if (def.DataType == TFieldType::ftDate) {
                if (!ParseDate(text, serial)) bad();
            } else if (def.DataType == TFieldType::ftTime) {
                if (!ParseTime(text, ms)) bad();
                // The serial counts days, so a time is a fraction of one: 06:00:00 is 21600000 /
                // 86400000 = 0.25.
                serial = ms / 86400000.0;
            } else {
                const qsizetype tpos = text.indexOf(u'T');
                // The "T" must follow exactly eight date digits. A missing one gives -1 and is
                // refused, so a plain date is not valid for a date and time field.
                if (tpos != 8 || !ParseDate(QStringView(text).left(8), serial) ||
                    !ParseTime(QStringView(text).mid(9), ms))
                    bad();
                // In a TDateTime the fraction counts away from zero even for negative days, so it
                // takes the sign of the date: day -2 at 06:00 is -2.25, not -1.75.
                serial += (serial < 0 ? -1 : 1) * (ms / 86400000.0);
            }
            column.AppendFloat(serial);
            return;
        }
        default: {
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok);
            if (!ok) bad();
            column.AppendInt(v);
            return;
        }
    }
}

}  // namespace

QString WriteXmlDataPacket(const DataPacket& packet) {
    // The loops below use one index for both fields and columns and read each row from every
    // column, so the shape is checked before any text is built.
    CheckPacketShape(packet);
    QString out;
    out += QLatin1String("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    const int n = packet.Fields.Count();
    for (int i = 0; i < n; ++i) {
        const TFieldDef& def = packet.Fields[i];
        const XmlType xt = XmlTypeOf(def.DataType);
        out += QStringLiteral("<FIELD attrname=\"%1\" fieldtype=\"%2\"").arg(Escape(def.Name), xt.FieldType);
        if (def.Required) out += QLatin1String(" required=\"true\"");
        // For decimals Size holds the number of decimals, and WIDTH carries the precision, or 18
        // when none is set. The reader puts them back in Size and Precision.
        if (def.DataType == TFieldType::ftBCD || def.DataType == TFieldType::ftFMTBcd)
            out += QStringLiteral(" DECIMALS=\"%1\" WIDTH=\"%2\"")
                       .arg(def.Size)
                       .arg(def.Precision > 0 ? def.Precision : 18);
        if (!xt.SubType.isEmpty()) out += QStringLiteral(" SUBTYPE=\"%1\"").arg(xt.SubType);
        // Memo and blob types are left out here even if their storage is text; they get the fixed
        // width in the branch below.
        if (StorageKindFor(def.DataType) == StorageKind::String && !IsMemoType(def.DataType) &&
            def.DataType != TFieldType::ftBlob) {
            int width = def.Size;
            if (width <= 0) {
                // No declared size: wide enough for the longest text held.
                const Column& c = packet.Rows[i];
                for (size_t r = 0; r < c.Size(); ++r) width = std::max(width, static_cast<int>(c.StringLengthAt(r)));
                // A column with no rows or just empty texts still declares a width of 1.
                width = std::max(width, 1);
            }
            out += QStringLiteral(" WIDTH=\"%1\"").arg(def.DataType == TFieldType::ftWideString ? width * 2 : width);
        } else if (def.DataType == TFieldType::ftMemo || def.DataType == TFieldType::ftWideMemo ||
                   def.DataType == TFieldType::ftBlob) {
            // The reader ignores this width and gives memo and blob fields size 0.
            out += QLatin1String(" WIDTH=\"1\"");
        }
        out += QLatin1String("/>");
    }
    out += QLatin1String("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    const size_t rows = packet.Rows.RowCount();
    for (size_t r = 0; r < rows; ++r) {
        out += QLatin1String("<ROW");
        for (int i = 0; i < n; ++i) {
            const Column& c = packet.Rows[i];
            // A null is told by the missing attribute, while an empty string is written as
            // name="", so the two stay apart when read back.
            if (c.IsNull(r)) continue;
            out += u' ';
            out += Escape(packet.Fields[i].Name);
            out += QLatin1String("=\"");
            out += Escape(ValueAttribute(c, packet.Fields[i].DataType, r));
            out += u'"';
        }
        out += QLatin1String("/>");
    }
    out += QLatin1String("</ROWDATA></DATAPACKET>");
    return out;
}

DataPacket ReadXmlDataPacket(const QString& xml) {
    QXmlStreamReader reader(xml);
    DataPacket packet;
    // Kept outside the packet because a RowSet is built from its full list of kinds, which is not
    // known until all the fields have been read.
    std::vector<Column> columns;
    // Names the element the reader is inside. Each branch below asks for a section and a tag
    // together, so a known tag in the wrong place falls through to the unexpected element error.
    enum class Section { None, Packet, Metadata, Fields, Params, RowData } section = Section::None;
    bool seenPacket = false, seenMetadata = false, seenFields = false, seenParams = false, seenRowData = false;
    // Counts from 1 in the error messages and at the end tells how many rows to commit.
    qint64 rows = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (section == Section::None) {
                if (name != QLatin1String("DATAPACKET"))
                    Malformed(QStringLiteral("el elemento raíz es <%1>, no <DATAPACKET>").arg(name));
                seenPacket = true;
                section = Section::Packet;
            } else if (section == Section::Packet && name == QLatin1String("METADATA")) {
                // One METADATA, before the rows: the rows are read against its fields.
                if (seenMetadata) Malformed(QStringLiteral("un segundo METADATA"));
                seenMetadata = true;
                section = Section::Metadata;
            } else if (section == Section::Metadata && name == QLatin1String("FIELDS")) {
                if (seenFields) Malformed(QStringLiteral("un segundo FIELDS"));
                section = Section::Fields;
                seenFields = true;
            } else if (section == Section::Metadata && name == QLatin1String("PARAMS")) {
                if (seenParams) Malformed(QStringLiteral("un segundo PARAMS"));
                seenParams = true;
                section = Section::Params;
            } else if (section == Section::Fields && name == QLatin1String("FIELD")) {
                const auto attrs = reader.attributes();
                const QString attrName = attrs.value(QLatin1String("attrname")).toString();
                const QString fieldType = attrs.value(QLatin1String("fieldtype")).toString();
                if (attrName.isEmpty() || fieldType.isEmpty())
                    Malformed(QStringLiteral("un FIELD sin attrname o fieldtype"));
                // A missing or non-numeric WIDTH gives 0, meaning no declared size.
                int width = attrs.value(QLatin1String("WIDTH")).toInt();
                // Passes width by reference, so for "string.uni" it is already in characters when
                // the definition is built.
                const TFieldType type = FieldTypeOf(fieldType, attrs.value(QLatin1String("SUBTYPE")).toString(), width);
                if (type == TFieldType::ftUnknown)
                    Malformed(QStringLiteral("el campo '%1' tiene el tipo desconocido '%2'").arg(attrName, fieldType));
                TFieldDef def(attrName, type, IsMemoType(type) || type == TFieldType::ftBlob ? 0 : width);
                if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd) {
                    // Replaces the size taken from WIDTH, which for decimals is the precision.
                    def.Size = attrs.value(QLatin1String("DECIMALS")).toInt();
                    def.Precision = attrs.value(QLatin1String("WIDTH")).toInt();
                }
                def.Required =
                    attrs.value(QLatin1String("required")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                if (packet.Fields.IndexOf(attrName) >= 0)
                    Malformed(QStringLiteral("el campo '%1' está definido dos veces").arg(attrName));
                packet.Fields.Add(def);
                // Grows in step with packet.Fields, so one index serves both when the rows are
                // read.
                columns.emplace_back(StorageKindFor(type));
                SkipEmptyElement(reader);
            } else if (section == Section::Params && name == QLatin1String("PARAM")) {
                // Packet parameters carry nothing the module reads.
                SkipEmptyElement(reader);
            } else if (section == Section::Packet && name == QLatin1String("ROWDATA")) {
                // With the rule of a single METADATA, this fixes the set of columns before the
                // first ROW arrives.
                if (!seenFields) Malformed(QStringLiteral("ROWDATA llega antes de la definición de los campos"));
                if (seenRowData) Malformed(QStringLiteral("un segundo ROWDATA"));
                seenRowData = true;
                section = Section::RowData;
            } else if (section == Section::RowData && name == QLatin1String("ROW")) {
                ++rows;
                // Notes which columns received a value in this row, so the rest can be padded
                // below.
                std::vector<bool> given(columns.size(), false);
                for (const QXmlStreamAttribute& a : reader.attributes()) {
                    const QString attr = a.name().toString();
                    // Change tracking state is not a field and is dropped, so each row is read as
                    // a plain one.
                    if (attr == QLatin1String("RowState")) continue;
                    const int i = packet.Fields.IndexOf(attr);
                    // The name must match exactly, even if IndexOf finds a field under a looser
                    // comparison.
                    if (i < 0 || packet.Fields[i].Name != attr)
                        Malformed(QStringLiteral("la fila %1 nombra el campo desconocido '%2'").arg(rows).arg(attr));
                    AppendAttribute(columns[static_cast<size_t>(i)], packet.Fields[i], a.value().toString(), rows);
                    given[static_cast<size_t>(i)] = true;
                }
                // Padding with nulls keeps all columns the same length, one value per row.
                for (size_t i = 0; i < columns.size(); ++i)
                    if (!given[i]) columns[i].AppendNull();
                SkipEmptyElement(reader);
            } else {
                Malformed(QStringLiteral("elemento inesperado <%1>").arg(name));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            // Returning to the parent section lets its next child be accepted. The end of
            // DATAPACKET needs no change, since a second root element is an XML error.
            if (name == QLatin1String("FIELDS") || name == QLatin1String("PARAMS"))
                section = Section::Metadata;
            else if (name == QLatin1String("METADATA") || name == QLatin1String("ROWDATA"))
                section = Section::Packet;
        }
    }
    // Checked before the missing element tests, so a document cut short reports its position
    // instead of a missing part.
    if (reader.hasError())
        Malformed(QStringLiteral("%1 (línea %2, columna %3)")
                      .arg(reader.errorString())
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber()));
    if (!seenPacket) Malformed(QStringLiteral("falta el elemento DATAPACKET"));
    // ROWDATA is not demanded: a packet with fields and no such element reads as zero rows.
    if (!seenFields) Malformed(QStringLiteral("falta la definición de los campos"));
    std::vector<StorageKind> kinds;
    for (const Column& c : columns) kinds.push_back(c.Kind());
    packet.Rows = RowSet(kinds);
    // Moves the filled columns in without copying their values; the loose ones are not used again.
    for (size_t i = 0; i < columns.size(); ++i) packet.Rows[static_cast<int>(i)] = std::move(columns[i]);
    // The moved columns already hold the values, so the commits bring the row count up to match.
    // CheckPacketShape then compares that count with each column.
    for (qint64 r = 0; r < rows; ++r) packet.Rows.CommitRow();
    CheckPacketShape(packet);
    return packet;
}

}  // namespace zelvar::data
