#pragma once
// Exposes an SQuery to client datasets: runs it with the client's command text (when
// allowed) and parameters, bound by name, and returns its rows.
#include "data/DataPacket.h"
#include "data/TParam.h"

#include <QString>

namespace zelvar::data {

class SQuery;

class SProvider {
public:
    explicit SProvider(QString name = {}, SQuery* dataSet = nullptr);

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    SQuery* DataSet() const { return m_dataSet; }
    void SetDataSet(SQuery* dataSet) { m_dataSet = dataSet; }
    // When false the query's own statement runs whatever the client sends.
    bool AllowCommandText() const { return m_allowCommandText; }
    void SetAllowCommandText(bool value) { m_allowCommandText = value; }

    // Parameters of the query that the client does not send stay null. No DataSet, or a
    // failure of the query, raises EDatabaseError.
    DataPacket GetRecords(const QString& commandText, const TParams& params);

private:
    QString m_name;
    SQuery* m_dataSet = nullptr;
    bool m_allowCommandText = true;
};

}  // namespace zelvar::data
