// The module's own statements, character for character, run on the schema of
// SQLite and PostgreSQL.
#include "db/DemoData.h"
#include "tests/db/DetailStatement.h"
#include "tests/db/SchemaDatabase.h"

#include <QDateTime>
#include <QSqlRecord>

namespace zelvar::db::testing {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QDate kProcessDate(2024, 4, 30);

// Ends the last line with a line break too, so a further condition can be appended as a line of
// its own.
QString Lines(const QStringList& lines) {
    return lines.join(kCrLf) + kCrLf;
}

// Makes NULL and an empty string look the same in the keys that the summed query test builds.
QString TextOrEmpty(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// The summed query around a WHERE clause cut from the detail query.
QString SummedQuery(const QString& whereClause) {
    // The columns are those of the detail query that do not identify an employee, so rows of
    // different employees can fall into one sum. The clause passed in already ends with a line
    // break, and the blank line that results means nothing to SQL.
    return Lines({"SELECT A.COD_IPRO, A.TIP_CONT,",
                  "   A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, SUM(A.VAL_TRAN) AS VAL_TRAN, A.CAM_ADI3, D.NOM_TNOM,",
                  "   A.COD_TERC", " FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D", whereClause,
                  " GROUP BY A.COD_IPRO, A.TIP_CONT,", "   A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.CAM_ADI3, D.NOM_TNOM,",
                  "   A.COD_TERC", " ORDER BY A.COD_IPRO, A.TIP_CONT,",
                  "          A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.CAM_ADI3,", "          A.COD_TERC"});
}

// Cuts from the first WHERE to the end of the text. This works because the word does not occur
// earlier in the detail statement and nothing but conditions follows it.
QString DetailWhere() {
    const QString detail = Lines(kDetailStatementLines);
    return detail.mid(detail.indexOf(QLatin1String("WHERE")));
}

// Fixture whose helpers insert just enough rows for the joins of the detail statement. The tests
// state exact counts and sums, so a change to AddPayroll has to be followed through each test that
// calls it.
class ModuleStatements : public SchemaTest {
protected:
    // Writes both the employee and the contract, since the detail statement joins the two and
    // drops a detail row that lacks either. The accented names show whether text survives the
    // round trip through the driver.
    void AddEmployee(int company, qint64 employee, const QString& contract, int payrollClass) {
        Run("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (:E, :P, 'MARÍA JOSÉ', 'PEÑA "
            "IBÁÑEZ')",
            {{":E", company}, {":P", employee}});
        Run("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, COD_CARG, COD_CENP, COD_AREA, COD_GPRO, "
            "COD_TNOM)"
            " VALUES (:E, :P, :N, 'A', 'AUXADM', 1, 100, 2, :T)",
            {{":E", company}, {":P", employee}, {":N", contract}, {":T", payrollClass}});
    }
    // Class codes are kept per company: code 1 can have one name in company 1 and another in
    // company 2, and the join compares the company as well.
    void AddClass(int company, int code, const QString& name) {
        Run("INSERT INTO NM_TNOMI (COD_EMPR, COD_TNOM, NOM_TNOM) VALUES (:E, :T, :N)",
            {{":E", company}, {":T", code}, {":N", name}});
    }
    // The amount is passed as text so that its decimals are not rounded through a double on the
    // way in. Cost centre and additional value are variants because a default QVariant() stores
    // NULL, which is a case of its own beside 0 and the empty string. The payroll class goes to
    // CAM_RELA, the column the statement joins to NM_TNOMI.
    void AddDetail(int company, qint64 employee, const QString& contract, const QString& account, QVariant costCentre,
                   const QString& nature, const QString& amount, QVariant additional, qint64 thirdParty,
                   const QDate& date = kProcessDate, int payrollClass = 1) {
        Run("INSERT INTO NM_DNCMO (COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN,"
            " VAL_TRAN, CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC)"
            " VALUES (:E, :P, :N, 1, 'N', :CU, :CC, :NA, :V, :AD, :R, :T, :F)",
            {{":E", company},
             {":P", employee},
             {":N", contract},
             {":CU", account},
             {":CC", costCentre},
             {":NA", nature},
             {":V", amount},
             {":AD", additional},
             {":R", payrollClass},
             {":T", thirdParty},
             {":F", DateValue(date)}});
    }

    // Two employees of company 1, one of company 2; two rows share one key.
    void AddPayroll() {
        AddClass(1, 1, "QUINCENAL");
        AddClass(2, 1, "MENSUAL");
        AddEmployee(1, 1020304050, "000001", 1);
        AddEmployee(1, 79111222, "000002", 1);
        AddEmployee(2, 43555666, "000001", 1);
        // This row and the next differ only in employee, contract and amount, none of which is a
        // grouping column, so they add up to 100.25 + 53.15 = 153.40.
        AddDetail(1, 1020304050, "000001", "250505", QVariant(), "C", "100.25", "7", 90);
        AddDetail(1, 79111222, "000002", "250505", QVariant(), "C", "53.15", "7", 90);
        AddDetail(1, 1020304050, "000001", "510506", 12, "D", "1234567.89", QVariant(), 1020304050);
        AddDetail(1, 79111222, "000002", "510506", 0, "D", "-0.50", "ABC", 79111222);
        AddDetail(2, 43555666, "000001", "510506", 10500, "D", "10.00", "", 43555666);
        // Dated March 30, so the date condition must leave it out. It joins in every other
        // respect.
        AddDetail(1, 79111222, "000002", "510506", 0, "D", "999.99", QVariant(), 79111222, kProcessDate.addMonths(-1));
        // A contract that does not exist: neither the grid nor the file may show it.
        AddDetail(1, 79111222, "999999", "510506", 0, "D", "5.00", QVariant(), 79111222);
    }
};

// Of the seven rows in AddPayroll, five are expected: the March row fails the date condition and
// the row with contract 999999 finds no partner. The row of company 2 does count, because this
// text has no company condition.
TEST_P(ModuleStatements, DetailQueryListsTheRowsOfTheDateWithEveryField) {
    AddPayroll();
    QSqlQuery query = Run(Lines(kDetailStatementLines), {{":PDTFEC_PROC", DateValue(kProcessDate)}});
    const QStringList expectedFields = {"NRO_CONT", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_IPRO",
                                        "TIP_CONT", "IND_ACTI", "COD_CARG", "COD_CENP", "COD_AREA",
                                        "COD_GPRO", "COD_TNOM", "COD_CUEN", "COD_CCOS", "NAT_TRAN",
                                        "VAL_TRAN", "CAM_ADI3", "NOM_TNOM", "COD_TERC"};
    QStringList fields;
    // PostgreSQL folds unquoted names to lower case, so the names are compared in upper case.
    // Their order matters as well, since the loop below reads values by position.
    for (int i = 0; i < query.record().count(); ++i) fields.append(query.record().fieldName(i).toUpper());
    EXPECT_EQ(fields, expectedFields);

    int rows = 0;
    QStringList names;
    while (query.next()) {
        ++rows;
        names.append(query.value(2).toString() + QLatin1Char('|') + query.value(3).toString());
        EXPECT_EQ(query.value(5).toString(), QStringLiteral("N"));  // CHAR(1) comes back unpadded
    }
    EXPECT_EQ(rows, 5);
    // The statement has no ORDER BY, but any row will do here because AddEmployee gives everyone
    // the same name. With no rows, value(0) yields an empty string and the check fails without a
    // crash.
    EXPECT_EQ(names.value(0), QStringLiteral("MARÍA JOSÉ|PEÑA IBÁÑEZ"));
}

// The five joined rows give four keys, because the two rows on account 250505 share one.
TEST_P(ModuleStatements, SummedQueryAddsEachKeyOnceInKeyOrder) {
    AddPayroll();
    QSqlQuery query = Run(SummedQuery(DetailWhere()), {{":PDTFEC_PROC", DateValue(kProcessDate)}});
    QStringList keys;
    QList<double> sums;
    while (query.next()) {
        // The key is account, cost centre, nature, additional value and third party. The first
        // group has a NULL cost centre, which is why two slashes meet in 250505//C/7/90.
        keys.append(QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(TextOrEmpty(query.value(2)), TextOrEmpty(query.value(3)), TextOrEmpty(query.value(4)),
                             TextOrEmpty(query.value(6)), TextOrEmpty(query.value(8))));
        sums.append(query.value(5).toDouble());
    }
    EXPECT_EQ(keys.size(), 4) << keys.join(QLatin1String(", ")).toStdString();
    // Stops here on an empty result, because first() must not be called on an empty list.
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), QStringLiteral("250505//C/7/90"));
    // The sums are read as doubles, so 153.40 is compared with a tolerance.
    EXPECT_NEAR(sums.first(), 153.40, 1e-9);
    // Within account 510506 the cost centres sort as numbers, 0, 12, 10500, which gives this order
    // of sums. Sorted as text, 10500 would come before 12.
    EXPECT_EQ(QString::number(sums.value(1), 'f', 2) + " " + QString::number(sums.value(2), 'f', 2) + " " +
                  QString::number(sums.value(3), 'f', 2),
              QStringLiteral("-0.50 1234567.89 10.00"));
}

