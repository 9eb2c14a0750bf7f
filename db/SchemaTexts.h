#pragma once
// The .sql files of db/schema and its folders, compiled into the library.
#include <string_view>

namespace zelvar::db::detail {

// set: "demo", "suite" or "product"; kind: "SQLITE", "PG", "MSSQL" or "ORA"; nullptr
// for any other.
const char* EmbeddedSchemaText(std::string_view set, std::string_view kind);

}  // namespace zelvar::db::detail
