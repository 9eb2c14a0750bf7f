/*
 * Shows a dataset's rows in a Qt table view while the rest of the result is still being read. The
 * model subscribes to the dataset: appended rows become row insertions, other changes except
 * cursor moves rebuild columns and rows. Both paths end in RowsFetched, on which the grid starts a
 * zero-delay timer; the timer fetches one short slice and schedules the next until nothing is left
 * or fetching is paused. Keys and the scroll bar that go past the fetched rows fetch at once from
 * the same dataset.
 */
#include "framework/TDBGrid.h"

#include "data/TDataSet.h"
#include "framework/TApplication.h"
#include "framework/TDataSource.h"
#include "util/Exceptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

namespace zelvar::framework {

// The reference points into the vector, so it holds only until the next Add or Clear.
const TColumn& TDBGridColumns::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw util::EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

void TDBGridColumns::Add(const QString& fieldName, const QString& title) {
    m_items.push_back({fieldName, title});
}

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The dataset's callback captures this model, so the subscription must end before the model does.
DataSetTableModel::~DataSetTableModel() {
    Unsubscribe();
}

// Zero stands for no subscription, which makes a second call harmless. The dataset is reached
// through a plain pointer and must still exist here.
void DataSetTableModel::Unsubscribe() {
    if (m_dataSet && m_subscription) m_dataSet->Unsubscribe(m_subscription);
    m_subscription = 0;
}

void DataSetTableModel::SetSource(data::TDataSet* dataSet, const TDBGridColumns* columns) {
    // Must come before m_dataSet changes: the subscription number belongs to the old dataset.
    Unsubscribe();
    m_dataSet = dataSet;
    // Kept by pointer, not copied: the list must outlive its use here, and edits to it show at the
    // next Reload.
    m_columns = columns;
    if (m_dataSet)
        m_subscription = m_dataSet->Subscribe([this](data::TDataSet&, data::TDataSetEvent event) {
            // The cursor moving changes nothing the grid shows.
            if (event == data::TDataSetEvent::Scrolled) return;
            // FetchEnded takes the same path because the grid must hear that fetching is over even
            // when no row came with it.
            if (event == data::TDataSetEvent::RowsAppended || event == data::TDataSetEvent::FetchEnded)
                RowsAppended();
            else
                Reload();
        });
    Reload();
}

// Rebuilds the three per-column vectors, which stay parallel, and the row count inside one model
// reset, so the view never sees a mix of old and new structure.
void DataSetTableModel::Reload() {
    beginResetModel();
    m_fields.clear();
    m_titles.clear();
    m_numeric.clear();
    m_rows = 0;
    if (m_dataSet && m_dataSet->Active()) {
        const data::TFields& fields = m_dataSet->Fields();
        auto add = [&](const data::TField* field, const QString& title) {
            // A listed field that the dataset lacks keeps its column with index -1, and its cells
            // stay empty.
            m_fields.push_back(field ? field->Index() : -1);
            m_titles.push_back(!title.isEmpty() ? title : field ? field->DisplayLabel() : QString());
            m_numeric.push_back(field &&
                                (data::IsIntegerType(field->DataType()) || data::IsFloatType(field->DataType())));
        };
        if (m_columns && m_columns->Count() > 0) {
            for (int c = 0; c < m_columns->Count(); ++c) {
                const TColumn& column = (*m_columns)[c];
                const data::TField* field = fields.FindField(column.FieldName);
                // With neither title nor field there is no label to fall back on, so the field
                // name becomes the header.
                add(field, column.Title.isEmpty() && !field ? column.FieldName : column.Title);
            }
        } else {
            // Hidden fields are skipped, so column and field index can differ: with field 1 of 0,
            // 1, 2 hidden, m_fields is {0, 2} and column 1 shows field 2.
            for (int f = 0; f < fields.Count(); ++f)
                if (fields[f].Visible()) add(&fields[f], QString());
        }
        m_rows = m_dataSet->FetchedCount();
    } else if (m_columns) {
        // A closed dataset still shows its columns, titled by the field names.
        for (int c = 0; c < m_columns->Count(); ++c) {
            const TColumn& column = (*m_columns)[c];
            const data::TFieldDef* def = m_dataSet ? m_dataSet->FieldDefs().Find(column.FieldName) : nullptr;
            m_fields.push_back(-1);
            m_titles.push_back(!column.Title.isEmpty()               ? column.Title
                               : def && !def->DisplayLabel.isEmpty() ? def->DisplayLabel
                                                                     : column.FieldName);
            m_numeric.push_back(false);
        }
    }
    endResetModel();
    // Sent after the reset has ended, so the columns are already sized when the grid schedules its
    // next fetch.
    emit RowsFetched();
}

void DataSetTableModel::RowsAppended() {
    const int now = m_dataSet && m_dataSet->Active() ? m_dataSet->FetchedCount() : 0;
    // Fewer rows than the view knows, or no columns yet, cannot be expressed as an insertion.
    if (now < m_rows || m_fields.empty()) {
        Reload();
        return;
    }
    if (now > m_rows) {
        // The last row is inclusive: going from 2048 to 4096 rows announces 2048 to 4095. m_rows
        // may change only between the begin and end calls.
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
    emit RowsFetched();
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

int DataSetTableModel::FieldIndex(int column) const {
    return column >= 0 && column < columnCount() ? m_fields[size_t(column)] : -1;
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_dataSet || !m_dataSet->Active()) return {};
    const int field = FieldIndex(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(m_numeric[size_t(index.column())] ? Qt::AlignRight | Qt::AlignVCenter
                                                                                   : Qt::AlignLeft | Qt::AlignVCenter));
    // Checked against the dataset's own count, not m_rows, since the view may ask for a cell
    // before the model has caught up with a change.
    if (role != Qt::DisplayRole || field < 0 || index.row() >= m_dataSet->FetchedCount()) return {};
    return m_dataSet->CellText(index.row(), field);
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_titles[size_t(section)];
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
}

bool DataSetTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_dataSet && !m_dataSet->AllFetched();
}

// Qt's views call this themselves when they need more rows. An exception stops here and goes to
// OnFetchError.
void DataSetTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !m_dataSet) return;
    try {
        m_dataSet->FetchMore(kBatch);  // the rows come through RowsAppended
    } catch (...) {
        if (OnFetchError) OnFetchError();
    }
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    // Has to precede the selection connection below, as the view gets its selection model from
    // this call.
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // Every row the same height, so the view never measures the rows one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { SizeColumns(); });
    // Data-aware: the row the user selects is the dataset's current record.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        data::TDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
        if (!ds || !ds->Active() || !current.isValid() || current.row() >= ds->FetchedCount()) return;
        // Rows count from 0 and records from 1, so row 0 is record 1. A record that is already
        // current is not set again.
        if (ds->RecNo() != current.row() + 1) Guarded(this, [&] { ds->SetRecNo(current.row() + 1); });
    });
    m_model.OnFetchError = [this] { Application().HandleException(this); };
    m_fetchTimer.setSingleShot(true);
    // An interval of zero fires once pending events are handled, which lets input and painting in
    // between slices.
    m_fetchTimer.setInterval(0);
    connect(&m_fetchTimer, &QTimer::timeout, this, [this] { FetchSlice(); });
    connect(&m_model, &DataSetTableModel::RowsFetched, this, [this] { ScheduleFetch(); });
    // The scroll bar dragged or sent to its end means the end of the result.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        if (verticalScrollBar()->value() == verticalScrollBar()->maximum()) FetchUntil(-1);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderToMaximum) FetchUntil(-1);
    });
}

