/*
 * Renders a finished run in two forms, Spanish text lines and an indented JSON object. Both read
 * the run without changing it and lean on paired helpers: SideLine and SideJson for the totals of
 * a class or category, RoundOffSummaryLine and RoundOffJson for the round-off outcome. Two sets of
 * totals are used side by side: run.totals gives the decimal amounts and the breakdowns, while
 * run.FileTotals() gives the line count and the balance in whole units. The text formats amounts
 * by util::FormatSettings(), the JSON takes their ToText().
 */
#include "posting/SummaryText.h"

#include "posting/RoundOffSettings.h"
#include "util/Format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvar::interface {

namespace {

QString Amount(const PostingAmount& amount) {
    return amount.ToDisplay(util::FormatSettings());
}

// The label is padded to 32 characters and the count to 6 so that the columns line up; a longer
// label is not cut and pushes its own line to the right. The four texts go in through one arg
// call, which replaces the markers in a single pass, so a percent sign in a label is not taken for
// a marker.
QString SideLine(const QString& label, const SideTotals& side) {
    return QStringLiteral("    %1 %2 líneas  débitos %3  créditos %4")
        .arg(label.leftJustified(32), QString::number(side.lines).rightJustified(6), Amount(side.debits),
             Amount(side.credits));
}

// The line count becomes a double, which holds whole numbers exactly up to 2^53.
QJsonObject SideJson(const SideTotals& side) {
    return QJsonObject{{QStringLiteral("lines"), double(side.lines)},
                       {QStringLiteral("debits"), side.debits.ToText()},
                       {QStringLiteral("credits"), side.credits.ToText()},
                       {QStringLiteral("difference"), side.Difference().ToText()}};
}

QString Units(qint64 units) {
    return util::FormatFloat(QStringLiteral("#,##0"), static_cast<long double>(units), util::FormatSettings());
}

// Whatever is not D reads as a credit, an empty value included. RoundOffJson makes the same choice
// on its own, so the two must change together.
QString NatureText(const SummedRow& row) {
    return row.NAT_TRAN == QStringLiteral("D") ? QStringLiteral("1 (débito)") : QStringLiteral("2 (crédito)");
}

// The order of the tests decides the wording: an added row wins, then a refusal, then a run it
// does not apply to. What is left is told as a file that needed no line.
QString RoundOffSummaryLine(const RoundOffOutcome& r) {
    // The sign is dropped because the nature already names the side: a difference of -3 prints as
    // 3 unidades.
    if (r.row)
        return QStringLiteral("  Línea de redondeo: cuenta %1, naturaleza %2, %3 unidades (límite %4).")
            .arg(r.rule.account, NatureText(*r.row), Units(r.difference < 0 ? -r.difference : r.difference),
                 Units(r.limit));
    if (r.refused) return QStringLiteral("  ") + RoundOffRefusedText(r);
    if (r.notApplicable)
        return QStringLiteral(
            "  Sin línea de redondeo: solo se agrega a una fecha que cuadra, sin registros con error y "
            "no detenida.");
    return QStringLiteral("  Sin línea de redondeo: las líneas del archivo ya cuadran en unidades enteras.");
}

// Null when the run carries no round-off outcome. The nature and amount keys exist only when a row
// was added, so a reader should test written before looking for them.
QJsonValue RoundOffJson(const RunSummary& run) {
    if (!run.roundOff) return QJsonValue();
    const RoundOffOutcome& r = *run.roundOff;
    QJsonObject o{{QStringLiteral("account"), r.rule.account},
                  {QStringLiteral("limit"), double(r.limit)},
                  {QStringLiteral("difference"), double(r.difference)},
                  {QStringLiteral("written"), bool(r.row)},
                  {QStringLiteral("refused"), r.refused}};
    if (r.row) {
        o.insert(QStringLiteral("nature"),
                 r.row->NAT_TRAN == QStringLiteral("D") ? QStringLiteral("1") : QStringLiteral("2"));
        o.insert(QStringLiteral("amount"), double(r.difference < 0 ? -r.difference : r.difference));
    }
    return o;
}

}  // namespace

// The totals are not tested here: the caller must already know that they do not balance, since
// balanced ones would get the same sentence.
QString UnbalancedText(const PostingTotals& totals) {
    return QStringLiteral("Los débitos y los créditos no cuadran: diferencia %1.").arg(Amount(totals.Difference()));
}

QString NoRowsText(const QString& processDate, int company) {
    return QStringLiteral("No hay registros del detalle contable del %1 (empresa %2): el archivo queda vacío.")
        .arg(processDate)
        .arg(company);
}

