/*
 * Runs the form on which a user queries the accounting detail of a process date and writes it to
 * an interface file. A query fills the data module's dataset, whose events come back through
 * SetRecordCountText to update the count and the summary. Aceptar opens a posting, sets up a
 * RunGuard and calls Procesar, which calls back into the form for the output path, the progress
 * window and the final consent; the outcome is then recorded and told. Events are still handled
 * during a run, so m_running bars a second action, and a close asked meanwhile is kept in
 * m_closeAfterRun until the guard ends.
 */
#include "interface/TFrmNmIncos.h"

#include "data/SDatabase.h"
#include "framework/FormDate.h"
#include "framework/TApplication.h"
#include "framework/TDBGrid.h"
#include "framework/TZRDBQbe.h"
#include "framework/TZrFecha.h"
#include "framework/Ugnproce.h"
#include "interface/DetailQuery.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmDrIncos.h"
#include "interface/TFrmRgIncos.h"
#include "library/TDtmGnLibre.h"
#include "library/log/SessionSetup.h"
#include "posting/Drillback.h"
#include "posting/PostingRun.h"
#include "posting/Reversal.h"
#include "posting/RoundOffSettings.h"
#include "posting/SummaryDrill.h"
#include "posting/SummaryText.h"
#include "progress/TFrmInfoP50.h"
#include "ui_TFrmNmIncos.h"
#include "util/Calendar.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>

namespace zelvar::interface {

namespace {

// The order here is the order of the grid's columns. The amount's delegate finds VAL_TRAN by name,
// so the column may be moved.
const char* const kColumns[] = {"NRO_CONT", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_IPRO", "TIP_CONT",
                                "IND_ACTI", "COD_CARG", "COD_CENP", "COD_AREA", "COD_GPRO", "COD_TNOM",
                                "COD_CUEN", "COD_CCOS", "NAT_TRAN", "VAL_TRAN", "NOM_TNOM", "COD_TERC"};

// The grid's amounts in the form's number format; the dataset keeps the value.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        long double amount = 0;
        const QString text = value.toString();
        // Text that is empty or does not read as a number is shown by the base delegate, so a null
        // amount does not turn into a 0.
        if (text.isEmpty() || !util::TryStrToFloat(text, amount))
            return QStyledItemDelegate::displayText(value, locale);
        return DetailAmountText(double(amount));
    }
};

}  // namespace

// Where FormCreate gets today's date for the default process date; being a public-style function
// object, it can be given a fixed day instead.
std::function<util::TDateTime()> TFrmNmIncos::Hoy = [] { return util::Today(); };

// Holds the form in its running state for one scope, so that a return or an exception restores it
// as a normal end does. The destructor clears m_running before it calls close(), because
// closeEvent refuses to close while that flag is set. RunEnded goes out last, when the buttons and
// flags are already back.
class TFrmNmIncos::RunGuard {
public:
    // The state of Errores is read before the body disables the button; read later it would be
    // false whatever it was before the run.
    explicit RunGuard(TFrmNmIncos& form) : m_form(form), m_errores(form.BitBtnErrores->isEnabled()) {
        m_form.m_running = true;
        m_form.DBGrid1->SetFetchPaused(true);
        for (QWidget* w : {static_cast<QWidget*>(m_form.BitBtnAcepta), static_cast<QWidget*>(m_form.ZRDBQbe1),
                           static_cast<QWidget*>(m_form.BitBtnErrores)})
            w->setEnabled(false);
    }
    ~RunGuard() {
        m_form.BitBtnAcepta->setEnabled(true);
        m_form.ZRDBQbe1->setEnabled(true);
        m_form.BitBtnErrores->setEnabled(m_errores);
        m_form.DBGrid1->SetFetchPaused(false);
        m_form.m_running = false;
        m_form.m_reporting = false;
        if (m_form.m_closeAfterRun) m_form.close();
        emit m_form.RunEnded();
    }
    // The state Errores is left in.
    void KeepErrores(bool enabled) { m_errores = enabled; }

private:
    TFrmNmIncos& m_form;
    bool m_errores;
};

