/*
 * Reads the round-off rule of a company from the settings and checks its parts.
 * RoundOffRuleOfSettings looks up the account and then the limit, passes them to the two checking
 * functions and raises with the settings path in front of their message.
 */
#include "posting/RoundOffSettings.h"

#include "library/log/SuiteSettings.h"
#include "util/Exceptions.h"

#include <QDir>

namespace zelvar::interface {

namespace {

constexpr int kAccountSize = 30;  // COD_CUEN

// A value no settings file holds: a missing key is told from an empty one.
const QString& missing() {
    static const QString text = QStringLiteral("\x01");
    return text;
}

}  // namespace

QString RoundOffAccountProblem(const QString& account) {
    if (account.trimmed().isEmpty()) return QStringLiteral("la cuenta de redondeo está vacía");
    // Blanks around the account count here, since only the test for emptiness trims: 30 characters
    // pass, 31 do not.
    if (account.size() > kAccountSize)
        return QStringLiteral("la cuenta de redondeo \"%1\" pasa de %2 caracteres").arg(account).arg(kAccountSize);
    // A "|" would split the field in two, and a line break or tab is a control character that
    // could break up the line.
    for (const QChar c : account)
        if (c == u'|' || c.category() == QChar::Other_Control)
            return QStringLiteral("la cuenta de redondeo \"%1\" tiene un carácter que el archivo no admite")
                .arg(account);
    return {};
}

std::optional<qint64> ParseRoundOffLimit(const QString& text, QString* problem) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    // The conversion already refuses "", "1.5" and numbers too big for 64 bits, but it takes a
    // leading plus, hence the separate test. " 50 " gives 50 and "+50" is refused.
    if (!ok || value < 0 || text.trimmed().startsWith(u'+')) {
        if (problem)
            *problem = QStringLiteral(
                           "Límite de la línea de redondeo no válido: %1 (un número entero de unidades, 0 "
                           "o más).")
                           .arg(text);
        return std::nullopt;
    }
    return value;
}

std::optional<RoundOffRule> RoundOffRuleOfSettings(const QString& iniPath, int company) {
    const QString companySection = QStringLiteral("ZNmIncos.Empresa%1").arg(company);
    // Each key falls back on its own, so a company may set its account and take the general limit.
    // A key present but empty in the company's section does not fall back: an empty account there
    // turns the rule off for that company.
    const auto value = [&](const QString& key) {
        const QString own = log::ReadIniValue(iniPath, companySection, key, missing());
        if (own != missing()) return own;
        return log::ReadIniValue(iniPath, QStringLiteral("ZNmIncos"), key, missing());
    };
    const QString account = value(QStringLiteral("round-off-account"));
    // Without an account the limit is not even read, so a bad limit raises nothing.
    if (account == missing() || account.trimmed().isEmpty()) return std::nullopt;
    const QString shown = QDir::toNativeSeparators(iniPath);
    if (const QString problem = RoundOffAccountProblem(account); !problem.isEmpty())
        throw util::Exception(QStringLiteral("En %1: %2.").arg(shown, problem));
    // A missing or blank limit leaves the rule's limit unset, which is distinct from a limit of 0.
    RoundOffRule rule{account, std::nullopt};
    const QString limit = value(QStringLiteral("round-off-limit"));
    if (limit != missing() && !limit.trimmed().isEmpty()) {
        QString problem;
        rule.limit = ParseRoundOffLimit(limit, &problem);
        if (!rule.limit) throw util::Exception(QStringLiteral("En %1: %2").arg(shown, problem));
    }
    return rule;
}

QString RoundOffRefusedText(const RoundOffOutcome& outcome) {
    return QStringLiteral(
               "La diferencia de redondeo del archivo (%1 unidades) pasa el límite de la línea de "
               "redondeo (%2 unidades).")
        .arg(outcome.difference)
        .arg(outcome.limit);
}

}  // namespace zelvar::interface
