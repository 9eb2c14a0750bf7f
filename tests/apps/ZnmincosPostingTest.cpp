// Posting safety of znmincos as a script sees it: the summary, the balance check, the
// export register with history and verify, reversal and drill-back.
#include "tests/apps/ZnmincosRun.h"

#include "data/SQuery.h"
#include "db/DemoData.h"
#include "db/OwnTables.h"
#include "db/Schema.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <thread>

#include <sys/stat.h>

namespace zelvar {
namespace {

using interface::testdata::Detail;
using testing::Has;
using testing::ReadAll;
using testing::Result;
using testing::RunZnmincos;
using testing::UrlOf;

// One row of NM_RGINC, cut down to what the tests compare: the path as it was registered, the
// digest in hex, the state letter and whether the row reverses another. A successful export leaves
// state E; a run that could not complete its row leaves I.
struct RegisterRow {
    QString file;
    QString sha256;
    QString state;
    bool reversal = false;
};

// Reads the register straight from the database, past the program under test, so a wrong history
// or verify cannot hide a wrong row. An empty register gives an empty vector.
std::vector<RegisterRow> RegisterRows(data::SDatabase& db) {
    data::SQuery query;
    query.SetConnection(&db);
    // The order by run number lets tests index the result: after an export and its reversal,
    // rows[0] is the export and rows[1] the reversal.
    query.SetSQLText(QStringLiteral("SELECT NOM_ARCH, HAS_ARCH, EST_EXPO, NRO_ORIG FROM NM_RGINC ORDER BY NRO_EXPO"));
    query.Open();
    std::vector<RegisterRow> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        RegisterRow r;
        r.file = query.FieldByName(QStringLiteral("NOM_ARCH")).AsString();
        r.sha256 = query.FieldByName(QStringLiteral("HAS_ARCH")).AsString();
        // The state is compared with single characters, so padding from the column would make
        // every comparison fail.
        r.state = query.FieldByName(QStringLiteral("EST_EXPO")).AsString().trimmed();
        // A filled NRO_ORIG marks a reversal, since it refers to the run being undone; an ordinary
        // export leaves it null.
        r.reversal = !query.FieldByName(QStringLiteral("NRO_ORIG")).IsNull();
        rows.push_back(r);
    }
    return rows;
}

// toHex gives lower-case digits and the comparison with HAS_ARCH is case-sensitive, so the
// register has to hold lower case too.
QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every row that says a file was written points at exactly its bytes, and every file of
// the folder is vouched for by such a row, or is one the caller knows (the earlier file),
// or is named by an incomplete row.
void ExpectRegisterAgreesWithFolder(data::SDatabase& db, const QString& folder, const QStringList& known) {
    const std::vector<RegisterRow> rows = RegisterRows(db);
    for (const RegisterRow& r : rows) {
        SCOPED_TRACE(r.file.toStdString() + " " + r.state.toStdString());
        if (r.state == u'E' || r.state == u'D') {
            EXPECT_EQ(Sha256(ReadAll(r.file)), r.sha256);
        }
    }
    // Hidden files are listed as well, so a temporary file left behind under a dot name fails the
    // check. Subfolders are not entered.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The caller's list holds bare names, as entryList returns them, not paths.
        if (known.contains(name)) continue;
        const QString path = QDir(folder).filePath(name);
        const QString sha = Sha256(ReadAll(path));
        bool vouched = false;
        for (const RegisterRow& r : rows)
            vouched = vouched || ((r.state == u'E' || r.state == u'D') && r.sha256 == sha) ||
                      (r.state == u'I' && r.file == path);
        EXPECT_TRUE(vouched) << name.toStdString();
    }
}

