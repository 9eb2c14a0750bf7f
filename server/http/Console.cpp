/*
 * Answers the web console's requests: the page and its assets, sign-in and sign-out, export runs
 * and the register of past exports. Handlers that need a session begin with SessionOf, which
 * either identifies the user or fills in the refusal to send back. StartRun puts a Job in a map
 * and starts its thread, which reports through the job's ConsoleRun; Progress, StopRun and Report
 * find that job again through JobOf. One mutex guards the map, and each run has its own for its
 * lines, errors and outcome. Work on exports themselves is left to the backend.
 */
#include "server/http/Console.h"

#include "data/AppServerWire.h"
#include "server/http/ConsoleAssets.h"
#include "server/http/SessionStore.h"
#include "util/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <thread>

#include <openssl/rand.h>

namespace zelvar::server {

namespace wire = data::wire;

namespace {

// The content type stays at HttpResponse's default; handlers that send something else set it
// themselves.
HttpResponse Json(int status, const QJsonObject& object) {
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    return r;
}

HttpResponse Error(int status, const QString& message) {
    return Json(status, QJsonObject{{QStringLiteral("error"), message}});
}

HttpResponse TooMany() {
    HttpResponse r = Error(429, QStringLiteral("Demasiadas solicitudes; espere un momento e intente de nuevo."));
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

// The buffer limits bytes to 32. The text is twice as long as the count: 16 bytes give 32
// hexadecimal digits.
std::string RandomHex(int bytes) {
    unsigned char raw[32];
    RAND_bytes(raw, bytes);
    return QByteArray(reinterpret_cast<const char*>(raw), bytes).toHex().toStdString();
}

// Splitting "a=1; b=2" leaves a space before the second pair, hence the trim. The prefix includes
// the equals sign, so a longer cookie name with the same beginning does not match. The first match
// wins, and no match gives an empty array.
QByteArray CookieValue(const std::string& header, const char* name) {
    const QList<QByteArray> parts = QByteArray::fromStdString(header).split(';');
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray& part : parts) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(prefix)) return p.mid(prefix.size());
    }
    return {};
}

// The CSRF token of a session: tied to its token, which the page's script never sees.
QByteArray CsrfOf(const QByteArray& token) {
    // The value is computed again from the token when needed, so nothing has to be stored. The
    // text in front makes it differ from the plain TokenHash that identifies the session.
    return TokenHash(QByteArrayLiteral("csrf|") + token);
}

// The {name} segment after prefix in path, up to the next '/'.
QString Segment(const std::string& path, const char* prefix) {
    // The path must begin with prefix, because only its length is cut off. What follows, such as
    // "ab12/x", gives "ab12"; without a slash the whole rest is taken.
    const std::string rest = path.substr(std::strlen(prefix));
    return QString::fromStdString(rest.substr(0, rest.find('/')));
}

bool IsJson(const HttpRequest& request) {
    // Comparing only the beginning lets a charset parameter after the media type pass.
    return QByteArray::fromStdString(request.contentType).trimmed().toLower().startsWith("application/json");
}

// A body that does not parse becomes an empty optional, so callers can answer 400 instead of
// letting the exception out.
std::optional<QJsonObject> JsonBody(const HttpRequest& request) {
    try {
        return wire::ObjectFromBytes(QByteArray::fromStdString(request.body));
    } catch (const util::Exception&) {
        return std::nullopt;
    }
}

}  // namespace

void AddConsoleHeaders(HttpResponse& r) {
    // Scripts and styles load only from this server's own origin, so inline ones in the page do
    // not run; new page code has to be served as an asset.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                           "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
}

// --- ConsoleRun -------------------------------------------------------------------

