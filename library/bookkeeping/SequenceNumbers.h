#pragma once
// The next "RMT" number of a column of a table for one company. GN_CORMT keeps the last
// number handed out; the number never falls below what the table already holds.
#include "data/DriverKind.h"
#include "util/Variant.h"

#include <QString>
#include <cstdint>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::bookkeeping {

// pDataIn: [company, table, column]. Table and column must be plain identifiers.
// The read, the maximum and the write run in one transaction that holds the company's
// GN_CORMT row (the whole database on SQLite), so concurrent callers never get the same
// number; a first insert that loses the race to another caller is retried. Inside a
// transaction the caller already holds, that transaction is used and left open.
int32_t GenerarRMT(data::SDatabase& db, const util::Variant& pDataIn);

// The read statement with the row lock of the driver's dialect.
QString LockingReadSequenceSql(data::DriverKind kind);

}  // namespace zelvar::bookkeeping
