/*
 * Answers the application server's requests: status, sign-in and sign-out, provider queries
 * returned in pages of rows, and method calls. Handle wraps Route, turning exceptions into answers
 * and logging each request. Route goes from cheap checks to costly ones: rate limit, path,
 * session, company, and only then the provider or method. Each worker thread has its own
 * WorkerContext with a database connection, while the rate limiters and the CursorCache are shared
 * by the threads and guarded by mutexes. A thread that has served requests must call ReleaseThread
 * before it ends its work.
 */
#include "server/http/RequestHandler.h"

#include "data/AppServerWire.h"
#include "data/InProcessAppServer.h"
#include "data/SDatabase.h"
#include "data/SqlText.h"
#include "server/ServerServices.h"
#include "server/http/SessionStore.h"
#include "util/Exceptions.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <list>

#include <openssl/rand.h>

namespace zelvar::server {

namespace wire = data::wire;
using util::Variant;

namespace {

// Monotonic, so a change of the system clock affects neither the rate limits nor the age of
// cursors. Only differences between two readings mean anything.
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

// Makes client text fit for one log line: control characters become '?', so "a\nb" is logged as
// "a?b". The limit counts bytes, so a cut may fall inside a UTF-8 character, which then decodes as
// a replacement character.
QString Printable(const std::string& text, int max = 200) {
    QString out = QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), size_t(max))));
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
    return out;
}

// Gives the token after "Bearer ", or an empty array, which the callers take as no token. The
// prefix is matched exactly, including case, and a header holding the prefix alone also counts as
// none.
QByteArray Bearer(const std::string& authorization) {
    static const std::string prefix = "Bearer ";
    if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0) return {};
    return QByteArray::fromStdString(authorization.substr(prefix.size())).trimmed();
}

// Compares the ending without regard to case, so both COD_EMPR and p_cod_empr match.
bool NamesCompany(const QString& parameterName) {
    return parameterName.toUpper().endsWith(QLatin1String("COD_EMPR"));
}

// A value that names a company other than the session's.
bool OtherCompany(const Variant& value, int16_t company) {
    // An empty or null value names no company, so it is not a mismatch.
    if (value.IsEmptyOrNull()) return false;
    try {
        return value.AsInteger() != company;
    } catch (const util::Exception&) {
        // A value that cannot be read as an integer cannot be shown to match, so it is refused
        // like another company's.
        return true;
    }
}

// The server's own tables: a statement of a client that named them could forge a session
// or replace a password.
bool NamesServerTables(const QString& sql) {
    // A plain text search: a statement is refused even when the name appears only inside a literal
    // or a comment.
    return sql.contains(QLatin1String("GN_SESAP"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String("GN_USUAP"), Qt::CaseInsensitive);
}

const QString kServerTablesMessage = QStringLiteral(
    "Las tablas de sesiones y usuarios del servidor de aplicaciones no se leen ni se cambian desde un "
    "cliente.");

QString OtherCompanyMessage(int16_t company) {
    return QStringLiteral("La solicitud nombra una empresa distinta de la empresa %1 de la sesión.").arg(company);
}

}  // namespace

