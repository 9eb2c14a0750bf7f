/*
 * Turns each parsed HTTP request into a response: Handle settles the request id, Dispatch picks a
 * handler from the route table, and Handle then maps exceptions to error answers, adds common
 * headers and logs. Service handlers resolve the bearer token to a session and run the call as its
 * user and company. Database connections belong to the worker thread and open on first use; rate
 * limiters and the cache of paged results are shared under mutexes. A long provider result is read
 * once, cached under a cursor and sent in pages. Prepare must run before requests, because it
 * creates the session tables.
 */
#include "server/http/RequestHandler.h"

#include "data/AppServerWire.h"
#include "data/InProcessAppServer.h"
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/SqlText.h"
#include "server/ServerServices.h"
#include "server/http/Console.h"
#include "server/http/SessionStore.h"
#include "server/http/StatementGuard.h"
#include "util/Exceptions.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <openssl/rand.h>

namespace zelvar::server {

namespace wire = data::wire;
using util::Variant;

namespace {

// Read from the steady clock, so a change of the system time cannot refill a bucket, expire a
// cursor or distort a logged duration. Only differences between two readings mean anything.
double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

HttpResponse Json(int status, const QJsonObject& object) {
    HttpResponse r;
    r.status = status;
    r.body = wire::ToBytes(object).toStdString();
    return r;
}

HttpResponse Error(int status, const QString& message) {
    return Json(status, QJsonObject{{QStringLiteral("error"), message}});
}

// The limit counts bytes, not characters, and is applied before decoding, so a character cut in
// half comes out as a replacement mark. Control characters become '?', because a line break sent
// by a client would otherwise split a log line in two.
QString Printable(const std::string& text, int max = 200) {
    QString out = QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), size_t(max))));
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
    return out;
}

// Gives an empty array when the header is absent, has another scheme or carries nothing after the
// prefix; SessionOf takes that to mean that no token was sent.
QByteArray Bearer(const std::string& authorization) {
    static const std::string prefix = "Bearer ";
    if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0) return {};
    return QByteArray::fromStdString(authorization.substr(prefix.size())).trimmed();
}

// Matches on the ending and without regard to case, so COD_EMPR, PSM_COD_EMPR and psm_cod_empr all
// count as naming a company.
bool NamesCompany(const QString& parameterName) {
    return parameterName.toUpper().endsWith(QLatin1String("COD_EMPR"));
}

// A value that names a company other than the session's.
bool OtherCompany(const Variant& value, int16_t company) {
    // An empty or null value names no company, so it is let through.
    if (value.IsEmptyOrNull()) return false;
    try {
        return value.AsInteger() != company;
    } catch (const util::Exception&) {
        // A value that cannot be read as an integer cannot be shown to be the session's company,
        // so it counts as another one and the call is refused.
        return true;
    }
}

QString OtherCompanyMessage(int16_t company) {
    return QStringLiteral("La solicitud nombra una empresa distinta de la empresa %1 de la sesión.").arg(company);
}

}  // namespace

