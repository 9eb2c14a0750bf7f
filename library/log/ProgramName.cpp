/*
 * Derives a program name from an executable path, either one given or that of the running process.
 */
#include "library/log/ProgramName.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelvar::log {

QString ProgramNameFromExecutable(const QString& executablePath) {
    QString name = executablePath;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // Without a separator slash is -1, so mid(0) keeps the whole name.
    name = name.mid(slash + 1);
    name.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
    return name;
}

QString RunningProgramName() {
    QString path;
    if (QCoreApplication::instance() != nullptr) path = QCoreApplication::applicationFilePath();
#ifndef _WIN32
    // Covers a process that has no QCoreApplication object.
    if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#endif
    return ProgramNameFromExecutable(path);
}

}  // namespace zelvar::log