// Passes the run's progress calls on to the progress window. The window is fixed at Inicializar,
// so the calls made for the rows don't look it up again. A call that comes before Inicializar,
// such as Finalizar after rows that could not be prepared, goes to the window the form would use
// at that moment.
class TFrmNmIncos::RunProgress : public progress::ProgressSink {
public:
    explicit RunProgress(TFrmNmIncos& form) : m_form(form) {}
    void Reset() { m_window = nullptr; }
    void Inicializar(int pCantidadDeRegistros, bool pResetAll) override {
        m_window = &m_form.ProgressWindow();
        Window().Inicializar(pCantidadDeRegistros, pResetAll);
        // Asked while the save dialog or the query held the screen: the reset above must not undo it.
        if (m_form.m_closeAfterRun && Window().ContinuarProceso()) Window().BDetenerProcesoClick();
    }
    void MensajeDelProceso(const QString& Value) override { Window().MensajeDelProceso(Value); }
    void NombreItemActual(const QString& Value) override { Window().NombreItemActual(Value); }
    void NombreItemActual(const QString& Value, int pInRegActu) override {
        Window().NombreItemActual(Value, pInRegActu);
    }
    void EmpleadoActual(double pIdentificacion, const QString& pNombre) override {
        Window().EmpleadoActual(pIdentificacion, pNombre);
    }
    void EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu) override {
        Window().EmpleadoActual(pIdentificacion, pNombre, pInRegActu);
    }
    void UltimoError(const QString& Value) override { Window().UltimoError(Value); }
    void EmpleadoActualTerminado() override { Window().EmpleadoActualTerminado(); }
    void EmpleadoActualTerminado(int pInRegActu) override { Window().EmpleadoActualTerminado(pInRegActu); }
    void ItemActualTerminado() override { Window().ItemActualTerminado(); }
    void Finalizar() override { Window().Finalizar(); }
    bool ContinuarProceso() const override { return Window().ContinuarProceso(); }

private:
    progress::TFrmInfoP50& Window() const { return m_window ? *m_window : m_form.ProgressWindow(); }
    TFrmNmIncos& m_form;
    progress::TFrmInfoP50* m_window = nullptr;  // the run's, from its Inicializar
};

