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

// Why an account cannot be one of the file ("" when it can): empty, over 30 characters,
// a "|" or a control character.
QString RoundOffAccountProblem(const QString& account);

// "Límite de la línea de redondeo no válido: …" when the text is not a whole number >= 0.
std::optional<qint64> ParseRoundOffLimit(const QString& text, QString* problem);

// The rule of the settings file (Textos.ini) for a company: keys "round-off-account" and
// "round-off-limit" of section "ZNmIncos.EmpresaN", else of section "ZNmIncos". None when no
// account is set. Raises util::Exception when a value set there is not valid.
std::optional<RoundOffRule> RoundOffRuleOfSettings(const QString& iniPath, int company);

// What became of the round-off of a run that had a rule.
struct RoundOffOutcome {
    RoundOffRule rule;
    qint64 limit = 0;
    qint64 difference = 0;        // the lines' debits minus credits, whole units, before the line
    std::optional<SummedRow> row;  // the line written, if any
    bool refused = false;         // the difference passed the limit: the file must not be written
    // Not added: the run failed rows, was stopped or its exact sums do not balance.
    bool notApplicable = false;
};

// "La diferencia de redondeo del archivo (N) pasa el límite de la línea de redondeo (L)."
QString RoundOffRefusedText(const RoundOffOutcome& outcome);

}  // namespace zelvar::interface
