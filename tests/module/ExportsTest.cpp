// The module as a host meets it: the built shared library loaded with QLibrary and used
// through its exports only.
#include "framework/TApplication.h"
#include "framework/TZRDBQbe.h"
#include "framework/Ugnproce.h"
#include "module/WideString.h"
#include "tests/module/ModuleLibraryFixture.h"
#ifdef APPSERVER_PATH
#include "tests/server/AppServerProcess.h"
#endif

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace zelvar::testing {
namespace {

namespace fw = framework;

// Loads the shared library once for the suite and gives each test a fresh session. The framework's
// globals and its Application object are shared with the module, so tests set handlers and read
// results there while they act through the exports. Errors the module reports are collected in
// m_errors instead of being shown in a box.
class ExportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        s_url = MakeDemoDatabase(*s_dir);
        s_library = new QLibrary(QStringLiteral(ZNMINCOS_LIBRARY_PATH));
        ASSERT_TRUE(s_library->load()) << s_library->errorString().toStdString();
        const QString missing = s_exports.Resolve(*s_library);
        // ASSERT returns from this function only, so Resolve's text is taken first and compared as
        // a whole to show which export is missing.
        ASSERT_EQ(missing, QString());
    }
    static void TearDownTestSuite() {
        if (qEnvironmentVariableIsSet("ZELVAR_TEST_LEAVE_LOADED")) return;  // as a host that never unloads
        // The module's objects go before its code is unloaded, and the folder with the database
        // goes last, once nothing can be reading it.
        s_exports.ZOpUnLoadDll();
        s_library->unload();
        delete s_library;
        delete s_dir;
    }
    void SetUp() override {
        fw::ClearSessionGlobals();
        // A company already set by the host; tests of the company passed through the load put this
        // back to 0 first.
        fw::Application().Tag = 1;
        fw::Application().OnException = [this](const QString& message) { m_errors << message; };
        fw::Application().OnQuestion = [](const QString&) { return true; };
        m_texts.alias = s_url;
    }
    void TearDown() override {
        if (qEnvironmentVariableIsSet("ZELVAR_TEST_LEAVE_LOADED")) return;
        // Unloads while the handlers are still installed, so anything the unload reports goes to
        // them and not to a box that would wait.
        s_exports.ZOpUnLoadDll();
        fw::Application().OnException = nullptr;
        fw::Application().OnQuestion = nullptr;
        fw::Application().OnMessage = nullptr;
        fw::ClearSessionGlobals();
    }

    const ModuleExports& X() const { return s_exports; }
    // Returns the form as a widget of this process, or null when the load gave 0. The reason for a
    // failure is then in m_errors.
    QWidget* Load() {
        const ZWindowHandle handle = CallLoadW(s_exports, m_texts);
        return handle == 0 ? nullptr : QWidget::find(WId(handle));
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_url;
    static inline QLibrary* s_library = nullptr;
    static inline ModuleExports s_exports;
    LoadTexts m_texts;
    QStringList m_errors;
};

TEST_F(ExportsTest, LoadStoresTheSessionAndReturnsTheInterfaceFormsWindow) {
    // Quotes keep "b c" together as one parameter, and the piece that begins with "and" goes to
    // gStParHpv instead of the list. The version text is split at its first semicolon only, so the
    // date part keeps "24/12/2026;x".
    m_texts.params = QStringLiteral("a \"b c\" and1");
    m_texts.versionFecha = QStringLiteral("7.2.1;24/12/2026;x");
    QWidget* form = Load();
    ASSERT_NE(form, nullptr) << m_errors.join(u'\n').toStdString();
    EXPECT_EQ(m_errors, QStringList());

    EXPECT_EQ(form->objectName(), QStringLiteral("FrmNmIncos"));
    EXPECT_EQ(form->metaObject()->className(), std::string("zelvar::interface::TFrmNmIncos"));
    EXPECT_EQ(fw::gStProtocolo, QStringLiteral("LOCAL"));
    EXPECT_EQ(fw::gStAliasCnx, s_url);
    EXPECT_EQ(fw::gStParSrv, QStringLiteral("srv-nomina"));
    EXPECT_EQ(fw::gStParUsu, QStringLiteral("NOMINA"));
    EXPECT_EQ(fw::gStParPas, QStringLiteral("Clave-Secreta-7"));
    EXPECT_EQ(fw::gStParEmp, QStringLiteral("1"));
    ASSERT_TRUE(fw::gSlParams);
    EXPECT_EQ(*fw::gSlParams, (QStringList{QStringLiteral("a"), QStringLiteral("b c")}));
    EXPECT_EQ(fw::gStParHpv, QStringLiteral("and1"));
    EXPECT_EQ(fw::gStVersionCliente, QStringLiteral("7.2.1"));
    EXPECT_EQ(fw::gStFechaCliente, QStringLiteral("24/12/2026;x"));
    EXPECT_EQ(fw::gStServerGUID, QStringLiteral("{6CECCDDA-33FC-4D1A-85FF-F9E95809068F}"));
    EXPECT_EQ(fw::gStServerName, QStringLiteral("ZNmIncos.ZNmIncosDmr"));
    EXPECT_EQ(fw::gStServerGUIDNet, QStringLiteral("{134CA663-00DF-453E-A181-5F5F8C61D682}"));
    EXPECT_EQ(fw::gStServerNameNet, QStringLiteral("ZNmIncosBD.ZNmIncos"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(fw::gStPublicKeyToken).hasMatch())
        << fw::gStPublicKeyToken.toStdString();
    EXPECT_EQ(fw::gStNombProg, QStringLiteral("ZNmIncos"));
    // The data modules and the form are the application's, in the order of creation.
    QStringList owned;
    for (int i = 0; i < fw::Application().ComponentCount(); ++i) owned << fw::Application().Components(i)->Name();
    EXPECT_EQ(owned,
              (QStringList{QStringLiteral("DtmGnLibre"), QStringLiteral("DtmNmIncos"), QStringLiteral("FrmNmIncos")}));

    // The progress window exists, hidden, until a run shows it.
    int progressWindows = 0;
    // The progress window is not one of the application's components, so it has to be looked for
    // among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("FrmInfoP50")) {
            ++progressWindows;
            EXPECT_FALSE(w->isVisible());
        }
    }
    EXPECT_EQ(progressWindows, 1);

    // Unload frees the form and overwrites the password where it lay.
    QPointer<QWidget> watched = form;
    // QString copies share one buffer until one of them is modified through the normal calls,
    // which would detach it. The 15 zero characters seen here later prove that the text was
    // overwritten in place; merely clearing the session's string would leave this copy readable.
    const QString heldPassword = fw::gStParPas;  // shares the session's buffer
    X().ZOpUnLoadDll();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(fw::gStParPas.isEmpty());
    EXPECT_EQ(heldPassword, QString(15, QChar(0)));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), QLatin1String("FrmInfoP50"));
    EXPECT_EQ(fw::Application().ComponentCount(), 0);
}

