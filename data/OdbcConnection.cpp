/*
 * Builds the texts a SQL Server connection through ODBC needs: the driver name, the Qt connect
 * options and the explanation of a failed login. The functions keep no state and work only from
 * the connection parameters. OdbcConnectFailure recognises a failure by phrases in the driver's
 * text, and gets the driver to blame from OdbcDriverName, so message and connection agree on the
 * default.
 */
#include "data/OdbcConnection.h"

#include "data/ServerWatch.h"

namespace zelvar::data::detail {

namespace {

constexpr int kSqlServerPort = 1433;
constexpr const char* kDefaultOdbcDriver = "ODBC Driver 18 for SQL Server";

bool Says(const QString& text, const char* phrase) {
    return text.contains(QLatin1String(phrase), Qt::CaseInsensitive);
}

}  // namespace

QString OdbcDriverName(const ConnectionParams& params) {
    return params.OdbcDriver.isEmpty() ? QLatin1String(kDefaultOdbcDriver) : params.OdbcDriver;
}

QString OdbcConnectOptions(const ConnectionParams& params) {
    // A timeout of zero or less counts as not set and takes the default.
    const int seconds = params.ConnectTimeout > 0 ? params.ConnectTimeout : kDefaultConnectTimeout;
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds);
}

QString OdbcConnectFailure(const ConnectionParams& params, const QString& driverText) {
    const QString driver = OdbcDriverName(params);
    // With no host and port 0 this reads localhost:1433.
    const QString server = QStringLiteral("%1:%2")
                               .arg(params.Host.isEmpty() ? QStringLiteral("localhost") : params.Host)
                               .arg(params.Port > 0 ? params.Port : kSqlServerPort);
    // Stays empty when no phrase below matches, for instance when the driver answers in another
    // language; the driver's text is then returned alone.
    QString why;
    // unixODBC's and Windows' driver managers, when the driver named is not there.
    if (Says(driverText, "Can't open lib") || Says(driverText, "Data source name not found") ||
        Says(driverText, "IM002") || Says(driverText, "IM003"))
        why = QStringLiteral(
                  "el controlador ODBC «%1» no está instalado; indique uno instalado con odbcdriver= en la "
                  "dirección (mssql://usuario@servidor/base?odbcdriver=FreeTDS) o con OdbcDriver en el alias "
                  "(en Debian lo instala el paquete tdsodbc con el nombre FreeTDS)")
                  .arg(driver);
    else if (Says(driverText, "Login failed"))
        why = QStringLiteral("el servidor %1 no aceptó el usuario o la contraseña").arg(server);
    else if (Says(driverText, "Unable to connect") || Says(driverText, "TCP Provider") ||
             Says(driverText, "Login timeout expired") || Says(driverText, "not found or not accessible") ||
             Says(driverText, "connection failed"))
        why = QStringLiteral(
                  "ningún servidor SQL Server responde en %1 (revise el servidor, el puerto y que acepte "
                  "conexiones TCP)")
                  .arg(server);
    // The driver's own words are kept after the explanation, so no detail is lost.
    return why.isEmpty() ? driverText : why + QStringLiteral(". ") + driverText;
}

}  // namespace zelvar::data::detail
