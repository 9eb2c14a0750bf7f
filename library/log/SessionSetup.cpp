#include "library/log/SessionSetup.h"

#include "host/data/SDatabase.h"
#include "library/util/SuiteRoot.h"

namespace zelvar::log {

QStringList AfterConnectStatements(const QString& driverName)
{
    const QString kind = driverName.toUpper();
    if (kind == QLatin1String("MSSQL"))
        return {QStringLiteral("SET NOCOUNT OFF"), QStringLiteral("SET DATEFORMAT dmy")};
    if (kind == QLatin1String("ORA"))
        return {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'")};
    return {};
}

void DBGnLibreAfterConnect(data::SDatabase& db)
{
    for (const QString& statement : AfterConnectStatements(db.DriverName()))
        db.ExecSQL(statement);
}

QString TextosIniPath()
{
    return util::SuitePath(QStringLiteral("Version/Textos.ini"));
}

}  // namespace zelvar::log
