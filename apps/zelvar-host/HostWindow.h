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
    void CloseInterface();
    bool InterfaceOpen() const { return m_module->IsOpen(); }

    Workspace* workspace() const { return m_workspace; }
    // The module's form as embedded: the form itself, or the container of a foreign window.
    QWidget* EmbeddedForm() const { return m_embedded; }
    ModuleLibrary& Module() { return *m_module; }

protected:
    void closeEvent(QCloseEvent* event) override;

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
};

}  // namespace zelvar::apps
