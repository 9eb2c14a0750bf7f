// A small demo database for the GTK host's run: gtk_host_demo_db PATH.
#include "db/DemoData.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <cstdio>

// Fills the SQLite file named by its one argument with a schema and demo rows, 20 employees per
// company; it returns 2 on wrong usage and 1 when the database does not open.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: gtk_host_demo_db ARCHIVO\n");
        return 2;
    }
    {
        // The inner block ends this handle's life before removeDatabase, which warns about a
        // connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        if (!db.open()) return 1;
        zelvar::db::CreateSchema(db, zelvar::data::DriverKind::SQLite);
        zelvar::db::DemoOptions options;
        options.employeesPerCompany = 20;
        options.detailRowsPerDate = 300;
        zelvar::db::GenerateDemoData(db, zelvar::data::DriverKind::SQLite, options);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    return 0;
}
