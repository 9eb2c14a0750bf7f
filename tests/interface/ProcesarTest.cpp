/*
 * Runs TDtmNmIncos::Procesar from end to end on a real database and checks what it leaves behind:
 * the output file, the run's totals, the error list and the calls made to the progress window. The
 * fixture creates the schema, redirects ZELVAR_ROOT to a temporary folder, connects the module to
 * a server in the same process and gives it a TestForm in place of the user's window. Tests insert
 * detail rows, set the form's fields and call Procesar. The later ones take the run with
 * SetJobs(0), through the summed dataset, as the reference for runs on several connections.
 */
#include "interface/TDtmNmIncos.h"
#include "posting/SummaryText.h"
#include "server/ServerServices.h"

#include "data/SDCOMConnection.h"
#include "interface/DetailConditions.h"
#include "interface/DetailQuery.h"
#include "library/TDtmGnLibre.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"
#include "util/TDateTime.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <csignal>

namespace zelvar::interface {
namespace {

using testdata::Detail;

// Records what the process tells the progress window; can ask for a stop while a given
// row is being reported, as a click during the window's message processing would.
class RecordingProgress : public progress::ProgressSink {
public:
    // Clears a stop left by an earlier run, so one recorder can serve several runs. The row
    // counter and the list of calls are not reset here; a test that runs again has to do that
    // itself.
    void Inicializar(int count, bool resetAll) override {
        calls << QStringLiteral("Inicializar(%1,%2)").arg(count).arg(resetAll);
        continuar = true;
    }
    void MensajeDelProceso(const QString& value) override { calls << QStringLiteral("Mensaje(%1)").arg(value); }
    // The count goes up before the comparison, so stopAtRow = 2 asks for the stop while the second
    // row is being reported. The default 0 matches no row, because the count is at least 1 by
    // then.
    void EmpleadoActual(double id, const QString& name) override {
        ++reported;
        calls << QStringLiteral("EmpleadoActual(%1,%2)").arg(id).arg(name);
        if (reported == stopAtRow) continuar = false;
    }
    void UltimoError(const QString& value) override { calls << QStringLiteral("UltimoError(%1)").arg(value); }
    void EmpleadoActualTerminado() override { calls << QStringLiteral("Terminado"); }
    void Finalizar() override { calls << QStringLiteral("Finalizar"); }
    // The second flag is separate because Inicializar sets continuar back to true; a stop meant to
    // precede the first row would be lost if it were kept there.
    bool ContinuarProceso() const override { return continuar && !stopBeforeFirstRow; }

    // Calls in the order received, as readable text, so a test can compare a whole run with one
    // string.
    QStringList calls;
    int reported = 0;
    int stopAtRow = 0;
    bool continuar = true;
    bool stopBeforeFirstRow = false;  // as a Ctrl-C while the summed query runs
};

// Plays the user's side of the form: the answers come from public fields that a test sets
// beforehand, and what the module reports back is kept for checking.
class TestForm : public InterfaceFormView {
public:
    util::TDateTime ProcessDate() const override { return date; }
    QString ProcessDateText() const override { return dateText; }
    // Keeps the proposed path even when the answer is a cancellation, which is expressed as an
    // empty optional.
    std::optional<QString> ChooseOutputFile(const QString& proposed) override {
        proposedPath = proposed;
        return cancel ? std::nullopt : std::optional<QString>(out);
    }
    void SetRecordCountText(const QString& text) override { label = text; }
    progress::ProgressSink& Progress() override { return progress; }

    util::TDateTime date = util::EncodeDate(2024, 4, 30);
    // Independent of the date field above: changing one does not change the other, which lets a
    // test supply a text that is no date.
    QString dateText = QStringLiteral("30/04/2024");
    QString out;
    bool cancel = false;
    QString proposedPath;
    // Starts with the text expected when no query is open, so a test can tell that the label was
    // left alone or put back.
    QString label = QStringLiteral("Registros Encontrados: 0");
    RecordingProgress progress;
};

using zelvar::testing::ReadAll;

class ProcesarTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip in the base class ends only that function, so it has to be asked for again here
        // before the database is used.
        if (IsSkipped()) return;
        // Read before it is overwritten, since the variable belongs to the whole process and
        // TearDown puts this value back.
        m_savedRoot = qgetenv("ZELVAR_ROOT");
        qputenv("ZELVAR_ROOT", m_root.path().toLocal8Bit());
        // The tables must exist before a test inserts its rows; by default two companies are
        // created, which the company test relies on.
        testdata::CreateBase(Db());
        zelvar::server::ConnectInProcess(m_server, Db());
        m_dtm = std::make_unique<TDtmNmIncos>(m_libre, &m_server);
        m_form.out = m_root.filePath(QStringLiteral("out.txt"));
        m_dtm->SetForm(&m_form);
    }
    void TearDown() override {
        // The module goes first, while the database and the server connection it uses are still
        // there.
        m_dtm.reset();
        // After a skip nothing was saved, and writing the empty m_savedRoot would wipe the real
        // setting.
        if (!IsSkipped()) qputenv("ZELVAR_ROOT", m_savedRoot);
        DatabaseTest::TearDown();
    }

