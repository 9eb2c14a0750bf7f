#pragma once
// Removing a session's log and process record through the application server's
// "EjecutarSQL", which runs each statement on the session's database.
#include <QString>
#include <cstdint>

namespace zelvar::data {
class SDCOMConnection;
}

namespace zelvar::log {

// GN_DLOGE, then GN_LOGPR, of the session; user and program sent trimmed and upper-cased.
void LimpiarLogErrores(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                       const QString& pStCodUsua, const QString& pStCodProg);

// GN_RGPRO rows whose RMT_IPRO is the session; user and program sent as given.
void LimpiarRegistroProc(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                         const QString& pStCodUsua, const QString& pStCodProg);

}  // namespace zelvar::log
