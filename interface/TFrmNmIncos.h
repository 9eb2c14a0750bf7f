#pragma once
// The interface form: the process date, the query by example that lists the payroll
// accounting detail of that date in the grid, Aceptar to write the interface file and
// Errores to preview the errors of the last run. Handlers call the data modules; the
// rules live in TDtmNmIncos.
#include "framework/TFrmFormaProcesos.h"
#include "interface/InterfaceFormView.h"
#include "util/TDateTime.h"

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFrmNmIncos;
}

namespace zelvar {
class TDtmGnLibre;
namespace framework {
class TDBGrid;
class TZrFecha;
}  // namespace framework
namespace progress {
class TFrmInfoP50;
}
}  // namespace zelvar

namespace zelvar::interface {

class DetailSummary;
class PostingRun;
class TDtmNmIncos;

class TFrmNmIncos : public framework::TFrmFormaProcesos, public InterfaceFormView {
    Q_OBJECT
public:
    // Both data modules exist before the form; the progress window comes after it.
    TFrmNmIncos(TDtmGnLibre& libre, TDtmNmIncos& dtm, QWidget* parent = nullptr);
    ~TFrmNmIncos() override;

    QLabel* Label1;
    QLineEdit* EdtFecProc;
    framework::TZrFecha* ZrFecProc;
    QLabel* LblNumRegi;
    framework::TDBGrid* DBGrid1;
    // The summary of the listed detail before Aceptar, of the run after it.
    QLabel* LblResumen;
    QPushButton* BitBtnErrores;
    QFileDialog* SveDlg;
    // The rows of the grid's current key with their sum; the export register, where a
    // written run is reversed (TFrmRgIncos).
    QPushButton* BitBtnClave;
    QPushButton* BitBtnReversa;
    // The detail rows behind a line of the summary (TFrmDrIncos); also a double click there.
    QPushButton* BitBtnDetalle;

    // The process date last accepted.
    util::TDateTime gDtFecProc;

    // The window a run reports to; a window of the form's own until one is given. It is
    // kept above the form's top-level window.
    void SetProgressWindow(progress::TFrmInfoP50* window) { m_progressWindow = window; }
    progress::TFrmInfoP50& ProgressWindow();

    // The user that register rows written from the form record: the session's.
    QString SessionUser() const;

    // Today's date, for the default process date; replaceable in tests.
    static std::function<util::TDateTime()> Hoy;

    // The error report (the library's GenerarRptError); called by Errores once the report
    // fields are set. Replaceable, as hosts and tests preview it elsewhere.
    std::function<void(int32_t pInSessionID, data::SClientDataSet& pQryGnEmpre, bool pBoCliente)> GenerarRptError;

    void FormCreate() override;
    void FormResize() override;
    void EdtFecProcExit();
    void ZrFecProcClick();
    void ZRDBQbe1SetupParametros();
    void BitBtnAceptaClick();
    void BitBtnErroresClick();
    void BitBtnClaveClick();
    void BitBtnReversaClick();
    void BitBtnDetalleClick();

    // A run is going (between Aceptar and the end of Procesar).
    bool EnProceso() const { return m_running; }
    // For an unload: closes now and returns true when no run is going; otherwise asks the
    // run to stop without a question and returns false: the run is further down the call
    // stack, and the form closes itself (RunEnded) once it has stopped.
    bool CerrarAlTerminar();

signals:
    // A run ended, whichever way; the form is closed by then when a close was asked.
    void RunEnded();

public:
    // InterfaceFormView
    util::TDateTime ProcessDate() const override { return gDtFecProc; }
    QString ProcessDateText() const override;
    const util::TFormatSettings& DateFormat() const override;
    std::optional<QString> ChooseOutputFile(const QString& proposedPath) override;
    void SetRecordCountText(const QString& text) override;
    progress::ProgressSink& Progress() override;
    bool ConfirmWrite(const RunSummary& run) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Disables what could start a second run while one is going; restores on exit.
    class RunGuard;
    // The progress window as the run sees it: a close asked before the run started stops it too.
    class RunProgress;
    void InformarResultado();
    void LimpiarResumen();

    std::unique_ptr<Ui::TFrmNmIncos> m_ui;
    TDtmGnLibre& m_libre;
    TDtmNmIncos& m_dtm;
    progress::TFrmInfoP50* m_progressWindow = nullptr;
    std::unique_ptr<progress::TFrmInfoP50> m_ownProgressWindow;
    std::unique_ptr<RunProgress> m_runProgress;
    bool m_running = false;
    bool m_reporting = false;  // the run has ended and its outcome is being told
    bool m_closeAfterRun = false;
    bool m_againConfirmed = false;                   // the user chose to export a date already exported
    PostingRun* m_posting = nullptr;                 // the register side of the run going
    std::unique_ptr<DetailSummary> m_detailSummary;  // of the detail rows fetched so far
};

}  // namespace zelvar::interface
