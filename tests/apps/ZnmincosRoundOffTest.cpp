// Posting to a ledger that takes one balanced voucher per file: the round-off line and the
// month-end run for several companies, as a script runs them.
#include "tests/apps/ZnmincosRun.h"

#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace zelvar {
namespace {

using interface::testdata::Detail;
using testing::Has;
using testing::ReadAll;
using testing::Result;
using testing::RunZnmincos;
using testing::UrlOf;

// Whole units of the file's debits minus its credits, read off fields 6 and 7.
qint64 FileDifference(const QByteArray& file) {
    // Positive when debits are larger, negative when credits are, as in the program's own summary.
    // Input without a valid line gives 0.
    qint64 difference = 0;
    for (const QByteArray& line : file.split('\n')) {
        // Trimming removes the CR left by the split. A trailing separator stays, so a line whose
        // last field is empty still has 15 fields.
        const QList<QByteArray> fields = line.trimmed().split('|');
        // Skips the empty piece after the last line end.
        if (fields.size() != 15) continue;
        const qint64 amount = fields[6].toLongLong();
        // Nature 1 is a debit and adds; the other lines subtract. The three detail lines of the
        // tests give 50 + 50 - 101 = -1.
        difference += fields[5] == "1" ? amount : -amount;
    }
    return difference;
}

// Gives each test a database and a folder of its own and runs the real program on them. The tests
// insert details whose exact amounts balance while the rounded ones do not, then compare the file,
// the summary and the exit code.
class ZnmincosRoundOffTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The base SetUp may skip the test, but that ends only the base function; the lines below
        // need its database.
        if (IsSkipped()) return;
        interface::testdata::CreateBase(Db());
        m_out = m_root.filePath(QStringLiteral("out.txt"));
    }

    // A balanced date whose lines, each rounded, leave the file a unit short of debits:
    // a credit of 100.60 (101) against two debits of 50.30 (50 each).
    void InsertRoundingDate(int company = 1) {
        Detail credit;
        credit.company = company;
        credit.amount = QStringLiteral("100.60");
        interface::testdata::Insert(Db(), credit);
        // The debits need separate accounts to be rounded apart. Summed on one line they would
        // make 100.60, round to 101 like the credit and leave no difference.
        for (const char* account : {"5105", "5110"}) {
            Detail debit = credit;
            debit.account = QLatin1String(account);
            debit.nature = QStringLiteral("D");
            debit.amount = QStringLiteral("50.30");
            interface::testdata::Insert(Db(), debit);
        }
    }

    Result Run(const QString& command, const QStringList& extra) {
        QStringList args{command};
        // These two commands work on a date and get the one the details carry; the others are
        // given a file or their own options.
        if (command == QStringLiteral("export") || command == QStringLiteral("explain"))
            args << QStringLiteral("--date") << QStringLiteral("30/04/2024");
        return RunZnmincos(args + extra + QStringList{QStringLiteral("--db"), UrlOf(Fresh().Params())}, m_root.path());
    }
    // Takes the output path, as the company runs write to a folder and the others to m_out.
    Result Export(const QString& out, const QStringList& extra = {}) {
        return Run(QStringLiteral("export"), QStringList{QStringLiteral("--out"), out} + extra);
    }
    // Text that is not valid JSON gives an empty object, so the checks for a value or for true
    // then fail instead of crashing.
    QJsonObject Json(const QString& path) { return QJsonDocument::fromJson(ReadAll(path)).object(); }

    QTemporaryDir m_root;
    QString m_out;
};

// The file without a round-off line: credits of 101 against debits of 50 + 50. Tests compare it
// whole or add the expected last line to it.
const char* const kDetailLines =
    "2024041|2505|0012|90|NOMINA|2|101||||0|0|N|07|Q\r\n"
    "2024041|5105|0012|90|NOMINA|1|50||||0|0|N|07|Q\r\n"
    "2024041|5110|0012|90|NOMINA|1|50||||0|0|N|07|Q\r\n";

