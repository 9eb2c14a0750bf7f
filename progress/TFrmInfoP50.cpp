/*
 * Shows the progress of a process that runs on the window's own thread. A run is Inicializar, then
 * a start call and a finishing call per item, then Finalizar, with messages and errors in between.
 * The calls store their values in members at once; Repintar turns those members into texts, bar
 * and colour, and Refrescar decides whether that happens now. As the process holds the thread,
 * clicks get in through AtenderEventos, when a run or an item starts. A stop just clears
 * FContinuarProceso: the process has to read it and end the run itself.
 */
#include "progress/TFrmInfoP50.h"

#include "framework/TApplication.h"
#include "ui_TFrmInfoP50.h"
#include "util/Format.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

namespace zelvar::progress {

namespace {

// The size with the details showing, which is how FVerDetalles starts; SBVerDetallesClick later
// adds to or takes from the current height.
constexpr int kAncho = 507;
constexpr int kAlto = 181;
// Repaints of a long run: 25 a second read as live, and cost little beside the run.
constexpr auto kPeriodoDePantalla = std::chrono::milliseconds(40);
// The clock is looked at every so many calls only; a call costs far less than a repaint.
constexpr unsigned kLlamadasPorLectura = 32;

// A steady clock does not jump when the system time is changed, so differences between two
// readings hold. A single reading is not a time of day.
qint64 RelojFijo() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Minutes, seconds and milliseconds without leading zeros; the hours in front when there
// are any, so an item of over an hour does not read as a few minutes.
QString TextoDeUltimoTiempo(qint64 ms) {
    // 3,725,042 ms gives 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds and 42 ms:
    // "1h:2m:5s:42ms".
    const qint64 horas = ms / 3'600'000;
    const QString resto = QStringLiteral("%1m:%2s:%3ms").arg(ms / 60'000 % 60).arg(ms / 1000 % 60).arg(ms % 1000);
    return horas > 0 ? QStringLiteral("%1h:").arg(horas) + resto : resto;
}

// h"h":nn"m":ss"s", with every hour of the run, past 24 as well.
QString TextoDeTranscurrido(qint64 ms) {
    // 90,061,000 ms is 90,061 s, which reads "25h:01m:01s"; the part below a second is dropped.
    const qint64 s = ms / 1000;
    return QStringLiteral("%1h:%2m:%3s")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

TFrmInfoP50::TFrmInfoP50(QWidget* parent)
    : QDialog(parent), Reloj(RelojFijo), m_ui(std::make_unique<Ui::TFrmInfoP50>()) {
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmInfoP50"));
    // These public pointers are shortcuts to widgets that setupUi created inside the dialog. The
    // dialog's widget tree owns them, so they must not be deleted through here.
    PSuperior = m_ui->PSuperior;
    LNombreItemActual = m_ui->LNombreItemActual;
    LItemActual = m_ui->LItemActual;
    LMensaje = m_ui->LMensaje;
    LMensajeDelProceso = m_ui->LMensajeDelProceso;
    LUltimo = m_ui->LUltimo;
    LUltimoError = m_ui->LUltimoError;
    LErrores = m_ui->LErrores;
    LNumeroDeErroresProducidos = m_ui->LNumeroDeErroresProducidos;
    GBTiempos = m_ui->GBTiempos;
    PSuperior1 = m_ui->PSuperior1;
    PInferior1 = m_ui->PInferior1;
    LUltimoT = m_ui->LUltimoT;
    LUltimoTiempo = m_ui->LUltimoTiempo;
    LTmpTrn = m_ui->LTmpTrn;
    LTiempoTranscurrido = m_ui->LTiempoTranscurrido;
    GBarraDeAvance = m_ui->GBarraDeAvance;
    SBVerDetalles = m_ui->SBVerDetalles;
    BDetenerProceso = m_ui->BDetenerProceso;
    BSalir = m_ui->BSalir;

    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAncho, kAlto);
    setModal(false);
    // The gauge draws its colour only with a style that paints the palette's highlight.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // QWidget::setStyle does not take ownership, so the dialog becomes the parent and deletes
        // the style along with itself.
        fusion->setParent(this);
        GBarraDeAvance->setStyle(fusion);
    }
    GBarraDeAvance->setRange(0, 1);
    GBarraDeAvance->setValue(0);
    LNumeroDeErroresProducidos->setText(QStringLiteral("0"));

    connect(BDetenerProceso, &QPushButton::clicked, this, [this] { BDetenerProcesoClick(); });
    connect(BSalir, &QPushButton::clicked, this, [this] { BSalirClick(); });
    connect(SBVerDetalles, &QPushButton::clicked, this, [this] { SBVerDetallesClick(); });
    Repintar();
}

// Defined here because the unique_ptr needs the complete Ui::TFrmInfoP50 to delete it, and the
// header only declares that class.
TFrmInfoP50::~TFrmInfoP50() = default;

QString TFrmInfoP50::TextoItemActual() const {
    return QString::number(FItemActual) + QStringLiteral(" de ") + QString::number(FItemsAProcesar);
}

// An item started by EmpleadoActual carries an identification, one started by NombreItemActual
// does not. 1234567 with the name ANA gives "1234567   ANA"; UltimoError puts the same text before
// its message.
QString TFrmInfoP50::TextoNombreItemActual() const {
    if (!m_identificacion) return m_nombre;
    return util::FormatFloat(QStringLiteral("0"), *m_identificacion) + QStringLiteral("   ") + m_nombre;
}

// The initial text differs from a measured zero, which reads "0m:0s:0ms".
QString TFrmInfoP50::TextoUltimoTiempo() const {
    return m_ultimoTiempo ? TextoDeUltimoTiempo(*m_ultimoTiempo) : QStringLiteral("00m:00s:00ms");
}

QString TFrmInfoP50::TextoTiempoTranscurrido() const {
    return m_transcurrido ? TextoDeTranscurrido(*m_transcurrido) : QStringLiteral("0h:00m:00s");
}

void TFrmInfoP50::Repintar() {
    SetText(LNombreItemActual, TextoNombreItemActual());
    SetText(LItemActual, TextoItemActual());
    SetText(LMensajeDelProceso, m_mensaje);
    SetText(LUltimoError, m_ultimoError);
    SetText(LNumeroDeErroresProducidos, QString::number(FNumeroDeErroresProducidos));
    SetText(LUltimoTiempo, TextoUltimoTiempo());
    SetText(LTiempoTranscurrido, TextoTiempoTranscurrido());
    // A gauge of maximum 0 would turn into a busy indicator: it stays empty instead.
    const int maximo = std::max(m_maximo, 1);
    if (GBarraDeAvance->maximum() != maximo) GBarraDeAvance->setRange(0, maximo);
    // The position may pass the announced count, when more items finish or a caller sets it so.
    // The bar then stays full while m_posicion keeps the real value.
    const int valor = std::clamp(m_posicion, 0, maximo);
    if (GBarraDeAvance->value() != valor) GBarraDeAvance->setValue(valor);
    if (GBarraDeAvance->palette().color(QPalette::Highlight) != m_color) {
        QPalette palette = GBarraDeAvance->palette();
        palette.setColor(QPalette::Highlight, m_color);
        GBarraDeAvance->setPalette(palette);
    }
    // Forced repaints set this time too, so Refrescar measures its period from the latest paint of
    // either kind.
    m_ultimoPintado = Steady::now();
}

// Up to the 50th item started, every call paints. After that an unforced call counts itself, looks
// at the clock on each 32nd count and paints if 40 ms have passed since the last paint. The order
// of the conditions matters: m_llamadas does not advance for forced calls or during the first 50
// items.
bool TFrmInfoP50::Refrescar(bool siempre) {
    if (!siempre && m_itemsDeLaCorrida > kItemsPintadosUnoAUno &&
        (++m_llamadas % kLlamadasPorLectura != 0 || Steady::now() - m_ultimoPintado < kPeriodoDePantalla))
        return false;
    Repintar();
    return true;
}

void TFrmInfoP50::AsignarItemActual(int n) {
    FItemActual = n;
}

void TFrmInfoP50::AsignarNumeroDeErrores(int n) {
    FNumeroDeErroresProducidos = n;
}

void TFrmInfoP50::MostrarUltimoTiempo(qint64 ahora) {
    m_ultimoTiempo = ahora - FHoraDeInicioItem;
}

// Zero when no item has started since the last full reset, as there is no start time to subtract.
void TFrmInfoP50::MostrarTiempoTranscurrido(qint64 ahora) {
    m_transcurrido = FHoraDeInicioTransAsignada ? ahora - FHoraDeInicioTrans : 0;
}

// Click handlers run inside processEvents, so FContinuarProceso may have changed by the time this
// returns.
void TFrmInfoP50::AtenderEventos(bool siempre) {
    const Steady::time_point ahora = Steady::now();
    if (!siempre && ahora - m_ultimosEventos < kPeriodoDeEventos) return;
    m_ultimosEventos = ahora;  // first: the events may start items of their own
    QCoreApplication::processEvents();
}

// Without an owner, or once it is destroyed and the QPointer is null, the window is just shown and
// raised.
void TFrmInfoP50::AlFrente() {
    QWidget* dueno = m_dueno ? m_dueno->window() : nullptr;
    if (dueno && dueno != this) {
        (void)dueno->winId();
        (void)winId();
        // windowHandle() is null until the native window exists; the two winId() calls above
        // create both, so the handles can be used here.
        QWindow* padre = dueno->windowHandle();
        if (windowHandle()->transientParent() != padre) {
            // The window manager reads the owner when the window is mapped.
            if (isVisible()) hide();
            windowHandle()->setTransientParent(padre);
        }
    }
    show();
    // A screen without windows to stack (offscreen) has nothing to raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
}

// Done once in the window's life, so a later run leaves it where the user moved it. On a free area
// of 1920 by 1040 at the origin the centres are (959, 519) and (253, 90), which puts the corner at
// (706, 429).
void TFrmInfoP50::AlCentro() {
    if (m_centrada) return;
    m_centrada = true;
    const QWidget* cerca = m_dueno ? m_dueno.data() : parentWidget();
    const QScreen* screen = cerca ? cerca->screen() : this->screen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
    // This has to come first: it starts an item like any other and so changes the item number, the
    // count of items and the start times, which the lines below set back.
    NombreItemActual(QString());
    FItemsAProcesar = pCantidadDeRegistros;
    AsignarItemActual(0);
    // Without pResetAll the run continues the previous one: the error count, the start of the
    // elapsed time and a stop already asked for carry over.
    if (pResetAll) {
        AsignarNumeroDeErrores(0);
        m_ultimoError.clear();
        m_ultimoTiempo.reset();
        m_transcurrido.reset();
        BSalir->setEnabled(false);
        BDetenerProceso->setEnabled(true);
        // The elapsed time starts at the first item after this, not at Inicializar itself.
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    m_mensaje.clear();
    m_maximo = pCantidadDeRegistros;
    m_posicion = 0;
    FColorRojo = 0;
    FColorVerde = 255;
    m_color = QColor(0, 255, 0);
    // 255 / (count / 2); with no items there is no step to take.
    FPasosDeColor = pCantidadDeRegistros > 0 ? 255.0 / (pCantidadDeRegistros / 2.0) : 0.0;
    m_itemsDeLaCorrida = 0;
    m_llamadas = 0;
    m_enProceso = true;
    Repintar();
    // Placed before it is shown, so that it does not appear elsewhere and then jump.
    AlCentro();
    AlFrente();
    AtenderEventos(true);
}

void TFrmInfoP50::NombreItemActual(const QString& Value) {
    NombreItemActual(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const QString& Value, int pInRegActu) {
    ComenzarItem(Value, std::nullopt, pInRegActu);
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre) {
    ComenzarItem(pNombre, pIdentificacion, FItemActual + 1);
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu) {
    ComenzarItem(pNombre, pIdentificacion, pInRegActu);
}

// The four ways of starting an item end here; those without a number pass one more than the
// current item.
void TFrmInfoP50::ComenzarItem(const QString& nombre, std::optional<double> identificacion, int item) {
    m_nombre = nombre;
    m_identificacion = identificacion;
    AsignarItemActual(item);
    const qint64 ahora = Reloj();
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = ahora;
        FHoraDeInicioTransAsignada = true;
    }
    FHoraDeInicioItem = ahora;
    ++m_itemsDeLaCorrida;
    // The item is on screen before events run: a stop seen here is a stop at this item.
    Refrescar(false);
    // Past the 50th item the events wait for their own period of 25 ms, whether or not Refrescar
    // painted.
    AtenderEventos(m_itemsDeLaCorrida <= kItemsPintadosUnoAUno);
}

void TFrmInfoP50::MensajeDelProceso(const QString& Value) {
    // After a stop new messages are dropped, so the notice that the process is stopping stays on
    // screen.
    if (!FContinuarProceso) return;
    m_mensaje = Value;
    Refrescar(true);
}

void TFrmInfoP50::UltimoError(const QString& Value) {
    // An empty text clears the last error but leaves the count as it is.
    if (Value.isEmpty()) {
        m_ultimoError.clear();
    } else {
        m_ultimoError = TextoNombreItemActual() + QStringLiteral(": ") + Value;
        AsignarNumeroDeErrores(FNumeroDeErroresProducidos + 1);
    }
    Refrescar(true);
}

void TFrmInfoP50::Terminado(int posicion) {
    const qint64 ahora = Reloj();
    MostrarUltimoTiempo(ahora);
    MostrarTiempoTranscurrido(ahora);
    // The position must be set before PasoDeColor, which reads it to tell in which half of the run
    // the bar is.
    m_posicion = posicion;
    PasoDeColor();
    Refrescar(false);
}

void TFrmInfoP50::ItemActualTerminado() {
    Terminado(m_posicion + 1);
}

void TFrmInfoP50::EmpleadoActualTerminado() {
    Terminado(m_posicion + 1);
}

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu) {
    Terminado(pInRegActu);
}

void TFrmInfoP50::PasoDeColor() {
    // A gauge without items counts as past its middle.
    const double avance = m_maximo > 0 ? double(m_posicion) / double(m_maximo) : 1.0;
    // The first half adds red to green, up to yellow; the second takes the green away. With 100
    // items the step is 5.1, so red is full at about item 50 and green is gone at about item 100.
    // With 3 items the step is 170: red rises to 170, green falls to 85, and the last step would
    // give -85 and is held at 0. The colour moves one step per finished item, however far the
    // position jumps.
    if (avance > 0.5) {
        FColorVerde -= FPasosDeColor;
        if (FColorVerde < 0) FColorVerde = 0;
    } else {
        FColorRojo += FPasosDeColor;
        if (FColorRojo > 255) FColorRojo = 255;
    }
    m_color = QColor(int(FColorRojo), int(FColorVerde), 0);
}

void TFrmInfoP50::Finalizar() {
    // The elapsed time is brought up to date before the message, whose repaint already shows it.
    MostrarTiempoTranscurrido(Reloj());
    MensajeDelProceso(QStringLiteral("PROCESO TERMINADO"));
    BSalir->setEnabled(true);
    BDetenerProceso->setEnabled(false);
    m_color = QColor(0, 0, 255);
    m_enProceso = false;
    // Needed even after the message: the colour changed since, and after a stop the message
    // returns without painting, which would leave the last coalesced items off the screen.
    Repintar();
}

void TFrmInfoP50::BDetenerProcesoClick() {
    // The message goes before the flag, because MensajeDelProceso ignores texts once
    // FContinuarProceso is false.
    MensajeDelProceso(QStringLiteral("DETENIENDO EL PROCESO..."));
    FContinuarProceso = false;
}

void TFrmInfoP50::BSalirClick() {
    // The window is only hidden, so the next Inicializar can show it again with its state.
    hide();
}

void TFrmInfoP50::SBVerDetallesClick() {
    FVerDetalles = !FVerDetalles;
    // The heights come from the maximum heights, so both panels and the group box need finite
    // ones. With 60 and 20 for the panels, hiding takes the window from 181 to 101 and the group
    // box down by 20; the next click adds the same amounts back.
    const int alto = PSuperior->maximumHeight() + PSuperior1->maximumHeight();
    const int altoTiempos = PSuperior1->maximumHeight();
    PSuperior->setVisible(FVerDetalles);
    PSuperior1->setVisible(FVerDetalles);
    const int signo = FVerDetalles ? 1 : -1;
    GBTiempos->setFixedHeight(GBTiempos->maximumHeight() + signo * altoTiempos);
    setFixedSize(width(), height() + signo * alto);
}

void TFrmInfoP50::closeEvent(QCloseEvent* event) {
    // The title bar during a run asks to stop, as the button does; the window stays.
    if (m_enProceso) {
        // Ignored before asking, so the window stays open whatever the answer. Once a stop is
        // under way the question is not asked again.
        event->ignore();
        if (FContinuarProceso && framework::Application().AskYesNo(QStringLiteral("¿Desea detener el proceso?"), this))
            BDetenerProcesoClick();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject, which would hide it in the middle of a run. Going
// through close() leads to the same question as the title bar; after the run the dialog closes as
// usual.
void TFrmInfoP50::reject() {
    if (m_enProceso) {
        close();
        return;
    }
    QDialog::reject();
}

}  // namespace zelvar::progress
