/*
 * Opens a client dataset from the first source that is set: a packet parked by SetData, the local
 * provider, then the remote server. SetXMLData and CreateDataSet go through SetData, which leaves
 * the packet in m_pending for DoOpen to pick up. When a packet size is set, the remote rows arrive
 * in parts through m_cursor, which lives from DoOpen until its last row is fetched or the dataset
 * closes.
 */
#include "data/SClientDataSet.h"

#include "data/DataErrors.h"
#include "data/DataPacketXml.h"
#include "data/RecordCursor.h"
#include "data/SDCOMConnection.h"
#include "data/SProvider.h"
#include "data/SqlText.h"

#include <optional>

namespace zelvar::data {

SClientDataSet::SClientDataSet(QString name) : TDataSet(std::move(name)) {
    m_sql.SetOnChange([this] {
        // SetCommandText fills the lines itself; taking their joined text back here would add a CR
        // LF to the text just assigned.
        if (m_syncingSql) return;
        m_commandText = m_sql.Text();
        m_paramsStale = true;
    });
}

SClientDataSet::~SClientDataSet() = default;

void SClientDataSet::SetCommandText(const QString& text) {
    m_commandText = text;
    m_syncingSql = true;
    m_sql.SetText(text);
    m_syncingSql = false;
    m_paramsStale = true;
}

TParams& SClientDataSet::Params() {
    if (m_paramsStale) {
        m_params.Rebuild(ParameterNames(m_commandText));
        m_paramsStale = false;
    }
    return m_params;
}

void SClientDataSet::DoOpen() {
    if (m_hasPending) {
        // The pending packet is cleared before Attach, so one that Attach refuses is not tried
        // again at the next opening.
        m_hasPending = false;
        DataPacket packet = std::move(m_pending);
        m_pending = DataPacket();
        Attach(std::move(packet));
        return;
    }
    if (m_provider) {
        Attach(m_provider->GetRecords(m_commandText, Params()));
        return;
    }
    if (!m_remoteServer || m_providerName.isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("%1: falta el proveedor de datos o el paquete de datos").arg(Name()));
    if (m_packetRecords <= 0) {
        Attach(m_remoteServer->AppServer().GetRecords(m_providerName, m_commandText, Params()));
        return;
    }
    std::unique_ptr<RecordCursor> cursor =
        m_remoteServer->AppServer().OpenRecords(m_providerName, m_commandText, Params());
    Attach(cursor->Fetch(m_packetRecords));
    // HasMoreToFetch reads a non-null m_cursor as rows still to come, so an exhausted cursor must
    // not be kept.
    if (!cursor->AtEnd()) m_cursor = std::move(cursor);
}

void SClientDataSet::DoClose() {
    m_cursor.reset();
}

void SClientDataSet::DoFetchMore(int maxRows) {
    if (!m_cursor) return;
    DataPacket packet = m_cursor->Fetch(maxRows);
    if (m_cursor->AtEnd()) m_cursor.reset();
    AttachMore(std::move(packet));
}

void SClientDataSet::CreateDataSet() {
    if (FieldDefs().IsEmpty())
        detail::ThrowDatabaseError(QStringLiteral("%1: falta la definición de los campos").arg(Name()));
    Close();
    DataPacket packet;
    packet.Fields = FieldDefs();
    packet.Rows = MakeRowSet(packet.Fields);
    SetData(std::move(packet));
}

void SClientDataSet::SetData(DataPacket packet) {
    // A packet that does not fit the persistent fields puts the old content back.
    std::optional<DataPacket> previous;
    int recNo = 0;
    if (Active()) {
        // The position has to be read before Detach takes the rows away.
        recNo = RecNo();
        previous = Detach();
    }
    m_pending = std::move(packet);
    m_hasPending = true;
    try {
        Open();
    } catch (...) {
        m_hasPending = false;
        m_pending = DataPacket();
        if (previous) {
            m_pending = std::move(*previous);
            m_hasPending = true;
            // The old content returns by the same path as a new packet, then the old position if
            // it still exists; the caller still gets the first exception.
            Open();
            if (recNo > 0 && recNo <= RecordCount()) SetRecNo(recNo);
        }
        throw;
    }
}

QString SClientDataSet::XMLData() const {
    return WriteXmlDataPacket(Packet());
}

void SClientDataSet::SetXMLData(const QString& xml) {
    // Read first: a malformed packet must leave the dataset as it was.
    DataPacket packet = ReadXmlDataPacket(xml);
    SetData(std::move(packet));
}

}  // namespace zelvar::data
