// zelvar-host with the built module: the sign-in dialog, the interface embedded in the
// workspace by its handle, resizes forwarded, the module unloaded on close. Under Xvfb
// (ZELVAR_HOST_SCREENSHOT_DIR set) the screen is saved as the user sees it.
#include "apps/zelvar-host/HostWindow.h"
#include "apps/zelvar-host/SignInDialog.h"
#include "apps/zelvar-host/Workspace.h"
#include "framework/TApplication.h"
#include "framework/TZRDBQbe.h"
#include "framework/Ugnproce.h"
#include "progress/TFrmInfoP50.h"
#include "tests/module/ModuleLibraryFixture.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace zelvar::apps {
namespace {

// The module's progress window, found among the top-level windows as a user would see it.
progress::TFrmInfoP50* ProgressWindow() {
    // The object name is all that vouches for the type, so the static_cast holds only while no
    // other top-level window is called FrmInfoP50.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmInfoP50")) return static_cast<progress::TFrmInfoP50*>(w);
    // The tests that use the window assert that it is not null before they set a hook on it.
    return nullptr;
}

// Runs a hook when the progress window starts its k-th item, from inside the run.
void AtItem(progress::TFrmInfoP50& window, int k, std::function<void()> hook) {
    // The flag is shared because the lambda is stored in the window and outlives this call. A
    // later AtItem replaces the callback and brings a fresh flag, so each run can have its own
    // hook.
    auto done = std::make_shared<bool>(false);
    window.Reloj = [&window, k, hook, done] {
        // The hook may process events, and the window may then call Reloj again for the same item;
        // the flag is set before the hook runs so that it does not start twice.
        if (!*done && window.EnProceso() && window.ItemActual() == k) {
            *done = true;
            hook();
        }
        return qint64(0);
    };
}

// The save dialog answered with a path as soon as it shows.
void AnswerSaveDialog(const QString& path) {
    // Has to be called before the click that opens the dialog. The click does not return until the
    // dialog is closed, and the timer fires in the event loop the dialog runs meanwhile.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own accept still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

class HostWindowTest : public ::testing::Test {
protected:
    // The demo database is made once and shared by the tests of the suite. What a run records in
    // it stays there for later tests, so each run writes to a file name of its own.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_url = testing::MakeDemoDatabase(*s_dir);
    }
    static void TearDownTestSuite() { delete s_dir; }
    void SetUp() override {
        // Errors are collected in m_errors, so a test can demand that there were none and show
        // their text when something fails.
        framework::Application().OnException = [this](const QString& m) { m_errors << m; };
        framework::Application().OnQuestion = [](const QString&) { return true; };  // a user who goes on
    }
    void TearDown() override {
        // The application object outlives the fixture, and these callbacks hold the fixture or
        // locals of a test. They are cleared here as well because a failed ASSERT leaves a test
        // before its own clean-up.
        framework::Application().OnException = nullptr;
        framework::Application().OnQuestion = nullptr;
        framework::Application().OnMessage = nullptr;
        framework::ClearSessionGlobals();
    }

    // Stands in for a finished sign-in, so the window tests need not go through the dialog. The
    // user and the company are found again in later checks.
    HostSession Session() const {
        HostSession session;
        session.connection = s_url;
        session.user = QStringLiteral("NOMINA");
        session.company = 1;
        session.clientVersion = QStringLiteral("1.0");
        session.clientDate = QStringLiteral("24/12/2026");
        return session;
    }
    std::unique_ptr<ModuleLibrary> Library() const {
        return std::make_unique<ModuleLibrary>(QStringLiteral(ZNMINCOS_LIBRARY_PATH));
    }

    // A pointer, so that the folder goes at the end of the suite and not only when the program
    // ends.
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_url;
    QStringList m_errors;
};

TEST_F(HostWindowTest, TheInterfaceFillsTheWorkspaceFollowsItsSizeAndGoesOnClose) {
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenInterface()) << m_errors.join(u'\n').toStdString();
    // QPointer turns null when the form is deleted, which makes the check after close() possible;
    // a plain pointer would dangle.
    QPointer<QWidget> form = window.EmbeddedForm();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->objectName(), QStringLiteral("FrmNmIncos"));
    EXPECT_EQ(form->parentWidget(), window.workspace());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), window.workspace()->size());
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Interfaz Contable Quadrel"));
    // The company and the user of the session have to arrive in the framework's shared state.
    EXPECT_EQ(framework::Application().CodigoEmpresa(), 1);
    EXPECT_EQ(framework::gStCodiUsua, QStringLiteral("NOMINA"));

    window.resize(window.width() + 120, window.height() + 80);
    // Resizes travel as events, so these are processed before the two sizes are compared.
    QApplication::processEvents();
    EXPECT_EQ(form->size(), window.workspace()->size());

    EXPECT_TRUE(window.OpenInterface());  // the open interface is brought back, not loaded twice
    EXPECT_EQ(window.EmbeddedForm(), form.data());

    // The form's code lives in the library, so the form has to be destroyed before the module is
    // unloaded. After close() both must have happened.
    window.close();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(window.Module().IsLoaded());
    EXPECT_EQ(m_errors, QStringList());
}