TEST_P(ZnmincosRoundOffTest, WithoutTheOptionTheFileIsTheDetailsAndSaysItIsOffByTheRounding) {
    InsertRoundingDate();
    const QString json = m_root.filePath(QStringLiteral("resumen.json"));
    const Result run = Export(m_out, {QStringLiteral("--summary-json"), json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), kDetailLines);
    EXPECT_TRUE(Has(run.out, QStringLiteral("El archivo no cuadra en unidades enteras: débitos 100, créditos 101, "
                                            "diferencia -1.")))
        << run.out;
    const QJsonObject summary = Json(json);
    // The two answers differ on purpose: balanced looks at the exact amounts, 100.60 on both
    // sides, and fileBalanced at the rounded units, 100 against 101.
    EXPECT_TRUE(summary.value(QStringLiteral("balanced")).toBool());
    EXPECT_FALSE(summary.value(QStringLiteral("fileBalanced")).toBool());
    EXPECT_EQ(summary.value(QStringLiteral("fileDifference")).toDouble(), -1.0);
    // Present but null when no line was added, since isNull does not hold for a missing key.
    EXPECT_TRUE(summary.value(QStringLiteral("roundOff")).isNull());
}

TEST_P(ZnmincosRoundOffTest, RoundOffLineBalancesTheWholeUnitsAndIsRegisteredVerifiedAndReversed) {
    InsertRoundingDate();
    const QString json = m_root.filePath(QStringLiteral("resumen.json"));
    const Result run = Export(m_out, {QStringLiteral("--round-off-account"), QStringLiteral("42959501"),
                                      QStringLiteral("--summary-json"), json});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QByteArray file = ReadAll(m_out);
    // The added line comes last, a debit of 1 to make up the missing unit. It belongs to no single
    // detail, so its third, fourth and last fields are empty.
    EXPECT_EQ(file.toStdString(), std::string(kDetailLines) + "2024041|42959501|||NOMINA|1|1||||0|0|N|00|\r\n");
    EXPECT_EQ(FileDifference(file), 0);
    EXPECT_TRUE(Has(run.out, QStringLiteral("Resumen: 4 líneas de 3 claves contables y la línea de redondeo")))
        << run.out;
    EXPECT_TRUE(Has(run.out, QStringLiteral("Línea de redondeo: cuenta 42959501, naturaleza 1 (débito), 1 unidades")))
        << run.out;
    const QJsonObject summary = Json(json);
    EXPECT_TRUE(summary.value(QStringLiteral("balanced")).toBool());
    // The round-off line stays out of the exact totals. Counted there, it would turn a balanced
    // date into one that is off by 1.00.
    EXPECT_EQ(summary.value(QStringLiteral("difference")).toString(), QStringLiteral("0.00"));
    EXPECT_TRUE(summary.value(QStringLiteral("fileBalanced")).toBool());
    EXPECT_EQ(summary.value(QStringLiteral("lines")).toDouble(), 4.0);
    const QJsonObject roundOff = summary.value(QStringLiteral("roundOff")).toObject();
    EXPECT_EQ(roundOff.value(QStringLiteral("nature")).toString(), QStringLiteral("1"));
    EXPECT_EQ(roundOff.value(QStringLiteral("amount")).toDouble(), 1.0);

    const Result verified = Run(QStringLiteral("verify"), {m_out});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    const Result history = Run(QStringLiteral("history"), {QStringLiteral("--date"), QStringLiteral("30/04/2024")});
    EXPECT_TRUE(Has(history.out, QStringLiteral("4"))) << history.out;

    // The reversal takes the round-off line along with nature 2. Left out, the reversed file would
    // have debits of 101 against credits of 100.
    const Result reversed = Run(QStringLiteral("reverse"), {m_out});
    ASSERT_EQ(reversed.exitCode, 0) << reversed.err;
    const QByteArray reversal = ReadAll(m_root.filePath(QStringLiteral("out_REVERSA.txt")));
    EXPECT_TRUE(reversal.endsWith("2024041|42959501|||NOMINA|2|1||||0|0|N|00|\r\n")) << reversal.toStdString();
    EXPECT_EQ(FileDifference(reversal), 0);

    const Result explained =
        Run(QStringLiteral("explain"), {QStringLiteral("--line"), QStringLiteral("4"),
                                        QStringLiteral("--round-off-account"), QStringLiteral("42959501")});
    EXPECT_EQ(explained.exitCode, 0) << explained.err;
    EXPECT_TRUE(Has(explained.out, QStringLiteral("Es la línea de redondeo: cuenta 42959501, 1 unidades al débito")))
        << explained.out;
    // Each line's share is its rounded minus its exact amount, with the sign turned for credits:
    // 101 - 100.60 gives -0.40 and each debit 50 - 50.30 gives -0.30, together the -1.00 that the
    // line makes up.
    for (const char* part : {"línea 1, cuenta 2505", "100.60 -> 101, -0.40", "línea 2, cuenta 5105",
                             "50.30 -> 50, -0.30", "Suma del redondeo: -1.00"})
        EXPECT_TRUE(Has(explained.out, QString::fromUtf8(part))) << part << "\n" << explained.out;
}

