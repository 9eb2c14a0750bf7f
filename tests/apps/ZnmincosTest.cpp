// The znmincos binary as a script or a scheduler runs it.
#include "tests/apps/ZnmincosRun.h"

#include "db/DemoData.h"
#include "db/Schema.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>

namespace zelvar {
namespace {

using interface::testdata::Detail;
using testing::Environment;
using testing::ReadAll;
using testing::Result;
using testing::RunZnmincos;
using testing::UrlOf;

// Help must exit with 0 and go to standard output, since only that stream is searched. The
// fragments are checked one by one and each is printed on failure, so a reworded help text shows
// which part was lost.
TEST(ZnmincosCommandLineTest, HelpDescribesBothCommandsAndTheExitCodes) {
    QTemporaryDir root;
    const Result general = RunZnmincos({QStringLiteral("--help")}, root.path());
    EXPECT_EQ(general.exitCode, 0);
    for (const char* part :
         {"znmincos export --date", "znmincos demo-db", "--where", "--alias", "--db URL", "ZELVAR_DB_PASSWORD",
          "Códigos de salida", "--dry-run", "--summary-json", "--allow-unbalanced", "--again", "znmincos history",
          "znmincos verify", "znmincos explain", "znmincos reverse", "3 los débitos", "4 la fecha ya se"})
        EXPECT_NE(general.out.find(part), std::string::npos) << part;

    const Result exportHelp = RunZnmincos({QStringLiteral("export"), QStringLiteral("--help")}, root.path());
    EXPECT_EQ(exportHelp.exitCode, 0);
    EXPECT_NE(exportHelp.out.find("LIKE"), std::string::npos);
}

// Runs one table of bad command lines, where each entry pairs the arguments with a fragment of the
// message expected. All must end with exit code 2, and the trace puts the failing command line
// into the report.
TEST(ZnmincosCommandLineTest, UnusableRequestsExitWithTwoAndSayWhy) {
    QTemporaryDir root;
    // Nothing creates this file, so the export must refuse a missing SQLite database instead of
    // letting the engine make an empty one.
    const QString missingDb = QStringLiteral("sqlite:") + root.filePath(QStringLiteral("none.sqlite"));
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "znmincos export"},
        {{QStringLiteral("frobnicate")}, "Orden desconocida: frobnicate"},
        {{QStringLiteral("export")}, "Falta --date"},
        {{QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("31/02/2024")}, "Fecha no Válida."},
        {{QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("hoy")}, "Fecha no Válida."},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--company"),
          QStringLiteral("x")},
         "Empresa no válida: x"},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--password"),
          QStringLiteral("s3cret")},
         "no se acepta como argumento"},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--where"),
          QStringLiteral("FOO=1")},
         "el campo FOO no es de la consulta"},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--db"), missingDb},
         "no existe"},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--db"),
          QStringLiteral("postgresql://u:pw@localhost:1/x")},
         "contraseña"},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--bogus")}, "--bogus"},
        // Decimal only: not company 2 read as hexadecimal.
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--company"),
          QStringLiteral("0x2")},
         "Empresa no válida: 0x2"},
        {{QStringLiteral("history"), QStringLiteral("--company=0x2")}, "Empresa no válida: 0x2"},
        {{QStringLiteral("report"), QStringLiteral("--session=1"), QStringLiteral("--pdf"),
          root.filePath(QStringLiteral("r.pdf")), QStringLiteral("--company=$2")},
         "Empresa no válida: $2"},
        // An empty file name is no default and no "none".
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--out=")},
         "El archivo de --out no puede quedar vacío."},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--summary-json"), QString()},
         "El archivo de --summary-json no puede quedar vacío."},
        {{QStringLiteral("export"), QStringLiteral("--date=30/04/2024"), QStringLiteral("--report=")},
         "El archivo de --report no puede quedar vacío."},
        // Only files are read: a device could be read for ever, a pipe wait for a writer.
        {{QStringLiteral("verify"), QStringLiteral("/dev/zero")}, "no es un archivo regular"},
        {{QStringLiteral("verify"), root.filePath(QStringLiteral("tuberia"))}, "no es un archivo regular"},
    };
    // The table above holds only the path of the pipe; the pipe itself must exist before the loop
    // reaches the verify case. No process ever writes to it, so a program that opened it for
    // reading would hang until the time limit and give -1 instead of 2.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("tuberia"))).constData(), 0600), 0);
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Result r = RunZnmincos(args, root.path());
        EXPECT_EQ(r.exitCode, 2);
        // Both streams are searched, because the table does not say on which one a message is
        // expected.
        EXPECT_NE((r.err + r.out).find(message), std::string::npos) << r.err;
        // Two cases carry a password, one as an argument and one inside the URL. The refusal must
        // not repeat either of them on the error stream, where a scheduler's log would keep it.
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
        EXPECT_EQ(r.err.find(":pw@"), std::string::npos);
    }
}

