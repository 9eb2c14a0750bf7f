/*
 * Builds the base form from its Ui class, publishes the widgets and prepares the company query on
 * the form's own server connection. The constructor does not set the server identity; FormCreate
 * copies it from the session globals, so it has to run before CompanyDataSet first opens the
 * query. Resizing, showing and adding a button all end in FormResize, which recentres the button
 * panel.
 */
#include "framework/TFrmFormaProcesos.h"

#include "framework/TApplication.h"
#include "framework/TZRDBQbe.h"
#include "framework/Ugnproce.h"
#include "ui_TFrmFormaProcesos.h"

#include <QResizeEvent>
#include <algorithm>

namespace zelvar::framework {

namespace {

// CompanyDataSet binds PSM_COD_EMPR by name, so the parameter has to be spelled the same in both
// places.
const char* const kCompanyStatement =
    "SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO\r\n"
    "  FROM GN_EMPRE\r\n"
    " WHERE COD_EMPR = :PSM_COD_EMPR\r\n";

}  // namespace

TFrmFormaProcesos::TFrmFormaProcesos(const QString& name, QWidget* parent)
    : QWidget(parent),
      DtsFrm(QStringLiteral("DtsFrm")),
      DCOMCnction(QStringLiteral("DCOMCnction")),
      QryGnEmpre(QStringLiteral("QryGnEmpre")),
      m_ui(std::make_unique<Ui::TFrmFormaProcesos>()),
      m_component(name, &Application()) {
    m_ui->setupUi(this);
    setObjectName(name);
    PnlOkCancel = m_ui->PnlOkCancel;
    ZRDBQbe1 = m_ui->ZRDBQbe1;
    BitBtnAcepta = m_ui->BitBtnAcepta;
    BitBtnCancela = m_ui->BitBtnCancela;
    BitBtnAyuda = m_ui->BitBtnAyuda;
    ScBFrm = m_ui->ScBFrm;

    QryGnEmpre.SetRemoteServer(&DCOMCnction);
    QryGnEmpre.SetProviderName(QStringLiteral("DtsPTemporal"));
    QryGnEmpre.SetCommandText(QString::fromLatin1(kCompanyStatement));
    // m_component is declared after QryGnEmpre and so is destroyed first, while the dataset
    // registered in it still exists.
    m_component.AddDataSet(QryGnEmpre);

    connect(BitBtnAyuda, &QPushButton::clicked, this, [this] { Guarded(this, [this] { BitBtnAyudaClick(); }); });
    connect(BitBtnCancela, &QPushButton::clicked, this, [this] { Guarded(this, [this] { BitBtnCancelaClick(); }); });
    PnlOkCancel->adjustSize();
}

TFrmFormaProcesos::~TFrmFormaProcesos() = default;

QWidget* TFrmFormaProcesos::Contenido() const {
    return m_ui->ScBFrmContenido;
}

void TFrmFormaProcesos::FormCreate() {
    DCOMCnction.SetServerGUID(gStServerGUID);
    DCOMCnction.SetServerName(gStServerName);
    if (!NotasZelvar.TituloForma.isEmpty() && windowTitle().isEmpty()) setWindowTitle(NotasZelvar.TituloForma);
    FormResize();
}

// A dataset that is already open is returned as it is, so a change of session company shows only
// after QryGnEmpre is closed.
data::SClientDataSet& TFrmFormaProcesos::CompanyDataSet() {
    if (!QryGnEmpre.Active()) {
        QryGnEmpre.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(Application().CodigoEmpresa());
        QryGnEmpre.Open();
    }
    return QryGnEmpre;
}

// A hidden form gets no resize event; the panel is placed at once all the same.
void TFrmFormaProcesos::CambiarTamano(int pInAncho, int pInAlto) {
    resize(pInAncho, pInAlto);
    FormResize();
}

void TFrmFormaProcesos::CambiarAltura(int pInAlto) {
    CambiarTamano(width(), pInAlto);
}

// lastIndex is the last position to copy, not a count: with five components, 2 copies three, 9
// copies all five and -1 leaves the list empty. Only the pointers are kept, so the modules must
// outlive their use here.
void TFrmFormaProcesos::DwAsignarRptPreview(const std::vector<TDtmGnLibre*>& components, int lastIndex) {
    m_previews.assign(components.begin(),
                      components.begin() + std::min<std::ptrdiff_t>(lastIndex + 1, std::ssize(components)));
}

void TFrmFormaProcesos::FormResize() {
    // Sized first, since the centring uses the new width: a form of 801 and a panel of 300 give x
    // = 501 / 2 = 250.
    PnlOkCancel->adjustSize();
    // Toward zero, as the integer division of the panel's own rule.
    PnlOkCancel->move((width() - PnlOkCancel->width()) / 2, (m_ui->PnlBotonera->height() - PnlOkCancel->height()) / 2);
}

void TFrmFormaProcesos::AddPanelButton(QPushButton* button) {
    m_ui->LytOkCancel->addWidget(button);
    FormResize();
}

void TFrmFormaProcesos::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TFrmFormaProcesos::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
}

void TFrmFormaProcesos::BitBtnAyudaClick() {
    // The window title stands in for a missing form title; without notes the message is the title
    // alone.
    const QString title = NotasZelvar.TituloForma.isEmpty() ? windowTitle() : NotasZelvar.TituloForma;
    Application().ShowMessage(NotasZelvar.Notas.isEmpty() ? title : title + QStringLiteral("\n\n") + NotasZelvar.Notas,
                              this);
}

// The form, not its window: embedded in a host, the window is the host's.
void TFrmFormaProcesos::BitBtnCancelaClick() {
    close();
}

}  // namespace zelvar::framework