// Tells whether rows are still due, so it stays true while background fetching is paused.
bool TDBGrid::Fetching() const {
    return m_model.canFetchMore({});
}

void TDBGrid::SetFetchPaused(bool paused) {
    m_fetchPaused = paused;
    ScheduleFetch();
}

// Can be called at any time and repeatedly: it brings timer and busy cursor in line with the
// current state, starting or stopping both.
void TDBGrid::ScheduleFetch() {
    if (Fetching() && !m_fetchPaused) {
        viewport()->setCursor(Qt::BusyCursor);
        if (!m_fetchTimer.isActive()) m_fetchTimer.start();
    } else {
        m_fetchTimer.stop();
        viewport()->unsetCursor();
    }
}

void TDBGrid::FetchSlice() {
    // A slice short enough that typing and scrolling stay smooth in between, in one fetch
    // as far as it goes, so the rows are announced once a slice.
    constexpr qint64 kSliceMs = 20;
    data::TDataSet* ds = m_model.DataSet();
    QElapsedTimer clock;
    clock.start();
    try {
        while (ds && !m_fetchPaused && !ds->AllFetched() && clock.elapsed() < kSliceMs) {
            QElapsedTimer one;
            one.start();
            ds->FetchMore(m_sliceRows);
            const qint64 ms = one.elapsed();
            // Adapts the request to the dataset's speed: under 10 ms doubles it, over 30 ms halves
            // it, anything between keeps it. From 2048 rows it can grow to 65536 or shrink to 512,
            // and the size carries over to the next slice.
            if (ms < kSliceMs / 2)
                m_sliceRows = std::min(m_sliceRows * 2, 65536);
            else if (ms > kSliceMs * 3 / 2)
                m_sliceRows = std::max(m_sliceRows / 2, DataSetTableModel::kBatch / 4);
        }
    } catch (...) {
        Application().HandleException(this);
    }
    ScheduleFetch();
}

