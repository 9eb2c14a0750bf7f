/*
 * Defines the process-wide session values, which start empty, null or zero, and the function that
 * puts them back to that state.
 */
#include "framework/Ugnproce.h"

namespace zelvar::framework {

QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
std::unique_ptr<QStringList> gSlParams;
QString gStNombProg;
QString gStCodiUsua;
int32_t gInSessionID = 0;

// A new global has to be added here by hand to be cleared. gSlParams becomes null, not an empty
// list, so readers must test the pointer.
void ClearSessionGlobals() {
    for (QString* s : {&gStProtocolo, &gStAliasCnx, &gStParSrv, &gStParUsu, &gStParPas, &gStParEmp, &gStParHpv,
                       &gStVersionCliente, &gStFechaCliente, &gStServerGUID, &gStServerName, &gStServerGUIDNet,
                       &gStServerNameNet, &gStPublicKeyToken, &gStNombProg, &gStCodiUsua})
        s->clear();
    gSlParams.reset();
    gInSessionID = 0;
}

}  // namespace zelvar::framework
