#pragma once
// How the loaded module reaches its data, as the session's protocol (gStProtocolo) says:
//
//   ""  or "LOCAL"  the application server runs inside the module, on a direct connection
//                   to the database of gStAliasCnx (a connection alias of Conexiones.ini,
//                   or a database URL) as user gStParUsu with password gStParPas;
//   "HTTP"          the application server zelvar-appserver at gStParSrv
//                   (http://HOST:PORT), signed in as gStParUsu with gStParPas for the
//                   session's company.
//
// Either way the base form's DCOMCnction is connected to that server, and the library's
// own connection DBGnLibre gets the session's database parameters (it opens when first
// used), so that sequence numbers, flags and the error log work inside the module.
#include "data/ConnectionSettings.h"

#include <QString>
#include <memory>

namespace zelvar::data {
class SDatabase;
class SDCOMConnection;
}  // namespace zelvar::data

namespace zelvar::module {

// The protocol named by the session, upper-cased and trimmed ("" reads as "LOCAL").
QString SessionProtocol();

// The database of the session: the alias (or URL) gStAliasCnx with the session's user and
// password. An unknown alias, a malformed URL or an empty alias raises EDatabaseError.
data::ConnectionParams SessionDatabaseParams();

class SessionConnection {
public:
    SessionConnection();
    ~SessionConnection();
    SessionConnection(const SessionConnection&) = delete;
    SessionConnection& operator=(const SessionConnection&) = delete;

    // Connects dcom and gives libraryDb its parameters. Failures raise EDatabaseError
    // with a Spanish message (never the password).
    void Connect(data::SDCOMConnection& dcom, data::SDatabase& libraryDb);

private:
    std::unique_ptr<data::SDatabase> m_database;  // the in-process server's connection
};

}  // namespace zelvar::module