// A negative row means the whole result. Returns without touching the cursor when the row is
// already there.
void TDBGrid::FetchUntil(int row) {
    data::TDataSet* ds = m_model.DataSet();
    if (!ds || ds->AllFetched() || (row >= 0 && row < ds->FetchedCount())) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (row < 0)
            ds->FetchAll();
        else
            while (!ds->AllFetched() && ds->FetchedCount() <= row)
                ds->FetchMore(std::max(DataSetTableModel::kBatch, row + 1 - ds->FetchedCount()));
    } catch (...) {
        // Restored before the message is shown, so the box does not appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        Application().HandleException(this);
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Fetches before the base class computes the target, because that stops at the last row the model
// has. Without a current row the count starts from row 0.
QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const int current = std::max(0, currentIndex().row());
    const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
    switch (cursorAction) {
        case MoveEnd:
            if (modifiers & Qt::ControlModifier) FetchUntil(-1);
            break;
        case MovePageDown:
            // Two pages ahead leaves rows below the new position: at row 10 with 20 rows a page,
            // row 50 is fetched.
            FetchUntil(current + 2 * page);
            break;
        case MoveDown:
        case MoveNext:
            FetchUntil(current + 1);
            break;
        default:
            break;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

// Accepts nullptr to detach. The old source's connections go first, so it can no longer rebind
// this grid; the direct Rebind is needed because the signal covers later changes only.
void TDBGrid::SetDataSource(TDataSource* dataSource) {
    if (m_dataSource) disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    if (m_dataSource) connect(m_dataSource, &TDataSource::DataSetChanged, this, [this] { Rebind(); });
    Rebind();
}

void TDBGrid::Rebind() {
    m_model.SetSource(m_dataSource ? m_dataSource->DataSet() : nullptr, &m_columns);
}

void TDBGrid::Refresh() {
    m_model.Reload();
}

// Runs after every model reset, so widths the user dragged are lost then.
void TDBGrid::SizeColumns() {
    const QFontMetrics fm = horizontalHeader()->fontMetrics();
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    data::TDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        int width = fm.horizontalAdvance(m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 16;
        const int field = m_model.FieldIndex(c);
        if (ds && ds->Active() && field >= 0) {
            const data::TField& f = ds->Fields()[field];
            // Text counts at most 30 characters, other types 12. At 7 pixels a digit, a text field
            // of size 50 gets 30 * 7 + 12 = 222 pixels, unless its header is wider; 260 is the
            // limit for both.
            const int chars = data::IsStringType(f.DataType()) ? std::min(f.Size(), 30) : 12;
            width = std::max(width, chars * charWidth + 12);
        }
        setColumnWidth(c, std::min(width, 260));
    }
}

}  // namespace zelvar::framework