// Token bucket per key: each request costs one token, and tokens return at m_rate per second up to
// m_burst. With 10 per second and a burst of 50, a new key may make 50 requests at once; after
// that it gets one more every 0.1 seconds.
bool RateLimiter::Allow(const std::string& key) {
    const double now = Seconds();
    std::lock_guard lock(m_mutex);
    if (m_buckets.size() > 100000) m_buckets.clear();  // a flood of distinct keys: start afresh
    // A key not seen before starts with a full bucket, so there is nothing to refill on its first
    // request.
    auto [it, fresh] = m_buckets.try_emplace(key, Bucket{m_burst, now});
    Bucket& b = it->second;
    if (!fresh) b.tokens = std::min(m_burst, b.tokens + (now - b.last) * m_rate);
    // Updated on refusals too. The time gone by has already been added to tokens as a fraction, so
    // repeated refused calls lose nothing.
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

// Results being fetched in pages, kept for a while on the server that ran them. A page
// request that reaches another server (or comes late) runs the provider again.
class CursorCache {
public:
    // Id, owner and provider must all match, so a session cannot fetch another's rows by sending
    // its cursor id. A hit renews the idle time. The shared pointer keeps the packet valid for the
    // caller even if the entry is evicted meanwhile.
    std::shared_ptr<const data::DataPacket> Find(const QString& id, const QByteArray& owner, const QString& provider) {
        std::lock_guard lock(m_mutex);
        Expire();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->id == id && it->owner == owner && it->provider == provider) {
                it->lastUsed = Seconds();
                return it->packet;
            }
        return nullptr;
    }
    // Stores a result under its id, first evicting entries until the limits allow it. If the id is
    // already there, only its idle time is renewed and the packet given is dropped.
    void Put(const QString& id, const QByteArray& owner, const QString& provider,
             std::shared_ptr<const data::DataPacket> packet) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->id == id) {
                it->lastUsed = Seconds();
                return;
            }
        int mine = 0;
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) mine += it->owner == owner;
        // Counts the new packet too, so that room is made before it is added.
        size_t rows = packet->Rows.RowCount();
        for (const Entry& e : m_entries) rows += e.packet->Rows.RowCount();
        // Stops at an empty list, so a packet with more than kRows rows pushes out all the others
        // and is still stored. For a session that already has 4 results, one pass removes its
        // oldest and brings mine to 3.
        while (!m_entries.empty() && (mine >= kPerSession || m_entries.size() >= kEntries || rows > kRows)) {
            auto victim = m_entries.begin();  // oldest first: of this session when it has too many
            if (mine >= kPerSession)
                while (victim->owner != owner) ++victim;
            mine -= victim->owner == owner;
            rows -= victim->packet->Rows.RowCount();
            m_entries.erase(victim);
        }
        m_entries.push_back({id, owner, provider, std::move(packet), Seconds()});
    }
    void Remove(const QString& id) {
        std::lock_guard lock(m_mutex);
        m_entries.remove_if([&](const Entry& e) { return e.id == id; });
    }

private:
    static constexpr size_t kEntries = 64;
    // Keeps a session that opens many large queries from pushing out the results of the rest.
    static constexpr int kPerSession = 4;
    static constexpr size_t kRows = 8'000'000;  // all results held, a few hundred megabytes at most
    // Counted from the last use, not from creation, so a client that keeps asking for pages keeps
    // its result.
    static constexpr double kIdleSeconds = 120;
    struct Entry {
        QString id;
        QByteArray owner;
        QString provider;
        std::shared_ptr<const data::DataPacket> packet;
        double lastUsed;
    };
    // Called from Find with the mutex already held; it must not lock again, as std::mutex is not
    // recursive.
    void Expire() {
        const double limit = Seconds() - kIdleSeconds;
        m_entries.remove_if([&](const Entry& e) { return e.lastUsed < limit; });
    }
    std::mutex m_mutex;
    std::list<Entry> m_entries;
};

// A worker thread's connection and services.
class WorkerContext {
public:
    explicit WorkerContext(const AppServerConfig& config)
        : m_db(QStringLiteral("ZelvarAppServer%1").arg(Counter().fetchAndAddRelaxed(1))),
          m_server(m_db),
          m_sessions(m_db, config.database, config.sessionMinutes) {
        m_db.SetParams(config.database);
        RegisterModuleServices(m_server);
    }
    // Opens the connection on first use, and again if it is found closed. Server and Sessions go
    // through here, so what they return has an open database behind it.
    data::SDatabase& Db() {
        if (!m_db.Connected()) m_db.Open();
        return m_db;
    }
    data::InProcessAppServer& Server() {
        Db();
        return m_server;
    }
    SessionStore& Sessions() {
        Db();
        return m_sessions;
    }
    void Reset() {
        try {
            m_db.Close();
        } catch (const util::Exception&) {
        }
    }

private:
    static QAtomicInteger<int>& Counter() {
        static QAtomicInteger<int> counter;
        return counter;
    }
    // Must stay the first member: the two below are built from it, and members are destroyed in
    // reverse order.
    data::SDatabase m_db;
    data::InProcessAppServer m_server;
    SessionStore m_sessions;
};

namespace {
// One per thread, so the context needs no locking and a connection is not used by two threads at
// once.
thread_local std::unique_ptr<WorkerContext> t_context;
}