void ConsoleRun::Touch() {
    {
        // The version changes under the mutex because WaitChange tests it there; a change outside
        // the lock could slip in between the test and the sleep and wake nobody.
        std::lock_guard lock(m_mutex);
        ++m_version;
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    m_changed.notify_all();
}

void ConsoleRun::AddLine(const QString& line) {
    {
        // The line and the version change under one lock, so whoever sees the new version also
        // finds the line.
        std::lock_guard lock(m_mutex);
        m_lines << line;
        ++m_version;
    }
    m_changed.notify_all();
}

void ConsoleRun::AddError(const QString& error) {
    {
        std::lock_guard lock(m_mutex);
        m_errors << error;
        ++m_version;
    }
    m_changed.notify_all();
}

void ConsoleRun::Finish(const QJsonObject& outcome) {
    {
        // Outcome, duration and finished flag change together, so Snapshot cannot show a finished
        // run without its result. The duration is frozen here. A second call would replace the
        // outcome.
        std::lock_guard lock(m_mutex);
        m_outcome = outcome;
        m_elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        m_finished = true;
        ++m_version;
    }
    m_changed.notify_all();
}

// The version is not raised, so waiters do not wake for a report. Snapshot mentions it only for a
// finished run, so it has to be set before Finish to appear in the closing event.
void ConsoleRun::SetReport(QByteArray pdf) {
    std::lock_guard lock(m_mutex);
    m_report = std::move(pdf);
}

// Returns a copy, which the caller can use without the lock while the run goes on.
std::optional<QByteArray> ConsoleRun::Report() const {
    std::lock_guard lock(m_mutex);
    return m_report;
}

uint64_t ConsoleRun::Version() const {
    std::lock_guard lock(m_mutex);
    return m_version;
}

uint64_t ConsoleRun::WaitChange(uint64_t seen, std::chrono::milliseconds most) const {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so a version that already differs from seen returns
    // at once. After a timeout the result equals seen.
    m_changed.wait_for(lock, most, [&] { return m_version != seen; });
    return m_version;
}

// Gives the lines and errors from the two given positions on, with the full counts beside them, so
// a client can ask next time for just what is new. Negative positions count as 0, and one past the
// end gives an empty list.
QJsonObject ConsoleRun::Snapshot(int sinceLine, int sinceError) const {
    std::lock_guard lock(m_mutex);
    const double elapsed =
        m_finished ? m_elapsed : std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    const int total = m_total;
    // The count of finished items is capped at the total, which keeps the percentage at 100 or
    // below. That is rounded down to one decimal: 1999 of 2000 gives 99.9, so 100 appears only
    // when all are done. A total of 0 gives 0 instead of a division by zero.
    const int done = std::min(int(m_done), total);
    QJsonObject o{{QStringLiteral("total"), total},
                  {QStringLiteral("hechos"), done},
                  {QStringLiteral("porcentaje"), total > 0 ? std::floor(1000.0 * done / total) / 10.0 : 0.0},
                  {QStringLiteral("segundos"), std::round(elapsed * 10.0) / 10.0},
                  {QStringLiteral("lineas"), QJsonArray::fromStringList(m_lines.mid(std::max(0, sinceLine)))},
                  {QStringLiteral("errores"), QJsonArray::fromStringList(m_errors.mid(std::max(0, sinceError)))},
                  {QStringLiteral("nLineas"), int(m_lines.size())},
                  {QStringLiteral("nErrores"), int(m_errors.size())},
                  {QStringLiteral("deteniendo"), bool(m_stop)},
                  {QStringLiteral("terminado"), bool(m_finished)}};
    if (m_finished) {
        o.insert(QStringLiteral("resultado"), m_outcome);
        o.insert(QStringLiteral("reporte"), m_report.has_value());
    }
    return o;
}

// --- Console ----------------------------------------------------------------------

struct Console::Signed {
    // The token itself is kept beside the session data because CsrfOf needs it and the session
    // data identifies it by hash.
    SessionInfo info;
    QByteArray token;
};

// Shared by the map, the job's own thread and the handlers using it, so removing it from the map
// does not destroy a run still in use.
struct Console::Job {
    std::string id;
    QByteArray owner;  // token hash of the session that started it
    ConsoleUser who;
    ConsoleRun run;
    std::thread thread;
};

Console::Console(const AppServerConfig& config, RateLimiter& requests, RateLimiter& signIns, RateLimiter& badTokens)
    : m_config(config), m_requests(requests), m_signIns(signIns), m_badTokens(badTokens) {}

// All runs are asked to stop before the first join, so they wind down side by side. The threads
// have to end here, as they use m_backend, and destroying a joinable std::thread ends the program.
// Joining under the lock works because the thread body does not take m_jobsMutex.
Console::~Console() {
    std::lock_guard lock(m_jobsMutex);
    for (auto& [id, job] : m_jobs) job->run.RequestStop();
    for (auto& [id, job] : m_jobs)
        if (job->thread.joinable()) job->thread.join();
}

// An empty value with age 0 makes the browser delete the cookie, which needs the same name and
// path as when it was set. Secure is added only under TLS, since the server can also run over
// plain HTTP on loopback.
std::string Console::CookieHeader(const std::string& value, int maxAge) const {
    return std::string(kCookie) + '=' + value +
           "; Path=/consola; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge) +
           (m_config.Tls() ? "; Secure" : "");
}

// An empty result means that refusal holds the answer to send. Pass change as true for requests
// that alter something: those must also carry the CSRF value. The order is request limit, session,
// then CSRF.
std::optional<Console::Signed> Console::SessionOf(ConsoleCall& call, bool change, HttpResponse& refusal) {
    const QByteArray token = CookieValue(call.request.cookie, kCookie);
    const QByteArray hash = token.isEmpty() ? QByteArray() : TokenHash(token);
    // Requests with a cookie are counted per token, the others per address. The key holds the
    // hash, so the token itself does not end up in the limiter.
    if (!m_requests.Allow(hash.isEmpty() ? "a:" + call.request.peer : "t:" + hash.toStdString())) {
        refusal = TooMany();
        return std::nullopt;
    }
    std::optional<SessionInfo> session = token.isEmpty() ? std::nullopt : call.sessions.Find(token);
    if (!session) {
        // Tokens that match no session also count against their address, because the limit above
        // counts each token separately.
        if (!token.isEmpty() && !m_badTokens.Allow(call.request.peer)) {
            refusal = TooMany();
            return std::nullopt;
        }
        refusal = Error(401, QStringLiteral("Sesión no válida o vencida: inicie sesión de nuevo."));
        // Removes the stale cookie, so the browser stops sending it.
        if (!token.isEmpty()) refusal.headers.emplace_back("Set-Cookie", CookieHeader("", 0));
        return std::nullopt;
    }
    // Set before the CSRF check, so a request refused there still carries its user.
    call.user = session->user;
    if (change && !ConstantTimeEquals(QByteArray::fromStdString(call.request.csrf), CsrfOf(token))) {
        refusal = Error(403, QStringLiteral("Falta la ficha de seguridad de la página o no es válida: recargue la "
                                            "página e intente de nuevo."));
        return std::nullopt;
    }
    return Signed{*session, token};
}

// Needs no session, as the page has to load before anyone can sign in.
HttpResponse Console::Page(ConsoleCall&) {
    HttpResponse r;
    r.contentType = "text/html; charset=utf-8";
    r.body = ConsoleAsset("index.html");
    return r;
}

HttpResponse Console::Asset(ConsoleCall& call) {
    const std::string name = call.path.substr(std::strlen("/consola/"));
    static const std::pair<const char*, const char*> kinds[] = {
        {"consola.js", "text/javascript; charset=utf-8"},
        {"consola.css", "text/css; charset=utf-8"},
    };
    // Only the names in this table reach ConsoleAsset; any other path is answered with 404.
    for (const auto& [asset, type] : kinds)
        if (name == asset) {
            HttpResponse r;
            r.contentType = type;
            r.body = ConsoleAsset(asset);
            return r;
        }
    return Error(404, QStringLiteral("Ruta desconocida."));
}

// This is where the page gets the CSRF value it must send with changes. The cookie is HttpOnly, so
// its script cannot derive the value, and after a reload it asks here again.
HttpResponse Console::Session(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, false, refusal);
    if (!s) return refusal;
    return Json(200, QJsonObject{{QStringLiteral("usuario"), s->info.user},
                                 {QStringLiteral("empresa"), s->info.company},
                                 {QStringLiteral("csrf"), QString::fromLatin1(CsrfOf(s->token))},
                                 {QStringLiteral("expira"), qint64(s->info.expiresAt)}});
}

