/*
 * Builds the path of the demo database under the suite root, creating its folder on the way.
 */
#include "db/DemoData.h"

#include "util/SuiteRoot.h"

#include <QDir>

namespace zelvar::db {

QString DefaultDemoDatabasePath() {
    const QString folder = util::SuitePath(QStringLiteral("Datos"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("zelvar-demo.sqlite"));
}

}  // namespace zelvar::db
