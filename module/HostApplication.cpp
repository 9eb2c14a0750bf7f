#include "module/HostApplication.h"

#include "util/Exceptions.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <memory>

namespace zelvar::module {

namespace {

// QApplication keeps references to these for its whole life.
int g_argc = 1;
char g_name[] = "ZNmIncos";
char* g_argv[] = {g_name, nullptr};

QApplication* g_ownApplication = nullptr;

// The watcher is a child of the application object, so it goes with it; its connections
// go with the watcher, so a library unloaded after ZOpUnLoadDll leaves no slot behind.
QPointer<QObject> g_watcher;
std::function<void(bool)> g_whenEnding;

// Whether QApplication can open a display here; creating it without one aborts the process.
QString DisplayProblem() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0).trimmed();
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool missing = platform.isEmpty()                 ? !x11 && !wayland
                         : platform == QLatin1String("xcb") ? !x11
                         : platform.startsWith(u"wayland")  ? !wayland
                                                            : false;
    if (!missing) return {};
    return QStringLiteral(
        "No hay pantalla para la forma de la interfaz contable: el proceso no tiene aplicación "
        "de ventanas y no hay DISPLAY ni WAYLAND_DISPLAY.");
}

void Ending(bool destroyed) {
    std::function<void(bool)> whenEnding = std::move(g_whenEnding);
    g_whenEnding = nullptr;
    if (g_watcher) {
        QObject::disconnect(g_watcher->parent(), nullptr, g_watcher, nullptr);
        g_watcher.clear();  // its parent deletes it
    }
    if (whenEnding) whenEnding(destroyed);
}

}  // namespace

void EnsureApplication() {
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing == nullptr) {
        const QString problem = DisplayProblem();
        if (!problem.isEmpty()) throw util::Exception(problem);
        g_ownApplication = new QApplication(g_argc, g_argv);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvar"));  // the boxes' title, as in the suite
        // The host decides when the process ends; closing the last message box must not
        // end the event loops it runs the module in.
        QApplication::setQuitOnLastWindowClosed(false);
        return;
    }
    if (qobject_cast<QApplication*>(existing) == nullptr)
        throw util::Exception(
            QStringLiteral("La aplicación del proceso no admite ventanas (no es una QApplication): el módulo no "
                           "puede crear la forma de la interfaz contable."));
    if (QThread::currentThread() != existing->thread())
        throw util::Exception(QStringLiteral(
            "El módulo se llamó desde un hilo que no es el de la interfaz de la aplicación; llámelo desde ese hilo."));
}

bool OwnsApplication() {
    return g_ownApplication != nullptr && QCoreApplication::instance() == g_ownApplication;
}

void ReleaseOwnApplication() noexcept {
    if (g_ownApplication == nullptr) return;
    StopWatchingApplication();
    delete std::exchange(g_ownApplication, nullptr);
}

void WatchApplicationEnd(std::function<void(bool)> whenEnding) {
    StopWatchingApplication();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    g_whenEnding = std::move(whenEnding);
    g_watcher = new QObject(app);
    // aboutToQuit comes while everything still works; destroyed is the last chance of a
    // host that never leaves exec() or never calls it.
    QObject::connect(app, &QCoreApplication::aboutToQuit, g_watcher, [] { Ending(false); });
    QObject::connect(app, &QObject::destroyed, g_watcher, [] { Ending(true); });
}

void StopWatchingApplication() noexcept {
    g_whenEnding = nullptr;
    delete g_watcher.data();
    g_watcher.clear();
}

bool CanShowMessageBoxes() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    return QGuiApplication::primaryScreen() != nullptr;
}

}  // namespace zelvar::module
