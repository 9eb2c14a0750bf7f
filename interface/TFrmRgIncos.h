#pragma once
// The export register of the session's company, newest first, and the reversal of the
// run the user picks there.
#include "posting/ExportRegister.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFrmRgIncos;
}

namespace zelvar::interface {

class TFrmRgIncos : public QDialog {
    Q_OBJECT
public:
    // processDate: the date ChkFecha narrows the list to.
    TFrmRgIncos(ExportRegister& exports, int company, util::TDateTime processDate, QWidget* parent = nullptr);
    ~TFrmRgIncos() override;

    QLabel* LblRegistro;
    QCheckBox* ChkFecha;
    QTableWidget* GrdRegistro;
    QPushButton* BtnReversar;
    QPushButton* BtnCerrar;

    // The user the reversal's register row records.
    QString Usuario;

    // Reads the register again.
    void Cargar();
    void BtnReversarClick();

    // The entries as listed, one a row of the grid.
    const std::vector<ExportRecord>& Entradas() const { return m_entries; }

private:
    std::unique_ptr<Ui::TFrmRgIncos> m_ui;
    ExportRegister& m_exports;
    int m_company;
    util::TDateTime m_processDate;
    std::vector<ExportRecord> m_entries;
};

}  // namespace zelvar::interface
