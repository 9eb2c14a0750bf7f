#pragma once
// The month-end run: one export per company of a list (or of every company with detail on
// the date), one after the other, each with its own file, summary, register row and balance
// check; a failing company does not stop the others, a stop does. A table ends the run.
#include "apps/znmincos/CommandLine.h"
#include "interface/RunSummary.h"

#include <QList>

namespace zelvar::apps {

// One company's export; outcome, when given, receives what the run did.
int RunOneExport(const Options& options, interface::RunSummary* outcome);

// "1,2,5" as companies, each once; raises UsageError for anything else.
QList<int> ParseCompanyList(const QString& text);

// The file of a company in a month-end run: "ZNmIncos<DDMMAAAA>_E<N>.txt" in folder.
QString BatchFileName(const QString& folder, util::TDateTime date, int company);

// Of two exit codes, the one that tells of the worse outcome.
int WorseExit(int a, int b);

int RunExportBatch(const Options& options);

}  // namespace zelvar::apps