TFrmNmIncos::TFrmNmIncos(TDtmGnLibre& libre, TDtmNmIncos& dtm, QWidget* parent)
    : TFrmFormaProcesos(QStringLiteral("FrmNmIncos"), parent),
      m_ui(std::make_unique<Ui::TFrmNmIncos>()),
      m_libre(libre),
      m_dtm(dtm),
      m_detailSummary(std::make_unique<DetailSummary>()) {
    // The designed widgets go into the content area of the base form; the pointers below are this
    // form's handles to them.
    m_ui->setupUi(Contenido());
    Label1 = m_ui->Label1;
    EdtFecProc = m_ui->EdtFecProc;
    ZrFecProc = m_ui->ZrFecProc;
    LblNumRegi = m_ui->LblNumRegi;
    DBGrid1 = m_ui->DBGrid1;
    LblResumen = m_ui->LblResumen;
    LblResumen->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    BitBtnErrores = m_ui->BitBtnErrores;
    AddPanelButton(BitBtnErrores);
    BitBtnErrores->setEnabled(false);

    SveDlg = new QFileDialog(this);
    SveDlg->setObjectName(QStringLiteral("SveDlg"));
    SveDlg->setAcceptMode(QFileDialog::AcceptSave);
    SveDlg->setFileMode(QFileDialog::AnyFile);
    SveDlg->setDefaultSuffix(QStringLiteral("txt"));
    // "(*.txt)": a mask without "*." would show no files at all.
    SveDlg->setNameFilter(QStringLiteral("Archivo de Texto (*.txt)"));
    SveDlg->setOption(QFileDialog::DontUseNativeDialog);
    SveDlg->setWindowTitle(QStringLiteral("Guardar archivo de interfaz"));

    // "&Cancelar" has the C.
    BitBtnClave = new QPushButton(QStringLiteral("C&lave"), this);
    BitBtnClave->setObjectName(QStringLiteral("BitBtnClave"));
    BitBtnClave->setToolTip(QStringLiteral("Registros del detalle de la clave de la fila elegida, con su suma"));
    AddPanelButton(BitBtnClave);
    BitBtnReversa = new QPushButton(QStringLiteral("&Reversa"), this);
    BitBtnReversa->setObjectName(QStringLiteral("BitBtnReversa"));
    BitBtnReversa->setToolTip(QStringLiteral("Registro de exportaciones: reversa de un archivo exportado"));
    AddPanelButton(BitBtnReversa);
    BitBtnDetalle = new QPushButton(QStringLiteral("&Detalle"), this);
    BitBtnDetalle->setObjectName(QStringLiteral("BitBtnDetalle"));
    BitBtnDetalle->setToolTip(
        QStringLiteral("Registros del detalle de una línea del resumen o de una clave, con su suma"));
    AddPanelButton(BitBtnDetalle);
    setWindowTitle(QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Interfaz Contable Quadrel"));
    NotasZelvar.TituloForma = QStringLiteral("Interfaz Contable Quadrel");
    NotasZelvar.Notas = QStringLiteral(
        "Escriba la fecha de proceso y use Consultar para ver el detalle contable de la nómina de esa fecha; "
        "Aceptar escribe el archivo de interfaz con la suma de cada clave contable. Si el proceso termina con "
        "errores, Errores muestra el reporte.");
    ZRDBQbe1->SQLUpperCase = true;
    ZRDBQbe1->OnSetupParametros = [this] { ZRDBQbe1SetupParametros(); };
    // No count, rows or summary of an earlier query stay under a failed one.
    ZRDBQbe1->OnConsultaFallida = [this] {
        // The text is set as well as the dataset closed, because a query that failed to open may
        // leave nothing to close. SetRecordCountText also finds the dataset inactive and empties
        // the summary.
        m_dtm.QryNmIncos.Close();
        SetRecordCountText(QStringLiteral("Registros Encontrados: 0"));
    };
    // Gives a condition's column its table alias: a field COD_CUEN with alias X becomes
    // X.COD_CUEN. A field that the detail doesn't define yields an empty string.
    ZRDBQbe1->FieldExpression = [](const QString& field) {
        const FieldDef* def = DetailField(field);
        return def ? QStringLiteral("%1.%2").arg(QChar::fromLatin1(def->alias), field) : QString();
    };
    for (const char* column : kColumns) DBGrid1->Columns().Add(QString::fromLatin1(column));
    // The grid shows the first rows at once and fetches the rest while they are read.
    m_dtm.QryNmIncos.SetPacketRecords(TDtmNmIncos::kFirstRows);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        if (qstrcmp(kColumns[c], "VAL_TRAN") == 0) DBGrid1->setItemDelegateForColumn(c, new AmountDelegate(DBGrid1));
    DBGrid1->SetDataSource(&DtsFrm);

    // BitBtnErroresClick prints through this function object, so the report can be redirected
    // without touching the click handler.
    GenerarRptError = [this](int32_t session, data::SClientDataSet& empresa, bool cliente) {
        m_libre.GenerarRptError(session, empresa, cliente);
    };
    Component().AddDataSet(m_dtm.QryNmIncos);
    m_dtm.SetRemoteServer(&DCOMCnction);
    // From here on the dataset's events reach SetRecordCountText, which writes to LblNumRegi and
    // LblResumen, so those widgets must be assigned before this call.
    m_dtm.SetForm(this);

    EdtFecProc->installEventFilter(this);
    connect(ZrFecProc, &framework::TZrFecha::DatePicked, this,
            [this] { framework::Guarded(this, [this] { ZrFecProcClick(); }); });
    connect(BitBtnAcepta, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BitBtnAceptaClick(); }); });
    connect(BitBtnErrores, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BitBtnErroresClick(); }); });
    connect(BitBtnClave, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BitBtnClaveClick(); }); });
    connect(BitBtnReversa, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BitBtnReversaClick(); }); });
    connect(BitBtnDetalle, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BitBtnDetalleClick(); }); });
    LblResumen->installEventFilter(this);
    // The query button's own click runs the dialog; its failures are shown here.
    disconnect(ZRDBQbe1, &QPushButton::clicked, nullptr, nullptr);
    // The disconnect above drops every receiver of the signal, so this connection has to come
    // after it or it would be dropped too.
    connect(ZRDBQbe1, &QPushButton::clicked, this, [this] {
        if (!m_running) framework::Guarded(this, [this] { ZRDBQbe1->Execute(); });
    });

    // Comes last because it uses the widgets, the dataset and the report callback set up above.
    FormCreate();
}

TFrmNmIncos::~TFrmNmIncos() {
    // The module may outlive the form and calls it through this pointer. It is cleared only while
    // it still points here, so a form attached later keeps its place.
    if (m_dtm.Form() == this) m_dtm.SetForm(nullptr);
    // The grid is a child widget and is deleted after this destructor's body, so it lets go of its
    // data source first.
    DBGrid1->SetDataSource(nullptr);
}

