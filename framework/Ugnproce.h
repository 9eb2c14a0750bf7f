#pragma once
// The host's session globals. The load function writes the connection values, the
// start-up parameter parser fills gSlParams, the host keeps user and session; the
// module's forms and reports read them.
#include "framework/FrameworkExport.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace zelvar::framework {

// Written by the load function; read by the base form's connection to the server.
extern ZELVAR_FRAMEWORK_EXPORT QString gStProtocolo;
extern ZELVAR_FRAMEWORK_EXPORT QString gStAliasCnx;
extern ZELVAR_FRAMEWORK_EXPORT QString gStParSrv;
extern ZELVAR_FRAMEWORK_EXPORT QString gStParUsu;
extern ZELVAR_FRAMEWORK_EXPORT QString gStParPas;
extern ZELVAR_FRAMEWORK_EXPORT QString gStParEmp;
extern ZELVAR_FRAMEWORK_EXPORT QString gStParHpv;
extern ZELVAR_FRAMEWORK_EXPORT QString gStVersionCliente;
extern ZELVAR_FRAMEWORK_EXPORT QString gStFechaCliente;
extern ZELVAR_FRAMEWORK_EXPORT QString gStServerGUID;
extern ZELVAR_FRAMEWORK_EXPORT QString gStServerName;
extern ZELVAR_FRAMEWORK_EXPORT QString gStServerGUIDNet;
extern ZELVAR_FRAMEWORK_EXPORT QString gStServerNameNet;
extern ZELVAR_FRAMEWORK_EXPORT QString gStPublicKeyToken;

// The start-up parameters; the host owns the list. A new parse replaces it, a blank
// argument leaves it as it was (possibly none).
extern ZELVAR_FRAMEWORK_EXPORT std::unique_ptr<QStringList> gSlParams;

// Program code of the open form ("ZNmIncos"), for the error report.
extern ZELVAR_FRAMEWORK_EXPORT QString gStNombProg;
// The signed-in user and the session number, kept by the host.
extern ZELVAR_FRAMEWORK_EXPORT QString gStCodiUsua;
extern ZELVAR_FRAMEWORK_EXPORT int32_t gInSessionID;

// Back to the values of a process that has loaded nothing (tests, a host's sign-out).
ZELVAR_FRAMEWORK_EXPORT void ClearSessionGlobals();

}  // namespace zelvar::framework
