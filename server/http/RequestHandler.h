#pragma once
// What the application server answers, apart from the HTTP transport: routes, sessions,
// the company rule, rate limits and paged provider answers. Each worker thread has its
// own database connection and its own table of the module's services, registered by
// the same code as in process; a client's statements run as the signed-in user.
#include "server/http/AppServerConfig.h"
#include "server/http/Routes.h"

#include "data/DataPacket.h"
#include "data/TParam.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::server {

struct HttpRequest {
    std::string method;  // "GET", "POST", "DELETE" ...
    std::string target;  // path and query
    std::string authorization;
    std::string body;
    std::string peer;       // client address
    std::string requestId;  // X-Request-Id as sent; the handler keeps it when it is sane
    std::string cookie;     // the web console's
    std::string csrf;       // X-CSRF-Token
    std::string contentType;
    std::string lastEventId;  // Last-Event-ID of a progress stream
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
class Console;
class ConsoleBackend;
struct ConsoleCall;
class WorkerContext;
struct SessionInfo;

// A faster way to answer a provider call than running its text as it is, tried first:
// the same rows, or nothing when it does not apply. It runs on the request's worker
// thread, inside the request's transaction as the user.
struct ProviderShortcutCall {
    const data::ConnectionParams& database;  // the server's, to open connections of its own
    data::SDatabase& db;                     // the worker's connection
    const QString& provider;
    const QString& text;
    const data::TParams& params;
    const QString& user;
    int16_t company;
};
using ProviderShortcut = std::function<std::optional<data::DataPacket>(const ProviderShortcutCall&)>;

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

    // Set before the server starts.
    void SetProviderShortcut(ProviderShortcut shortcut) { m_shortcut = std::move(shortcut); }
    // The module's operations for the web console; without them its paths answer 404.
    void SetConsoleBackend(std::unique_ptr<ConsoleBackend> backend);

    // Every method and path served (HEAD aside), as the API document lists them.
    static std::vector<ServedRoute> Routes();

private:
    // What a route's handler gets: the request, its path, and for the user in the log line.
    struct Call {
        const HttpRequest& request;
        const std::string& path;
        QString& user;
    };
    using Handler = HttpResponse (RequestHandler::*)(Call&);
    struct Route {
        ServedRoute route;
        Handler handler;
    };
    static const std::vector<Route>& Table();

    WorkerContext& Context();
    HttpResponse Dispatch(const HttpRequest& request, QString& user);
    HttpResponse Status(Call& call);
    HttpResponse ApiDocument(Call& call);
    HttpResponse SignIn(Call& call);
    HttpResponse SignOut(Call& call);
    HttpResponse Provider(Call& call);
    HttpResponse Method(Call& call);
    // The console's paths, each to its member of Console.
    template <HttpResponse (Console::*member)(ConsoleCall&)>
    HttpResponse ConsoleRoute(Call& call);
    // Whether the company exists for the user (read as the user, so that the database's
    // rights and row policies decide).
    bool CompanyExists(const QString& user, int16_t company);
    // The session of the bearer token, or the answer that refuses the request.
    std::optional<SessionInfo> SessionOf(Call& call, HttpResponse& refusal);

    AppServerConfig m_config;
    RateLimiter m_requests;
    RateLimiter m_signIns;
    RateLimiter m_badTokens;  // per address: guessing tokens costs as much as guessing passwords
    std::unique_ptr<CursorCache> m_cursors;
    ProviderShortcut m_shortcut;
    std::unique_ptr<Console> m_console;
};

// One log line per request: time, address, method, path, status, milliseconds, request
// id, user. Never the query string, another header or the body.
void LogRequest(const HttpRequest& request, int status, double ms, const QString& user);
// The request's X-Request-Id when it is 1 to 64 letters, digits, '.', '_' or '-'; a new
// random one otherwise.
std::string RequestIdOf(const std::string& sent);
void LogLine(const QString& text);

}  // namespace zelvar::server