bool RateLimiter::Allow(const std::string& key) {
    const double now = Seconds();
    std::lock_guard lock(m_mutex);
    if (m_buckets.size() > 100000) m_buckets.clear();  // a flood of distinct keys: start afresh
    auto [it, fresh] = m_buckets.try_emplace(key, Bucket{m_burst, now});
    Bucket& b = it->second;
    // The cap at the burst keeps a long idle key from saving up more calls than a new one gets.
    if (!fresh) b.tokens = std::min(m_burst, b.tokens + (now - b.last) * m_rate);
    // Moved forward on refusals too. Nothing is lost by it, as the fraction earned so far is
    // already in tokens, and the next refill must not count the same time twice.
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

// The later pages of a result written ahead on threads of their own while the client reads
// the earlier ones, a few pages ahead of the last one asked for: a page asked for is then
// ready, or nearly. A page not written ahead (or asked for again) is written when asked.
class PreparedPages {
public:
    // The packet is shared and const, so several writers can read it at once without a lock while
    // the cache and the request also hold it. pageRows must not be zero, since it divides the row
    // count.
    PreparedPages(std::shared_ptr<const data::DataPacket> packet, size_t pageRows)
        : m_packet(std::move(packet)), m_pageRows(pageRows) {
        // Rounds up, so that a partial last page counts: 2500 rows in pages of 1000 give (2500 +
        // 999) / 1000 = 3 pages.
        const size_t pages = (m_packet->Rows.RowCount() + pageRows - 1) / pageRows;
        std::vector<std::promise<std::string>> promises(pages);
        m_pages.resize(pages);
        m_assigned.assign(pages, false);
        for (size_t k = 0; k < pages; ++k) m_pages[k] = promises[k].get_future();
        // The promises must be in place before the first thread starts, because the writers index
        // this vector without taking the lock. It does not change size afterwards, and each
        // element is set by one writer.
        m_promises = std::move(promises);
        // Page 0 is left out, because the request that creates this object normally writes it
        // itself. With one page or none there are no writers, and the loops below, which step by
        // this count, do not run.
        const size_t writers = std::min(kWriters, pages > 1 ? pages - 1 : 0);
        try {
            for (size_t w = 0; w < writers; ++w) {
                // Pages are dealt out in turn. With 10 pages and 4 writers, the first takes 1, 5
                // and 9, the second 2 and 6, the third 3 and 7, and the fourth 4 and 8, so
                // neighbouring pages are written at the same time.
                for (size_t k = 1 + w; k < pages; k += writers) m_assigned[k] = true;
                m_threads.emplace_back([this, w, writers, pages] { Write(1 + w, writers, pages); });
            }
        } catch (const std::system_error&) {  // no more threads: the rest is written when asked
            const std::lock_guard lock(m_mutex);
            // m_threads holds just the writers that did start. Pages of the others must lose their
            // mark, or Take would wait on a future that no thread will ever fulfil.
            for (size_t w = m_threads.size(); w < writers; ++w)
                for (size_t k = 1 + w; k < pages; k += writers) m_assigned[k] = false;
        }
    }
    // Can block for a while: a writer looks at the stop flag between pages, so one in the middle
    // of a page finishes it first. The joins are needed because destroying a running std::thread
    // ends the process.
    ~PreparedPages() {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex so that a writer between testing its condition and going to
            // sleep cannot miss the notification.
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    PreparedPages(const PreparedPages&) = delete;
    PreparedPages& operator=(const PreparedPages&) = delete;

    // The page from row `start` once written ahead; nothing when it is not one of those.
    std::optional<std::string> Take(size_t start) {
        // Pages are cut at multiples of the page size, so a start in between matches no prepared
        // page and the caller writes those rows itself.
        if (start % m_pageRows != 0) return std::nullopt;
        const size_t k = start / m_pageRows;
        std::future<std::string> page;
        {
            const std::lock_guard lock(m_mutex);
            // A future can be taken once; moving it out leaves it invalid. A second request for
            // the same page therefore gets nothing here and is written afresh.
            if (k >= m_pages.size() || !m_assigned[k] || !m_pages[k].valid()) return std::nullopt;
            page = std::move(m_pages[k]);
            // Must come before the wait below. If the client jumps to page 30 while the writers
            // are held at page 8, raising this mark is what lets them go on and reach it. The
            // maximum keeps a request for an earlier page from lowering the mark.
            m_asked = std::max(m_asked, k);
        }
        m_changed.notify_all();
        // Waits outside the lock, since the writers need the mutex to pass from one page to the
        // next. An exception met while writing the page is thrown again here, in the thread of the
        // request.
        return page.get();
    }

private:
    static constexpr size_t kWriters = 4;
    static constexpr size_t kAhead = 8;  // pages beyond the last asked for, held at most

    // Body of one writer thread: it serialises pages first, first + step and so on, in order,
    // pausing whenever it gets too far ahead of the client.
    void Write(size_t first, size_t step, size_t pages) {
        for (size_t k = first; k < pages; k += step) {
            {
                std::unique_lock lock(m_mutex);
                // With page 0 as the last one asked for, pages up to 8 are written and page 9
                // waits until page 1 or a later one is taken. This bounds the text held in memory
                // for a client that reads slowly or stops.
                m_changed.wait(lock, [&] { return m_stop || k <= m_asked + kAhead; });
                if (m_stop) return;
            }
            try {
                m_promises[k].set_value(wire::WriteRows(*m_packet, k * m_pageRows, m_pageRows).toStdString());
            } catch (...) {
                // The failure goes to whoever asks for this page. Letting it leave the thread
                // function would end the process. The writer then carries on with its next page.
                m_promises[k].set_exception(std::current_exception());
            }
        }
    }

    const std::shared_ptr<const data::DataPacket> m_packet;
    const size_t m_pageRows;
    std::vector<std::promise<std::string>> m_promises;
    std::vector<std::future<std::string>> m_pages;
    std::vector<bool> m_assigned;  // under m_mutex once the writers run
    size_t m_asked = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

// Results being fetched in pages, kept for a while on the server that ran them. A page
// request that reaches another server (or comes late) runs the provider again.
class CursorCache {
public:
    struct Found {
        std::shared_ptr<const data::DataPacket> packet;
        std::shared_ptr<PreparedPages> prepared;
    };
    // A cursor matches only together with the session that owns it and the provider name, spelled
    // in the same case. On a miss both pointers are null and the caller runs the provider again. A
    // hit renews the idle time.
    Found Find(const QString& id, const QByteArray& owner, const QString& provider) {
        std::lock_guard lock(m_mutex);
        Expire();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->id == id && it->owner == owner && it->provider == provider) {
                it->lastUsed = Seconds();
                // Both pointers are copied, so the packet and its prepared pages stay alive for
                // this request even if another thread drops the entry meanwhile.
                return {it->packet, it->prepared};
            }
        return {};
    }
    void Put(const QString& id, const QByteArray& owner, const QString& provider,
             std::shared_ptr<const data::DataPacket> packet, std::shared_ptr<PreparedPages> prepared = nullptr) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->id == id) {
                // Each page but the last passes through Put with the same cursor. The entry
                // already held is kept with its record of served pages, and only its idle time is
                // renewed.
                it->lastUsed = Seconds();
                return;
            }
        int mine = 0;
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) mine += it->owner == owner;
        size_t rows = packet->Rows.RowCount();
        for (const Entry& e : m_entries) rows += e.packet->Rows.RowCount();
        // Makes room before inserting. A session holding 4 results loses its own oldest one;
        // otherwise the oldest of any session goes, until both the entry count and the row total
        // fit. Age is order of insertion, not last use. A result that alone exceeds the row limit
        // is still kept, because the loop stops once the list is empty.
        while (!m_entries.empty() && (mine >= kPerSession || m_entries.size() >= kEntries || rows > kRows)) {
            auto victim = m_entries.begin();  // oldest first: of this session when it has too many
            if (mine >= kPerSession)
                while (victim->owner != owner) ++victim;
            mine -= victim->owner == owner;
            rows -= victim->packet->Rows.RowCount();
            m_entries.erase(victim);
        }
        m_entries.push_back({id, owner, provider, std::move(packet), Seconds(), {}, std::move(prepared)});
    }
    // The page of `pageRows` rows from `start` went out; the result goes once every page has,
    // in whatever order the client asked for them.
    void Served(const QString& id, size_t start, size_t pageRows) {
        std::shared_ptr<PreparedPages> done;  // its writers are joined out of the lock
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->id != id) continue;
            const size_t pages = (it->packet->Rows.RowCount() + pageRows - 1) / pageRows;
            // Sized on the first call for this entry, when the vector is still empty.
            if (it->served.size() != pages) it->served.assign(pages, false);
            // A start that is not on a page boundary marks nothing, so such an entry stays until
            // it is idle too long or is pushed out.
            if (start % pageRows == 0 && start / pageRows < pages) it->served[start / pageRows] = true;
            if (std::find(it->served.begin(), it->served.end(), false) == it->served.end()) {
                done = std::move(it->prepared);
                m_entries.erase(it);
            }
            return;
        }
    }

