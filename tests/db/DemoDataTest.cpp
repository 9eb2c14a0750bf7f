// The demo data: what it holds, that it joins, and that a seed gives the same rows.
#include "db/DemoData.h"
#include "db/DemoPayroll.h"
#include "db/Schema.h"
#include "tests/db/SchemaDatabase.h"
#include "util/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

namespace zelvar::db::testing {
namespace {

// Small data sets are generated into a fresh database and then counted, joined and hashed to see
// what was stored. The DemoData cases run on each database kind the suite is instantiated for,
// while the DemoDates and DemoPeople cases need no database. SmallOptions fixes the sizes from
// which the expected counts follow, and DetailDigest reduces the detail table to one value, so
// that two loads can be compared. A case that loads twice recreates the schema in between, since a
// load expects empty tables.
const QDate kMarch(2024, 3, 31);
const QDate kApril(2024, 4, 30);
const QDate kJune(2024, 6, 30);

// With the two companies the generator makes, these sizes give 2 * 40 = 80 employees and 2 * 3 *
// 300 = 1800 detail rows. Tests that need other amounts change their own copy.
DemoOptions SmallOptions() {
    DemoOptions options;
    options.processDates = {kMarch, kApril, kJune};
    options.employeesPerCompany = 40;
    options.detailRowsPerDate = 300;
    return options;
}

class DemoData : public SchemaTest {
protected:
    int Count(const QString& text) { return Scalar(text).toInt(); }