// Runs the real program as a child process against the test's own database and temporary folder,
// then looks at both sides: the files and output it left, and the register rows read through Db().
// Run and Export build the command lines; the insert helpers must come first, since the program
// reads what they stored.
class ZnmincosPostingTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this test the next
        // line would use a database that was not set up.
        if (IsSkipped()) return;
        interface::testdata::CreateBase(Db());
        m_out = m_root.filePath(QStringLiteral("out.txt"));
    }

    // A credit of 2505 and its debit on 5105.
    void InsertBalanced(const QString& amount = QStringLiteral("100.00")) {
        // An unchanged Detail is a credit of 100.00 on 2505, which is why tests that need a lone
        // credit insert one as it stands.
        Detail credit;
        credit.amount = amount;
        interface::testdata::Insert(Db(), credit);
        // The debit is a copy, so date, company, third party and amount agree with the credit, and
        // the date's difference is 0.00 for whatever amount is passed.
        Detail debit = credit;
        debit.account = QStringLiteral("5105");
        debit.nature = QStringLiteral("D");
        interface::testdata::Insert(Db(), debit);
    }

    // Adds what the commands have in common, so tests name just what they are about. The date goes
    // in for export and explain alone; history is given its own where a test wants one, and verify
    // and reverse work from a file.
    Result Run(const QString& command, const QStringList& extra) {
        QStringList args{command};
        if (command == QStringLiteral("export") || command == QStringLiteral("explain"))
            args << QStringLiteral("--date") << QStringLiteral("30/04/2024");
        return RunZnmincos(args + extra + QStringList{QStringLiteral("--db"), UrlOf(Fresh().Params())}, m_root.path());
    }
    // Writes to m_out each time, so a second call in a test meets the file and the register row of
    // the first.
    Result Export(const QStringList& extra = {}) {
        return Run(QStringLiteral("export"), QStringList{QStringLiteral("--out"), m_out} + extra);
    }

    // googletest builds a new fixture for each test, so each has its own folder, removed with the
    // fixture.
    QTemporaryDir m_root;
    QString m_out;
};

// Follows one date through its life: export, a refused repeat, a forced repeat, history, and
// verify on an intact, a changed and an unregistered file. The exit codes tell the cases apart for
// a script: 4 for a date already exported, 1 for changed bytes, 2 for a file the register does not
// know.
TEST_P(ZnmincosPostingTest, WrittenFileIsRegisteredAndTheSameDateIsNotExportedTwice) {
    InsertBalanced();

    const Result first = Export();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The sixth field is the nature, 2 for the credit and 1 for the debit; the seventh is the
    // amount in whole units, 100.00 becoming 100. Lines end in CR LF.
    EXPECT_EQ(ReadAll(m_out).toStdString(),
              "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n"
              "2024041|5105|0012|90|NOMINA|1|100||||0|0|N|07|Q\r\n");
    for (const char* part : {"Resumen: 2 líneas", "Débitos:    100.00", "Créditos:   100.00", "Diferencia: 0.00",
                             "Diferencia de redondeo del archivo: 0.00"})
        EXPECT_TRUE(Has(first.out, QString::fromUtf8(part))) << part << "\n" << first.out;

    // A new name for the same date shows that the refusal goes by date and company, not by the
    // output path.
    const QString second = m_root.filePath(QStringLiteral("second.txt"));
    const Result refused = Run(QStringLiteral("export"), {QStringLiteral("--out"), second});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_TRUE(Has(refused.err, QStringLiteral("La fecha 30/04/2024 de la empresa 1 ya se exportó"))) << refused.err;
    // The message has to name the file already written and the option that lifts the refusal, so
    // the user can decide without searching.
    EXPECT_TRUE(Has(refused.err, m_out)) << refused.err;
    EXPECT_TRUE(Has(refused.err, QStringLiteral("--again"))) << refused.err;
    EXPECT_FALSE(QFile::exists(second));

    // With --again the same details give the same bytes under the second name, and the run gets a
    // register row of its own, as the history below shows.
    const Result again = Run(QStringLiteral("export"), {QStringLiteral("--out"), second, QStringLiteral("--again")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadAll(second), ReadAll(m_out));

    const Result history = Run(QStringLiteral("history"), {QStringLiteral("--date"), QStringLiteral("30/04/2024")});
    EXPECT_EQ(history.exitCode, 0) << history.err;
    EXPECT_TRUE(Has(history.out, m_out)) << history.out;
    EXPECT_TRUE(Has(history.out, second)) << history.out;
    EXPECT_TRUE(Has(history.out, QStringLiteral("escrito"))) << history.out;
    // A month with no export must not show the April file, which proves that --date filters the
    // history.
    const Result otherDate = Run(QStringLiteral("history"), {QStringLiteral("--date"), QStringLiteral("31/05/2024")});
    EXPECT_FALSE(Has(otherDate.out, m_out)) << otherDate.out;

    const Result verified = Run(QStringLiteral("verify"), {m_out});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_TRUE(Has(verified.out, QStringLiteral("es el registrado"))) << verified.out;
    {
        // The inner scope closes the file, and so flushes the byte, before verify reads it from
        // another process.
        QFile changed(m_out);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("x");
    }
    const Result changed = Run(QStringLiteral("verify"), {m_out});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(Has(changed.out, QStringLiteral("cambió desde que se registró"))) << changed.out;
    // This path was never exported and does not exist either; that is an error, 2, and not the 1
    // of a file that differs.
    const Result unknown = Run(QStringLiteral("verify"), {m_root.filePath(QStringLiteral("none.txt"))});
    EXPECT_EQ(unknown.exitCode, 2);
}

// A pipe is written straight through and cannot be read back: the register keeps the digest
// of the bytes that went into it, and the run ends once they are read.
TEST_P(ZnmincosPostingTest, ExportIntoAPipeIsRegisteredWithTheBytesSent) {
    // The expected lines are those of an ordinary export, so a pipe must not change the content.
    InsertBalanced();
    const QString pipe = m_root.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray received;
    // Opening a pipe for writing blocks until someone opens it for reading, and Run does not
    // return before the program ends. The reader therefore needs its own thread, started before
    // the run.
    std::thread reader([&] {
        QFile f(pipe);
        // readAll returns once the writer has closed its end, so it collects the whole output
        // however it was split up.
        if (f.open(QIODevice::ReadOnly)) received = f.readAll();
    });
    const Result run = Run(QStringLiteral("export"), {QStringLiteral("--out"), pipe});
    // The thread fills received, so it must have ended before the comparisons below read it.
    reader.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(received.toStdString(),
              "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n"
              "2024041|5105|0012|90|NOMINA|1|100||||0|0|N|07|Q\r\n");
    const std::vector<RegisterRow> rows = RegisterRows(Db());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state.toStdString(), "E");
    // The digest is compared with what the reader got, since the pipe itself holds nothing to hash
    // afterwards.
    EXPECT_EQ(rows[0].sha256, Sha256(received));
}

