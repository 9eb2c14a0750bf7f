// The module's exported functions. None lets an exception out: unwinding through a C
// caller is undefined, so a failure is shown through the host's exception handler and
// the export returns a null handle or does nothing.
#include "module/ZNmIncos.h"

#include "framework/TApplication.h"
#include "interface/TFrmNmIncos.h"
#include "module/Identities.h"
#include "module/LoadArguments.h"
#include "module/ModuleState.h"
#include "module/WideString.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QApplication>
#include "util/ScopeGuard.h"

namespace {

using namespace zelvar;
using module::Objects;

// The result type comes from onFailure, so callers pass a typed value such as ZWindowHandle(0).
// The handler runs inside the catch block, where the exception is still the current one, since it
// is not passed as an argument.
template <class R, class F>
R Guarded(R onFailure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        try {
            framework::Application().HandleException(QApplication::activeWindow());  // over the host's window
        } catch (...) {
            // The handler itself failed: nothing more can be told to the host.
        }
    }
    return onFailure;
}

// For exports without a result: lends the body a dummy 0 so that both forms share one catch path.
template <class F>
void Guarded(F&& body) noexcept {
    Guarded(0, [&] {
        body();
        return 0;
    });
}

// A null pointer from the host becomes a null QString; other text is read up to its terminating
// zero.
QString Text(const char16_t* text) {
    return text == nullptr ? QString() : QString::fromUtf16(text);
}

// The strict conversion, with the suite's message.
int32_t SizeFromText(const QString& text) {
    int32_t value = 0;
    if (!util::TryStrToInt(text, value))
        throw util::EConvertError(QStringLiteral("'%1' no es un tamaño válido: se espera un número entero.").arg(text));
    return value;
}

// Reallocates the caller's string in place, so *target must already hold null or a string of that
// allocator. A null target is ignored, and a failed allocation is thrown for Guarded to report.
void AssignBstr(ZBStr* target, const char16_t* value) {
    if (target == nullptr) return;
    if (!wide::SysReAllocString(target, value)) throw std::bad_alloc();
}

}  // namespace

extern "C" {

ZNM_EXPORT ZWindowHandle ZNM_STDCALL ZOpLoadDllW(intptr_t /*pHost*/, const char16_t* pStProtocolo,
                                                 const char16_t* pStAliasCnx, const char16_t* pStParSrv,
                                                 const char16_t* pStParUsu, const char16_t* pStParPas,
                                                 const char16_t* pStParEmp, const char16_t* pStParHpv,
                                                 const char16_t* pStVersionFecha) {
    return Guarded(ZWindowHandle(0), [&] {
        // The conversions sit inside the guarded body, so a failure while copying the strings also
        // ends in a null handle.
        const module::LoadArguments args{Text(pStProtocolo), Text(pStAliasCnx), Text(pStParSrv), Text(pStParUsu),
                                         Text(pStParPas),    Text(pStParEmp),   Text(pStParHpv), Text(pStVersionFecha)};
        return module::LoadModule(args);
    });
}

ZNM_EXPORT ZWindowHandle ZNM_REGISTER ZOpLoadDll(intptr_t /*pHost*/, ZBStr pStProtocolo, ZBStr pStAliasCnx,
                                                 ZBStr pStParSrv, ZBStr pStParUsu, ZBStr pStParPas, ZBStr pStParEmp,
                                                 ZBStr pStParHpv, ZBStr pStVersionFecha) {
    return Guarded(ZWindowHandle(0), [&] {
        // Copies of the caller's strings, released on every way out; the password's is
        // overwritten first.
        using wide::WideString;
        const WideString protocolo = WideString::CopyOf(pStProtocolo);
        const WideString alias = WideString::CopyOf(pStAliasCnx);
        const WideString srv = WideString::CopyOf(pStParSrv);
        const WideString usu = WideString::CopyOf(pStParUsu);
        WideString pas = WideString::CopyOf(pStParPas);
        // Declared after pas, so it is destroyed before it and the wipe runs while the buffer
        // still exists. It is set up ahead of the remaining copies so that a throw from one of
        // them also triggers it.
        const util::ScopeGuard wipe([&pas] { pas.wipe(); });
        const WideString emp = WideString::CopyOf(pStParEmp);
        const WideString hpv = WideString::CopyOf(pStParHpv);
        const WideString version = WideString::CopyOf(pStVersionFecha);
        const module::LoadArguments args{protocolo.toQString(), alias.toQString(),  srv.toQString(),
                                         usu.toQString(),       pas.toQString(),    emp.toQString(),
                                         hpv.toQString(),       version.toQString()};
        return module::LoadModule(args);
    });
}

ZNM_EXPORT void ZNM_REGISTER ZOpUnLoadDll(void) {
    Guarded([] {
        // Must come first: if the check throws, UnloadModule is not reached and the module stays
        // loaded.
        module::CheckNoRunGoing();
        module::UnloadModule();
    });
}

// The host receives a string of its own through pStResult, unlike the W variant, which hands out a
// pointer to the module's constant.
ZNM_EXPORT void ZNM_REGISTER getServerGuidNet(ZBStr* pStResult) {
    Guarded([&] { AssignBstr(pStResult, module::kServerGUIDNet); });
}

ZNM_EXPORT void ZNM_REGISTER getServerNameNet(ZBStr* pStResult) {
    Guarded([&] { AssignBstr(pStResult, module::kServerNameNet); });
}

ZNM_EXPORT void ZNM_REGISTER getServerPublicT(ZBStr* pStResult) {
    Guarded([&] { AssignBstr(pStResult, module::kPublicKeyToken); });
}

// The same pointer goes out both ways. It belongs to the module, so the caller must not free it or
// use it after the library is unloaded. Nothing here can throw, so no guard is needed.
ZNM_EXPORT const char16_t* ZNM_STDCALL getServerGuidNetW(const char16_t** pStResult) {
    if (pStResult != nullptr) *pStResult = module::kServerGUIDNet;
    return module::kServerGUIDNet;
}

ZNM_EXPORT const char16_t* ZNM_STDCALL getServerNameNetW(const char16_t** pStResult) {
    if (pStResult != nullptr) *pStResult = module::kServerNameNet;
    return module::kServerNameNet;
}

ZNM_EXPORT const char16_t* ZNM_STDCALL getServerPublicTW(const char16_t** pStResult) {
    if (pStResult != nullptr) *pStResult = module::kPublicKeyToken;
    return module::kPublicKeyToken;
}

ZNM_EXPORT void ZNM_REGISTER CambiarAltura(int32_t pInAltura) {
    Guarded([&] {
        // While there is no form the call does nothing and reports nothing.
        if (auto* form = Objects().FrmNmIncosRef) form->CambiarAltura(pInAltura);
    });
}

ZNM_EXPORT void ZNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAltura) {
    Guarded([&] {
        if (auto* form = Objects().FrmNmIncosRef) form->CambiarTamano(pInAncho, pInAltura);
    });
}

ZNM_EXPORT void ZNM_STDCALL CambiarTamanoW(ZHostStr pStAncho, ZHostStr pStAltura) {
    Guarded([&] {
        // Both converted, the width first, before anything is resized.
        const int32_t ancho = SizeFromText(wide::FromHostStr(pStAncho));
        const int32_t altura = SizeFromText(wide::FromHostStr(pStAltura));
        // Goes through the export to share its test for a missing form. That call has its own
        // guard, so a failure while resizing is reported there and does not reach this one a
        // second time.
        CambiarTamano(ancho, altura);
    });
}

}  // extern "C"
