/*
 * Adds the user's conditions to the SQL statement of a client dataset and reopens it. Execute
 * collects them in a dialog and hands them to ApplyConditions, which reports a failure and lets it
 * go on, while Apply builds the text and opens the dataset. SetDataset has to come first, since it
 * records the statement that the conditions are added to.
 */
#include "framework/TZRDBQbe.h"

#include "data/SClientDataSet.h"
#include "framework/TFrmQbe.h"
#include "library/bookkeeping/QueryConditions.h"
#include "util/Exceptions.h"

#include <QApplication>

namespace zelvar::framework {

namespace {

// Where conditions go: after the WHERE clause, before GROUP BY / ORDER BY when present.
qsizetype InsertPosition(const QString& text) {
    // The search runs on an upper-cased copy, so lower-case keywords count too; the earlier of the
    // two wins.
    const QString upper = text.toUpper();
    qsizetype end = text.size();
    for (const char* bound : {"GROUP BY", "ORDER BY"}) {
        const qsizetype at = upper.indexOf(QLatin1String(bound));
        if (at >= 0 && at < end) end = at;
    }
    return end;
}

}  // namespace

TZRDBQbe::TZRDBQbe(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { Execute(); });
}

void TZRDBQbe::SetDataset(data::SClientDataSet* dataset) {
    m_dataset = dataset;
    // Apply starts from this copy, so new conditions replace the previous ones instead of piling
    // up.
    m_baseCommandText = dataset ? dataset->CommandText() : QString();
    m_conditions.clear();
}

bool TZRDBQbe::Execute() {
    if (!m_dataset) throw util::EDatabaseError(QStringLiteral("La consulta no tiene conjunto de datos asignado."));
    TFrmQbe dialog(QbeFields(*m_dataset), window());
    dialog.SetConditions(m_conditions);
    if (dialog.ConditionCount() == 0) dialog.AddCondition();
    if (dialog.exec() != QDialog::Accepted) return false;
    ApplyConditions(dialog.Conditions());
    return true;
}

void TZRDBQbe::ApplyConditions(const std::vector<QbeCondition>& conditions) {
    if (!m_dataset) throw util::EDatabaseError(QStringLiteral("La consulta no tiene conjunto de datos asignado."));
    try {
        Apply(conditions);
    } catch (...) {
        // A missing dataset is refused before the try, so it does not raise this handler.
        if (OnConsultaFallida) OnConsultaFallida();
        throw;
    }
}

void TZRDBQbe::Apply(const std::vector<QbeCondition>& conditions) {
    if (OnSetupParametros) OnSetupParametros();

    QString text = m_baseCommandText;
    const bool hasWhere = text.toUpper().contains(QLatin1String("WHERE"));
    qsizetype at = InsertPosition(text);
    // At the start of the bounding keyword's line, so its indentation stays with it.
    while (at > 0 && text.at(at - 1) == u' ') --at;
    QString lines;
    // In "SELECT X FROM T ORDER BY X" the position falls right after T, so the first condition
    // needs a line break before it.
    if (!conditions.empty() && at > 0 && text.at(at - 1) != u'\n') lines += QStringLiteral("\r\n");
    std::vector<bookkeeping::BoundCondition> bound;
    for (const QbeCondition& c : conditions) {
        const int n = int(bound.size()) + 1;
        QString expr = FieldExpression ? FieldExpression(c.field) : QString();
        if (expr.isEmpty()) expr = c.field;
        bound.push_back(
            bookkeeping::BindCondition(expr, c.op, bookkeeping::ConditionParamName(n, c.field), c.value, SQLUpperCase));
        const QString joiner = (n == 1 && !hasWhere) ? QStringLiteral(" WHERE") : QStringLiteral("   AND");
        lines += QStringLiteral("%1 %2\r\n").arg(joiner, bound.back().text);
    }
    text.insert(at, lines);

    m_dataset->Close();
    m_dataset->SetCommandText(text);
    for (const bookkeeping::BoundCondition& b : bound) m_dataset->ParamByName(b.param).SetAsVariant(b.value);
    // The screen waits with the user while the server answers.
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        // Runs also when Open throws, so the waiting cursor does not stay behind.
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } wait;
    m_dataset->Open();
    // Reached only once Open has succeeded: after a failure the dialog offers the last conditions
    // that worked.
    m_conditions = conditions;
}

}  // namespace zelvar::framework
