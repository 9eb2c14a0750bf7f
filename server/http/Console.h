#pragma once
// The web console: its pages, built into the server, and the named operations they call.
// The session travels in an HttpOnly, SameSite=Strict cookie (Secure under TLS); every
// change carries the session's CSRF token in a header; pages load no inline script and
// nothing from elsewhere. No SQL text comes from the browser.
#include "server/http/ConsoleBackend.h"
#include "server/http/RequestHandler.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zelvar::server {

class SessionStore;

// What a console request may use of the server that received it.
struct ConsoleCall {
    const HttpRequest& request;
    const std::string& path;
    QString& user;  // for the log line
    SessionStore& sessions;
    std::function<bool(const QString& user, int16_t company)> companyExists;
};

class Console {
public:
    Console(const AppServerConfig& config, RateLimiter& requests, RateLimiter& signIns, RateLimiter& badTokens);
    ~Console();

    void SetBackend(std::unique_ptr<ConsoleBackend> backend) { m_backend = std::move(backend); }
    bool Available() const { return m_backend != nullptr; }

    HttpResponse Page(ConsoleCall& call);
    HttpResponse Asset(ConsoleCall& call);
    HttpResponse Session(ConsoleCall& call);
    HttpResponse SignIn(ConsoleCall& call);
    HttpResponse SignOut(ConsoleCall& call);
    HttpResponse StartRun(ConsoleCall& call);
    HttpResponse Progress(ConsoleCall& call);
    HttpResponse StopRun(ConsoleCall& call);
    HttpResponse Report(ConsoleCall& call);
    HttpResponse Register(ConsoleCall& call);
    HttpResponse Verify(ConsoleCall& call);
    HttpResponse Reverse(ConsoleCall& call);
    HttpResponse Download(ConsoleCall& call);

    // The name of the session cookie.
    static constexpr char kCookie[] = "zelvar_sesion";

private:
    struct Signed;
    struct Job;
    // The session of the cookie, or the refusal; a change also needs the CSRF token.
    std::optional<Signed> SessionOf(ConsoleCall& call, bool change, HttpResponse& refusal);
    std::shared_ptr<Job> JobOf(const Signed& session, const std::string& path, HttpResponse& refusal);
    std::string CookieHeader(const std::string& value, int maxAge) const;

    const AppServerConfig& m_config;
    RateLimiter& m_requests;
    RateLimiter& m_signIns;
    RateLimiter& m_badTokens;
    std::unique_ptr<ConsoleBackend> m_backend;
    std::mutex m_jobsMutex;
    std::map<std::string, std::shared_ptr<Job>> m_jobs;
};

// Security headers of every console answer.
void AddConsoleHeaders(HttpResponse& response);

}  // namespace zelvar::server
