/*
 * Strips driver and owner prefixes from error messages and builds the bold code mark-up put before
 * them. EntryTextWithCode joins the message as it is given, so cleaning is a separate step for the
 * caller.
 */
#include "library/log/MessageText.h"

#include "util/Format.h"
#include "util/NumberFormat.h"

#include <array>

namespace zelvar::log {

QString LimpiarMensajeError(const QString& pStMenErro) {
    // The order matters: "[SQL Server]" must go after the Native Client names that contain it.
    static const std::array<QString, 9> kFragments = {
        QStringLiteral("[Phys]"),
        QStringLiteral("[ODBC]"),
        QStringLiteral("[Microsoft]"),
        QStringLiteral("[SQL Server Native Client 10.0]"),
        QStringLiteral("[SQL Server Native Client 11.0]"),
        QStringLiteral("[SQL Server Native Client 12.0]"),
        QStringLiteral("[SQL Server]"),
        QStringLiteral("dbo."),
        QStringLiteral("[Firedac]"),
    };
    QString result = pStMenErro;
    // Removal runs fragment by fragment over what the earlier ones left: "[Microsoft][ODBC] dbo.T"
    // ends as " T", with its leading space kept.
    for (const QString& fragment : kFragments) result.remove(fragment, Qt::CaseInsensitive);
    return result;
}

QString CodeText(const util::Variant& pVaCodigo) {
    if (util::EsNumero(pVaCodigo)) return util::FormatFloat(QStringLiteral("0"), pVaCodigo.AsExtended());
    return pVaCodigo.ToString();
}

QString EntryTextWithCode(const util::Variant& pVaCodigo, const QString& message) {
    return QStringLiteral("<b>") + CodeText(pVaCodigo) + QStringLiteral(":</b>  ") + message;
}

}  // namespace zelvar::log
