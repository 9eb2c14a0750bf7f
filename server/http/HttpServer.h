#pragma once
// The HTTP transport of zelvar-appserver, on Boost.Beast: its parser refuses an
// oversize header (431) or body (413) while reading, before anything is buffered, and
// Asio gives per-connection timeouts and TLS through OpenSSL. Requests run on a fixed
// pool of worker threads, each with its own database connection.
#include "server/http/AppServerConfig.h"

#include <memory>

namespace zelvar::server {

class RequestHandler;

class HttpServer {
public:
    HttpServer(const AppServerConfig& config, RequestHandler& handler);
    ~HttpServer();

    // Binds the listening socket; raises util::Exception in Spanish when it cannot.
    void Listen();
    int Port() const;  // the bound port (useful with port 0)
    // Serves until Stop, then lets the requests in hand finish (within the grace
    // period) and returns.
    void Run();
    // From any thread or a signal watcher.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zelvar::server