QStringList SummaryText(const RunSummary& run) {
    const PostingTotals& t = run.totals;
    QStringList text;
    // Without rows the summary is this single line; the count of failed records and the notice of
    // unreadable amounts are left out too.
    if (run.rows == 0) {
        text << QStringLiteral("Resumen: 0 líneas; débitos 0.00, créditos 0.00.");
        return text;
    }
    const PostingTotals file = run.FileTotals();
    const bool roundOffLine = run.roundOff && run.roundOff->row;
    text << QStringLiteral("Resumen: %1 líneas de %2 claves contables%3")
                .arg(file.Lines())
                .arg(run.rows)
                .arg(roundOffLine ? QStringLiteral(" y la línea de redondeo") : QString());
    text << QStringLiteral("  Débitos:    %1").arg(Amount(t.Debits()));
    text << QStringLiteral("  Créditos:   %1").arg(Amount(t.Credits()));
    text << QStringLiteral("  Diferencia: %1").arg(Amount(t.Difference()));
    text << QStringLiteral("  Por clase de cuenta:");
    // The empty class stands for rows without an account. It gets a name here, while SummaryJson
    // keeps the empty string as its key.
    for (const auto& [accountClass, side] : t.ByAccountClass())
        text << SideLine(accountClass.isEmpty() ? QStringLiteral("(sin cuenta)") : accountClass, side);
    text << QStringLiteral("  Por categoría:");
    // Walking by index fixes the order of the categories. One without lines is skipped here and in
    // the JSON, so its absence means zero lines.
    for (int i = 0; i < PostingTotals::kCategories; ++i) {
        const SideTotals& side = t.ByCategory()[size_t(i)];
        if (side.lines == 0) continue;
        const QString name = PostingTotals::CategoryName(i);
        text << SideLine(name.isEmpty() ? QStringLiteral("(sin categoría)") : name, side);
    }
    // The difference quoted here is that of t, while the verdict on the balance further down is
    // that of file, so the two figures need not agree.
    text << QStringLiteral("  Diferencia de redondeo del archivo: %1 (las líneas del archivo dan %2 de diferencia)")
                .arg(Amount(t.RoundingDifference()))
                .arg(t.FileDifference());
    if (run.roundOff) text << RoundOffSummaryLine(*run.roundOff);
    text << (file.FileDifference() == 0
                 ? QStringLiteral("  El archivo cuadra en unidades enteras: débitos %1, créditos %2.")
                       .arg(Units(file.FileDebits()), Units(file.FileCredits()))
                 : QStringLiteral("  El archivo no cuadra en unidades enteras: débitos %1, créditos %2, diferencia %3.")
                       .arg(Units(file.FileDebits()), Units(file.FileCredits()), Units(file.FileDifference())));
    // Failed records are reported from totals of their own, apart from the debits and credits
    // above.
    if (run.failed > 0) {
        const PostingTotals& f = run.failedTotals;
        text << QStringLiteral("  Registros con error, sin línea en el archivo: %1 (débitos %2, créditos %3)")
                    .arg(run.failed)
                    .arg(Amount(f.Debits()), Amount(f.Credits()));
    }
    // An unreadable amount in either set of totals brings this notice, once however many there
    // are.
    if (t.Inexact() || run.failedTotals.Inexact())
        text << QStringLiteral("  Algún importe no se pudo leer como número y cuenta como 0.");
    return text;
}

// The root keys are the same whatever the run holds, one without rows included, so a script can
// read them without testing whether they exist.
QByteArray SummaryJson(const RunSummary& run, const SummaryContext& context) {
    const PostingTotals& t = run.totals;
    QJsonObject classes;
    for (const auto& [accountClass, side] : t.ByAccountClass()) classes.insert(accountClass, SideJson(side));
    QJsonArray categories;
    for (int i = 0; i < PostingTotals::kCategories; ++i) {
        const SideTotals& side = t.ByCategory()[size_t(i)];
        if (side.lines == 0) continue;
        QJsonObject entry = SideJson(side);
        entry.insert(QStringLiteral("category"), PostingTotals::CategoryName(i));
        categories.append(entry);
    }
    // The file key is null unless context.written is set, so no path is given for a file that is
    // not in place. The balanced key is judged on DataTotals() and fileBalanced on the whole-unit
    // difference of FileTotals(), so one does not imply the other.
    const QJsonObject root{
        {QStringLiteral("company"), context.company},
        {QStringLiteral("processDate"), context.processDate},
        {QStringLiteral("dryRun"), context.dryRun},
        {QStringLiteral("written"), context.written},
        {QStringLiteral("file"), context.written ? QJsonValue(run.path) : QJsonValue()},
        {QStringLiteral("stopped"), run.stopped},
        {QStringLiteral("rows"), run.rows},
        {QStringLiteral("failedRows"), run.failed},
        {QStringLiteral("lines"), double(run.FileTotals().Lines())},
        {QStringLiteral("debits"), t.Debits().ToText()},
        {QStringLiteral("credits"), t.Credits().ToText()},
        {QStringLiteral("difference"), t.Difference().ToText()},
        {QStringLiteral("balanced"), run.DataTotals().Balanced()},
        {QStringLiteral("byAccountClass"), classes},
        {QStringLiteral("byCategory"), categories},
        {QStringLiteral("fileDebits"), double(run.FileTotals().FileDebits())},
        {QStringLiteral("fileCredits"), double(run.FileTotals().FileCredits())},
        {QStringLiteral("fileDifference"), double(run.FileTotals().FileDifference())},
        {QStringLiteral("fileBalanced"), run.FileTotals().FileDifference() == 0},
        {QStringLiteral("roundingDifference"), t.RoundingDifference().ToText()},
        {QStringLiteral("roundOff"), RoundOffJson(run)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace zelvar::interface
