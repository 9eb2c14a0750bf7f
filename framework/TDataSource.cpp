/*
 * Holds a plain pointer to a dataset and emits its signal only when a different one is set.
 */
#include "framework/TDataSource.h"

namespace zelvar::framework {

TDataSource::TDataSource(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

void TDataSource::SetDataSet(data::TDataSet* dataSet) {
    if (m_dataSet == dataSet) return;
    m_dataSet = dataSet;
    emit DataSetChanged();
}

}  // namespace zelvar::framework
