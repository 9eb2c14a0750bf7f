/*
 * Builds the data the interface tests run on by sending SQL text to the test database. CreateBase
 * has to come first, as it makes the tables that Insert later adds detail rows to.
 */
#include "tests/interface/InterfaceTestData.h"

#include "db/Schema.h"
#include "tests/support/TestDatabases.h"

namespace zelvar::interface::testdata {

namespace {

// Doubles single quotes so that the text stays one SQL literal: a'b becomes 'a''b'.
QString Quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

}  // namespace

void CreateBase(data::SDatabase& db, int companies) {
    db::CreateSchema(db.SqlDatabase(), db.Kind(),
                     testing::OnSuiteSchema() ? db::SuiteSchema::Exact : db::SuiteSchema::Demo,
                     !testing::OnSuiteSchema());
    for (int c = 1; c <= companies; ++c) {
        for (int e = 1001; e <= 1003; ++e) {
            db.ExecSQL(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) "
                                      "VALUES (%1, %2, 'NOMBRE %2', 'APELLIDO %2')")
                           .arg(c)
                           .arg(e));
            // The contract number is "C" plus the employee number. Insert builds it the same way,
            // and the detail joins its contract through it, so the two must stay in step.
            db.ExecSQL(
                QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, COD_CARG, COD_CENP, "
                               "COD_AREA, COD_GPRO, COD_TNOM) VALUES (%1, %2, 'C%2', 'A', 'CAR1', 1, 10, 1, 1)")
                    .arg(c)
                    .arg(e));
        }
        db.ExecSQL(
            QStringLiteral("INSERT INTO NM_TNOMI (COD_EMPR, COD_TNOM, NOM_TNOM) VALUES (%1, 1, 'quincenal')").arg(c));
        db.ExecSQL(
            QStringLiteral("INSERT INTO NM_TNOMI (COD_EMPR, COD_TNOM, NOM_TNOM) VALUES (%1, 2, 'mensual')").arg(c));
    }
}

// Each arg call fills the lowest placeholders still open, so the arguments must keep the column
// order. Cost centre, amount and third party go in unquoted, which lets a test pass NULL or a
// quoted text.
void Insert(data::SDatabase& db, const Detail& d) {
    db.ExecSQL(
        QStringLiteral("INSERT INTO NM_DNCMO (COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, "
                       "NAT_TRAN, VAL_TRAN, CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC) "
                       "VALUES (%1, %2, 'C%2', %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
            .arg(d.company)
            .arg(d.employee)
            .arg(d.ipro)
            .arg(Quoted(d.tipCont), Quoted(d.account), d.costCentre, Quoted(d.nature), d.amount,
                 d.adi3Null ? QStringLiteral("NULL") : Quoted(d.adi3))
            .arg(d.payrollClass)
            .arg(d.thirdParty, Quoted(d.date)));
}

}  // namespace zelvar::interface::testdata