// The unload goes in the load's order reversed: the progress window first, then the form
// once asked to close, while both data modules are still there, then the data modules.
TEST_F(ExportsTest, UnloadFreesTheProgressWindowThenTheClosedFormThenTheDataModules) {
    QWidget* form = Load();
    ASSERT_NE(form, nullptr) << m_errors.join(u'\n').toStdString();
    QWidget* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmInfoP50")) progress = w;
    ASSERT_NE(progress, nullptr);
    // Names the application's components at the moment of the call. Each event below records this
    // list, which shows what was still alive when it happened.
    const auto components = [] {
        QStringList names;
        for (int i = 0; i < fw::Application().ComponentCount(); ++i) names << fw::Application().Components(i)->Name();
        return names.join(u',');
    };
    QStringList events;
    class CloseSpy : public QObject {
    public:
        explicit CloseSpy(QStringList& events) : m_events(events) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Close) m_events << QStringLiteral("close ") + watched->objectName();
            // Returning false lets the close event go on to the form, so watching does not change
            // the unload.
            return false;
        }

    private:
        QStringList& m_events;
    } spy(events);
    form->installEventFilter(&spy);
    // QObject emits destroyed from its base destructor. By then the form has already left the
    // component list, which is why its own entry below names just the two data modules.
    QObject::connect(progress, &QObject::destroyed,
                     [&] { events << QStringLiteral("free FrmInfoP50 (%1)").arg(components()); });
    QObject::connect(form, &QObject::destroyed,
                     [&] { events << QStringLiteral("free FrmNmIncos (%1)").arg(components()); });

    X().ZOpUnLoadDll();
    events << QStringLiteral("unloaded (%1)").arg(components());

    EXPECT_EQ(events,
              (QStringList{QStringLiteral("free FrmInfoP50 (DtmGnLibre,DtmNmIncos,FrmNmIncos)"),
                           QStringLiteral("close FrmNmIncos"),
                           QStringLiteral("free FrmNmIncos (DtmGnLibre,DtmNmIncos)"), QStringLiteral("unloaded ()")}));
}

