#pragma once
// Binds controls (grids) to a dataset; the controls follow when the dataset changes.
#include "framework/FrameworkExport.h"

#include <QObject>
#include <QString>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::framework {

class ZELVAR_FRAMEWORK_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(const QString& name = {}, QObject* parent = nullptr);

    data::TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(data::TDataSet* dataSet);

signals:
    void DataSetChanged();

private:
    data::TDataSet* m_dataSet = nullptr;
};

}  // namespace zelvar::framework
