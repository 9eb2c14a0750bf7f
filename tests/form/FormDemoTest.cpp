// The form against the command line on the demo database: the same run gives the same
// bytes, whichever of the two wrote it.
#include "interface/TFrmNmIncos.h"

#include "data/ConnectionSettings.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "framework/FormDate.h"
#include "framework/TApplication.h"
#include "framework/TDBGrid.h"
#include "framework/TZRDBQbe.h"
#include "interface/TDtmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "progress/TFrmInfoP50.h"
#include "server/ServerServices.h"
#include "tests/apps/ZnmincosRun.h"
#include "tests/support/TestDatabases.h"
#include "util/Calendar.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace zelvar::interface {
namespace {

using testing::ReadAll;

class FormDemoTest : public testing::DatabaseTest {};

TEST_P(FormDemoTest, FormWritesTheSameFileAsTheCommandLine) {
    // Both runs read this one database: the command line opens its own connection from the URL,
    // and the form works through Db().
    db::CreateSchema(Db().SqlDatabase(), Db().Kind());
    db::DemoOptions options;
    options.employeesPerCompany = 40;
    options.detailRowsPerDate = 1500;
    db::GenerateDemoData(Db().SqlDatabase(), Db().Kind(), options);

    QTemporaryDir root;
    const QByteArray savedRoot = qgetenv("ZELVAR_ROOT");
    // Set before the child process starts, because the child gets a copy of this environment. The
    // old value is kept since the variable belongs to the whole test process.
    qputenv("ZELVAR_ROOT", root.path().toLocal8Bit());
    // The last day of the current month is also what the form proposes by itself, as checked
    // below, so both runs export the same date without typing it into the form.
    const QString date = framework::FormDateText(util::UltimoDiaDelMes(util::Today()));
    const QString cliFile = root.filePath(QStringLiteral("cli.txt"));
    QProcess cli;
    cli.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    cli.start(QStringLiteral(ZNMINCOS_PATH),
              {QStringLiteral("export"), QStringLiteral("--date"), date, QStringLiteral("--db"),
               testing::UrlOf(Fresh().Params()), QStringLiteral("--out"), cliFile});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    QStringList messages;
    framework::Application().OnMessage = [&](const QString& m) { messages << m; };
    // The command line exported the date already: the form asks before it does it again.
    QStringList questions;
    // Answering yes lets the second export of the date go ahead, and the text is kept to check
    // that it names the first file.
    framework::Application().OnQuestion = [&](const QString& q) {
        questions << q;
        return true;
    };
    framework::Application().Tag = 1;
    TDtmGnLibre libre;
    TDtmNmIncos dtm(libre, nullptr);
    progress::TFrmInfoP50 window;
    {
        // The inner scope destroys the form before the hooks are cleared and before the window and
        // data module it refers to.
        TFrmNmIncos form(libre, dtm);
        server::ConnectInProcess(form.DCOMCnction, Db());
        form.SetProgressWindow(&window);
        form.show();
        EXPECT_EQ(form.EdtFecProc->text(), date);
        form.ZRDBQbe1->ApplyConditions({});
        // The count equals detailRowsPerDate, so the form lists the generated rows of that one
        // date.
        EXPECT_EQ(form.LblNumRegi->text(), QStringLiteral("Registros Encontrados: 1500"));
        const QString formFile = root.filePath(QStringLiteral("form.txt"));
        // Queued before the click because the click does not return while the save dialog is open;
        // the dialog's own event loop fires the timer. The accept slot is protected in
        // QFileDialog, so it is called by name.
        QTimer::singleShot(0, &form, [&] {
            form.SveDlg->selectFile(formFile);
            QMetaObject::invokeMethod(form.SveDlg, "accept");
        });
        QTest::mouseClick(form.BitBtnAcepta, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó Exitosamente.")});
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions.front().contains(QStringLiteral("ya se exportó"))) << questions.front().toStdString();
        EXPECT_TRUE(questions.front().contains(cliFile)) << questions.front().toStdString();
        const QByteArray written = ReadAll(formFile);
        // Two empty files would also compare equal, so the content is checked to be of some size
        // first.
        EXPECT_GT(written.count('\n'), 10);
        EXPECT_EQ(written, ReadAll(cliFile));
        EXPECT_EQ(window.LMensajeDelProceso->text(), QStringLiteral("PROCESO TERMINADO"));
        // The window's last item number equals the number of lines in the file, not the 1500
        // detail rows.
        EXPECT_EQ(window.ItemActual(), written.count('\n'));
    }
    framework::Application().OnMessage = nullptr;
    framework::Application().OnQuestion = nullptr;
    framework::Application().Tag = 0;
    qputenv("ZELVAR_ROOT", savedRoot);
}

// TEST_P bodies run only through an instantiation, here once for each database kind the macro
// supplies.
ZELVAR_INSTANTIATE_DATABASE_TESTS(FormDemoTest);

TEST(ZnmincosForm, HelpAndRefusedOptions) {
    // Joins both output streams, so the checks do not depend on which one carries the text.
    auto run = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(ZNMINCOS_PATH), args);
        p.waitForFinished(60000);
        return std::pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto [helpCode, help] = run({QStringLiteral("form"), QStringLiteral("--help")});
    EXPECT_EQ(helpCode, 0);
    EXPECT_TRUE(help.contains(QStringLiteral("znmincos form [--alias NOMBRE | --db URL]"))) << help.toStdString();
    const auto [companyCode, company] = run({QStringLiteral("form"), QStringLiteral("--company"), QStringLiteral("0")});
    // A refused option ends with code 2 and a text about what was refused, while help ends with 0.
    EXPECT_EQ(companyCode, 2);
    EXPECT_TRUE(company.contains(QStringLiteral("Empresa no válida: 0"))) << company.toStdString();
    const auto [dateCode, date] = run({QStringLiteral("form"), QStringLiteral("--date"), QStringLiteral("1/1/2024")});
    EXPECT_EQ(dateCode, 2);
    EXPECT_TRUE(date.contains(QStringLiteral("--date"))) << date.toStdString();
}

}  // namespace
}  // namespace zelvar::interface
