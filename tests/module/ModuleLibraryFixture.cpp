#include "tests/module/ModuleLibraryFixture.h"

#include "db/DemoData.h"
#include "db/Schema.h"

#include <QDate>
#include <QSqlDatabase>
#include <stdexcept>

namespace zelvar::testing {

QString MakeDemoDatabase(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("zelvar-demo.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("module-demo"));
        db.setDatabaseName(path);
        if (!db.open()) throw std::runtime_error("cannot create the demo database");
        db::CreateSchema(db, data::DriverKind::SQLite);
        db::DemoOptions options;
        options.employeesPerCompany = 20;
        options.detailRowsPerDate = 200;
        db::GenerateDemoData(db, data::DriverKind::SQLite, options);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("module-demo"));
    return QStringLiteral("sqlite:") + path;
}

ZWindowHandle CallLoadW(const ModuleExports& exports, const LoadTexts& t) {
    const auto text = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    return exports.ZOpLoadDllW(0, text(t.protocolo), text(t.alias), text(t.server), text(t.user), text(t.password),
                               text(t.company), text(t.params), text(t.versionFecha));
}

}  // namespace zelvar::testing
