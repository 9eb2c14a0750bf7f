// The rows of a provider answer as JSON lines, written and read without a document
// tree: a page of 20,000 rows is a few megabytes.
#include "data/AppServerWire.h"

#include "data/DataErrors.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <string>

namespace zelvar::data::wire {

namespace {

// Being noreturn, it lets More() end on this call without a return value. ReadRows and the reader
// leave through its exception when they meet input they cannot accept.
[[noreturn]] void Malformed(const char* what) {
    detail::ThrowDatabaseError(
        QStringLiteral("Respuesta mal formada del servidor de aplicaciones: %1").arg(QString::fromUtf8(what)));
}

// Bits of the header's "f" number. Two are negated, so a visible field that takes part in updates
// and has no other mark adds up to 0 and WriteRows leaves "f" out; a required key field gives 1 +
// 4 = 5. Writer and reader must agree on these numbers.
enum FieldFlags { kRequired = 1, kReadOnly = 2, kInKey = 4, kNotInUpdate = 8, kHidden = 16 };

// Encodes one code point as one to four UTF-8 bytes. It is a template because the writer appends
// to a QByteArray and ColumnReader::String to a std::string. U+00F1, for example, takes the
// two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x31 gives B1.
template <class Bytes>
void AppendCodePoint(Bytes& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Writes a quoted JSON string directly from the UTF-16 units. Control characters leave as escapes,
// so no raw line feed gets into the output; ReadRows depends on that, because it cuts the columns
// at '\n'.
void AppendUtf8(QByteArray& out, const QString& text) {
    out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        // A surrogate pair is two units but one code point, so both are joined and i moves past
        // the second. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                out += buf;
            } else {
                out += char(c);
            }
        } else {
            AppendCodePoint(out, c);
        }
    }
    out += '"';
}

void AppendNumber(QByteArray& out, int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
    // so the length has to come from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

void AppendNumber(QByteArray& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";  // not a number of JSON; the layer's rows never hold one
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
    out.append(buf, r.ptr - buf);
}

// A reader of one column line: '[' value (',' value)* ']' with null, numbers, strings and {"x": text}.
class ColumnReader {
public:
    ColumnReader(const char* p, const char* end) : m_p(p), m_end(end) {}

    // Call it first, once per line. It returns false for "[]", so a page without rows skips the
    // value loop. Otherwise it leaves m_p on the first character of a value, where Invalid, Null
    // and the typed readers expect it, since they skip no leading blanks.
    bool Open() {
        Skip();
        if (m_p >= m_end || *m_p != '[') Malformed("se esperaba una columna");
        ++m_p;
        Skip();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return false;
        }
        return true;
    }
    // After a value: true when another follows.
    bool More() {
        // Anything but ',' or ']' is an error here, which also catches a number read only in part:
        // of 1.5 Integer takes the 1, and the '.' fails at this point.
        Skip();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            Skip();
            return true;
        }
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return false;
        }
        Malformed("columna sin cerrar");
    }
    // A value its column's type could not hold when the server read it: {"x": its text}.
    bool Invalid(QString& text) {
        // Without a '{' nothing is consumed, so the caller can go on to Null and the typed readers
        // from the same position.
        if (m_p >= m_end || *m_p != '{') return false;
        ++m_p;
        Skip();
        if (m_end - m_p < 3 || std::string_view(m_p, 3) != "\"x\"") Malformed("valor no válido mal formado");
        m_p += 3;
        Skip();
        if (m_p >= m_end || *m_p != ':') Malformed("valor no válido mal formado");
        ++m_p;
        Skip();
        text = String();
        Skip();
        if (m_p >= m_end || *m_p != '}') Malformed("valor no válido mal formado");
        ++m_p;
        return true;
    }
    // Consumes the word only when it matches whole; the length test comes first so that the
    // comparison stays inside the line.
    bool Null() {
        if (m_end - m_p >= 4 && std::string_view(m_p, 4) == "null") {
            m_p += 4;
            return true;
        }
        return false;
    }
    int64_t Integer() {
        int64_t v = 0;
        if (m_p < m_end && *m_p == '"') {  // 64-bit values beyond a double's integers
            ++m_p;
            // The closing quote must follow the digits directly, so "12a" in quotes is refused.
            const auto r = std::from_chars(m_p, m_end, v);
            if (r.ec != std::errc() || r.ptr >= m_end || *r.ptr != '"') Malformed("entero no válido");
            m_p = r.ptr + 1;
            return v;
        }
        const auto r = std::from_chars(m_p, m_end, v);
        // from_chars also reports a value out of range, so a number too large for int64_t is
        // refused instead of wrapping.
        if (r.ec != std::errc()) Malformed("entero no válido");
        m_p = r.ptr;
        return v;
    }
    double Float() {
        double v = 0;
        // from_chars ignores the locale, as to_chars does on the writing side, so the decimal
        // separator is a point on every machine.
        const auto r = std::from_chars(m_p, m_end, v);
        if (r.ec != std::errc()) Malformed("número no válido");
        m_p = r.ptr;
        return v;
    }
    QString String() {
        if (m_p >= m_end || *m_p != '"') Malformed("se esperaba un texto");
        const char* start = ++m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\') ++m_p;
        // Text without escapes is decoded straight from the buffer. The length leaves out the
        // closing quote, while m_p++ steps past it.
        if (m_p < m_end && *m_p == '"') return QString::fromUtf8(start, qsizetype(m_p++ - start));
        // From the first backslash on, the text is rebuilt as UTF-8 bytes and decoded once at the
        // end, so raw multi-byte characters and escaped ones can mix.
        std::string text(start, size_t(m_p - start));
        while (m_p < m_end && *m_p != '"') {
            if (*m_p != '\\') {
                text += *m_p++;
                continue;
            }
            // A backslash as the last character of the line leaves the loop with m_p at the end,
            // and the check below reports the text as unclosed.
            if (++m_p >= m_end) break;
            const char e = *m_p++;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    text += e;
                    break;
                case 'b':
                    text += '\b';
                    break;
                case 'f':
                    text += '\f';
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'u': {
                    char32_t c = Hex4();
                    if (c >= 0xD800 && c < 0xDC00 && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                        m_p += 2;
                        const char32_t low = Hex4();
                        if (low < 0xDC00 || low >= 0xE000) Malformed("par sustituto no válido");
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendCodePoint(text, c);
                    break;
                }
                default:
                    Malformed("escape no válido");
            }
        }
        if (m_p >= m_end) Malformed("texto sin cerrar");
        ++m_p;
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

private:
    void Skip() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n')) ++m_p;
    }
    char32_t Hex4() {
        if (m_end - m_p < 4) Malformed("escape no válido");
        unsigned v = 0;
        const auto r = std::from_chars(m_p, m_p + 4, v, 16);
        // Exactly four hexadecimal digits are required: for "00g1" the parse stops after two and
        // the pointer test fails.
        if (r.ptr != m_p + 4) Malformed("escape no válido");
        m_p += 4;
        return v;
    }
    // Both pointers lead into the caller's buffer, which must outlive the reader. m_end is the end
    // of this column's line, so a damaged column cannot read on into the next one.
    const char* m_p;
    const char* m_end;
};

