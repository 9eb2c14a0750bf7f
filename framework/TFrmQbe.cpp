/*
 * Edits query conditions in a table whose rows hold a field combo, an operator combo and a value
 * box. SetConditions writes stored conditions into rows as text and Conditions turns the rows back
 * into typed values through QbeValue, so both directions have to use the same date and number
 * settings. The position in a field combo is also the index in m_fields, which links a row to its
 * type and size. accept reads the rows once as a check before it lets the dialog close.
 */
#include "framework/TFrmQbe.h"

#include "data/TDataSet.h"
#include "framework/FormDate.h"
#include "framework/TApplication.h"
#include "library/bookkeeping/QueryConditions.h"
#include "ui_TFrmQbe.h"
#include "util/Exceptions.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

namespace zelvar::framework {

namespace {

[[noreturn]] void Refuse(const QbeField& field, const QString& why) {
    throw util::EConvertError(QStringLiteral("Condición no válida en \"%1\": %2").arg(field.label, why));
}

enum Column { kCampo, kOperador, kValor };

}  // namespace

std::vector<QbeField> QbeFields(const data::TDataSet& dataSet) {
    std::vector<QbeField> fields;
    if (dataSet.Active()) {
        const data::TFields& open = dataSet.Fields();
        for (int i = 0; i < open.Count(); ++i)
            fields.push_back({open[i].FieldName(), open[i].DisplayLabel(), open[i].DataType(), open[i].Size()});
    } else {
        // A definition may carry no label; its name then stands in, so the field combo still has
        // something to show.
        for (const data::TFieldDef& def : dataSet.FieldDefs())
            fields.push_back(
                {def.Name, def.DisplayLabel.isEmpty() ? def.Name : def.DisplayLabel, def.DataType, def.Size});
    }
    return fields;
}

const QStringList& QbeOperators() {
    return bookkeeping::ConditionOperators();
}

util::Variant QbeValue(const QbeField& field, const QString& op, const QString& text) {
    bookkeeping::ConditionValue read =
        bookkeeping::ReadConditionValue({field.type, field.size, {}}, op, text, FormDateSettings());
    // The box takes any text; say which decimal separator it wants.
    if (read.fault == bookkeeping::ConditionFault::NotNumber) read.refusal += QStringLiteral(" (use punto decimal)");
    // Refuse throws, so the value below is returned only for a fault of None. The hint above has
    // to be added before this point to reach the message.
    if (read.fault != bookkeeping::ConditionFault::None) Refuse(field, read.refusal);
    return read.value;
}

TFrmQbe::TFrmQbe(std::vector<QbeField> fields, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFrmQbe>()), m_fields(std::move(fields)) {
    m_ui->setupUi(this);
    m_ui->GrdCondiciones->horizontalHeader()->setSectionResizeMode(kCampo, QHeaderView::ResizeToContents);
    m_ui->GrdCondiciones->setColumnWidth(kOperador, 90);
    connect(m_ui->BtnAgregar, &QPushButton::clicked, this, [this] { AddCondition(); });
    connect(m_ui->BtnQuitar, &QPushButton::clicked, this, [this] {
        // Without a current row the last one goes: of three rows, row 2. An empty grid gives -1,
        // which removeRow ignores.
        const int row = m_ui->GrdCondiciones->currentRow();
        m_ui->GrdCondiciones->removeRow(row >= 0 ? row : m_ui->GrdCondiciones->rowCount() - 1);
    });
    connect(m_ui->BtnLimpiar, &QPushButton::clicked, this, [this] { m_ui->GrdCondiciones->setRowCount(0); });
    // accept is virtual, so this connection reaches the override in this class and its check of
    // the values.
    connect(m_ui->BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmQbe::~TFrmQbe() = default;

void TFrmQbe::AddCondition(const QString& field, const QString& op, const QString& value) {
    QTableWidget* grid = m_ui->GrdCondiciones;
    const int row = grid->rowCount();
    grid->insertRow(row);
    auto* campo = new QComboBox(grid);
    // The label is shown and the name kept as item data for findData. The items must stay in the
    // order of m_fields, because Conditions uses the combo's index to look up the field.
    for (const QbeField& f : m_fields) campo->addItem(f.label, f.name);
    campo->setCurrentIndex(std::max(0, campo->findData(field)));
    auto* operador = new QComboBox(grid);
    operador->addItems(QbeOperators());
    operador->setCurrentIndex(std::max<qsizetype>(0, QbeOperators().indexOf(op)));
    auto* valor = new QLineEdit(value, grid);
    grid->setCellWidget(row, kCampo, campo);
    grid->setCellWidget(row, kOperador, operador);
    grid->setCellWidget(row, kValor, valor);
    // The new row becomes the current one, so BtnQuitar pressed next removes this row.
    grid->setCurrentCell(row, kValor);
    valor->setFocus();
}

void TFrmQbe::SetConditions(const std::vector<QbeCondition>& conditions) {
    m_ui->GrdCondiciones->setRowCount(0);
    for (const QbeCondition& c : conditions) {
        const util::Variant& v = c.value;
        // Dates go through FormDateText so that QbeValue can read the text back when the dialog is
        // accepted unchanged.
        const QString text =
            v.Type() == util::VarType::Date ? FormDateText(v.AsDate()) : v.ToString(FormDateSettings());
        AddCondition(c.field, c.op, text);
    }
}

// Rows with an empty value count too, so this can be more than Conditions returns.
int TFrmQbe::ConditionCount() const {
    return m_ui->GrdCondiciones->rowCount();
}

std::vector<QbeCondition> TFrmQbe::Conditions() const {
    std::vector<QbeCondition> conditions;
    QTableWidget* grid = m_ui->GrdCondiciones;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto* campo = qobject_cast<QComboBox*>(grid->cellWidget(row, kCampo));
        const auto* operador = qobject_cast<QComboBox*>(grid->cellWidget(row, kOperador));
        const auto* valor = qobject_cast<QLineEdit*>(grid->cellWidget(row, kValor));
        // An empty value means no condition, while a value of blanks is still passed to QbeValue.
        // An index of -1 occurs when the dialog was given no fields.
        if (!campo || !operador || !valor || campo->currentIndex() < 0 || valor->text().isEmpty()) continue;
        const QbeField& field = m_fields[size_t(campo->currentIndex())];
        conditions.push_back(
            {field.name, operador->currentText(), QbeValue(field, operador->currentText(), valor->text())});
    }
    return conditions;
}

void TFrmQbe::accept() {
    // A value that does not read keeps the dialog open on it.
    try {
        (void)Conditions();
    } catch (...) {
        // Reported here because an exception must not leave a Qt slot.
        Application().HandleException(this);
        return;
    }
    QDialog::accept();
}

}  // namespace zelvar::framework
