/*
 * Shows a company's export register in a table, most recent first, and lets the user reverse one
 * entry. The constructor wires the widgets and fills the table through Cargar, which runs again
 * when the date filter is toggled and after a reversal. Cargar keeps the fetched records in
 * m_entries in the same order as the table rows, so a row number is also an index into m_entries;
 * BtnReversarClick relies on that to find the chosen record. Button and checkbox handlers run
 * inside framework::Guarded, while the first load in the constructor does not.
 */
#include "interface/TFrmRgIncos.h"

#include "framework/TApplication.h"
#include "posting/Reversal.h"
#include "ui_TFrmRgIncos.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace zelvar::interface {

namespace {

// The order must match the cells array in Cargar, whose loop runs to the size of this list: a
// header added without its cell would read past the array.
const QStringList kHeaders{QStringLiteral("Nro"),      QStringLiteral("Fecha"),   QStringLiteral("Inicio"),
                           QStringLiteral("Archivo"),  QStringLiteral("Líneas"),  QStringLiteral("Débitos"),
                           QStringLiteral("Créditos"), QStringLiteral("Usuario"), QStringLiteral("Máquina"),
                           QStringLiteral("Estado")};

QString DateText(util::TDateTime date) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy"), date);
}

// A record that reverses another names it after its state: with reverses = 12 the text ends in
// "(reversa de la 12)".
QString StateCell(const ExportRecord& r) {
    const QString state = ExportStateText(r.state);
    return r.reverses ? QStringLiteral("%1 (reversa de la %2)").arg(state).arg(*r.reverses) : state;
}

// The item is created without an owner; the table takes ownership in setItem and deletes the item
// it replaces.
QTableWidgetItem* Cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

TFrmRgIncos::TFrmRgIncos(ExportRegister& exports, int company, util::TDateTime processDate, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFrmRgIncos>()),
      m_exports(exports),
      m_company(company),
      m_processDate(processDate) {
    m_ui->setupUi(this);
    LblRegistro = m_ui->LblRegistro;
    GrdRegistro = m_ui->GrdRegistro;
    BtnReversar = m_ui->BtnReversar;
    BtnCerrar = m_ui->BtnCerrar;
    ChkFecha = m_ui->ChkFecha;
    ChkFecha->setText(QStringLiteral("Solo la fecha %1").arg(DateText(processDate)));
    connect(ChkFecha, &QCheckBox::toggled, this, [this] { framework::Guarded(this, [this] { Cargar(); }); });
    GrdRegistro->setColumnCount(int(kHeaders.size()));
    GrdRegistro->setHorizontalHeaderLabels(kHeaders);
    GrdRegistro->horizontalHeader()->setStretchLastSection(true);
    connect(BtnReversar, &QPushButton::clicked, this,
            [this] { framework::Guarded(this, [this] { BtnReversarClick(); }); });
    connect(GrdRegistro, &QTableWidget::itemSelectionChanged, this,
            [this] { BtnReversar->setEnabled(GrdRegistro->currentRow() >= 0); });
    // Comes last because it uses the widget pointers and column count set above; an exception from
    // it leaves the constructor.
    Cargar();
}

TFrmRgIncos::~TFrmRgIncos() = default;

void TFrmRgIncos::Cargar() {
    const bool oneDate = ChkFecha->isChecked();
    // With the box unchecked, nullopt asks for the company's exports without a date filter.
    m_entries = m_exports.History(m_company, oneDate ? std::optional(m_processDate) : std::nullopt);
    // Puts the newest first, as the label below says, which depends on History returning the
    // oldest first.
    std::reverse(m_entries.begin(), m_entries.end());
    GrdRegistro->clearSelection();
    GrdRegistro->setRowCount(int(m_entries.size()));
    for (int row = 0; row < int(m_entries.size()); ++row) {
        const ExportRecord& r = m_entries[size_t(row)];
        const QString cells[] = {QString::number(r.number),
                                 DateText(r.processDate),
                                 util::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), r.started),
                                 QDir::toNativeSeparators(r.file),
                                 QString::number(r.lines),
                                 r.debits,
                                 r.credits,
                                 r.user,
                                 r.machine,
                                 StateCell(r)};
        for (int column = 0; column < int(kHeaders.size()); ++column) {
            // Right-aligns Nro (0) and Líneas, Débitos and Créditos (4 to 6); moving a column
            // means changing these indexes too.
            const bool number = column == 0 || (column >= 4 && column <= 6);
            GrdRegistro->setItem(row, column, Cell(cells[column], number));
        }
    }
    GrdRegistro->resizeColumnsToContents();
    const QString which = oneDate ? QStringLiteral("la empresa %1 del %2").arg(m_company).arg(DateText(m_processDate))
                                  : QStringLiteral("la empresa %1").arg(m_company);
    LblRegistro->setText(m_entries.empty()
                             ? QStringLiteral("No hay exportaciones de %1 en el registro.").arg(which)
                             : QStringLiteral("Exportaciones de %1, la más reciente primero (%2). Elija una "
                                              "exportación escrita para reversar su archivo.")
                                   .arg(which)
                                   .arg(m_entries.size()));
    // Must stay after the reload: clearing the selection can fire itemSelectionChanged while a
    // current row remains, which would enable the button with nothing selected.
    BtnReversar->setEnabled(false);
}

void TFrmRgIncos::BtnReversarClick() {
    const int row = GrdRegistro->currentRow();
    if (row < 0 || row >= int(m_entries.size()))
        throw util::Exception(QStringLiteral("Elija la exportación que desea reversar."));
    // A copy, not a reference, because Cargar replaces the contents of m_entries.
    const ExportRecord entry = m_entries[size_t(row)];
    // A reversal is a file for the ledger: nothing is written on one click.
    if (!framework::Application().AskYesNo(
            QStringLiteral("¿Reversar la exportación %1 del %2, archivo %3? Se escribirá %4.")
                .arg(entry.number)
                .arg(DateText(entry.processDate), QDir::toNativeSeparators(entry.file),
                     QDir::toNativeSeparators(ReversalPath(entry.file))),
            this))
        return;
    ReversalResult result;
    try {
        // The first attempt passes false, so an entry already reversed raises EAlreadyReversed;
        // only after a second yes is it repeated with true. Other exceptions leave the method
        // before the reload and the message.
        result = ReverseEntry(m_exports, entry, false, Usuario);
    } catch (const EAlreadyReversed& e) {
        if (!framework::Application().AskYesNo(e.Message() + QStringLiteral(" ¿Reversarla otra vez?"), this)) return;
        result = ReverseEntry(m_exports, entry, true, Usuario);
    }
    Cargar();
    framework::Application().ShowMessage(ReversalText(result), this);
}

}  // namespace zelvar::interface