private:
    static constexpr size_t kEntries = 64;
    static constexpr int kPerSession = 4;
    static constexpr size_t kRows = 8'000'000;  // all results held, a few hundred megabytes at most
    static constexpr double kIdleSeconds = 120;
    struct Entry {
        QString id;
        QByteArray owner;
        QString provider;
        std::shared_ptr<const data::DataPacket> packet;
        double lastUsed;
        std::vector<bool> served = {};  // by page
        std::shared_ptr<PreparedPages> prepared = nullptr;
    };
    // Called from Find with the mutex held; no timer runs it, so an idle result may stay longer
    // than the limit until the next lookup or until Put needs the room.
    void Expire() {
        const double limit = Seconds() - kIdleSeconds;
        m_entries.remove_if([&](const Entry& e) { return e.lastUsed < limit; });
    }
    std::mutex m_mutex;
    std::list<Entry> m_entries;
};

// A worker thread's connections and services: the suite's database, on which clients'
// statements run (guarded on SQLite), and the server's own tables (a file of their own
// on SQLite, a schema of their own on the same connection elsewhere).
class WorkerContext {
public:
    // Opens no connection; that waits for the first use. The counter gives each database object
    // its own name, across the worker threads too.
    explicit WorkerContext(const AppServerConfig& config)
        : m_db(QStringLiteral("ZelvarAppServer%1").arg(Counter().fetchAndAddRelaxed(1))),
          m_ownStore(QStringLiteral("ZelvarAppServerOwn%1").arg(Counter().fetchAndAddRelaxed(1))),
          m_server(m_db),
          m_sessions(Store(config), StoreSchema(config), config.database, config.sessionMinutes) {
        m_db.SetParams(config.database);
        if (m_db.Kind() == data::DriverKind::SQLite) {
            // Set before the first Open so that the guard is in place on every connection of the
            // suite database, including one opened again later.
            m_db.AfterConnect = [](data::SDatabase& db) { GuardSuiteConnection(db); };
            m_ownStore.SetParams(ServerStoreParams(config));
            m_serverFile = config.serverFile;
        }
        RegisterModuleServices(m_server);
    }
    // Opens the connection again when it has been lost, so a worker can recover on its next
    // request without being rebuilt.
    data::SDatabase& Db() {
        if (!m_db.Connected()) m_db.Open();
        return m_db;
    }
    // An empty m_serverFile means that the server's tables live on the suite connection, as it is
    // filled in for SQLite alone.
    data::SDatabase& StoreDb() {
        if (m_serverFile.isEmpty()) return Db();
        if (!m_ownStore.Connected()) m_ownStore.Open();
        return m_ownStore;
    }
    data::InProcessAppServer& Server() {
        Db();
        return m_server;
    }
    // Goes through StoreDb first because m_sessions merely holds on to a database object and needs
    // its connection open.
    SessionStore& Sessions() {
        StoreDb();
        return m_sessions;
    }

private:
    // Called from the constructor's initialiser list, so both databases must stay declared before
    // m_sessions, and m_db before m_server.
    data::SDatabase& Store(const AppServerConfig& config) {
        return config.database.DriverID == data::kDriverSQLite ? m_ownStore : m_db;
    }
    static QString StoreSchema(const AppServerConfig& config) {
        return config.database.DriverID == data::kDriverPostgreSQL ? config.serverSchema : QString();
    }
    static QAtomicInteger<int>& Counter() {
        static QAtomicInteger<int> counter;
        return counter;
    }
    data::SDatabase m_db;
    data::SDatabase m_ownStore;
    QString m_serverFile;
    data::InProcessAppServer m_server;
    SessionStore m_sessions;
};

