#pragma once
// A data grid over the dataset of a data source: one column per field the form lists, in
// its order, titled with the field labels. The grid shows the rows its dataset has fetched
// and has the rest fetched a slice at a time while the user reads the first ones, so a
// grid over a million rows opens at once; keys and the scroll bar that go past the rows
// fetched so far fetch what they need first.
#include "framework/FrameworkExport.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <vector>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::framework {

class TDataSource;

struct TColumn {
    QString FieldName;
    QString Title;  // the field's label when empty
};

class ZELVAR_FRAMEWORK_EXPORT TDBGridColumns {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    const TColumn& operator[](int index) const;
    void Add(const QString& fieldName, const QString& title = {});
    void Clear() { m_items.clear(); }

private:
    std::vector<TColumn> m_items;
};

// The table model of the grid; public for the grid's tests and benchmark.
class ZELVAR_FRAMEWORK_EXPORT DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatch = 2048;  // rows a fetch asks for

    explicit DataSetTableModel(QObject* parent = nullptr);
    ~DataSetTableModel() override;

    // Columns: the listed fields, or every visible field of the dataset without a list.
    void SetSource(data::TDataSet* dataSet, const TDBGridColumns* columns);
    // The dataset changed its rows or structure.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The dataset's field index shown in a column; -1 when the field is not in it.
    int FieldIndex(int column) const;
    data::TDataSet* DataSet() const { return m_dataSet; }

    // What a fetch raised (the dataset is closed by then); the event loop cannot carry it.
    std::function<void()> OnFetchError;

signals:
    // Rows arrived, or the last of them did: the grid keeps fetching while more are due.
    void RowsFetched();

private:
    void Unsubscribe();
    void RowsAppended();

    data::TDataSet* m_dataSet = nullptr;
    const TDBGridColumns* m_columns = nullptr;
    int m_subscription = 0;
    std::vector<int> m_fields;      // field index per column
    std::vector<QString> m_titles;  // header per column
    std::vector<bool> m_numeric;
    int m_rows = 0;  // rows the view was told of
};

class ZELVAR_FRAMEWORK_EXPORT TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* dataSource);
    // Set before the dataset opens, or call Refresh after changing them.
    TDBGridColumns& Columns() { return m_columns; }
    const TDBGridColumns& Columns() const { return m_columns; }
    void Refresh();

    DataSetTableModel& Model() { return m_model; }

    // Fetching in the background stops while paused (a run that needs the machine);
    // keys and the scroll bar still fetch what they need.
    void SetFetchPaused(bool paused);
    // Whether rows of the dataset are still being fetched.
    bool Fetching() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void Rebind();
    void SizeColumns();
    void ScheduleFetch();
    void FetchSlice();
    // Fetches with the wait cursor until row (0-based) is there or the result ends.
    void FetchUntil(int row);

    TDataSource* m_dataSource = nullptr;
    TDBGridColumns m_columns;
    DataSetTableModel m_model;
    QTimer m_fetchTimer;
    bool m_fetchPaused = false;
    int m_sliceRows = DataSetTableModel::kBatch;  // rows a slice of background fetching asks for
};

}  // namespace zelvar::framework
