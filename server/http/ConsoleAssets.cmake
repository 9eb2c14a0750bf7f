# Writes OUT, a source that holds every file of the console's folder as a string, so that the
# server fetches nothing at run time. Run at build time when an asset changes.
file(GLOB assets RELATIVE ${DIR} ${DIR}/*)
list(SORT assets)
set(body "// Generated from server/http/console: do not edit.\n#include \"server/http/ConsoleAssets.h\"\n#include <map>\n\nnamespace zelvar::server {\n\nconst std::string& ConsoleAsset(const std::string& name) {\n    static const std::map<std::string, std::string> assets = {\n")
foreach(asset ${assets})
  file(READ ${DIR}/${asset} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Split the literal so that no hex escape swallows the next character and no line is huge.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n        \"" escaped "${escaped}")
  string(APPEND body "        {\"${asset}\", std::string(\"${escaped}\", ")
  string(LENGTH "${hex}" hexLength)
  math(EXPR length "${hexLength} / 2")
  string(APPEND body "${length})},\n")
endforeach()
string(APPEND body "    };\n    static const std::string none;\n    const auto it = assets.find(name);\n    return it == assets.end() ? none : it->second;\n}\n\n}  // namespace zelvar::server\n")
file(WRITE ${OUT}.tmp "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
