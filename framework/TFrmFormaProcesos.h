#pragma once
// The base process form of the suite: the button panel (query by example, accept, cancel,
// help) centred at the bottom, the scroll box that holds the module's own controls, the
// data source of its grid, the connection to the module's application server, the notes
// and the company dataset that report headers read.
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "framework/FrameworkExport.h"
#include "framework/TComponent.h"
#include "framework/TDataSource.h"
#include "framework/TZNotas.h"

#include <QWidget>
#include <memory>
#include <vector>

class QFrame;
class QPushButton;
class QScrollArea;

namespace Ui {
class TFrmFormaProcesos;
}

namespace zelvar {
class TDtmGnLibre;
}

namespace zelvar::framework {

class TZRDBQbe;

class ZELVAR_FRAMEWORK_EXPORT TFrmFormaProcesos : public QWidget {
    Q_OBJECT
public:
    // name: the form's component name, registered with the application object.
    explicit TFrmFormaProcesos(const QString& name, QWidget* parent = nullptr);
    ~TFrmFormaProcesos() override;

    // Controls of the base form.
    QFrame* PnlOkCancel;
    TZRDBQbe* ZRDBQbe1;
    QPushButton* BitBtnAcepta;
    QPushButton* BitBtnCancela;
    QPushButton* BitBtnAyuda;
    QScrollArea* ScBFrm;

    TDataSource DtsFrm;
    data::SDCOMConnection DCOMCnction;
    TZNotas NotasZelvar;
    // GN_EMPRE row of the session company: NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO.
    data::SClientDataSet QryGnEmpre;

    // The form as a component of the application object; its datasets register here.
    TComponent& Component() { return m_component; }

    // The base form's own set-up: server identity from the session, window title.
    virtual void FormCreate();
    // The company dataset, opened on the session company when it is not open yet.
    data::SClientDataSet& CompanyDataSet();

    // Size passed through from the host.
    void CambiarTamano(int pInAncho, int pInAlto);
    void CambiarAltura(int pInAlto);

    // The data modules whose reports the form previews.
    void DwAsignarRptPreview(const std::vector<TDtmGnLibre*>& components, int lastIndex);
    const std::vector<TDtmGnLibre*>& RptPreviewComponents() const { return m_previews; }

    // Centres the button panel horizontally.
    virtual void FormResize();
    // Puts a button on the panel, after the others.
    void AddPanelButton(QPushButton* button);
    // The widget inside the scroll box that holds the module's controls.
    QWidget* Contenido() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The help button: the notes of the form.
    virtual void BitBtnAyudaClick();
    virtual void BitBtnCancelaClick();

private:
    std::unique_ptr<Ui::TFrmFormaProcesos> m_ui;
    TComponent m_component;
    std::vector<TDtmGnLibre*> m_previews;
};

}  // namespace zelvar::framework
