// The module's exported functions. None lets an exception out: unwinding through a C
// caller is undefined, so a failure is shown through the host's exception handler and
// the export returns a null handle or does nothing.
#include "module/ZNmIncos.h"

#include "framework/TApplication.h"
#include "interface/TFrmNmIncos.h"
#include "module/HostApplication.h"
#include "module/Identities.h"
#include "module/LoadArguments.h"
#include "module/ModuleState.h"
#include "module/WideString.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QApplication>
#include "util/ScopeGuard.h"

#include <cstdio>
#include <optional>

namespace {

using namespace zelvar;
using module::Objects;

// Where no one could answer a modal box (no application with widgets, no screen) the
// failure goes to the standard error, so that the call returns instead of waiting.
void Report() noexcept {
    try {
        framework::TApplication& application = framework::Application();
        if (application.OnException || module::CanShowMessageBoxes()) {
            application.HandleException(QApplication::activeWindow());  // over the host's window
            return;
        }
        const QString message = framework::ExceptionMessage(std::current_exception());
        std::fprintf(stderr, "ZNmIncos: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    } catch (...) {
        // The handler itself failed: nothing more can be told to the host.
    }
}

// An export that shows a modal box (a failure, a question) runs the event loop, and the
// host may call the module again meanwhile. Such a call must not free or rebuild what the
// outer one is using: an unload or a resize waits for the outer call to end, a load is
// refused.
struct Deferred {
    bool unload = false;
    std::optional<std::pair<int32_t, int32_t>> size;
    std::optional<int32_t> height;
};
int g_depth = 0;
Deferred g_deferred;

// A form embedded by its native window is still a window to Qt, which knows nothing of
// the host's reparenting and would send it back to where it waited, off the screen, with
// the new size: it goes to the top-left corner of the host's area, where XEmbed puts it.
interface::TFrmNmIncos* PlacedForm() {
    interface::TFrmNmIncos* form = Objects().FrmNmIncosRef;
    if (form != nullptr && form->isWindow() && form->pos() != QPoint(0, 0)) form->move(0, 0);
    return form;
}

void RunDeferred() {
    const Deferred deferred = std::exchange(g_deferred, {});
    auto* form = deferred.size || deferred.height ? PlacedForm() : nullptr;
    if (form != nullptr && deferred.size) form->CambiarTamano(deferred.size->first, deferred.size->second);
    if (form != nullptr && deferred.height) form->CambiarAltura(*deferred.height);
    if (deferred.unload) {
        module::CheckNoRunGoing();
        module::UnloadModule();
    }
}

template <class R, class F>
R Guarded(R onFailure, F&& body) noexcept {
    ++g_depth;
    std::optional<R> result;
    try {
        result = body();
    } catch (...) {
        Report();
    }
    if (--g_depth == 0) {
        ++g_depth;  // what the deferred calls show is not a new way in either
        try {
            RunDeferred();
        } catch (...) {
            Report();
        }
        --g_depth;
    }
    return result ? *result : onFailure;
}

bool Reentered() {
    return g_depth > 0;
}

// A load failed: the application object the module made goes once the failure is told.
ZWindowHandle Loaded(ZWindowHandle handle) {
    if (handle == 0 && !module::ModuleLoaded()) module::ReleaseOwnApplication();
    return handle;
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
    if (Reentered()) {
        std::fputs("ZNmIncos: ZOpLoadDllW llamada durante otra llamada al módulo: se rechaza.\n", stderr);
        return 0;
    }
    return Loaded(Guarded(ZWindowHandle(0), [&] {
        const module::LoadArguments args{Text(pStProtocolo), Text(pStAliasCnx), Text(pStParSrv), Text(pStParUsu),
                                         Text(pStParPas),    Text(pStParEmp),   Text(pStParHpv), Text(pStVersionFecha)};
        return module::LoadModule(args);
    }));
}

ZNM_EXPORT ZWindowHandle ZNM_REGISTER ZOpLoadDll(intptr_t /*pHost*/, ZBStr pStProtocolo, ZBStr pStAliasCnx,
                                                 ZBStr pStParSrv, ZBStr pStParUsu, ZBStr pStParPas, ZBStr pStParEmp,
                                                 ZBStr pStParHpv, ZBStr pStVersionFecha) {
    if (Reentered()) {
        std::fputs("ZNmIncos: ZOpLoadDll llamada durante otra llamada al módulo: se rechaza.\n", stderr);
        return 0;
    }
    return Loaded(Guarded(ZWindowHandle(0), [&] {
        // Copies of the caller's strings, released on every way out; the password's is
        // overwritten first.
        using wide::WideString;
        const WideString protocolo = WideString::CopyOf(pStProtocolo);
        const WideString alias = WideString::CopyOf(pStAliasCnx);
        const WideString srv = WideString::CopyOf(pStParSrv);
        const WideString usu = WideString::CopyOf(pStParUsu);
        WideString pas = WideString::CopyOf(pStParPas);
        const util::ScopeGuard wipe([&pas] { pas.wipe(); });
        const WideString emp = WideString::CopyOf(pStParEmp);
        const WideString hpv = WideString::CopyOf(pStParHpv);
        const WideString version = WideString::CopyOf(pStVersionFecha);
        const module::LoadArguments args{protocolo.toQString(), alias.toQString(),  srv.toQString(),
                                         usu.toQString(),       pas.toQString(),    emp.toQString(),
                                         hpv.toQString(),       version.toQString()};
        return module::LoadModule(args);
    }));
}

ZNM_EXPORT void ZNM_REGISTER ZOpUnLoadDll(void) {
    if (Reentered()) {
        g_deferred.unload = true;
        return;
    }
    Guarded([] {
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
    if (Reentered()) {
        g_deferred.height = pInAltura;
        return;
    }
    Guarded([&] {
        if (auto* form = PlacedForm()) form->CambiarAltura(pInAltura);
    });
}

ZNM_EXPORT void ZNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAltura) {
    if (Reentered()) {
        g_deferred.size = std::pair(pInAncho, pInAltura);
        g_deferred.height.reset();  // the later size wins
        return;
    }
    Guarded([&] {
        if (auto* form = PlacedForm()) form->CambiarTamano(pInAncho, pInAltura);
    });
}

ZNM_EXPORT void ZNM_STDCALL CambiarTamanoW(ZHostStr pStAncho, ZHostStr pStAltura) {
    if (Reentered()) {
        // Converted now: the texts are the caller's only during the call.
        int32_t ancho = 0, altura = 0;
        if (util::TryStrToInt(wide::FromHostStr(pStAncho), ancho) &&
            util::TryStrToInt(wide::FromHostStr(pStAltura), altura)) {
            g_deferred.size = std::pair(ancho, altura);
            g_deferred.height.reset();
        }
        return;
    }
    Guarded([&] {
        // Both converted, the width first, before anything is resized.
        const int32_t ancho = SizeFromText(wide::FromHostStr(pStAncho));
        const int32_t altura = SizeFromText(wide::FromHostStr(pStAltura));
        if (auto* form = PlacedForm()) form->CambiarTamano(ancho, altura);
    });
}

}  // extern "C"
