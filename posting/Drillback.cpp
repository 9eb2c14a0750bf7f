/*
 * Links lines of the interface file to the detail rows they sum, in both directions. A key is
 * built from a detail row or parsed from text a user types, and the DetailMatches overloads test
 * the current row against it, one on the values as stored, the other on the values as the file
 * prints them. KeysOfDetail walks the dataset's cursor and returns full keys with their sums.
 * DetailSummary reads cells by row number instead, turns key values into small ids in PackedKeys,
 * and Result expands those ids into totals. Both group on the same eight columns.
 */
#include "posting/Drillback.h"

#include "util/Exceptions.h"
#include "util/Text.h"

#include <QHash>

#include <array>
#include <cmath>
#include <deque>
#include <map>

namespace zelvar::interface {

namespace {

QString FileCostCentre(const QString& digits) {
    return digits.isEmpty() ? QString() : util::CorregirLongitud(4, digits, u'D', u'0', u'D');
}

// Null, zero and negative values all mean no cost centre and give an empty text, the same form
// ParseFileKey gives for an empty or zero entry, so the two compare equal.
QString FileCostCentre(const util::Variant& value) {
    if (value.IsEmptyOrNull() || value.AsInt64() <= 0) return {};
    return FileCostCentre(QString::number(value.AsInt64()));
}

QString FileAdditional(const QString& text) {
    return util::CorregirLongitud(2, text, u'D', u'0', u'D');
}

// The grouping of the summed statement: nulls fall together, values by equality.
bool SameValue(const util::Variant& a, const util::Variant& b) {
    // With a null on either side the answer is whether both are null, so null never equals 0 and
    // AsExtended is not reached for a null.
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    return a.AsExtended() == b.AsExtended();
}

util::Variant Value(const data::TDataSet& detail, const char* name) {
    return detail.FieldByName(QString::fromLatin1(name)).AsVariant();
}

QString Text(const data::TDataSet& detail, const char* name) {
    const data::TField& field = detail.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? QString() : field.AsString();
}

}  // namespace

// The numeric columns stay variants so that a null remains distinct from 0; the text columns read
// a null as an empty text.
SummedKey KeyOfDetailRow(const data::TDataSet& detail) {
    SummedKey key;
    key.row.COD_IPRO = Value(detail, "COD_IPRO");
    key.row.COD_CUEN = Text(detail, "COD_CUEN");
    key.row.COD_CCOS = Value(detail, "COD_CCOS");
    key.row.NAT_TRAN = Text(detail, "NAT_TRAN");
    key.row.CAM_ADI3 = Text(detail, "CAM_ADI3");
    key.row.NOM_TNOM = Text(detail, "NOM_TNOM");
    key.row.COD_TERC = Value(detail, "COD_TERC");
    key.TIP_CONT = Text(detail, "TIP_CONT");
    return key;
}

QString KeyText(const SummedRow& row) {
    // Fields 2, 3, 6, 14 and 4 of the row's line.
    const QStringList fields = InterfaceLineText(QStringLiteral("000000"), row).split(u'|');
    // The list counts from 0 and the file's fields from 1, so value(1) is field 2 and value(13) is
    // field 14. A position past the end yields an empty text.
    return QStringLiteral("cuenta %1, centro de costos %2, naturaleza %3, adicional %4, tercero %5")
        .arg(fields.value(1), fields.value(2), fields.value(5), fields.value(13), fields.value(3));
}

FileKey ParseFileKey(const QString& text) {
    const QStringList parts = text.split(u',');
    // Empty parts are kept by the split, so "2505,,D,07," still has five parts: no cost centre and
    // no third party.
    if (parts.size() != 5)
        throw util::EConvertError(
            QStringLiteral("La clave debe ser CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO: %1").arg(text));
    FileKey key;
    key.account = parts.at(0).trimmed();
    const QString costCentre = parts.at(1).trimmed();
    bool ok = true;
    // A text that is not a number converts to 0 and passes the sign test, so ok must be looked at
    // after the conversion has set it.
    if (!costCentre.isEmpty() && (costCentre.toLongLong(&ok) < 0 || !ok))
        throw util::EConvertError(QStringLiteral("Centro de costos no válido: %1").arg(costCentre));
    key.costCentre = costCentre.toLongLong() > 0 ? FileCostCentre(costCentre) : QString();
    const QString nature = parts.at(2).trimmed().toUpper();
    if (nature != u'D' && nature != u'C' && nature != u'1' && nature != u'2')
        throw util::EConvertError(QStringLiteral("Naturaleza no válida (D, C, 1 o 2): %1").arg(parts.at(2)));
    key.debit = nature == u'D' || nature == u'1';
    key.additional = FileAdditional(parts.at(3).trimmed());
    key.thirdParty = parts.at(4).trimmed();
    return key;
}

bool DetailMatches(const data::TDataSet& detail, const SummedKey& key) {
    const SummedRow& row = key.row;
    return Text(detail, "COD_CUEN") == row.COD_CUEN && Text(detail, "NAT_TRAN") == row.NAT_TRAN &&
           Text(detail, "TIP_CONT") == key.TIP_CONT && Text(detail, "CAM_ADI3") == row.CAM_ADI3 &&
           Text(detail, "NOM_TNOM") == row.NOM_TNOM && SameValue(Value(detail, "COD_IPRO"), row.COD_IPRO) &&
           SameValue(Value(detail, "COD_CCOS"), row.COD_CCOS) && SameValue(Value(detail, "COD_TERC"), row.COD_TERC);
}

bool DetailMatches(const data::TDataSet& detail, const FileKey& key) {
    if (Text(detail, "COD_CUEN").trimmed() != key.account) return false;
    // Any nature other than exactly "D", a null included, counts as credit here.
    if ((Text(detail, "NAT_TRAN") == QStringLiteral("D")) != key.debit) return false;
    if (FileCostCentre(Value(detail, "COD_CCOS")) != key.costCentre) return false;
    if (FileAdditional(Text(detail, "CAM_ADI3")) != key.additional) return false;
    const util::Variant party = Value(detail, "COD_TERC");
    // An empty third party asks for rows that have none; it does not match every row.
    if (key.thirdParty.isEmpty()) return party.IsEmptyOrNull();
    bool ok = false;
    // The comparison is numeric, so "090" finds third party 90, while a text that is not a number
    // matches no row.
    const double wanted = key.thirdParty.toDouble(&ok);
    return ok && !party.IsEmptyOrNull() && party.AsDouble() == wanted;
}

std::vector<KeyTotal> KeysOfDetail(data::TDataSet& detail) {
    std::vector<KeyTotal> totals;
    if (!detail.Active()) return totals;
    // The loop below moves the cursor, so the position is noted here and put back at the end when
    // there was one.
    const int at = detail.RecNo();
    std::map<QString, KeyTotal> keys;
    for (detail.First(); !detail.Eof(); detail.Next()) {
        const SummedKey detailKey = KeyOfDetailRow(detail);
        const SummedRow& row = detailKey.row;
        const QChar sep(u'\x1f');
        // The separator keeps neighbouring values apart: without it "1" followed by "23" would
        // give the same key as "12" followed by "3". The map sorts by this text, which makes the
        // order of the result stable.
        const QString key = row.COD_IPRO.ToString() + sep + detailKey.TIP_CONT + sep + row.COD_CUEN + sep +
                            row.COD_CCOS.ToString() + sep + row.NAT_TRAN + sep + row.CAM_ADI3 + sep + row.NOM_TNOM +
                            sep + row.COD_TERC.ToString();
        // The entry is made before the amount is read, so a key whose amounts cannot be converted
        // is still listed, with sum 0.
        KeyTotal& entry = keys.try_emplace(key, KeyTotal{detailKey, {}}).first->second;
        try {
            entry.sum += PostingAmount::FromVariant(Value(detail, "VAL_TRAN"));
        } catch (const util::Exception&) {
            // Counted as 0, as the totals say.
        }
    }
    for (auto& [text, entry] : keys) {
        entry.key.row.VAL_TRAN = entry.sum.ToText();
        totals.push_back(std::move(entry));
    }
    if (at > 0) detail.SetRecNo(at);
    return totals;
}

namespace {

// The keys of a listed detail summed without a record of texts per key: each value of a
// key field is held once, and a key is the ids of its eight values, so that a million
// rows with half a million keys stay within a few dozen megabytes.
class PackedKeys {
public:
    using Key = std::array<uint32_t, 8>;
    struct Entry {
        Key key;
        PostingAmount sum;
    };

