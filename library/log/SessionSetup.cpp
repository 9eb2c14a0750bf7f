#include "library/log/SessionSetup.h"

#include "data/SDatabase.h"
#include "util/SuiteRoot.h"

#include <QDir>

namespace zelvar::log {

QStringList AfterConnectStatements(data::DriverKind kind) {
    if (kind == data::DriverKind::SqlServer)
        return {QStringLiteral("SET NOCOUNT OFF"), QStringLiteral("SET DATEFORMAT dmy")};
    if (kind == data::DriverKind::Oracle) return {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'")};
    return {};
}

void DBGnLibreAfterConnect(data::SDatabase& db) {
    for (const QString& statement : AfterConnectStatements(db.Kind())) db.ExecSQL(statement);
}

namespace {

// The entry of folder whose name matches `name` without regard to case, or `name` itself.
QString EntryIgnoringCase(const QDir& folder, const QString& name) {
    if (folder.exists(name)) return name;
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return name;
}

}  // namespace

QString TextosIniPath() {
    // Workstations copied from Windows may write the folder or the file in another case.
    const QDir root(util::SuiteRoot());
    const QString version = EntryIgnoringCase(root, QStringLiteral("Version"));
    const QString file = EntryIgnoringCase(QDir(root.filePath(version)), QStringLiteral("Textos.ini"));
    return util::SuitePath(version + u'/' + file);
}

}  // namespace zelvar::log
