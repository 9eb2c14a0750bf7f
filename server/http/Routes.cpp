/*
 * Matches request paths against route patterns and derives the methods a path allows from the same
 * route table.
 */
#include "server/http/Routes.h"

#include "server/http/OpenApiText.h"

#include <algorithm>

namespace zelvar::server {

bool PathMatches(const std::string& pattern, const std::string& path) {
    size_t p = 0;
    size_t s = 0;
    while (p < pattern.size() && s < path.size()) {
        if (pattern[p] == '{') {
            const size_t close = pattern.find('}', p);
            // At the last segment find gives npos, which min turns into the path's end. An empty
            // segment, as in "/a//b" against "/a/{x}/b", does not match.
            const size_t segmentEnd = std::min(path.find('/', s), path.size());
            if (close == std::string::npos || segmentEnd == s) return false;
            p = close + 1;
            s = segmentEnd;
        } else if (pattern[p++] != path[s++]) {
            return false;
        }
    }
    // Both must be used up: "/proveedor/" leaves "{nombre}" over and "/proveedor/x/y" leaves "/y",
    // so neither matches "/proveedor/{nombre}".
    return p == pattern.size() && s == path.size();
}

std::vector<std::string> AllowedMethods(const std::vector<ServedRoute>& routes, const std::string& path) {
    std::vector<std::string> allowed;
    for (const ServedRoute& r : routes)
        if (PathMatches(r.path, path) && std::find(allowed.begin(), allowed.end(), r.method) == allowed.end()) {
            allowed.push_back(r.method);
            if (r.method == "GET") allowed.emplace_back("HEAD");
        }
    return allowed;
}

const std::string& OpenApiDocument() {
    static const std::string document(kOpenApiText);
    return document;
}

}  // namespace zelvar::server
