/*
 * Copies a load's arguments and the module's fixed identities into the session globals, and clears
 * the password again at unload. LoadModule stores only after UnloadModule, which wipes gStParPas
 * when it frees earlier objects and would destroy a new password stored before it.
 */
#include "module/LoadArguments.h"

#include "framework/Ugnproce.h"
#include "module/Identities.h"
#include "module/SecureText.h"
#include "module/StartupParameters.h"

#include <memory>

namespace zelvar::module {

namespace fw = framework;

void StoreSessionGlobals(const LoadArguments& args) {
    // In the order of the load steps, which hosts may observe.
    fw::gStParSrv = args.parSrv;
    fw::gStParUsu = args.parUsu;
    fw::gStParPas = args.parPas;
    fw::gStParEmp = args.parEmp;
    fw::gStParHpv = args.parHpv;
    fw::gStAliasCnx = args.aliasCnx;

    if (HasStartupParameters(fw::gStParHpv)) {
        // From here gStParHpv keeps only the condition, empty when no entry begins with AND: 7
        // "AND X = 1" leaves 7 in the list and AND X = 1 in gStParHpv.
        StartupParameters parsed = ParseStartupParameters(fw::gStParHpv);
        fw::gSlParams = std::make_unique<QStringList>(std::move(parsed.params));
        fw::gStParHpv = parsed.condition;
    }

    fw::gStProtocolo = args.protocolo;

    fw::gStServerGUID = QString::fromUtf16(kServerGUID);
    fw::gStServerName = QString::fromUtf16(kServerName);
    fw::gStServerGUIDNet = QString::fromUtf16(kServerGUIDNet);
    fw::gStServerNameNet = QString::fromUtf16(kServerNameNet);
    fw::gStPublicKeyToken = QString::fromUtf16(kPublicKeyToken);

    const ClientVersion client = SplitClientVersion(args.versionFecha);
    fw::gStVersionCliente = client.version;
    fw::gStFechaCliente = client.date;
}

void WipeSessionPassword() {
    WipeString(fw::gStParPas);
}

}  // namespace zelvar::module
