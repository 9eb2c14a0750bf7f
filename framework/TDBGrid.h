#pragma once
// A data grid over the dataset of a data source: one column per field the form lists, in
// its order, titled with the field labels. Rows are read from the dataset as they come
// into view and fetched in batches, so a grid over a million rows opens at once.
#include "framework/FrameworkExport.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>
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
    static constexpr int kBatch = 1024;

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

private:
    void Unsubscribe();
    int Available() const;

    data::TDataSet* m_dataSet = nullptr;
    const TDBGridColumns* m_columns = nullptr;
    int m_subscription = 0;
    std::vector<int> m_fields;      // field index per column
    std::vector<QString> m_titles;  // header per column
    std::vector<bool> m_numeric;
    int m_fetched = 0;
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

private:
    void Rebind();
    void SizeColumns();

    TDataSource* m_dataSource = nullptr;
    TDBGridColumns m_columns;
    DataSetTableModel m_model;
};

}  // namespace zelvar::framework