// Columns are matched by position, so pages can be joined only if count, names, types and order
// agree. Sizes, labels and flags are not compared.
void CheckSameFields(const TFieldDefs& page, const TFieldDefs& into) {
    bool same = page.Count() == into.Count();
    for (int i = 0; same && i < page.Count(); ++i)
        same = page[i].Name == into[i].Name && page[i].DataType == into[i].DataType;
    if (!same) Malformed("los campos cambiaron entre una página y otra");
}

}  // namespace

// Writes a header line with the fields and the row count, then one line per column, each an array
// with that column's values for the chosen rows. A range past the end gives a row count of 0 and
// "[]" for each column.
QByteArray WriteRows(const DataPacket& packet, size_t from, size_t count) {
    const size_t total = packet.Rows.RowCount();
    const size_t begin = std::min(from, total);
    // Taking the minimum against the rows left avoids computing from + count, which could
    // overflow. With 25 rows, from 20 and count 10, end is 20 + 5 = 25.
    const size_t end = begin + std::min(count, total - begin);
    QJsonArray fields;
    for (const TFieldDef& f : packet.Fields) {
        const int flags = (f.Required ? kRequired : 0) | (f.ReadOnly ? kReadOnly : 0) | (f.InKey ? kInKey : 0) |
                          (f.InUpdate ? 0 : kNotInUpdate) | (f.Visible ? 0 : kHidden);
        QJsonObject o{{QStringLiteral("n"), f.Name}, {QStringLiteral("t"), int(f.DataType)}};
        // Attributes at zero or empty are left out to keep the header short; ReadRows gets the
        // same values back from the defaults of toInt() and toString().
        if (f.Size) o.insert(QStringLiteral("s"), f.Size);
        if (f.Precision) o.insert(QStringLiteral("p"), f.Precision);
        if (!f.DisplayLabel.isEmpty()) o.insert(QStringLiteral("l"), f.DisplayLabel);
        if (flags) o.insert(QStringLiteral("f"), flags);
        fields.append(o);
    }
    QByteArray out =
        ToBytes(QJsonObject{{QStringLiteral("campos"), fields}, {QStringLiteral("filas"), qint64(end - begin)}});
    out += '\n';
    // Only an estimate, 8 bytes per value, to save reallocations; longer values still make the
    // array grow.
    out.reserve(out.size() + qsizetype((end - begin) * size_t(packet.Fields.Count()) * 8));
    for (int c = 0; c < packet.Rows.ColumnCount(); ++c) {
        const Column& col = packet.Rows[c];
        out += '[';
        for (size_t r = begin; r < end; ++r) {
            if (r != begin) out += ',';
            // Kept apart from a null: the client fails the row that reads it, as in process.
            if (const QString* invalid = col.InvalidAt(r)) {
                out += "{\"x\":";
                AppendUtf8(out, *invalid);
                out += '}';
                continue;
            }
            if (col.IsNull(r)) {
                out += "null";
                continue;
            }
            switch (col.Kind()) {
                case StorageKind::Float:
                case StorageKind::Date:
                    AppendNumber(out, col.FloatAt(r));
                    break;
                case StorageKind::String:
                    AppendUtf8(out, col.StringAt(r));
                    break;
                case StorageKind::Int64: {
                    const int64_t v = col.IntAt(r);
                    // Up to 2^53 a double holds each integer exactly, so those go out bare and the
                    // rest in quotes: 9007199254740991 is bare, 9007199254740992 quoted. Integer()
                    // accepts both forms.
                    const bool exact = v > -(int64_t(1) << 53) && v < (int64_t(1) << 53);
                    if (!exact) out += '"';
                    AppendNumber(out, v);
                    if (!exact) out += '"';
                    break;
                }
                default:
                    AppendNumber(out, col.IntAt(r));
            }
        }
        out += "]\n";
    }
    return out;
}