TEST_F(ExportsTest, BlankStartupParametersKeepTheListAndTheirText) {
    // Puts a list in place before the load, to tell a list left alone from one replaced by an
    // equal copy; the pointer comparison below depends on it.
    fw::gSlParams = std::make_unique<QStringList>(QStringList{QStringLiteral("previa")});
    const QStringList* before = fw::gSlParams.get();
    m_texts.params = QStringLiteral("  \t ");
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(fw::gSlParams.get(), before);
    EXPECT_EQ(*fw::gSlParams, QStringList{QStringLiteral("previa")});
    // Blank text yields no parameters, yet it is stored as it came, spaces and tab included.
    EXPECT_EQ(fw::gStParHpv, QStringLiteral("  \t "));

    m_texts.params = QStringLiteral("x y");
    // Without a semicolon the whole text is the version and the date is left empty. Likewise, with
    // no "and" piece in the parameters, gStParHpv is emptied of the blanks from the first load.
    m_texts.versionFecha = QStringLiteral("7.2.1");
    ASSERT_NE(Load(), nullptr);
    ASSERT_TRUE(fw::gSlParams);
    EXPECT_EQ(*fw::gSlParams, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(fw::gStParHpv, QString());
    EXPECT_EQ(fw::gStVersionCliente, QStringLiteral("7.2.1"));
    EXPECT_EQ(fw::gStFechaCliente, QString());
}

TEST_F(ExportsTest, BstrLoadCopiesTheCallersStringsAndLeavesThemAsTheyWere) {
    using wide::WideString;
    const WideString protocolo(QStringLiteral("LOCAL")), alias(s_url), srv(QStringLiteral("srv")),
        usu(QStringLiteral("NOMINA")), pas(QStringLiteral("Clave-Secreta-7")), emp(QStringLiteral("1")),
        hpv(QStringLiteral("\"AND COD_CUEN = '250505'\" p")), version(QStringLiteral("7.2.1;24/12/2026"));
    const ZWindowHandle handle = X().ZOpLoadDll(0, protocolo.get(), alias.get(), srv.get(), usu.get(), pas.get(),
                                                emp.get(), hpv.get(), version.get());
    ASSERT_NE(handle, 0u) << m_errors.join(u'\n').toStdString();
    EXPECT_NE(QWidget::find(WId(handle)), nullptr);
    // The quoted piece is recognised as a condition by its leading AND and reaches gStParHpv
    // without its quotes, its inner spaces and apostrophes intact. The remaining "p" is an
    // ordinary parameter.
    EXPECT_EQ(fw::gStParHpv, QStringLiteral("AND COD_CUEN = '250505'"));
    EXPECT_EQ(*fw::gSlParams, QStringList{QStringLiteral("p")});
    EXPECT_EQ(fw::gStParPas, QStringLiteral("Clave-Secreta-7"));
    EXPECT_EQ(pas.toQString(), QStringLiteral("Clave-Secreta-7"));  // the caller's copy is the caller's
    EXPECT_EQ(hpv.toQString(), QStringLiteral("\"AND COD_CUEN = '250505'\" p"));
}

TEST_F(ExportsTest, ASecondLoadFreesTheFirstAndASecondUnloadDoesNothing) {
    QPointer<QWidget> first = Load();
    ASSERT_FALSE(first.isNull());
    // No unload is asked for in between: the second load itself must free the first form.
    QPointer<QWidget> second = Load();
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(first.isNull());
    X().ZOpUnLoadDll();
    EXPECT_TRUE(second.isNull());
    X().ZOpUnLoadDll();
    X().CambiarTamano(640, 480);  // nothing is loaded: nothing to resize
    EXPECT_EQ(m_errors, QStringList());
}

TEST_F(ExportsTest, TextSizesResizeExactlyAsIntegersAndABadTextResizesNothing) {
    QWidget* form = Load();
    ASSERT_NE(form, nullptr);
    X().CambiarTamano(800, 600);
    const QSize byIntegers = form->size();
    EXPECT_EQ(byIntegers, QSize(800, 600));
    // Moves away from 800 by 600 first, so the text call has to do a real resize to reach the same
    // size again.
    X().CambiarTamano(700, 500);
    const wide::HostString w(QStringLiteral("800")), h(QStringLiteral("600"));
    X().CambiarTamanoW(w.get(), h.get());
    EXPECT_EQ(form->size(), byIntegers);
    EXPECT_EQ(m_errors, QStringList());

    // Changes the height alone, so the width of 800 set before must survive.
    X().CambiarAltura(450);
    EXPECT_EQ(form->size(), QSize(800, 450));

    // The width converts, the height does not: the failure comes before any resize.
    const wide::HostString bad(QStringLiteral("6OO")), wider(QStringLiteral("900"));
    X().CambiarTamanoW(wider.get(), bad.get());
    EXPECT_EQ(form->size(), QSize(800, 450));
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("'6OO'"))) << m_errors.front().toStdString();
    // A null pointer is read as an empty text. It is reported like the bad height, which brings
    // the count of errors to 2.
    X().CambiarTamanoW(nullptr, h.get());  // the empty text is not an integer either
    EXPECT_EQ(form->size(), QSize(800, 450));
    EXPECT_EQ(m_errors.size(), 2);
}

