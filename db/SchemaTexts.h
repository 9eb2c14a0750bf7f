#pragma once
// The .sql files of db/schema, compiled into the library.
#include <string_view>

namespace zelvar::db::detail {

// "SQLITE", "PG", "MSSQL" or "ORA"; nullptr for any other kind.
const char* EmbeddedSchemaText(std::string_view kind);

}  // namespace zelvar::db::detail
