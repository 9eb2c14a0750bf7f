#pragma once
// The module's shared library as the host loads it: found, loaded with QLibrary, its
// exports resolved by name, and unloaded again.
#include "apps/zelvar-host/HostSession.h"
#include "module/ExportTable.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

namespace zelvar::apps {

class ModuleLibrary {
public:
    // path: the library file; empty for DefaultPath().
    explicit ModuleLibrary(QString path = {});
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Where the module is looked for: $ZELVAR_MODULE, then beside the host, then the
    // installed library folder, then the build tree.
    static QStringList CandidatePaths();
    static QString DefaultPath();
    const QString& Path() const { return m_path; }

    // Loads the library and resolves every export; raises util::Exception with a Spanish
    // message naming the file or the missing export.
    void Load();
    bool IsLoaded() const { return m_library.isLoaded(); }

    // ZOpLoadDllW with the session's values; 0 when the module refused (it has shown why).
    ZWindowHandle Open(const HostSession& session);
    bool IsOpen() const { return m_open; }
    void Close();   // ZOpUnLoadDll
    void Unload();  // closes, then unloads the library

    void CambiarTamano(int width, int height) const;

    // Every export, resolved by Load.
    const module::ExportTable& Exports() const { return m_exports; }

private:
    QString m_path;
    QLibrary m_library;
    module::ExportTable m_exports;
    bool m_open = false;
};

}  // namespace zelvar::apps
