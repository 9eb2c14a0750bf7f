#pragma once
// The paths the application server answers, in one table: what a path allows (405 with
// Allow), HEAD where GET is served, and the API document, which lists exactly these.
#include <string>
#include <vector>

namespace zelvar::server {

struct ServedRoute {
    std::string method;  // "GET", "POST", "DELETE"
    std::string path;    // as in the API document: "/proveedor/{nombre}"
};

// Whether path matches pattern, a {name} standing for one non-empty segment.
bool PathMatches(const std::string& pattern, const std::string& path);

// The methods that routes allow on path, HEAD after GET; empty for an unknown path.
std::vector<std::string> AllowedMethods(const std::vector<ServedRoute>& routes, const std::string& path);

// The OpenAPI 3 document of the server (docs/openapi.json, built in).
const std::string& OpenApiDocument();

}  // namespace zelvar::server
