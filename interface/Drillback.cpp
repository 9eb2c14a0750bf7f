/*
 * Finds the detail rows behind a line of the interface file, and repeats the summed statement's
 * grouping in memory. A SummedKey holds every grouping column and is compared with the raw values.
 * A FileKey holds only what the file shows, so the detail values are first put into file form, and
 * rows of several summed groups may match it. KeysOfDetail groups the rows by SummedKey, and
 * SummaryOfDetail totals those groups.
 */
#include "interface/Drillback.h"

#include "util/Exceptions.h"
#include "util/Text.h"

#include <cmath>
#include <map>

namespace zelvar::interface {

namespace {

// An empty text stays empty, meaning no cost centre, instead of being filled up with zeros; "12"
// becomes "0012".
QString FileCostCentre(const QString& digits) {
    return digits.isEmpty() ? QString() : util::CorregirLongitud(4, digits, u'D', u'0', u'D');
}

// Null, zero and negative values all count as no cost centre, and ParseFileKey likewise reads 0 as
// none.
QString FileCostCentre(const util::Variant& value) {
    if (value.IsEmptyOrNull() || value.AsInt64() <= 0) return {};
    return FileCostCentre(QString::number(value.AsInt64()));
}

// Unlike a cost centre, an empty code is filled up too. Both sides of the comparison go through
// here, so they agree.
QString FileAdditional(const QString& text) {
    return util::CorregirLongitud(2, text, u'D', u'0', u'D');
}

// The grouping of the summed statement: nulls fall together, values by equality.
bool SameValue(const util::Variant& a, const util::Variant& b) {
    // Two nulls are equal, and a null differs from any value, 0 included. Values are compared as
    // numbers, whatever type each is stored in.
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    return a.AsExtended() == b.AsExtended();
}

util::Variant Value(const data::TDataSet& detail, const char* name) {
    return detail.FieldByName(QString::fromLatin1(name)).AsVariant();
}

// A null reads as an empty text, so the comparisons below cannot tell the two apart.
QString Text(const data::TDataSet& detail, const char* name) {
    const data::TField& field = detail.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? QString() : field.AsString();
}

}  // namespace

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

// Builds the row's whole line and picks the fields out of it, so the values read just as they do
// in the file.
QString KeyText(const SummedRow& row) {
    // Fields 2, 3, 6, 14 and 4 of the row's line.
    const QStringList fields = InterfaceLineText(QStringLiteral("000000"), row).split(u'|');
    // The list counts from 0, so field 14 is value(13); value() gives an empty text when the line
    // is shorter.
    return QStringLiteral("cuenta %1, centro de costos %2, naturaleza %3, adicional %4, tercero %5")
        .arg(fields.value(1), fields.value(2), fields.value(5), fields.value(13), fields.value(3));
}

FileKey ParseFileKey(const QString& text) {
    // Empty parts are kept, so "2505,,D,07," still has five: no cost centre and no third party.
    const QStringList parts = text.split(u',');
    if (parts.size() != 5)
        throw util::EConvertError(
            QStringLiteral("La clave debe ser CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO: %1").arg(text));
    FileKey key;
    key.account = parts.at(0).trimmed();
    const QString costCentre = parts.at(1).trimmed();
    bool ok = true;
    // The conversion stands left of the || because it sets ok, which is read after it. A text that
    // is no number converts to 0 and is caught by ok alone.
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

// Compares all eight grouping columns, so a row matches only the group that the summed statement
// would put it in.
bool DetailMatches(const data::TDataSet& detail, const SummedKey& key) {
    const SummedRow& row = key.row;
    return Text(detail, "COD_CUEN") == row.COD_CUEN && Text(detail, "NAT_TRAN") == row.NAT_TRAN &&
           Text(detail, "TIP_CONT") == key.TIP_CONT && Text(detail, "CAM_ADI3") == row.CAM_ADI3 &&
           Text(detail, "NOM_TNOM") == row.NOM_TNOM && SameValue(Value(detail, "COD_IPRO"), row.COD_IPRO) &&
           SameValue(Value(detail, "COD_CCOS"), row.COD_CCOS) && SameValue(Value(detail, "COD_TERC"), row.COD_TERC);
}

bool DetailMatches(const data::TDataSet& detail, const FileKey& key) {
    if (Text(detail, "COD_CUEN").trimmed() != key.account) return false;
    // Any nature other than "D" counts as credit here.
    if ((Text(detail, "NAT_TRAN") == QStringLiteral("D")) != key.debit) return false;
    if (FileCostCentre(Value(detail, "COD_CCOS")) != key.costCentre) return false;
    if (FileAdditional(Text(detail, "CAM_ADI3")) != key.additional) return false;
    const util::Variant party = Value(detail, "COD_TERC");
    // A key without a third party matches only rows where it is null. Otherwise the two are
    // compared as numbers, so "90" finds 90.0, and a text that is no number matches nothing.
    if (key.thirdParty.isEmpty()) return party.IsEmptyOrNull();
    bool ok = false;
    const double wanted = key.thirdParty.toDouble(&ok);
    return ok && !party.IsEmptyOrNull() && party.AsDouble() == wanted;
}

std::vector<KeyTotal> KeysOfDetail(data::TDataSet& detail) {
    std::vector<KeyTotal> totals;
    if (!detail.Active()) return totals;
    // The loop moves the dataset, so the position is noted here and restored at the end.
    const int at = detail.RecNo();
    std::map<QString, KeyTotal> keys;
    for (detail.First(); !detail.Eof(); detail.Next()) {
        const SummedKey detailKey = KeyOfDetailRow(detail);
        const SummedRow& row = detailKey.row;
        const QChar sep(u'\x1f');
        // The separator keeps neighbouring values apart: without it "1" and "23" would give the
        // same key as "12" and "3". The map sorts by this text, which makes the order stable but
        // not numeric: 10 comes before 9.
        const QString key = row.COD_IPRO.ToString() + sep + detailKey.TIP_CONT + sep + row.COD_CUEN + sep +
                            row.COD_CCOS.ToString() + sep + row.NAT_TRAN + sep + row.CAM_ADI3 + sep + row.NOM_TNOM +
                            sep + row.COD_TERC.ToString();
        // The first row of a group supplies its key; later rows find the entry and only add to the
        // sum.
        KeyTotal& entry = keys.try_emplace(key, KeyTotal{detailKey, {}}).first->second;
        try {
            entry.sum += PostingAmount::FromVariant(Value(detail, "VAL_TRAN"));
        } catch (const util::Exception&) {
            // Counted as 0, as the totals say.
        }
    }
    for (auto& [text, entry] : keys) {
        // Until now VAL_TRAN in the key was empty; the totals in SummaryOfDetail are added from
        // this text.
        entry.key.row.VAL_TRAN = entry.sum.ToText();
        totals.push_back(std::move(entry));
    }
    // Skipped when there was no current record to go back to.
    if (at > 0) detail.SetRecNo(at);
    return totals;
}

RunSummary SummaryOfDetail(data::TDataSet& detail) {
    RunSummary run;
    const std::vector<KeyTotal> keys = KeysOfDetail(detail);
    for (const KeyTotal& entry : keys) run.totals.Add(entry.key.row);
    // Each key becomes one line, so both counts are the number of keys: five detail rows under two
    // keys give 2 and 2.
    run.rows = int(keys.size());
    run.lines = qint64(keys.size());
    return run;
}

}  // namespace zelvar::interface