// Gives each export case a database with the base data and a temporary root that also takes the
// output file. The test process inserts rows through Db(), and the binary then reads them over a
// connection of its own, opened from the URL that ExportArgs adds.
class ZnmincosExportTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before Db() is touched.
        if (IsSkipped()) return;
        interface::testdata::CreateBase(Db());
        m_out = m_root.filePath(QStringLiteral("out.txt"));
    }

    // The rows of these cases have no counterparts: the balance check is not what they test.
    QStringList ExportArgs(const QStringList& extra = {}) const {
        // The position of these arguments counts: the date value is at index 2, and a later test
        // replaces it there. The extra arguments go last. The cast is needed because this method
        // is const and Fresh() is called on a non-const object.
        return QStringList{
                   QStringLiteral("export"),     QStringLiteral("--date"),
                   QStringLiteral("30/04/2024"), QStringLiteral("--allow-unbalanced"),
                   QStringLiteral("--db"),       UrlOf(const_cast<ZnmincosExportTest*>(this)->Fresh().Params())} +
               extra;
    }

    QTemporaryDir m_root;
    QString m_out;
};

// Four rows go in and two lines come out. The two credit rows of company 1 differ only in employee
// and amount and are summed: 100 + 53.40 = 153.40, written as 153. The row of company 2 is left
// out, since no --company is given and the run works on company 1. The debit row has its own
// account and gives a second line with 53.
TEST_P(ZnmincosExportTest, ExportWritesTheSummedFileAndSaysWhereItWent) {
    Detail d;
    interface::testdata::Insert(Db(), d);
    d.employee = 1002;
    d.amount = QStringLiteral("53.40");
    interface::testdata::Insert(Db(), d);
    Detail other = d;
    other.company = 2;
    interface::testdata::Insert(Db(), other);
    // Copied from d and not from other, so the debit row stays in company 1 and must appear in the
    // file.
    Detail debit = d;
    debit.nature = QStringLiteral("D");
    debit.account = QStringLiteral("5105");
    interface::testdata::Insert(Db(), debit);

    const Result r = RunZnmincos(ExportArgs({QStringLiteral("--out"), m_out}), m_root.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(),
              "2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q\r\n"
              "2024041|5105|0012|90|NOMINA|1|53||||0|0|N|07|Q\r\n");
    EXPECT_NE(r.out.find("El Proceso Terminó Exitosamente."), std::string::npos) << r.out;
    // The line count in the message must agree with the file compared above, which has two lines.
    EXPECT_NE(r.out.find(QStringLiteral("Archivo: %1 (2 líneas)").arg(m_out).toStdString()), std::string::npos)
        << r.out;
}