TEST_F(ExportsTest, GettersHandOutTheServerAssemblysIdentity) {
    // Pairs both forms of each getter. An empty expected value marks the public key token, whose
    // text is checked by its shape, 16 lowercase hexadecimal digits, rather than by value.
    const struct {
        ZGetServerProc bstr;
        ZGetServerWProc text;
        QString expected;
    } getters[] = {
        {X().getServerGuidNet, X().getServerGuidNetW, QStringLiteral("{134CA663-00DF-453E-A181-5F5F8C61D682}")},
        {X().getServerNameNet, X().getServerNameNetW, QStringLiteral("ZNmIncosBD.ZNmIncos")},
        {X().getServerPublicT, X().getServerPublicTW, QString()},
    };
    for (const auto& g : getters) {
        // Starting from a filled variable exercises the release of the old string. The new one
        // then belongs to the caller, which frees it below.
        wide::BSTR variable = wide::SysAllocString(u"valor anterior");  // released by the getter
        g.bstr(&variable);
        const QString viaBstr = wide::FromBstr(variable);
        wide::SysFreeString(variable);

        const char16_t* out = nullptr;
        const char16_t* result = g.text(&out);
        EXPECT_EQ(out, result);
        // The out parameter may be null, and comparing pointers rather than text shows that the
        // caller gets storage it must not free.
        EXPECT_EQ(g.text(nullptr), result);  // the same constant text each time
        EXPECT_EQ(QString::fromUtf16(result), viaBstr);
        if (!g.expected.isEmpty()) {
            EXPECT_EQ(viaBstr, g.expected);
        } else {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(viaBstr).hasMatch());
        }
    }
    EXPECT_EQ(m_errors, QStringList());
}

TEST_F(ExportsTest, AFailedLoadIsReportedAndLeavesNothingLoaded) {
    // The path cannot be opened, so the load fails after the session texts have been passed in.
    // That makes the check of the emptied password below meaningful.
    m_texts.alias = QStringLiteral("sqlite:/nonexistent/zelvar.sqlite");
    EXPECT_EQ(CallLoadW(X(), m_texts), 0u);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("no existe"))) << m_errors.front().toStdString();
    EXPECT_FALSE(m_errors.front().contains(m_texts.password));
    EXPECT_TRUE(fw::gStParPas.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_NE(w->objectName(), QLatin1String("FrmNmIncos"));
        EXPECT_NE(w->objectName(), QLatin1String("FrmInfoP50"));
    }
    // With nothing loaded a resize is silently ignored, so the error count stays at 1.
    X().CambiarTamano(640, 480);
    EXPECT_EQ(m_errors.size(), 1);
}

