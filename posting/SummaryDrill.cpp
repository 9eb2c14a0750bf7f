/*
 * Builds the lines of the posting summary and leads from one of them back to the detail behind it.
 * SummaryLines groups the detail by key and derives the totals, account classes and categories
 * from those groups. DetailMatches then tells whether a detail record belongs to a chosen line,
 * and the text functions set the sum of the matching records beside the amount of the line. Both
 * directions must classify records alike, or the two figures would differ.
 */
#include "posting/SummaryDrill.h"

#include <QStringList>

namespace zelvar::interface {

namespace {

QString SideName(bool debit) {
    return debit ? QStringLiteral("débitos") : QStringLiteral("créditos");
}

// Takes the line by value as a template whose kind and class or category are already set. A side
// of zero gives no line, so a class with debits of 153.75 and no credits yields only its "débitos"
// line.
void AddSides(std::vector<SummaryLine>& lines, SummaryLine line, const QString& name, const SideTotals& side) {
    for (const bool debit : {true, false}) {
        const PostingAmount& amount = debit ? side.debits : side.credits;
        if (amount.IsZero()) continue;
        line.debit = debit;
        line.amount = amount;
        line.label = QStringLiteral("%1, %2").arg(name, SideName(debit));
        lines.push_back(line);
    }
}

// "3 registros del detalle suman 153.75", "1 registro del detalle suma 0.20".
QString RowsSum(const DetailMatch& match) {
    const size_t n = match.recNos.size();
    const QString sum = match.sum.ToText();
    return n == 1 ? QStringLiteral("1 registro del detalle suma %1").arg(sum)
                  : QStringLiteral("%1 registros del detalle suman %2").arg(n).arg(sum);
}

}  // namespace

std::vector<SummaryLine> SummaryLines(data::TDataSet& detail) {
    std::vector<SummaryLine> lines;
    const std::vector<KeyTotal> keys = KeysOfDetail(detail);
    PostingTotals totals;
    // The totals add up the summed rows of the keys, not the single detail records.
    for (const KeyTotal& entry : keys) totals.Add(entry.key.row);
    // These two lines are added even when their amount is zero, unlike the ones from AddSides.
    for (const bool debit : {true, false}) {
        SummaryLine line;
        line.debit = debit;
        line.amount = debit ? totals.Debits() : totals.Credits();
        line.label = debit ? QStringLiteral("Débitos") : QStringLiteral("Créditos");
        lines.push_back(line);
    }
    for (const auto& [accountClass, side] : totals.ByAccountClass()) {
        SummaryLine line;
        line.kind = SummaryLine::Kind::AccountClass;
        line.accountClass = accountClass;
        AddSides(lines, line,
                 accountClass.isEmpty() ? QStringLiteral("Sin cuenta") : QStringLiteral("Clase %1").arg(accountClass),
                 side);
    }
    for (int i = 0; i < PostingTotals::kCategories; ++i) {
        SummaryLine line;
        line.kind = SummaryLine::Kind::Category;
        line.category = i;
        const QString name = PostingTotals::CategoryName(i);
        AddSides(lines, line, name.isEmpty() ? QStringLiteral("Sin categoría") : name, totals.ByCategory()[size_t(i)]);
    }
    // Key lines leave the debit flag alone; DetailMatches compares the whole key for them and
    // returns before it looks at the side.
    for (const KeyTotal& entry : keys) {
        SummaryLine line;
        line.kind = SummaryLine::Kind::Key;
        line.key = entry.key;
        line.amount = entry.sum;
        line.label = QStringLiteral("Clave: %1").arg(KeyText(entry.key.row));
        lines.push_back(line);
    }
    return lines;
}

// Tests the record the data set currently stands on, so the caller has to move through the detail.
bool DetailMatches(const data::TDataSet& detail, const SummaryLine& line) {
    if (line.kind == SummaryLine::Kind::Key) return DetailMatches(detail, line.key);
    const data::TField& nature = detail.FieldByName(QStringLiteral("NAT_TRAN"));
    // Only an exact "D" is a debit. A null or any other nature counts as a credit.
    if ((!nature.IsNull() && nature.AsString() == QStringLiteral("D")) != line.debit) return false;
    switch (line.kind) {
        case SummaryLine::Kind::AccountClass: {
            const data::TField& account = detail.FieldByName(QStringLiteral("COD_CUEN"));
            // The class is the first character of the trimmed account: "510506" falls in "5". A
            // null or blank account gives the empty class, shown as "Sin cuenta".
            return (account.IsNull() ? QString() : account.AsString().trimmed().left(1)) == line.accountClass;
        }
        case SummaryLine::Kind::Category:
            return PostingTotals::CategoryOf(detail.FieldByName(QStringLiteral("COD_IPRO")).AsVariant()) ==
                   line.category;
        // The overall debit and credit lines: the side, already compared above, is all they ask
        // for.
        default:
            return true;
    }
}

QString KeyDrillbackText(const SummedRow& key, const DetailMatch& match) {
    SummedRow line = key;
    // The amount comes from the matched records, in a copy of the key row, so the interface amount
    // in the text is worked out from the same sum that RowsSum shows.
    line.VAL_TRAN = match.sum.ToText();
    return QStringLiteral("Clave: %1.\n%2; la línea del archivo lleva %3.")
        .arg(KeyText(line), RowsSum(match), ImporteInterfaz(line.VAL_TRAN));
}

QString DrillbackText(const SummaryLine& line, const DetailMatch& match) {
    if (line.kind == SummaryLine::Kind::Key) return KeyDrillbackText(line.key.row, match);
    // The detail sum is recomputed from the matches while the other amount is the stored one of
    // the line, so a difference between them becomes visible.
    return QStringLiteral("%1: %2; el resumen lleva %3.").arg(line.label, RowsSum(match), line.amount.ToText());
}

QString TypedKeyDrillbackText(const QString& typed, const DetailMatch& match) {
    return QStringLiteral("Clave %1: %2.").arg(typed, RowsSum(match));
}

}  // namespace zelvar::interface
