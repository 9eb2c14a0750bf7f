/*
 * Hands out the held application server by reference, or raises an error naming both the
 * connection and the server when none is set.
 */
#include "data/SDCOMConnection.h"

#include "data/DataErrors.h"

namespace zelvar::data {

SDCOMConnection::SDCOMConnection(QString name) : m_name(std::move(name)) {}

SDCOMConnection::~SDCOMConnection() = default;

IAppServer& SDCOMConnection::AppServer() const {
    if (!m_server)
        detail::ThrowDatabaseError(
            QStringLiteral("%1: no hay conexión con el servidor de aplicaciones %2").arg(m_name, m_serverName));
    return *m_server;
}

}  // namespace zelvar::data
