/*
 * Bounds how long a thread can block in a libpq call. Each ServerWatch built on a connection puts
 * an Entry on the list of one process-wide thread, which compares it with the stop flag and its
 * deadline about every 50 ms. That thread first sends a cancel and, if the entry is still listed
 * after a grace period, shuts the socket. The reason stays in the entry, where the waiting thread
 * reads it through Result or ThrowIfCut once its call has returned. Without ZELVAR_DATA_WITH_LIBPQ
 * no entry is made and the result is None. The connection settings built here add limits on the
 * server and TCP side.
 */
#include "data/ServerWatch.h"

#include "data/DataErrors.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#ifdef ZELVAR_DATA_WITH_LIBPQ
#include <libpq-fe.h>
#include <sys/socket.h>
#endif

namespace zelvar::data {

namespace {

using Clock = std::chrono::steady_clock;
// Counted from the check that sent the cancel: with a 600 s timeout the cancel goes out at about
// 600 s and the socket is shut at about 602 s.
constexpr auto kCancelGrace = std::chrono::seconds(2);  // for the server to answer a cancel

// The flag belongs to the caller and must live as long as it is set here, since the watchdog
// thread may read it at any moment.
std::atomic<const std::atomic<bool>*> g_stop{nullptr};

}  // namespace

// The constructor fills an entry before adding it; from then on the watchdog thread changes it
// under its mutex. Only outcome is read without that mutex, hence the atomic.
struct ServerWatch::Entry {
    int socket = -1;
    void* cancel = nullptr;  // PGcancel*
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point cancelledAt{};
    bool cancelled = false;
    bool shut = false;
    std::atomic<int> outcome{int(Outcome::None)};
};

namespace {

// One thread watches every wait of the process.
class Watchdog {
public:
    static Watchdog& Instance() {
        // Never deleted, because Run does not return and destroying a joinable std::thread would
        // terminate the program.
        static Watchdog* instance = new Watchdog;  // lives to the end of the process
        return *instance;
    }

    void Add(const std::shared_ptr<ServerWatch::Entry>& e) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(e);
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        m_wake.notify_one();
    }

    void Remove(const std::shared_ptr<ServerWatch::Entry>& e) {
        // Run holds the same mutex while it checks entries, so once this returns the watchdog no
        // longer touches the entry.
        std::lock_guard lock(m_mutex);
        std::erase(m_entries, e);
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The wait releases the mutex, which lets Add and Remove in between rounds.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
            const Clock::time_point now = Clock::now();
            for (const auto& e : m_entries) Check(*e, now);
        }
    }

    static void Check(ServerWatch::Entry& e, Clock::time_point now) {
#ifdef ZELVAR_DATA_WITH_LIBPQ
        if (!e.cancelled) {
            Outcome reason = Outcome::None;
            if (StopRequested())
                reason = Outcome::Stopped;
            else if (now >= e.deadline)
                reason = Outcome::TimedOut;
            if (reason == Outcome::None) return;
            // Stored before the cancel is sent, so the blocked caller finds the reason even if its
            // call returns at once.
            e.outcome = int(reason);
            e.cancelled = true;
            e.cancelledAt = now;
            char error[256];
            if (e.cancel) PQcancel(static_cast<PGcancel*>(e.cancel), error, sizeof error);
        } else if (!e.shut && now >= e.cancelledAt + kCancelGrace && e.socket >= 0) {
            // The server did not answer the cancel: the blocked call gets its error now.
            e.shut = true;
            ::shutdown(e.socket, SHUT_RDWR);
        }
#else
        (void)e, (void)now;
#endif
    }
    using Outcome = ServerWatch::Outcome;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<ServerWatch::Entry>> m_entries;
    std::thread m_thread;
};

}  // namespace

int ReadTimeoutOf(const ConnectionParams& params) {
    // Examples: -1 gives 0 (no bound), 0 gives the default of 600, and 30 stays 30.
    if (params.ReadTimeout < 0) return 0;
    return params.ReadTimeout > 0 ? params.ReadTimeout : kDefaultReadTimeout;
}

std::vector<std::pair<std::string, std::string>> ServerConnectSettings(const ConnectionParams& params) {
    const int connect = params.ConnectTimeout > 0 ? params.ConnectTimeout : kDefaultConnectTimeout;
    std::vector<std::pair<std::string, std::string>> settings{
        {"connect_timeout", std::to_string(connect)},
        // A dead peer or a cut line is noticed within about a minute.
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", "60000"},
    };
    std::string options;
    // The server takes milliseconds, so 600 s is sent as 600000.
    if (const int read = ReadTimeoutOf(params); read > 0)
        options = "-c statement_timeout=" + std::to_string(read * 1000);
    for (const auto& [name, value] : params.StartupSettings) {
        std::string escaped;  // libpq splits the options at blanks; a backslash keeps one
        for (const char c : (name + u'=' + value).toStdString()) {
            if (c == ' ' || c == '\\') escaped += '\\';
            escaped += c;
        }
        options += (options.empty() ? "-c " : " -c ") + escaped;
    }
    if (!options.empty()) settings.emplace_back("options", options);
    return settings;
}

void SetStopRequest(const std::atomic<bool>* flag) {
    g_stop = flag;
}

bool StopRequested() {
    const std::atomic<bool>* flag = g_stop.load();
    return flag && flag->load(std::memory_order_relaxed);
}

ServerWatch::ServerWatch(void* pgconn, int timeoutSeconds) : m_timeout(timeoutSeconds) {
#ifdef ZELVAR_DATA_WITH_LIBPQ
    if (!pgconn) return;
    auto* conn = static_cast<PGconn*>(pgconn);
    m_entry = std::make_shared<Entry>();
    m_entry->socket = PQsocket(conn);
    m_entry->cancel = PQgetCancel(conn);
    // The time runs from construction, so the watch belongs directly before the statement.
    if (timeoutSeconds > 0) m_entry->deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    Watchdog::Instance().Add(m_entry);
#else
    (void)pgconn;
#endif
}

ServerWatch::~ServerWatch() {
#ifdef ZELVAR_DATA_WITH_LIBPQ
    if (!m_entry) return;
    // Must come before PQfreeCancel, or the watchdog could use a freed cancel object.
    Watchdog::Instance().Remove(m_entry);
    if (m_entry->cancel) PQfreeCancel(static_cast<PGcancel*>(m_entry->cancel));
#endif
}

ServerWatch::Outcome ServerWatch::Result() const {
    return m_entry ? Outcome(m_entry->outcome.load()) : Outcome::None;
}

void ServerWatch::ThrowIfCut(const QString& driverText) const {
    switch (Result()) {
        case Outcome::TimedOut:
            detail::ThrowDatabaseError(
                QStringLiteral("El servidor de base de datos no respondió en %1 s; se canceló la consulta (%2)")
                    .arg(m_timeout)
                    .arg(driverText));
        case Outcome::Stopped:
            detail::ThrowDatabaseError(QStringLiteral("Consulta detenida por el usuario (%1)").arg(driverText));
        case Outcome::None:
            break;
    }
}

}  // namespace zelvar::data
