#pragma once
// Statement texts of the error log, line by line as the queries hold them. Where the
// dialect differs the driver name decides: only "MSSQL" and "ORA" (exact) are told apart.
#include <QString>
#include <QStringList>

namespace zelvar::log {

QStringList ProgramLookupSql();                          // QryGnProgr
QStringList RunRowCountSql();                            // QryGnDlogeCount
QStringList AppendEntrySql(const QString& driverName);   // QryUpdGnDloge
QStringList InsertRunRowSql(const QString& driverName);  // QryGnDlogeIns
QStringList CachedInsertSelectSql();                     // QryInsGnDlogeCache

// Clean-up statements sent whole to the application server's "EjecutarSQL".
QString DeleteLogDetailSql();      // GN_DLOGE
QString DeleteLogHeaderSql();      // GN_LOGPR
QString DeleteProcessRecordSql();  // GN_RGPRO

}  // namespace zelvar::log