// Checks run from cheap to costly: the two limits, the form of the body, the company number, the
// password and last the access to the company. A session is created only when all have passed.
HttpResponse Console::SignIn(ConsoleCall& call) {
    const HttpRequest& request = call.request;
    // The same key that SessionOf uses for requests without a cookie, so both draw on one
    // allowance per address.
    if (!m_requests.Allow("a:" + request.peer)) return TooMany();
    if (!m_signIns.Allow(request.peer)) {
        HttpResponse r = Error(429, QStringLiteral("Demasiados intentos de inicio de sesión; espere un momento."));
        r.headers.emplace_back("Retry-After", "1");
        return r;
    }
    // A form of another site cannot send JSON without asking first.
    const std::optional<QJsonObject> body = IsJson(request) ? JsonBody(request) : std::nullopt;
    if (!body) return Error(400, QStringLiteral("Solicitud de inicio de sesión mal formada."));
    const QString name = body->value(QStringLiteral("usuario")).toString().trimmed().left(30);
    // Until the password is accepted the call carries a masked name: "maria" becomes "m***" and an
    // empty name "?".
    call.user = name.isEmpty() ? QStringLiteral("?") : name.left(1) + QStringLiteral("***");
    // The company is expected as JSON text; a JSON number reads as an empty string here and is
    // refused below.
    const QString companyText = body->value(QStringLiteral("empresa")).toString().trimmed();
    bool ok = false;
    const int company = companyText.toInt(&ok);
    // The upper bound is the largest int16_t, so the conversions below lose nothing.
    if (!ok || company < 1 || company > 32767)
        return Error(400, QStringLiteral("Empresa no válida: debe ser un número entero de 1 a 32767."));
    if (!call.sessions.CheckPassword(name, body->value(QStringLiteral("clave")).toString()))
        return Error(401, QStringLiteral("Usuario o contraseña no válidos."));
    call.user = name;
    // Asked only after the password has matched, so this answer about a company is not given to
    // someone who has not proved who they are.
    if (!call.companyExists(name, int16_t(company)))
        return Error(403, QStringLiteral("La empresa %1 no existe o el usuario no tiene acceso a ella.").arg(company));
    const QByteArray token = call.sessions.CreateSession(name, int16_t(company));
    HttpResponse r = Json(200, QJsonObject{{QStringLiteral("usuario"), name}, {QStringLiteral("empresa"), company}});
    // Max-Age is in seconds: the default 480 minutes become 28800.
    r.headers.emplace_back("Set-Cookie", CookieHeader(token.toStdString(), m_config.sessionMinutes * 60));
    return r;
}

