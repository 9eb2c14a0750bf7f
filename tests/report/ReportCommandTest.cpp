// znmincos report and export --report, run as a scheduler runs them; the PDFs read back.
#include "db/DemoLogo.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/report/PdfReader.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace zelvar::testing {
namespace {

// The exit code stays -1 for a process that crashed or was killed, which can't be confused with
// the 0, 1 and 2 the tests expect.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Prepares the base data and company 1, then runs the real program as a separate process on the
// same database. Files go to a temporary directory that is removed with the fixture.
class ReportCommandTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        interface::testdata::CreateBase(Db());
        QSqlQuery insert(Db().SqlDatabase());
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO) VALUES (1, 'CONFECCIONES "
            "ANDINAS S.A.', '860000111-2', 169, :logo)")));
        insert.bindValue(QStringLiteral(":logo"), db::demo::CompanyLogoPng(1));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        // Only the path is set here; the file exists once a command has written it.
        pdf = root.filePath(QStringLiteral("errores.pdf"));
    }

    // Turns the test connection into the address the program takes after --db: a file path for
    // SQLite, or user, host, port and database for PostgreSQL, with the schema added only when
    // there is one.
    QString Url() {
        const data::ConnectionParams& p = Fresh().Params();
        if (p.DriverID == data::kDriverSQLite) return QStringLiteral("sqlite:") + p.Database;
        QString url = QStringLiteral("postgresql://%1@%2:%3/%4").arg(p.UserName, p.Host).arg(p.Port).arg(p.Database);
        if (!p.Schema.isEmpty()) url += QStringLiteral("?schema=") + p.Schema;
        return url;
    }

    // Starts the program, waits for it and collects both outputs. The arguments are taken by value
    // because the database is appended to them.
    Result Run(QStringList args) {
        args << QStringLiteral("--db") << Url();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVAR_ROOT"), root.path());
        // This name has to appear as the user in the report.
        env.insert(QStringLiteral("USER"), QStringLiteral("OPERADOR"));
        // Neither a platform plugin nor a display is offered, as under a scheduler, so the program
        // must manage to print without a screen.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        // With an empty input a prompt can't keep the test waiting.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(ZNMINCOS_PATH), args);
        // After two minutes the process is killed. The second wait then lets it end, so that exit
        // status and output are final when read; for a process that has already finished it
        // returns at once.
        if (!process.waitForFinished(120000)) process.kill();
        process.waitForFinished();
        Result r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(process.readAllStandardError());
        return r;
    }

    // The thread number fills two columns, as %2 occurs twice. The text goes in last, so a percent
    // marker inside it isn't taken for one of the earlier values.
    void LogRow(int session, int thread, const QString& text) {
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                                    "COD_PROG, FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ANA', '2024-04-30', "
                                    "'A', 1, %1, 'ANA', 'ZNMINCOS', '2024-04-30', %2, %2, '%3')")
                         .arg(session)
                         .arg(thread)
                         .arg(text));
    }

    QTemporaryDir root;
    QString pdf;
};

