/*
 * Explains a failed open or write in a short Spanish phrase by examining the path after the
 * failure, and falls back to the file object's own error text when no check matches.
 */
#include "util/FileErrors.h"

#include <QDir>
#include <QFileInfo>

namespace zelvar::util {

QString ReadFailureText(const QString& path, const QFileDevice& file) {
    const QFileInfo info(path);
    if (!info.exists())
        return info.dir().exists() ? QStringLiteral("el archivo no existe") : QStringLiteral("la carpeta no existe");
    if (info.isDir()) return QStringLiteral("es una carpeta");
    if (!info.isReadable()) return QStringLiteral("permiso denegado");
    return file.errorString();
}

QString WriteFailureText(const QString& path, const QFileDevice& file) {
    const QFileInfo info(path);
    if (info.isDir()) return QStringLiteral("es una carpeta");
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists()) return QStringLiteral("la carpeta no existe");
    if (!folder.isDir()) return QStringLiteral("una parte de la ruta no es una carpeta");
    // A file that does not exist yet is not reported as writable, so its own permission counts
    // only when it exists.
    if (!folder.isWritable() || (info.exists() && !info.isWritable())) return QStringLiteral("permiso denegado");
    return file.errorString();
}

}  // namespace zelvar::util