TEST_P(ModuleStatements, SummedQueryKeepsTheConditionsAddedToTheDetail) {
    AddPayroll();
    // The clause already ends with a line break, so the extra condition starts on its own line and
    // lands before GROUP BY.
    const QString where = DetailWhere() + QStringLiteral("   AND UPPER(A.COD_CUEN) LIKE '5105%'") + kCrLf;
    // Counting over the summed query gives the number of keys. The condition drops account 250505
    // and leaves the three keys of 510506. The S names the derived table, which some databases
    // insist on.
    const QVariant rows = Scalar(QStringLiteral("SELECT COUNT(*) FROM (") + SummedQuery(where) + QStringLiteral(") S"),
                                 {{":PDTFEC_PROC", DateValue(kProcessDate)}});
    EXPECT_EQ(rows.toInt(), 3);
}

TEST_P(ModuleStatements, ErrorLogInsertCountAppendAndCleanUpRunUnchanged) {
    Run("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('ZNmIncos', 'Interfaz Contable Quadrel')");
    // The code is stored in mixed case and asked for in lower case, so the row is found only
    // through UPPER on both sides, and it comes back as stored.
    EXPECT_EQ(Scalar(Lines({"SELECT COD_PROG", "FROM GN_PROGR", "WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"}),
                     {{":PSTCODPROG", "znmincos"}})
                  .toString(),
              QStringLiteral("ZNmIncos"));

    const QString insert =
        Lines({" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ",
               "                       COD_EMPR, RMT_LOGP, COD_USUA, ", "                       COD_PROG, FEC_PROC, ",
               "                       RMT_THRD, TXT_ERRO  ", ", RMT_ERRO ", ") ",
               " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ",
               "         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ", "         :PST_COD_PROG, :PDT_FEC_PROC, ",
               "         :PIN_RMT_THRD, :PST_TXT_ERRO  ", ", :PIN_RMT_ERRO ", ") "});
    // Values are bound by name, so their order here need not follow the statement. The user is
    // stored with a trailing blank for the lookups below to cope with. An empty QTime with a valid
    // date means midnight.
    Run(insert, {{":PST_ACT_USUA", "Admin "},
                 {":PDT_ACT_HORA", DateTimeValue(QDateTime(kProcessDate, QTime(10, 5, 7)))},
                 {":PST_ACT_ESTA", "A"},
                 {":PSM_COD_EMPR", 1},
                 {":PIN_RMT_LOGP", 4711},
                 {":PST_COD_USUA", "Admin "},
                 {":PST_COD_PROG", "ZNmIncos"},
                 {":PDT_FEC_PROC", DateTimeValue(QDateTime(kProcessDate, QTime()))},
                 {":PIN_RMT_ERRO", 0},
                 {":PIN_RMT_THRD", 3},
                 {":PST_TXT_ERRO", "<b>90:</b>  primera"}});

    // The key of one thread's log entry, in upper case and without the trailing blank. It matches
    // the stored "Admin " only because the statements apply RTRIM and UPPER to the column.
    const QList<std::pair<QString, QVariant>> run = {{":PSM_COD_EMPR", 1},
                                                     {":PIN_RMT_LOGP", 4711},
                                                     {":PST_COD_USUA", "ADMIN"},
                                                     {":PST_COD_PROG", "ZNMINCOS"},
                                                     {":PIN_RMT_THRD", 3}};
    const QString count =
        Lines({"SELECT COUNT(COD_EMPR) AS CONTEO", "FROM GN_DLOGE", "WHERE COD_EMPR = :PSM_COD_EMPR",
               "  AND RMT_LOGP = :PIN_RMT_LOGP", "  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)",
               "  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)", "  AND RMT_THRD = :PIN_RMT_THRD"});
    EXPECT_EQ(Scalar(count, run).toInt(), 1);

    // Works on a copy, so the key list stays free of a parameter that the count statement does not
    // have.
    auto append = run;
    append.append({QStringLiteral(":PST_TXT_ERRO"), QVariant("segunda")});
    // Joins the new text to the old one with a line break between them, inside the database.
    // SQLite has no built-in CHR, so there the statement depends on the connection providing one.
    Run(Lines({" UPDATE GN_DLOGE SET ", " TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ",
               " WHERE COD_EMPR = :PSM_COD_EMPR ", "   AND RMT_LOGP = :PIN_RMT_LOGP ",
               "   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ",
               "   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ", "   AND RMT_THRD = :PIN_RMT_THRD "}),
        append);
    EXPECT_EQ(Scalar("SELECT TXT_ERRO FROM GN_DLOGE").toString(), QStringLiteral("<b>90:</b>  primera\r\nsegunda"));
    // The append must change the text alone: the error number and the user, trailing blank
    // included, stay as inserted.
    EXPECT_EQ(Scalar("SELECT RMT_ERRO FROM GN_DLOGE").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COD_USUA FROM GN_DLOGE").toString(), QStringLiteral("Admin "));

    // A condition that is never true returns no rows but still describes the columns, so the
    // layout can be read without any data.
    QSqlQuery cache =
        Run(Lines({"SELECT ACT_USUA, ACT_HORA, ACT_ESTA,", "COD_EMPR, RMT_LOGP, COD_USUA,",
                   "COD_PROG, FEC_PROC, RMT_ERRO,", "RMT_THRD, TXT_ERRO", "FROM GN_DLOGE", "WHERE 1 = 0"}));
    EXPECT_EQ(cache.record().count(), 11);
    EXPECT_FALSE(cache.next());

    // One row in each of the other two tables gives every delete below something to remove.
    Run("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, 4711, 'ADMIN', 'ZNmIncos')");
    Run("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, 4711, 'ADMIN', 'ZNmIncos')");
    // The same key without the thread number, so a delete clears the entries of all threads of the
    // session.
    const QList<std::pair<QString, QVariant>> session = {
        {":PSM_COD_EMPR", 1}, {":PIN_RMT_LOGP", 4711}, {":PST_COD_USUA", "ADMIN"}, {":PST_COD_PROG", "ZNMINCOS"}};
    for (const char* table : {"GN_DLOGE", "GN_LOGPR"})
        Run(QStringLiteral(" DELETE FROM %1  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
                           "AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
                           "(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ")
                .arg(QLatin1String(table)),
            session);
    // Kept apart from the loop because the process number column is RMT_IPRO here and the
    // statement does not trim the user or program.
    Run(" DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND        "
        "(UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ",
        {{":PSM_COD_EMPR", 1}, {":PIN_RMT_IPRO", 4711}, {":PST_COD_USUA", "admin"}, {":PST_COD_PROG", "znmincos"}});
    // None of the three counts can be negative, so a sum of 0 means that every table is empty.
    EXPECT_EQ(Scalar("SELECT (SELECT COUNT(*) FROM GN_DLOGE) + (SELECT COUNT(*) FROM GN_LOGPR) + "
                     "(SELECT COUNT(*) FROM GN_RGPRO)")
                  .toInt(),
              0);
}

TEST_P(ModuleStatements, ErrorNumberIsGivenByTheDatabaseWhenTheInsertLeavesItOut) {
    // The same insert as in the test above, but without RMT_ERRO in either the column list or the
    // values.
    const QString withoutNumber = Lines(
        {" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ",
         "                       COD_EMPR, RMT_LOGP, COD_USUA, ", "                       COD_PROG, FEC_PROC, ",
         "                       RMT_THRD, TXT_ERRO  ", ") ", " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ",
         "         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ", "         :PST_COD_PROG, :PDT_FEC_PROC, ",
         "         :PIN_RMT_THRD, :PST_TXT_ERRO  ", ") "});
    const QVariant now = DateTimeValue(QDateTime(kProcessDate, QTime(9, 0)));
    // An explicit 0 must be stored as it is and must not use up a generated number. The one value
    // bound to :H fills both date columns.
    Run("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, "
        "RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ADMIN', :H, 'A', 1, 7, 'ADMIN', 'ZNmIncos', :H, 0, 1, 'dada')",
        {{":H", now}});
    for (const char* text : {"uno", "dos"})
        Run(withoutNumber, {{":PST_ACT_USUA", "ADMIN"},
                            {":PDT_ACT_HORA", now},
                            {":PST_ACT_ESTA", "A"},
                            {":PSM_COD_EMPR", 1},
                            {":PIN_RMT_LOGP", 7},
                            {":PST_COD_USUA", "ADMIN"},
                            {":PST_COD_PROG", "ZNmIncos"},
                            {":PDT_FEC_PROC", now},
                            {":PIN_RMT_THRD", 1},
                            {":PST_TXT_ERRO", text}});
    QSqlQuery numbers = Run("SELECT TXT_ERRO, RMT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO");
    QStringList seen;
    while (numbers.next()) seen.append(numbers.value(0).toString() + "=" + numbers.value(1).toString());
    // Generated numbers start at 1 and follow the order of insertion, so the explicit 0 sorts
    // first.
    EXPECT_EQ(seen, (QStringList{"dada=0", "uno=1", "dos=2"}));
}

TEST_P(ModuleStatements, SequenceNumberAndFlagStatementsRunUnchanged) {
    const QString read =
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL)) ";
    // Put together from pieces, the table and column names being the parts that vary. Only the
    // company limits the maximum, not the session.
    const QString maximum = QStringLiteral(" SELECT MAX (") + "RMT_FLAG" + ") AS SECUENCIAL " + " FROM " + "GN_DLOGF" +
                            " WHERE (COD_EMPR = :P_COD_EMPR) ";
    // The insert names no columns, so it relies on the table having exactly these three in this
    // order: company, table name, highest number. UPPER normalises the name as it is stored.
    const QString insert = " INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ";
    const QString update =
        " UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL)) ";
    const QString flag =
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, "
        ":PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,             "
        "                       :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,           "
        "           :PSTTXT_FLAG ) ";

    // Without a stored row this query returns nothing at all, whereas the MAX query returns one
    // row holding NULL, which toInt() turns into 0.
    EXPECT_FALSE(Run(read, {{":P_COD_EMPR", 1}, {":P_NOM_TABL", "gn_dlogf"}}).next());
    EXPECT_EQ(Scalar(maximum, {{":P_COD_EMPR", 1}}).toInt(), 0);  // NULL: no flags yet

    const QVariant now = DateTimeValue(QDateTime(kProcessDate, QTime(11, 30)));
    // Posts a flag of session 4711. Only company, number and text vary, so the counts below depend
    // on nothing else.
    const auto postFlag = [&](int company, int number, const QString& text) {
        Run(flag, {{":PSTACT_USUA", "ADMIN"},
                   {":PDTACT_HORA", now},
                   {":PSTACT_ESTA", "A"},
                   {":PSMCOD_EMPR", company},
                   {":PINRMT_LOGP", 4711},
                   {":PSTCOD_USUA", "ADMIN"},
                   {":PSTCOD_PROG", "ZNmIncos"},
                   {":PDTFEC_PROC", DateTimeValue(QDateTime(kProcessDate, QTime()))},
                   {":PINRMT_FLAG", number},
                   {":PSTTXT_FLAG", text}});
    };
    postFlag(1, 57, "Iniciando Proceso...");
    postFlag(2, 90, "otra empresa");
    // Company 2 holds the higher number 90, so 57 shows that the maximum is taken within one
    // company.
    EXPECT_EQ(Scalar(maximum, {{":P_COD_EMPR", 1}}).toInt(), 57);

    Run(insert, {{":P_COD_EMPR", 1}, {":P_NOM_TABL", "gn_dlogf"}, {":P_RMT_MAXI", 58}});
    EXPECT_EQ(Scalar("SELECT NOM_TABL FROM GN_CORMT").toString(), QStringLiteral("GN_DLOGF"));
    // The name is given in yet another case and must still find the row stored as GN_DLOGF.
    // Otherwise the update would change nothing and the next read would return 58.
    Run(update, {{":P_RMT_MAXI", 59}, {":P_COD_EMPR", 1}, {":P_NOM_TABL", "Gn_DlogF"}});
    EXPECT_EQ(Scalar(read, {{":P_COD_EMPR", 1}, {":P_NOM_TABL", "gn_dlogf"}}).toInt(), 59);
    postFlag(1, 59, "Proceso terminado");
    // Flags 57 and 59. The one of company 2 has the same session number but is not counted.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_DLOGF WHERE COD_EMPR = 1 AND RMT_LOGP = 4711").toInt(), 2);
}

