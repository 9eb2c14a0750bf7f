/*
 * Drives the progress window through runs as a caller would and reads back its state, labels, bar
 * and buttons. A run starts with Inicializar, which clears what the last one left, then pairs a
 * call that starts an item with one that finishes it, and ends with Finalizar. The window's own
 * state is exact after each call, but in long runs the widgets may lag until Repintar or
 * Finalizar. A stop request doesn't end anything by itself: it turns ContinuarProceso false, and
 * the driving loop has to ask. Time labels are tested on a clock set by hand, while the stop tests
 * use real time and queued events.
 */
#include "framework/TApplication.h"
#include "progress/TFrmInfoP50.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace zelvar::progress {

namespace {

// A window on a clock the test moves by hand.
class ProgressWindow : public ::testing::Test {
protected:
    ProgressWindow() {
        window.Reloj = [this] { return now; };
    }
    // Declared before the window, so it is destroyed after it: the window's clock reads this
    // member for as long as the window lives.
    qint64 now = 1'000'000;
    TFrmInfoP50 window;
};

struct CaptionCase {
    const char* control;
    const char* text;
};

// Equal minimum and maximum sizes are what stop the user from resizing the dialog. The controls
// are looked up by object name, so renaming one breaks this test even if the screen looks the
// same.
TEST_F(ProgressWindow, FixedSizeDialogWithTheSuiteCaptions) {
    EXPECT_EQ(window.size(), QSize(507, 181));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Información del Proceso"));
    EXPECT_FALSE(window.isVisible());
    for (const CaptionCase& c :
         {CaptionCase{"LMensaje", "Mensaje del Proceso:"}, CaptionCase{"LUltimo", "Ultimo Error:"},
          CaptionCase{"LErrores", "Número de errores producidos:"},
          CaptionCase{"LUltimoT", "Ultimo tiempo Registrado:"}, CaptionCase{"LTmpTrn", "Tiempo Transcurrido:"}}) {
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(c.control));
        // Asserted, not just expected, because the next line dereferences the label.
        ASSERT_NE(label, nullptr) << c.control;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.control;
    }
    EXPECT_EQ(window.GBTiempos->title(), QStringLiteral(" Estadísticas "));
    EXPECT_EQ(window.SBVerDetalles->text(), QStringLiteral("&Ver Detalles"));
    EXPECT_EQ(window.BDetenerProceso->text(), QStringLiteral("Detener Proceso"));
    EXPECT_EQ(window.BSalir->text(), QStringLiteral("&Salir"));
    // The alignment is a set of flags, and only the right-hand one matters here.
    EXPECT_TRUE(window.LItemActual->alignment() & Qt::AlignRight);
    EXPECT_TRUE(window.LItemActual->font().bold());
    for (const char* name :
         {"PSuperior", "PSuperior1", "PInferior1", "GBarraDeAvance", "LNombreItemActual", "LMensajeDelProceso",
          "LUltimoError", "LNumeroDeErroresProducidos", "LUltimoTiempo", "LTiempoTranscurrido"})
        EXPECT_NE(window.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(ProgressWindow, InicializarResetsAndShows) {
    // A first run leaves a name, an error, a finished item and the ended state behind, so the
    // checks below prove that the second Inicializar clears them and not that a new window starts
    // out empty.
    window.Inicializar(3, true);
    window.EmpleadoActual(90, QString());
    window.UltimoError(QStringLiteral("falla"));
    window.EmpleadoActualTerminado();
    window.Finalizar();

    window.Inicializar(120, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.ItemActual(), 0);
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("0 de 120"));
    EXPECT_EQ(window.LNombreItemActual->text(), QString());
    EXPECT_EQ(window.LNumeroDeErroresProducidos->text(), QStringLiteral("0"));
    EXPECT_EQ(window.LUltimoError->text(), QString());
    // The reset text has two digits in each part, unlike a measured zero, which reads "0m:0s:0ms".
    EXPECT_EQ(window.LUltimoTiempo->text(), QStringLiteral("00m:00s:00ms"));
    EXPECT_EQ(window.LTiempoTranscurrido->text(), QStringLiteral("0h:00m:00s"));
    EXPECT_EQ(window.LMensajeDelProceso->text(), QString());
    EXPECT_FALSE(window.BSalir->isEnabled());
    EXPECT_TRUE(window.BDetenerProceso->isEnabled());
    EXPECT_TRUE(window.ContinuarProceso());
    EXPECT_EQ(window.GBarraDeAvance->maximum(), 120);
    EXPECT_EQ(window.GBarraDeAvance->value(), 0);
    EXPECT_EQ(window.ColorDeBarra(), QColor(0, 255, 0));
    // Half the items raise red from 0 to 255 and the other half lower green, so with 120 items
    // each one moves the colour by 255 / 60 = 4.25.
    EXPECT_DOUBLE_EQ(window.PasosDeColor(), 255.0 / 60.0);
}

// With no items the colour step would be a division by zero, so it has to come out finite, and
// finishing an item anyway must still give a usable colour.
TEST_F(ProgressWindow, NoItemsStillInitialisesAndShows) {
    window.Inicializar(0, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("0 de 0"));
    EXPECT_TRUE(std::isfinite(window.PasosDeColor()));
    window.ItemActualTerminado();
    EXPECT_TRUE(window.ColorDeBarra().isValid());
    window.Finalizar();
    // This closing message appears when no stop was asked for; after a stop the stop message
    // stays.
    EXPECT_EQ(window.LMensajeDelProceso->text(), QStringLiteral("PROCESO TERMINADO"));
}

struct ColourCase {
    const char* name;
    int finished;
    QColor colour;
};

class ProgressColour : public ::testing::TestWithParam<ColourCase> {};

// The colour is checked both in the window's state and in the bar's palette, since the state alone
// would not show that the widget received it.
TEST_P(ProgressColour, GreenThroughYellowToRed) {
    TFrmInfoP50 window;
    window.Inicializar(4, true);
    for (int i = 0; i < GetParam().finished; ++i) {
        window.EmpleadoActual(i + 1, QString());
        window.EmpleadoActualTerminado();
    }
    EXPECT_EQ(window.ColorDeBarra(), GetParam().colour);
    EXPECT_EQ(window.GBarraDeAvance->palette().color(QPalette::Highlight), GetParam().colour);
    EXPECT_EQ(window.GBarraDeAvance->value(), GetParam().finished);
}

// The step is 255 / 2 = 127.5 per item. One item gives red 127.5, cut to 127; two give full red
// beside full green, which is yellow; the third takes green down to 127 and the fourth to 0.
INSTANTIATE_TEST_SUITE_P(FourItems, ProgressColour,
                         ::testing::Values(ColourCase{"NoneDoneGreen", 0, QColor(0, 255, 0)},
                                           ColourCase{"OneDone", 1, QColor(127, 255, 0)},
                                           ColourCase{"HalfDoneYellow", 2, QColor(255, 255, 0)},
                                           ColourCase{"ThreeDone", 3, QColor(255, 127, 0)},
                                           ColourCase{"AllDoneRed", 4, QColor(255, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting an item without a number moves the count on by one, while a number given sets it: 0 to
// 1, then 5, then 6. The bar's position is kept apart from that count, so it can stand at 51 while
// the item is 6.
TEST_F(ProgressWindow, ItemsAndErrors) {
    window.Inicializar(120, true);
    window.EmpleadoActual(90, QStringLiteral("ANA"));
    EXPECT_EQ(window.LNombreItemActual->text(), QStringLiteral("90   ANA"));
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("1 de 120"));
    // The error text gets the current item's text in front, so the item must be started before its
    // error is reported.
    window.UltimoError(QStringLiteral("Cuenta errada"));
    EXPECT_EQ(window.LUltimoError->text(), QStringLiteral("90   ANA: Cuenta errada"));
    EXPECT_EQ(window.LNumeroDeErroresProducidos->text(), QStringLiteral("1"));
    // An empty error clears the label but doesn't count, so the number stays at 1.
    window.UltimoError(QString());
    EXPECT_EQ(window.LUltimoError->text(), QString());
    EXPECT_EQ(window.NumeroDeErroresProducidos(), 1);

    // The code arrives as a floating-point number and is shown rounded to a whole one, without an
    // exponent. The three blanks after it stay even when there is no name.
    window.EmpleadoActual(1234567.6, QString(), 5);
    EXPECT_EQ(window.LNombreItemActual->text(), QStringLiteral("1234568   "));
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("5 de 120"));
    window.NombreItemActual(QStringLiteral("Empresa 2"));
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("6 de 120"));
    EXPECT_EQ(window.LNombreItemActual->text(), QStringLiteral("Empresa 2"));
    window.EmpleadoActualTerminado(50);
    EXPECT_EQ(window.GBarraDeAvance->value(), 50);
    window.ItemActualTerminado();
    EXPECT_EQ(window.GBarraDeAvance->value(), 51);
}

// Once a stop is asked for, its message wins: neither a later message nor Finalizar may replace
// it, so the user keeps seeing that the click was taken.
TEST_F(ProgressWindow, StopMessageStaysThroughFinalizar) {
    window.Inicializar(10, true);
    window.MensajeDelProceso(QStringLiteral("Iniciando Proceso..."));
    QTest::mouseClick(window.BDetenerProceso, Qt::LeftButton);
    EXPECT_FALSE(window.ContinuarProceso());
    EXPECT_EQ(window.LMensajeDelProceso->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    window.MensajeDelProceso(QStringLiteral("otro"));
    window.Finalizar();
    EXPECT_EQ(window.LMensajeDelProceso->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    EXPECT_TRUE(window.BSalir->isEnabled());
    EXPECT_FALSE(window.BDetenerProceso->isEnabled());
    EXPECT_EQ(window.ColorDeBarra(), QColor(0, 0, 255));
    // This click works only because Finalizar has enabled the button again; Inicializar leaves it
    // disabled.
    QTest::mouseClick(window.BSalir, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ProgressWindow, DetailsToggleResizesByThePanels) {
    // Heights are taken before the toggle, as the expected sizes are worked out from the full
    // layout.
    const int panels = window.PSuperior->maximumHeight() + window.PSuperior1->maximumHeight();
    const int times = window.GBTiempos->maximumHeight();
    // The window must be showing first: isVisible is false for a child of a hidden window, so the
    // panel checks below would prove nothing.
    window.Inicializar(1, true);
    QTest::mouseClick(window.SBVerDetalles, Qt::LeftButton);
    EXPECT_FALSE(window.VerDetalles());
    EXPECT_FALSE(window.PSuperior->isVisible());
    EXPECT_FALSE(window.PSuperior1->isVisible());
    EXPECT_EQ(window.height(), 181 - panels);
    EXPECT_EQ(window.width(), 507);
    // The window shrinks by both panels but the group box only by the height of PSuperior1.
    EXPECT_EQ(window.GBTiempos->maximumHeight(), times - window.PSuperior1->maximumHeight());
    QTest::mouseClick(window.SBVerDetalles, Qt::LeftButton);
    EXPECT_TRUE(window.PSuperior->isVisible());
    EXPECT_EQ(window.height(), 181);
    EXPECT_EQ(window.GBTiempos->maximumHeight(), times);
}

// The run time includes the item time, so runMs must not be smaller than itemMs.
struct TimeCase {
    const char* name;
    qint64 itemMs;
    qint64 runMs;
    const char* item;
    const char* run;
};

class ProgressTimes : public ::testing::TestWithParam<TimeCase> {};

// Two items share the run: the first takes runMs - itemMs and the second itemMs. The last-item
// label must show the second alone and the elapsed label both. In "Short" that is 3,723,880 ms and
// then 185,120 ms, together 1h 5m 9s.
TEST_P(ProgressTimes, LastItemAndElapsed) {
    TFrmInfoP50 window;
    qint64 now = 0;
    window.Reloj = [&] { return now; };
    window.Inicializar(2, true);
    window.EmpleadoActual(1, QString());
    now += GetParam().runMs - GetParam().itemMs;
    window.EmpleadoActualTerminado();
    window.EmpleadoActual(2, QString());
    now += GetParam().itemMs;
    window.EmpleadoActualTerminado();
    EXPECT_EQ(window.LUltimoTiempo->text(), QString::fromLatin1(GetParam().item));
    EXPECT_EQ(window.LTiempoTranscurrido->text(), QString::fromLatin1(GetParam().run));
}

// The item time is unpadded and shows hours only when there are some. The run time always has
// hours, pads minutes and seconds, drops the milliseconds and doesn't wrap at a day: 90,061,000 ms
// is "25h:01m:01s".
INSTANTIATE_TEST_SUITE_P(
    Times, ProgressTimes,
    ::testing::Values(TimeCase{"Short", 3 * 60'000 + 5'000 + 120, 3'909'000, "3m:5s:120ms", "1h:05m:09s"},
                      TimeCase{"Zero", 0, 0, "0m:0s:0ms", "0h:00m:00s"},
                      TimeCase{"ItemOverAnHour", 3'723'004, 3'723'004, "1h:2m:3s:4ms", "1h:02m:03s"},
                      TimeCase{"RunOverADay", 1'000, 25 * 3'600'000LL + 61'000, "0m:1s:0ms", "25h:01m:01s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressWindow, TitleBarCloseDuringARunAsksToStop) {
    int asked = 0;
    bool answer = false;
    // Answers the question in place of a dialog, which would otherwise wait for a user, and counts
    // how often it is asked.
    framework::Application().OnQuestion = [&](const QString&) {
        ++asked;
        return answer;
    };
    window.Inicializar(5, true);
    // The answer is still no, so the window stays open and the run goes on.
    window.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.ContinuarProceso());
    answer = true;
    // Escape takes the same path as the title bar. A yes only requests the stop: the window
    // remains visible until the run has ended.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.ContinuarProceso());
    EXPECT_EQ(window.LMensajeDelProceso->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    window.Finalizar();
    // After Finalizar there is nothing left to stop, so closing hides the window without asking.
    window.close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.isVisible());
    // The handler refers to local variables of this test and must not stay installed once they are
    // gone.
    framework::Application().OnQuestion = nullptr;
}

TEST_F(ProgressWindow, LongRunsKeepTheirStateExactWhileRepaintsAreCoalesced) {
    // 255 / (1024 / 2) adds up without rounding, so the bar ends exactly red.
    const int n = 1024;
    // Below that limit items would be painted one by one and the coalescing would not be
    // exercised.
    static_assert(n > TFrmInfoP50::kItemsPintadosUnoAUno);
    window.Inicializar(n, true);
    for (int i = 1; i <= n; ++i) {
        window.EmpleadoActual(i, QString());
        window.EmpleadoActualTerminado();
    }
    // These getters are read before Repintar because they must not depend on what has been
    // painted.
    EXPECT_EQ(window.ItemActual(), n);
    EXPECT_EQ(window.Posicion(), n);
    // A single arg call fills both places, since Qt replaces every occurrence of the same marker.
    EXPECT_EQ(window.TextoItemActual(), QStringLiteral("%1 de %1").arg(n));
    EXPECT_EQ(window.ColorDeBarra(), QColor(255, 0, 0));
    window.Repintar();
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("%1 de %1").arg(n));
    EXPECT_EQ(window.LNombreItemActual->text(), QStringLiteral("%1   ").arg(n));
    EXPECT_EQ(window.GBarraDeAvance->value(), n);
    window.Finalizar();
    EXPECT_EQ(window.LItemActual->text(), QStringLiteral("%1 de %1").arg(n));
}

// A click as the system delivers it: queued, seen only when events are processed.
void PostClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    // The event queue takes ownership of a posted event and deletes it after delivery, so the
    // events are created with new and not freed here.
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // The button counts as clicked only on release. By then no button is held down, hence NoButton
    // for the state.
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// A run of items of about half a millisecond each, with "Detener Proceso" clicked when
// item stopAt starts: the milliseconds until the run saw the stop, or -1 if it never did.
qint64 RunStoppedAt(TFrmInfoP50& window, int rows, int stopAt) {
    // The loop never processes events itself, so the queued click can only be delivered by the
    // window's own calls. That is what is being measured.
    window.Inicializar(rows, true);
    QElapsedTimer sinceClick;
    qint64 seen = -1;
    for (int i = 1; i <= rows; ++i) {
        window.EmpleadoActual(i, QString());
        // Asked right after the item starts, so a stop seen there leaves that item unfinished.
        if (!window.ContinuarProceso()) {
            seen = sinceClick.elapsed();
            break;
        }
        if (i == stopAt) {
            PostClick(window.BDetenerProceso);
            sinceClick.start();
        }
        QElapsedTimer item;
        item.start();
        // Busy waiting stands in for real work: nothing handles events meanwhile.
        while (item.nsecsElapsed() < 500'000) {
        }
        window.EmpleadoActualTerminado();
    }
    // Ends the run in either case, so that the same window can be used for the next one.
    window.Finalizar();
    return seen;
}

struct StopCase {
    const char* name;
    int rows;
    std::vector<int> stops;  // one run each
    bool freshWindowEachRun;
};

// GoogleTest finds this by argument type and prints the case's name; without it the struct would
// be shown as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressStop : public ::testing::TestWithParam<StopCase> {};

// A run that never sees the stop returns -1, which would satisfy the upper limit alone, so the
// lower one is checked too. The item count must also end short of the rows, which proves that the
// run was really cut off.
TEST_P(ProgressStop, AClickIsSeenWithinAFewItemsInEveryRun) {
    const StopCase& c = GetParam();
    auto window = std::make_unique<TFrmInfoP50>();
    for (const int stopAt : c.stops) {
        // Otherwise the window is reused, and each run must first forget the stop of the one
        // before.
        if (c.freshWindowEachRun) window = std::make_unique<TFrmInfoP50>();
        const qint64 seen = RunStoppedAt(*window, c.rows, stopAt);
        EXPECT_GE(seen, 0) << "stop at " << stopAt << " never seen";
        EXPECT_LE(seen, 150) << "stop at " << stopAt;
        EXPECT_EQ(window->LMensajeDelProceso->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
        EXPECT_LT(window->ItemActual(), c.rows);
    }
}

// A stop at item 51 of 120 leaves 69 items, about 35 ms, so events must be handled often for the
// click to be noticed before the run ends. The reused window gets both early and late stops.
INSTANTIATE_TEST_SUITE_P(Runs, ProgressStop,
                         ::testing::Values(StopCase{"FirstRunOfAFreshWindow", 400, {60}, true},
                                           StopCase{"EveryRunOfAReusedWindow", 400, {60, 80, 333, 61}, false},
                                           StopCase{"ShortRunsJustPastThePaintedItems", 120, {51, 52, 53}, false},
                                           StopCase{"FreshWindowsLateStop", 600, {500, 499}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindowRun, InicializarProcessesPendingEventsAndCentresTheWindow) {
    TFrmInfoP50 window;
    bool ran = false;
    // A zero timer fires only when events are processed, and nothing before the check does so
    // except Inicializar.
    QTimer::singleShot(0, [&] { ran = true; });
    window.Inicializar(10, true);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window.isVisible());
    const QPoint centre = window.screen()->availableGeometry().center();
    // Within a window frame's width: the platform places the frame, not the client area.
    EXPECT_LE((window.frameGeometry().center() - centre).manhattanLength(), 8)
        << window.frameGeometry().center().x() << "," << window.frameGeometry().center().y();
}

// The window of the run stays above the window that drives it, even when that is a
// control inside another program's window.
TEST(ProgressWindowRun, EachRunBringsItAboveTheWindowThatDrivesIt) {
    QWidget host;
    host.resize(600, 400);
    auto* form = new QWidget(&host);
    host.show();
    TFrmInfoP50 window;
    // The owner given is a child control, but only a top-level window has the native handle to
    // stay above, so the expected parent is the host's.
    window.AsignarDueno(form);
    window.Inicializar(3, true);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->transientParent(), host.windowHandle());
    EXPECT_TRUE(window.isVisible());
    window.Finalizar();
    QTest::mouseClick(window.BSalir, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());

    // A second run after the window was closed must be tied to the host again.
    window.Inicializar(3, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowHandle()->transientParent(), host.windowHandle());
    window.Finalizar();
}

}  // namespace
}  // namespace zelvar::progress
