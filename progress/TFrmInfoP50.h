#pragma once
// The suite's progress window: current item and its number, the process message, the
// last error and the error count, the time of the last item and the elapsed time, and a
// bar that turns from green through yellow to red. The process drives it and reads
// ContinuarProceso; "Detener Proceso" clears it.
//
// Every call sets the window's state at once; the controls follow it exactly for the
// first items of a run and then at most at the screen's rate, so a long run does not
// spend its time painting. Pending events (a click on "Detener Proceso") are processed at
// every item of a run's start and then on a clock of their own, whatever was painted.
#include "progress/ProgressSink.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class TFrmInfoP50;
}

namespace zelvar::progress {

class TFrmInfoP50 : public QDialog, public ProgressSink {
    Q_OBJECT
public:
    explicit TFrmInfoP50(QWidget* parent = nullptr);
    ~TFrmInfoP50() override;

    QWidget* PSuperior;
    QLabel* LNombreItemActual;
    QLabel* LItemActual;
    QLabel* LMensaje;
    QLabel* LMensajeDelProceso;
    QLabel* LUltimo;
    QLabel* LUltimoError;
    QLabel* LErrores;
    QLabel* LNumeroDeErroresProducidos;
    QGroupBox* GBTiempos;
    QWidget* PSuperior1;
    QWidget* PInferior1;
    QLabel* LUltimoT;
    QLabel* LUltimoTiempo;
    QLabel* LTmpTrn;
    QLabel* LTiempoTranscurrido;
    QProgressBar* GBarraDeAvance;
    QPushButton* SBVerDetalles;
    QPushButton* BDetenerProceso;
    QPushButton* BSalir;

    void Inicializar(int pCantidadDeRegistros, bool pResetAll) override;
    void NombreItemActual(const QString& Value) override;
    void NombreItemActual(const QString& Value, int pInRegActu) override;
    void EmpleadoActual(double pIdentificacion, const QString& pNombre) override;
    void EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu) override;
    void MensajeDelProceso(const QString& Value) override;
    void UltimoError(const QString& Value) override;
    void ItemActualTerminado() override;
    void EmpleadoActualTerminado() override;
    void EmpleadoActualTerminado(int pInRegActu) override;
    void Finalizar() override;
    bool ContinuarProceso() const override { return FContinuarProceso; }

    // The state, exact after every call.
    int ItemActual() const { return FItemActual; }
    int ItemsAProcesar() const { return FItemsAProcesar; }
    int NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
    int Posicion() const { return m_posicion; }
    QColor ColorDeBarra() const { return m_color; }
    double PasosDeColor() const { return FPasosDeColor; }
    bool VerDetalles() const { return FVerDetalles; }
    // Between Inicializar and Finalizar.
    bool EnProceso() const { return m_enProceso; }
    // The texts the labels show, or will show at their next repaint.
    QString TextoItemActual() const;
    QString TextoNombreItemActual() const;
    QString TextoUltimoTiempo() const;
    QString TextoTiempoTranscurrido() const;

    void BDetenerProcesoClick();
    void BSalirClick();
    void SBVerDetallesClick();

    // Brings every control up to the state now.
    void Repintar();

    // The window that drives the runs (the form, or the host it is embedded in): the
    // progress window is kept above it, transient for its top-level window, and is
    // brought to the front by every Inicializar.
    void AsignarDueno(QWidget* dueno) { m_dueno = dueno; }
    QWidget* Dueno() const { return m_dueno; }

    // Milliseconds of a steady clock; tests replace it.
    std::function<qint64()> Reloj;

    // Items of a run whose every call is painted before the repaints are coalesced.
    static constexpr int kItemsPintadosUnoAUno = 50;
    // Longest time between two looks at pending events during a run, items apart.
    static constexpr std::chrono::milliseconds kPeriodoDeEventos{25};

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    using Steady = std::chrono::steady_clock;

    void AsignarItemActual(int n);
    void AsignarNumeroDeErrores(int n);
    void MostrarUltimoTiempo(qint64 ahora);
    void MostrarTiempoTranscurrido(qint64 ahora);
    void PasoDeColor();
    void ComenzarItem(const QString& nombre, std::optional<double> identificacion, int item);
    void Terminado(int posicion);
    // Paints now when every call is painted or the screen is due; true when it did.
    bool Refrescar(bool siempre);
    void AlCentro();
    // Processes pending events when every call does or the clock is due.
    void AtenderEventos(bool siempre);
    void AlFrente();

    std::unique_ptr<Ui::TFrmInfoP50> m_ui;

    bool FContinuarProceso = true;
    int FItemActual = 0;
    int FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    qint64 FHoraDeInicioTrans = 0;  // Reloj
    qint64 FHoraDeInicioItem = 0;
    int FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = true;
    double FColorRojo = 0;
    double FColorVerde = 255;
    double FPasosDeColor = 0;

    // What the labels show, kept as values and turned into text when painted.
    QString m_nombre;
    std::optional<double> m_identificacion;  // the item text is this formatted "0", three blanks, m_nombre
    std::optional<qint64> m_ultimoTiempo;    // none: the initial text
    std::optional<qint64> m_transcurrido;
    QString m_mensaje;
    QString m_ultimoError;
    int m_posicion = 0;
    int m_maximo = 0;
    QColor m_color{0, 255, 0};
    bool m_enProceso = false;
    bool m_centrada = false;

    int m_itemsDeLaCorrida = 0;
    unsigned m_llamadas = 0;
    Steady::time_point m_ultimoPintado{};
    Steady::time_point m_ultimosEventos{};
    QPointer<QWidget> m_dueno;
};

}  // namespace zelvar::progress
