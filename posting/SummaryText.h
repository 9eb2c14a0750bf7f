#pragma once
// What a run did, told: the summary as the command line prints it and the form shows it, and
// as JSON for scripts.
#include "interface/RunSummary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelvar::interface {

// The summary as the command line prints it and the form shows it, one text per line.
QStringList SummaryText(const RunSummary& run);
// "Los débitos y los créditos no cuadran: diferencia …."
QString UnbalancedText(const PostingTotals& totals);
// What a run of a date without detail rows says besides its summary.
QString NoRowsText(const QString& processDate, int company);

struct SummaryContext {
    int company = 0;
    QString processDate;  // dd/mm/yyyy
    bool dryRun = false;
    bool written = false;  // the file is in place
};
// The summary as a JSON object; amounts are decimal texts, so that no reader rounds them.
QByteArray SummaryJson(const RunSummary& run, const SummaryContext& context);

}  // namespace zelvar::interface
