/*
 * Builds ConnectionParams from an INI section or from a connection URL, and renders one back as a
 * short text for people. Both readers start from a default-constructed value and fill in only what
 * their source gives, so an absent setting keeps its default. Text that breaks a rule ends in
 * ThrowDatabaseError, so a caller gets no half-filled result. Neither reader sets Password.
 */
#include "data/ConnectionSettings.h"

#include "data/DataErrors.h"
#include "util/SuiteRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace zelvar::data {

// SQLite shows just the kind and the file. For a server, the empty parts drop out: with no user,
// an empty Host and Port 0, a PostgreSQL database zelvar reads "PG localhost/zelvar".
QString ConnectionParams::Describe() const {
    if (DriverID == kDriverSQLite) return QStringLiteral("%1 %2").arg(DriverKindName(DriverID), Database);
    QString text = DriverKindName(DriverID) + u' ';
    if (!UserName.isEmpty()) text += UserName + u'@';
    text += Host.isEmpty() ? QStringLiteral("localhost") : Host;
    if (Port > 0) text += u':' + QString::number(Port);
    text += u'/' + Database;
    return text;
}

QString DefaultAliasFile() {
    return util::SuitePath(QStringLiteral("Version/Conexiones.ini"));
}

ConnectionParams LoadConnectionAlias(const QString& alias, const QString& iniPath) {
    // QSettings reports no error for a file that does not exist, it just looks empty. Without this
    // test a wrong path would be reported as a missing alias.
    if (!QFileInfo::exists(iniPath))
        detail::ThrowDatabaseError(QStringLiteral("No se encontró el archivo de conexiones '%1'").arg(iniPath));
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        detail::ThrowDatabaseError(QStringLiteral("No se puede leer el archivo de conexiones '%1'").arg(iniPath));
    QString group;
    for (const QString& g : ini.childGroups())
        if (g.compare(alias, Qt::CaseInsensitive) == 0) group = g;
    if (group.isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("El alias de conexión '%1' no está en '%2'").arg(alias, iniPath));
    ini.beginGroup(group);
    // Checked before any value is read, so a section holding either key yields no connection at
    // all. The message names the alias and the file, not the value.
    for (const QString& key : ini.childKeys())
        if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            detail::ThrowDatabaseError(
                QStringLiteral("El alias de conexión '%1' de '%2' guarda una contraseña; la contraseña "
                               "se da al ejecutar: quítela del archivo")
                    .arg(alias, iniPath));
    ConnectionParams p;
    // A section without Driver gives empty text here, which stands for SQLite.
    p.DriverID = ParseDriverKind(ini.value(QStringLiteral("Driver")).toString());
    p.Database = ini.value(QStringLiteral("Database")).toString();
    p.Host = ini.value(QStringLiteral("Host")).toString();
    // A blank or absent port leaves Port at 0, the driver's default. An explicit 0 is refused.
    const QString port = ini.value(QStringLiteral("Port")).toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        p.Port = port.toInt(&ok);
        if (!ok || p.Port <= 0 || p.Port > 65535)
            detail::ThrowDatabaseError(
                QStringLiteral("Alias de conexión '%1': puerto no válido '%2'").arg(alias, port));
    }
    p.OdbcDriver = ini.value(QStringLiteral("OdbcDriver")).toString();
    p.Schema = ini.value(QStringLiteral("Schema")).toString();
    // Each key is paired with the address of the member it fills, so both share one range check. A
    // blank value leaves the 0 that selects the default; neither 0 nor -1 can be written in the
    // file.
    for (const auto& [key, slot] : {std::pair{"ConnectTimeout", &p.ConnectTimeout}, {"Timeout", &p.ReadTimeout}}) {
        const QString text = ini.value(QLatin1String(key)).toString().trimmed();
        if (text.isEmpty()) continue;
        bool ok = false;
        *slot = text.toInt(&ok);
        if (!ok || *slot < 1 || *slot > 86400)
            detail::ThrowDatabaseError(
                QStringLiteral("Alias de conexión '%1': %2 debe ser un número de segundos de 1 a 86400")
                    .arg(alias, QLatin1String(key)));
    }
    ini.endGroup();
    // Anchoring the path makes the alias open the same file whatever the working directory is. An
    // empty Database stays empty instead of becoming the root directory.
    if (p.DriverID == kDriverSQLite && !p.Database.isEmpty() && QDir::isRelativePath(p.Database))
        p.Database = QDir(util::SuiteRoot()).filePath(p.Database);
    return p;
}

