/*
 * Answers a client's request by running the attached SQuery and handing over its rows as a packet.
 */
#include "data/SProvider.h"

#include "data/DataErrors.h"
#include "data/SQuery.h"

namespace zelvar::data {

SProvider::SProvider(QString name, SQuery* dataSet) : m_name(std::move(name)), m_dataSet(dataSet) {}

DataPacket SProvider::GetRecords(const QString& commandText, const TParams& params) {
    if (!m_dataSet) detail::ThrowDatabaseError(QStringLiteral("%1: falta el conjunto de datos (DataSet)").arg(m_name));
    SQuery& q = *m_dataSet;
    q.Close();
    if (m_allowCommandText && !commandText.trimmed().isEmpty()) q.SetSQLText(commandText);
    // Taken after the text is set, so the names are those of the statement about to run.
    TParams& own = q.Params();
    for (int i = 0; i < own.Count(); ++i) {
        TParam& p = own[i];
        if (const TParam* sent = params.FindParam(p.Name())) {
            // The assignment overwrites the name too, so the query's own spelling is saved and put
            // back.
            const QString name = p.Name();
            p = *sent;
            p.SetName(name);
        } else {
            p.Clear();
        }
    }
    return q.OpenPacket();
}

}  // namespace zelvar::data
