#pragma once
// Statement texts of the error log, line by line as the queries hold them. Where the
// dialect differs only SQL Server and Oracle are told apart.
#include "data/DriverKind.h"

#include <QString>
#include <QStringList>

namespace zelvar::log {

QStringList ProgramLookupSql();                      // QryGnProgr
QStringList RunRowCountSql();                        // QryGnDlogeCount
QStringList AppendEntrySql(data::DriverKind kind);   // QryUpdGnDloge
QStringList InsertRunRowSql(data::DriverKind kind);  // QryGnDlogeIns
QStringList CachedInsertSelectSql();                 // QryInsGnDlogeCache

// Clean-up statements sent whole to the application server's "EjecutarSQL".
QString DeleteLogDetailSql();      // GN_DLOGE
QString DeleteLogHeaderSql();      // GN_LOGPR
QString DeleteProcessRecordSql();  // GN_RGPRO

}  // namespace zelvar::log
