#pragma once
// The round-off line: one more line at the end of the file, for an account the company
// names, whose nature and whole-unit amount make the whole units of the file's debits equal
// its credits. Each line is rounded on its own, so a balanced date gives a file that is off
// by a few units; a ledger that takes one voucher per file refuses it without this line.
#include "interface/InterfaceLine.h"

#include <QString>
#include <optional>

namespace zelvar::interface {

struct RoundOffRule {
    QString account;              // COD_CUEN of the line
    std::optional<qint64> limit;  // the most units it may take; none: RoundOffLimit's default
};

// The limit given, else one unit per 100 lines of the file (at least one).
qint64 RoundOffLimit(const RoundOffRule& rule, qint64 lines);

// The summed row of the line that takes up fileDifference (the lines' debits minus credits,
// in whole units): a credit for an excess of debits, a debit otherwise. Indicator 1
// (category "NOMINA"), no cost centre, no third party, no additional code, no class.
SummedRow RoundOffRow(const QString& account, qint64 fileDifference);

// What became of the round-off of a run that had a rule.
struct RoundOffOutcome {
    RoundOffRule rule;
    qint64 limit = 0;
    qint64 difference = 0;         // the lines' debits minus credits, whole units, before the line
    std::optional<SummedRow> row;  // the line written, if any
    bool refused = false;          // the difference passed the limit: the file must not be written
    // Not added: the run failed rows, was stopped or its exact sums do not balance.
    bool notApplicable = false;
};

}  // namespace zelvar::interface
