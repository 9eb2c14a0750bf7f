#include "data/ConnectionSettings.h"

#include "data/DataErrors.h"
#include "util/SuiteRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace zelvar::data {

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
    if (!QFileInfo::exists(iniPath))
        detail::ThrowDatabaseError(QStringLiteral("Connection settings file '%1' not found").arg(iniPath));
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        detail::ThrowDatabaseError(QStringLiteral("Connection settings file '%1' cannot be read").arg(iniPath));
    QString group;
    for (const QString& g : ini.childGroups())
        if (g.compare(alias, Qt::CaseInsensitive) == 0) group = g;
    if (group.isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("Connection alias '%1' not found in '%2'").arg(alias, iniPath));
    ini.beginGroup(group);
    for (const QString& key : ini.childKeys())
        if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            detail::ThrowDatabaseError(QStringLiteral("Connection alias '%1' in '%2' holds a password; passwords are "
                                                      "given at run time, remove it from the file")
                                           .arg(alias, iniPath));
    ConnectionParams p;
    p.DriverID = ParseDriverKind(ini.value(QStringLiteral("Driver")).toString());
    p.Database = ini.value(QStringLiteral("Database")).toString();
    p.Host = ini.value(QStringLiteral("Host")).toString();
    const QString port = ini.value(QStringLiteral("Port")).toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        p.Port = port.toInt(&ok);
        if (!ok || p.Port <= 0 || p.Port > 65535)
            detail::ThrowDatabaseError(QStringLiteral("Connection alias '%1': invalid port '%2'").arg(alias, port));
    }
    p.OdbcDriver = ini.value(QStringLiteral("OdbcDriver")).toString();
    p.Schema = ini.value(QStringLiteral("Schema")).toString();
    ini.endGroup();
    if (p.DriverID == kDriverSQLite && !p.Database.isEmpty() && QDir::isRelativePath(p.Database))
        p.Database = QDir(util::SuiteRoot()).filePath(p.Database);
    return p;
}

ConnectionParams ParseConnectionUrl(const QString& url) {
    const QString text = url.trimmed();
    ConnectionParams p;
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        detail::ThrowDatabaseError(
            QStringLiteral("Connection URL without a scheme (sqlite:, postgresql://, mssql://)"));
    const QString scheme = text.left(colon).toLower();
    if (scheme == QLatin1String("sqlite")) {
        QString path = text.mid(colon + 1);
        if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
        if (path.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("Connection URL 'sqlite:' needs a file path"));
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
        detail::ThrowDatabaseError(QStringLiteral("Unknown connection URL scheme '%1'").arg(scheme));

    if (text.mid(colon + 1, 2) != QLatin1String("//"))
        detail::ThrowDatabaseError(QStringLiteral("Connection URL must read %1://user@host:port/dbname").arg(scheme));
    QString rest = text.mid(colon + 3);
    QString query;
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    QString hostPort = authority;
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        // Checked before anything else is reported, so no message can carry it.
        if (userInfo.contains(u':'))
            detail::ThrowDatabaseError(
                QStringLiteral("Connection URL must not hold a password; it is given at run time"));
        p.UserName = QUrl::fromPercentEncoding(userInfo.toUtf8());
        hostPort = authority.mid(at + 1);
    }
    QString portText;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) detail::ThrowDatabaseError(QStringLiteral("Connection URL has an unclosed '[' in its host"));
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
        if (!ok || p.Port <= 0 || p.Port > 65535)
            detail::ThrowDatabaseError(QStringLiteral("Connection URL has an invalid port '%1'").arg(portText));
    }
    p.Database = QUrl::fromPercentEncoding(path.toUtf8());
    if (p.Host.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("Connection URL names no host"));
    if (p.Database.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("Connection URL names no database"));
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0).toLower();
        const QString value = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            detail::ThrowDatabaseError(
                QStringLiteral("Connection URL must not hold a password; it is given at run time"));
        if (key == QLatin1String("schema"))
            p.Schema = value;
        else if (key == QLatin1String("odbcdriver"))
            p.OdbcDriver = value;
        else
            detail::ThrowDatabaseError(QStringLiteral("Connection URL has an unknown option '%1'").arg(key));
    }
    return p;
}

}  // namespace zelvar::data
