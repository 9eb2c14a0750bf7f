/*
 * Embeds a loadable module's form in the main window and decides when the module may be unloaded.
 * Opening loads the library, publishes the session and places the window behind the returned
 * handle in the workspace. Closing goes the other way: the form must agree to close and leave the
 * workspace before the library is unloaded. When it refuses, m_pending keeps what was asked, and
 * eventFilter resumes the closing once the form hides.
 */
#include "apps/zelvar-host/HostWindow.h"

#include "apps/zelvar-host/Workspace.h"
#include "framework/TApplication.h"
#include "framework/Ugnproce.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace zelvar::apps {

namespace {

const QString kTitle = QStringLiteral("Zelvar - GESTION ADMON. DE REC. HUMANOS");

}  // namespace

HostWindow::HostWindow(HostSession session, std::unique_ptr<ModuleLibrary> module, QWidget* parent)
    : QMainWindow(parent), m_session(std::move(session)), m_module(std::move(module)) {
    setObjectName(QStringLiteral("HostWindow"));
    m_workspace = new Workspace(this);
    setCentralWidget(m_workspace);
    // Resizes that arrive before a form is embedded are dropped by ForwardSize.
    m_workspace->Resized = [this] { ForwardSize(); };

    QMenu* archivo = menuBar()->addMenu(QStringLiteral("Arc&hivo"));  // "&Aceptar" of the form has the A
    // Guarded here because CloseInterface does not guard itself, while OpenInterface does.
    m_closeAction = archivo->addAction(QStringLiteral("&Cerrar Interfaz"), this,
                                       [this] { framework::Guarded(this, [this] { CloseInterface(); }); });
    archivo->addSeparator();
    QAction* salir = archivo->addAction(QStringLiteral("&Salir"), this, &QWidget::close);
    salir->setShortcut(QKeySequence::Quit);
    QMenu* nomina = menuBar()->addMenu(QStringLiteral("&Nómina"));
    m_openAction = nomina->addAction(QStringLiteral("&Interfaz Contable Quadrel"), this, [this] { OpenInterface(); });
    m_openAction->setObjectName(QStringLiteral("ActInterfazContable"));
    m_closeAction->setEnabled(false);

    // User and connection go in one arg call, so a "%3" inside the user name is not replaced by
    // the connection.
    statusBar()->showMessage(
        QStringLiteral("Empresa %1  ·  Usuario %2  ·  %3")
            .arg(m_session.company)
            .arg(m_session.user.isEmpty() ? QStringLiteral("-") : m_session.user, m_session.connection));
    UpdateTitle();
    resize(1100, 760);
}

HostWindow::~HostWindow() {
    // Members are destroyed before the base class deletes the child widgets, so the interface is
    // taken down while module and workspace both exist.
    CloseInterface();
    m_session.WipePassword();
}

bool HostWindow::OpenInterface() {
    bool opened = false;
    framework::Guarded(this, [&] {
        if (m_module->IsOpen() && m_embedded) {
            m_embedded->show();
            m_embedded->raise();
            opened = true;
            return;
        }
        m_module->Load();
        // The session the module reads besides its arguments.
        framework::Application().Tag = m_session.company;
        framework::gStCodiUsua = m_session.user;
        // The mask keeps 31 bits, so the process id never becomes a negative int32_t.
        framework::gInSessionID = int32_t(QCoreApplication::applicationPid() & 0x7fffffff);
        const ZWindowHandle handle = m_module->Open(m_session);
        if (handle == 0) {
            statusBar()->showMessage(QStringLiteral("No se pudo abrir la interfaz contable."), 10000);
            return;
        }
        Embed(handle);
        opened = true;
    });
    // Done after the guarded block, so the menu follows the module's state when opening failed as
    // well.
    m_closeAction->setEnabled(m_module->IsOpen());
    UpdateTitle();
    return opened;
}

void HostWindow::Embed(ZWindowHandle handle) {
    // A form of this process is reparented as it is; another toolkit's window is
    // wrapped in a container.
    QWidget* form = QWidget::find(WId(handle));
    if (form == nullptr) {
        m_foreign = QWindow::fromWinId(WId(handle));
        form = QWidget::createWindowContainer(m_foreign, m_workspace);
    } else {
        // setParent hides the widget, hence the show below; the event filter goes in later, so
        // this hiding is not taken for a close.
        form->setParent(m_workspace, Qt::Widget);
        form->setAutoFillBackground(true);  // its own background, not the workspace's
    }
    m_embedded = form;
    form->installEventFilter(this);
    form->move(0, 0);
    form->show();
    ForwardSize();
}

void HostWindow::ForwardSize() {
    if (!m_module->IsOpen() || !m_embedded) return;
    framework::Guarded(this, [this] {
        m_module->CambiarTamano(m_workspace->width(), m_workspace->height());
        // Only a foreign window's container is resized by the host; the module's own form is left
        // to CambiarTamano.
        if (m_foreign) m_embedded->resize(m_workspace->size());
    });
}

bool HostWindow::CloseInterface() {
    if (m_embedded && !m_foreign) {
        // Closing hides the form, and with the filter still in place that would schedule a second
        // CloseInterface.
        m_embedded->removeEventFilter(this);  // this close is ours
        if (!m_embedded->close()) {
            m_embedded->installEventFilter(this);
            // A pending window close is not downgraded: if the window was asked to close first, a
            // later menu request leaves Pending::Window.
            if (m_pending == Pending::None) m_pending = Pending::Interface;
            statusBar()->showMessage(QStringLiteral("La interfaz se cierra cuando termine el proceso."), 10000);
            return false;
        }
    }
    // Tested again because the QPointer turns null if closing destroyed the form.
    if (m_embedded) {
        m_embedded->removeEventFilter(this);
        m_embedded->hide();
        // The form belongs to the module, which frees it; only a container is ours.
        if (m_foreign) {
            delete m_embedded.data();
        } else {
            m_embedded->setParent(nullptr);
        }
    }
    m_embedded = nullptr;
    m_foreign = nullptr;
    // Comes after the form has left the workspace, since its code lives in the library being
    // unloaded.
    m_module->Unload();
    if (m_closeAction) m_closeAction->setEnabled(false);
    UpdateTitle();
    return true;
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    // The form closed itself (Cancelar, or the end of the run it was in when a close was
    // asked): the interface goes, and the window too when that was asked meanwhile. A
    // form hidden with the window is not closed.
    if (watched == m_embedded && event->type() == QEvent::Hide && m_embedded->isHidden()) {
        const Pending pending = std::exchange(m_pending, Pending::None);
        // Deferred to the event loop because the form is still inside its own hide event;
        // unloading now would remove code that is running.
        QTimer::singleShot(0, this, [this, pending] {
            if (pending == Pending::Window)
                close();
            else
                CloseInterface();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::UpdateTitle() {
    if (m_embedded && !m_foreign && !m_embedded->windowTitle().isEmpty())
        setWindowTitle(m_embedded->windowTitle());
    else
        setWindowTitle(kTitle);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (!CloseInterface()) {
        // Overrides the Pending::Interface that CloseInterface may just have set, so the whole
        // window closes once the form does.
        m_pending = Pending::Window;
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace zelvar::apps
