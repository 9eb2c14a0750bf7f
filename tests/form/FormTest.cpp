/*
 * Drives the accounting export form through its own widgets against a test database: queries, the
 * save dialog, the text file a run writes, stops, closings, and the register of exports with its
 * reversals. The base fixture swaps the application's message, exception and question hooks for
 * ones that fill string lists, and pins the current day, before it builds the form. A typical test
 * inserts detail rows, queries, queues an answer to the save dialog, clicks the accept button and
 * compares the file and the lists. Work that must happen inside a modal dialog or a running export
 * is scheduled beforehand, with a zero timer, a queued call or a callback of the run.
 */
#include "interface/TFrmNmIncos.h"
#include "tests/support/Files.h"
#include "tests/support/Printers.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/OwnTables.h"
#include "framework/TApplication.h"
#include "framework/TDBGrid.h"
#include "framework/TZRDBQbe.h"
#include "framework/TZrFecha.h"
#include "framework/Ugnproce.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmDrIncos.h"
#include "interface/TFrmRgIncos.h"
#include "library/TDtmGnLibre.h"
#include "posting/ExportRegister.h"
#include "progress/TFrmInfoP50.h"
#include "server/ServerServices.h"
#include "tests/interface/InterfaceTestData.h"
#include "tests/support/TestDatabases.h"
#include "util/FormatSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace zelvar::interface {

namespace {

using testdata::Detail;

using zelvar::testing::ReadAll;

// The form on a database of hand-made detail rows of 30/04/2024, with the messages and
// exceptions the user would see collected instead of shown.
class FormTest : public testing::DatabaseTest {
protected:
    // The hooks, the tag and Hoy have to be in place before the form is constructed, because the
    // constructor already reads the day. When the base class skips the test, nothing here is set
    // up and m_form stays null, so TearDown has to cope with both cases.
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped()) return;
        m_savedRoot = qgetenv("ZELVAR_ROOT");
        // The form makes its working folder and reads Version/Textos.ini under this root. A
        // temporary directory for each test keeps settings and files of one test from reaching the
        // next.
        qputenv("ZELVAR_ROOT", m_root.path().toLocal8Bit());
        testdata::CreateBase(Db());
        framework::Application().OnMessage = [this](const QString& m) { messages << m; };
        framework::Application().OnException = [this](const QString& m) { errors << m; };
        // The posting questions (unbalanced, already exported) have an answer of their own.
        framework::Application().OnQuestion = [this](const QString& q) {
            questions << q;
            // The two fragments cover three questions, since "ya se exportó" also occurs in the
            // one asked at the end of a run. The question about a run that was already reversed
            // matches none of the tests here, so it gets the general answer, as does the one about
            // closing during a run.
            const bool posting =
                q.contains(QStringLiteral("no cuadran")) || q.contains(QStringLiteral("ya se exportó"));
            if (q.startsWith(QStringLiteral("¿Reversar la exportación"))) return reversaAnswer;
            return posting ? postingAnswer : answer;
        };
        framework::Application().Tag = 1;
        // With the day pinned to 10 April 2024 the form starts on 30/04/2024, the date the default
        // detail rows carry, so a plain Query finds them without touching the date box.
        TFrmNmIncos::Hoy = [] { return util::EncodeDate(2024, 4, 10); };
        m_form = std::make_unique<TFrmNmIncos>(m_libre, m_dtm);
        // Gives the form's connection the test's own database, so rows inserted through Db() are
        // the ones its queries find.
        zelvar::server::ConnectInProcess(m_form->DCOMCnction, Db());
        // The progress window belongs to the fixture rather than to the form, which lets a test
        // read its error count, press its stop button or replace its clock.
        m_form->SetProgressWindow(&m_window);
        m_form->show();
    }
    // The form goes first, while the database and the objects it was given still exist. The hooks
    // hold a pointer to this fixture and the application object outlives it, so they must be
    // emptied here. The tag, the user code and Hoy are shared by the whole process and are put
    // back for the same reason.
    void TearDown() override {
        m_form.reset();
        if (!IsSkipped()) qputenv("ZELVAR_ROOT", m_savedRoot);
        framework::Application().OnMessage = nullptr;
        framework::Application().OnException = nullptr;
        framework::Application().OnQuestion = nullptr;
        framework::Application().Tag = 0;
        framework::gStCodiUsua.clear();
        TFrmNmIncos::Hoy = [] { return util::Today(); };
        DatabaseTest::TearDown();
    }

    // The save dialog, answered as soon as it shows: the path, or cancelled when empty.
    void AnswerSaveDialog(const QString& path) {
        // The click that follows blocks inside the modal dialog, so the answer has to be queued
        // before it. A zero timer fires when the dialog's own event loop starts to run. The form
        // as context drops the call if the form is destroyed first.
        QTimer::singleShot(0, m_form.get(), [this, path] {
            ++dialogs;
            if (path.isEmpty()) {
                m_form->SveDlg->reject();
            } else {
                m_form->SveDlg->selectFile(path);
                // In QFileDialog accept is a protected slot, so it is reached by name through the
                // meta-object instead of by a direct call.
                QMetaObject::invokeMethod(m_form->SveDlg, "accept");
            }
        });
    }
    QString Out(const char* name = "out.txt") const { return m_root.filePath(QString::fromLatin1(name)); }
    // An empty condition list leaves the process date of the form as the filter. An exception goes
    // through to the caller, so tests that expect a message in errors wrap this call in
    // framework::Guarded.
    void Query() { m_form->ZRDBQbe1->ApplyConditions({}); }
    void Accept(const QString& path) {
        AnswerSaveDialog(path);
        QTest::mouseClick(m_form->BitBtnAcepta, Qt::LeftButton);
    }
    // Setting the text does not by itself mean leaving the box. The focus event is sent straight
    // to it, so the form's check on leaving runs whether or not the box really had the focus.
    void LeaveDateBox(const QString& text) {
        m_form->EdtFecProc->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(m_form->EdtFecProc, &out);
    }

    // Order matters in these members. Destruction runs from the last to the first, so the form
    // goes before the window and the two data modules it was handed, and m_dtm, built on m_libre,
    // goes before m_libre.
    QTemporaryDir m_root;
    QByteArray m_savedRoot;
    TDtmGnLibre m_libre;
    TDtmNmIncos m_dtm{m_libre, nullptr};
    progress::TFrmInfoP50 m_window;
    std::unique_ptr<TFrmNmIncos> m_form;
    QStringList messages;
    QStringList errors;
    // Answer to the questions that are neither about posting nor the reversal confirmation. It
    // starts as no, so a test that wants the form to close during a run has to set it to true.
    bool answer = false;
    bool postingAnswer = true;
    bool reversaAnswer = true;
    QStringList questions;
    int dialogs = 0;
};