// Adds one page to the packet. An empty packet takes its fields and columns from the page; a
// packet already filled must have the same fields, so successive pages can be read into it.
void ReadRows(const QByteArray& body, DataPacket& into) {
    const qsizetype headerEnd = body.indexOf('\n');
    if (headerEnd < 0) Malformed("falta la cabecera de la página");
    const QJsonObject header = ObjectFromBytes(body.left(headerEnd));
    const QJsonArray fields = header.value(QStringLiteral("campos")).toArray();
    // The default -1 tells a missing count from a real 0, which is a valid page without rows.
    const qint64 rows = header.value(QStringLiteral("filas")).toInteger(-1);
    if (rows < 0) Malformed("falta el número de filas");

    TFieldDefs defs;
    for (const auto& v : fields) {
        const QJsonObject o = v.toObject();
        const int type = o.value(QStringLiteral("t")).toInt(-1);
        // The range is checked before the cast, so no number outside the enumeration's bounds
        // becomes a TFieldType.
        if (type < 0 || type > int(TFieldType::ftBlob)) Malformed("tipo de campo no válido");
        TFieldDef def(o.value(QStringLiteral("n")).toString(), static_cast<TFieldType>(type),
                      o.value(QStringLiteral("s")).toInt());
        def.Precision = o.value(QStringLiteral("p")).toInt();
        def.DisplayLabel = o.value(QStringLiteral("l")).toString();
        const int flags = o.value(QStringLiteral("f")).toInt();
        def.Required = flags & kRequired;
        def.ReadOnly = flags & kReadOnly;
        def.InKey = flags & kInKey;
        def.InUpdate = !(flags & kNotInUpdate);
        def.Visible = !(flags & kHidden);
        defs.Add(def);
    }
    if (into.Fields.IsEmpty() && into.Rows.ColumnCount() == 0) {
        into.Fields = defs;
        into.Rows = MakeRowSet(defs);
    } else {
        CheckSameFields(defs, into.Fields);
    }

    const char* p = body.constData() + headerEnd + 1;
    const char* end = body.constData() + body.size();
    for (int c = 0; c < into.Rows.ColumnCount(); ++c) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // The last column may lack its line feed. If a column line is missing altogether, the
        // reader gets an empty range and Open() raises the error.
        if (!lineEnd) lineEnd = end;
        ColumnReader reader(p, lineEnd);
        Column& col = into.Rows[c];
        const size_t before = col.Size();
        QString invalid;
        for (bool more = reader.Open(); more; more = reader.More()) {
            // The order matters: the typed readers would fail on '{' or on null, so both forms are
            // tried before them.
            if (reader.Invalid(invalid)) {
                col.AppendInvalid(invalid);
                continue;
            }
            if (reader.Null()) {
                col.AppendNull();
                continue;
            }
            switch (col.Kind()) {
                case StorageKind::Float:
                case StorageKind::Date:
                    col.AppendFloat(reader.Float());
                    break;
                case StorageKind::String:
                    col.AppendString(reader.String());
                    break;
                default:
                    col.AppendInt(reader.Integer());
            }
        }
        // Compares only the cells added by this page, since the column may already hold earlier
        // ones. A short or long column would shift its values against the other columns' rows.
        if (col.Size() - before != size_t(rows)) Malformed("una columna no tiene el número de filas anunciado");
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    // Rows are committed only after every column has passed its count check.
    for (qint64 r = 0; r < rows; ++r) into.Rows.CommitRow();
}

// Joins a page already decoded: whole columns are appended by position, which the field check
// makes valid, and then one row is committed for each row of the page.
void AppendPage(const DataPacket& page, DataPacket& into) {
    CheckSameFields(page.Fields, into.Fields);
    for (int c = 0; c < into.Rows.ColumnCount(); ++c) into.Rows[c].AppendColumn(page.Rows[c]);
    for (size_t r = 0; r < page.Rows.RowCount(); ++r) into.Rows.CommitRow();
}

}  // namespace zelvar::data::wire
