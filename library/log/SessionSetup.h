#pragma once
// Fitting a connection to the suite's conventions per database kind, and where the
// workstation's settings live.
#include "data/DriverKind.h"

#include <QString>
#include <QStringList>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::log {

// The session statements for a database kind: SQL Server gets the row counts on and day-month-year dates, Oracle its
// date format, any other kind nothing.
QStringList AfterConnectStatements(data::DriverKind kind);

// Runs AfterConnectStatements on the just-opened connection; a failure reaches the opener.
void DBGnLibreAfterConnect(data::SDatabase& db);

// <suite root>/Version/Textos.ini
QString TextosIniPath();

}  // namespace zelvar::log
