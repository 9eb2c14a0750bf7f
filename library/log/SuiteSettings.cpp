/*
 * Reads single settings from an INI file and converts them for use. Both VersionMSSQL and
 * FechaServidor go through ReadIniValue, which opens and decodes the file again on each call, so
 * an edited file takes effect at the next read.
 */
#include "library/log/SuiteSettings.h"

#include "library/log/ProfileText.h"

#include "util/Exceptions.h"
#include "util/Format.h"

#include <QFile>
#include <QFileInfo>

namespace zelvar::log {

QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key, const QString& defaultValue) {
    QFile file(iniPath);
    if (!QFileInfo(iniPath).isFile() || !file.open(QIODevice::ReadOnly)) return defaultValue;
    return ProfileValue(DecodeProfileText(file.readAll()), section, key).value_or(defaultValue);
}

int16_t VersionMSSQL(const QString& iniPath) {
    const QString text =
        ReadIniValue(iniPath, QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65"));
    int32_t version = 65;
    // Sets the default again, so the result does not depend on what a failed parse left in
    // version.
    if (!util::TryStrToInt(text, version)) version = 65;
    return static_cast<int16_t>(version);
}

QString FechaServidor(util::TDateTime pDTFecha, const QString& iniPath) {
    const QString pattern =
        ReadIniValue(iniPath, QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
    // A key that is present but empty counts as not configured.
    if (pattern.isEmpty())
        throw util::Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
    return util::FormatDateTime(pattern, pDTFecha);
}

}  // namespace zelvar::log