HttpResponse Console::SignOut(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, true, refusal);
    if (!s) return refusal;
    // Ends the session only; a run it started is not stopped here.
    call.sessions.SignOut(s->info.tokenHash);
    HttpResponse r;
    // A 204 answer has no body, so the content type is cleared.
    r.status = 204;
    r.contentType.clear();
    r.headers.emplace_back("Set-Cookie", CookieHeader("", 0));
    return r;
}

// Starts an export in the background and answers 202 with its id, which the progress, stop and
// report paths then use. Only an empty date is refused here; any other text goes on to the
// backend.
HttpResponse Console::StartRun(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, true, refusal);
    if (!s) return refusal;
    const std::optional<QJsonObject> body = JsonBody(call.request);
    if (!body) return Error(400, QStringLiteral("Solicitud mal formada."));
    const QString date = body->value(QStringLiteral("fecha")).toString().trimmed().left(10);
    const bool dryRun = body->value(QStringLiteral("simulacion")).toBool(false);
    const bool again = body->value(QStringLiteral("repetir")).toBool(false);
    if (date.isEmpty()) return Error(400, QStringLiteral("Falta la fecha del proceso."));

    auto job = std::make_shared<Job>();
    job->owner = s->info.tokenHash;
    job->who = ConsoleUser{s->info.user, s->info.company};
    {
        // The lock is held from the search until the new job is stored with its thread, so two
        // simultaneous requests of one session cannot both find no run in progress.
        std::lock_guard lock(m_jobsMutex);
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            if (it->second->owner == job->owner && !it->second->run.Finished())
                return Error(409, QStringLiteral("Esta sesión ya tiene un proceso en curso: espere a que termine o "
                                                 "deténgalo."));
            // The finished runs of a while ago go, with their reports.
            if (it->second->run.Finished() && m_jobs.size() > 32) {
                // The run has already finished, so the wait is short. Without the join, destroying
                // the job could destroy a joinable thread. The size is tested anew for each job,
                // so of 35 jobs at most three finished ones are removed.
                if (it->second->thread.joinable()) it->second->thread.join();
                it = m_jobs.erase(it);
            } else {
                ++it;
            }
        }
        job->id = RandomHex(16);
        m_jobs[job->id] = job;
        // A plain pointer is enough, because the destructor joins the threads before m_backend is
        // destroyed.
        ConsoleBackend* backend = m_backend.get();
        // The thread keeps its own share of the job and copies of the options, so it does not
        // depend on this request once it has been answered.
        job->thread = std::thread([backend, job, date, dryRun, again] {
            // An exception leaving a thread function would end the whole program, so both kinds
            // become the run's outcome. The text of a std::exception is not passed on to the page.
            try {
                backend->Export(job->who, date, dryRun, again, job->run);
            } catch (const util::Exception& e) {
                job->run.Finish(QJsonObject{{QStringLiteral("error"), e.Message()}});
            } catch (const std::exception&) {
                job->run.Finish(QJsonObject{{QStringLiteral("error"), QStringLiteral("Error interno del proceso.")}});
            }
            // Guarantees that every run ends as finished when Export returns without saying so;
            // otherwise the session would keep getting 409 and the page would go on asking for
            // progress.
            if (!job->run.Finished())
                job->run.Finish(
                    QJsonObject{{QStringLiteral("error"), QStringLiteral("El proceso terminó sin resultado.")}});
        });
    }
    HttpResponse r = Json(202, QJsonObject{{QStringLiteral("id"), QString::fromStdString(job->id)}});
    return r;
}