void TFrmNmIncos::FormCreate() {
    ZRDBQbe1->SetDataset(&m_dtm.QryNmIncos);
    DtsFrm.SetDataSet(&m_dtm.QryNmIncos);
    // This global is the program code that BitBtnErroresClick later hands to the error report.
    framework::gStNombProg = QStringLiteral("ZNmIncos");
    // The default is the last day of the current month: opened on 10 February 2024, the form
    // proposes 29 February 2024.
    gDtFecProc = util::UltimoDiaDelMes(Hoy());
    EdtFecProc->setText(framework::FormDateText(gDtFecProc));
    ZrFecProc->SetText(EdtFecProc->text());
    TFrmFormaProcesos::FormCreate();
    DwAsignarRptPreview({&m_libre}, 0);
}

void TFrmNmIncos::FormResize() {
    TFrmFormaProcesos::FormResize();
}

// Takes over the date when the edit loses focus. An empty edit keeps the last date. The text is
// converted before anything is changed, so a date that does not read leaves gDtFecProc and the
// summary as they were. Dates are compared as values, so typing the same day again keeps the
// summary.
void TFrmNmIncos::EdtFecProcExit() {
    if (EdtFecProc->text().isEmpty()) return;
    const util::TDateTime fecha = framework::FormDateValue(EdtFecProc->text());
    if (fecha != gDtFecProc) LimpiarResumen();
    gDtFecProc = fecha;
    ZrFecProc->SetText(EdtFecProc->text());
}

void TFrmNmIncos::ZrFecProcClick() {
    if (ZrFecProc->Text().toUpper() == QStringLiteral("UNKNOWN"))
        throw util::EConvertError(QStringLiteral("Fecha no Válida!!!"));
    // Converted before the edit is written, so a picked text that fails to convert leaves the
    // typed date in place.
    const util::TDateTime fecha = framework::FormDateValue(ZrFecProc->Text());
    EdtFecProc->setText(ZrFecProc->Text());
    if (fecha != gDtFecProc) LimpiarResumen();
    gDtFecProc = fecha;
}

void TFrmNmIncos::LimpiarResumen() {
    // The summary told of the other date's rows or run.
    if (!m_running) LblResumen->clear();
}

void TFrmNmIncos::ZRDBQbe1SetupParametros() {
    // Read again from the edit, since the query can be started without the edit having lost focus.
    // The bound parameter and gDtFecProc therefore agree with what is on screen.
    gDtFecProc = framework::FormDateValue(EdtFecProc->text());
    ZrFecProc->SetText(EdtFecProc->text());
    m_dtm.QryNmIncos.ParamByName(QString::fromLatin1(kParamFecProc)).SetAsDate(gDtFecProc);
}