namespace {
// One context for each worker thread, so its connections are used without locks and are never
// shared between two requests at once.
thread_local std::unique_ptr<WorkerContext> t_context;

HttpResponse TooMany(const QString& message) {
    HttpResponse r = Error(429, message);
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

// A password typed into the user field must not reach the log: its first letter only.
QString MaskedUser(const QString& user) {
    return user.isEmpty() ? QStringLiteral("?") : user.left(1) + QStringLiteral("***");
}

}  // namespace

// The console receives the same limiters as the service routes, so both draw on the same buckets.
// It is built from m_config and the limiters, which must therefore be initialised before it.
RequestHandler::RequestHandler(AppServerConfig config)
    : m_config(std::move(config)),
      m_requests(m_config.requestsPerSecond, m_config.burst),
      m_signIns(m_config.signInsPerSecond, m_config.signInBurst),
      m_badTokens(m_config.signInsPerSecond, m_config.signInBurst),
      m_cursors(std::make_unique<CursorCache>()),
      m_console(std::make_unique<Console>(m_config, m_requests, m_signIns, m_badTokens)) {}

void RequestHandler::SetConsoleBackend(std::unique_ptr<ConsoleBackend> backend) {
    m_console->SetBackend(std::move(backend));
}

// The console operation is a template argument, so each instance has the same signature as the
// other handlers and fits in the route table. Without an available console, its routes answer 404.
template <HttpResponse (Console::*member)(ConsoleCall&)>
HttpResponse RequestHandler::ConsoleRoute(Call& call) {
    if (!m_console->Available()) return Error(404, QStringLiteral("Este servidor no ofrece la consola web."));
    ConsoleCall console{call.request, call.path, call.user, Context().Sessions(),
                        [this](const QString& user, int16_t company) { return CompanyExists(user, company); }};
    HttpResponse r = (m_console.get()->*member)(console);
    AddConsoleHeaders(r);
    return r;
}

// Defined here because destroying the unique_ptr members needs complete types, and CursorCache is
// defined in this file.
RequestHandler::~RequestHandler() = default;

WorkerContext& RequestHandler::Context() {
    if (!t_context) t_context = std::make_unique<WorkerContext>(m_config);
    return *t_context;
}

// Must be called on the worker thread itself: the context is thread-local, so a call from another
// thread would not reach it.
void RequestHandler::ReleaseThread() {
    t_context.reset();
}

void RequestHandler::Prepare() {
    // Before any connection has the file open: closing a descriptor of a file drops every
    // lock the process holds on it.
    if (m_config.database.DriverID == data::kDriverSQLite) MakeOwnerOnlyFile(m_config.serverFile);
    WorkerContext& context = Context();
    context.Db();
    data::SDatabase& store = context.StoreDb();
    // Write-ahead logging lets the other workers read the session tables while one writes. The
    // mode is stored in the SQLite file, so setting it on this connection serves the later ones
    // too.
    if (store.Kind() == data::DriverKind::SQLite) store.ExecSQL(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Comes before the copy of earlier users, which needs the tables to exist.
    SessionStore::EnsureTables(store, store.Kind() == data::DriverKind::PostgreSQL ? m_config.serverSchema : QString());
    if (const int copied = SessionStore::CopyEarlierUsers(context.Db(), store); copied > 0)
        LogLine(QStringLiteral("Se copiaron %1 usuarios de GN_USUAP de la base al archivo propio del servidor %2; "
                               "el servidor ya no usa esa tabla de la base y un administrador puede borrarla.")
                    .arg(copied)
                    .arg(m_config.serverFile));
}

// Dispatch takes the first entry whose method and path both match, so the order matters if two
// patterns can match the same path. The table is built once and only read afterwards, which lets
// the worker threads share it.
const std::vector<RequestHandler::Route>& RequestHandler::Table() {
    // New pages and services are added here; the API document must list them.
    static const std::vector<Route> table = {
        {{"GET", "/estado"}, &RequestHandler::Status},
        {{"GET", "/openapi.json"}, &RequestHandler::ApiDocument},
        {{"POST", "/sesion"}, &RequestHandler::SignIn},
        {{"DELETE", "/sesion"}, &RequestHandler::SignOut},
        {{"POST", "/proveedor/{nombre}"}, &RequestHandler::Provider},
        {{"POST", "/metodo/{nombre}"}, &RequestHandler::Method},
        // The web console: its page and files, then the operations its script calls.
        {{"GET", "/consola"}, &RequestHandler::ConsoleRoute<&Console::Page>},
        {{"GET", "/consola/consola.js"}, &RequestHandler::ConsoleRoute<&Console::Asset>},
        {{"GET", "/consola/consola.css"}, &RequestHandler::ConsoleRoute<&Console::Asset>},
        {{"GET", "/consola/api/sesion"}, &RequestHandler::ConsoleRoute<&Console::Session>},
        {{"POST", "/consola/api/sesion"}, &RequestHandler::ConsoleRoute<&Console::SignIn>},
        {{"DELETE", "/consola/api/sesion"}, &RequestHandler::ConsoleRoute<&Console::SignOut>},
        {{"POST", "/consola/api/ejecuciones"}, &RequestHandler::ConsoleRoute<&Console::StartRun>},
        {{"GET", "/consola/api/ejecuciones/{id}/progreso"}, &RequestHandler::ConsoleRoute<&Console::Progress>},
        {{"POST", "/consola/api/ejecuciones/{id}/detencion"}, &RequestHandler::ConsoleRoute<&Console::StopRun>},
        {{"GET", "/consola/api/ejecuciones/{id}/reporte"}, &RequestHandler::ConsoleRoute<&Console::Report>},
        {{"GET", "/consola/api/registro"}, &RequestHandler::ConsoleRoute<&Console::Register>},
        {{"POST", "/consola/api/registro/verificacion"}, &RequestHandler::ConsoleRoute<&Console::Verify>},
        {{"POST", "/consola/api/registro/{numero}/reversa"}, &RequestHandler::ConsoleRoute<&Console::Reverse>},
        {{"GET", "/consola/api/registro/{numero}/archivo"}, &RequestHandler::ConsoleRoute<&Console::Download>},
    };
    return table;
}

std::vector<ServedRoute> RequestHandler::Routes() {
    std::vector<ServedRoute> out;
    for (const Route& r : Table()) out.push_back(r.route);
    return out;
}

// Keeps the client's id so that its log and this one can be matched, but only with 1 to 64
// letters, digits, dots, underscores or hyphens, as it goes into a response header and the log.
// "abc-1" is kept; "a b" is replaced by 24 hexadecimal digits made from 12 random bytes.
std::string RequestIdOf(const std::string& sent) {
    const bool sane = !sent.empty() && sent.size() <= 64 && std::all_of(sent.begin(), sent.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
    if (sane) return sent;
    unsigned char raw[12];
    RAND_bytes(raw, sizeof raw);
    return QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex().toStdString();
}

HttpResponse RequestHandler::Handle(const HttpRequest& incoming) {
    const double started = Seconds();
    // Works on a copy, because the id is replaced and the handlers and the log must see the final
    // one.
    HttpRequest request = incoming;
    request.requestId = RequestIdOf(incoming.requestId);
    QString user;
    HttpResponse response;
    try {
        response = Dispatch(request, user);
    } catch (const util::Exception& e) {
        response =
            Error(503, QStringLiteral("El servidor de aplicaciones no pudo atender la solicitud: %1").arg(e.Message()));
    } catch (const std::exception& e) {
        // The client gets a fixed text here, unlike the case above, where the message of the
        // suite's own exception is passed on.
        response = Error(500, QStringLiteral("Error interno del servidor de aplicaciones."));
    }
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("X-Request-Id", request.requestId);
    // HTTP requires a 401 answer to name the authentication scheme expected. Doing it here covers
    // the 401 answers of every handler.
    if (response.status == 401) response.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"zelvar-appserver\"");
    LogRequest(request, response.status, (Seconds() - started) * 1000.0, user);
    return response;
}

HttpResponse RequestHandler::Dispatch(const HttpRequest& request, QString& user) {
    // The query is cut off before matching: "/estado?x=1" gives "/estado". Without a '?', find
    // returns npos and substr keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    // HEAD runs the GET handler, so both get the same status and headers.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    for (const Route& r : Table()) {
        if (r.route.method != method || !PathMatches(r.route.path, path)) continue;
        Call call{request, path, user};
        return (this->*r.handler)(call);
    }
    // Tells an unknown path from a known one with the wrong method: PUT on /sesion gives 405 with
    // the methods that path does accept, while /otra gives 404.
    const std::vector<std::string> allowed = AllowedMethods(Routes(), path);
    if (allowed.empty()) return Error(404, QStringLiteral("Ruta desconocida."));
    std::string allow;
    for (const std::string& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
    HttpResponse r =
        Error(405, QStringLiteral("Método %1 no permitido en %2; se permite: %3.")
                       .arg(Printable(request.method, 10), Printable(path), QString::fromStdString(allow)));
    r.headers.emplace_back("Allow", allow);
    return r;
}

HttpResponse RequestHandler::Status(Call&) {
    // Asks for no session. Fetching the server opens the suite database first, so an exception
    // from a failed connection reaches Handle and the answer is an error instead of "activo".
    data::InProcessAppServer& server = Context().Server();
    return Json(200, QJsonObject{{QStringLiteral("estado"), QStringLiteral("activo")},
                                 {QStringLiteral("proveedores"), QJsonArray::fromStringList(server.ProviderNames())},
                                 {QStringLiteral("metodos"), QJsonArray::fromStringList(server.MethodNames())}});
}

HttpResponse RequestHandler::ApiDocument(Call&) {
    HttpResponse r;
    r.body = OpenApiDocument();
    return r;
}

// The limits come before the body is parsed and the password checked, so a refused attempt costs
// little. The first bucket is the one SessionOf uses for requests without a token from the same
// address; the second counts sign-in attempts alone.
HttpResponse RequestHandler::SignIn(Call& call) {
    const HttpRequest& request = call.request;
    if (!m_requests.Allow("a:" + request.peer))
        return TooMany(QStringLiteral("Demasiadas solicitudes; espere un momento e intente de nuevo."));
    if (!m_signIns.Allow(request.peer))
        return TooMany(QStringLiteral("Demasiados intentos de inicio de sesión; espere un momento."));
    QJsonObject body;
    try {
        body = wire::ObjectFromBytes(QByteArray::fromStdString(request.body));
    } catch (const util::Exception&) {
        return Error(400, QStringLiteral("Solicitud de inicio de sesión mal formada."));
    }
    const QString name = body.value(QStringLiteral("usuario")).toString().trimmed().left(30);
    // The log shows the masked name until the password has been accepted; the full name replaces
    // it below.
    call.user = MaskedUser(name);
    // The company is a whole number; a text or a fraction is not taken for company 1.
    const QJsonValue given = body.value(QStringLiteral("empresa"));
    // A missing company means 1, and anything that is not a number becomes -1 and fails the range
    // test. So "3" as text, 2.5, 0 and 32768 all give 400. The range is checked before the
    // conversion to int16_t, which could not hold a larger number.
    const double number = given.isUndefined() ? 1.0 : (given.isDouble() ? given.toDouble() : -1.0);
    if (number < 1 || number > 32767 || number != std::floor(number))
        return Error(400, QStringLiteral("Empresa no válida: debe ser un número entero de 1 a 32767."));
    const auto company = int16_t(number);
    SessionStore& sessions = Context().Sessions();
    if (!sessions.CheckPassword(name, body.value(QStringLiteral("clave")).toString()))
        return Error(401, QStringLiteral("Usuario o contraseña no válidos."));
    call.user = name;
    if (!CompanyExists(name, company))
        return Error(403, QStringLiteral("La empresa %1 no existe o el usuario no tiene acceso a ella.").arg(company));
    const QByteArray token = sessions.CreateSession(name, company);
    return Json(200, QJsonObject{{QStringLiteral("token"), QString::fromLatin1(token)},
                                 {QStringLiteral("expira"), m_config.sessionMinutes * 60}});
}

// Runs the query as the user rather than as the server, so the answer also reflects what that user
// may read. Sign-in and the console both use it.
bool RequestHandler::CompanyExists(const QString& user, int16_t company) {
    data::SDatabase& db = Context().Db();
    // Stands outside the try block on purpose: a failure to act as the user reaches the caller
    // instead of being reported as a missing company.
    UserScope scope(db, user, company);  // a server that may not act as the user says so
    try {
        data::SQuery q(QStringLiteral("QryEmpresa"));
        q.SetConnection(&db);
        q.SetSQLText(QStringLiteral("SELECT COUNT(*) AS N FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
        q.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(company);
        q.Open();
        const bool found = q.FieldByName(QStringLiteral("N")).AsInteger() > 0;
        q.Close();
        scope.Finish();
        return found;
    } catch (const util::EDatabaseError&) {
        return false;  // the user may not read the companies: no session in any of them
    }
}

// Returns the session, or nothing with the answer to send in refusal; callers must return that
// answer at once. On success it also sets the user name for the log.
std::optional<SessionInfo> RequestHandler::SessionOf(Call& call, HttpResponse& refusal) {
    const QByteArray token = Bearer(call.request.authorization);
    const QByteArray hash = token.isEmpty() ? QByteArray() : TokenHash(token);
    // Limited by token when there is one, otherwise by address, so sessions behind one shared
    // address do not use up each other's allowance. The prefixes keep the two kinds of key apart.
    // The key holds the hash, so the token itself is not kept in the bucket table.
    if (!m_requests.Allow(hash.isEmpty() ? "a:" + call.request.peer : "t:" + hash.toStdString())) {
        refusal = TooMany(QStringLiteral("Demasiadas solicitudes; espere un momento e intente de nuevo."));
        return std::nullopt;
    }
    std::optional<SessionInfo> session = token.isEmpty() ? std::nullopt : Context().Sessions().Find(token);
    if (!session) {
        // Guessing tokens from one address is slowed down as guessing passwords is; a
        // live session from the same address is not held back by it.
        if (!token.isEmpty() && !m_badTokens.Allow(call.request.peer))
            refusal =
                TooMany(QStringLiteral("Demasiadas sesiones no válidas desde esta dirección; espere un momento."));
        else
            refusal = Error(401, QStringLiteral("Sesión no válida o vencida: inicie sesión de nuevo."));
        return std::nullopt;
    }
    call.user = session->user;
    return session;
}

HttpResponse RequestHandler::SignOut(Call& call) {
    HttpResponse refusal;
    const std::optional<SessionInfo> session = SessionOf(call, refusal);
    if (!session) return refusal;
    Context().Sessions().SignOut(session->tokenHash);
    HttpResponse r;
    r.status = 204;
    // A 204 answer has no body, so it must not announce a content type.
    r.contentType.clear();
    return r;
}

namespace {

// The body of a provider or method call of a session, and the service it names.
struct ServiceCall {
    QJsonObject body;
    QString name;
};

// Returns the refusal to send, or nothing when the call may go on and out is filled in. The prefix
// must be the fixed part of the route that matched, since its length is cut from the path to leave
// the service name.
std::optional<HttpResponse> ReadServiceCall(const HttpRequest& request, const std::string& path, const char* prefix,
                                            const SessionInfo& session, const QStringList& known, bool provider,
                                            ServiceCall& out) {
    try {
        out.body = wire::ObjectFromBytes(QByteArray::fromStdString(request.body));
    } catch (const util::Exception&) {
        return Error(400, QStringLiteral("Solicitud mal formada."));
    }
    if (out.body.contains(QStringLiteral("empresa")) &&
        out.body.value(QStringLiteral("empresa")).toInt(-1) != session.company)
        return Error(403, OtherCompanyMessage(session.company));
    // Decoded before the lookup, as a name may arrive with percent escapes. The lookup ignores
    // case, but the name goes on in the client's spelling.
    out.name = QUrl::fromPercentEncoding(QByteArray::fromStdString(path.substr(std::strlen(prefix))));
    if (!known.contains(out.name, Qt::CaseInsensitive))
        return Error(404, provider ? QStringLiteral("Proveedor desconocido: %1").arg(out.name)
                                   : QStringLiteral("Método desconocido: %1").arg(out.name));
    return std::nullopt;
}

}  // namespace

HttpResponse RequestHandler::Method(Call& call) {
    HttpResponse refusal;
    const std::optional<SessionInfo> session = SessionOf(call, refusal);
    if (!session) return refusal;
    data::InProcessAppServer& server = Context().Server();
    ServiceCall service;
    if (auto r = ReadServiceCall(call.request, call.path, "/metodo/", *session, server.MethodNames(), false, service))
        return *r;
    try {
        std::vector<Variant> args = wire::VariantsFromJson(service.body.value(QStringLiteral("argumentos")).toArray());
        // This method carries its SQL in the first argument: an array with the statement at 0 and
        // the parameter values after it. It therefore gets the statement and company checks that
        // Provider makes on its own text and parameters.
        if (service.name.compare(QLatin1String("EjecutarSQL"), Qt::CaseInsensitive) == 0 && !args.empty() &&
            args[0].IsArray() && args[0].ArrayLength() > 0) {
            const QString sql = args[0][0].ToString();
            if (const auto refused = RefusedStatement(sql, Context().Db().Kind())) return Error(403, *refused);
            const QStringList names = data::ParameterNames(sql);
            // Value i + 1 belongs to name i because the statement takes place 0. With parameters
            // COD_EMPR and X and the array [sql, 2, 5], a session of company 1 is refused, since
            // element 1 holds 2. The second bound covers an array with fewer values than names.
            for (int i = 0; i < names.size() && i + 1 < args[0].ArrayLength(); ++i)
                if (NamesCompany(names[i]) && OtherCompany(args[0][i + 1], session->company))
                    return Error(403, OtherCompanyMessage(session->company));
        }
        UserScope scope(Context().Db(), session->user, session->company);
        const Variant result = server.CallMethod(service.name, args);
        // Reached only when the call succeeded; an exception leaves the scope without it and
        // becomes a 422 answer.
        scope.Finish();
        return Json(200, QJsonObject{{QStringLiteral("resultado"), wire::VariantToJson(result)},
                                     {QStringLiteral("argumentos"), wire::VariantsToJson(args)}});
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

HttpResponse RequestHandler::Provider(Call& call) {
    HttpResponse refusal;
    const std::optional<SessionInfo> session = SessionOf(call, refusal);
    if (!session) return refusal;
    data::InProcessAppServer& server = Context().Server();
    ServiceCall service;
    if (auto r =
            ReadServiceCall(call.request, call.path, "/proveedor/", *session, server.ProviderNames(), true, service))
        return *r;
    const QJsonObject& body = service.body;
    try {
        const data::TParams params = wire::ParamsFromJson(body.value(QStringLiteral("parametros")).toArray());
        // These checks come before the cache is consulted, so a request for a later page has to
        // pass them as well.
        for (const data::TParam& p : params)
            if (NamesCompany(p.Name()) && OtherCompany(p.Value(), session->company))
                return Error(403, OtherCompanyMessage(session->company));
        const QString text = body.value(QStringLiteral("texto")).toString();
        if (const auto refused = RefusedStatement(text, Context().Db().Kind())) return Error(403, *refused);
        const QString cursor = body.value(QStringLiteral("cursor")).toString().left(64);
        // A negative start becomes 0, which also keeps the conversion to size_t from turning it
        // into a huge number.
        const qint64 from = std::max<qint64>(0, body.value(QStringLiteral("desde")).toInteger(0));

        std::shared_ptr<const data::DataPacket> packet;
        std::shared_ptr<PreparedPages> prepared;
        if (!cursor.isEmpty()) {
            CursorCache::Found found = m_cursors->Find(cursor, session->tokenHash, service.name);
            packet = std::move(found.packet);
            prepared = std::move(found.prepared);
        }
        // Runs for a first request and for a cursor no longer held. In the second case the data is
        // read again as it stands now, so the request must carry the full text and parameters each
        // time.
        if (!packet) {
            UserScope scope(Context().Db(), session->user, session->company);
            std::optional<data::DataPacket> rows;
            // The shortcut, when set, may answer with rows or with nothing; in the second case the
            // provider runs as usual. Both run inside the user's scope.
            if (m_shortcut)
                rows = m_shortcut(ProviderShortcutCall{m_config.database, Context().Db(), service.name, text, params,
                                                       session->user, session->company});
            packet = std::make_shared<const data::DataPacket>(rows ? std::move(*rows)
                                                                   : server.GetRecords(service.name, text, params));
            scope.Finish();
        }

        const size_t total = packet->Rows.RowCount();
        // A start beyond the end gives an empty page instead of reading past the rows.
        const size_t start = std::min(size_t(from), total);
        const size_t pageRows = size_t(m_config.rowsPerPage);
        HttpResponse r;
        r.contentType = "application/x-ndjson; charset=utf-8";
        // A result just read: its later pages are written ahead, beside this one, as the client
        // asks for them.
        if (cursor.isEmpty() && start + pageRows < total) prepared = std::make_shared<PreparedPages>(packet, pageRows);
        std::optional<std::string> written;
        // The local pointer keeps the prepared pages alive while Take waits. Nothing comes back
        // for page 0 or a page already taken, and the line below then writes it directly.
        if (prepared) written = prepared->Take(start);
        r.body = written ? std::move(*written) : wire::WriteRows(*packet, start, pageRows).toStdString();
        // The whole count lets a client ask for the remaining pages at once.
        r.headers.emplace_back(wire::kRowsHeader, std::to_string(total));
        // With 2500 rows and pages of 1000, starts 0 and 1000 announce 1000 and 2000 as the next;
        // at 2000 the sum is 3000, so no next header goes out and the client knows it has reached
        // the end. A result that fits in one page is not cached.
        if (start + pageRows < total) {
            QString id = cursor;
            if (id.isEmpty()) {
                unsigned char raw[16];
                RAND_bytes(raw, sizeof raw);
                id = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
            }
            // Put must come before Served, which marks pages on an entry that has to exist. For a
            // cursor already held, Put only renews it.
            m_cursors->Put(id, session->tokenHash, service.name, packet, std::move(prepared));
            m_cursors->Served(id, start, pageRows);
            r.headers.emplace_back(wire::kNextHeader, std::to_string(start + pageRows));
            r.headers.emplace_back(wire::kCursorHeader, id.toStdString());
        } else if (!cursor.isEmpty()) {
            // The last page still counts: it may complete the set and free the result. If the
            // client asked for it ahead of others, the entry stays for those.
            m_cursors->Served(cursor, start, pageRows);
        }
        return r;
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

// The whole line goes out in one fwrite, which locks the stream for the call, so lines from
// different worker threads do not mix. The flush gets it out even if the process ends soon after.
void LogLine(const QString& text) {
    const QByteArray line =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text + QLatin1Char('\n'))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The query part of the target is left out of the log, and text from the client goes through
// Printable with a length limit. The user field is added only when a name is known.
void LogRequest(const HttpRequest& request, int status, double ms, const QString& user) {
    LogLine(QStringLiteral("%1 %2 %3 %4 %5ms id=%6%7")
                .arg(Printable(request.peer, 64), Printable(request.method, 10),
                     Printable(request.target.substr(0, request.target.find('?'))))
                .arg(status)
                .arg(ms, 0, 'f', 1)
                .arg(Printable(request.requestId, 64))
                .arg(user.isEmpty() ? QString() : QStringLiteral(" usuario=") + Printable(user.toStdString(), 30)));
}

}  // namespace zelvar::server
