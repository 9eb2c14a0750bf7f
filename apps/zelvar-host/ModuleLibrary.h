#pragma once
// The module's shared library as the host loads it: found, loaded with QLibrary, its
// exports resolved by name, and unloaded again.
#include "apps/zelvar-host/HostSession.h"
#include "module/ZNmIncos.h"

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

    // The other exports, for hosts that ask for them.
    ZOpLoadDllWProc zOpLoadDllW = nullptr;
    ZOpLoadDllProc zOpLoadDll = nullptr;
    ZOpUnLoadDllProc zOpUnLoadDll = nullptr;
    ZGetServerProc getServerGuidNet = nullptr;
    ZGetServerProc getServerNameNet = nullptr;
    ZGetServerProc getServerPublicT = nullptr;
    ZGetServerWProc getServerGuidNetW = nullptr;
    ZGetServerWProc getServerNameNetW = nullptr;
    ZGetServerWProc getServerPublicTW = nullptr;
    CambiarAlturaProc cambiarAltura = nullptr;
    CambiarTamanoProc cambiarTamano = nullptr;
    CambiarTamanoWProc cambiarTamanoW = nullptr;

private:
    template <class F>
    void Resolve(F& target, const char* name);

    QString m_path;
    QLibrary m_library;
    bool m_open = false;
};

}  // namespace zelvar::apps
