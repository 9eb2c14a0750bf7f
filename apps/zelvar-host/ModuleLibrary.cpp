/*
 * Owns the module's library through its states: not loaded, loaded, and open with a form. Load
 * finds the file and fills the export table, Open calls through that table and records in m_open
 * whether the module gave a window, and Unload closes before it lets the library go. Failures to
 * load are thrown, while a refusal to open comes back as handle 0.
 */
#include "apps/zelvar-host/ModuleLibrary.h"

#include "util/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef ZELVAR_HOST_LIBDIR
// Relative to the parent of the host's folder: a host in /opt/app/bin looks in /opt/app/lib.
#define ZELVAR_HOST_LIBDIR "lib"
#endif
#ifndef ZELVAR_HOST_BUILD_MODULE_DIR
// Left empty, it adds no build tree to the candidates.
#define ZELVAR_HOST_BUILD_MODULE_DIR ""
#endif

namespace zelvar::apps {

namespace {

QString LibraryFileName() {
#if defined(_WIN32)
    return QStringLiteral("ZNmIncos.dll");
#elif defined(__APPLE__)
    return QStringLiteral("libZNmIncos.dylib");
#else
    return QStringLiteral("libZNmIncos.so");
#endif
}

}  // namespace

ModuleLibrary::ModuleLibrary(QString path) : m_path(path.isEmpty() ? DefaultPath() : std::move(path)) {}

ModuleLibrary::~ModuleLibrary() {
    Unload();
}

QStringList ModuleLibrary::CandidatePaths() {
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("ZELVAR_MODULE");
    if (!fromEnvironment.isEmpty()) paths << fromEnvironment;
    const QDir appDir(QCoreApplication::applicationDirPath());
    paths << appDir.filePath(LibraryFileName());
    paths << QDir::cleanPath(appDir.filePath(QStringLiteral("../") + QStringLiteral(ZELVAR_HOST_LIBDIR) +
                                             QLatin1Char('/') + LibraryFileName()));
    const QString buildDir = QStringLiteral(ZELVAR_HOST_BUILD_MODULE_DIR);
    if (!buildDir.isEmpty()) paths << QDir(buildDir).filePath(LibraryFileName());
    return paths;
}

// With no file found it still returns the first candidate, so Load's message can name a path. The
// list is never empty, since the path beside the host is added unconditionally.
QString ModuleLibrary::DefaultPath() {
    const QStringList paths = CandidatePaths();
    for (const QString& path : paths)
        if (QFileInfo::exists(path)) return path;
    return paths.front();
}

void ModuleLibrary::Load() {
    if (m_library.isLoaded()) return;
    if (!QFileInfo::exists(m_path))
        throw util::Exception(QStringLiteral("No se encontró el módulo de la interfaz contable (%1).")
                                  .arg(QDir::toNativeSeparators(m_path)));
    m_library.setFileName(m_path);
    if (!m_library.load())
        throw util::Exception(QStringLiteral("No se pudo cargar el módulo %1: %2")
                                  .arg(QDir::toNativeSeparators(m_path), m_library.errorString()));
    const QString missing = m_exports.Resolve(m_library);
    if (!missing.isEmpty()) {
        // Unloaded before throwing; otherwise the next Load would see a loaded library, return
        // early and leave Open with an incomplete table.
        m_library.unload();
        throw util::Exception(
            QStringLiteral("El módulo %1 no exporta %2.").arg(QDir::toNativeSeparators(m_path), missing));
    }
}

ZWindowHandle ModuleLibrary::Open(const HostSession& session) {
    Load();
    if (m_open) Close();
    // One argument carries both values, as in "1.0;dd/mm/yyyy".
    const QString versionFecha = session.clientVersion + QLatin1Char(';') + session.clientDate;
    const QString company = QString::number(session.company);
    // The pointer is good only while its QString lives unchanged, which is why company and
    // versionFecha are named locals and not temporaries in the call.
    const auto text = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    const ZWindowHandle handle = m_exports.ZOpLoadDllW(
        0, text(session.protocolo), text(session.connection), text(session.server), text(session.user),
        text(session.password), text(company), text(session.startupParameters), text(versionFecha));
    m_open = handle != 0;
    return handle;
}

void ModuleLibrary::Close() {
    if (!m_library.isLoaded()) return;
    m_exports.ZOpUnLoadDll();
    m_open = false;
}

void ModuleLibrary::Unload() {
    if (!m_library.isLoaded()) return;
    // Has to come first: the export pointers are dead once the library is unloaded.
    Close();
    m_library.unload();
}

void ModuleLibrary::CambiarTamano(int width, int height) const {
    if (m_open) m_exports.CambiarTamano(width, height);
}

}  // namespace zelvar::apps