    // Sorting by all thirteen selected columns makes the hash independent of the order in which
    // rows were stored; rows that still tie are identical. The amount is hashed as whole cents, so
    // 153.40 enters as 15340 and not in a driver's own decimal format. A column left out of the
    // query can change without changing the digest.
    QByteArray DetailDigest() {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QSqlQuery query =
            Run("SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS,"
                " NAT_TRAN, CAST(VAL_TRAN * 100 AS INTEGER), CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC"
                " FROM NM_DNCMO ORDER BY 1, 13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
        // The bar after each value keeps neighbours apart: without it, 1 followed by 23 would hash
        // like 12 followed by 3. A null text and an empty one add the same bytes.
        while (query.next())
            for (int i = 0; i < 13; ++i) hash.addData((query.value(i).toString() + QLatin1Char('|')).toUtf8());
        return hash.result().toHex();
    }
};

TEST_P(DemoData, FillsEveryTableTheInterfaceReads) {
    GenerateDemoData(Db(), Kind(), SmallOptions());

    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_EMPRE WHERE BMP_REPO IS NOT NULL AND NIT_EMPR IS NOT NULL"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG = 'ZNmIncos'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BI_EMPLE"), 80);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NM_DNCMO"), 2 * 3 * 300);
    // Three class names in each of two companies.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NM_TNOMI WHERE NOM_TNOM IN ('QUINCENAL', 'MENSUAL', 'SEMANAL')"), 6);
    EXPECT_GT(Count("SELECT COUNT(*) FROM gn_paise WHERE cod_pais > 0"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM gn_divip WHERE cod_loca > 0"), 0);

    // Every detail row joins its employee, contract and payroll class.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D"
                    " WHERE A.COD_EMPR = C.COD_EMPR AND A.COD_EMPL = C.COD_EMPL AND A.NRO_CONT = C.NRO_CONT"
                    " AND B.COD_EMPR = C.COD_EMPR AND B.COD_EMPL = C.COD_EMPL"
                    " AND D.COD_EMPR = C.COD_EMPR AND D.COD_TNOM = A.CAM_RELA"),
              2 * 3 * 300);
}

TEST_P(DemoData, DetailCoversTheCasesTheFileTreatsApart) {
    DemoOptions options = SmallOptions();
    options.detailRowsPerDate = 1500;  // more than one round: adjustments too
    GenerateDemoData(Db(), Kind(), options);

    const QString where = QStringLiteral("SELECT COUNT(*) FROM NM_DNCMO WHERE ");
    // Each condition has to match at least one row, or that case would go untested by whatever
    // runs on the demo data. The last one finds amounts with cents: 153.40 gives 15340 against
    // 15300, while a whole amount gives equal sides.
    for (const char* condition : {"COD_CCOS IS NULL",
                                  "COD_CCOS = 0",
                                  "COD_CCOS > 9999",
                                  "COD_CCOS BETWEEN 1 AND 9999",
                                  "NAT_TRAN = 'D'",
                                  "NAT_TRAN = 'C'",
                                  "COD_IPRO = 1",
                                  "COD_IPRO = 2",
                                  "COD_IPRO = 3",
                                  "COD_IPRO = 4",
                                  "VAL_TRAN < 0",
                                  "VAL_TRAN = 0",
                                  "CAM_ADI3 IS NULL",
                                  "CAM_ADI3 = ''",
                                  "LENGTH(CAM_ADI3) = 1",
                                  "LENGTH(CAM_ADI3) = 2",
                                  "LENGTH(CAM_ADI3) = 3",
                                  "TIP_CONT = 'A'",
                                  "COD_CUEN LIKE '7205%'",
                                  "CAM_RELA = 4",
                                  "VAL_TRAN * 100 <> CAST(VAL_TRAN AS INTEGER) * 100"})
        EXPECT_GT(Count(where + QLatin1String(condition)), 0) << condition;
    // The opposite check: no row may fall outside these limits. A null CAM_ADI3 has a null length,
    // which does not satisfy the comparison, so those rows are not counted here.
    EXPECT_EQ(Count(where + "LENGTH(CAM_ADI3) > 3 OR LENGTH(COD_CUEN) <> 6 OR NAT_TRAN NOT IN ('D', 'C')"), 0);
}

TEST_P(DemoData, SameSeedGivesTheSameRowsAndAnotherSeedOthers) {
    GenerateDemoData(Db(), Kind(), SmallOptions());
    const QByteArray first = DetailDigest();

    // Clears the first load; otherwise the second would collide with its rows, as
    // FailedLoadLeavesNothingBehind shows for GN_PROGR.
    CreateSchema(Db(), Kind());
    GenerateDemoData(Db(), Kind(), SmallOptions());
    EXPECT_EQ(DetailDigest(), first);

    CreateSchema(Db(), Kind());
    DemoOptions other = SmallOptions();
    other.seed += 1;
    GenerateDemoData(Db(), Kind(), other);
    EXPECT_NE(DetailDigest(), first);
}

// The suite's own tables lack the demo's audit columns: the same options give the same detail.
TEST_P(DemoData, FillsTheSuiteSchemaWithTheSameRows) {
    GenerateDemoData(Db(), Kind(), SmallOptions());
    const QByteArray demo = DetailDigest();

    CreateSchema(Db(), Kind(), SuiteSchema::Exact, false);
    DemoOptions options = SmallOptions();
    // Has to agree with the schema just created. The digests can be compared because DetailDigest
    // reads only columns that both schemas have.
    options.schema = SuiteSchema::Exact;
    GenerateDemoData(Db(), Kind(), options);
    EXPECT_EQ(DetailDigest(), demo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BI_EMPLE"), 80);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG = 'ZNmIncos'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_EMPRE WHERE BMP_REPO IS NOT NULL"), 2);
}

TEST_P(DemoData, DetailLoadsSetTheRowsOfOneCompanyAndDate) {
    DemoOptions options = SmallOptions();
    options.processDates = {kMarch, kApril};
    options.detailRowsPerDate = 50;
    // The first load replaces the 50 rows of company 1 in April with 2500. The second names a date
    // outside processDates, so June exists for company 2 alone.
    options.detailLoads = {{1, kApril, 2500}, {2, kJune, 70}};
    qint64 reported = 0;
    options.progress = [&](const QString& stage, qint64 done, qint64 total) {
        if (stage == QLatin1String("NM_DNCMO")) {
            // The total is known from the first report on: 50 + 2500 for company 1 and 50 + 50 +
            // 70 for company 2, 2720 in all. Only the last value of done is kept, and it must
            // reach that total.
            EXPECT_EQ(total, 50 + 2500 + 50 + 50 + 70);
            reported = done;
        }
    };
    GenerateDemoData(Db(), Kind(), options);

    QSqlQuery query =
        Run("SELECT COD_EMPR, FEC_PROC, COUNT(*) FROM NM_DNCMO GROUP BY COD_EMPR, FEC_PROC"
            " ORDER BY COD_EMPR, FEC_PROC");
    QStringList counts;
    while (query.next())
        counts.append(QStringLiteral("%1 %2 %3")
                          .arg(query.value(0).toInt())
                          .arg(query.value(1).toDate().toString(Qt::ISODate))
                          .arg(query.value(2).toInt()));
    // Company 1 has no June line because grouping yields nothing for a date without rows.
    EXPECT_EQ(counts, (QStringList{"1 2024-03-31 50", "1 2024-04-30 2500", "2 2024-03-31 50", "2 2024-04-30 50",
                                   "2 2024-06-30 70"}));
    EXPECT_EQ(reported, 2720);
}

