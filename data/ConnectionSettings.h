#pragma once
// Where a connection goes: kind, database, server and user. The password is supplied at
// run time from the session; it is never written to settings, logs or messages.
#include "data/DriverKind.h"

#include <QString>
#include <utility>
#include <vector>

namespace zelvar::data {

// Driver kinds as the suite names them.
inline constexpr DriverKind kDriverSQLite = DriverKind::SQLite;
inline constexpr DriverKind kDriverPostgreSQL = DriverKind::PostgreSQL;
inline constexpr DriverKind kDriverSqlServer = DriverKind::SqlServer;
inline constexpr DriverKind kDriverOracle = DriverKind::Oracle;

struct ConnectionParams {
    DriverKind DriverID = kDriverSQLite;
    QString Database;  // SQLite: file path; others: database name
    QString Host;
    int Port = 0;  // 0: the driver's default
    QString UserName;
    QString Password;    // run-time only
    QString OdbcDriver;  // MSSQL: ODBC driver name; empty for the default
    QString Schema;      // PG: the schema searched first (search_path)
    // Server connections, in seconds; 0 for the defaults of ServerWatch.h, -1 for no read
    // limit. URL options connect_timeout= and timeout=, alias keys ConnectTimeout, Timeout.
    int ConnectTimeout = 0;
    int ReadTimeout = 0;
    // PG: settings the server gives the connection from its start ({"role", "ana"}), as
    // "-c name=value" options.
    std::vector<std::pair<QString, QString>> StartupSettings;

    // "PG postgres@127.0.0.1:54329/zelvar": never the password.
    QString Describe() const;
};

// <suite root>/Version/Conexiones.ini
QString DefaultAliasFile();

// Reads the alias's section (Driver, Database, Host, Port, OdbcDriver, Schema) from the INI
// file; user and password stay empty. A missing file or section, or a section that
// holds a password, raises EDatabaseError.
// A relative SQLite database path is taken relative to the suite root.
ConnectionParams LoadConnectionAlias(const QString& alias, const QString& iniPath = DefaultAliasFile());

// sqlite:PATH, postgresql://user@host:port/dbname, mssql://user@host:port/dbname
// (also oracle://...). A password inside the URL is refused with an error that does not
// repeat it; malformed URLs raise EDatabaseError.
ConnectionParams ParseConnectionUrl(const QString& url);

}  // namespace zelvar::data