// Returns a shared pointer so that the caller can use the job after the lock is released, even if
// StartRun removes it from the map meanwhile.
std::shared_ptr<Console::Job> Console::JobOf(const Signed& session, const std::string& path, HttpResponse& refusal) {
    const std::string id = Segment(path, "/consola/api/ejecuciones/").toStdString();
    std::lock_guard lock(m_jobsMutex);
    const auto it = m_jobs.find(id);
    // Another session's run is as unknown as one that never was.
    if (it == m_jobs.end() || it->second->owner != session.info.tokenHash) {
        refusal = Error(404, QStringLiteral("Proceso desconocido."));
        return nullptr;
    }
    return it->second;
}

HttpResponse Console::Progress(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, false, refusal);
    if (!s) return refusal;
    const std::shared_ptr<Job> job = JobOf(*s, call.path, refusal);
    if (!job) return refusal;
    // One event per answer; the browser asks again at once (retry), so that no worker is held
    // for the whole run and every answer is current. Last-Event-ID says what it has seen.
    int seenLines = 0;
    int seenErrors = 0;
    // The id has the form lines.errors: "12.3" means 12 lines and 3 errors are already there, so
    // the answer starts at the 13th line and the 4th error. Without the header there is a single
    // part, and everything is sent from the beginning.
    const QList<QByteArray> seen = QByteArray::fromStdString(call.request.lastEventId).split('.');
    const bool resumed = seen.size() == 2;
    if (resumed) {
        seenLines = seen[0].toInt();
        seenErrors = seen[1].toInt();
    }
    // A first request is answered at once. A later one waits up to 100 ms for news, which together
    // with the 50 ms retry sets the pace while a run is quiet.
    if (resumed && !job->run.Finished()) job->run.WaitChange(job->run.Version(), std::chrono::milliseconds(100));
    const QJsonObject state = job->run.Snapshot(seenLines, seenErrors);
    HttpResponse r;
    r.contentType = "text/event-stream; charset=utf-8";
    // The id comes from the counts in this same snapshot, so the next request continues exactly
    // where this answer ends. Compact JSON has no line breaks and fits the single data line; the
    // blank line closes the event.
    r.body = "retry: 50\nid: " + std::to_string(state.value(QStringLiteral("nLineas")).toInt()) + '.' +
             std::to_string(state.value(QStringLiteral("nErrores")).toInt()) +
             "\nevent: " + (job->run.Finished() ? "fin" : "progreso") +
             "\ndata: " + QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
    return r;
}

HttpResponse Console::StopRun(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, true, refusal);
    if (!s) return refusal;
    const std::shared_ptr<Job> job = JobOf(*s, call.path, refusal);
    if (!job) return refusal;
    // This is only a request: the run goes on until Export reacts to it, which is why the answer
    // is 202.
    job->run.RequestStop();
    return Json(202, QJsonObject{{QStringLiteral("deteniendo"), true}});
}

