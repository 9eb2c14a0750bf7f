#pragma once
// The module's built shared library, loaded as a host loads it, on a demo database of
// its own; the application object's handler collects what the exports report.
#include "module/ExportTable.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zelvar::testing {

using ModuleExports = module::ExportTable;

// A small demo database (schema and rows) in a temporary folder; its URL.
QString MakeDemoDatabase(const QTemporaryDir& dir);

// The arguments as a host passes them to ZOpLoadDllW.
struct LoadTexts {
    QString protocolo = QStringLiteral("LOCAL");
    QString alias;
    QString server = QStringLiteral("srv-nomina");
    QString user = QStringLiteral("NOMINA");
    QString password = QStringLiteral("Clave-Secreta-7");
    QString company = QStringLiteral("1");
    QString params;
    QString versionFecha = QStringLiteral("7.2.1;24/12/2026");
};
ZWindowHandle CallLoadW(const ModuleExports& exports, const LoadTexts& texts);

}  // namespace zelvar::testing