TEST_F(HostWindowTest, AModuleThatCannotBeFoundIsReportedAndTheHostGoesOn) {
    // A wrong path does no harm at construction; it shows when the interface is opened, as a false
    // result and one message.
    HostWindow window(Session(), std::make_unique<ModuleLibrary>(QStringLiteral("/nonexistent/libZNmIncos.so")));
    EXPECT_FALSE(window.OpenInterface());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("No se encontró el módulo")))
        << m_errors.front().toStdString();
    EXPECT_EQ(window.EmbeddedForm(), nullptr);
}

TEST_F(HostWindowTest, AFailedSignInStaysInTheDialogWithTheReason) {
    HostSession start = Session();
    // The file does not exist, so the first accept() has to fail and leave the dialog unaccepted
    // with a reason in its label.
    start.connection = QStringLiteral("sqlite:/nonexistent/zelvar.sqlite");
    SignInDialog dialog(start);
    auto* clave = dialog.findChild<QLineEdit*>(QStringLiteral("EdtClave"));
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("LblError"));
    ASSERT_TRUE(clave && error);
    clave->setText(QStringLiteral("Clave-Secreta-7"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(error->text().contains(QStringLiteral("no existe"))) << error->text().toStdString();
    // The reason is shown on the screen and must not contain the typed password.
    EXPECT_FALSE(error->text().contains(QStringLiteral("Clave-Secreta-7")));

    // Only the connection is corrected. The password typed before the failure is still in its
    // field, so the second accept() uses it and it turns up in the session below.
    dialog.findChild<QLineEdit*>(QStringLiteral("EdtConexion"))->setText(s_url);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(clave->text().isEmpty());  // the field does not keep the password
    const HostSession session = dialog.TakeSession();
    EXPECT_EQ(session.password, QStringLiteral("Clave-Secreta-7"));
    EXPECT_EQ(session.connection, s_url);
}

// What the user does: open the interface, list the detail and press Aceptar; the file is
// written and the end-of-run message shown.
TEST_F(HostWindowTest, AnExportRunsFromTheEmbeddedForm) {
    QStringList messages;
    // The callback writes to a local list, so it is taken away again before the test ends.
    framework::Application().OnMessage = [&messages](const QString& m) { messages << m; };
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(window.OpenInterface()) << m_errors.join(u'\n').toStdString();
    QWidget* form = window.EmbeddedForm();
    auto* qbe = form->findChild<framework::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"));
    auto* aceptar = form->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta"));
    auto* registros = form->findChild<QLabel*>(QStringLiteral("LblNumRegi"));
    ASSERT_TRUE(qbe && aceptar && registros);
    qbe->ApplyConditions({});
    // The export below needs rows to write, so an empty listing is reported here first.
    EXPECT_NE(registros->text(), QStringLiteral("Registros Encontrados: 0")) << registros->text().toStdString();

    const QString out = s_dir->filePath(QStringLiteral("interfaz.txt"));
    QTimer::singleShot(0, [out] {
        QDialog* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        static_cast<QFileDialog*>(dialog)->selectFile(out);
        dialog->accept();
    });
    // The click returns only when the dialog has been answered and the whole export has run, so
    // the checks below need no waiting.
    QTest::mouseClick(aceptar, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó Exitosamente.")});
    EXPECT_EQ(m_errors, QStringList());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_GT(bytes.count("\r\n"), 10);
    // With equal lines the number of bars is a multiple of the number of lines: 40 lines of 12
    // bars make 480, and one bar missing leaves 479 % 40 = 39.
    EXPECT_EQ(bytes.count('|') % bytes.count("\r\n"), 0);  // every line has the same fields
    framework::Application().OnMessage = nullptr;
    window.close();
}

TEST_F(HostWindowTest, CancelarClosesTheInterfaceAndTheHostStays) {
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(window.OpenInterface());
    QPointer<QWidget> form = window.EmbeddedForm();
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnCancela")), Qt::LeftButton);
    // The click came from a button inside the form, which should not be deleted in the middle of
    // its own handler; processing events lets the host finish the removal.
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(window.Module().IsLoaded());
    EXPECT_TRUE(window.isVisible());
    // The same window and the same library object are used again, so unloading must leave them fit
    // for a second load.
    EXPECT_TRUE(window.OpenInterface());  // and it opens again
    EXPECT_EQ(m_errors, QStringList());
}

// Closing the host during a run asks to stop; the window closes and the module goes once
// the run has ended, never under the run's feet.
TEST_F(HostWindowTest, ClosingDuringARunWaitsForTheRunToStop) {
    QStringList questions;
    // Replaces the fixture's handler: the answer is still yes, but the questions are kept so that
    // they can be counted.
    framework::Application().OnQuestion = [&questions](const QString& q) {
        questions << q;
        return true;
    };
    framework::Application().OnMessage = [](const QString&) {};
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(window.OpenInterface());
    QPointer<QWidget> form = window.EmbeddedForm();
    form->findChild<framework::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"))->ApplyConditions({});

    const QString out = s_dir->filePath(QStringLiteral("detenido.txt"));
    // QWidget::close() returns false when the window refuses to close, and that is how the test
    // sees the host stay open during the run.
    bool closedDuringRun = false;
    // The outer timer answers the save dialog, and the inner one, queued from there, closes the
    // host once the run processes events. Both belong inside the mouseClick below, while the
    // captured locals are alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(out);
        // The next events are processed by the run's progress window.
        QTimer::singleShot(0, [&] { closedDuringRun = !window.close(); });
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta")), Qt::LeftButton);
    EXPECT_TRUE(closedDuringRun);
    // The user is asked once only; the later close, when the run has ended, must not ask again.
    EXPECT_EQ(questions.filter(QStringLiteral("está en curso")).size(), 1) << questions.join(u'\n').toStdString();
    // The host closes from the event loop after the click has returned. The limit of five rounds
    // keeps a window that stays open from hanging the test.
    for (int i = 0; i < 5 && window.isVisible(); ++i) QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(window.Module().IsLoaded());
    EXPECT_EQ(m_errors, QStringList());
    framework::Application().OnQuestion = nullptr;
    framework::Application().OnMessage = nullptr;
}

// Closing the host at a line well into a run: the run stops between lines, the register
// records it stopped, the user is told, and only then the module goes.
TEST_F(HostWindowTest, ClosingTheHostDuringARunStopsItRecordsItStoppedAndThenUnloads) {
    QStringList messages;
    framework::Application().OnMessage = [&messages](const QString& m) { messages << m; };
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(window.OpenInterface());
    QPointer<QWidget> form = window.EmbeddedForm();
    form->findChild<framework::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"))->ApplyConditions({});
    // The progress window exists as soon as the interface is open, so the hook can be set before
    // the run starts.
    progress::TFrmInfoP50* progress = ProgressWindow();
    ASSERT_NE(progress, nullptr);
    bool closedDuringRun = false;
    bool loadedWhenClosed = false;
    // The close is asked for while item 20 is current. The file, the message and the register must
    // afterwards all agree on 20 lines.
    AtItem(*progress, 20, [&] {
        closedDuringRun = !window.close();
        // Read inside the run, when the module's code is still on the call stack and must not be
        // unloaded.
        loadedWhenClosed = window.Module().IsLoaded();
    });
    const QString out = s_dir->filePath(QStringLiteral("cerrado.txt"));
    AnswerSaveDialog(out);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta")), Qt::LeftButton);
    for (int i = 0; i < 5 && window.isVisible(); ++i) QApplication::processEvents();

    EXPECT_TRUE(closedDuringRun);
    EXPECT_TRUE(loadedWhenClosed);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(window.Module().IsLoaded());
    EXPECT_EQ(m_errors, QStringList());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 20);
    ASSERT_EQ(messages.size(), 1);
    // The total is left open because it depends on the demo data; the 20 lines written are fixed
    // by the hook.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Proceso detenido por el usuario: el archivo .*cerrado\\.txt "
                                                  "contiene 20 de [0-9]+ líneas\\.$"))
                    .match(messages.front())
                    .hasMatch())
        << messages.front().toStdString();
    {
        // The register is read through a separate connection. It lives in a block of its own
        // because db and query have to be gone before removeDatabase, which otherwise warns that
        // the connection is in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("host-register"));
        // Cuts the seven characters of the prefix, so sqlite:/tmp/x.db becomes /tmp/x.db.
        db.setDatabaseName(s_url.mid(int(qstrlen("sqlite:"))));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // The leading % lets the stored name carry a folder. Exactly one row may match, which the
        // two calls of next() check.
        ASSERT_TRUE(
            query.exec(QStringLiteral("SELECT EST_EXPO, NUM_LINE, COD_USUA FROM NM_RGINC WHERE NOM_ARCH LIKE "
                                      "'%cerrado.txt'")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("D"));  // stopped
        EXPECT_EQ(query.value(1).toInt(), 20);
        EXPECT_EQ(query.value(2).toString(), QStringLiteral("NOMINA"));
        EXPECT_FALSE(query.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host-register"));
    framework::Application().OnMessage = nullptr;
}

// Each accelerator of the host's window, its menus and the embedded form's buttons, opens one thing.
TEST_F(HostWindowTest, EveryAcceleratorIsTakenOnce) {
    HostWindow window(Session(), Library());
    window.show();
    ASSERT_TRUE(window.OpenInterface());
    // Takes the character after an ampersand, so "&Aceptar" gives A. A text without an accelerator
    // gives no match and is left out.
    const QRegularExpression mnemonic(QStringLiteral("&([^&])"));
    QMap<QChar, QStringList> owners;
    const auto add = [&](const QString& text) {
        const QRegularExpressionMatch m = mnemonic.match(text);
        // Upper case, because Alt with a small or a capital letter is the same key.
        if (m.hasMatch()) owners[m.captured(1).at(0).toUpper()] << text;
    };
    // Only the titles in the menu bar count here; the entries of a menu take their letters only
    // while it is open.
    for (QAction* menu : window.menuBar()->actions()) add(menu->text());
    // Hidden buttons are left out, as they do not compete for a key.
    for (QAbstractButton* button : window.EmbeddedForm()->findChildren<QAbstractButton*>())
        if (button->isVisible()) add(button->text());
    // With an empty map the loop below would pass without checking anything.
    ASSERT_TRUE(owners.contains(u'A'));
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "Alt+" << QString(it.key()).toStdString() << ": "
                                        << it.value().join(QStringLiteral(", ")).toStdString();
    window.close();
}

TEST(RememberedSignIn, LivesUnderTheSuiteRoot) {
    // The environment belongs to the whole program, so the value is kept here and put back at the
    // end.
    const QByteArray saved = qgetenv("ZELVAR_ROOT");
    QTemporaryDir first, second;
    qputenv("ZELVAR_ROOT", first.path().toLocal8Bit());
    HostSession session;
    session.connection = QStringLiteral("sqlite:/datos/primera.sqlite");
    session.user = QStringLiteral("ANA");
    session.company = 7;
    // Set only so that its absence from the saved file can be checked.
    session.password = QStringLiteral("no-se-guarda");
    RememberSignIn(session);
    EXPECT_EQ(RememberedSignInPath(), first.filePath(QStringLiteral("Version/zelvar-host.ini")));
    const RememberedSignIn back = LoadRememberedSignIn();
    EXPECT_EQ(back.connection, session.connection);
    EXPECT_EQ(back.user, QStringLiteral("ANA"));
    // The company is a number in the session but comes back as text.
    EXPECT_EQ(back.company, QStringLiteral("7"));
    QFile file(RememberedSignInPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("no-se-guarda"));

    qputenv("ZELVAR_ROOT", second.path().toLocal8Bit());  // another root offers nothing of the first
    // Nothing was saved under the second root, so the connection comes back empty and not as an
    // error.
    EXPECT_EQ(LoadRememberedSignIn().connection, QString());
    qputenv("ZELVAR_ROOT", saved);
}

// Client windows from the bottom to the top, as the window manager stacks them.
QList<WId> Stacking() {
    QProcess xprop;
    // The window manager keeps this list on the root window, and xprop prints it. If xprop is
    // missing or gives no ids, the result is an empty list.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(5000);
    QList<WId> ids;
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    // Each id is printed in hexadecimal; 0x1a00007 loses its first two characters and is read as
    // 27262983.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(out);
    while (it.hasNext()) ids << WId(it.next().captured(0).mid(2).toULongLong(nullptr, 16));
    return ids;
}

bool StackedAbove(WId upper, WId lower) {
    // Both windows must be listed. Without that check a missing lower window would have index -1,
    // and any listed window would seem to be above it.
    const QList<WId> ids = Stacking();
    return ids.contains(upper) && ids.contains(lower) && ids.indexOf(upper) > ids.indexOf(lower);
}

void ClickOnScreen(QPoint at) {
    // xdotool moves the real pointer, so the window manager sees the click and may restack the
    // windows. QTest::mouseClick delivers its event only inside this program.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

// With a window manager: the progress window of a run stays above the host, whatever the
// user clicks, and each run brings it to the front.
TEST_F(HostWindowTest, ProgressWindowStaysAboveTheHost) {
    // Stacking is the work of a window manager on an X server, which the offscreen platform does
    // not have.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("ZELVAR_WINDOW_MANAGER"))
        GTEST_SKIP() << "runs under Xvfb with a window manager (ZelvarHostWindowsUnderAWindowManager)";
    framework::Application().OnMessage = [](const QString&) {};
    HostWindow window(Session(), Library());
    window.setGeometry(40, 40, 1100, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenInterface()) << m_errors.join(u'\n').toStdString();
    QWidget* form = window.EmbeddedForm();
    form->findChild<framework::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"))->ApplyConditions({});
    progress::TFrmInfoP50* progress = ProgressWindow();
    ASSERT_NE(progress, nullptr);
    const QString dir = qEnvironmentVariable("ZELVAR_HOST_SCREENSHOT_DIR");
    const auto run = [&](const QString& file, const std::function<void()>& during) {
        // The hook and the answer to the dialog have to be in place before the click, which does
        // not return until the run is over.
        AtItem(*progress, 10, during);
        AnswerSaveDialog(s_dir->filePath(file));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta")), Qt::LeftButton);
    };

    bool aboveDuringRun = false;
    run(QStringLiteral("encima-1.txt"), [&] {
        QTest::qWait(400);  // mapped and stacked by the window manager
        aboveDuringRun = StackedAbove(progress->winId(), window.winId());
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            const QRect frame = window.frameGeometry();
            // Window 0 is the screen itself, so the picture shows whatever lies over the host, the
            // progress window included.
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QDir(dir).filePath(QStringLiteral("progress-over-host.png")));
        }
    });
    EXPECT_TRUE(aboveDuringRun);
    ASSERT_TRUE(progress->isVisible());  // it stays open after the run until "Salir"

    // A click on the host, away from the progress window, raises the host but not over it.
    ClickOnScreen(window.workspace()->mapToGlobal(QPoint(30, 30)));
    // The window manager restacks in its own process, so the test waits before it reads the order.
    QTest::qWait(500);
    EXPECT_TRUE(StackedAbove(progress->winId(), window.winId()));

    // The second run starts with the progress window already on the screen, so this tests that it
    // is still on top, not that it is newly shown there.
    bool aboveInTheNextRun = false;
    run(QStringLiteral("encima-2.txt"), [&] {
        QTest::qWait(400);
        aboveInTheNextRun = StackedAbove(progress->winId(), window.winId());
    });
    EXPECT_TRUE(aboveInTheNextRun);
    EXPECT_EQ(m_errors, QStringList());
    window.close();
    framework::Application().OnMessage = nullptr;
}

// The host as a user sees it: the screen grabbed under Xvfb, with the sign-in dialog and
// with the interface open on the demo database.
TEST_F(HostWindowTest, Screenshots) {
    const QString dir = qEnvironmentVariable("ZELVAR_HOST_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under Xvfb with ZELVAR_HOST_SCREENSHOT_DIR";
    QDir().mkpath(dir);
    QScreen* screen = QGuiApplication::primaryScreen();

    HostSession start = Session();
    SignInDialog dialog(start);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Exposed does not yet mean fully painted on the screen, so a moment is allowed before the
    // picture is taken.
    QTest::qWait(300);
    const QImage signIn = screen
                              ->grabWindow(0, dialog.frameGeometry().x(), dialog.frameGeometry().y(),
                                           dialog.frameGeometry().width(), dialog.frameGeometry().height())
                              .toImage();
    EXPECT_TRUE(signIn.save(QDir(dir).filePath(QStringLiteral("zelvar-host-sign-in.png"))));
    dialog.hide();

    HostWindow window(Session(), Library());
    window.setGeometry(40, 40, 1180, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenInterface()) << m_errors.join(u'\n').toStdString();
    auto* qbe = window.EmbeddedForm()->findChild<framework::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"));
    ASSERT_NE(qbe, nullptr);
    qbe->ApplyConditions({});  // the detail of the default date in the grid
    QTest::qWait(500);
    const QRect frame = window.frameGeometry();
    const QImage shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    // The pixel check below needs a picture to read from.
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("zelvar-host.png"))));
    // The form covers the workspace: its centre is the form's colour, not the workspace's.
    const QPoint centre = window.workspace()->mapTo(&window, window.workspace()->rect().center());
    // The centre is measured from the window's client area but the picture starts at the frame's
    // corner, so the border and the title bar are added: with 4 and 24 pixels, the point (500,
    // 400) is pixel (504, 424).
    EXPECT_NE(shot.pixelColor(centre + (window.geometry().topLeft() - frame.topLeft())), Workspace::kBackground);
    window.close();
}

}  // namespace
}  // namespace zelvar::apps

int main(int argc, char** argv) {
    // The tests run without a display unless the caller has chosen a platform, such as xcb under
    // Xvfb. QApplication reads the variable when it is constructed, so it has to be set before
    // that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zelvar"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