// The limiters read m_config rather than the parameter, which has been moved from by then. Bad
// tokens get the sign-in limits, but in separate buckets.
RequestHandler::RequestHandler(AppServerConfig config)
    : m_config(std::move(config)),
      m_requests(m_config.requestsPerSecond, m_config.burst),
      m_signIns(m_config.signInsPerSecond, m_config.signInBurst),
      m_badTokens(m_config.signInsPerSecond, m_config.signInBurst),
      m_cursors(std::make_unique<CursorCache>()) {}

// Defined here, where CursorCache is a complete type, as destroying the unique_ptr requires.
RequestHandler::~RequestHandler() = default;

WorkerContext& RequestHandler::Context() {
    if (!t_context) t_context = std::make_unique<WorkerContext>(m_config);
    return *t_context;
}

// Destroys the calling thread's context, and with it the database connection; it has no effect on
// those of other threads.
void RequestHandler::ReleaseThread() {
    t_context.reset();
}

// Uses the calling thread's own context, which stays open until ReleaseThread or the end of that
// thread.
void RequestHandler::Prepare() {
    data::SDatabase& db = Context().Db();
    // With a write-ahead log, SQLite readers go on while another connection writes, which matters
    // with one connection per worker.
    if (db.Kind() == data::DriverKind::SQLite) db.ExecSQL(QStringLiteral("PRAGMA journal_mode=WAL"));
    SessionStore::EnsureTables(db);
}

// Runs on several threads at once. Route's exceptions stop here: util::Exception gives 503 with
// its message, any other standard exception 500 with a fixed text that does not reveal the cause.
HttpResponse RequestHandler::Handle(const HttpRequest& request) {
    const double started = Seconds();
    // Filled by Route as soon as it knows the name, so the log shows it even when the request is
    // refused or throws.
    QString user;
    HttpResponse response;
    try {
        response = Route(request, user);
    } catch (const util::Exception& e) {
        response =
            Error(503, QStringLiteral("El servidor de aplicaciones no pudo atender la solicitud: %1").arg(e.Message()));
    } catch (const std::exception& e) {
        response = Error(500, QStringLiteral("Error interno del servidor de aplicaciones."));
    }
    response.headers.emplace_back("Cache-Control", "no-store");
    LogRequest(request, response.status, (Seconds() - started) * 1000.0, user);
    return response;
}

