/*
 * Fills the table's function pointers by looking up each export by name in the given library; they
 * stay usable only while that library remains loaded.
 */
#include "module/ExportTable.h"

#include <QLibrary>
#include <type_traits>

namespace zelvar::module {

QString ExportTable::Resolve(QLibrary& library) {
    QString missing;
    const auto get = [&](auto& target, const char* name) {
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(library.resolve(name));
        // A miss does not stop the search: its pointer is left null, the first name is kept and
        // the remaining exports are still resolved.
        if (target == nullptr && missing.isEmpty()) missing = QString::fromLatin1(name);
    };
    get(ZOpLoadDllW, "ZOpLoadDllW");
    get(ZOpLoadDll, "ZOpLoadDll");
    get(ZOpUnLoadDll, "ZOpUnLoadDll");
    get(getServerGuidNet, "getServerGuidNet");
    get(getServerNameNet, "getServerNameNet");
    get(getServerPublicT, "getServerPublicT");
    get(getServerGuidNetW, "getServerGuidNetW");
    get(getServerNameNetW, "getServerNameNetW");
    get(getServerPublicTW, "getServerPublicTW");
    get(CambiarAltura, "CambiarAltura");
    get(CambiarTamano, "CambiarTamano");
    get(CambiarTamanoW, "CambiarTamanoW");
    return missing;
}

}  // namespace zelvar::module
