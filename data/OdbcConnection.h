#pragma once
// What a SQL Server connection through ODBC adds to the others: the driver manager's
// options and a failed connection told in the user's words.
#include "data/ConnectionSettings.h"

#include <QString>

namespace zelvar::data::detail {

// The ODBC driver named in the connection, else the default.
QString OdbcDriverName(const ConnectionParams& params);

// Qt's ODBC connect options: the login waits at most the connection's connect timeout, where
// the driver honours SQL_ATTR_LOGIN_TIMEOUT (FreeTDS 1.3 still waits on a server that takes
// the connection and never answers).
QString OdbcConnectOptions(const ConnectionParams& params);

// Why the connection failed, in Spanish, followed by the driver's own text: the ODBC
// driver is not installed, the server refused the login, or no server answered.
QString OdbcConnectFailure(const ConnectionParams& params, const QString& driverText);

}  // namespace zelvar::data::detail
