#include "module/ModuleState.h"

#include "framework/TApplication.h"
#include "framework/TComponent.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "module/HostApplication.h"
#include "progress/TFrmInfoP50.h"
#include "util/Exceptions.h"

#include <QApplication>

namespace zelvar::module {

ModuleObjects& Objects() {
    static ModuleObjects* const objects = new ModuleObjects;
    return *objects;
}

namespace {

// The application object ends with the module loaded (a host that never unloads): the
// objects go now. Once it is destroyed its styles and fonts are gone and a widget cannot
// be freed any more: the widgets are then left to the system, the rest is freed.
void ApplicationEnding(bool destroyed) {
    ModuleObjects& m = Objects();
    if (m.FrmNmIncosRef != nullptr && m.FrmNmIncosRef->EnProceso()) return;  // its frames are still on the stack
    if (destroyed) {
        m.FrmNmIncosRef = nullptr;
        (void)m.FrmInfoP50.release();
        (void)m.FrmNmIncos.release();
    }
    UnloadModule();
}

// Shown, so that its native window paints as soon as the host maps or embeds it, but
// outside the screen and unmanaged, so that nothing appears before the host places it. A
// Qt host that takes the widget as its child reparents it as usual.
void ShowForm(ModuleObjects& m) {
    m.FrmNmIncos->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    m.FrmNmIncos->setAttribute(Qt::WA_ShowWithoutActivating);
    m.FrmNmIncos->move(-32000, -32000);
    m.FrmNmIncos->show();
}

}  // namespace

bool ModuleLoaded() {
    return Objects().FrmNmIncosRef != nullptr;
}

void CheckNoRunGoing() {
    interface::TFrmNmIncos* form = Objects().FrmNmIncosRef;
    if (form == nullptr) return;
    // A modal box or dialog runs its own event loop, and the handler that opened it is
    // further down this call stack, as a run is. A Qt host's windows are blocked meanwhile;
    // another toolkit's are not.
    if (!form->EnProceso() && QApplication::activeModalWidget() != nullptr)
        throw util::Exception(
            QStringLiteral("Una ventana de la interfaz contable espera respuesta: el módulo se "
                           "descarga cuando se cierre."));
    if (!form->EnProceso()) return;
    // The run's frames are further down this call stack: freeing the form now would pull
    // it from under them. The form asks the user to stop and closes when the run ends.
    form->close();
    throw util::Exception(
        QStringLiteral("El proceso de la interfaz contable está en curso: el módulo se descarga cuando termine."));
}

ZWindowHandle LoadModule(const LoadArguments& args) {
    CheckNoRunGoing();
    FreeObjects();  // a second load replaces the objects of the first
    EnsureApplication();
    StoreSessionGlobals(args);

    ModuleObjects& m = Objects();
    try {
        TakeSessionFromArguments();
        m.DtmGnLibre = std::make_unique<TDtmGnLibre>();
        m.DtmGnLibreComponent =
            std::make_unique<framework::TComponent>(QStringLiteral("DtmGnLibre"), &framework::Application());
        m.DtmGnLibreComponent->AddDataSet(m.DtmGnLibre->CdsRptErrores);
        m.DtmGnLibreComponent->AddDataSet(m.DtmGnLibre->CdsRptErrorAux);
        m.DtmNmIncos = std::make_unique<interface::TDtmNmIncos>(*m.DtmGnLibre, nullptr);
        m.DtmNmIncosComponent =
            std::make_unique<framework::TComponent>(QStringLiteral("DtmNmIncos"), &framework::Application());
        m.DtmNmIncosComponent->AddDataSet(m.DtmNmIncos->QryNmIncos);  // the form takes it over as its grid's
        m.DtmNmIncosComponent->AddDataSet(m.DtmNmIncos->QryProceso);
        m.DtmNmIncos->SetCodigoEmpresa(framework::Application().CodigoEmpresa());
        m.FrmNmIncos = std::make_unique<interface::TFrmNmIncos>(*m.DtmGnLibre, *m.DtmNmIncos);
        m.FrmInfoP50 = std::make_unique<progress::TFrmInfoP50>();
        m.FrmInfoP50->hide();
        m.FrmNmIncosRef = m.FrmNmIncos.get();

        m.Connection = std::make_unique<SessionConnection>();
        m.Connection->Connect(m.FrmNmIncosRef->DCOMCnction, m.DtmGnLibre->DBGnLibre);
        m.DtmNmIncos->SetRemoteServer(&m.FrmNmIncosRef->DCOMCnction);
        m.FrmNmIncosRef->SetProgressWindow(m.FrmInfoP50.get());
        ShowForm(m);
        WatchApplicationEnd(&ApplicationEnding);
        return ZWindowHandle(m.FrmNmIncosRef->winId());
    } catch (...) {
        FreeObjects();          // the application object stays until the failure has been told
        WipeSessionPassword();  // also when the failure came before any object
        throw;
    }
}

void UnloadModule() noexcept {
    FreeObjects();
    ReleaseOwnApplication();
}

void FreeObjects() noexcept {
    ModuleObjects& m = Objects();
    const bool any = m.FrmInfoP50 || m.FrmNmIncos || m.DtmNmIncos || m.DtmGnLibre || m.Connection ||
                     m.DtmGnLibreComponent || m.DtmNmIncosComponent;
    m.FrmNmIncosRef = nullptr;
    if (m.FrmInfoP50) m.FrmInfoP50.reset();
    if (m.FrmNmIncos) {
        m.FrmNmIncos->close();
        m.FrmNmIncos.reset();
    }
    m.DtmNmIncosComponent.reset();
    if (m.DtmNmIncos) m.DtmNmIncos.reset();
    m.DtmGnLibreComponent.reset();
    if (m.DtmGnLibre) m.DtmGnLibre.reset();
    m.Connection.reset();  // after the form: its connection serves from this database
    if (any) WipeSessionPassword();
    GiveBackSessionFromArguments();
    StopWatchingApplication();
}

}  // namespace zelvar::module