TEST_P(ZnmincosPostingTest, UnbalancedDateIsRefusedWithoutTouchingTheFolder) {
    Detail credit;  // no counterpart
    interface::testdata::Insert(Db(), credit);
    {
        // A file from before the run, so that a refusal that had already truncated or replaced it
        // would show.
        QFile earlier(m_out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }

    const Result refused = Export();
    EXPECT_EQ(refused.exitCode, 3);
    // The difference is debits minus credits: 0.00 - 100.00 gives -100.00, so a missing debit
    // shows as a negative amount.
    EXPECT_TRUE(Has(refused.err, QStringLiteral("Los débitos y los créditos no cuadran: diferencia -100.00.")))
        << refused.err;
    EXPECT_TRUE(Has(refused.out, QStringLiteral("Diferencia: -100.00"))) << refused.out;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "earlier\r\n");
    // A refused date leaves no row, so it does not count as exported and the later attempts need
    // no --again.
    EXPECT_TRUE(RegisterRows(Db()).empty());

    // A dry run keeps the exit code of the refusal, so a script can use it to test a date
    // beforehand.
    const Result dryRun = Export({QStringLiteral("--dry-run")});
    EXPECT_EQ(dryRun.exitCode, 3);
    EXPECT_TRUE(Has(dryRun.out, QStringLiteral("Ensayo: no se escribió ningún archivo."))) << dryRun.out;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "earlier\r\n");
    // Hidden files are included here as well: neither run may leave a temporary file beside
    // out.txt.
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString(), "out.txt");

    // The option turns the refusal into a warning: the file replaces the earlier one and is
    // registered, yet the imbalance is still reported on the error stream.
    const Result allowed = Export({QStringLiteral("--allow-unbalanced")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
    EXPECT_TRUE(Has(allowed.err, QStringLiteral("no cuadran"))) << allowed.err;
    ASSERT_EQ(RegisterRows(Db()).size(), 1u);
    // The earlier file has been replaced, so no name is excused and out.txt must be vouched for by
    // its row.
    ExpectRegisterAgreesWithFolder(Db(), m_root.path(), {});
}

// The check is on the date's debits and credits: a row whose line fails still counts, and
// the summary says what the file lacks.
TEST_P(ZnmincosPostingTest, FailedRowCountsForTheBalanceAndIsShownApart) {
    InsertBalanced();
    Detail bad;
    // The account holds a character that gives this row no line; its counterpart on 5106, with a
    // plain account, is written normally.
    bad.account = QStringLiteral("2506\u4E2D");
    bad.thirdParty = QStringLiteral("22");
    bad.amount = QStringLiteral("5.00");
    interface::testdata::Insert(Db(), bad);
    // The counterpart keeps the 5.00 and the third party, so the date as a whole balances: 105.00
    // on both sides.
    Detail counterpart = bad;
    counterpart.account = QStringLiteral("5106");
    counterpart.nature = QStringLiteral("D");
    interface::testdata::Insert(Db(), counterpart);

    const Result r = Export();

    // Code 1 says that the file was written but some rows failed, unlike 3, which is a refusal
    // with no file.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Two lines come from the balanced pair and one from the counterpart; the failed credit has
    // none.
    EXPECT_EQ(ReadAll(m_out).count('\n'), 3);
    // This difference covers the written rows: debits 100.00 + 5.00 against credits 100.00. Adding
    // the failed credit of 5.00 closes it, so the balance check raises no complaint below.
    EXPECT_TRUE(Has(r.out, QStringLiteral("Diferencia: 5.00"))) << r.out;
    EXPECT_TRUE(Has(r.out, QStringLiteral("Registros con error, sin línea en el archivo: 1 (débitos 0.00, créditos "
                                          "5.00)")))
        << r.out;
    EXPECT_FALSE(Has(r.err, QStringLiteral("no cuadran"))) << r.err;
    ASSERT_EQ(RegisterRows(Db()).size(), 1u);
}

// Four debits whose sum in doubles is 17927785545011.125 against the credits' exact
// 17927785545011.13: a float total would call the date unbalanced by a cent.
TEST_P(ZnmincosPostingTest, BalanceIsExactWhereFloatSumsAreOffByACent) {
    const char* debits[] = {"3573715114860.21", "9234541294878.53", "1658283033792.63", "3461246101479.76"};
    // Each amount gets its own account and so its own line: the debits take 5101 to 5104.
    int account = 5101;
    for (const char* amount : debits) {
        Detail d;
        d.account = QString::number(account++);
        d.nature = QStringLiteral("D");
        d.amount = QString::fromLatin1(amount);
        interface::testdata::Insert(Db(), d);
    }
    for (const char* amount : {"8963892772505.56", "8963892772505.57"}) {
        Detail c;
        // The counter stands at 5105 after the debits, so the credits land on 2105 and 2106, clear
        // of the debit accounts.
        c.account = QString::number(account++ - 3000);
        c.amount = QString::fromLatin1(amount);
        interface::testdata::Insert(Db(), c);
    }
    const QString json = m_root.filePath(QStringLiteral("summary.json"));

    const Result r = Export({QStringLiteral("--summary-json"), json});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The printed summary groups thousands with commas; the JSON below carries the plain number.
    EXPECT_TRUE(Has(r.out, QStringLiteral("Débitos:    17,927,785,545,011.13"))) << r.out;
    const QJsonObject summary = QJsonDocument::fromJson(ReadAll(json)).object();
    // Totals travel as strings in the JSON. Read as a double, an amount this large would depend on
    // the very rounding the test is about.
    EXPECT_EQ(summary.value(QStringLiteral("debits")).toString().toStdString(), "17927785545011.13");
    EXPECT_EQ(summary.value(QStringLiteral("credits")).toString().toStdString(), "17927785545011.13");
    EXPECT_EQ(summary.value(QStringLiteral("difference")).toString().toStdString(), "0.00");
    EXPECT_TRUE(summary.value(QStringLiteral("balanced")).toBool());
    EXPECT_TRUE(summary.value(QStringLiteral("written")).toBool());
    EXPECT_EQ(summary.value(QStringLiteral("lines")).toInt(), 6);
    // Each line rounds on its own: the debits gain .87 (-.21 +.47 +.37 +.24), so do the credits.
    EXPECT_EQ(summary.value(QStringLiteral("fileDifference")).toInt(), 0);
    // The credits gain .44 and .43, the same .87, so both sides of the file come to 17927785545012
    // and nothing is left over.
    EXPECT_EQ(summary.value(QStringLiteral("roundingDifference")).toString().toStdString(), "0.00");
}

TEST_P(ZnmincosPostingTest, DryRunPrintsTheSummaryAndWritesNothing) {
    // The cents matter: 10.50 would not survive rounding to units, so the summary is seen to keep
    // exact amounts.
    InsertBalanced(QStringLiteral("10.50"));
    const QString json = m_root.filePath(QStringLiteral("summary.json"));

    // The summary file is asked for explicitly and is written even in a dry run; what must not
    // appear is the export and its register row.
    const Result r = Export({QStringLiteral("--dry-run"), QStringLiteral("--summary-json"), json});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(QFile::exists(m_out));
    EXPECT_TRUE(RegisterRows(Db()).empty());
    EXPECT_TRUE(Has(r.out, QStringLiteral("Resumen: 2 líneas"))) << r.out;
    const QJsonObject summary = QJsonDocument::fromJson(ReadAll(json)).object();
    EXPECT_TRUE(summary.value(QStringLiteral("dryRun")).toBool());
    EXPECT_FALSE(summary.value(QStringLiteral("written")).toBool());
    // isNull is false for a missing key, so this also checks that the key is present.
    EXPECT_TRUE(summary.value(QStringLiteral("file")).isNull());
    EXPECT_EQ(summary.value(QStringLiteral("debits")).toString().toStdString(), "10.50");
    // The classes are keyed by the first digit of the account: 2505 falls under "2" and 5105 under
    // "5".
    const QJsonObject classes = summary.value(QStringLiteral("byAccountClass")).toObject();
    EXPECT_EQ(classes.value(QStringLiteral("2")).toObject().value(QStringLiteral("credits")).toString().toStdString(),
              "10.50");
    EXPECT_EQ(classes.value(QStringLiteral("5")).toObject().value(QStringLiteral("debits")).toString().toStdString(),
              "10.50");
}

TEST_P(ZnmincosPostingTest, ReversalSwapsTheNatureAndIsRecordedAgainstItsRun) {
    InsertBalanced();
    ASSERT_EQ(Export().exitCode, 0);
    // The reversal goes beside the original, with _REVERSA put before the extension.
    const QString reversal = m_root.filePath(QStringLiteral("out_REVERSA.txt"));

    const Result r = Run(QStringLiteral("reverse"), {m_out});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Order, accounts and amounts stay; the nature alone changes, 2 to 1 and 1 to 2, so the two
    // files together cancel out on each account.
    EXPECT_EQ(ReadAll(reversal).toStdString(),
              "2024041|2505|0012|90|NOMINA|1|100||||0|0|N|07|Q\r\n"
              "2024041|5105|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
    const std::vector<RegisterRow> rows = RegisterRows(Db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1].reversal);
    EXPECT_EQ(rows[1].file.toStdString(), reversal.toStdString());
    // The number in the history line is that of the run being reversed, here the first of this
    // database.
    EXPECT_TRUE(Has(Run(QStringLiteral("history"), {}).out, QStringLiteral("(reversa de la 1)")));
    EXPECT_EQ(Run(QStringLiteral("verify"), {reversal}).exitCode, 0);
    ExpectRegisterAgreesWithFolder(Db(), m_root.path(), {});

    // A second reversal would post the difference back again, so it is refused with the same code
    // as a repeated export.
    const Result twice = Run(QStringLiteral("reverse"), {m_out});
    EXPECT_EQ(twice.exitCode, 4);
    EXPECT_TRUE(Has(twice.err, QStringLiteral("ya se reversó"))) << twice.err;
    // A reversal is no export run and cannot be reversed in turn.
    EXPECT_EQ(Run(QStringLiteral("reverse"), {reversal}).exitCode, 2);
    // A reversed run no longer stands in the way of the corrected export.
    EXPECT_EQ(
        Run(QStringLiteral("export"), {QStringLiteral("--out"), m_root.filePath(QStringLiteral("fixed.txt"))}).exitCode,
        0);

    {
        // The extra line makes the file differ from its registered digest. Reversing it would undo
        // something other than what was posted.
        QFile changed(m_out);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("2024041|2505|0012|90|NOMINA|2|1||||0|0|N|07|Q\r\n");
    }
    // --again lifts the refusal of a repeat, not the digest check, so the edited file is still
    // turned down.
    const Result edited = Run(QStringLiteral("reverse"), {m_out, QStringLiteral("--again")});
    EXPECT_EQ(edited.exitCode, 2);
    EXPECT_TRUE(Has(edited.err, QStringLiteral("cambió desde que se registró"))) << edited.err;
    // The copy gets a blank line, so neither its name nor its bytes lead to a register row.
    const QString stranger = m_root.filePath(QStringLiteral("stranger.txt"));
    QFile::copy(reversal, stranger);
    {
        QFile f(stranger);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\r\n");
    }
    const Result unknown = Run(QStringLiteral("reverse"), {stranger});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(Has(unknown.err, QStringLiteral("no está en el registro"))) << unknown.err;
}

TEST_P(ZnmincosPostingTest, ExplainListsTheRowsOfALineWithTheirExactSum) {
    Detail first;
    interface::testdata::Insert(Db(), first);
    // A second employee on the same account and keys is added into the same file line: 100.00 +
    // 53.45 = 153.45.
    Detail second = first;
    second.employee = 1002;
    second.amount = QStringLiteral("53.45");
    interface::testdata::Insert(Db(), second);
    Detail debit = first;
    debit.account = QStringLiteral("5105");
    debit.nature = QStringLiteral("D");
    // One debit for the whole sum keeps the date balanced, and gives the file its second line.
    debit.amount = QStringLiteral("153.45");
    interface::testdata::Insert(Db(), debit);

    const Result byLine = Run(QStringLiteral("explain"), {QStringLiteral("--line"), QStringLiteral("1")});
    EXPECT_EQ(byLine.exitCode, 0) << byLine.err;
    EXPECT_TRUE(Has(byLine.out, QStringLiteral("Línea 1 del archivo: 2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q")))
        << byLine.out;
    EXPECT_TRUE(Has(byLine.out, QStringLiteral("Registros del detalle: 2"))) << byLine.out;
    EXPECT_TRUE(Has(byLine.out, QStringLiteral("C1002"))) << byLine.out;
    // Shows the sum of the rows, the line's amount before rounding and the 153 in the file side by
    // side, so a reader sees that the cents went in the rounding and not in a lost row.
    EXPECT_TRUE(Has(byLine.out, QStringLiteral("Suma: 153.45 (importe de la línea antes de redondear: 153.45; en el "
                                               "archivo: 153)")))
        << byLine.out;

    const Result byKey = Run(QStringLiteral("explain"), {QStringLiteral("--key"), QStringLiteral("5105,0012,1,07,90")});
    EXPECT_EQ(byKey.exitCode, 0) << byKey.err;
    EXPECT_TRUE(Has(byKey.out, QStringLiteral("Registros del detalle: 1"))) << byKey.out;
    EXPECT_TRUE(Has(byKey.out, QStringLiteral("Suma: 153.45"))) << byKey.out;

    // Line numbers start at 1, so the first number past a file of two lines is 3, and the message
    // gives the count.
    const Result past = Run(QStringLiteral("explain"), {QStringLiteral("--line"), QStringLiteral("3")});
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_TRUE(Has(past.err, QStringLiteral("tiene 2 líneas; no hay línea 3"))) << past.err;
    // Explain works out the lines without an export, and must not leave one at the default place.
    EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("Zadi/nm/wrk/ZNmIncos30042024.txt"))));
}

