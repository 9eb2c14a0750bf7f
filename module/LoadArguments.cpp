/*
 * Publishes the load's arguments as session globals, then fills in the company, user and session
 * number from them where the session has none yet. Storing comes first, since the taking step
 * reads the stored texts and the parsed parameter list. A record of what was taken lets the
 * give-back step clear those values and leave the host's own alone.
 */
#include "module/LoadArguments.h"

#include "framework/TApplication.h"
#include "framework/Ugnproce.h"
#include "module/Identities.h"
#include "module/SecureText.h"
#include "module/StartupParameters.h"

#include "util/Exceptions.h"
#include "util/Format.h"

#include <QCoreApplication>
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

    // The raw text is parsed whole before either global changes; afterwards gStParHpv holds just
    // the condition part.
    if (HasStartupParameters(fw::gStParHpv)) {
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

namespace {

// What the load took, to give back exactly that.
struct Taken {
    bool company = false;
    bool user = false;
    bool session = false;
} g_taken;

// The first SESION= entry decides, in any letter case: "sesion=12" gives 12. Zero and negatives
// raise, so a returned 0 can only mean that no entry was found.
int32_t SessionNumberOfParameters() {
    if (!fw::gSlParams) return 0;
    for (const QString& param : *fw::gSlParams) {
        if (!param.startsWith(QLatin1String("SESION="), Qt::CaseInsensitive)) continue;
        int32_t number = 0;
        const QString text = param.mid(7);
        if (!util::TryStrToInt(text, number) || number <= 0)
            throw util::EConvertError(
                QStringLiteral("'%1' no es un número de sesión válido (SESION=N, un entero positivo).").arg(text));
        return number;
    }
    return 0;
}

}  // namespace

void TakeSessionFromArguments() {
    // Without this, a repeated load would mistake the previous load's values for the host's and
    // keep them.
    GiveBackSessionFromArguments();
    fw::TApplication& application = fw::Application();
    if (application.CodigoEmpresa() == 0) {
        const QString text = util::Trim(fw::gStParEmp);
        int32_t company = 0;
        if (!text.isEmpty()) {
            if (!util::TryStrToInt(text, company) || company < 1 || company > 32767)
                throw util::EConvertError(
                    QStringLiteral("'%1' no es un código de empresa válido (un entero de 1 a 32767).").arg(text));
            // Replaces the low 16 bits and keeps the rest: Tag 0x50000 with company 12 becomes
            // 0x5000C.
            application.Tag = (application.Tag & ~int64_t(0xFFFF)) | company;
            // Marked at once, so that a later step that raises still leaves this one on record to
            // be given back.
            g_taken.company = true;
        }
    }
    if (fw::gStCodiUsua.isEmpty() && !fw::gStParUsu.isEmpty()) {
        fw::gStCodiUsua = fw::gStParUsu;
        g_taken.user = true;
    }
    if (fw::gInSessionID == 0) {
        const int32_t number = SessionNumberOfParameters();
        // The mask keeps the process id within 31 bits, hence never negative as an int32_t.
        fw::gInSessionID = number != 0 ? number : int32_t(QCoreApplication::applicationPid() & 0x7fffffff);
        g_taken.session = true;
    }
}

void GiveBackSessionFromArguments() {
    if (g_taken.company) fw::Application().Tag &= ~int64_t(0xFFFF);
    if (g_taken.user) fw::gStCodiUsua.clear();
    if (g_taken.session) fw::gInSessionID = 0;
    // Makes a second call harmless.
    g_taken = {};
}

}  // namespace zelvar::module
