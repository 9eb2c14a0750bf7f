/*
 * Builds paths under the suite's root folder, reading the environment again on each call.
 */
#include "util/SuiteRoot.h"

#include <QDir>

namespace zelvar::util {

QString SuiteRoot() {
    // An empty variable counts as unset.
    const QString configured = qEnvironmentVariable("ZELVAR_ROOT");
    if (!configured.isEmpty()) return configured;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Zelvar\\");
#else
    return QDir::homePath() + QStringLiteral("/Zelvar");
#endif
}

QString SuitePath(const QString& relative) {
    QString root = SuiteRoot();
    while (root.size() > 1 && (root.endsWith(u'/') || root.endsWith(u'\\'))) root.chop(1);
    qsizetype start = 0;
    while (start < relative.size() && (relative[start] == u'/' || relative[start] == u'\\')) ++start;
    // An empty or separators-only path gives the root without a trailing separator.
    if (start == relative.size()) return root;
    // True only for a root that is a lone separator: "/" and "a" give "/a", not "//a".
    const bool separated = root.endsWith(u'/') || root.endsWith(u'\\');
    return root + (separated ? QString() : QStringLiteral("/")) + relative.mid(start);
}

}  // namespace zelvar::util