// A register that refuses the row, or its completion, as a failing database would.
void FailRegisterStatement(data::SDatabase& db, bool postgres, const char* event) {
    ASSERT_TRUE(db::EnsureOwnTable(db, QStringLiteral("NM_RGINC")));  // the suite's tables alone lack it
    // The event is part of the name, so the INSERT and the UPDATE trigger do not clash. It goes
    // into the SQL text unquoted and has to be a plain keyword.
    const QString name = QStringLiteral("TR_NM_RGINC_%1").arg(QLatin1String(event));
    if (postgres) {
        // PostgreSQL triggers call a function, which must exist first. The exception makes the
        // statement fail with the text that the tests look for in the program's output.
        db.ExecSQL(QStringLiteral("CREATE FUNCTION FN_%1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                  "'registro cerrado'; END $$ LANGUAGE plpgsql")
                       .arg(name));
        db.ExecSQL(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON NM_RGINC FOR EACH ROW EXECUTE FUNCTION FN_%1()")
                       .arg(name, QLatin1String(event)));
    } else {
        // SQLite takes the body inside the trigger; RAISE(ABORT) undoes the statement and reports
        // the same text.
        db.ExecSQL(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON NM_RGINC BEGIN SELECT RAISE(ABORT, 'registro "
                                  "cerrado'); END")
                       .arg(name, QLatin1String(event)));
    }
}

TEST_P(ZnmincosPostingTest, RegisterThatFailsBeforeTheFileIsInPlaceKeepsTheEarlierFile) {
    InsertBalanced();
    {
        QFile earlier(m_out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    // Refusing the INSERT stops the run at its first register statement. The earlier file can
    // survive only because the row goes in before the new file takes its place.
    FailRegisterStatement(Db(), IsPostgres(), "INSERT");

    const Result r = Export();

    EXPECT_EQ(r.exitCode, 2);
    // The database's own words have to reach the user, or the cause of the failure would be lost.
    EXPECT_TRUE(Has(r.err, QStringLiteral("registro cerrado"))) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "earlier\r\n");
    EXPECT_TRUE(RegisterRows(Db()).empty());
    // No row covers the earlier file, so it is passed as known; anything else in the folder would
    // fail.
    ExpectRegisterAgreesWithFolder(Db(), m_root.path(), {QStringLiteral("out.txt")});
}

TEST_P(ZnmincosPostingTest, RegisterThatFailsAfterTheFileIsInPlaceLeavesAnIncompleteRow) {
    InsertBalanced();
    // The INSERT passes and the UPDATE that should complete the row is refused, so the row stays
    // as first written, in state I.
    FailRegisterStatement(Db(), IsPostgres(), "UPDATE");

    const Result r = Export();

    EXPECT_EQ(r.exitCode, 2);
    const std::vector<RegisterRow> rows = RegisterRows(Db());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state.toStdString(), "I");
    EXPECT_TRUE(Has(Run(QStringLiteral("history"), {}).out, QStringLiteral("incompleto")));
    // Incomplete vouches for nothing: the file is not taken for a registered one.
    EXPECT_EQ(Run(QStringLiteral("verify"), {m_out}).exitCode, 1);
    ExpectRegisterAgreesWithFolder(Db(), m_root.path(), {});
}

// A TEST_P body runs only through an instantiation, so a fixture left out here would have its
// tests compiled but not run.
ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosPostingTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(ZnmincosPostingTest);

// Killed while the rows are written: no row vouches for a file, and no new file is in place.
TEST(ZnmincosPostingKillTest, KillDuringTheRunLeavesRegisterAndFolderInAgreement) {
    testing::FreshDatabase lite(testing::DbKind::SQLite);
    // The kill has to land while rows are still being handled, which the two or three details of
    // the other tests would hardly allow.
    testing::FillLongRunDemo(lite.Db());

    QTemporaryDir root;
    const QString out = root.filePath(QStringLiteral("out.txt"));
    {
        QFile earlier(out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    QProcess process;
    process.setProcessEnvironment(testing::Environment(root.path()));
    // waitForReadyRead watches the current read channel, and the start message is awaited on the
    // error stream.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(ZNMINCOS_PATH),
                  {QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                   QStringLiteral("--db"), UrlOf(lite.Params()), QStringLiteral("--out"), out});
    QByteArray err;
    // The text may arrive in pieces, so it is gathered until the message is complete. The loop
    // also ends when the process exits or stays silent for a minute, and the assertion after it
    // tells these cases apart.
    while (!err.contains("Iniciando Proceso...") && process.waitForReadyRead(60000))
        err += process.readAllStandardError();
    ASSERT_TRUE(err.contains("Iniciando Proceso...")) << err.toStdString();
    ::kill(pid_t(process.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the program gets no chance to tidy up. Waiting for its end
    // keeps it from touching the folder or the database while they are checked.
    ASSERT_TRUE(process.waitForFinished(60000));

    EXPECT_EQ(ReadAll(out).toStdString(), "earlier\r\n");
    ExpectRegisterAgreesWithFolder(lite.Db(), root.path(), {QStringLiteral("out.txt")});
    // The demo data balances, so the export that follows writes and registers its file.
    const Result again = RunZnmincos({QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                                      QStringLiteral("--db"), UrlOf(lite.Params()), QStringLiteral("--out"), out},
                                     root.path());
    // No --again is given: a killed run must not count as an export of the date.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // One row in all, that of the second run, so the killed one has left nothing behind in the
    // register.
    ASSERT_EQ(RegisterRows(lite.Db()).size(), 1u);
    ExpectRegisterAgreesWithFolder(lite.Db(), root.path(), {});
}

}  // namespace
}  // namespace zelvar
