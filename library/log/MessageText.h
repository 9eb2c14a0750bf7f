#pragma once
// Texts of log entries: the driver-cleaned message and the bold code mark-up read by the
// error report.
#include "util/Variant.h"

#include <QString>

namespace zelvar::log {

// Longest entry the in-memory list, the first insert and a cached row keep.
inline constexpr int kMaxEntryLength = 1024;

// Removes the driver and owner prefixes ("[ODBC]", "[SQL Server]", "dbo." ...) wherever they
// stand, ignoring case. The result is not trimmed.
QString LimpiarMensajeError(const QString& pStMenErro);

// A number (by the variant rules) is shown to the nearest whole number, anything else as text.
QString CodeText(const util::Variant& pVaCodigo);

// "<b>" + code + ":</b>  " + message.
QString EntryTextWithCode(const util::Variant& pVaCodigo, const QString& message);

inline QString CutToEntryLimit(const QString& text) {
    return text.left(kMaxEntryLength);
}

}  // namespace zelvar::log