// Carries one export from the first question to the final message. Questions that can end it early
// come before the guard, so a refusal leaves the form untouched. Procesar then does the work and
// calls back ConfirmWrite, which registers the export through m_posting. An exception is kept in
// failure rather than shown at once, so that the posting is marked as failed first.
void TFrmNmIncos::BitBtnAceptaClick() {
    if (m_running) return;
    gDtFecProc = framework::FormDateValue(EdtFecProc->text());
    // The register lives in the database of an in-process server; a remote one keeps none here.
    const std::unique_ptr<data::SDatabase> registro = RegisterDatabaseOf(DCOMCnction);
    // The posting works on registro, which may be null, and so is declared after it and destroyed
    // before it.
    PostingRun posting(registro.get(), m_dtm.CodigoEmpresa(), gDtFecProc);
    if (!posting.RegisterMissing().isEmpty()) framework::Application().ShowMessage(posting.RegisterMissing(), this);
    // Remembers for ConfirmWrite that the user already agreed to export this date again, so the
    // same question is not put twice. It is reset on each click, or consent given for an earlier
    // run would carry over.
    m_againConfirmed = false;
    if (const std::optional<ExportRecord> previous = posting.Previous()) {
        const QString question = QStringLiteral("La fecha %1 de la empresa %2 ya se exportó: %3. ¿Exportarla otra vez?")
                                     .arg(EdtFecProc->text())
                                     .arg(m_dtm.CodigoEmpresa())
                                     .arg(DescribeExport(*previous));
        if (!framework::Application().AskYesNo(question, this)) return;
        m_againConfirmed = true;
    }
    // A company that posts to a ledger names its round-off account in the settings file.
    m_dtm.SetRoundOff(RoundOffRuleOfSettings(log::TextosIniPath(), m_dtm.CodigoEmpresa()));
    // Declared after posting, so it is destroyed first: a close held back during the run happens
    // while the posting still exists.
    RunGuard guard(*this);
    // Points to a local object, so it must be cleared after Procesar however that call ends.
    // ConfirmWrite takes null to mean that there is nothing to register.
    m_posting = &posting;
    std::exception_ptr failure;
    try {
        m_dtm.Procesar();
    } catch (...) {
        failure = std::current_exception();
        posting.Failed();
    }
    m_posting = nullptr;
    // The outcome is recorded and told before the form may close: a close asked during the
    // run waits for it, and the host unloads the module only once the form has closed.
    m_reporting = true;
    try {
        // Rethrown inside this try so that a failed run and a failure in Complete are shown by the
        // same handler.
        if (failure) std::rethrow_exception(failure);
        const RunSummary& run = m_dtm.LastRun();
        posting.Complete(run);
        if (!run.cancelled) LblResumen->setText(SummaryText(run).join(u'\n'));
        InformarResultado();
        // InformarResultado has just set the button for this run. Without this line the guard
        // would put back the state from before: if Errores was enabled and this run had no errors,
        // it would come back enabled.
        guard.KeepErrores(BitBtnErrores->isEnabled());
    } catch (...) {
        framework::Application().HandleException(this);
    }
}

// Called by Procesar once the lines are written but before Commit; false drops the new file and
// leaves an earlier one as it was. A stopped run skips both questions about the totals, as part of
// the rows need not balance. At most one of the two is asked: the first needs unbalanced data, the
// second balanced data with a refused round-off.
bool TFrmNmIncos::ConfirmWrite(const RunSummary& run) {
    const PostingTotals data = run.DataTotals();
    if (!run.stopped && !data.Balanced() &&
        !framework::Application().AskYesNo(UnbalancedText(data) + QStringLiteral(" ¿Generar el archivo?"), this))
        return false;
    if (!run.stopped && data.Balanced() && run.roundOff && run.roundOff->refused &&
        !framework::Application().AskYesNo(
            RoundOffRefusedText(*run.roundOff) + QStringLiteral(" ¿Generar el archivo sin la línea de redondeo?"),
            this))
        return false;
    if (!m_posting) return true;
    // Another run of the date may have put its file in place while this one ran.
    if (const std::optional<ExportRecord> earlier =
            m_posting->Register(run, m_dtm.CodePage(), SessionUser(), m_againConfirmed)) {
        const QString question =
            QStringLiteral(
                "La fecha %1 de la empresa %2 ya se exportó mientras este proceso corría: %3. ¿Exportarla "
                "otra vez?")
                .arg(EdtFecProc->text())
                .arg(m_dtm.CodigoEmpresa())
                .arg(DescribeExport(*earlier));
        if (!framework::Application().AskYesNo(question, this)) return false;
        // Register returned the earlier export instead of going ahead; with the user's consent it
        // is called again as confirmed.
        m_posting->Register(run, m_dtm.CodePage(), SessionUser(), true);
    }
    return true;
}

// Takes the first code that is not blank, in the order listed, without its surrounding spaces:
// from "  ", " U7 " and "X" it returns "U7". With none it returns an empty string.
QString TFrmNmIncos::SessionUser() const {
    for (const QString& user : {m_libre.gStCodUsua, framework::gStCodiUsua, framework::gStParUsu})
        if (!user.trimmed().isEmpty()) return user.trimmed();
    return {};
}

