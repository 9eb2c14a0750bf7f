/*
 * Accepts HTTP connections, plain or over TLS, hands each request read whole to the request
 * handler and writes back its answer. The accept loop checks a total bound and a bound per
 * address; over either, the client gets a ready-made 503. An admitted connection becomes a session
 * that goes round read, handle and write on its own strand, kept alive by the shared pointer in
 * its pending operation. Listen comes before Run, which holds its caller until a stop; the stop
 * closes the acceptor, ends idle sessions and gives busy ones a grace period before the event loop
 * is cut.
 */
#include "server/http/HttpServer.h"

#include "server/http/RequestHandler.h"
#include "util/Exceptions.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zelvar::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A base without template parameters, so that one list can hold both plain and TLS sessions and
// tell them of the stop.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void Shutdown() = 0;
};

// What the accept loop, the sessions and the stop have in common. It keeps references to the
// configuration and the handler, so both must outlive the server.
struct Shared {
    Shared(const AppServerConfig& c, RequestHandler& h) : config(c), handler(h) {}
    const AppServerConfig& config;
    RequestHandler& handler;
    std::atomic<int> connections{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::weak_ptr<Connection>> live;
    std::unordered_map<std::string, int> perAddress;  // under mutex

    // Takes a place for a connection from the address; false when it has all of its own.
    bool TakePlace(const std::string& address) {
        std::lock_guard lock(mutex);
        int& n = perAddress[address];
        // With a bound of 2, the first two connections raise n to 1 and 2, and a third finds 2 >=
        // 2 and is turned away without being counted.
        if (n >= config.maxConnectionsPerAddress) return false;
        ++n;
        return true;
    }
    // Undoes one successful TakePlace. The entry is erased when its count reaches zero, so the map
    // doesn't grow with addresses that have gone.
    void ReleasePlace(const std::string& address) {
        std::lock_guard lock(mutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    void Track(const std::shared_ptr<Connection>& c) {
        std::lock_guard lock(mutex);
        // Sessions end without removing themselves from the list, so their dead entries are
        // cleared here, whenever a new one is added.
        std::erase_if(live, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
        live.push_back(c);
        // Accepted while the stop went through the list: it is told now.
        if (stopping) c->Shutdown();
    }
};

// The message goes into the JSON as it is, without escaping, so it must hold no quotes,
// backslashes or control characters; the callers pass fixed texts.
std::string ErrorBody(const char* message) {
    return std::string("{\"error\":\"") + message + "\"}";
}

// A request refused before it was read whole: logged like the others.
void LogRefused(const std::string& peer, const std::string& method, const std::string& target, int status,
                const std::string& requestId) {
    HttpRequest r;
    r.peer = peer;
    r.method = method.empty() ? "-" : method;
    r.target = target.empty() ? "-" : target;
    r.requestId = requestId;
    LogRequest(r, status, 0.0, QString());
}

// One client connection, for a plain or a TLS stream. Its handlers run on the socket's strand one
// at a time, so its fields need no lock. It is destroyed, and its socket closed, once no pending
// handler holds a pointer to it.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    // peer: the address, whose place the session holds until it ends.
    template <class... Args>
    Session(Shared& shared, std::string peer, tcp::socket&& socket, Args&&... args)
        : m_shared(shared), m_stream(std::move(socket), std::forward<Args>(args)...), m_peer(std::move(peer)) {
        // Counted here and discounted in the destructor, so the total follows the object's life
        // whichever way the session ends.
        ++m_shared.connections;
    }
    ~Session() override {
        m_shared.ReleasePlace(m_peer);
        --m_shared.connections;
    }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // object. The dispatch puts the first step on the strand.
    void Start() {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

    // May be called from another thread: the check is posted to the strand, where m_reading and
    // the parser can be read without racing the session. Cancelling makes the pending read fail,
    // and OnRead then closes.
    void Shutdown() override {
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            // Idle between requests: end now. A request being read or run finishes first.
            if (self->m_reading && !(self->m_parser && self->m_parser->got_some()))
                beast::get_lowest_layer(self->m_stream).cancel();
        });
    }

private:
    auto& Lowest() { return beast::get_lowest_layer(m_stream); }
    std::chrono::seconds Idle() const { return std::chrono::seconds(m_shared.config.idleSeconds); }

    // A TLS client must finish the handshake within the idle time. If it fails, nothing more is
    // started and the session goes.
    void Begin() {
        if constexpr (kTls) {
            Lowest().expires_after(Idle());
            m_stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) self->Read();
            });
        } else {
            Read();
        }
    }

    void Read() {
        if (m_shared.stopping) return Close();
        // A parser serves a single message, so each request gets a new one. m_buffer stays, since
        // it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_shared.config.maxHeaderBytes));
        m_parser->body_limit(std::uint64_t(m_shared.config.maxBodyBytes));
        // Set once per request, not per chunk: the time covers both the wait for the first byte
        // and the arrival of the whole body.
        Lowest().expires_after(Idle());
        m_reading = true;
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::OnRead, this->shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        m_reading = false;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return Refuse(http::status::request_header_fields_too_large,
                          "Las cabeceras de la solicitud exceden el límite del servidor.");
        if (ec == http::error::body_limit)
            return Refuse(http::status::payload_too_large, "La solicitud excede el tamaño máximo del servidor.");
        if (ec) {
            // Only a request that had begun and broke off for another reason, such as bad syntax,
            // gets a 400. A timeout, a cancelled read or a client that left is closed without an
            // answer.
            const bool partial = m_parser && m_parser->got_some();
            if (partial && ec != beast::error::timeout && ec != net::error::operation_aborted &&
                ec != http::error::end_of_stream && ec != net::error::connection_reset)
                return Refuse(http::status::bad_request, "Solicitud HTTP mal formada.");
            return Close();
        }

        http::request<http::string_body> req = m_parser->release();
        HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        request.authorization = std::string(req[http::field::authorization]);
        request.requestId = std::string(req["X-Request-Id"]);
        request.cookie = std::string(req[http::field::cookie]);
        request.csrf = std::string(req["X-CSRF-Token"]);
        request.contentType = std::string(req[http::field::content_type]);
        request.lastEventId = std::string(req["Last-Event-ID"]);
        request.body = std::move(req.body());
        request.peer = m_peer;
        // Runs on the thread that finished the read and holds it until the answer is ready, so the
        // number of threads bounds how many requests are handled at once.
        HttpResponse answer = m_shared.handler.Handle(request);

        auto& res = m_response.emplace(http::status(answer.status), req.version());
        if (!answer.contentType.empty()) res.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) res.set(name, value);
        // Once a stop has begun, the answer itself tells the client that the connection ends, and
        // Write then closes instead of reading again.
        res.keep_alive(req.keep_alive() && !m_shared.stopping);
        if (req.method() == http::verb::head) {
            // The headers of the GET answer, its length included, without its body.
            res.content_length(answer.body.size());
        } else {
            res.body() = std::move(answer.body);
            res.prepare_payload();
        }
        Write(!res.keep_alive(), false);
    }

    // Answers a request that cannot be read and ends the connection; what the client
    // still sends is read and dropped for a moment, so that it sees the answer.
    void Refuse(http::status status, const char* message) {
        std::string method, target, sent;
        if (m_parser && m_parser->got_some()) {
            // What the parser read of the header before it stopped.
            const auto& h = m_parser->get();
            // Copied now, because these are views into the parser's message. Whatever had not been
            // read yet stays empty and is logged as a dash.
            method = std::string(h.method_string());
            target = std::string(h.target());
            sent = std::string(h["X-Request-Id"]);
        }
        const std::string requestId = RequestIdOf(sent);
        // The query string is left out of the log: "/a?b=1" is logged as "/a", and a target
        // without "?" whole.
        LogRefused(m_peer, method, target.substr(0, target.find('?')), int(status), requestId);
        auto& res = m_response.emplace(status, 11);
        res.set("X-Request-Id", requestId);
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.body() = ErrorBody(message);
        res.keep_alive(false);
        res.prepare_payload();
        Write(true, true);
    }

    // The response is a member because async_write works on it after this method returns; it must
    // stay untouched until the handler resets it. After a good write the session drains, closes or
    // reads the next request; after a failed one it simply ends.
    void Write(bool close, bool drain) {
        Lowest().expires_after(60s);
        http::async_write(m_stream, *m_response,
                          [self = this->shared_from_this(), close, drain](beast::error_code ec, std::size_t) {
                              self->m_response.reset();
                              if (ec) return;
                              if (drain) return self->Drain();
                              if (close) return self->Close();
                              self->Read();
                          });
    }

    // Closes the sending side, so the client sees the end of the answer, then reads and discards,
    // calling itself after each read. It ends on an error, on the client's close, at the deadline
    // or after 64 MiB.
    void Drain() {
        beast::error_code ec;
        Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        // The deadline is set on the first pass only; renewing it on each read would let a client
        // that keeps sending hold the session far beyond two seconds.
        if (!m_drainStarted) {
            m_drainStarted = true;
            Lowest().expires_after(2s);
        }
        // Reads below TLS: the bytes are thrown away, so there is no need to decrypt them.
        Lowest().async_read_some(net::buffer(m_discard),
                                 [self = this->shared_from_this()](beast::error_code e, std::size_t n) {
                                     self->m_drained += n;
                                     if (!e && self->m_drained < (64u << 20)) self->Drain();
                                 });
    }

    void Close() {
        // TLS says goodbye with its own message and waits up to five seconds for the client's. A
        // plain connection only closes its sending side; the socket goes with the session.
        if constexpr (kTls) {
            Lowest().expires_after(5s);
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ec;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    Shared& m_shared;
    Stream m_stream;
    beast::flat_buffer m_buffer{1 << 20};
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    std::string m_peer;
    bool m_reading = false;
    bool m_drainStarted = false;
    std::size_t m_drained = 0;
    char m_discard[16384];
};

// A connection refused at the door: its answer, then a short drain, then the close.
// It holds no place and no request.
struct Refused : std::enable_shared_from_this<Refused> {
    explicit Refused(tcp::socket&& socket) : stream(std::move(socket)) {}
    void Start() {
        // Never renewed, so this one second covers the write and the whole drain.
        stream.expires_after(1s);
        net::async_write(stream, net::buffer(answer), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->Drain();
        });
    }
    void Drain() {
        stream.async_read_some(net::buffer(discard), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained += n;
            if (!ec && self->drained < (1u << 20)) self->Drain();
        });
    }
    beast::tcp_stream stream;
    std::string answer;
    std::size_t drained = 0;
    char discard[4096];
};

}  // namespace