    std::string File() const { return ReadAll(m_form.out).toStdString(); }
    // Walks the error list with its own cursor and leaves it at the end. The entries keep their
    // markup, "<b>third party:</b>  message".
    QStringList ErrorEntries() {
        QStringList entries;
        data::SClientDataSet& list = m_libre.CdsRptErrores;
        for (list.First(); !list.Eof(); list.Next()) entries << list.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
        return entries;
    }
    // Hidden files are included so that a temporary file left next to the output is noticed;
    // subfolders are not listed.
    QStringList FolderEntries() const {
        return QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Members are destroyed in reverse order, so the module, declared last, goes before the form,
    // the library module and the connection it was given.
    QTemporaryDir m_root;
    QByteArray m_savedRoot;
    data::SDCOMConnection m_server;
    TDtmGnLibre m_libre;
    TestForm m_form;
    std::unique_ptr<TDtmNmIncos> m_dtm;
};

// Rows that agree in all key fields add up whichever employee they belong to: 100.25 + 53.15 =
// 153.40, written as 153. The debit has a key of its own, where 0.50 rounds to 1, and the
// provision's -20.50 rounds away from zero to -21.
TEST_P(ProcesarTest, WritesOneSummedLinePerKeyInQueryOrder) {
    Detail d;
    d.amount = QStringLiteral("100.25");
    testdata::Insert(Db(), d);
    d.employee = 1002;
    d.amount = QStringLiteral("53.15");  // same key: 153.40
    testdata::Insert(Db(), d);
    Detail debit = d;
    debit.nature = QStringLiteral("D");
    debit.amount = QStringLiteral("0.50");
    testdata::Insert(Db(), debit);
    // Copied from the credit row, not from the debit, so its nature is still "C" and the line
    // shows 2.
    Detail provision = d;
    provision.ipro = 3;
    provision.account = QStringLiteral("2610");
    provision.costCentre = QStringLiteral("NULL");
    provision.amount = QStringLiteral("-20.50");
    provision.adi3 = QString();
    provision.payrollClass = 2;
    provision.thirdParty = QStringLiteral("800123456");
    testdata::Insert(Db(), provision);
    // Same key as the first line but another date. If it slipped in, the sum would be 206.55 and
    // the line would read 207.
    Detail otherDate = d;
    otherDate.date = QStringLiteral("2024-03-31");
    testdata::Insert(Db(), otherDate);

    m_dtm->Procesar();

    EXPECT_EQ(File(),
              "2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q\r\n"
              "2024041|2505|0012|90|NOMINA|1|1||||0|0|N|07|Q\r\n"
              "2024043|2610||800123456|PROVISIONES|2|-21||||0|0|N|00|M\r\n");
    EXPECT_EQ(m_dtm->LastRun().rows, 3);
    EXPECT_EQ(m_dtm->LastRun().lines, 3);
    EXPECT_FALSE(m_dtm->LastRun().stopped);
    EXPECT_FALSE(m_libre.gBoIndErro);
    // The proposed name carries the day, month and year of the process date. The working folder is
    // expected to exist afterwards even though the form chose another place for the file.
    EXPECT_EQ(m_form.proposedPath.toStdString(),
              QDir(m_root.path()).filePath(QStringLiteral("Zadi/nm/wrk/ZNmIncos30042024.txt")).toStdString());
    EXPECT_TRUE(QDir(m_root.filePath(QStringLiteral("Zadi/nm/wrk"))).exists());
}

TEST_P(ProcesarTest, ReportsEveryRowToTheProgressWindowInOrder) {
    Detail d;
    testdata::Insert(Db(), d);
    d.account = QStringLiteral("2510");
    d.thirdParty = QStringLiteral("91");
    testdata::Insert(Db(), d);

    m_dtm->Procesar();

    // Gives the row count first, then a pair of calls per row, then the end. Rows are announced by
    // third party with an empty name, and the 1 in Inicializar is the text of true.
    EXPECT_EQ(m_form.progress.calls.join(u';').toStdString(),
              "Inicializar(2,1);Mensaje(Iniciando Proceso...);EmpleadoActual(90,);Terminado;"
              "EmpleadoActual(91,);Terminado;Finalizar");
    EXPECT_EQ(m_form.label.toStdString(), "Registros Encontrados: 0");
}

TEST_P(ProcesarTest, StopAskedWhileRowIsReportedKeepsThatRowAndNoLaterOne) {
    for (int i = 0; i < 5; ++i) {
        Detail d;
        // Accounts 250 to 254 make five keys, whose order in the file is known.
        d.account = QStringLiteral("25%1").arg(i);
        testdata::Insert(Db(), d);
    }
    m_form.progress.stopAtRow = 2;

    m_dtm->Procesar();

    // The stop arrives while row 2 is being reported, so that row is still completed and counted;
    // row 3 is not begun.
    EXPECT_EQ(File(),
              "2024041|250|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n"
              "2024041|251|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
    EXPECT_TRUE(m_dtm->LastRun().stopped);
    EXPECT_EQ(m_dtm->LastRun().handled, 2);
    EXPECT_EQ(m_form.progress.calls.last().toStdString(), "Finalizar");
}

TEST_P(ProcesarTest, StopBeforeTheFirstLineKeepsTheEarlierFile) {
    testdata::Insert(Db(), Detail{});
    {
        // The inner block closes the file, so its content is on disk before Procesar runs.
        QFile earlier(m_form.out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
    }
    // The process is told not to go on from the very first question, so no line replaces the
    // earlier file and the summary marks it as kept.
    m_form.progress.stopBeforeFirstRow = true;

    m_dtm->Procesar();

    EXPECT_EQ(File(), "earlier run\r\n");
    EXPECT_TRUE(m_dtm->LastRun().stopped);
    EXPECT_TRUE(m_dtm->LastRun().kept);
    EXPECT_EQ(m_dtm->LastRun().handled, 0);
    // Just the earlier file may be left; a temporary file of the abandoned run would appear in
    // this list.
    EXPECT_EQ(FolderEntries().join(u',').toStdString(), "out.txt");
}

// SQLite stores what it is given; a value that the summed field cannot hold fails its own
// row, logged with its third party, and the other rows are written.
TEST_P(ProcesarTest, ValueTheFieldCannotHoldFailsOnlyItsRow) {
    Detail good;
    good.account = QStringLiteral("2501");
    good.thirdParty = QStringLiteral("11");
    testdata::Insert(Db(), good);
    // Each key holds one value its field cannot hold; the server's column types refuse the
    // numbers, SQLite keeps what it is given.
    struct Bad {
        const char* account;
        void (*change)(Detail&);
        const char* message;
        // Set for values that the server's typed columns would refuse at the INSERT; control
        // characters in a text can be stored on both.
        bool liteOnly;
    };
    // One account per case keeps the keys apart, and the messages are plain text except that of
    // 2509, which is a regular expression.
    const Bad cases[] = {
        {"2502", [](Detail& d) { d.costCentre = QStringLiteral("'abc'"); },
         "El valor \"abc\" no es válido para el campo COD_CCOS.", true},
        {"2503", [](Detail& d) { d.costCentre = QStringLiteral("123456"); },
         "El valor \"123456\" no es válido para el campo COD_CCOS.", true},
        {"2504", [](Detail& d) { d.ipro = 99999; }, "El valor \"99999\" no es válido para el campo COD_IPRO.", true},
        {"2505", [](Detail& d) { d.amount = QStringLiteral("'abc'"); },
         "El valor \"abc\" no es válido para el campo VAL_TRAN.", true},
        // With a good amount of the same key beside it: the key is not posted short.
        {"2506", [](Detail& d) { d.amount = QStringLiteral("'500abc'"); },
         "El valor \"500abc\" no es válido para el campo VAL_TRAN.", true},
        {"2507", [](Detail& d) { d.costCentre = QStringLiteral("3.7"); },
         "El valor \"3.7\" no es válido para el campo COD_CCOS.", true},
        {"2508", [](Detail& d) { d.thirdParty = QStringLiteral("12345678901234567"); },
         "El valor \"12345678901234567\" no es válido para el campo COD_TERC.", true},
        // As the dataset and as SQLite give its text.
        {"2509", [](Detail& d) { d.thirdParty = QStringLiteral("1e20"); },
         "El valor \"1(E20|\\.0e\\+20)\" no es válido para el campo COD_TERC\\.", true},
        {"2510", [](Detail& d) { d.adi3 = QStringLiteral("\t7"); },
         "El campo CAM_ADI3 contiene un carácter de control (U+0009) que el archivo no admite.", false},
        {"2511", [](Detail& d) { d.adi3 = QStringLiteral("7\x01"); },
         "El campo CAM_ADI3 contiene un carácter de control (U+0001) que el archivo no admite.", false},
    };
    QStringList expected;
    for (const Bad& c : cases) {
        if (c.liteOnly && IsPostgres()) continue;
        Detail d = good;
        d.account = QLatin1String(c.account);
        d.thirdParty = QStringLiteral("22");
        c.change(d);
        testdata::Insert(Db(), d);
        // Case 2509 may be reported as 1E20 or as 1.0e+20 depending on how the rows are read, so
        // its message stays a pattern. The others are escaped to match literally, as they contain
        // dots and parentheses.
        expected << (d.account == u"2509" ? QString::fromUtf8(c.message)
                                          : QRegularExpression::escape(QString::fromUtf8(c.message)));
    }
    if (!IsPostgres()) {
        Detail beside = good;
        beside.account = QStringLiteral("2506");
        // Repeats the key of '500abc' with a valid 100.00. The file checked below has no line for
        // 2506, so the key fails as a whole instead of being written with the valid part alone.
        beside.thirdParty = QStringLiteral("22");
        testdata::Insert(Db(), beside);
        // A fraction where a whole number goes.
        beside.account = QStringLiteral("2512");
        testdata::Insert(Db(), beside);
        // Detail holds the indicator as an int, so a row is inserted normally first and the
        // fraction is put in afterwards.
        Db().ExecSQL(QStringLiteral("UPDATE NM_DNCMO SET COD_IPRO = 1.5 WHERE COD_CUEN = '2512'"));
        expected << QRegularExpression::escape(QStringLiteral("El valor \"1.5\" no es válido para el campo COD_IPRO."));
    }

    for (int jobs : {0, 1, 4}) {  // through the datasets, and on connections of its own
        SCOPED_TRACE(jobs);
        m_dtm->SetJobs(jobs);
        m_dtm->Procesar();

        // The same database is processed three times, and the one valid key must be the whole file
        // each time.
        EXPECT_EQ(File(), "2024041|2501|0012|11|NOMINA|2|100||||0|0|N|07|Q\r\n");
        EXPECT_TRUE(m_libre.gBoIndErro);
        // One failure per bad key, not per detail row: 2506 has two rows and counts once.
        EXPECT_EQ(m_dtm->LastRun().failed, expected.size());
        // Where a text sorts among numbers differs by reading path; so does the code a
        // third party beyond its type is logged with.
        QStringList messages;
        // Drops the prefix up to the closing tag, since the third party named there may be written
        // differently by the two reading paths. Each message must then occur exactly once, so
        // entries of the previous run must be gone.
        for (const QString& entry : ErrorEntries()) messages << entry.section(QStringLiteral("</b>  "), 1);
        for (const QString& message : expected)
            EXPECT_EQ(messages.filter(QRegularExpression(message)).size(), 1) << message.toStdString() << "\n"
                                                                              << messages.join(u'\n').toStdString();
    }
}

// The middle row can be built as text but not encoded for the file. The line before it and the
// line after it must both be there, with no gap or partial line between them.
TEST_P(ProcesarTest, FailedRowIsLoggedWithItsThirdPartyAndLaterRowsAreWritten) {
    Detail first;
    first.account = QStringLiteral("2501");
    first.thirdParty = QStringLiteral("11");
    testdata::Insert(Db(), first);
    Detail bad = first;
    bad.account = QStringLiteral("2502\u4E2D");  // no byte for it in windows-1252
    bad.thirdParty = QStringLiteral("22");
    testdata::Insert(Db(), bad);
    Detail last = first;
    last.account = QStringLiteral("2503");
    last.thirdParty = QStringLiteral("33");
    testdata::Insert(Db(), last);

    m_dtm->Procesar();

    EXPECT_EQ(File(),
              "2024041|2501|0012|11|NOMINA|2|100||||0|0|N|07|Q\r\n"
              "2024041|2503|0012|33|NOMINA|2|100||||0|0|N|07|Q\r\n");
    EXPECT_TRUE(m_libre.gBoIndErro);
    // The entry starts with the third party of the failed row, 22, and the progress window
    // receives the same message without that prefix.
    EXPECT_EQ(ErrorEntries().join(u'\n').toStdString(),
              "<b>22:</b>  El carácter \"\u4E2D\" no existe en la página de códigos windows-1252.");
    EXPECT_EQ(m_dtm->LastRun().failed, 1);
    EXPECT_TRUE(m_form.progress.calls.contains(
        QStringLiteral("UltimoError(El carácter \"\u4E2D\" no existe en la página de códigos windows-1252.)")));
}

// A date without rows is not an error: the output is created with no content, and the progress
// window is still started, with a count of 0, and finished.
TEST_P(ProcesarTest, DateWithoutRowsGivesAnEmptyFile) {
    Detail d;
    d.date = QStringLiteral("2024-03-31");
    testdata::Insert(Db(), d);

    m_dtm->Procesar();

    EXPECT_EQ(File(), "");
    EXPECT_EQ(m_form.progress.calls.join(u';').toStdString(),
              "Inicializar(0,1);Mensaje(Iniciando Proceso...);Finalizar");
}

TEST_P(ProcesarTest, OnlyTheSessionCompanyIsWritten) {
    Detail mine;
    testdata::Insert(Db(), mine);
    Detail other = mine;
    other.company = 2;
    other.amount = QStringLiteral("999.00");
    other.thirdParty = QStringLiteral("77");
    testdata::Insert(Db(), other);

    m_dtm->Procesar();
    EXPECT_EQ(File(), "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");

    // The same module object is switched to company 2, so the company must be read again for each
    // run and not kept from the first.
    m_dtm->SetCodigoEmpresa(2);
    m_dtm->Procesar();
    EXPECT_EQ(File(), "2024041|2505|0012|77|NOMINA|2|999||||0|0|N|07|Q\r\n");
}

TEST_P(ProcesarTest, DetailConditionRestrictsTheFileAsItRestrictsTheGrid) {
    for (const char* account : {"2505", "2510", "2505"}) {
        Detail d;
        d.account = QString::fromLatin1(account);
        testdata::Insert(Db(), d);
    }
    // The condition is added once and has to act on both queries: the detail behind the grid and
    // the summed one behind the file.
    m_dtm->AddDetailConditions({ParseDetailCondition(QStringLiteral("COD_CUEN=2505"))});

    m_dtm->QryNmIncos.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(m_form.date);
    m_dtm->QryNmIncos.Open();
    // The grid counts detail rows, so the two of 2505 show as 2, while the file sums them into a
    // single line of 200.
    EXPECT_EQ(m_form.label.toStdString(), "Registros Encontrados: 2");
    for (m_dtm->QryNmIncos.First(); !m_dtm->QryNmIncos.Eof(); m_dtm->QryNmIncos.Next())
        EXPECT_EQ(m_dtm->QryNmIncos.FieldByName(QStringLiteral("COD_CUEN")).AsString().toStdString(), "2505");

    m_dtm->Procesar();

    EXPECT_EQ(File(), "2024041|2505|0012|90|NOMINA|2|200||||0|0|N|07|Q\r\n");
    // A completed run closes the detail query, which also takes the record count back to 0.
    EXPECT_FALSE(m_dtm->QryNmIncos.Active());
    EXPECT_EQ(m_form.label.toStdString(), "Registros Encontrados: 0");
}

// The order of steps inside Procesar matters here: the summed query has to succeed before the
// output file, the detail query or the progress window is touched.
TEST_P(ProcesarTest, FailingQueryLeavesTheEarlierFileAsItWas) {
    Detail d;
    testdata::Insert(Db(), d);
    {
        QFile earlier(m_form.out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
    }
    m_dtm->QryNmIncos.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(m_form.date);
    m_dtm->QryNmIncos.Open();
    // Dropped after the detail query is open, so that just the summed query, which joins the
    // payroll classes, hits the missing table.
    Db().ExecSQL(QStringLiteral("DROP TABLE NM_TNOMI"));

    EXPECT_THROW(m_dtm->Procesar(), util::Exception);

    EXPECT_EQ(File(), "earlier run\r\n");
    EXPECT_EQ(FolderEntries().join(u',').toStdString(), "out.txt");
    // The user keeps the open grid when the run could not start, and no progress call was made.
    EXPECT_TRUE(m_dtm->QryNmIncos.Active());
    EXPECT_FALSE(m_dtm->QryProceso.Active());
    EXPECT_TRUE(m_form.progress.calls.isEmpty());
}

TEST_P(ProcesarTest, DiskFailureEndsTheRunWithoutRowErrorsAndKeepsTheEarlierFile) {
    Detail d;
    testdata::Insert(Db(), d);
    {
        QFile earlier(m_form.out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
    }
    // No file may grow from here, as on a full disk.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Ignoring SIGXFSZ above is needed because its default action ends the process; ignored, the
    // write returns an error that the code can report.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. Lowering the hard one could not be undone by an ordinary
    // process.
    rlimit none = saved;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
    // EXPECT_THROW does not leave the test when it fails, so the limit and the signal handler are
    // restored in either case. An ASSERT here would skip that and disturb the tests that follow.
    EXPECT_THROW(m_dtm->Procesar(), util::EInOutError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(File(), "earlier run\r\n");
    EXPECT_EQ(FolderEntries().join(u',').toStdString(), "out.txt");
    // A disk error concerns the whole run, so it is thrown to the caller and not logged against a
    // row. The progress window must still be closed and the text file object released.
    EXPECT_FALSE(m_libre.gBoIndErro);
    EXPECT_EQ(m_form.progress.calls.last().toStdString(), "Finalizar");
    EXPECT_EQ(m_dtm->gTxArchivo.get(), nullptr);
}

TEST_P(ProcesarTest, UnreadableDateTextFailsBeforeTheFileIsTouched) {
    {
        QFile earlier(m_form.out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
    }
    // February has no 31st. The form's date value is still valid, so the failure shows that
    // Procesar reads the text, and does so before opening the output.
    m_form.dateText = QStringLiteral("31/02/2024");

    EXPECT_THROW(m_dtm->Procesar(), util::EConvertError);

    EXPECT_EQ(File(), "earlier run\r\n");
    EXPECT_EQ(FolderEntries().join(u',').toStdString(), "out.txt");
}

TEST_P(ProcesarTest, CancelledDialogWritesNothingAndResetsTheErrorIndicator) {
    Detail d;
    testdata::Insert(Db(), d);
    // Set beforehand, so the check below proves that a cancelled run clears it and does not merely
    // find it clear.
    m_libre.gBoIndErro = true;
    m_dtm->QryNmIncos.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(m_form.date);
    m_dtm->QryNmIncos.Open();
    m_form.cancel = true;

    m_dtm->Procesar();

    EXPECT_TRUE(m_dtm->LastRun().cancelled);
    EXPECT_FALSE(m_libre.gBoIndErro);
    EXPECT_FALSE(QFile::exists(m_form.out));
    // Cancelling leaves the user where they were: the detail query is still open and the progress
    // window was not started.
    EXPECT_TRUE(m_dtm->QryNmIncos.Active());
    EXPECT_TRUE(m_form.progress.calls.isEmpty());
}

// No rows are needed, as the check is on the statement text. The condition is added as the last
// line of the WHERE clause with a bound parameter, not with the value 10 in the text.
TEST_P(ProcesarTest, SummedStatementCarriesTheDetailConditions) {
    m_dtm->AddDetailConditions({ParseDetailCondition(QStringLiteral("COD_CCOS>=10"))});

    m_dtm->Procesar();

    // The leading space serves to line up the literal; mid(1) removes it, so the expected first
    // line begins with WHERE.
    QStringList expected = SummedStatementLines(QStringLiteral(" WHERE A.COD_EMPR = C.COD_EMPR\r\n"
                                                               "   AND A.COD_EMPL = C.COD_EMPL\r\n"
                                                               "   AND A.NRO_CONT = C.NRO_CONT\r\n"
                                                               "   AND B.COD_EMPR = C.COD_EMPR\r\n"
                                                               "   AND B.COD_EMPL = C.COD_EMPL\r\n"
                                                               "   AND D.COD_EMPR = C.COD_EMPR\r\n"
                                                               "   AND D.COD_TNOM = A.CAM_RELA\r\n"
                                                               "   AND A.FEC_PROC = :PDTFEC_PROC\r\n"
                                                               "   AND A.COD_EMPR = :PSMCOD_EMPR\r\n"
                                                               "   AND A.COD_CCOS >= :PQBE1_COD_CCOS\r\n")
                                                    .mid(1));
    EXPECT_EQ(m_dtm->QryProceso.SQL().Lines().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST_P(ProcesarTest, NullsAndPayrollClassTiesAreOrderedAlikeOnEveryDatabase) {
    // The amounts differ from row to row, so each line in the file tells which inserted row it
    // came from.
    auto row = [](const char* costCentre, int payrollClass, bool adi3Null, const char* amount) {
        Detail d;
        d.costCentre = QString::fromLatin1(costCentre);
        d.payrollClass = payrollClass;
        d.adi3Null = adi3Null;
        d.amount = QString::fromLatin1(amount);
        return d;
    };
    for (const Detail& d : {row("12", 1, false, "5"), row("0", 1, false, "3"), row("NULL", 1, false, "2"),
                            row("12", 1, true, "4"), row("NULL", 2, false, "1")})
        testdata::Insert(Db(), d);

    m_dtm->Procesar();

    // Rows come out in another order than inserted: null cost centres precede 0, and 0 precedes
    // 12. With equal cost centres "mensual" precedes "quincenal", and a null code precedes "7".
    // Null and 0 both print as an empty field yet remain separate keys, so the amounts 2 and 3 are
    // not added.
    EXPECT_EQ(File(),
              "2024041|2505||90|NOMINA|2|1||||0|0|N|07|M\r\n"
              "2024041|2505||90|NOMINA|2|2||||0|0|N|07|Q\r\n"
              "2024041|2505||90|NOMINA|2|3||||0|0|N|07|Q\r\n"
              "2024041|2505|0012|90|NOMINA|2|4||||0|0|N|00|Q\r\n"
              "2024041|2505|0012|90|NOMINA|2|5||||0|0|N|07|Q\r\n");
}

// A detail whose keys recur all over the row numbers, so that every split into ranges cuts
// through groups: nulls, negative sums and sums of exactly zero, halves, texts beyond
// ASCII, payroll class ties and rows of another date in between.
void InsertMixedDetail(data::SDatabase& db) {
    // The last account contains a backslash, a zero and a tab; the tab is a control character, so
    // its rows also bring failures into the comparison.
    const char* const accounts[] = {"2505", "2510", "2505ñ", "51", "25\\0\t5"};
    const char* const costCentres[] = {"12", "NULL", "0", "-3", "12345"};
    const char* const adi3s[] = {"7", "", "ÉX", "123", "7"};
    // A single transaction for the whole set, which spares a commit per row.
    data::Transaction t(db);
    for (int i = 0; i < 240; ++i) {
        Detail d;
        d.employee = 1001 + i % 3;
        d.ipro = 1 + i % 4;
        d.tipCont = i % 7 == 0 ? QStringLiteral("P") : QStringLiteral("N");
        d.account = QString::fromUtf8(accounts[i % 5]);
        // The account changes with each row and the cost centre after every five, so 25
        // consecutive rows go through all pairs of the two lists.
        d.costCentre = QString::fromLatin1(costCentres[(i / 5) % 5]);
        d.nature = i % 3 == 0 ? QStringLiteral("D") : QStringLiteral("C");
        // Pairs that cancel, halves, and amounts that only sum to whole units.
        const int cents = (i % 11 == 0) ? 0 : ((i * 7919) % 40000 - 20000);
        // The cents lie between -20000 and 19999: row 1 gives 7919 - 20000 = -12081, stored as
        // -120.81. Values depend on the row number alone, so each run of the test sees the same
        // data.
        d.amount = QString::number(cents / 100.0, 'f', 2);
        if (i % 13 == 5) d.amount = QStringLiteral("0.50");
        if (i % 13 == 6) d.amount = QStringLiteral("-0.50");
        d.adi3 = QString::fromUtf8(adi3s[(i / 3) % 5]);
        d.adi3Null = i % 17 == 4;
        d.payrollClass = 1 + (i / 2) % 2;
        d.thirdParty = i % 19 == 3 ? QStringLiteral("NULL") : QString::number(90 + i % 4);
        testdata::Insert(db, d);
        // A twin on another date after every tenth row; its amount must not reach a sum, however
        // the rows are split.
        if (i % 10 == 0) {
            Detail other = d;
            other.date = QStringLiteral("2024-03-31");
            testdata::Insert(db, other);
        }
    }
    // A key that sums to zero across the whole range: an empty amount.
    for (const char* amount : {"12.34", "-12.34"}) {
        // This account occurs nowhere else, so 12.34 and -12.34 make up its whole sum and the line
        // keeps an empty amount.
        Detail d;
        d.account = QStringLiteral("9999");
        d.amount = QString::fromLatin1(amount);
        testdata::Insert(db, d);
    }
    t.Commit();
}

// The file and the progress calls with every number of connections are those of the run
// through the summed dataset: on SQLite first as the connections sum the rows themselves,
// then, once an amount is not in whole cents, as the database groups them.
TEST_P(ProcesarTest, EveryNumberOfConnectionsWritesTheSameFile) {
    InsertMixedDetail(Db());
    for (const char* step : {"few keys", "a fraction of a cent"}) {
        SCOPED_TRACE(step);
        // Compared as a string_view because comparing the two char pointers would compare
        // addresses.
        if (std::string_view(step) == "a fraction of a cent") {
            Detail d;
            // Half a cent is not a whole number of cents. The row stays in the table, so the
            // reference below is taken again for this step.
            d.amount = QStringLiteral("0.005");
            testdata::Insert(Db(), d);
        }
        m_form.progress.calls.clear();
        m_dtm->SetJobs(0);
        m_dtm->Procesar();
        const std::string expected = File();
        const QStringList expectedCalls = m_form.progress.calls;
        // Makes sure that the comparison is about a file of some length and not between two nearly
        // empty ones.
        ASSERT_GT(m_dtm->LastRun().lines, 40);

        for (int jobs : {1, 2, 3, 8}) {
            SCOPED_TRACE(jobs);
            m_form.progress.calls.clear();
            m_dtm->SetJobs(jobs);
            m_dtm->Procesar();
            EXPECT_EQ(File(), expected);
            // The progress calls must match as well, so rows have to be reported in file order
            // whichever connection read them.
            EXPECT_EQ(m_form.progress.calls.join(u'\n').toStdString(), expectedCalls.join(u'\n').toStdString());
        }
    }
}

TEST_P(ProcesarTest, StopWithSeveralConnectionsLeavesAnExactPrefix) {
    InsertMixedDetail(Db());
    m_dtm->SetJobs(0);
    m_dtm->Procesar();
    // Splitting at "\n" leaves the "\r" at the end of each piece, so pieces can be joined again
    // without loss.
    const QList<QByteArray> full = ReadAll(m_form.out).split('\n');

    for (int jobs : {2, 8}) {
        SCOPED_TRACE(jobs);
        // The full run above has already counted past 7. Without the reset the counter would not
        // equal stopAtRow again and no stop would be asked for.
        m_form.progress.reported = 0;
        m_form.progress.stopAtRow = 7;
        m_dtm->SetJobs(jobs);
        m_dtm->Procesar();
        EXPECT_TRUE(m_dtm->LastRun().stopped);
        EXPECT_EQ(m_dtm->LastRun().handled, 7);
        // Seven rows handled must mean seven lines, so this relies on none of the first seven
        // failing; a failed row is handled but adds no line. The last "\n" replaces the one
        // removed by the split.
        EXPECT_EQ(File(), full.mid(0, 7).join('\n').toStdString() + "\n");
    }
}

TEST_P(ProcesarTest, DetailConditionsApplyOnEveryConnection) {
    InsertMixedDetail(Db());
    // One condition on a text and one on a number, so both kinds of bound value have to reach each
    // connection's statement.
    m_dtm->AddDetailConditions(
        {ParseDetailCondition(QStringLiteral("COD_CUEN=2505")), ParseDetailCondition(QStringLiteral("VAL_TRAN>-100"))});
    m_dtm->SetJobs(0);
    m_dtm->Procesar();
    const std::string expected = File();
    ASSERT_GT(m_dtm->LastRun().lines, 5);

    m_dtm->SetJobs(3);
    m_dtm->Procesar();
    EXPECT_EQ(File(), expected);
}

// Keys enough for the lines to be built ahead, a chunk of 1,024 at a time on several
// threads, with rows that fail just before, at and after a chunk's end: groups of process
// indicators in file order, those of 2 with a CAM_ADI3 ("1|") that the file does not admit,
// that of 4 with one ("Ω") that its code page cannot hold.
void InsertKeysAcrossChunks(data::SDatabase& db) {
    // Counted from 1, the groups put indicator 2 on rows 1024 and 1025, the end of one chunk and
    // the start of the next, and indicator 4 on row 2046, inside the second chunk. The total is
    // 2646 rows. Changing a count moves these positions and the totals expected in the test below.
    const std::pair<int, int> groups[] = {{1, 1023}, {2, 2}, {3, 1020}, {4, 1}, {5, 600}};
    data::Transaction t(db);
    // Runs on across the groups, so the third parties differ throughout and each detail row forms
    // its own key.
    int i = 0;
    for (const auto& [ipro, count] : groups) {
        for (int n = 0; n < count; ++n, ++i) {
            Detail d;
            d.ipro = ipro;
            d.adi3 = ipro == 2 ? QStringLiteral("1|") : ipro == 4 ? QStringLiteral("Ω") : QStringLiteral("7");
            d.thirdParty = QString::number(100000 + i);
            d.nature = i % 3 == 0 ? QStringLiteral("D") : QStringLiteral("C");
            d.account = i % 5 == 0 ? QStringLiteral("5105") : QStringLiteral("2505");
            // The second argument is padded to two digits: for i = 5 the amount is -43.05, not
            // -43.5.
            d.amount = QStringLiteral("%1.%2").arg(i % 97 - 48).arg(i % 100, 2, 10, QLatin1Char('0'));
            testdata::Insert(db, d);
        }
    }
    t.Commit();
}

// Built ahead or one at a time, from the summed dataset or the direct read, a run tells the
// same: file, progress calls, logged errors and totals, for a whole run and for stops inside
// a chunk and at its end.
TEST_P(ProcesarTest, LinesBuiltAheadGiveWhatTheLoopGivesRowByRow) {
    InsertKeysAcrossChunks(Db());
    // And on SQLite an amount its field cannot hold, in the last chunk.
    const int badAmounts = IsPostgres() ? 0 : 1;
    if (badAmounts)
        Db().ExecSQL(
            QStringLiteral("UPDATE NM_DNCMO SET VAL_TRAN = '500abc' WHERE rowid = (SELECT MAX(rowid) FROM "
                           "NM_DNCMO)"));
    // What a run shows to the outside, kept as joined text so that a difference is readable in the
    // test output.
    struct Outcome {
        std::string file, calls, summary, errors;
        int handled = 0;
    };
    // A run that follows its lines one by one goes row by row.
    const auto run = [&](int jobs, int stopAtRow, bool rowByRow = false) {
        // Having a LineWritten function set, even an empty one, is what makes the run go row by
        // row. It must be cleared otherwise, or the following runs would take the same path as the
        // reference.
        if (rowByRow)
            m_dtm->LineWritten = [](const SummedRow&) {};
        else
            m_dtm->LineWritten = nullptr;
        m_form.progress.calls.clear();
        // The recorder keeps counting between runs, so a stop at a given row needs the count to
        // start from 0.
        m_form.progress.reported = 0;
        m_form.progress.stopAtRow = stopAtRow;
        m_dtm->SetJobs(jobs);
        m_dtm->Procesar();
        const RunSummary& last = m_dtm->LastRun();
        return Outcome{File(), m_form.progress.calls.join(u'\n').toStdString(),
                       SummaryText(last).join(u'\n').toStdString(), ErrorEntries().join(u'\n').toStdString(),
                       last.handled};
    };
    // Rows 1024 and 1025 end and start a chunk, both failing; row 2046 fails inside one.
    for (const auto& [stopAtRow, failed] : {std::pair{0, 3 + badAmounts}, {1024, 1}, {1025, 2}, {1500, 2}}) {
        SCOPED_TRACE(stopAtRow);
        const Outcome expected = run(0, stopAtRow, true);
        // Failed rows count as handled, so a whole run gives 1023 + 2 + 1020 + 1 + 600 = 2646.
        ASSERT_EQ(expected.handled, stopAtRow ? stopAtRow : 2646);
        // A stop at 1024 has met one failing row, a stop at 1025 two. At 1500 it is still two, as
        // the next one is row 2046. The whole run meets three, plus the bad amount on SQLite.
        ASSERT_EQ(m_dtm->LastRun().failed, failed);
        // Row 2046, which the code page cannot hold, is reached by the whole run alone.
        if (stopAtRow == 0) {
            ASSERT_NE(expected.errors.find("página de códigos"), std::string::npos) << expected.errors;
        }
        // The summed dataset (0) and the direct read.
        for (int jobs : {0, 1, 3}) {
            SCOPED_TRACE(jobs);
            const Outcome got = run(jobs, stopAtRow);
            EXPECT_EQ(got.file, expected.file);
            EXPECT_EQ(got.calls, expected.calls);
            EXPECT_EQ(got.summary, expected.summary);
            EXPECT_EQ(got.errors, expected.errors);
            EXPECT_EQ(got.handled, expected.handled);
        }
    }
}

// Keys that keep coming, as on a large company: a connection sums the first rows itself
// and leaves the rest to the database, whose keys recur among the first; then one key
// whose sum is no longer exact, which sends every row to the database. Each time the file
// and the summary are those of the run through the summed dataset.
TEST_P(ProcesarTest, ManyKeysAndInexactSumsGiveTheSummedDatasetsFile) {
    if (IsPostgres()) GTEST_SKIP() << "the server groups every row itself";
    {
        data::Transaction t(Db());
        // A whole third party the file's field cannot hold: its row fails, named by its digits.
        Detail wide;
        // Sixteen digits, beyond what the third party's field accepts, so this key is logged as an
        // error in each run.
        wide.thirdParty = QStringLiteral("1234567890123456");
        testdata::Insert(Db(), wide);
        for (int i = 0; i < 70000; ++i) {
            Detail d;
            // The last 10000 rows repeat third parties 0 to 9999. As 60000 is divisible by 3, a
            // repeated row also gets the same nature and falls into the key of its first
            // occurrence, leaving 60000 keys in all.
            d.thirdParty = QString::number(i < 60000 ? i : i - 60000);
            d.nature = i % 3 == 0 ? QStringLiteral("D") : QStringLiteral("C");
            d.amount = i % 4 == 0 ? QString::number(i % 500) : QStringLiteral("%1.%2").arg(i % 97 - 48).arg(i % 100);
            testdata::Insert(Db(), d);
        }
        t.Commit();
    }
    for (const char* step : {"many keys", "an inexact sum"}) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "an inexact sum") {
            // In doubles 1e300 + 1 is 1e300 again, so adding these in the given order yields 0,
            // while adding 1 last yields 1. The sum depends on the order, so the connections must
            // not add it up on their own.
            for (const char* amount : {"1e300", "1", "-1e300"}) {
                Detail d;
                d.account = QStringLiteral("9998");
                d.amount = QString::fromLatin1(amount);
                testdata::Insert(Db(), d);
            }
        }
        m_dtm->SetJobs(0);
        m_dtm->Procesar();
        const std::string expected = File();
        const std::string summary = SummaryText(m_dtm->LastRun()).join(u'\n').toStdString();
        const QStringList errors = ErrorEntries();
        // The 60000 valid keys all have to be written; fewer would mean that the reference itself
        // is incomplete.
        ASSERT_GE(m_dtm->LastRun().lines, 60000);
        // The refused third party is named by its full digits, not in exponent form.
        ASSERT_TRUE(errors.join(u'\n').contains(u"\"1234567890123456\""));
        // Several connections merge their parts as they come, or give up on the inexact
        // sum and read them whole.
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(jobs);
            m_dtm->SetJobs(jobs);
            m_dtm->Procesar();
            EXPECT_EQ(File(), expected);
            EXPECT_EQ(SummaryText(m_dtm->LastRun()).join(u'\n').toStdString(), summary);
            // The lists are compared entry by entry, so the order in which errors are logged has
            // to agree too.
            EXPECT_EQ(ErrorEntries(), errors);
        }
    }
}

// TEST_P bodies run only through an instantiation such as this one, which supplies the databases.
ZELVAR_INSTANTIATE_DATABASE_TESTS(ProcesarTest);
// Covers the suite's own tables, for which CreateBase asks for the exact schema in place of the
// demo one.
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(ProcesarTest);

}  // namespace
}  // namespace zelvar::interface