// The two rows differ in company and third party. Finding 77 and not 90 in the only line shows
// that the option chose company 2 and that company 1 was not added to it.
TEST_P(ZnmincosExportTest, CompanyOptionSelectsTheSessionCompany) {
    Detail mine;
    interface::testdata::Insert(Db(), mine);
    Detail other = mine;
    other.company = 2;
    other.thirdParty = QStringLiteral("77");
    interface::testdata::Insert(Db(), other);

    const Result r = RunZnmincos(
        ExportArgs({QStringLiteral("--company"), QStringLiteral("2"), QStringLiteral("--out"), m_out}), m_root.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2505|0012|77|NOMINA|2|100||||0|0|N|07|Q\r\n");
}

TEST_P(ZnmincosExportTest, RowErrorsExitWithOneAndAreListedWithTheirCode) {
    Detail good;
    good.thirdParty = QStringLiteral("11");
    interface::testdata::Insert(Db(), good);
    Detail bad = good;
    // The account holds two characters outside ASCII. Windows-1252 has the euro sign but not the
    // Chinese one, so the error must name only the second.
    bad.account = QStringLiteral("2506\u20AC\u4E2D");
    bad.thirdParty = QStringLiteral("22");
    interface::testdata::Insert(Db(), bad);

    const Result r = RunZnmincos(ExportArgs({QStringLiteral("--out"), m_out}), m_root.path());

    // Exit code 1 stands for a run that finished with row errors, unlike the 2 of a run that could
    // not be done. The good row is still written, and the bad one is reported under its third
    // party, 22.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2505|0012|11|NOMINA|2|100||||0|0|N|07|Q\r\n");
    EXPECT_NE(r.err.find("22: El carácter \"\u4E2D\" no existe en la página de códigos windows-1252."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("El Proceso Terminó con Errores."), std::string::npos) << r.err;
}

TEST_P(ZnmincosExportTest, WhereConditionsRestrictTheFile) {
    for (const char* account : {"2505", "2510", "2515"}) {
        Detail d;
        d.account = QString::fromLatin1(account);
        // The cost centre comes from the last two digits of the account, read as a number: 2505
        // gives 5, 2510 gives 10 and 2515 gives 15.
        d.costCentre = QStringLiteral("%1").arg(QString::fromLatin1(account).right(2).toInt());
        interface::testdata::Insert(Db(), d);
    }

    // Both spellings of the option are used, and the conditions must hold together. COD_CCOS>=10
    // drops the row with cost centre 5, COD_CUEN<>2515 drops the third, and only account 2510 is
    // left.
    const Result r = RunZnmincos(ExportArgs({QStringLiteral("--out"), m_out, QStringLiteral("--where"),
                                             QStringLiteral("COD_CCOS>=10"), QStringLiteral("--where=COD_CUEN<>2515")}),
                                 m_root.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2510|0010|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
}

// Without --out the program picks the path itself: a working folder below the suite root and a
// name that ends in the process date, 30042024. The test does not create that folder, so the
// program has to make it.
TEST_P(ZnmincosExportTest, DefaultFileIsTheProposedNameInTheWorkingFolder) {
    Detail d;
    interface::testdata::Insert(Db(), d);

    const Result r = RunZnmincos(ExportArgs(), m_root.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_root.filePath(QStringLiteral("Zadi/nm/wrk/ZNmIncos30042024.txt"))).toStdString(),
              "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
}

// Reaches the database through a named section of the settings file instead of --db. The file has
// to lie in the Version folder of the root that the run is given, and it must be closed before the
// run starts so that its text is on disk.
TEST_P(ZnmincosExportTest, AliasOfTheConnectionSettingsIsHonoured) {
    Detail d;
    interface::testdata::Insert(Db(), d);
    const data::ConnectionParams& p = Fresh().Params();
    QDir(m_root.path()).mkpath(QStringLiteral("Version"));
    QFile ini(m_root.filePath(QStringLiteral("Version/Conexiones.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    QString section =
        QStringLiteral("[NOMINA]\nDriver=%1\nDatabase=%2\n").arg(data::DriverKindName(p.DriverID), p.Database);
    // A SQLite section is complete with the path of its file; the server drivers also need to know
    // where to connect and which schema to use. The user name is not written here but passed as
    // --user.
    if (p.DriverID != data::kDriverSQLite)
        section += QStringLiteral("Host=%1\nPort=%2\nSchema=%3\n").arg(p.Host).arg(p.Port).arg(p.Schema);
    ini.write(section.toUtf8());
    ini.close();

    const Result r = RunZnmincos({QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                                  QStringLiteral("--alias"), QStringLiteral("NOMINA"), QStringLiteral("--user"),
                                  p.UserName, QStringLiteral("--out"), m_out, QStringLiteral("--allow-unbalanced")},
                                 m_root.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
}

TEST_P(ZnmincosExportTest, FailingQueryExitsWithTwoAndLeavesTheEarlierFile) {
    {
        // The inner block closes the file, so its content is on disk before the program runs with
        // the same path.
        QFile earlier(m_out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    // With this table gone the query fails after the connection has been opened, which is the
    // moment when an earlier export could be lost.
    Db().ExecSQL(QStringLiteral("DROP TABLE NM_CONTR"));

    const Result r = RunZnmincos(ExportArgs({QStringLiteral("--out"), m_out}), m_root.path());

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(ReadAll(m_out).toStdString(), "earlier\r\n");
    // Hidden files are listed too, so a temporary file left next to the target would also fail the
    // test.
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString(), "out.txt");
}

// Tells two kinds of nothing to export apart. A company that does not exist is an error with exit
// code 2 and no file, while a valid date without rows ends with 0, an empty result and a message
// that names the date and the company.
TEST_P(ZnmincosExportTest, UnknownCompanyFailsAndADateWithoutRowsSaysSo) {
    interface::testdata::Insert(Db(), Detail{});

    const Result unknown = RunZnmincos(
        ExportArgs({QStringLiteral("--company"), QStringLiteral("7"), QStringLiteral("--out"), m_out}), m_root.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("Empresa 7 no existe"), std::string::npos) << unknown.err;
    EXPECT_FALSE(QFile::exists(m_out));

    QStringList args = ExportArgs({QStringLiteral("--out"), m_out});
    // Index 2 is the value after --date in the list made by ExportArgs. The row inserted above
    // belongs to 30/04/2024, so this date finds nothing.
    args[2] = QStringLiteral("31/05/2024");
    const Result empty = RunZnmincos(args, m_root.path());
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(empty.err.find("No hay registros del detalle contable del 31/05/2024 (empresa 1)"), std::string::npos)
        << empty.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "");
}

TEST_P(ZnmincosExportTest, FullDiskIsNotReportedAsAFinishedRun) {
    // On Linux, writes to /dev/full fail with the error for a full disk, which gives that failure
    // without filling one. The run must end with 2, and neither closing message of a finished run
    // may appear.
    interface::testdata::Insert(Db(), Detail{});
    const Result r = RunZnmincos(ExportArgs({QStringLiteral("--out"), QStringLiteral("/dev/full")}), m_root.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no queda espacio en el disco"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("PROCESO TERMINADO"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Exitosamente"), std::string::npos) << r.out;
}

// The file is saved whatever became of the standard output.
TEST_P(ZnmincosExportTest, ClosedStandardOutputDoesNotChangeTheExitCode) {
    interface::testdata::Insert(Db(), Detail{});
    QStringList args = ExportArgs({QStringLiteral("--out"), m_out});
    args.prepend(QStringLiteral(ZNMINCOS_PATH));
    // The right side of the pipe exits at once, so the program writes to a pipe that nobody reads.
    // A pipeline normally returns the status of its last command; PIPESTATUS[0] passes on that of
    // the program instead, and it is the reason for running bash and not a plain sh.
    args.prepend(QStringLiteral("exec 3>&1; \"$@\" | (exec 3>&-; exit 0); exit ${PIPESTATUS[0]}"));
    args.prepend(QStringLiteral("-c"));
    // RunZnmincos can start only the binary itself, so the shell needs a process set up here, with
    // the same environment.
    const Result r = [&] {
        testing::EnsureCoreApplication();
        QProcess process;
        process.setProcessEnvironment(Environment(m_root.path()));
        // After the prepends, args holds -c, the script, the path of the binary and then its
        // arguments. The extra word bash becomes $0 of the script, so that "$@" starts with the
        // binary; without it the path would be taken as $0 and lost.
        process.start(QStringLiteral("bash"), QStringList{args[0], args[1], QStringLiteral("bash")} + args.mid(2));
        process.waitForFinished(120000);
        Result out;
        out.exitCode = process.exitCode();
        out.err = process.readAllStandardError().toStdString();
        return out;
    }();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(m_out).toStdString(), "2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosExportTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(ZnmincosExportTest);

// The demo database made by the binary on SQLite and on PostgreSQL gives the same file.
TEST(ZnmincosDemoTest, DemoDatabaseGivesTheSameFileOnSqliteAndPostgres) {
    // Without a PostgreSQL server the comparison is skipped, unless the environment demands one:
    // then a missing setup fails, so that a build meant to cover it cannot pass by skipping.
    if (!testing::PostgresConfigured()) {
        if (testing::PostgresRequired())
            FAIL() << "PostgreSQL is required (ZELVAR_TEST_REQUIRE_PG=1) but ZELVAR_TEST_PG_HOST is not set";
        GTEST_SKIP() << "PostgreSQL is not configured";
    }
    QTemporaryDir root;
    testing::FreshDatabase pg(testing::DbKind::PostgreSQL);
    // The last day of the current month. On 10 April, for example, 30 - 10 = 20 days are added,
    // which gives 30 April.
    const QString date = QDate::currentDate()
                             .addDays(QDate::currentDate().daysInMonth() - QDate::currentDate().day())
                             .toString(QStringLiteral("dd/MM/yyyy"));

    // No --db is given here nor in the first export below. Both use the default database of the
    // same root, so this run must come first and share that root.
    const Result liteDemo = RunZnmincos({QStringLiteral("demo-db")}, root.path());
    ASSERT_EQ(liteDemo.exitCode, 0) << liteDemo.err;
    const Result pgDemo =
        RunZnmincos({QStringLiteral("demo-db"), QStringLiteral("--db"), UrlOf(pg.Params())}, root.path());
    ASSERT_EQ(pgDemo.exitCode, 0) << pgDemo.err;

    const QString liteOut = root.filePath(QStringLiteral("lite.txt"));
    const QString pgOut = root.filePath(QStringLiteral("pg.txt"));
    const Result lite = RunZnmincos(
        {QStringLiteral("export"), QStringLiteral("--date"), date, QStringLiteral("--out"), liteOut}, root.path());
    ASSERT_EQ(lite.exitCode, 0) << lite.err;
    const Result onPg = RunZnmincos({QStringLiteral("export"), QStringLiteral("--date"), date, QStringLiteral("--out"),
                                     pgOut, QStringLiteral("--db"), UrlOf(pg.Params())},
                                    root.path());
    ASSERT_EQ(onPg.exitCode, 0) << onPg.err;

    const QByteArray liteFile = ReadAll(liteOut);
    // Two empty files would also be equal; the minimum number of lines makes the comparison below
    // mean something.
    EXPECT_GT(liteFile.count('\n'), 100);
    EXPECT_EQ(liteFile.toStdString(), ReadAll(pgOut).toStdString());
}

// Ctrl-C while the rows are being written: the row in hand is finished, no later row is
// written, and the file holds the lines so far.
TEST(ZnmincosStopTest, InterruptKeepsTheLinesWrittenSoFar) {
    testing::FreshDatabase lite(testing::DbKind::SQLite);
    testing::FillLongRunDemo(lite.Db());

    QTemporaryDir root;
    const QStringList args{QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                           QStringLiteral("--db"), UrlOf(lite.Params())};
    const QString full = root.filePath(QStringLiteral("full.txt"));
    // A complete run comes first and gives the bytes that the interrupted file is measured
    // against.
    ASSERT_EQ(RunZnmincos(args + QStringList{QStringLiteral("--out"), full}, root.path()).exitCode, 0);
    const QByteArray whole = ReadAll(full);

    const QString stopped = root.filePath(QStringLiteral("stopped.txt"));
    QProcess process;
    process.setProcessEnvironment(Environment(root.path()));
    // waitForReadyRead reports on the current read channel only. The start message is awaited on
    // standard error, so that channel has to be chosen.
    process.setReadChannel(QProcess::StandardError);
    // The date has already been exported once from this database by the full run, so --again is
    // needed for the second export to go ahead.
    process.start(QStringLiteral(ZNMINCOS_PATH),
                  args + QStringList{QStringLiteral("--out"), stopped, QStringLiteral("--again")});
    QByteArray err;
    // Output can arrive in pieces, so it is collected until the whole message is there. The loop
    // also ends when nothing arrives for a minute or the process closes, and the assertion after
    // it then stops the test before a signal is sent.
    while (!err.contains("Iniciando Proceso...") && process.waitForReadyRead(60000))
        err += process.readAllStandardError();
    ASSERT_TRUE(err.contains("Iniciando Proceso...")) << err.toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    err += process.readAllStandardError();

    // 130 is the shell's convention for an interrupt, 128 plus signal number 2. The program has to
    // return it by its own exit, after saying that it was stopped.
    EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("Proceso detenido por el usuario")) << err.toStdString();
    const bool written = QFile::exists(stopped);  // not when stopped before the first line
    const QByteArray part = written ? ReadAll(stopped) : QByteArray();
    // Fewer lines than the full file prove that the signal really cut the run short. The next two
    // checks prove that the cut falls between lines and that the part is an exact beginning of the
    // full file.
    EXPECT_GT(whole.count('\n'), part.count('\n'));
    EXPECT_TRUE(part.isEmpty() || part.endsWith("\r\n"));
    EXPECT_EQ(whole.left(part.size()).toStdString(), part.toStdString());
    // A stop before the first line leaves no file at all.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString(),
              written ? "full.txt,stopped.txt" : "full.txt");

    // The register has the stopped run as stopped, and its file as the one it wrote.
    if (written) {
        const QStringList db{QStringLiteral("--db"), UrlOf(lite.Params())};
        const Result history = RunZnmincos(QStringList{QStringLiteral("history")} + db, root.path());
        EXPECT_NE(history.out.find("detenido"), std::string::npos) << history.out;
        // verify compares the file with what the register holds, so exit code 0 means that the
        // partial file was recorded as it stands and not as a complete export.
        EXPECT_EQ(RunZnmincos(QStringList{QStringLiteral("verify"), stopped} + db, root.path()).exitCode, 0);
    }
}

// The engine's own errors come inside a sentence that says what was done and where.
TEST(ZnmincosDatabaseErrorTest, EngineErrorsSayWhatWasDoneAndOnWhichDatabase) {
    QTemporaryDir root;
    const QString notDb = root.filePath(QStringLiteral("notes.db"));
    {
        QFile f(notDb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file has content but not the header of a SQLite database, so the engine rejects it
        // at the first query, which is the check of the company.
        f.write(QByteArray(4096, 'x'));
    }
    testing::FreshDatabase empty(testing::DbKind::SQLite);
    // This database has just enough to pass the company check: the table and company 1. The run
    // then fails one step later, at the detail table, and so the two cases expect different words
    // for what was being done.
    empty.Db().ExecSQL(QStringLiteral("CREATE TABLE GN_EMPRE (COD_EMPR SMALLINT)"));
    empty.Db().ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE VALUES (1)"));
    const std::pair<QString, std::string> cases[] = {
        {notDb, "al comprobar la empresa: file is not a database"},
        {empty.Params().Database, "al consultar el detalle contable: no such table: NM_DNCMO"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        const Result r = RunZnmincos(
            {QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"), QStringLiteral("--db"),
             QStringLiteral("sqlite:") + path, QStringLiteral("--out"), root.filePath(QStringLiteral("out.txt"))},
            root.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Error en la base de datos SQLITE " + path.toStdString()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    }
}

// The database being read, or one of its journals, is never taken as the file to write.
TEST(ZnmincosTargetTest, OpenDatabaseIsRefusedAsTheFileAndStaysIntact) {
    testing::FreshDatabase lite(testing::DbKind::SQLite);
    interface::testdata::CreateBase(lite.Db());
    interface::testdata::Insert(lite.Db(), Detail{});
    const QString db = lite.Params().Database;
    QTemporaryDir root;
    // The link has another name but leads to the same file, so a comparison of path texts alone
    // would not catch it.
    ASSERT_TRUE(QFile::link(db, root.filePath(QStringLiteral("link.db"))));
    for (const QString& out : {db, root.filePath(QStringLiteral("link.db")), db + QStringLiteral("-journal")}) {
        SCOPED_TRACE(out.toStdString());
        const Result r = RunZnmincos({QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                                      QStringLiteral("--db"), UrlOf(lite.Params()), QStringLiteral("--out"), out},
                                     root.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("es la base de datos abierta o uno de sus archivos"), std::string::npos) << r.err;
        EXPECT_TRUE(ReadAll(db).startsWith("SQLite format 3")) << "the database was replaced";
        // The journal name is refused even though no such file exists at that moment. A file
        // created under it would be taken by SQLite as belonging to the database.
        EXPECT_FALSE(QFile::exists(db + QStringLiteral("-journal")));
    }
    // Still the database it was (the bytes may move between the log and the file).
    const auto again = lite.Connect();
    // The count goes through a new connection, so it reads what is really stored and not what the
    // first connection remembers. One row was inserted at the start, and one must be left after
    // the three refused runs.
    QSqlQuery count(again->SqlDatabase());
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM NM_DNCMO")) && count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
}

}  // namespace
}  // namespace zelvar
