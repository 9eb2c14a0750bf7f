#pragma once
// The host's main window: a menu with the accounting interface, and a workspace in which
// the module's form is embedded by the window handle that the module returns. The
// workspace's size goes to the module through CambiarTamano; closing the window (or the
// interface) unloads the module.
#include "apps/zelvar-host/HostSession.h"
#include "apps/zelvar-host/ModuleLibrary.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QWindow;

namespace zelvar::apps {

class Workspace;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(HostSession session, std::unique_ptr<ModuleLibrary> module, QWidget* parent = nullptr);
    ~HostWindow() override;

    // Loads the module and embeds its form; false when it could not (the reason has been
    // shown). A second call while open brings the form back.
    bool OpenInterface();
    // Asks the form to close first; false while it refuses (a run is going: it asks the
    // user to stop), and the unload follows once the form has closed.
    bool CloseInterface();
    bool InterfaceOpen() const { return m_module->IsOpen(); }

    Workspace* workspace() const { return m_workspace; }
    // The module's form as embedded: the form itself, or the container of a foreign window.
    QWidget* EmbeddedForm() const { return m_embedded; }
    ModuleLibrary& Module() { return *m_module; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Embed(ZWindowHandle handle);
    void ForwardSize();
    void UpdateTitle();

    HostSession m_session;
    std::unique_ptr<ModuleLibrary> m_module;
    Workspace* m_workspace = nullptr;
    QPointer<QWidget> m_embedded;
    QWindow* m_foreign = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_closeAction = nullptr;
    enum class Pending { None, Interface, Window };
    Pending m_pending = Pending::None;  // what to close once the form has closed
};

}  // namespace zelvar::apps