// An unload asked from inside a run (the progress window processes events) frees nothing
// under the run's feet: it is refused with a message and the form asks to stop.
TEST_F(ExportsTest, AnUnloadDuringARunIsRefused) {
    QStringList questions;
    // Answers yes to other questions but no to the one about the run in progress, so the refused
    // unload does not also stop the run.
    fw::Application().OnQuestion = [&questions](const QString& q) {
        questions << q;
        return !q.contains(QStringLiteral("está en curso"));  // the user lets the run go on
    };
    fw::Application().OnMessage = [](const QString&) {};
    QPointer<QWidget> form = Load();
    ASSERT_FALSE(form.isNull());
    // Runs the query with no conditions, so the form has records to write when the button is
    // pressed.
    form->findChild<fw::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"))->ApplyConditions({});
    const QString out = s_dir->filePath(QStringLiteral("durante.txt"));
    // Queued before the click because the file dialog blocks inside it; the timer fires in the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(out);
        // Queued before the dialog is accepted, so it waits until the run that follows next
        // processes events. That puts the unload inside the run.
        QTimer::singleShot(0, [&] { X().ZOpUnLoadDll(); });
        // QFileDialog declares accept as protected, while QDialog has it public; the cast makes
        // the call possible and the virtual call still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta")), Qt::LeftButton);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("está en curso"))) << m_errors.front().toStdString();
    EXPECT_EQ(questions.filter(QStringLiteral("está en curso")).size(), 1) << questions.join(u'\n').toStdString();
    EXPECT_FALSE(form.isNull());
    EXPECT_TRUE(QFile::exists(out));  // the run went to its end
    // The same call now succeeds, so the refusal was tied to the run and left no lasting state.
    X().ZOpUnLoadDll();
    EXPECT_TRUE(form.isNull());
    // The question handler refers to the local list above, so it is removed before that list goes
    // out of scope; TearDown would unload first and clear the handlers afterwards.
    fw::Application().OnQuestion = nullptr;
    fw::Application().OnMessage = nullptr;
}

// A host of another toolkit is not blocked by the module's modal boxes: an unload while
// one waits would free the form under the handler that opened it.
TEST_F(ExportsTest, AnUnloadWhileAModalBoxWaitsIsRefused) {
    QPointer<QWidget> form = Load();
    ASSERT_FALSE(form.isNull());
    // The form is the box's parent, so freeing the form would delete the box while its exec is
    // still running.
    QMessageBox* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Zelvar"), QStringLiteral("Aviso"),
                                       QMessageBox::Ok, form);
    bool formAliveAfterUnload = false;
    QTimer::singleShot(0, [&] {
        X().ZOpUnLoadDll();
        formAliveAfterUnload = !form.isNull();
        // The box is touched only if the form survived, since it would have been deleted with it.
        // Closing it is what lets exec return.
        if (!form.isNull()) box->done(0);
    });
    box->exec();
    EXPECT_TRUE(formAliveAfterUnload);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.front().contains(QStringLiteral("espera respuesta"))) << m_errors.front().toStdString();
    X().ZOpUnLoadDll();  // the box has closed
    EXPECT_TRUE(form.isNull());
}

