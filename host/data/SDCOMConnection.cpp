/*
 * Keeps the application server that AppServer() hands out. A server must be set first, as
 * UseInProcessServer does; until then AppServer() raises a database error naming the connection.
 */
#include "host/data/SDCOMConnection.h"

#include "host/data/DataErrors.h"
#include "host/data/InProcessAppServer.h"

namespace zelvar::data {

SDCOMConnection::SDCOMConnection(QString name) : m_name(std::move(name)) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::UseInProcessServer(SDatabase& db) { m_server = std::make_shared<InProcessAppServer>(db); }

IAppServer& SDCOMConnection::AppServer() const {
    if (!m_server)
        detail::ThrowDatabaseError(QStringLiteral("%1: Not connected to the application server %2").arg(m_name, m_serverName));
    return *m_server;
}

}  // namespace zelvar::data