TEST_P(DemoData, ReplacingTheSchemaEmptiesTheTables) {
    GenerateDemoData(Db(), Kind(), SmallOptions());
    CreateSchema(Db(), Kind());
    for (const QString& table : ModuleTables())
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + table), 0) << table.toStdString();
}

TEST_P(DemoData, FailedLoadLeavesNothingBehind) {
    Run("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNmIncos')");  // the load's own row then collides
    EXPECT_THROW(GenerateDemoData(Db(), Kind(), SmallOptions()), util::EDatabaseError);
    // The row left is the one inserted above, not one from the load.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_PROGR"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NM_DNCMO"), 0);
}

ZELVAR_INSTANTIATE_SCHEMA_TESTS(DemoData);

TEST(DemoDates, DefaultsAreTheLastDaysOfThisMonthAndTheThreeBefore) {
    // The month's last day is used even when it lies after the given date. The example crosses a
    // year end and a leap February, and the list runs from oldest to newest, so its last entry is
    // the current month.
    EXPECT_EQ(DefaultProcessDates(QDate(2024, 3, 5)),
              (QList<QDate>{QDate(2023, 12, 31), QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31)}));
}

TEST(DemoDates, DefaultDatabaseLivesUnderTheSuiteRoot) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray previous = qgetenv("ZELVAR_ROOT");
    qputenv("ZELVAR_ROOT", root.path().toLocal8Bit());
    const QString path = DefaultDemoDatabasePath();
    // The variable belongs to the whole process, so it is put back once the path is computed,
    // before later tests can read the temporary folder from it.
    if (previous.isEmpty())
        qunsetenv("ZELVAR_ROOT");
    else
        qputenv("ZELVAR_ROOT", previous);
    EXPECT_EQ(path, root.filePath("Datos/zelvar-demo.sqlite"));
    // Asking for the path also creates its folder; the test never makes it.
    EXPECT_TRUE(QDir(root.filePath("Datos")).exists());
}

TEST(DemoPeople, EmployeesAreUniqueAndFitTheirColumns) {
    const QList<demo::Employee> employees = demo::MakeEmployees(7, 2, 5000);
    QSet<qint64> ids;
    for (const demo::Employee& e : employees) {
        // The set drops repeats, so one shared id among the 5000 employees would leave it smaller.
        ids.insert(e.id);
        EXPECT_LE(e.names.size(), 25) << e.names.toStdString();
        EXPECT_LE(e.surnames.size(), 40) << e.surnames.toStdString();
        EXPECT_LE(e.previousContract.size(), 12);
        EXPECT_LE(e.position.size(), 6);
    }
    EXPECT_EQ(ids.size(), 5000);
}

TEST(DemoPeople, AmountTextIsExactWithTwoDecimals) {
    EXPECT_EQ(demo::AmountText(15340), QStringLiteral("153.40"));
    // The case where the sign is easily lost: the whole part of -50 cents is 0, which carries no
    // minus of its own.
    EXPECT_EQ(demo::AmountText(-50), QStringLiteral("-0.50"));
    EXPECT_EQ(demo::AmountText(0), QStringLiteral("0.00"));
    EXPECT_EQ(demo::AmountText(123456789012345), QStringLiteral("1234567890123.45"));
}

}  // namespace
}  // namespace zelvar::db::testing
