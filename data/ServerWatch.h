#pragma once
// Bounds a wait on a database server. A server that freezes mid-statement (a stopped
// backend still answers TCP keepalives) would leave a blocking call waiting forever: past
// the deadline, or once the program's stop request is raised, the statement is cancelled,
// and if the server does not answer the cancel the connection's socket is shut, so the
// call returns with an error.
#include "data/ConnectionSettings.h"

#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelvar::data {

// Defaults for server connections, in seconds.
inline constexpr int kDefaultConnectTimeout = 10;
inline constexpr int kDefaultReadTimeout = 600;

// The libpq settings of a server connection: connect timeout, TCP keepalives and a
// statement timeout the server enforces itself, from the parameters or the defaults.
std::vector<std::pair<std::string, std::string>> ServerConnectSettings(const ConnectionParams& params);
// The client-side bound of one statement in seconds; 0 for none.
int ReadTimeoutOf(const ConnectionParams& params);

// The program's stop request (the first Ctrl-C); null for none.
void SetStopRequest(const std::atomic<bool>* flag);
bool StopRequested();

class ServerWatch {
public:
    enum class Outcome { None, TimedOut, Stopped };

    // pgconn is a libpq connection; timeoutSeconds <= 0 waits without a deadline (the stop
    // request still ends it). Does nothing for a null connection.
    ServerWatch(void* pgconn, int timeoutSeconds);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    Outcome Result() const;
    // Raises EDatabaseError in Spanish when the wait was cut short; the driver's text follows.
    void ThrowIfCut(const QString& driverText) const;

    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
    int m_timeout;
};

}  // namespace zelvar::data