// A host that cannot reach the application object (one not written with Qt) passes the
// company, the user and the session number through the load; they are given back at unload.
TEST_F(ExportsTest, TheLoadsCompanyAndUserServeWhereTheHostGaveNone) {
    // Zero stands for a host that gave no company, so the one in the load is used.
    fw::Application().Tag = 0;
    // The blanks around the number must be ignored: the company becomes 1.
    m_texts.company = QStringLiteral(" 1 ");
    m_texts.params = QStringLiteral("x SESION=4711");
    QWidget* form = Load();
    ASSERT_NE(form, nullptr) << m_errors.join(u'\n').toStdString();
    EXPECT_EQ(fw::Application().CodigoEmpresa(), 1);
    EXPECT_EQ(fw::gStCodiUsua, QStringLiteral("NOMINA"));
    EXPECT_EQ(fw::gInSessionID, 4711);
    form->findChild<fw::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"))->ApplyConditions({});
    const QString registros = form->findChild<QLabel*>(QStringLiteral("LblNumRegi"))->text();
    // The count shows that the company taken from the load is really used by the query, not merely
    // stored.
    EXPECT_EQ(registros, QStringLiteral("Registros Encontrados: 200")) << registros.toStdString();
    X().ZOpUnLoadDll();
    EXPECT_EQ(fw::Application().Tag, 0);
    EXPECT_EQ(fw::gStCodiUsua, QString());
    EXPECT_EQ(fw::gInSessionID, 0);

    // What the host set is its own and wins.
    fw::Application().Tag = 2;
    fw::gStCodiUsua = QStringLiteral("CLERK");
    fw::gInSessionID = 9;
    // The load still carries company 1, user NOMINA and session 4711, yet the host's 2, CLERK and
    // 9 must stay, also after the unload for the company.
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(fw::Application().CodigoEmpresa(), 2);
    EXPECT_EQ(fw::gStCodiUsua, QStringLiteral("CLERK"));
    EXPECT_EQ(fw::gInSessionID, 9);
    X().ZOpUnLoadDll();
    EXPECT_EQ(fw::Application().Tag, 2);
    EXPECT_EQ(m_errors, QStringList());
}

TEST_F(ExportsTest, ABadCompanyOrSessionOfTheLoadIsRefused) {
    // The second case is a number but is refused all the same, so being made of digits is not
    // enough. The third has a valid company and fails on the session number.
    const struct {
        QString company, params, told;
    } cases[] = {
        {QStringLiteral("uno"), QString(), QStringLiteral("'uno' no es un código de empresa válido")},
        {QStringLiteral("40000"), QString(), QStringLiteral("'40000' no es un código de empresa válido")},
        {QStringLiteral("1"), QStringLiteral("SESION=x"), QStringLiteral("'x' no es un número de sesión válido")},
    };
    for (const auto& c : cases) {
        fw::Application().Tag = 0;
        m_errors.clear();
        m_texts.company = c.company;
        m_texts.params = c.params;
        EXPECT_EQ(CallLoadW(X(), m_texts), 0u) << c.company.toStdString();
        ASSERT_EQ(m_errors.size(), 1);
        EXPECT_TRUE(m_errors.front().startsWith(c.told)) << m_errors.front().toStdString();
        // In the third case company 1 was acceptable, but a refused load must not leave it set.
        EXPECT_EQ(fw::Application().Tag, 0);
    }
}

// A box shown inside an export runs the event loop; the host's calls meanwhile (a resize
// of its window, an unload, a load) must not run under the outer call.
TEST_F(ExportsTest, CallsMadeWhileAnExportsBoxWaitsAreDeferredOrRefused) {
    QPointer<QWidget> form = Load();
    ASSERT_FALSE(form.isNull());
    X().CambiarTamano(800, 600);
    int depth = 0, deepest = 0;
    // Starts at a value other than 0, so the 0 expected at the end can come only from the refused
    // load.
    ZWindowHandle reloaded = 1;
    QSize sizeDuringBox;
    // Stands in for the message box: while this handler runs, the outer export has not returned.
    // The calls made here are therefore nested ones, and depth would reach 2 if one of them
    // reported an error of its own.
    fw::Application().OnException = [&](const QString& message) {
        m_errors << message;
        deepest = std::max(deepest, ++depth);
        const wide::HostString bad(QStringLiteral("x")), w(QStringLiteral("640")), h(QStringLiteral("480"));
        X().CambiarTamanoW(bad.get(), h.get());  // would show its own box, and so on
        X().CambiarTamanoW(w.get(), h.get());
        X().CambiarTamano(700, 500);
        X().CambiarAltura(300);
        reloaded = CallLoadW(X(), m_texts);
        X().ZOpUnLoadDll();
        // Measured after all the nested calls. 800 by 600 means that none of the resizes, to 640
        // by 480, 700 by 500 or height 300, was applied at once.
        sizeDuringBox = form ? form->size() : QSize();
        --depth;
    };
    const wide::HostString bad(QStringLiteral("ancho")), h(QStringLiteral("600"));
    X().CambiarTamanoW(bad.get(), h.get());
    EXPECT_EQ(deepest, 1);
    // The one message is the outer call's. The nested load is refused without a message of its
    // own, as the result 0 is its answer.
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_EQ(reloaded, 0u);
    EXPECT_EQ(sizeDuringBox, QSize(800, 600));  // nothing ran under the box
    EXPECT_TRUE(form.isNull());                 // the unload ran when the call returned
}

