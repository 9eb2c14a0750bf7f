#pragma once
// The module's exports as a host resolves them at run time from the loaded library.
#include "module/ZNmIncos.h"

#include <QString>

class QLibrary;

namespace zelvar::module {

struct ExportTable {
    ZOpLoadDllWProc ZOpLoadDllW = nullptr;
    ZOpLoadDllProc ZOpLoadDll = nullptr;
    ZOpUnLoadDllProc ZOpUnLoadDll = nullptr;
    ZGetServerProc getServerGuidNet = nullptr;
    ZGetServerProc getServerNameNet = nullptr;
    ZGetServerProc getServerPublicT = nullptr;
    ZGetServerWProc getServerGuidNetW = nullptr;
    ZGetServerWProc getServerNameNetW = nullptr;
    ZGetServerWProc getServerPublicTW = nullptr;
    CambiarAlturaProc CambiarAltura = nullptr;
    CambiarTamanoProc CambiarTamano = nullptr;
    CambiarTamanoWProc CambiarTamanoW = nullptr;

    // Resolves every export of the loaded library; returns the name of the first one
    // missing, empty when all are there.
    QString Resolve(QLibrary& library);
};

}  // namespace zelvar::module
