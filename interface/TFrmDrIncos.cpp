/*
 * Shows the detail rows that lie behind one summary line or one typed key, together with their
 * sum. The constructor summarises the dataset once into a list; BtnVerClick turns the typed key or
 * the picked line into record numbers through MatchDetail, and Mostrar moves the dataset to those
 * records to copy them into the table. The dataset is shared with the caller, so its current row
 * is noted before a search or a copy and put back afterwards.
 */
#include "interface/TFrmDrIncos.h"

#include "framework/TApplication.h"
#include "interface/DetailQuery.h"
#include "ui_TFrmDrIncos.h"
#include "util/Exceptions.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace zelvar::interface {

namespace {

// VAL_TRAN has to stay last: Mostrar takes the last column for the amount, formats it and aligns
// it to the right.
const char* const kColumns[] = {"COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_IPRO", "COD_CUEN", "COD_CCOS",
                                "NAT_TRAN", "CAM_ADI3", "COD_TERC", "NOM_TNOM", "VAL_TRAN"};

}  // namespace

TFrmDrIncos::TFrmDrIncos(data::TDataSet& detail, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFrmDrIncos>()), m_detail(detail) {
    m_ui->setupUi(this);
    LstResumen = m_ui->LstResumen;
    EdtClave = m_ui->EdtClave;
    BtnVer = m_ui->BtnVer;
    GrdDetalle = m_ui->GrdDetalle;
    LblSuma = m_ui->LblSuma;
    BtnCerrar = m_ui->BtnCerrar;
    QStringList headers;
    for (const char* column : kColumns) {
        const FieldDef* def = DetailField(QString::fromLatin1(column));
        // The additional code has no label of its own.
        headers << (def && *def->label ? QString::fromUtf8(def->label) : QStringLiteral("Adicional"));
    }
    GrdDetalle->setColumnCount(int(headers.size()));
    GrdDetalle->setHorizontalHeaderLabels(headers);
    GrdDetalle->horizontalHeader()->setStretchLastSection(true);
    GrdDetalle->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GrdDetalle->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // List row i stands for m_lines[i]. BtnVerClick indexes by the current row, so the list must
    // keep this order.
    m_lines = SummaryLines(m_detail);
    for (const SummaryLine& line : m_lines)
        LstResumen->addItem(QStringLiteral("%1: %2").arg(line.label, line.amount.ToText()));
    if (!m_lines.empty()) LstResumen->setCurrentRow(0);

    connect(BtnVer, &QPushButton::clicked, this, [this] { framework::Guarded(this, [this] { BtnVerClick(); }); });
    // A line picked stands for itself rather than the key typed before.
    connect(LstResumen, &QListWidget::itemClicked, EdtClave, &QLineEdit::clear);
    connect(LstResumen, &QListWidget::itemActivated, this, [this] {
        EdtClave->clear();
        framework::Guarded(this, [this] { BtnVerClick(); });
    });
}

// Defined here because the header only forward-declares Ui::TFrmDrIncos, and unique_ptr needs the
// complete type to delete it.
TFrmDrIncos::~TFrmDrIncos() = default;

void TFrmDrIncos::BtnVerClick() {
    // Record numbers count from 1, so 0 means there is no row to return to.
    const int at = m_detail.RecNo();
    const QString typed = EdtClave->text().trimmed();
    if (!typed.isEmpty()) {
        const FileKey key = ParseFileKey(typed);
        const DetailMatch match = MatchDetail(m_detail, key);
        if (at > 0) m_detail.SetRecNo(at);
        Mostrar(match, TypedKeyDrillbackText(typed, match));
        return;
    }
    const int row = LstResumen->currentRow();
    if (row < 0 || row >= int(m_lines.size()))
        throw util::Exception(QStringLiteral("Elija una línea del resumen o escriba una clave."));
    const SummaryLine& line = m_lines[size_t(row)];
    const DetailMatch match = MatchDetail(m_detail, line);
    if (at > 0) m_detail.SetRecNo(at);
    Mostrar(match, DrillbackText(line, match));
}

void TFrmDrIncos::Mostrar(const DetailMatch& match, const QString& text) {
    const int at = m_detail.RecNo();
    GrdDetalle->setRowCount(int(match.recNos.size()));
    for (int row = 0; row < int(match.recNos.size()); ++row) {
        m_detail.SetRecNo(match.recNos[size_t(row)]);
        for (int column = 0; column < int(std::size(kColumns)); ++column) {
            const data::TField& field = m_detail.FieldByName(QString::fromLatin1(kColumns[column]));
            const bool amount = column == int(std::size(kColumns)) - 1;
            // Null is tested first, so a missing amount gives an empty cell and not a formatted 0.
            auto* item = new QTableWidgetItem(field.IsNull() ? QString()
                                              : amount       ? DetailAmountText(field.AsFloat())
                                                             : field.AsString());
            if (amount) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so the cells
            // of an earlier match need no cleanup.
            GrdDetalle->setItem(row, column, item);
        }
    }
    if (at > 0) m_detail.SetRecNo(at);
    GrdDetalle->resizeColumnsToContents();
    LblSuma->setText(text);
}

}  // namespace zelvar::interface