TEST_P(ZnmincosRoundOffTest, DifferencePastTheLimitIsRefusedAsAnUnbalancedDate) {
    InsertRoundingDate();
    {
        QFile earlier(m_out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    // With a limit of 0 even the one unit of this date is too much. The run ends with the code of
    // an unbalanced date and leaves the earlier file alone.
    const Result refused = Export(m_out, {QStringLiteral("--round-off-account"), QStringLiteral("4295"),
                                          QStringLiteral("--round-off-limit"), QStringLiteral("0")});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_TRUE(Has(refused.err, QStringLiteral("pasa el límite de la línea de redondeo (0 unidades)"))) << refused.err;
    EXPECT_EQ(ReadAll(m_out), QByteArray("earlier\r\n"));

    // Allowing the imbalance does not stretch the limit: the file is written without a round-off
    // line, still one unit short of debits. No --again is needed, as the refused run did not count
    // as an export.
    const Result forced =
        Export(m_out, {QStringLiteral("--round-off-account"), QStringLiteral("4295"),
                       QStringLiteral("--round-off-limit"), QStringLiteral("0"), QStringLiteral("--allow-unbalanced")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), kDetailLines);

    // The limit must be a whole number, not negative. --again is passed because the date is
    // exported by now, and that refusal, code 4, must not be what is seen.
    for (const char* limit : {"-1", "x", "1.5"}) {
        const Result bad =
            Export(m_out, {QStringLiteral("--again"), QStringLiteral("--round-off-account"), QStringLiteral("4295"),
                           QStringLiteral("--round-off-limit"), QLatin1String(limit)});
        EXPECT_EQ(bad.exitCode, 2) << limit;
        EXPECT_TRUE(Has(bad.err, QStringLiteral("Límite de la línea de redondeo no válido"))) << bad.err;
    }
    // The bar separates the fields, so inside an account it would shift the rest of the line.
    const Result badAccount =
        Export(m_out, {QStringLiteral("--again"), QStringLiteral("--round-off-account"), QStringLiteral("42|95")});
    EXPECT_EQ(badAccount.exitCode, 2);
}

TEST_P(ZnmincosRoundOffTest, TheSettingsFileNamesTheAccountOfEachCompany) {
    InsertRoundingDate();
    // Opening a file for writing does not create its folder.
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("Version")));
    {
        QFile ini(m_root.filePath(QStringLiteral("Version/Textos.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The general section names 4295 and the section of company 1 names 42959501; the line
        // expected below shows that the company's own entry wins.
        ini.write("[ZNmIncos]\r\nround-off-account=4295\r\n[ZNmIncos.Empresa1]\r\nround-off-account=42959501\r\n");
    }
    // No account is given on the command line, so a round-off line can come only from the
    // settings.
    const Result run = Export(m_out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadAll(m_out).endsWith("2024041|42959501|||NOMINA|1|1||||0|0|N|00|\r\n"));
}

TEST_P(ZnmincosRoundOffTest, MonthEndRunGoesOnAfterACompanyFailsAndEndsWithATable) {
    // Company 1 is off by rounding alone, which the option mends; company 2 lacks a debit, which
    // no round-off line may cover.
    InsertRoundingDate(1);
    Detail unbalanced;  // company 2: a credit without its debit
    unbalanced.company = 2;
    interface::testdata::Insert(Db(), unbalanced);
    // Both companies are entered by number; 7, used further down, is not and is reported as
    // unknown. arg replaces both marks, so the number is also part of the name.
    for (int company : {1, 2})
        Db().ExecSQL(
            QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR) VALUES (%1, 'EMPRESA %1')").arg(company));
    // With several companies --out is a folder that must take one file for each, named with the
    // company number at the end.
    const QString folder = m_root.filePath(QStringLiteral("mes"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const Result all =
        Run(QStringLiteral("export"), {QStringLiteral("--all-companies"), QStringLiteral("--out"), folder,
                                       QStringLiteral("--round-off-account"), QStringLiteral("4295")});
    // The code is that of the failed company, although the other was written; a script that sees 0
    // can rely on the whole list.
    EXPECT_EQ(all.exitCode, 3) << all.err;
    const QString first = QDir(folder).filePath(QStringLiteral("ZNmIncos30042024_E1.txt"));
    EXPECT_EQ(FileDifference(ReadAll(first)), 0);
    // The refused company leaves no file, so nothing unbalanced can be posted by mistake.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("ZNmIncos30042024_E2.txt"))));
    EXPECT_TRUE(Has(all.out, QStringLiteral("escrito"))) << all.out;
    EXPECT_TRUE(Has(all.out, QStringLiteral("no cuadra"))) << all.out;
    EXPECT_TRUE(Has(all.out, QDir::toNativeSeparators(first))) << all.out;

    // A company that does not exist fails alone; the worst outcome is the exit code.
    const Result listed = Run(QStringLiteral("export"), {QStringLiteral("--companies"), QStringLiteral("7,1"),
                                                         QStringLiteral("--out"), folder, QStringLiteral("--again")});
    // Company 7 stands first in the list and fails, and 1 is still exported after it. --again is
    // there for company 1, whose date was written by the run before.
    EXPECT_EQ(listed.exitCode, 2) << listed.err;
    EXPECT_TRUE(Has(listed.err, QStringLiteral("Empresa 7 no existe"))) << listed.err;
    EXPECT_TRUE(Has(listed.out, QStringLiteral("falló"))) << listed.out;
    // This run names no round-off account, so the file of company 1 is replaced by one with the
    // detail lines alone.
    EXPECT_EQ(ReadAll(first).toStdString(), kDetailLines);

    // Three calls refused as usage errors: a list entry that is not a number, an --out that names
    // an existing file where a folder is needed, even for one listed company, and two ways of
    // choosing companies at once.
    for (const QStringList& bad :
         {QStringList{QStringLiteral("--companies"), QStringLiteral("1,x")},
          QStringList{QStringLiteral("--companies"), QStringLiteral("1"), QStringLiteral("--out"), first},
          QStringList{QStringLiteral("--all-companies"), QStringLiteral("--company"), QStringLiteral("1")}}) {
        const Result refused = Run(QStringLiteral("export"), bad);
        EXPECT_EQ(refused.exitCode, 2) << bad.join(u' ').toStdString() << refused.err;
    }
}

// Without this line the TEST_P bodies above would be compiled but not run.
ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosRoundOffTest);

}  // namespace
}  // namespace zelvar
