#pragma once
// The order of the file's lines. The summed statement sorts by indicator, accounting type,
// account, cost centre, nature, additional code and third party, but databases place nulls
// differently (first on SQLite and SQL Server, last on PostgreSQL and Oracle) and leave
// keys that differ only in the payroll class name in any order. The file follows the
// statement's keys with nulls first and texts by character code, then the payroll class
// name, so that the same detail gives the same file on every database.
#include "data/TDataSet.h"

#include <cstdint>
#include <vector>

namespace zelvar::interface {

// Record indexes (from 0) of the summed dataset in file order; empty when the dataset is in
// that order already.
std::vector<uint32_t> FileOrder(const data::TDataSet& summed);

// Text order by Unicode code point, as binary collations order UTF-8.
bool CodePointLess(const QString& a, const QString& b);

}  // namespace zelvar::interface
