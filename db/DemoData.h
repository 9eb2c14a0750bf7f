#pragma once
// Demo data for the payroll accounting interface: companies, employees,
// contracts, payroll classes, accounting detail per process date, programs,
// countries and political divisions. The same options give the same rows.
#include "data/DriverKind.h"
#include "db/Schema.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace zelvar::db {

// A date (and company) whose detail row count differs from detailRowsPerDate.
struct DetailLoad {
    int company = 1;  // COD_EMPR
    QDate date;
    qint64 rows = 0;
};

struct DemoOptions {
    int companies = 2;          // COD_EMPR 1 .. companies
    QList<QDate> processDates;  // empty: DefaultProcessDates()
    int employeesPerCompany = 150;
    qint64 detailRowsPerDate = 3000;  // NM_DNCMO rows per company and process date
    QList<DetailLoad> detailLoads;    // overrides of detailRowsPerDate
    quint32 seed = 20240131;
    // The tables as CreateSchema made them: with SuiteSchema::Exact the rows carry only the
    // columns the suite's tables have (no audit columns, no program names).
    SuiteSchema schema = SuiteSchema::Demo;
    // Called now and then with the stage ("NM_DNCMO", ...) and the rows written so far.
    std::function<void(const QString& stage, qint64 done, qint64 total)> progress;
};

// The last day of the current month and of the three months before it, oldest first.
QList<QDate> DefaultProcessDates(const QDate& today = QDate::currentDate());

// Fills a freshly created schema (CreateSchema) in one transaction. Throws
// zelvar::util::EDatabaseError with the database's message; nothing stays
// written then.
void GenerateDemoData(QSqlDatabase& db, data::DriverKind kind, const DemoOptions& options);

// <suite root>/Datos/zelvar-demo.sqlite; the folder is created when missing.
QString DefaultDemoDatabasePath();

}  // namespace zelvar::db