// Nothing has been queried or run yet, which is why the count is zero and the errors button is
// disabled.
TEST_P(FormTest, CreatedWithItsControlsAndTheLastDayOfTheMonth) {
    TFrmNmIncos& f = *m_form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Interfaz Contable Quadrel"));
    EXPECT_EQ(f.NotasZelvar.TituloForma, QStringLiteral("Interfaz Contable Quadrel"));
    EXPECT_EQ(framework::gStNombProg, QStringLiteral("ZNmIncos"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Fecha Proceso"));
    EXPECT_EQ(f.EdtFecProc->maxLength(), 10);
    EXPECT_EQ(f.EdtFecProc->text(), QStringLiteral("30/04/2024"));
    EXPECT_EQ(f.ZrFecProc->Text(), QStringLiteral("30/04/2024"));
    EXPECT_EQ(f.gDtFecProc, util::EncodeDate(2024, 4, 30));
    EXPECT_EQ(f.LblNumRegi->text(), QStringLiteral("Registros Encontrados: 0"));
    // The button panel's captions; each accelerator letter once (Alt+C is Cancelar's).
    for (const auto& [name, caption] :
         {std::pair{"ZRDBQbe1", "C&onsultar"}, std::pair{"BitBtnAcepta", "&Aceptar"},
          std::pair{"BitBtnCancela", "&Cancelar"}, std::pair{"BitBtnAyuda", "A&yuda"},
          std::pair{"BitBtnErrores", "&Errores"}, std::pair{"BitBtnClave", "C&lave"},
          std::pair{"BitBtnReversa", "&Reversa"}, std::pair{"BitBtnDetalle", "&Detalle"}}) {
        auto* button = f.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(button->parentWidget(), f.PnlOkCancel) << name;
    }
    EXPECT_FALSE(f.BitBtnErrores->isEnabled());
    EXPECT_EQ(f.BitBtnErrores->parentWidget(), f.PnlOkCancel);
    EXPECT_TRUE(f.ZRDBQbe1->SQLUpperCase);
    EXPECT_EQ(f.ZRDBQbe1->Dataset(), &m_dtm.QryNmIncos);
    EXPECT_EQ(f.DtsFrm.DataSet(), &m_dtm.QryNmIncos);
    EXPECT_EQ(f.SveDlg->nameFilters(), QStringList{QStringLiteral("Archivo de Texto (*.txt)")});
    EXPECT_EQ(f.SveDlg->defaultSuffix(), QStringLiteral("txt"));
    EXPECT_FALSE(f.SveDlg->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(f.RptPreviewComponents(), std::vector<TDtmGnLibre*>{&m_libre});
    for (const char* name : {"Label1", "EdtFecProc", "ZrFecProc", "LblNumRegi", "DBGrid1", "BitBtnErrores"})
        EXPECT_NE(f.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // Centred button panel.
    f.CambiarTamano(900, 600);
    // Integer division, as in a layout computed in whole pixels: an odd remainder leaves the extra
    // pixel on the right.
    EXPECT_EQ(f.PnlOkCancel->x(), (f.width() - f.PnlOkCancel->width()) / 2);
}

struct MonthCase {
    const char* name;
    int year, month, day;
    const char* shown;
};

// Stands apart from FormTest so that the form is built without a database or a connection.
// Creating it must therefore not need a query.
class FormCreation : public ::testing::TestWithParam<MonthCase> {};

TEST_P(FormCreation, DateBoxShowsTheMonthsLastDay) {
    const MonthCase& c = GetParam();
    // The lambda refers to the case by reference, and Hoy is put back right after the
    // construction. The box is read later, so the date in it must have been worked out by the
    // constructor itself.
    TFrmNmIncos::Hoy = [&] { return util::EncodeDate(c.year, c.month, c.day); };
    TDtmGnLibre libre;
    TDtmNmIncos dtm(libre, nullptr);
    TFrmNmIncos form(libre, dtm);
    TFrmNmIncos::Hoy = [] { return util::Today(); };
    EXPECT_EQ(form.EdtFecProc->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(form.ZrFecProc->Text(), QString::fromLatin1(c.shown));
}

// 2100 divides by 100 but not by 400, so its February has 28 days. 28/02/2023 and 31/12/2024 are
// already the last day of their month and must stay where they are instead of moving on to the
// next month.
INSTANTIATE_TEST_SUITE_P(Months, FormCreation,
                         ::testing::Values(MonthCase{"LeapFebruary", 2024, 2, 1, "29/02/2024"},
                                           MonthCase{"CommonFebruary", 2023, 2, 28, "28/02/2023"},
                                           MonthCase{"CenturyNotLeap", 2100, 2, 10, "28/02/2100"},
                                           MonthCase{"December", 2024, 12, 31, "31/12/2024"},
                                           MonthCase{"ThirtyDays", 2025, 6, 15, "30/06/2025"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The date text is read in three places: on leaving the box, by the query and by the accept
// button. Each must report the bad date once and leave gDtFecProc at its last good value.
TEST_P(FormTest, InvalidDateIsRefusedWhereverTheDateIsRead) {
    testdata::Insert(Db(), Detail{});
    const util::TDateTime before = m_form->gDtFecProc;
    // An empty box is left without complaint. The error list has to stay empty here so that the
    // next check sees exactly one message.
    LeaveDateBox(QString());
    EXPECT_EQ(errors, QStringList());

    LeaveDateBox(QStringLiteral("31/02/2024"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Fecha no Válida.")});
    EXPECT_EQ(m_form->gDtFecProc, before);

    errors.clear();
    // Guarded turns the exception of the query into a call of the application's exception hook,
    // which is how it ends up in errors.
    framework::Guarded(nullptr, [&] { Query(); });
    EXPECT_EQ(errors, QStringList{QStringLiteral("Fecha no Válida.")});
    EXPECT_FALSE(m_dtm.QryNmIncos.Active());

    // If the box held the focus, the click on the button would take it away and the check on
    // leaving could add a second message to the list.
    m_form->DBGrid1->setFocus();  // leaving the box was checked above
    errors.clear();
    QTest::mouseClick(m_form->BitBtnAcepta, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Fecha no Válida.")});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_form->gDtFecProc, before);
}

TEST_P(FormTest, DateIsReadAsDayMonthYearWhateverTheSystemFormat) {
    testdata::Insert(Db(), Detail{});
    // Under this format 30/04/2024 would ask for month 30 and fail. The scoped settings last to
    // the end of the test, so leaving the box, the query and the run are all covered.
    util::TFormatSettings us;
    us.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    util::ScopedFormatSettings scoped(us);
    LeaveDateBox(QStringLiteral("30/04/2024"));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(m_form->gDtFecProc, util::EncodeDate(2024, 4, 30));
    Query();
    EXPECT_EQ(m_dtm.QryNmIncos.RecordCount(), 1);
    Accept(Out());
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(ReadAll(Out()), QByteArray("2024041|2505|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n"));
}

TEST_P(FormTest, DateButton) {
    // A text that is no date makes the button show UNKNOWN. Clicking it then reports the error and
    // leaves the box with its old date.
    m_form->ZrFecProc->SetText(QStringLiteral("no es fecha"));
    EXPECT_EQ(m_form->ZrFecProc->Text(), QStringLiteral("UNKNOWN"));
    framework::Guarded(nullptr, [&] { m_form->ZrFecProcClick(); });
    EXPECT_EQ(errors, QStringList{QStringLiteral("Fecha no Válida!!!")});
    EXPECT_EQ(m_form->EdtFecProc->text(), QStringLiteral("30/04/2024"));

    m_form->ZrFecProc->SetText(QStringLiteral("15/04/2024"));
    m_form->ZrFecProc->ShowCalendar();
    // What the popup shows: Spanish names, Monday first, left to right.
    QCalendarWidget* calendar = m_form->ZrFecProc->Calendar();
    EXPECT_EQ(calendar->layoutDirection(), Qt::LeftToRight);
    // These are the object names Qt gives the inner parts of its calendar widget. They are not
    // part of its public interface, so the ASSERT after each search stops the test cleanly if a Qt
    // release names them differently.
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("abril"));
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QStringList header;
    for (int c = 0; c < days->model()->columnCount(); ++c)
        header << days->model()->data(days->model()->index(0, c), Qt::DisplayRole).toString();
    EXPECT_EQ(header.join(u' '), QStringLiteral("lun mar mié jue vie sáb dom"));
    // Selecting a date in code does not emit activated, which Qt sends for Enter or a double
    // click. The signal is therefore emitted by hand to play the user's final choice.
    m_form->ZrFecProc->Calendar()->setSelectedDate(QDate(2024, 3, 31));
    emit m_form->ZrFecProc->Calendar()->activated(QDate(2024, 3, 31));
    EXPECT_EQ(m_form->EdtFecProc->text(), QStringLiteral("31/03/2024"));
    EXPECT_EQ(m_form->gDtFecProc, util::EncodeDate(2024, 3, 31));
    // The one message left is that of the text that was no date. Picking a real date added none.
    EXPECT_EQ(errors.size(), 1);
}

TEST_P(FormTest, QueryFillsTheGridAndTheCount) {
    testdata::Insert(Db(), Detail{});
    Detail other;
    other.account = QStringLiteral("2610");
    other.employee = 1002;
    testdata::Insert(Db(), other);
    // A third row of another process date. It must be missing from the count, which stays at 2,
    // and from the grid.
    Detail otherDate;
    otherDate.date = QStringLiteral("2024-03-31");
    testdata::Insert(Db(), otherDate);

    Query();
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 2"));
    const framework::DataSetTableModel& model = m_form->DBGrid1->Model();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 18);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Nro. Contrato"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Identificación"));
    EXPECT_EQ(model.headerData(17, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Tercero"));

    // The condition is added to the date filter, so one of the two rows is left. The run below
    // writes what is listed: the file holds account 2610 and not 2505.
    m_form->ZRDBQbe1->ApplyConditions(
        {{QStringLiteral("COD_CUEN"), QStringLiteral("="), util::Variant(QStringLiteral("2610"))}});
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 1"));
    EXPECT_EQ(model.data(model.index(0, 12), Qt::DisplayRole).toString(), QStringLiteral("2610"));
    Accept(Out());
    EXPECT_EQ(ReadAll(Out()), QByteArray("2024041|2610|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n"));
    // The run closes the detail: the grid is empty.
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 0"));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_P(FormTest, ALargeDetailShowsItsFirstRowsAtOnceAndItsCountAndSummaryWhenAllHaveCome) {
    // Five keys, doubled up to more rows than the first packet holds.
    for (int i = 0; i < 5; ++i) {
        // Five accounts, 2505 to 2509, with natures C, D, C, D, C and amounts 100.25 to 104.25.
        // The two sides do not balance, so the run at the end asks its posting question, which is
        // answered yes by default.
        Detail d;
        d.account = QString::number(2505 + i);
        d.nature = i % 2 ? QStringLiteral("D") : QStringLiteral("C");
        d.amount = QStringLiteral("%1.25").arg(100 + i);
        testdata::Insert(Db(), d);
    }
    const QString columns = QStringLiteral(
        "COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN, VAL_TRAN, CAM_ADI3, "
        "CAM_RELA, COD_TERC, FEC_PROC");
    // Each statement copies the whole table onto itself and so doubles it. Ten rounds turn 5 rows
    // into 5 * 1024 = 5120, still with five distinct keys.
    for (int i = 0; i < 10; ++i)
        Db().ExecSQL(QStringLiteral("INSERT INTO NM_DNCMO (%1) SELECT %1 FROM NM_DNCMO").arg(columns));
    constexpr int kRows = 5 * 1024;
    ASSERT_GT(kRows, TDtmNmIncos::kFirstRows);

    // While the query runs: the wait cursor and the status.
    data::SClientDataSet& detail = m_dtm.QryNmIncos;
    bool waitCursor = false;
    // The cursor is sampled at the Opened event, because by the time Query returns the override
    // cursor has already been removed.
    const int watch = detail.Subscribe([&](data::TDataSet&, data::TDataSetEvent event) {
        if (event == data::TDataSetEvent::Opened)
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    // The handler already installed is kept and called first, so the query opens as it does in
    // use, and the status is read after it. Both it and the subscription refer to locals of this
    // test and must be taken off again.
    const auto beforeOpen = detail.BeforeOpen;
    QString status;
    detail.BeforeOpen = [&](data::TDataSet& ds) {
        beforeOpen(ds);
        status = m_form->LblNumRegi->text();
    };
    Query();
    detail.BeforeOpen = beforeOpen;
    detail.Unsubscribe(watch);
    EXPECT_EQ(status, QStringLiteral("Consultando…"));
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const framework::DataSetTableModel& model = m_form->DBGrid1->Model();
    // Query returns with the first packet in the grid. The rest comes in through the event loop,
    // so the count still says that the query goes on and there is no summary of a partial detail.
    EXPECT_EQ(model.rowCount(), TDtmNmIncos::kFirstRows);
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Consultando… %1 registros").arg(TDtmNmIncos::kFirstRows));
    EXPECT_TRUE(m_form->LblResumen->text().isEmpty());

    // The status starts with "Consultando" until the last packet is in and with "Registros" after
    // it. The deadline of 30 seconds turns a load that does not finish into a failed check instead
    // of an endless loop.
    const QDeadlineTimer deadline(30000);
    while (!m_form->LblNumRegi->text().startsWith(QStringLiteral("Registros")) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: %1").arg(kRows));
    EXPECT_EQ(model.rowCount(), kRows);
    const QString listed = m_form->LblResumen->text();
    // The summary counts lines of the file, not rows of the detail: 5120 rows fall together into
    // one line for each of the five keys.
    EXPECT_TRUE(listed.startsWith(QStringLiteral("Resumen: 5 líneas de 5 claves"))) << listed.toStdString();

    // What the summary of the listed rows announced is what the run wrote.
    Accept(Out());
    EXPECT_EQ(m_form->LblResumen->text(), listed);
}

// SQLite keeps a text where a number is declared: such a third party is a key of its own
// in the summary, as in the summed statement, not one with the rows without a third party.
TEST_P(FormTest, ASummaryKeepsAThirdPartyItsFieldCannotHoldApart) {
    if (IsPostgres()) GTEST_SKIP() << "PostgreSQL refuses the text";
    Detail none;
    // The third party goes into the INSERT as SQL text, hence the bare word NULL here and the
    // quotes inside the string for X9 below.
    none.thirdParty = QStringLiteral("NULL");
    testdata::Insert(Db(), none);
    Detail text = none;
    text.thirdParty = QStringLiteral("'X9'");
    testdata::Insert(Db(), text);
    Query();
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 2"));
    EXPECT_TRUE(m_form->LblResumen->text().startsWith(QStringLiteral("Resumen: 2 líneas de 2 claves")))
        << m_form->LblResumen->text().toStdString();
}

TEST_P(FormTest, AFailedQueryLeavesNoStatusOfARunningOne) {
    Query();
    Db().ExecSQL(QStringLiteral("DROP TABLE NM_TNOMI"));
    // Called without Guarded, so the exception itself is checked. The wait cursor and the status
    // must be undone on this path as well, otherwise the form would look busy after the failure.
    EXPECT_THROW(Query(), util::Exception);
    EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 0"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Cancelling the dialog counts as a run with nothing to do: the success message still comes.
// Unlike a run that writes its file, it leaves the detail open, so the user can press the button
// again without another query.
TEST_P(FormTest, CancelledSaveDialogEndsInSuccessWithoutAFile) {
    testdata::Insert(Db(), Detail{});
    Query();
    Accept(QString());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó Exitosamente.")});
    EXPECT_FALSE(m_form->BitBtnErrores->isEnabled());
    EXPECT_TRUE(m_dtm.QryNmIncos.Active());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(QFile::exists(Out()));
    EXPECT_TRUE(m_form->BitBtnAcepta->isEnabled());
}

TEST_P(FormTest, ErroresFollowsTheLastRun) {
    Detail bad;
    // The Chinese character in the account is what makes the run count one error. The run still
    // goes to its end and then reports errors instead of success.
    bad.account = QStringLiteral("2502\u4E2D");
    testdata::Insert(Db(), bad);
    Query();
    Accept(Out("a.txt"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó con Errores.")});
    EXPECT_TRUE(m_form->BitBtnErrores->isEnabled());
    EXPECT_EQ(m_window.NumeroDeErroresProducidos(), 1);

    int reports = 0;
    // Takes the place of the error report, so the test can count the calls and look at the
    // arguments without printing anything.
    m_form->GenerarRptError = [&](int32_t session, data::SClientDataSet& empresa, bool cliente) {
        ++reports;
        EXPECT_EQ(session, framework::gInSessionID);
        EXPECT_EQ(&empresa, &m_form->QryGnEmpre);
        EXPECT_FALSE(cliente);
    };
    framework::gStCodiUsua = QStringLiteral("ADMIN");
    // 0x50001 is 5 * 65536 + 1. The company expected below is 1, the low 16 bits, so the upper
    // part of the tag must not leak into the code.
    framework::Application().Tag = 0x50001;
    QTest::mouseClick(m_form->BitBtnErrores, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(m_libre.gSmCodigoEmpresa, 1);
    EXPECT_EQ(m_libre.gStCodUsua, QStringLiteral("ADMIN"));
    EXPECT_EQ(m_libre.gStCodProg, QStringLiteral("ZNmIncos"));
    EXPECT_EQ(m_libre.gStTituloRpt, QStringLiteral("Reporte de Errores Interfaz Contable Quadrel"));
    EXPECT_EQ(m_libre.gStRptDefinicion, QString());
    framework::gStCodiUsua.clear();

    // The bad row is removed and a good one put in. A run without errors must disable the button
    // that the run before had enabled.
    Db().ExecSQL(QStringLiteral("DELETE FROM NM_DNCMO"));
    testdata::Insert(Db(), Detail{});
    messages.clear();
    Query();
    Accept(Out("b.txt"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó Exitosamente.")});
    EXPECT_FALSE(m_form->BitBtnErrores->isEnabled());
}

// Runs a hook when the window starts its k-th item, from inside the run.
void AtItem(progress::TFrmInfoP50& window, int k, std::function<void()> hook) {
    // The flag is shared because the clock is stored as a std::function, whose copies would each
    // carry a flag of their own. It is set before the hook is called, so a hook that makes the
    // window read its clock again does not start itself a second time.
    auto done = std::make_shared<bool>(false);
    // Replaces the window's clock, which is read while a run goes on and so offers a place to act
    // from inside it. Items count from 1. The clock returns 0 each time, so for the window no time
    // passes.
    window.Reloj = [&window, k, hook, done] {
        if (!*done && window.EnProceso() && window.ItemActual() == k) {
            *done = true;
            hook();
        }
        return qint64(0);
    };
}

TEST_P(FormTest, StopFromTheWindowKeepsTheRowsHandledSoFar) {
    for (int i = 1; i <= 6; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Query();
    // A click that the window receives while it shows row 3.
    AtItem(m_window, 3, [this] {
        // The click is queued rather than made at once, so it reaches the button as a user's
        // would, when the window lets its pending events through.
        QMetaObject::invokeMethod(
            m_window.BDetenerProceso, [b = m_window.BDetenerProceso] { QTest::mouseClick(b, Qt::LeftButton); },
            Qt::QueuedConnection);
    });
    Accept(Out());
    EXPECT_EQ(ReadAll(Out()), QByteArray("2024041|2505|0012|1|NOMINA|2|100||||0|0|N|07|Q\r\n"
                                         "2024041|2505|0012|2|NOMINA|2|100||||0|0|N|07|Q\r\n"
                                         "2024041|2505|0012|3|NOMINA|2|100||||0|0|N|07|Q\r\n"));
    EXPECT_EQ(m_window.LMensajeDelProceso->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_EQ(m_dtm.LastRun().handled, 3);
    EXPECT_TRUE(m_window.BSalir->isEnabled());
    // Not a success: the user is told the file is partial.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Proceso detenido por el usuario: el archivo %1 contiene 3 de 6 "
                                                   "líneas.")
                                        .arg(Out())});
}

// A click on "Detener Proceso" queued as the system queues it, well into a run of hundreds
// of lines: seen within a few lines in the first run of the window and in the next.
TEST_P(FormTest, AStopClickedLateInALongRunIsSeenInEveryRun) {
    const int rows = 400;
    // One transaction around the 400 inserts avoids a commit for each row.
    Db().StartTransaction();
    for (int i = 1; i <= rows; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Db().Commit();
    QElapsedTimer sinceClick;
    int written = 0, clickAt = 0;
    qint64 seen = -1;  // ms from the click to the first line of the run that saw it
    m_dtm.LineWritten = [&](const SummedRow&) {
        // Looked at before the click is posted further down, so the first line that can notice the
        // stop is the one after the click. The guard keeps the first time measured and ignores the
        // later ones.
        if (seen < 0 && !m_window.ContinuarProceso()) seen = sinceClick.elapsed();
        if (++written == clickAt) {
            QPushButton* stop = m_window.BDetenerProceso;
            const QPointF at = QRectF(stop->rect()).center();
            // Posted events wait in the queue until the run lets events through, whereas a direct
            // mouse click would reach the button immediately. Qt takes ownership of a posted event
            // and deletes it, so there is no delete here.
            QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonPress, at, stop->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonRelease, at, stop->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            sinceClick.start();
        }
        QElapsedTimer line;  // a line of a busy database
        line.start();
        while (line.nsecsElapsed() < 500'000) {
        }
    };
    // Both rounds use the same progress window, so anything the first run leaves in it would show
    // in the second. The differing click lines keep the stop from depending on one particular
    // position.
    for (const int stopAt : {60, 80}) {
        SCOPED_TRACE(stopAt);
        written = 0;
        clickAt = stopAt;
        seen = -1;
        Query();
        Accept(Out(stopAt == 60 ? "primera.txt" : "segunda.txt"));
        EXPECT_TRUE(m_dtm.LastRun().stopped);
        // -1 means that no line after the click saw the stop, so this has to hold before the upper
        // limit says anything.
        EXPECT_GE(seen, 0);
        EXPECT_LE(seen, 150);
        EXPECT_LT(m_dtm.LastRun().lines, rows);
        EXPECT_GE(m_dtm.LastRun().lines, stopAt);
    }
    // The callback refers to locals of this test, and m_dtm outlives them.
    m_dtm.LineWritten = nullptr;
}

TEST_P(FormTest, AFailedRunAfterOneWithErrorsKeepsErroresAndSaysNoOutcome) {
    Detail bad;
    bad.account = QStringLiteral("2502\u4E2D");
    testdata::Insert(Db(), bad);
    Query();
    Accept(Out());
    ASSERT_TRUE(m_form->BitBtnErrores->isEnabled());
    messages.clear();

    // The working folder cannot be made: Procesar raises before the save dialog.
    QFile blocker(m_root.filePath(QStringLiteral("raiz")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("ZELVAR_ROOT", blocker.fileName().toLocal8Bit());
    // The first run closed the detail when it ended, so it has to be opened again for the second.
    Query();
    Accept(Out());
    qputenv("ZELVAR_ROOT", m_root.path().toLocal8Bit());

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("No se pudo crear la carpeta")))
        << errors.front().toStdString();
    EXPECT_EQ(messages, QStringList());
    // The errors button still belongs to the last run that finished. A run that failed before it
    // began has no outcome of its own, so it neither disables the button nor reports success.
    EXPECT_TRUE(m_form->BitBtnErrores->isEnabled());
    EXPECT_TRUE(m_form->BitBtnAcepta->isEnabled());
    EXPECT_FALSE(m_form->EnProceso());
}

// The row the user selects in the grid is the current row of the detail: Clave reads it.
TEST_P(FormTest, TheGridsSelectedRowIsTheCurrentRow) {
    for (int i = 1; i <= 20; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Query();
    framework::TDBGrid* grid = m_form->DBGrid1;
    const framework::DataSetTableModel& model = grid->Model();
    const int terceroColumn = 17;
    int row = -1;
    // The order of the rows in the grid is not taken for granted: the row of third party 15 is
    // searched for by its cell text.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, terceroColumn), Qt::DisplayRole).toString() == QStringLiteral("15")) row = r;
    ASSERT_GE(row, 0);
    // The click goes to a position inside the viewport, so the row must be scrolled into view
    // first. RecNo counts from 1 and model rows from 0, hence the row + 1 below.
    grid->scrollTo(model.index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model.index(row, 3)).center());
    EXPECT_EQ(m_dtm.QryNmIncos.RecNo(), row + 1);

    QTest::mouseClick(m_form->BitBtnClave, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("tercero 15."))) << messages.front().toStdString();

    QTest::keyClick(grid, Qt::Key_Down);  // the keyboard moves it too
    EXPECT_EQ(m_dtm.QryNmIncos.RecNo(), row + 2);
}

TEST_P(FormTest, AFailedQueryClearsTheCountTheGridAndTheSummary) {
    for (int i = 1; i <= 3; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Query();
    ASSERT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 3"));
    ASSERT_FALSE(m_form->LblResumen->text().isEmpty());

    // A date that is none, then a statement the database refuses.
    const std::function<void()> failures[] = {
        [this] { m_form->EdtFecProc->setText(QStringLiteral("31/02/2024")); },
        [this] { Db().ExecSQL(QStringLiteral("DROP TABLE NM_TNOMI")); },
    };
    for (const auto& fail : failures) {
        m_form->EdtFecProc->setText(QStringLiteral("30/04/2024"));
        Query();
        ASSERT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 3"));
        ASSERT_FALSE(m_form->LblResumen->text().isEmpty());
        errors.clear();
        fail();
        framework::Guarded(nullptr, [&] { Query(); });

        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(m_form->LblNumRegi->text(), QStringLiteral("Registros Encontrados: 0"));
        EXPECT_EQ(m_form->DBGrid1->Model().rowCount(), 0);
        EXPECT_EQ(m_form->LblResumen->text(), QString());
    }
}

TEST_P(FormTest, AnotherDateClearsTheSummaryOfTheOldOne) {
    testdata::Insert(Db(), Detail{});
    Query();
    const QString summary = m_form->LblResumen->text();
    ASSERT_FALSE(summary.isEmpty());
    // Leaving the box without a real change must not throw away a summary that still holds. A
    // different date makes it describe the wrong detail, so it is cleared.
    LeaveDateBox(QStringLiteral("30/04/2024"));  // the same date
    EXPECT_EQ(m_form->LblResumen->text(), summary);
    LeaveDateBox(QStringLiteral("31/03/2024"));
    EXPECT_EQ(m_form->LblResumen->text(), QString());

    Query();
    // Setting the text and calling the click handler follows the same path as the calendar, which
    // must clear the summary as the box does.
    m_form->ZrFecProc->SetText(QStringLiteral("30/04/2024"));  // picked with the button
    m_form->ZrFecProcClick();
    EXPECT_EQ(m_form->LblResumen->text(), QString());
    EXPECT_EQ(errors, QStringList());
}

TEST_P(FormTest, AmountsShowInTheFormsNumberFormat) {
    Detail d;
    d.amount = QStringLiteral("1234567.5");
    testdata::Insert(Db(), d);
    Query();
    const framework::DataSetTableModel& model = m_form->DBGrid1->Model();
    const int valTran = 15;
    // Guards the column number: if the columns are ever rearranged, this stops the test before it
    // formats the wrong cell.
    ASSERT_EQ(model.headerData(valTran, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Valor Transacción"));
    // What the grid paints in a cell.
    const auto shown = [&](int column) {
        const QModelIndex cell = model.index(0, column);
        // The model hands out the value unformatted, and the thousands separators and two decimals
        // come from the column's delegate. Asking the delegate therefore gives the painted text,
        // 1,234,567.50 for 1234567.5. An empty string for a missing delegate makes the comparisons
        // fail.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(m_form->DBGrid1->itemDelegateForIndex(cell));
        return delegate ? delegate->displayText(model.data(cell, Qt::DisplayRole), QLocale()) : QString();
    };
    EXPECT_EQ(shown(valTran), QStringLiteral("1,234,567.50"));
    EXPECT_EQ(shown(1), QStringLiteral("1001"));  // other columns as they are
}

TEST_P(FormTest, ClosingWhileTheSaveDialogIsOpenStopsTheRunBeforeItStarts) {
    testdata::Insert(Db(), Detail{});
    Query();
    answer = true;
    // Used in place of AnswerSaveDialog because the dialog is not accepted here: a file is chosen,
    // but the form is closed while the dialog is still open. The form already counts this as a
    // process under way and asks before it closes.
    QTimer::singleShot(0, m_form.get(), [this] {
        ++dialogs;
        m_form->SveDlg->selectFile(Out());
        m_form->close();  // the question is answered yes
    });
    QTest::mouseClick(m_form->BitBtnAcepta, Qt::LeftButton);
    EXPECT_EQ(questions.filter(QStringLiteral("está en curso")).size(), 1) << questions.join(u'\n').toStdString();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFile::exists(Out()));
    EXPECT_EQ(messages, QStringList());  // no success for a run that never started
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_FALSE(m_window.isVisible());
}

TEST_P(FormTest, DuringARunNothingStartsASecondOneAndClosingWaits) {
    for (int i = 1; i <= 4; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Query();
    // Each flag starts as the opposite of what is expected, so the checks fail if the hook never
    // ran. The states are copied during the run because the controls are enabled again once it is
    // over.
    bool acceptEnabled = true, queryEnabled = true, erroresEnabled = true, stillOpen = false;
    answer = true;
    AtItem(m_window, 2, [&] {
        acceptEnabled = m_form->BitBtnAcepta->isEnabled();
        queryEnabled = m_form->ZRDBQbe1->isEnabled();
        erroresEnabled = m_form->BitBtnErrores->isEnabled();
        m_form->BitBtnAceptaClick();  // as a click that reached the handler all the same
        // The question is answered yes, but the form may not disappear under its own running code.
        // It asks the run to stop, stays visible and closes when the run has ended, here after 2
        // of 4 lines.
        m_form->close();
        stillOpen = m_form->isVisible();
    });
    Accept(Out());
    EXPECT_FALSE(acceptEnabled);
    EXPECT_FALSE(queryEnabled);
    EXPECT_FALSE(erroresEnabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ReadAll(Out()).count('\n'), 2);
    EXPECT_FALSE(m_form->isVisible());
}

// CerrarAlTerminar returns false when the form cannot close yet, and RunEnded then tells the
// caller that it has. The general answer is still no here, so the stop cannot depend on the
// question a normal close asks. Without a run the call closes the form at once and returns true.
TEST_P(FormTest, AnUnloadDuringARunStopsItAndClosesWhenItEnds) {
    for (int i = 1; i <= 4; ++i) {
        Detail d;
        d.thirdParty = QString::number(i);
        testdata::Insert(Db(), d);
    }
    Query();
    int ended = 0;
    QObject::connect(m_form.get(), &TFrmNmIncos::RunEnded, [&] { ++ended; });
    bool closedAtOnce = true;
    AtItem(m_window, 3, [&] { closedAtOnce = m_form->CerrarAlTerminar(); });
    Accept(Out());
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(ReadAll(Out()).count('\n'), 3);
    m_form->show();
    EXPECT_TRUE(m_form->CerrarAlTerminar());
    EXPECT_FALSE(m_form->isVisible());
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(FormTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(FormTest);

// Posting safety in the form: the summary before Aceptar and after the run, and the
// questions before the file is written.
class FormPostingTest : public FormTest {
protected:
    // Inserts a credit on account 2505 and a debit on 5105 that agree in everything else. The
    // accounts make them two keys, so the file gets two lines. Equal amounts give a balanced file,
    // and different ones bring up the balance question.
    void InsertPair(const QString& credit, const QString& debit) {
        Detail c;
        c.amount = credit;
        testdata::Insert(Db(), c);
        Detail d = c;
        d.account = QStringLiteral("5105");
        d.nature = QStringLiteral("D");
        d.amount = debit;
        testdata::Insert(Db(), d);
    }
    // The register dialog Reversa opens, handed to act as soon as it shows, then closed.
    void OnRegisterDialog(const std::function<void(TFrmRgIncos&)>& act) {
        bool shown = false;
        // The click on the reversal button does not return until the dialog is closed, so the work
        // inside it is queued first. That also keeps the locals captured by reference alive while
        // the lambda runs.
        QTimer::singleShot(0, m_form.get(), [&] {
            auto* dialog = qobject_cast<TFrmRgIncos*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            act(*dialog);
            QTest::mouseClick(dialog->BtnCerrar, Qt::LeftButton);
        });
        QTest::mouseClick(m_form->BitBtnReversa, Qt::LeftButton);
        EXPECT_TRUE(shown);
    }
    // Clicks a real cell instead of setting the current row, so the dialog's own selection is
    // exercised. The function returns void because the ASSERT macros of GoogleTest need it.
    static void PickRegisterRow(TFrmRgIncos& dialog, int row) {
        QTableWidget* grid = dialog.GrdRegistro;
        ASSERT_LT(row, grid->rowCount());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 3)).center());
        ASSERT_EQ(grid->currentRow(), row);
    }
    // Each row of the dialog's grid, its cells joined by "|".
    static QStringList RegisterCells(const TFrmRgIncos& dialog) {
        QStringList rows;
        for (int r = 0; r < dialog.GrdRegistro->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < dialog.GrdRegistro->columnCount(); ++c) cells << dialog.GrdRegistro->item(r, c)->text();
            rows << cells.join(u'|');
        }
        return rows;
    }
    // Counts directly in the table, independent of what the form or its dialog shows. The state E
    // is that of a run whose file was written, so refused runs add nothing.
    int RegisterRows() {
        data::SQuery query;
        query.SetConnection(&Db());
        query.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM NM_RGINC WHERE EST_EXPO = 'E'"));
        query.Open();
        return query.FieldByName(QStringLiteral("N")).AsInteger();
    }
};

// The exact difference is 100.40 - 100.00 = 0.40. In whole units both lines of the file say 100,
// so the file's own difference is 0, and rounding accounts for 0 - 0.40 = -0.40, which the summary
// after the run shows.
TEST_P(FormPostingTest, SummaryOfTheListedDetailBeforeAceptarAndOfTheRunAfter) {
    InsertPair(QStringLiteral("100.00"), QStringLiteral("100.40"));
    Query();
    const QString before = m_form->LblResumen->text();
    EXPECT_TRUE(before.contains(QStringLiteral("Resumen: 2 líneas"))) << before.toStdString();
    EXPECT_TRUE(before.contains(QStringLiteral("Débitos:    100.40"))) << before.toStdString();
    EXPECT_TRUE(before.contains(QStringLiteral("Diferencia: 0.40"))) << before.toStdString();

    Accept(Out());

    EXPECT_EQ(
        questions,
        QStringList{QStringLiteral("Los débitos y los créditos no cuadran: diferencia 0.40. ¿Generar el archivo?")});
    EXPECT_EQ(messages, QStringList{QStringLiteral("El Proceso Terminó Exitosamente.")});
    EXPECT_EQ(ReadAll(Out()).count('\n'), 2);
    EXPECT_EQ(RegisterRows(), 1);
    EXPECT_TRUE(m_form->LblResumen->text().contains(QStringLiteral("Diferencia de redondeo del archivo: -0.40")))
        << m_form->LblResumen->text().toStdString();
}

// Refusing the balance question ends the run with a message of its own, neither success nor error.
// Neither the file nor a written row in the register may remain.
TEST_P(FormPostingTest, UnbalancedFileRefusedByTheUserIsNotWritten) {
    InsertPair(QStringLiteral("100.00"), QStringLiteral("99.00"));
    postingAnswer = false;
    Query();

    Accept(Out());

    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No se generó el archivo.")});
    EXPECT_FALSE(QFile::exists(Out()));
    EXPECT_EQ(RegisterRows(), 0);
}

TEST_P(FormPostingTest, DateAlreadyExportedIsAskedAboutBeforeTheSaveDialog) {
    InsertPair(QStringLiteral("100.00"), QStringLiteral("100.00"));
    Query();
    Accept(Out());
    ASSERT_EQ(RegisterRows(), 1);
    EXPECT_EQ(questions, QStringList());

    postingAnswer = false;
    Query();
    // The second run gets another file name, so that its absence shows that the refusal came
    // before anything was written. The question names the file of the earlier run, so the user can
    // look it up.
    Accept(Out("again.txt"));

    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().contains(QStringLiteral("La fecha 30/04/2024 de la empresa 1 ya se exportó")))
        << questions.front().toStdString();
    EXPECT_TRUE(questions.front().contains(Out())) << questions.front().toStdString();
    EXPECT_FALSE(QFile::exists(Out("again.txt")));
    EXPECT_EQ(RegisterRows(), 1);

    postingAnswer = true;
    // No new query is needed: the refused attempt left the detail open. Answered yes, the same
    // date is exported again and gets a second row in the register.
    Accept(Out("again.txt"));
    EXPECT_TRUE(QFile::exists(Out("again.txt")));
    EXPECT_EQ(RegisterRows(), 2);
}

// Another run of the date that puts its file in place while the form's run goes on is seen
// when the form comes to put its own in place.
TEST_P(FormPostingTest, DateExportedDuringTheRunIsAskedAboutBeforeTheFileIsPutInPlace) {
    InsertPair(QStringLiteral("100.00"), QStringLiteral("100.00"));
    bool exportedMeanwhile = false;
    // Called after each line of the form's run, but it acts on the first one alone. From there it
    // registers, writes and completes another export of the same company and date, just as a
    // second user would.
    m_dtm.LineWritten = [&](const SummedRow&) {
        if (exportedMeanwhile) return;
        exportedMeanwhile = true;
        ExportRegister other(Db());
        ExportRecord record;
        record.company = 1;
        record.processDate = util::EncodeDate(2024, 4, 30);
        record.file = Out("other.txt");
        record.user = QStringLiteral("otro");
        record.started = util::Now();
        const int number = other.Begin(record);
        QFile file(record.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("otra\r\n");
        file.close();
        other.Complete(1, number, ExportState::Written, record.file, QStringLiteral("100.00"), QStringLiteral("100.00"),
                       nullptr);
    };
    postingAnswer = false;
    Query();
    Accept(Out());
    ASSERT_TRUE(exportedMeanwhile);
    // At the start of the run the register had no export of this date, so the first question stays
    // away and just the check at the end asks. Because the answer is no, the form's file is
    // dropped and the one registered row is that of the other run.
    ASSERT_EQ(questions.size(), 1u) << errors.join(u'|').toStdString();
    EXPECT_TRUE(questions.front().contains(QStringLiteral("ya se exportó mientras este proceso corría")))
        << questions.front().toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
    EXPECT_EQ(RegisterRows(), 1);
    m_dtm.LineWritten = nullptr;
}

// A company that names its round-off account in the settings file gets the line from the
// form as from the command line, and the summary says the file balances in whole units.
TEST_P(FormPostingTest, RoundOffAccountOfTheSettingsFileBalancesTheFile) {
    // 100.60 against 50.30 twice balances, but its lines give 101 against 50 and 50.
    InsertPair(QStringLiteral("100.60"), QStringLiteral("50.30"));
    testdata::Detail second;
    second.account = QStringLiteral("5110");
    second.nature = QStringLiteral("D");
    second.amount = QStringLiteral("50.30");
    testdata::Insert(Db(), second);
    // The settings have to be on disk before the run that reads them. The section name carries the
    // company, 1 as in the application's tag.
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("Version")));
    QFile ini(m_root.filePath(QStringLiteral("Version/Textos.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ZNmIncos.Empresa1]\r\nround-off-account=42959501\r\n");
    ini.close();
    Query();
    Accept(Out());
    // The debits give 50 + 50 = 100 against 101 of credit, so the added line is a debit of 1 on
    // the configured account. It has neither a cost centre nor a third party, since it belongs to
    // no row of the detail.
    EXPECT_EQ(ReadAll(Out()), QByteArray("2024041|2505|0012|90|NOMINA|2|101||||0|0|N|07|Q\r\n"
                                         "2024041|5105|0012|90|NOMINA|1|50||||0|0|N|07|Q\r\n"
                                         "2024041|5110|0012|90|NOMINA|1|50||||0|0|N|07|Q\r\n"
                                         "2024041|42959501|||NOMINA|1|1||||0|0|N|00|\r\n"));
    EXPECT_TRUE(m_form->LblResumen->text().contains(QStringLiteral("El archivo cuadra en unidades enteras")))
        << m_form->LblResumen->text().toStdString();
}

TEST_P(FormPostingTest, KeyOfTheCurrentRowShowsItsRowsAndTheirSum) {
    Detail first;
    testdata::Insert(Db(), first);
    Detail second = first;
    second.employee = 1002;
    second.amount = QStringLiteral("53.45");
    testdata::Insert(Db(), second);
    Detail other = first;
    other.account = QStringLiteral("5105");
    other.nature = QStringLiteral("D");
    testdata::Insert(Db(), other);
    Query();
    // Puts the current row on employee 1002. The employee is not part of the key, so the row of
    // employee 1001 on the same account counts as well: 100 + 53.45 = 153.45, written to the file
    // as 153. The row on 5105 differs in account and nature and stays out.
    ASSERT_TRUE(m_dtm.QryNmIncos.Locate(QStringLiteral("COD_EMPL;COD_CUEN"),
                                        {util::Variant(1002), util::Variant(QStringLiteral("2505"))}));

    QTest::mouseClick(m_form->BitBtnClave, Qt::LeftButton);

    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Clave: cuenta 2505, centro de costos 0012, naturaleza 2, adicional "
                                         "07, tercero 90.\n2 registros del detalle suman 153.45; la línea del "
                                         "archivo lleva 153.")});
    EXPECT_EQ(m_dtm.QryNmIncos.FieldByName(QStringLiteral("COD_EMPL")).AsInteger(), 1002);  // the row stays
}

TEST_P(FormPostingTest, ReversaFromTheRegisterReversesThePickedRunOnce) {
    // The register must show this user for the run and for its reversal. It is set before the run
    // because each row records who made it, and TearDown clears it.
    framework::gStCodiUsua = QStringLiteral("CONTADOR");
    InsertPair(QStringLiteral("100.00"), QStringLiteral("100.00"));
    Query();
    Accept(Out());
    messages.clear();
    QStringList listed;
    // Starts with an empty question list so that each attempt can be checked alone. The grid is
    // read while the dialog is still open, after the attempt, to see whether it was refreshed.
    const auto reverseRow = [&](int row) {
        questions.clear();
        OnRegisterDialog([&, row](TFrmRgIncos& dialog) {
            PickRegisterRow(dialog, row);
            QTest::mouseClick(dialog.BtnReversar, Qt::LeftButton);
            listed = RegisterCells(dialog);
        });
    };
    const QString confirmation =
        QStringLiteral("¿Reversar la exportación 1 del 30/04/2024, archivo %1? Se escribirá %2.")
            .arg(Out(), Out("out_REVERSA.txt"));

    reversaAnswer = false;  // asked first, and nothing is written on a no
    reverseRow(0);
    EXPECT_EQ(questions, QStringList{confirmation});
    EXPECT_FALSE(QFile::exists(Out("out_REVERSA.txt")));
    EXPECT_EQ(listed.size(), 1);
    EXPECT_EQ(messages, QStringList());

    reversaAnswer = true;
    reverseRow(0);

    EXPECT_EQ(questions, QStringList{confirmation});
    EXPECT_EQ(errors, QStringList());
    // Each line keeps its account and amount, and just the nature changes sides: the 2 of the
    // credit on 2505 becomes 1, and the 1 of the debit on 5105 becomes 2.
    EXPECT_EQ(ReadAll(Out("out_REVERSA.txt")).toStdString(),
              "2024041|2505|0012|90|NOMINA|1|100||||0|0|N|07|Q\r\n"
              "2024041|5105|0012|90|NOMINA|2|100||||0|0|N|07|Q\r\n");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Archivo de reversa: %1 (2 líneas), reversa de la exportación 1.")
                                        .arg(Out("out_REVERSA.txt"))});
    // Newest first: the reversal above the run it reverses, credits and debits swapped.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("2|30/04/2024|"))) << listed[0].toStdString();
    EXPECT_TRUE(listed[0].contains(Out("out_REVERSA.txt") + QStringLiteral("|2|"))) << listed[0].toStdString();
    EXPECT_TRUE(listed[0].endsWith(QStringLiteral("|escrito (reversa de la 1)"))) << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith(QStringLiteral("1|30/04/2024|"))) << listed[1].toStdString();
    EXPECT_TRUE(listed[1].endsWith(QStringLiteral("|escrito"))) << listed[1].toStdString();
    // The session's user, not the system's account, on both rows the form wrote.
    for (const QString& row : listed) EXPECT_TRUE(row.contains(QStringLiteral("|CONTADOR|"))) << row.toStdString();

    // The original run is now in row 1, below its reversal. The confirmation is answered yes and
    // the question about reversing it again gets the general answer, no, so there are two
    // questions and no new file message.
    reverseRow(1);  // asked again, and answered no
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.back(),
              QStringLiteral("La exportación 1 ya se reversó con el archivo %1. ¿Reversarla otra vez?")
                  .arg(Out("out_REVERSA.txt")));
    EXPECT_EQ(messages.size(), 1);

    reverseRow(0);  // a reversal is not reversed
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("es la reversa de la exportación 1")))
        << errors.front().toStdString();
    EXPECT_EQ(listed.size(), 2);
}

TEST_P(FormPostingTest, RegisterListsTheCompanysRunsNewestFirstOrThoseOfTheFormsDate) {
    // The rows are entered with Begin alone, without Complete: the list also shows runs that have
    // not finished. Company 2 shares the date with a run of company 1 and must still be left out.
    ExportRegister exports(Db());
    const auto add = [&](int company, util::TDateTime date, int startDay) {
        ExportRecord r;
        r.company = company;
        r.processDate = date;
        r.file = Out();
        r.started = util::EncodeDateTime(2024, 5, startDay, 9, 0, 0, 0);
        exports.Begin(r);
    };
    add(1, util::EncodeDate(2024, 3, 31), 1);
    add(1, util::EncodeDate(2024, 4, 30), 2);
    add(2, util::EncodeDate(2024, 4, 30), 3);
    QStringList all, ofTheDate;
    QString label;

    OnRegisterDialog([&](TFrmRgIncos& dialog) {
        all = RegisterCells(dialog);
        EXPECT_EQ(dialog.ChkFecha->text(), QStringLiteral("Solo la fecha 30/04/2024"));
        // Ticking the box narrows the list to the form's date, 30/04/2024. Of the two runs the
        // newest one is left, which is the first row of the full list.
        QTest::mouseClick(dialog.ChkFecha, Qt::LeftButton);
        ofTheDate = RegisterCells(dialog);
        label = dialog.LblRegistro->text();
    });

    EXPECT_EQ(errors, QStringList());
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].startsWith(QStringLiteral("2|30/04/2024|02/05/2024 09:00:00|"))) << all[0].toStdString();
    EXPECT_TRUE(all[1].startsWith(QStringLiteral("1|31/03/2024|"))) << all[1].toStdString();
    EXPECT_EQ(ofTheDate, all.mid(0, 1));
    EXPECT_TRUE(label.startsWith(QStringLiteral("Exportaciones de la empresa 1 del 30/04/2024")))
        << label.toStdString();
}

TEST_P(FormPostingTest, ReversaRefusesAFileChangedSinceItsRun) {
    InsertPair(QStringLiteral("100.00"), QStringLiteral("100.00"));
    Query();
    Accept(Out());
    messages.clear();
    {
        // The inner block closes the file before the dialog is opened, so the added line is on
        // disk when the reversal compares the file with what was registered.
        QFile file(Out());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("2024041|5105|0012|90|NOMINA|1|1||||0|0|N|07|Q\r\n");
    }
    QStringList listed;

    OnRegisterDialog([&](TFrmRgIncos& dialog) {
        // The refusal comes as an error, and afterwards the register still holds its one row: a
        // rejected reversal leaves no trace of an attempt.
        PickRegisterRow(dialog, 0);
        QTest::mouseClick(dialog.BtnReversar, Qt::LeftButton);
        listed = RegisterCells(dialog);
    });

    EXPECT_EQ(errors, QStringList{QStringLiteral("El archivo %1 cambió desde que se registró (exportación 1): no se "
                                                 "reversa.")
                                      .arg(Out())});
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(QFile::exists(Out("out_REVERSA.txt")));
    EXPECT_EQ(listed.size(), 1);
}

// A database the module has not yet written to: Reversa says so in Spanish and creates nothing.
TEST_P(FormPostingTest, ReversaBeforeTheRegisterExistsSaysSo) {
    if (db::TableExists(Db(), QStringLiteral("NM_RGINC"))) Db().ExecSQL(QStringLiteral("DROP TABLE NM_RGINC"));
    // A plain click without a queued answer, because no dialog may open here: a modal one would
    // block the test. Looking at the register must not create its table either.
    QTest::mouseClick(m_form->BitBtnReversa, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("El registro de exportaciones (tabla NM_RGINC) no existe todavía en esta base de datos")))
        << errors[0].toStdString();
    EXPECT_FALSE(db::TableExists(Db(), QStringLiteral("NM_RGINC")));
}

// Account 2505 holds 100.10 + 0.20 = 100.30 and 2610 holds 53.45, so the credits of class 2 come
// to 153.75 and equal the single debit on 5105. Each figure can be reached from the summary or
// from a typed key.
TEST_P(FormPostingTest, DetailBehindALineOfTheSummarySumsToItsExactAmount) {
    Detail first;
    first.amount = QStringLiteral("100.10");
    testdata::Insert(Db(), first);
    Detail second = first;
    second.employee = 1002;
    second.amount = QStringLiteral("0.20");
    testdata::Insert(Db(), second);
    Detail other = first;
    other.account = QStringLiteral("2610");
    other.amount = QStringLiteral("53.45");
    testdata::Insert(Db(), other);
    Detail debit = first;
    debit.account = QStringLiteral("5105");
    debit.nature = QStringLiteral("D");
    debit.amount = QStringLiteral("153.75");
    testdata::Insert(Db(), debit);
    Query();
    ASSERT_TRUE(m_dtm.QryNmIncos.Locate(QStringLiteral("COD_EMPL;COD_CUEN"),
                                        {util::Variant(1002), util::Variant(QStringLiteral("2505"))}));
    const QString summary = m_form->LblResumen->text();
    ASSERT_TRUE(
        summary.contains(QRegularExpression(QStringLiteral("\n    2 +2 líneas  débitos 0.00  créditos 153.75\n"))))
        << summary.toStdString();
    struct Case {
        QString line;  // picked in the list, or empty
        QString key;   // typed
        int rows;
        QString text;
    };
    // The cases cover a class total, a side total, the key of the current row, and two typed keys.
    // A typed cost centre of 12 finds rows stored as 0012, and the nature is typed as a letter.
    // With nature D no row matches, which gives a count of 0 and a sum of 0.00 rather than an
    // error.
    const Case cases[] = {
        {QStringLiteral("Clase 2, créditos: 153.75"),
         {},
         3,
         QStringLiteral("Clase 2, créditos: 3 registros del detalle suman 153.75; el resumen lleva 153.75.")},
        {QStringLiteral("Débitos: 153.75"),
         {},
         1,
         QStringLiteral("Débitos: 1 registro del detalle suma 153.75; el resumen lleva 153.75.")},
        {QStringLiteral("Clave: cuenta 2505, centro de costos 0012, naturaleza 2, adicional 07, tercero 90: 100.30"),
         {},
         2,
         QStringLiteral("Clave: cuenta 2505, centro de costos 0012, naturaleza 2, adicional 07, tercero 90.\n"
                        "2 registros del detalle suman 100.30; la línea del archivo lleva 100.")},
        {{},
         QStringLiteral("2505,12,C,07,90"),
         2,
         QStringLiteral("Clave 2505,12,C,07,90: 2 registros del detalle suman 100.30.")},
        {{},
         QStringLiteral("2505,12,D,07,90"),
         0,
         QStringLiteral("Clave 2505,12,D,07,90: 0 registros del detalle suman 0.00.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Starts at -1 so that a dialog that was never read cannot pass for the case that expects
        // no rows.
        int rows = -1;
        QString text;
        bool shown = false;
        // Queued before the double click, which blocks until the dialog is closed. The results are
        // copied to locals before the close button is pressed, as the dialog need not exist
        // afterwards.
        QTimer::singleShot(0, m_form.get(), [&] {
            auto* dialog = qobject_cast<TFrmDrIncos*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            if (!c.line.isEmpty()) {
                // The whole text of the line must match, and just once. A class line contains
                // words of the plain side totals, so a partial match could pick the wrong one.
                const QList<QListWidgetItem*> items = dialog->LstResumen->findItems(c.line, Qt::MatchExactly);
                ASSERT_EQ(items.size(), 1);
                QTest::mouseClick(dialog->LstResumen->viewport(), Qt::LeftButton, {},
                                  dialog->LstResumen->visualItemRect(items.front()).center());
            } else {
                QTest::keyClicks(dialog->EdtClave, c.key);
            }
            QTest::mouseClick(dialog->BtnVer, Qt::LeftButton);
            rows = dialog->GrdDetalle->rowCount();
            text = dialog->LblSuma->text();
            const int columns = dialog->GrdDetalle->columnCount();
            EXPECT_EQ(dialog->GrdDetalle->horizontalHeaderItem(0)->text(), QStringLiteral("Identificación"));
            EXPECT_EQ(dialog->GrdDetalle->horizontalHeaderItem(columns - 1)->text(),
                      QStringLiteral("Valor Transacción"));
            // Checks the format of the last column in each row shown: digits with thousands
            // commas, a point and exactly two decimals.
            for (int r = 0; r < rows; ++r)
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9,]+\\.[0-9]{2}$"))
                                .match(dialog->GrdDetalle->item(r, columns - 1)->text())
                                .hasMatch())
                    << dialog->GrdDetalle->item(r, columns - 1)->text().toStdString();
            QTest::mouseClick(dialog->BtnCerrar, Qt::LeftButton);
        });
        QTest::mouseDClick(m_form->LblResumen, Qt::LeftButton);  // the summary opens its detail
        EXPECT_TRUE(shown);
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(m_dtm.QryNmIncos.FieldByName(QStringLiteral("COD_EMPL")).AsInteger(), 1002);  // the row stays
    }
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(FormPostingTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(FormPostingTest);

}  // namespace
}  // namespace zelvar::interface
