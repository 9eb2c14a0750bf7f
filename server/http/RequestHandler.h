#pragma once
// What the application server answers, apart from the HTTP transport: routes, sessions,
// the company rule, rate limits and paged provider answers. Each worker thread has its
// own database connection and its own table of the module's services, registered by
// the same code as in process.
#include "server/http/AppServerConfig.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvar::server {

struct HttpRequest {
    std::string method;  // "GET", "POST", "DELETE" ...
    std::string target;  // path and query
    std::string authorization;
    std::string body;
    std::string peer;  // client address
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : m_rate(perSecond), m_burst(burst) {}
    bool Allow(const std::string& key);  // takes one request from the key's budget

private:
    struct Bucket {
        double tokens;
        double last;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
    double m_rate;
    double m_burst;
};

class CursorCache;
class WorkerContext;

class RequestHandler {
public:
    explicit RequestHandler(AppServerConfig config);
    ~RequestHandler();

    // Opens a first connection: creates the server's tables when missing and checks
    // that the database is reachable. Raises on failure.
    void Prepare();
    // Safe to call from any worker thread.
    HttpResponse Handle(const HttpRequest& request);
    // Called by each worker thread as it ends, to close its connection.
    void ReleaseThread();

private:
    WorkerContext& Context();
    HttpResponse Route(const HttpRequest& request, QString& user);

    AppServerConfig m_config;
    RateLimiter m_requests;
    RateLimiter m_signIns;
    RateLimiter m_badTokens;  // per address: guessing tokens costs as much as guessing passwords
    std::unique_ptr<CursorCache> m_cursors;
};

// One log line per request: time, address, method, path, status, milliseconds, user.
// Never the query string, a header or the body.
void LogRequest(const HttpRequest& request, int status, double ms, const QString& user);
void LogLine(const QString& text);

}  // namespace zelvar::server