HttpResponse Console::Report(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, false, refusal);
    if (!s) return refusal;
    const std::shared_ptr<Job> job = JobOf(*s, call.path, refusal);
    if (!job) return refusal;
    // Empty as long as the run has set no report, so a run still under way can also get this 404.
    const std::optional<QByteArray> pdf = job->run.Report();
    if (!pdf) return Error(404, QStringLiteral("Este proceso no tiene reporte de errores."));
    HttpResponse r;
    r.contentType = "application/pdf";
    r.body = pdf->toStdString();
    r.headers.emplace_back("Content-Disposition", "inline; filename=\"ReporteErrores.pdf\"");
    return r;
}

HttpResponse Console::Register(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, false, refusal);
    if (!s) return refusal;
    // A target without a question mark gives an empty query, and every filter is then an empty
    // string.
    const size_t q = call.request.target.find('?');
    const QUrlQuery query(q == std::string::npos ? QString()
                                                 : QString::fromStdString(call.request.target.substr(q + 1)));
    // Values are decoded before they are trimmed and cut to 200 characters, so the limit applies
    // to the real text and not to its percent signs.
    const auto value = [&](const char* name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).trimmed().left(200);
    };
    const ConsoleRegisterFilter filter{value("fecha"), value("estado"), value("archivo"), value("usuario")};
    try {
        // User and company come from the session and not from the query, so the filter cannot
        // reach for another company.
        return Json(200, QJsonObject{{QStringLiteral("exportaciones"),
                                      m_backend->Register({s->info.user, s->info.company}, filter)}});
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

HttpResponse Console::Verify(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, true, refusal);
    if (!s) return refusal;
    // The page hashes the file itself: a file of any size is checked without sending it.
    const std::optional<QJsonObject> body = JsonBody(call.request);
    // A missing or malformed body leaves an empty string, which the pattern below refuses together
    // with a wrong hash. Capitals are lowered first, so either spelling is accepted.
    const QString sha = body ? body->value(QStringLiteral("sha256")).toString().toLower() : QString();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(sha).hasMatch()) return Error(400, QStringLiteral("Falta el SHA-256 del archivo o no es válido."));
    try {
        return Json(200, m_backend->Verify({s->info.user, s->info.company}, sha));
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

HttpResponse Console::Reverse(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, true, refusal);
    if (!s) return refusal;
    bool ok = false;
    // Text that is not a number, 0 and negative numbers all get the same 404 without asking the
    // backend.
    const int number = Segment(call.path, "/consola/api/registro/").toInt(&ok);
    if (!ok || number < 1) return Error(404, QStringLiteral("Exportación desconocida."));
    try {
        return Json(200, m_backend->Reverse({s->info.user, s->info.company}, number));
    } catch (const util::Exception& e) {
        return Error(422, e.Message());
    }
}

HttpResponse Console::Download(ConsoleCall& call) {
    HttpResponse refusal;
    const std::optional<Signed> s = SessionOf(call, false, refusal);
    if (!s) return refusal;
    bool ok = false;
    const int number = Segment(call.path, "/consola/api/registro/").toInt(&ok);
    // Stays empty both for a bad number and when the backend knows no such file for this company,
    // so the two cases get the same answer. The path comes from the backend, never from the
    // request.
    std::optional<QString> path;
    if (ok && number > 0) path = m_backend->RegisteredFile({s->info.user, s->info.company}, number);
    if (!path) return Error(404, QStringLiteral("La empresa %1 no tiene registrado ese archivo.").arg(s->info.company));
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(404, QStringLiteral("El archivo registrado ya no está en el servidor."));
    HttpResponse r;
    r.contentType = "text/plain; charset=utf-8";
    // The whole file is read into memory before it is sent.
    r.body = file.readAll().toStdString();
    QString name = QFileInfo(*path).fileName();
    // A double quote would end the quoted file name in the header early, so a"b.txt is offered as
    // a_b.txt.
    name.replace(QLatin1Char('"'), QLatin1Char('_'));
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name.toStdString() + '"');
    return r;
}

}  // namespace zelvar::server
