#include "library/log/SuiteSettings.h"

#include "library/util/Exceptions.h"
#include "library/util/Format.h"

#include <QFileInfo>
#include <QSettings>

namespace zelvar::log {
namespace {

QString FindIgnoringCase(const QStringList& names, const QString& wanted)
{
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

}  // namespace

QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key, const QString& defaultValue)
{
    if (!QFileInfo(iniPath).isFile())
        return defaultValue;
    QSettings settings(iniPath, QSettings::IniFormat);
    const QString group = FindIgnoringCase(settings.childGroups(), section);
    if (group.isEmpty())
        return defaultValue;
    settings.beginGroup(group);
    const QString name = FindIgnoringCase(settings.childKeys(), key);
    if (name.isEmpty())
        return defaultValue;
    const QVariant value = settings.value(name);
    // QSettings splits unquoted values at commas; a date pattern may hold them.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

int16_t VersionMSSQL(const QString& iniPath)
{
    const QString text = ReadIniValue(iniPath, QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65"));
    int32_t version = 65;
    if (!util::TryStrToInt(text, version))
        version = 65;
    return static_cast<int16_t>(version);
}

QString FechaServidor(util::TDateTime pDTFecha, const QString& iniPath)
{
    const QString pattern = ReadIniValue(iniPath, QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
    if (pattern.isEmpty())
        throw util::Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
    return util::FormatDateTime(pattern, pDTFecha);
}

}  // namespace zelvar::log
