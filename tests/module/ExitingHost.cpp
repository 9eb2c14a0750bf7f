// A Qt host that ends without ZOpUnLoadDll in the common way std::exit(app.exec()): the
// application object on main's stack is never destroyed, and the process must still end
// cleanly, the module's objects freed while the application could free them.
#include "tests/module/ModuleLibraryFixture.h"

#include <QApplication>
#include <QLibrary>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    zelvar::testing::LoadTexts texts;
    texts.alias = zelvar::testing::MakeDemoDatabase(dir);
    QLibrary library(QStringLiteral(ZNMINCOS_LIBRARY_PATH));
    zelvar::testing::ModuleExports exports;
    if (!library.load() || !exports.Resolve(library).isEmpty()) return 3;
    if (zelvar::testing::CallLoadW(exports, texts) == 0) return 4;
    exports.CambiarTamano(800, 600);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    std::exit(app.exec());
}