// Without a screen a failed load writes its reason to the standard error and returns; a
// modal box there would wait for ever.
TEST_F(ExportsTest, AFailedLoadWithoutAScreenDoesNotWaitOnABox) {
    // Takes the fixture's handler away so that the module's own way of reporting is the one
    // tested.
    fw::Application().OnException = nullptr;
    bool boxWaited = false;
    // Keeps a regression from hanging the suite. If a box did wait, its event loop would let this
    // timer fire after two seconds, record the fact and close the box; when the load returns
    // directly, the timer never runs.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&boxWaited] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxWaited = true;
            box->close();
        }
    });
    guard.start(2000);
    m_texts.alias = QStringLiteral("sqlite:/nonexistent/zelvar.sqlite");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CallLoadW(X(), m_texts), 0u);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(boxWaited);
    EXPECT_NE(told.find("ZNmIncos: La base de datos"), std::string::npos) << told;
    // The reason is written where logs may keep it, so the password must not be part of it.
    EXPECT_EQ(told.find(m_texts.password.toStdString()), std::string::npos);
}

// Run alone by the test ZNmIncosLeftLoadedAtExit: the process ends with the module
// loaded and its objects alive, and must end cleanly.
TEST_F(ExportsTest, DISABLED_LeftLoadedAtExit) {
    // Stays loaded only with ZELVAR_TEST_LEAVE_LOADED set, which makes both teardown functions
    // return early; otherwise they unload as usual.
    ASSERT_NE(Load(), nullptr);
    X().CambiarTamano(800, 600);
}

#ifdef APPSERVER_PATH
// With the HTTP protocol the form reads through zelvar-appserver, signed in as the session's user.
TEST_F(ExportsTest, HttpProtocolReadsThroughTheApplicationServer) {
    data::ConnectionParams db;
    db.DriverID = data::kDriverSQLite;
    // The driver takes a bare file path, so the "sqlite:" scheme is cut off the URL.
    db.Database = s_url.mid(QStringLiteral("sqlite:").size());
    const auto [code, output] =
        RunAppServer(db, {QStringLiteral("--add-user"), m_texts.user}, m_texts.password.toUtf8() + '\n');
    ASSERT_EQ(code, 0) << output.toStdString();
    AppServerProcess server(db);
    ASSERT_TRUE(server.Start()) << server.Output().toStdString();

    m_texts.protocolo = QStringLiteral("HTTP");
    m_texts.server = server.BaseUrl();
    // The database is the server's concern here, so the load succeeds with the server's address
    // and no alias.
    m_texts.alias.clear();
    QWidget* form = Load();
    ASSERT_NE(form, nullptr) << m_errors.join(u'\n').toStdString();
    auto* qbe = form->findChild<fw::TZRDBQbe*>(QStringLiteral("ZRDBQbe1"));
    auto* registros = form->findChild<QLabel*>(QStringLiteral("LblNumRegi"));
    ASSERT_TRUE(qbe && registros);
    qbe->ApplyConditions({});
    EXPECT_EQ(m_errors, QStringList());
    // The label has to show records that came through the server; its exact count is not fixed
    // here.
    EXPECT_NE(registros->text(), QStringLiteral("Registros Encontrados: 0")) << registros->text().toStdString();
    X().ZOpUnLoadDll();
    EXPECT_FALSE(server.Output().contains(m_texts.password.toUtf8()));

    // Changes the password alone, so the refusal can be put down to it. The server is still
    // running and the user exists.
    m_texts.password = QStringLiteral("otra-clave");
    EXPECT_EQ(Load(), nullptr);  // a wrong password is refused at load
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_FALSE(m_errors.front().contains(QStringLiteral("otra-clave")));
}
#endif

}  // namespace
}  // namespace zelvar::testing

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so this must come first. A platform
    // already set in the environment is kept; otherwise the tests need no screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Widgets need an application object, and this one outlives the tests, including the suite's
    // final unload.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