    // The id of a key field's value; values of a field fall together by their text, as
    // the keys of KeysOfDetail do.
    uint32_t TextId(size_t field, const QString& text) {
        return Intern(field, text, [&] { return util::Variant(text); });
    }
    uint32_t ValueId(size_t field, const util::Variant& value) {
        return Intern(field, value.ToString(), [&] { return value; });
    }
    const util::Variant& ValueOf(uint32_t id) const { return m_values[id]; }

    PostingAmount& SumOf(const Key& key) {
        // Growing at half load guarantees a free slot, which ends the probe below. It also covers
        // the empty table, whose size of 0 would give no usable mask: the first call makes 1024
        // slots, and the call that finds 512 entries makes 2048.
        if (m_entries.size() * 2 >= m_slots.size()) Grow();
        for (size_t i = Hash(key) & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == 0) {
                m_entries.push_back({key, {}});
                m_slots[i] = uint32_t(m_entries.size());
                // The reference outlives later insertions, because a deque does not move its
                // elements when it grows at the end.
                return m_entries.back().sum;
            }
            Entry& entry = m_entries[m_slots[i] - 1];
            if (entry.key == key) return entry.sum;
        }
    }
    const std::deque<Entry>& Entries() const { return m_entries; }

private:
    template <typename MakeValue>
    uint32_t Intern(size_t field, const QString& text, MakeValue&& make) {
        // Each field has its own ids, so equal texts in two fields get different ones, though all
        // ids index the one m_values.
        QHash<QString, uint32_t>& ids = m_ids[field];
        const auto it = ids.constFind(text);
        if (it != ids.constEnd()) return it.value();
        const uint32_t id = uint32_t(m_values.size());
        m_values.push_back(make());
        ids.insert(text, id);
        return id;
    }
    static size_t Hash(const Key& key) {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t id : key) h = (h ^ id) * 1099511628211ull;
        // The table's mask keeps only the low bits, so the high ones are folded into them.
        return size_t(h ^ (h >> 29));
    }
    void Grow() {
        std::vector<uint32_t> grown(std::max<size_t>(1024, m_slots.size() * 2), 0);
        for (uint32_t n = 1; n <= m_entries.size(); ++n) {
            // The entries are known to differ, so each one just takes the first free slot without
            // comparing keys.
            size_t i = Hash(m_entries[n - 1].key) & (grown.size() - 1);
            while (grown[i] != 0) i = (i + 1) & (grown.size() - 1);
            grown[i] = n;
        }
        m_slots = std::move(grown);
    }

