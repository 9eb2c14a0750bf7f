#pragma once
// A dataset fed by a named provider of the application server (RemoteServer +
// ProviderName), by a local SProvider, or filled locally (CreateDataSet, XMLData).
#include "data/TDataSet.h"
#include "data/TParam.h"
#include "data/TSqlStrings.h"

#include <cstdint>
#include <memory>

namespace zelvar::data {

class RecordCursor;
class SDCOMConnection;
class SProvider;

class SClientDataSet : public TDataSet {
public:
    explicit SClientDataSet(QString name = {});
    ~SClientDataSet() override;

    SDCOMConnection* RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(SDCOMConnection* server) { m_remoteServer = server; }
    const QString& ProviderName() const { return m_providerName; }
    void SetProviderName(const QString& name) { m_providerName = name; }
    // A provider in this process; used instead of the remote server when set.
    SProvider* Provider() const { return m_provider; }
    void SetProvider(SProvider* provider) { m_provider = provider; }

    // The statement sent to the provider. CommandText and SQL are two views of it:
    // setting the lines sets CommandText to their joined text (CR LF after each line).
    const QString& CommandText() const { return m_commandText; }
    void SetCommandText(const QString& text);
    TSqlStrings& SQL() { return m_sql; }

    // Parameters are re-read from the command text on every change, keeping the values
    // of parameters whose name stays.
    TParams& Params();
    TParam& ParamByName(const QString& name) { return Params().ParamByName(name); }

    // An empty in-memory dataset from FieldDefs; no definitions raises EDatabaseError.
    void CreateDataSet();

    // The content in the platform's XML data-packet format. Setting it replaces the
    // structure and rows and leaves the dataset open on its first record; a malformed
    // packet raises EDatabaseError and leaves the dataset as it was.
    QString XMLData() const;
    void SetXMLData(const QString& xml);
    // The same, by value.
    DataPacket Data() const { return Packet(); }
    void SetData(DataPacket packet);

    // Rows read from the remote server at Open: all of them (-1, the default), or the
    // first N, the rest fetched as they are needed (FetchMore, or whatever needs them).
    int PacketRecords() const { return m_packetRecords; }
    void SetPacketRecords(int rows) { m_packetRecords = rows > 0 ? rows : -1; }

    int16_t Company() const { return m_company; }
    void SetCompany(int16_t company) { m_company = company; }
    bool SAuditFields() const { return m_auditFields; }
    void SetSAuditFields(bool value) { m_auditFields = value; }

protected:
    void DoOpen() override;
    void DoClose() override;
    bool HasMoreToFetch() const override { return m_cursor != nullptr; }
    void DoFetchMore(int maxRows) override;

private:
    SDCOMConnection* m_remoteServer = nullptr;
    SProvider* m_provider = nullptr;
    QString m_providerName;
    QString m_commandText;
    TSqlStrings m_sql;
    bool m_syncingSql = false;
    TParams m_params;
    bool m_paramsStale = false;
    DataPacket m_pending;  // set by SetData/SetXMLData for DoOpen
    bool m_hasPending = false;
    int m_packetRecords = -1;
    std::unique_ptr<RecordCursor> m_cursor;  // the rest of a paged result
    int16_t m_company = 0;
    bool m_auditFields = false;
};

}  // namespace zelvar::data