void TFrmNmIncos::InformarResultado() {
    const RunSummary& run = m_dtm.LastRun();
    if (run.cancelled && m_closeAfterRun) return;  // closed from the save dialog: nothing ran
    if (run.declined) {
        framework::Application().ShowMessage(QStringLiteral("No se generó el archivo."), this);
        return;
    }
    const bool conErrores = m_libre.gBoIndErro;
    BitBtnErrores->setEnabled(conErrores);
    // A stop is not a success: the file holds only the lines written until then.
    if (run.stopped) {
        const QString archivo = QDir::toNativeSeparators(QFileInfo(run.path).absoluteFilePath());
        QString text;
        // A kept run committed nothing, so the message depends on whether a file of that name was
        // there before. Otherwise the counts differ by the rows not reached and the rows that
        // failed: a stop after 400 of 1000 rows, 3 of them failed, reads 397 of 1000.
        if (run.kept)
            text = QFileInfo::exists(run.path)
                       ? QStringLiteral(
                             "Proceso detenido por el usuario antes de la primera línea: %1 queda como "
                             "estaba.")
                             .arg(archivo)
                       : QStringLiteral("Proceso detenido por el usuario antes de la primera línea: no se creó %1.")
                             .arg(archivo);
        else
            text = QStringLiteral("Proceso detenido por el usuario: el archivo %1 contiene %2 de %3 líneas.")
                       .arg(archivo)
                       .arg(run.lines)
                       .arg(run.rows);
        if (conErrores) text += QStringLiteral(" Hubo errores en las líneas procesadas (vea Errores).");
        framework::Application().ShowMessage(text, this);
        return;
    }
    framework::Application().ShowMessage(conErrores ? QStringLiteral("El Proceso Terminó con Errores.")
                                                    : QStringLiteral("El Proceso Terminó Exitosamente."),
                                         this);
}

void TFrmNmIncos::BitBtnErroresClick() {
    if (m_running) return;
    m_libre.gSmCodigoEmpresa = framework::Application().CodigoEmpresa();
    // SessionUser looks at this field first, so a click here also settles the user under whom
    // later exports are registered.
    m_libre.gStCodUsua = framework::gStCodiUsua;
    m_libre.gStCodProg = framework::gStNombProg;
    m_libre.gStTituloRpt = QStringLiteral("Reporte de Errores Interfaz Contable Quadrel");
    m_libre.gStRptDefinicion = QString();
    if (GenerarRptError) GenerarRptError(framework::gInSessionID, CompanyDataSet(), false);
}

void TFrmNmIncos::BitBtnClaveClick() {
    if (m_running) return;
    data::SClientDataSet& detail = m_dtm.QryNmIncos;
    if (!detail.Active() || detail.IsEmpty())
        throw util::Exception(QStringLiteral("Consulte el detalle y elija una fila de la clave."));
    // No test for 0 is needed here, unlike in the drill-back dialog: the dataset was just found
    // not to be empty. The key is read from the current row, so it must be taken before
    // MatchDetail searches the dataset.
    const int at = detail.RecNo();
    const SummedKey key = KeyOfDetailRow(detail);
    const DetailMatch match = MatchDetail(detail, key);
    detail.SetRecNo(at);
    framework::Application().ShowMessage(KeyDrillbackText(key.row, match), this);
}

void TFrmNmIncos::BitBtnReversaClick() {
    if (m_running) return;
    const std::unique_ptr<data::SDatabase> registro = RegisterDatabaseOf(DCOMCnction);
    if (!registro)
        throw util::Exception(QStringLiteral("El registro de exportaciones no está disponible con esta conexión."));
    ExportRegister exports(*registro, false);  // a register still to be created has nothing to reverse
    // The dialog uses exports, which uses registro; their order of declaration makes them go away
    // in the reverse order.
    TFrmRgIncos dialog(exports, m_dtm.CodigoEmpresa(), gDtFecProc, this);
    dialog.Usuario = SessionUser();
    dialog.exec();
}

void TFrmNmIncos::BitBtnDetalleClick() {
    if (m_running) return;
    if (!m_dtm.QryNmIncos.Active() || m_dtm.QryNmIncos.IsEmpty())
        throw util::Exception(QStringLiteral("Consulte el detalle para ver los registros de una línea del resumen."));
    // The dialog reads the same dataset the grid shows, without a copy. It is modal, so the user
    // cannot start a new query under it.
    TFrmDrIncos dialog(m_dtm.QryNmIncos, this);
    dialog.exec();
}

// Procesar converts this text with DateFormat(), so the two must describe the same format.
QString TFrmNmIncos::ProcessDateText() const {
    return EdtFecProc->text();
}

const util::TFormatSettings& TFrmNmIncos::DateFormat() const {
    return framework::FormDateSettings();
}

