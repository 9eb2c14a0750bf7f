#pragma once
// The connection of a form to the module's application server: whatever server object
// it is given (the in-process one of server/ConnectInProcess, or a remote one).
#include "data/IAppServer.h"

#include <QString>
#include <memory>
#include <vector>

namespace zelvar::data {

class SDatabase;

class SDCOMConnection {
public:
    explicit SDCOMConnection(QString name = {});
    ~SDCOMConnection();

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& ServerGUID() const { return m_serverGuid; }
    void SetServerGUID(const QString& guid) { m_serverGuid = guid; }
    const QString& ServerName() const { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name; }

    void SetAppServer(std::shared_ptr<IAppServer> server) { m_server = std::move(server); }
    bool Connected() const { return m_server != nullptr; }
    void Close() { m_server.reset(); }

    // The server object; raises EDatabaseError when none is connected.
    IAppServer& AppServer() const;
    util::Variant CallMethod(const QString& methodName, std::vector<util::Variant>& args) const {
        return AppServer().CallMethod(methodName, args);
    }

private:
    QString m_name;
    QString m_serverGuid;
    QString m_serverName;
    std::shared_ptr<IAppServer> m_server;
};

}  // namespace zelvar::data
