// The small demo database of the module's tests, for the C host: module_bare_host_db DIR
// prints the database's URL.
#include "tests/module/ModuleLibraryFixture.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    QTemporaryDir dir(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/db-XXXXXX"));
    dir.setAutoRemove(false);
    std::printf("%s\n", zelvar::testing::MakeDemoDatabase(dir).toLocal8Bit().constData());
    return 0;
}
