#pragma once
// The round-off rule as a company sets it (the settings file, the command line) and the
// texts that tell what became of it.
#include "interface/RoundOff.h"

#include <QString>
#include <optional>

namespace zelvar::interface {

// Why an account cannot be one of the file ("" when it can): empty, over 30 characters,
// a "|" or a control character.
QString RoundOffAccountProblem(const QString& account);

// "Límite de la línea de redondeo no válido: …" when the text is not a whole number >= 0.
std::optional<qint64> ParseRoundOffLimit(const QString& text, QString* problem);

// The rule of the settings file (Textos.ini) for a company: keys "round-off-account" and
// "round-off-limit" of section "ZNmIncos.EmpresaN", else of section "ZNmIncos". None when no
// account is set. Raises util::Exception when a value set there is not valid.
std::optional<RoundOffRule> RoundOffRuleOfSettings(const QString& iniPath, int company);

// "La diferencia de redondeo del archivo (N) pasa el límite de la línea de redondeo (L)."
QString RoundOffRefusedText(const RoundOffOutcome& outcome);

}  // namespace zelvar::interface
