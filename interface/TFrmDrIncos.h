#pragma once
// Drill-back from the summary: the user picks a line of the summary of the listed detail,
// or types a key as the file shows it, and sees the detail rows behind it with their
// exact sum.
#include "posting/SummaryDrill.h"

#include <QDialog>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFrmDrIncos;
}

namespace zelvar::interface {

class TFrmDrIncos : public QDialog {
    Q_OBJECT
public:
    // The detail stays open and its current row is kept.
    explicit TFrmDrIncos(data::TDataSet& detail, QWidget* parent = nullptr);
    ~TFrmDrIncos() override;

    QListWidget* LstResumen;
    QLineEdit* EdtClave;
    QPushButton* BtnVer;
    QTableWidget* GrdDetalle;
    QLabel* LblSuma;
    QPushButton* BtnCerrar;

    // The typed key when there is one, otherwise the picked line.
    void BtnVerClick();

    const std::vector<SummaryLine>& Lineas() const { return m_lines; }

private:
    void Mostrar(const DetailMatch& match, const QString& text);

    std::unique_ptr<Ui::TFrmDrIncos> m_ui;
    data::TDataSet& m_detail;
    std::vector<SummaryLine> m_lines;
};

}  // namespace zelvar::interface
