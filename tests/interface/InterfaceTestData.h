#pragma once
// Small hand-made payroll detail for the interface tests: companies, employees,
// contracts, payroll classes and accounting detail rows, written with plain statements.
#include "data/SDatabase.h"

#include <QString>

namespace zelvar::interface::testdata {

struct Detail {
    int company = 1;
    int employee = 1001;
    int ipro = 1;
    QString tipCont = QStringLiteral("N");
    QString account = QStringLiteral("2505");
    QString costCentre = QStringLiteral("12");  // SQL literal: "NULL" allowed
    QString nature = QStringLiteral("C");
    QString amount = QStringLiteral("100.00");
    QString adi3 = QStringLiteral("7");
    bool adi3Null = false;
    int payrollClass = 1;  // CAM_RELA
    QString thirdParty = QStringLiteral("90");
    QString date = QStringLiteral("2024-04-30");
};

// Schema (the suite's own tables inside a SuiteSchema instantiation), then per company: employees 1001-1003 with one
// contract each, payroll classes 1 "quincenal" and 2 "mensual".
void CreateBase(data::SDatabase& db, int companies = 2);
void Insert(data::SDatabase& db, const Detail& d);

}  // namespace zelvar::interface::testdata