struct HttpServer::Impl {
    Impl(const AppServerConfig& config, RequestHandler& handler)
        : shared(config, handler), acceptor(io), stopSignals(io, SIGINT, SIGTERM), watch(io) {}

    void Accept() {
        // Gives each accepted socket a strand of its own, which its session then runs on. The next
        // accept starts after this one is dealt with, so Admit never runs twice at once; a failed
        // accept is skipped.
        acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (shared.stopping || !acceptor.is_open()) return;
            if (!ec) Admit(std::move(socket));
            Accept();
        });
    }

    // Over a bound: a short answer, and the socket goes. What the client sent is read
    // and dropped for a moment first: closing over unread bytes resets the connection,
    // and the reset can take the answer with it before the client has read it.
    static void Busy(tcp::socket socket, const std::string& peer, const char* message) {
        const std::string requestId = RequestIdOf({});
        const std::string body = ErrorBody(message);
        auto refused = std::make_shared<Refused>(std::move(socket));
        refused->answer =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Retry-After: 1\r\nConnection: close\r\nX-Request-Id: " +
            requestId + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        LogRefused(peer, {}, {}, 503, requestId);
        refused->Start();
    }

    void Admit(tcp::socket socket) {
        beast::error_code ec;
        const auto endpoint = socket.remote_endpoint(ec);
        const std::string peer = ec ? std::string() : endpoint.address().to_string();
        // Only Admit creates sessions, one at a time, so the count cannot rise between this check
        // and the new session.
        if (shared.connections >= shared.config.maxConnections)
            return Busy(std::move(socket), peer, "El servidor de aplicaciones tiene el máximo de conexiones.");
        // One address cannot hold every connection and keep the others out.
        if (!shared.TakePlace(peer))
            return Busy(std::move(socket), peer,
                        "Esta dirección tiene el máximo de conexiones abiertas con el servidor.");
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::shared_ptr<Connection> c;
        if (tls) {
            auto s =
                std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared, peer, std::move(socket), *tls);
            s->Start();
            c = s;
        } else {
            auto s = std::make_shared<Session<beast::tcp_stream>>(shared, peer, std::move(socket));
            s->Start();
            c = s;
        }
        shared.Track(c);
    }

    void BeginStop() {
        // A signal and Stop may both arrive; only the first goes on. The flag is set before the
        // list is walked, so a session tracked after the walk sees it in Track.
        if (shared.stopping.exchange(true)) return;
        LogLine(QStringLiteral("Cerrando: se terminan las solicitudes en curso."));
        beast::error_code ignored;
        acceptor.close(ignored);
        // A signal wait still pending would keep run() from returning.
        stopSignals.cancel(ignored);
        {
            std::lock_guard lock(shared.mutex);
            for (auto& w : shared.live)
                if (auto c = w.lock()) c->Shutdown();
        }
        stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(shared.config.shutdownGraceSeconds);
        Watch();
    }

    // Looks every 50 ms whether the sessions have gone. At zero the timer is not set again, so the
    // event loop can run out of work; past the deadline the loop is stopped with connections still
    // open.
    void Watch() {
        watch.expires_after(50ms);
        watch.async_wait([this](beast::error_code) {
            if (shared.connections == 0) return;  // nothing left: run() returns
            if (std::chrono::steady_clock::now() >= stopDeadline) {
                LogLine(QStringLiteral("Cerrando: vencido el plazo, se cortan las conexiones restantes."));
                io.stop();
                return;
            }
            Watch();
        });
    }

    net::io_context io;
    Shared shared;
    tcp::acceptor acceptor;
    net::signal_set stopSignals;
    net::steady_timer watch;
    // Filled by Listen when TLS is configured; Admit chooses the kind of session by whether it
    // holds a value. Sessions are built on a reference to it.
    std::optional<ssl::context> tls;
    std::chrono::steady_clock::time_point stopDeadline;
};

