#pragma once
// The values of the current log run, shown by the library data module under these names.
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>

namespace zelvar::log {

struct LogState {
    bool gBoCacheLogErrores = false;
    int16_t gSmCodigoEmpresa = 0;
    QString gStCodUsua;
    QString gStCodProg;
    util::TDateTime gDtFecProc;
    int32_t gInRmtLogP = 0;  // run number: the host session
    int32_t gInRmtThrd = 0;
    bool gBoIndErro = false;  // the run logged at least one entry
};

}  // namespace zelvar::log