std::optional<QString> TFrmNmIncos::ChooseOutputFile(const QString& proposedPath) {
    const QFileInfo proposed(proposedPath);
    SveDlg->setDirectory(proposed.absolutePath());
    SveDlg->selectFile(proposed.fileName());
    // A close asked while the dialog was open counts as a cancel even if a file was accepted.
    // Returning nothing makes Procesar end before it creates any file.
    if (SveDlg->exec() != QDialog::Accepted || SveDlg->selectedFiles().isEmpty() || m_closeAfterRun)
        return std::nullopt;
    return SveDlg->selectedFiles().constFirst();
}

// Called by the module before an open, as rows arrive, at the end of fetching and on close, so it
// also keeps the summary in step with the rows.
void TFrmNmIncos::SetRecordCountText(const QString& text) {
    LblNumRegi->setText(text);
    // Seen before a long open starts, not after it.
    LblNumRegi->repaint();
    // Procesar closes the detail, which leads back here; the summary is then left for the end of
    // the run to write.
    if (m_running) return;
    // What Aceptar would write, from the rows the grid lists: added up as they arrive, shown
    // once they are all there.
    const data::SClientDataSet& detail = m_dtm.QryNmIncos;
    // Fewer rows than were already added means another result set, so the sum starts again.
    // Otherwise just the new rows are added: with 4096 already counted and 8192 fetched, AddRows
    // gets the range from 4096 to 8192.
    if (!detail.Active() || detail.FetchedCount() < m_detailSummary->Rows())
        m_detailSummary = std::make_unique<DetailSummary>();
    if (detail.Active()) m_detailSummary->AddRows(detail, m_detailSummary->Rows(), detail.FetchedCount());
    LblResumen->setText(detail.Active() && detail.AllFetched() ? SummaryText(m_detailSummary->Result()).join(u'\n')
                                                               : QString());
}

// A window assigned to the form goes before one of its own, which is created at the first need.
// The owner is set again whenever it is not this form, as an assigned window may have served
// another.
progress::TFrmInfoP50& TFrmNmIncos::ProgressWindow() {
    if (!m_progressWindow && !m_ownProgressWindow) m_ownProgressWindow = std::make_unique<progress::TFrmInfoP50>(this);
    progress::TFrmInfoP50& window = m_progressWindow ? *m_progressWindow : *m_ownProgressWindow;
    if (window.Dueno() != this) window.AsignarDueno(this);
    return window;
}

progress::ProgressSink& TFrmNmIncos::Progress() {
    if (!m_runProgress) m_runProgress = std::make_unique<RunProgress>(*this);
    m_runProgress->Reset();  // a new run finds its window again
    return *m_runProgress;
}

void TFrmNmIncos::closeEvent(QCloseEvent* event) {
    // The run is further down this very call stack: the form closes once it has stopped.
    if (m_running) {
        event->ignore();
        if (m_reporting) {
            m_closeAfterRun = true;  // the run has ended: the form closes once its outcome is told
            return;
        }
        // Asked until the user agrees once; later attempts to close are then ignored without a
        // question, as the stop is already under way.
        if (!m_closeAfterRun &&
            framework::Application().AskYesNo(
                QStringLiteral("El proceso está en curso. ¿Desea detenerlo y cerrar la forma?"), this)) {
            m_closeAfterRun = true;
            ProgressWindow().BDetenerProcesoClick();
            // Rejecting the save dialog ends its exec(), so a run still waiting for a path goes on
            // to its cancelled end.
            if (SveDlg->isVisible()) SveDlg->reject();
        }
        return;
    }
    // Left set, the flag would make a later run stop itself at Inicializar if the form stayed in
    // use.
    m_closeAfterRun = false;
    TFrmFormaProcesos::closeEvent(event);
}

// Closes without asking. During a run it returns false at once and RunGuard closes the form later,
// so a caller has to wait for RunEnded before treating the form as finished.
bool TFrmNmIncos::CerrarAlTerminar() {
    if (!m_running) return close();
    m_closeAfterRun = true;
    ProgressWindow().BDetenerProcesoClick();
    return false;
}

bool TFrmNmIncos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EdtFecProc && event->type() == QEvent::FocusOut)
        framework::Guarded(this, [this] { EdtFecProcExit(); });
    if (watched == LblResumen && event->type() == QEvent::MouseButtonDblClick)
        framework::Guarded(this, [this] { BitBtnDetalleClick(); });
    // The event is passed on after the handlers above, so the edit and the label still get their
    // normal behaviour.
    return TFrmFormaProcesos::eventFilter(watched, event);
}

}  // namespace zelvar::interface
