#pragma once
// The application server inside the module's process: a table of providers and methods
// run on one direct connection. A server executable hosts the same table.
#include "data/IAppServer.h"

#include <QString>
#include <functional>
#include <map>

namespace zelvar::data {

class SDatabase;

using ProviderFunction = std::function<DataPacket(const QString& commandText, const TParams& params)>;
using CursorFunction = std::function<std::unique_ptr<RecordCursor>(const QString& commandText, const TParams& params)>;
using MethodFunction = std::function<util::Variant(std::vector<util::Variant>& args)>;

class InProcessAppServer : public IAppServer {
public:
    // Serves what is registered on it, on db, which must outlive the server; the table
    // starts empty (the module's services register themselves from server/).
    explicit InProcessAppServer(SDatabase& db);

    SDatabase& Database() const { return m_db; }
    void RegisterProvider(const QString& name, ProviderFunction provider);  // names case-insensitive
    void RegisterMethod(const QString& name, MethodFunction method);
    // How a provider hands its rows out a packet at a time; without it OpenRecords hands
    // the provider's rows out whole.
    void RegisterCursor(const QString& name, CursorFunction cursor);

    DataPacket GetRecords(const QString& providerName, const QString& commandText, const TParams& params) override;
    std::unique_ptr<RecordCursor> OpenRecords(const QString& providerName, const QString& commandText,
                                              const TParams& params) override;
    util::Variant CallMethod(const QString& methodName, std::vector<util::Variant>& args) override;
    QStringList ProviderNames() const override;
    QStringList MethodNames() const override;

private:
    SDatabase& m_db;
    std::map<QString, std::pair<QString, ProviderFunction>> m_providers;  // by upper-case name
    std::map<QString, CursorFunction> m_cursors;                          // by upper-case provider name
    std::map<QString, std::pair<QString, MethodFunction>> m_methods;
};

}  // namespace zelvar::data