TEST_P(ReportCommandTest, SessionReportListsTheSessionRows) {
    // The bold tags are formatting and must not show up in the printed text, whereas "<COD_CUEN>"
    // and the lone "<" in the next row are plain text and must survive.
    LogRow(77, 1, QStringLiteral("<b>5:</b>  Cuenta sin centro de costo"));
    LogRow(77, 2, QStringLiteral("valor < 0 en <COD_CUEN>"));
    LogRow(78, 1, QStringLiteral("De otra sesión"));

    const Result r = Run(
        {QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("77"), QStringLiteral("--pdf"), pdf});

    // Exit code 1 says that the session has errors to look at, not that the report failed: it is
    // written all the same.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("(2 filas)"))) << r.out.toStdString();
    const PdfReader reader(pdf);
    ASSERT_EQ(reader.PageCount(), 1);
    const QString text = reader.Text(0);
    for (const char* expected : {"CONFECCIONES ANDINAS S.A.", "NIT: 860000111-2", "Sesión 77", "Usuario: OPERADOR",
                                 "5: Cuenta sin centro de costo", "valor < 0 en <COD_CUEN>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("De otra sesión")));
}

// No rows is not an error: the exit code is 0 and the PDF still has its one page. The option is
// also given here in its "--session=5" form.
TEST_P(ReportCommandTest, SessionWithoutRowsGivesTheEmptyReportAndExitsWithZero) {
    const Result r = Run({QStringLiteral("report"), QStringLiteral("--session=5"), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const PdfReader reader(pdf);
    EXPECT_EQ(reader.PageCount(), 1);
    EXPECT_TRUE(reader.Text(0).contains(QStringLiteral("Página: 1")));
}

// Missing options, a session that is no number, an unknown company and a target folder that
// doesn't exist all end with 2, apart from the 1 used for sessions with errors.
TEST_P(ReportCommandTest, UnusableRequestsExitWithTwoAndSayWhy) {
    const std::pair<QStringList, const char*> cases[] = {
        {{QStringLiteral("report"), QStringLiteral("--pdf"), pdf}, "Falta --session"},
        {{QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("7")}, "Falta --pdf"},
        {{QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("x"), QStringLiteral("--pdf"), pdf},
         "Sesión no válida: x"},
        {{QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("7"), QStringLiteral("--company"),
          QStringLiteral("9"), QStringLiteral("--pdf"), pdf},
         "Empresa 9 no existe"},
        {{QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("7"), QStringLiteral("--pdf"),
          root.filePath(QStringLiteral("no/hay/carpeta.pdf"))},
         "No se pudo escribir el reporte"},
    };
    // Copied into a vector because one more case is added for SQLite, where the database is a file
    // that --pdf could name.
    std::vector<std::pair<QStringList, const char*>> all(std::begin(cases), std::end(cases));
    if (!IsPostgres())  // the report never replaces the database it reads
        all.push_back({{QStringLiteral("report"), QStringLiteral("--session"), QStringLiteral("7"),
                        QStringLiteral("--pdf"), Fresh().Params().Database},
                       "es la base de datos abierta o uno de sus archivos"});
    for (const auto& [args, message] : all) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, 2);
        // Both outputs are searched, so the message may be on either.
        EXPECT_TRUE((r.err + r.out).contains(QString::fromUtf8(message))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf));
    if (!IsPostgres()) {
        // A SQLite database starts with this text, so finding it shows that no PDF was written
        // over the file.
        QFile database(Fresh().Params().Database);
        ASSERT_TRUE(database.open(QIODevice::ReadOnly));
        EXPECT_TRUE(database.read(16).startsWith("SQLite format 3"));
    }
}

TEST_P(ReportCommandTest, ExportWritesTheReportOfTheRunsErrors) {
    interface::testdata::Detail good;
    good.thirdParty = QStringLiteral("11");
    interface::testdata::Insert(Db(), good);
    // The copy differs from the valid row only in its third party and in an account with a
    // character the export reports. The error can therefore be traced to 22.
    interface::testdata::Detail bad = good;
    bad.account = QStringLiteral("2506\u4E2D");
    bad.thirdParty = QStringLiteral("22");
    interface::testdata::Insert(Db(), bad);
    const QStringList args{QStringLiteral("export"), QStringLiteral("--date"), QStringLiteral("30/04/2024"),
                           QStringLiteral("--out"), root.filePath(QStringLiteral("i.txt")), QStringLiteral("--report"),
                           pdf,
                           // one-sided rows, exported twice: neither check is what this tests
                           QStringLiteral("--allow-unbalanced"), QStringLiteral("--again")};

    const Result r = Run(args);

    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const PdfReader reader(pdf);
    ASSERT_EQ(reader.PageCount(), 1);
    const QString text = reader.Text(0);
    EXPECT_TRUE(text.contains(QStringLiteral("22: El carácter"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reporte de Errores Interfaz Contable Quadrel")));
    bool boldCode = false;
    // Page text carries no style, so the runs are searched for the code "22:" set in bold on its
    // own.
    for (const PdfWord& run : reader.Runs()) boldCode |= run.bold && run.text.trimmed() == QStringLiteral("22:");
    EXPECT_TRUE(boldCode);

    // The report never replaces the interface file it was asked beside: refused before the run.
    const QByteArray written = [&] {
        QFile f(root.filePath(QStringLiteral("i.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QStringList same = args;
    // The same file in another spelling: comparing the two arguments as plain text would miss it.
    same[same.indexOf(QStringLiteral("--report")) + 1] = root.filePath(QStringLiteral("./i.txt"));
    const Result clash = Run(same);
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_TRUE(clash.err.contains(QStringLiteral("--out y --report nombran el mismo archivo")))
        << clash.err.toStdString();
    // This progress message must be absent, which shows that the refusal came before any data was
    // read.
    EXPECT_FALSE(clash.err.contains(QStringLiteral("Consultando"))) << clash.err.toStdString();
    QFile file(root.filePath(QStringLiteral("i.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared with the bytes saved before the refused call, so even a rewritten or truncated file
    // would be noticed.
    EXPECT_EQ(file.readAll(), written);
    file.close();

    // A run without errors writes no report.
    Db().ExecSQL(QStringLiteral("DELETE FROM NM_DNCMO WHERE COD_TERC = '22'"));
    // The first run's report is still there and has to go, or the last check would find the old
    // file.
    ASSERT_TRUE(QFile::remove(pdf));
    const Result clean = Run(args);
    // With the faulty row deleted the same arguments now end with 0, and --report alone doesn't
    // create a file.
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ReportCommandTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(ReportCommandTest);

}  // namespace
}  // namespace zelvar::testing