// Returns the answer for one request. util::Exceptions raised before the provider or method stage
// leave it and become 503 in Handle; those raised within that stage become 422 here.
HttpResponse RequestHandler::Route(const HttpRequest& request, QString& user) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const QByteArray token = Bearer(request.authorization);
    const QByteArray hash = token.isEmpty() ? QByteArray() : TokenHash(token);

    if (path == "/estado" && request.method == "GET") {
        // Server() opens the database if needed, so this answer also depends on the connection,
        // not just on the process being up.
        data::InProcessAppServer& server = Context().Server();
        return Json(200,
                    QJsonObject{{QStringLiteral("estado"), QStringLiteral("activo")},
                                {QStringLiteral("proveedores"), QJsonArray::fromStringList(server.ProviderNames())},
                                {QStringLiteral("metodos"), QJsonArray::fromStringList(server.MethodNames())}});
    }
    // Signed-in clients behind one address do not share an allowance, since a token is counted by
    // its hash. The prefixes keep addresses and hashes from ever being the same key.
    if (!m_requests.Allow(hash.isEmpty() ? "a:" + request.peer : "t:" + hash.toStdString())) {
        HttpResponse r = Error(429, QStringLiteral("Demasiadas solicitudes; espere un momento e intente de nuevo."));
        r.headers.emplace_back("Retry-After", "1");
        return r;
    }

    if (path == "/sesion" && request.method == "POST") {
        if (!m_signIns.Allow(request.peer)) {
            HttpResponse r = Error(429, QStringLiteral("Demasiados intentos de inicio de sesión; espere un momento."));
            r.headers.emplace_back("Retry-After", "1");
            return r;
        }
        QJsonObject body;
        try {
            body = wire::ObjectFromBytes(QByteArray::fromStdString(request.body));
        } catch (const util::Exception&) {
            return Error(400, QStringLiteral("Solicitud de inicio de sesión mal formada."));
        }
        // Set before the password is checked, so failed attempts are logged with the name that was
        // tried.
        user = body.value(QStringLiteral("usuario")).toString().trimmed().left(30);
        // A missing or non-integer company means company 1.
        const int company = body.value(QStringLiteral("empresa")).toInt(1);
        // The upper bound is the largest int16_t, so the cast below cannot change the value.
        if (company < 1 || company > 32767) return Error(400, QStringLiteral("Empresa no válida: %1").arg(company));
        const auto newToken =
            Context().Sessions().SignIn(user, body.value(QStringLiteral("clave")).toString(), int16_t(company));
        if (!newToken) return Error(401, QStringLiteral("Usuario o contraseña no válidos."));
        return Json(200, QJsonObject{{QStringLiteral("token"), QString::fromLatin1(*newToken)},
                                     {QStringLiteral("expira"), m_config.sessionMinutes * 60}});
    }

    // rfind with position 0 tests whether the path starts with the prefix, without searching the
    // rest.
    const bool provider = path.rfind("/proveedor/", 0) == 0 && request.method == "POST";
    const bool method = path.rfind("/metodo/", 0) == 0 && request.method == "POST";
    const bool signOut = path == "/sesion" && request.method == "DELETE";
    // Decided before the session lookup, so an unknown path costs no database query.
    if (!provider && !method && !signOut) return Error(404, QStringLiteral("Ruta desconocida."));

    const std::optional<SessionInfo> session = token.isEmpty() ? std::nullopt : Context().Sessions().Find(token);
    if (!session) {
        // Guessing tokens from one address is slowed down as guessing passwords is; a
        // live session from the same address is not held back by it.
        if (!token.isEmpty() && !m_badTokens.Allow(request.peer)) {
            HttpResponse r =
                Error(429, QStringLiteral("Demasiadas sesiones no válidas desde esta dirección; espere un momento."));
            r.headers.emplace_back("Retry-After", "1");
            return r;
        }
        return Error(401, QStringLiteral("Sesión no válida o vencida: inicie sesión de nuevo."));
    }
    // From here on the log shows the session's user instead of a name sent by the client.
    user = session->user;
    if (signOut) {
        Context().Sessions().SignOut(session->tokenHash);
        HttpResponse r;
        r.status = 204;
        // A 204 answer has no body; the transport leaves out the Content-Type header when this is
        // empty.
        r.contentType.clear();
        return r;
    }

    QJsonObject body;
    try {
        body = wire::ObjectFromBytes(QByteArray::fromStdString(request.body));
    } catch (const util::Exception&) {
        return Error(400, QStringLiteral("Solicitud mal formada."));
    }
    // The field is optional. A value that is not an integer reads as -1, which matches no company
    // that sign-in accepts (1 to 32767).
    if (body.contains(QStringLiteral("empresa")) && body.value(QStringLiteral("empresa")).toInt(-1) != session->company)
        return Error(403, OtherCompanyMessage(session->company));

    data::InProcessAppServer& server = Context().Server();
    // sizeof counts the terminating null, hence the -1: 11 characters are cut for "/proveedor/"
    // and 8 for "/metodo/". Decoding comes after the cut, so an escaped slash stays part of the
    // name.
    const QString name = QUrl::fromPercentEncoding(
        QByteArray::fromStdString(path.substr(provider ? sizeof("/proveedor/") - 1 : sizeof("/metodo/") - 1)));
    const QStringList known = provider ? server.ProviderNames() : server.MethodNames();
    if (!known.contains(name, Qt::CaseInsensitive))
        return Error(404, provider ? QStringLiteral("Proveedor desconocido: %1").arg(name)
                                   : QStringLiteral("Método desconocido: %1").arg(name));

    // Errors from here on belong to the request itself, so they become 422 with their message
    // instead of reaching Handle and giving 503.
    try {
        if (method) {
            std::vector<Variant> args = wire::VariantsFromJson(body.value(QStringLiteral("argumentos")).toArray());
            // The first argument is an array with the SQL text at index 0 and the parameter values
            // after it.
            if (name.compare(QLatin1String("EjecutarSQL"), Qt::CaseInsensitive) == 0 && !args.empty() &&
                args[0].IsArray() && args[0].ArrayLength() > 0) {
                if (NamesServerTables(args[0][0].ToString())) return Error(403, kServerTablesMessage);
                const QStringList names = data::ParameterNames(args[0][0].ToString());
                // Name i goes with value i + 1. For "... where COD_EMPR = :COD_EMPR and ID = :ID",
                // names[0] is checked against args[0][1], and names[1] names no company.
                for (int i = 0; i < names.size() && i + 1 < args[0].ArrayLength(); ++i)
                    if (NamesCompany(names[i]) && OtherCompany(args[0][i + 1], session->company))
                        return Error(403, OtherCompanyMessage(session->company));
            }
            const Variant result = server.CallMethod(name, args);
            return Json(200, QJsonObject{{QStringLiteral("resultado"), wire::VariantToJson(result)},
                                         {QStringLiteral("argumentos"), wire::VariantsToJson(args)}});
        }

        const data::TParams params = wire::ParamsFromJson(body.value(QStringLiteral("parametros")).toArray());
        // All parameters are checked before the provider runs, so a refused request does no query.
        for (const data::TParam& p : params)
            if (NamesCompany(p.Name()) && OtherCompany(p.Value(), session->company))
                return Error(403, OtherCompanyMessage(session->company));
        if (NamesServerTables(body.value(QStringLiteral("texto")).toString())) return Error(403, kServerTablesMessage);
        const QString cursor = body.value(QStringLiteral("cursor")).toString().left(64);
        // A negative start counts as 0; one past the end is lowered to total below and gives a
        // page without rows.
        const qint64 from = std::max<qint64>(0, body.value(QStringLiteral("desde")).toInteger(0));

        std::shared_ptr<const data::DataPacket> packet;
        if (!cursor.isEmpty()) packet = m_cursors->Find(cursor, session->tokenHash, name);
        // Without a cursor, or when it is no longer cached, the provider runs in full. The client
        // therefore has to send the text and parameters with every page, not only the first.
        if (!packet)
            packet = std::make_shared<const data::DataPacket>(
                server.GetRecords(name, body.value(QStringLiteral("texto")).toString(), params));

        const size_t total = packet->Rows.RowCount();
        const size_t start = std::min(size_t(from), total);
        const size_t pageRows = size_t(m_config.rowsPerPage);
        HttpResponse r;
        r.contentType = "application/x-ndjson; charset=utf-8";
        r.body = wire::WriteRows(*packet, start, pageRows).toStdString();
        // More rows remain. With 45000 rows and pages of 20000, the starts 0 and 20000 announce
        // 20000 and 40000 as next; from 40000 the sum is 60000, so no header is sent and the
        // client knows it has finished.
        if (start + pageRows < total) {
            QString id = cursor;
            // A cursor sent by the client is kept even if its result had to be fetched again, so
            // the id stays the same through all pages.
            if (id.isEmpty()) {
                unsigned char raw[16];
                RAND_bytes(raw, sizeof raw);
                id = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
            }
            m_cursors->Put(id, session->tokenHash, name, packet);
            r.headers.emplace_back(wire::kNextHeader, std::to_string(start + pageRows));
            r.headers.emplace_back(wire::kCursorHeader, id.toStdString());
        } else if (!cursor.isEmpty()) {
            // Last page: frees the rows now instead of waiting for the idle limit.
            m_cursors->Remove(cursor);
        }
        return r;
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

// Writes a UTC timestamp and the text to stderr. The line is built first and written with a single
// call, so that lines from different threads do not mix.
void LogLine(const QString& text) {
    const QByteArray line =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text + QLatin1Char('\n'))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Logs one line per request, with the time in milliseconds to one decimal. The query string is
// left out, and the user appears only when known.
void LogRequest(const HttpRequest& request, int status, double ms, const QString& user) {
    LogLine(QStringLiteral("%1 %2 %3 %4 %5ms%6")
                .arg(Printable(request.peer, 64), Printable(request.method, 10),
                     Printable(request.target.substr(0, request.target.find('?'))))
                .arg(status)
                .arg(ms, 0, 'f', 1)
                .arg(user.isEmpty() ? QString() : QStringLiteral(" usuario=") + Printable(user.toStdString(), 30)));
}

}  // namespace zelvar::server