    std::array<QHash<QString, uint32_t>, 8> m_ids;  // per key field
    std::vector<util::Variant> m_values;
    std::deque<Entry> m_entries;    // no copy of them as they grow
    std::vector<uint32_t> m_slots;  // entry number + 1, 0 for a free slot
};

}  // namespace

struct DetailSummary::Keys : PackedKeys {};

DetailSummary::DetailSummary() : m_keys(std::make_unique<Keys>()) {}
// Defined here because the unique_ptr needs the complete Keys type to delete it.
DetailSummary::~DetailSummary() = default;

// Successive calls add to the same sums, so the ranges must not overlap or rows count twice. The
// order of kKeyFields fixes the positions in a key that Result reads back, and kIsText must follow
// it.
void DetailSummary::AddRows(const data::TDataSet& detail, int from, int to) {
    static const char* const kKeyFields[] = {"COD_IPRO", "TIP_CONT", "COD_CUEN", "COD_CCOS",
                                             "NAT_TRAN", "CAM_ADI3", "NOM_TNOM", "COD_TERC"};
    constexpr bool kIsText[] = {false, true, true, false, true, true, true, false};
    int fields[8];
    for (size_t i = 0; i < 8; ++i) fields[i] = detail.FieldByName(QString::fromLatin1(kKeyFields[i])).Index();
    const int amount = detail.FieldByName(QStringLiteral("VAL_TRAN")).Index();
    for (int r = from; r < to; ++r) {
        PackedKeys::Key key;
        for (size_t i = 0; i < key.size(); ++i) {
            if (kIsText[i]) {
                key[i] = m_keys->TextId(i, detail.CellText(r, fields[i]));
            } else if (const QString* invalid = detail.CellInvalidText(r, fields[i])) {
                // A value its field cannot hold groups apart, as the database groups it.
                key[i] = m_keys->ValueId(i, util::Variant(*invalid));
            } else {
                key[i] = m_keys->ValueId(i, detail.CellValue(r, fields[i]));
            }
        }
        PostingAmount& sum = m_keys->SumOf(key);
        try {
            sum += PostingAmount::FromVariant(detail.CellValue(r, amount));
        } catch (const util::Exception&) {
            // Counted as 0, as the totals say.
        }
    }
    // A range with to below from adds no rows and must not lower the count.
    m_rows += std::max(0, to - from);
}

RunSummary DetailSummary::Result() const {
    RunSummary run;
    const PackedKeys& keys = *m_keys;
    // Position 1, TIP_CONT, is not copied since a SummedRow lacks it, yet keys that differ only
    // there still add two rows to the totals.
    for (const PackedKeys::Entry& entry : keys.Entries()) {
        SummedRow row;
        row.COD_IPRO = keys.ValueOf(entry.key[0]);
        row.COD_CUEN = keys.ValueOf(entry.key[2]).ToString();
        row.COD_CCOS = keys.ValueOf(entry.key[3]);
        row.NAT_TRAN = keys.ValueOf(entry.key[4]).ToString();
        row.CAM_ADI3 = keys.ValueOf(entry.key[5]).ToString();
        row.NOM_TNOM = keys.ValueOf(entry.key[6]).ToString();
        row.COD_TERC = keys.ValueOf(entry.key[7]);
        row.VAL_TRAN = entry.sum.ToText();
        run.totals.Add(row);
    }
    // Both counts are of keys, not of detail rows: ten rows over three keys give 3 and 3.
    run.rows = int(keys.Entries().size());
    run.lines = qint64(run.rows);
    return run;
}

RunSummary SummaryOfDetail(data::TDataSet& detail) {
    if (!detail.Active()) return {};
    DetailSummary summary;
    summary.AddRows(detail, 0, detail.RecordCount());
    return summary.Result();
}

}  // namespace zelvar::interface
