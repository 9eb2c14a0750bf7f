# Writes the schema texts of db/schema/*.sql (the demo database's suite tables),
# db/schema/suite/*.sql (the suite's tables with exactly the module's columns) and
# db/schema/product/*.sql (the product's own tables) into a C++ source, so the
# library carries them and needs no files at run time.
# Inputs: SCHEMA_DIR, OUTPUT.
set(kinds SQLITE PG MSSQL ORA)
set(body "// Generated from db/schema by db/EmbedSchema.cmake; edit the .sql files.\n")
string(APPEND body "#include \"db/SchemaTexts.h\"\n\nnamespace zelvar::db::detail {\n\n")
string(APPEND body "const char* EmbeddedSchemaText(std::string_view set, std::string_view kind)\n{\n")
foreach(set IN ITEMS demo suite product)
  if(set STREQUAL "demo")
    set(dir "${SCHEMA_DIR}")
  else()
    set(dir "${SCHEMA_DIR}/${set}")
  endif()
  foreach(kind IN LISTS kinds)
    string(TOLOWER "${kind}" file)
    file(READ "${dir}/${file}.sql" text)
    string(FIND "${text}" ")zelvarsql\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${dir}/${file}.sql holds the raw-string delimiter")
    endif()
    string(APPEND body "    if (set == \"${set}\" && kind == \"${kind}\")\n        return R\"zelvarsql(${text})zelvarsql\";\n")
  endforeach()
endforeach()
string(APPEND body "    return nullptr;\n}\n\n}  // namespace zelvar::db::detail\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