HttpServer::HttpServer(const AppServerConfig& config, RequestHandler& handler)
    : m_impl(std::make_unique<Impl>(config, handler)) {}

HttpServer::~HttpServer() = default;

void HttpServer::Listen() {
    const AppServerConfig& config = m_impl->shared.config;
    // Certificate and key are loaded before the port is opened, so a bad file fails without the
    // server ever having listened.
    if (config.Tls()) {
        try {
            auto& ctx = m_impl->tls.emplace(ssl::context::tls_server);
            ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                            ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            ctx.use_certificate_chain_file(config.certificateFile.toStdString());
            ctx.use_private_key_file(config.privateKeyFile.toStdString(), ssl::context::pem);
        } catch (const std::exception& e) {
            throw util::EInOutError(QStringLiteral("No se pudo cargar el certificado o la clave privada de TLS: %1")
                                        .arg(QString::fromLocal8Bit(e.what())));
        }
    }
    try {
        const std::string host = config.address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                                     ? "127.0.0.1"
                                     : config.address.toStdString();
        const tcp::endpoint endpoint(net::ip::make_address(host), static_cast<unsigned short>(config.port));
        auto& a = m_impl->acceptor;
        a.open(endpoint.protocol());
        a.set_option(net::socket_base::reuse_address(true));
        a.bind(endpoint);
        a.listen(net::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
        throw util::EInOutError(QStringLiteral("No se pudo escuchar en %1:%2: %3")
                                    .arg(config.address)
                                    .arg(config.port)
                                    .arg(QString::fromLocal8Bit(e.what())));
    }
}

// The port really bound, which matters when the configured one is 0 and the system picks it.
// Without an open acceptor the result is 0.
int HttpServer::Port() const {
    beast::error_code ec;
    return m_impl->acceptor.local_endpoint(ec).port();
}

void HttpServer::Run() {
    Impl& impl = *m_impl;
    impl.stopSignals.async_wait([&impl](beast::error_code ec, int) {
        if (!ec) impl.BeginStop();
    });
    impl.Accept();
    const int threads = std::max(1, impl.shared.config.threads);
    std::vector<std::thread> pool;
    // Each thread calls ReleaseThread itself, after its last request, once the loop has ended.
    auto work = [&impl] {
        impl.io.run();
        impl.shared.handler.ReleaseThread();
    };
    // The calling thread is one of the pool: with 4 threads configured, 3 are created here and the
    // caller is the fourth.
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

// Returns at once: the stop is posted to the event loop and carried out by a thread inside Run.
void HttpServer::Stop() {
    net::post(m_impl->io, [impl = m_impl.get()] { impl->BeginStop(); });
}

}  // namespace zelvar::server
