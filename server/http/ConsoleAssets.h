#pragma once
// The console's pages, script and style, built into the server from server/http/console.
#include <string>

namespace zelvar::server {

// The asset of that name ("index.html", "consola.js", ...); empty when there is none.
const std::string& ConsoleAsset(const std::string& name);

}  // namespace zelvar::server
