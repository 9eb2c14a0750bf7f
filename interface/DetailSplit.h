#pragma once
// How the summed detail is divided among the connections of a direct read. Only what every
// table of the kind has is used, never a column of the suite's table: SQLite's row ids,
// PostgreSQL's block ranges of ctid (a TID range scan each, PostgreSQL 14 and later), and
// on SQL Server and Oracle a hash of the row's columns. Where the detail has none of these
// (a view, a table without row ids, an older PostgreSQL) one connection reads it.
#include "data/ConnectionSettings.h"
#include "data/DriverKind.h"
#include "data/TParam.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zelvar::interface {

enum class DetailSplit { None, RowIds, Blocks, Hash };

// The split of the detail on a database of that kind.
DetailSplit SplitOf(data::DriverKind driver);

// The condition that restricts the summed statement to one of `parts` parts; its bounds,
// or its number, are parameters. Empty with one part or no split. The first part has no
// lower bound and the last no upper one, so a row added while the parts are read still
// falls into exactly one of them.
QString PartCondition(DetailSplit split, data::DriverKind driver, int parts);

// The first and last row id, or block, of the rows of the date and company (the statement
// parameters); none when there are no such rows or the detail has no row ids to split on.
struct PartRange {
    int64_t low = 0;
    int64_t high = 0;
};
std::optional<PartRange> PartBounds(const data::ConnectionParams& connection, const data::TParams& statementParams,
                                    DetailSplit split);

// The parameters of part `part` (from 0) of `parts` over the range.
void AddPartParams(data::TParams& params, DetailSplit split, const PartRange& range, int part, int parts);

}  // namespace zelvar::interface