TEST_P(ModuleStatements, GeographyQueriesReadTheDemoDivisionsByLevel) {
    DemoOptions options;
    // One company and a handful of rows are enough, because this test looks only at the geography
    // tables.
    options.companies = 1;
    options.processDates = {kProcessDate};
    options.employeesPerCompany = 3;
    options.detailRowsPerDate = 10;
    GenerateDemoData(Db(), Kind(), options);

    QSqlQuery countries = Run("select * from gn_paise" + kCrLf);
    QStringList columns;
    for (int i = 0; i < countries.record().count(); ++i) columns.append(countries.record().fieldName(i).toLower());
    // The query selects every column, so this list also fixes the column order of the table. Names
    // are compared in lower case because the databases may report them differently.
    EXPECT_EQ(columns, (QStringList{"cod_pais", "nom_pais", "abr_pais", "ind_pais", "cod_mone", "act_usua", "act_hora",
                                    "act_esta"}));

    // Collects one column of a query. The position is passed in because each deeper level selects
    // one more code before the name: 2, 3, then 4.
    const auto names = [&](const QString& text, int nameColumn) {
        QStringList result;
        QSqlQuery query = Run(text + kCrLf);
        while (query.next()) result.append(query.value(nameColumn).toString());
        result.sort();
        return result;
    };
    // One table holds three levels, told apart by which codes are zero. A department has cod_mpio
    // 0, a municipality has cod_mpio above 0 and cod_loca 0, and a locality has cod_loca above 0.
    const QStringList departments = names("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0", 2);
    const QStringList municipalities =
        names("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0", 3);
    const QStringList localities =
        names("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0", 4);
    EXPECT_TRUE(departments.contains("ANTIOQUIA")) << departments.join(", ").toStdString();
    EXPECT_FALSE(departments.contains("MEDELLÍN")) << departments.join(", ").toStdString();
    EXPECT_TRUE(municipalities.contains("ITAGÜÍ")) << municipalities.join(", ").toStdString();
    // CHAPINERO belongs to a municipality and so has cod_mpio above 0 too. Only the cod_loca
    // condition keeps it out of this list.
    EXPECT_FALSE(municipalities.contains("CHAPINERO")) << municipalities.join(", ").toStdString();
    EXPECT_TRUE(localities.contains("CHAPINERO")) << localities.join(", ").toStdString();
}

ZELVAR_INSTANTIATE_SCHEMA_TESTS(ModuleStatements);

}  // namespace
}  // namespace zelvar::db::testing