namespace {

// No message about a URL repeats any of its text after the user name: a password typed in
// the wrong place (u:pw@, u%3Apw@, a "/" or "?" inside it) must not reach a terminal or log.
[[noreturn]] void BadUrl(const QString& why) {
    detail::ThrowDatabaseError(QStringLiteral("URL de conexión no válida: %1").arg(why));
}

const QString kNoPassword = QStringLiteral("la contraseña no va en la URL; se da al conectar");

}  // namespace

ConnectionParams ParseConnectionUrl(const QString& url) {
    const QString text = url.trimmed();
    ConnectionParams p;
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0) BadUrl(QStringLiteral("falta el esquema (sqlite:, postgresql://, mssql://)"));
    const QString scheme = text.left(colon).toLower();
    if (scheme == QLatin1String("sqlite")) {
        QString path = text.mid(colon + 1);
        if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
        if (path.isEmpty()) BadUrl(QStringLiteral("sqlite: necesita la ruta del archivo"));
        p.DriverID = kDriverSQLite;
        p.Database = path;
        return p;
    }
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres") || scheme == QLatin1String("pg"))
        p.DriverID = kDriverPostgreSQL;
    else if (scheme == QLatin1String("mssql") || scheme == QLatin1String("sqlserver"))
        p.DriverID = kDriverSqlServer;
    else if (scheme == QLatin1String("oracle") || scheme == QLatin1String("ora"))
        p.DriverID = kDriverOracle;
    else
        BadUrl(QStringLiteral("esquema desconocido (sqlite:, postgresql://, mssql://, oracle://)"));

    if (text.mid(colon + 1, 2) != QLatin1String("//"))
        BadUrl(QStringLiteral("se espera %1://usuario@servidor:puerto/base").arg(scheme));
    QString rest = text.mid(colon + 3);
    // The user part ends at the last "@", wherever a "/" or "?" stands before it: it is
    // checked before anything else is read, so no message can carry a part of it.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = rest.left(at);
        const QString user = QUrl::fromPercentEncoding(userInfo.toUtf8());
        if (userInfo.contains(u':') || user.contains(u':')) BadUrl(kNoPassword);
        // Looks at the raw text only, so a user name that needs one of these characters can carry
        // it percent-encoded: an%2Fa becomes an/a.
        for (const QChar c : {u'/', u'?', u'#', u'[', u']'})
            if (userInfo.contains(c)) BadUrl(QStringLiteral("el usuario tiene caracteres no admitidos"));
        p.UserName = user;
        rest = rest.mid(at + 1);
    }
    QString query;
    // Options come off before the path is looked for, so a "/" inside an option's value is not
    // taken for the start of the database name.
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString hostPort = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the one before the port. In
    // [::1]:5433 the "]" is at index 4, so the host is the 3 characters from index 1 and the port
    // text starts at index 6.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) BadUrl(QStringLiteral("falta el \"]\" del servidor"));
        p.Host = hostPort.mid(1, close - 1);
        if (hostPort.mid(close + 1).startsWith(u':')) portText = hostPort.mid(close + 2);
    } else if (const qsizetype c = hostPort.lastIndexOf(u':'); c >= 0) {
        p.Host = hostPort.left(c);
        portText = hostPort.mid(c + 1);
    } else {
        p.Host = hostPort;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        p.Port = portText.toInt(&ok);
        if (!ok || p.Port <= 0 || p.Port > 65535) BadUrl(QStringLiteral("el puerto debe ser un número de 1 a 65535"));
    }
    // Decoded only after the splitting, so an encoded separator stays in the name: ventas%3F1 is
    // the database ventas?1.
    p.Database = QUrl::fromPercentEncoding(path.toUtf8());
    if (p.Host.isEmpty()) BadUrl(QStringLiteral("falta el servidor"));
    if (p.Database.isEmpty()) BadUrl(QStringLiteral("falta la base de datos"));
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0).toLower();
        // The value runs from the first "=" to the end of the item, so it may contain further "="
        // signs. A "+" stays a plus; a space has to be written %20. When an option is repeated,
        // the last one wins.
        const QString value = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        if (key == QLatin1String("password") || key == QLatin1String("pwd")) BadUrl(kNoPassword);
        if (key == QLatin1String("schema"))
            p.Schema = value;
        else if (key == QLatin1String("odbcdriver"))
            p.OdbcDriver = value;
        else if (key == QLatin1String("connect_timeout") || key == QLatin1String("timeout")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 1 || seconds > 86400)
                BadUrl(QStringLiteral("%1 debe ser un número de segundos de 1 a 86400").arg(key));
            (key == QLatin1String("timeout") ? p.ReadTimeout : p.ConnectTimeout) = seconds;
        } else
            BadUrl(QStringLiteral("opción desconocida (se admiten schema, odbcdriver, connect_timeout y timeout)"));
    }
    return p;
}

}  // namespace zelvar::data
