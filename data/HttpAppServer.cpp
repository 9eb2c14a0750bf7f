/*
 * Fetches rows from and calls methods on a remote server, turning each call into an HTTP request
 * and its answer back into packets and Variants. Connect must succeed first: it obtains the token
 * that GetRecords and CallMethod insist on and that Send adds to each request. A simple exchange
 * runs through Send, Wait and Read, where network failures raise; the caller then passes any
 * status but 200 to Fail. Waiting is done in a local event loop, so a call blocks its caller while
 * the thread still handles events other than user input. Large results take the parallel path in
 * FetchPages.
 */
#include "data/HttpAppServer.h"

#include "data/AppServerWire.h"
#include "data/DataErrors.h"
#include "data/SDCOMConnection.h"
#include "util/Exceptions.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <exception>
#include <functional>
#include <future>
#include <vector>

namespace zelvar::data {

namespace {

// Used in error messages: user info, path and query are dropped so that a name or password written
// into the URL is not shown to the user.
QString Address(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::StripTrailingSlash);
}

}  // namespace

HttpAppServer::HttpAppServer(QUrl baseUrl, QString user, QString password, int16_t company)
    : m_baseUrl(std::move(baseUrl)),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_company(company),
      m_network(std::make_unique<QNetworkAccessManager>()) {
    // Replies are deleted by this class: Wait holds its reply in a unique_ptr and FetchPages
    // deletes its own. Automatic deletion would free them a second time.
    m_network->setAutoDeleteReplies(false);
    if (const QString ca = qEnvironmentVariable("ZELVAR_APPSERVER_CA"); !ca.isEmpty()) AddCaCertificates(ca);
}

void HttpAppServer::AddCaCertificates(const QString& pemFile) {
    const QList<QSslCertificate> found = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    // A file without certificates raises at once. When it was named by the environment variable,
    // the constructor itself fails and no object comes into being.
    if (found.isEmpty())
        detail::ThrowDatabaseError(QStringLiteral("No se encontraron certificados de autoridad en %1.").arg(pemFile));
    m_caCertificates += found;
}

HttpAppServer::~HttpAppServer() {
    try {
        Disconnect();
    } catch (...) {
        // the server may already be gone; the session then simply expires
    }
}

QNetworkReply* HttpAppServer::Send(const QByteArray& verb, const QString& path, const QByteArray& body) {
    QUrl url = m_baseUrl;
    // One trailing slash of the base path is dropped because path starts with its own: "/api/" and
    // "/estado" give "/api/estado".
    url.setPath(m_baseUrl.path().chopped(m_baseUrl.path().endsWith(u'/') ? 1 : 0) + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_timeoutMs);
    if (!m_caCertificates.isEmpty()) {
        // Starts from the default configuration, so the added authorities extend those already
        // accepted instead of replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_caCertificates);
        request.setSslConfiguration(tls);
    }
    // Empty while Connect runs, so the status and sign-in requests go out without this header.
    if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token);
    return m_network->sendCustomRequest(request, verb, body);
}

HttpAppServer::Answer HttpAppServer::Wait(QNetworkReply* reply) {
    // Takes ownership, so the reply is also deleted when Read raises.
    std::unique_ptr<QNetworkReply> owned(reply);
    // A reply that has already finished will not send its signal again, and waiting for it would
    // never end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // User input is held back so that a click cannot start another operation on the same data
        // while this one waits. Timers and other events still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return Read(reply);
}

HttpAppServer::Answer HttpAppServer::Read(QNetworkReply* reply) {
    Answer a;
    // Without any HTTP answer the attribute is missing and the status becomes 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Codes below 100 are the network's own (refused, closed, timed out ...); an HTTP
    // error status is read from the answer below.
    if (a.status == 0 || (reply->error() > QNetworkReply::NoError && reply->error() < 100)) {
        const QString where = Address(m_baseUrl);
        switch (reply->error()) {
            // The transfer timeout set in Send aborts the reply, which Qt can report as a
            // cancelled operation; hence both codes mean that the server was silent.
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
                detail::ThrowDatabaseError(QStringLiteral("El servidor de aplicaciones %1 no respondió en %2 segundos.")
                                               .arg(where)
                                               .arg(m_timeoutMs / 1000));
            case QNetworkReply::ConnectionRefusedError:
                detail::ThrowDatabaseError(
                    QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1: rechazó la conexión "
                                   "(¿está detenido?).")
                        .arg(where));
            case QNetworkReply::HostNotFoundError:
                detail::ThrowDatabaseError(QStringLiteral("No se encontró el servidor de aplicaciones %1.").arg(where));
            case QNetworkReply::RemoteHostClosedError:
                detail::ThrowDatabaseError(
                    QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1: cerró la conexión.")
                        .arg(where));
            case QNetworkReply::SslHandshakeFailedError:
                detail::ThrowDatabaseError(
                    QStringLiteral("No se pudo establecer TLS con el servidor de aplicaciones %1: %2")
                        .arg(where, reply->errorString()));
            default:
                detail::ThrowDatabaseError(
                    QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1 (%2).")
                        .arg(where, reply->errorString()));
        }
    }
    a.body = reply->readAll();
    a.next = reply->rawHeader(wire::kNextHeader);
    a.cursor = reply->rawHeader(wire::kCursorHeader);
    a.rows = reply->rawHeader(wire::kRowsHeader);
    return a;
}

HttpAppServer::Answer HttpAppServer::Request(const QByteArray& verb, const QString& path, const QByteArray& body) {
    return Wait(Send(verb, path, body));
}

// Prefers the server's own "error" text. A body that cannot be read as a JSON object leaves the
// message empty, and the general one with the status code takes its place.
void HttpAppServer::Fail(const Answer& answer) const {
    QString message;
    try {
        message = wire::ObjectFromBytes(answer.body).value(QStringLiteral("error")).toString();
    } catch (const util::Exception&) {
    }
    if (message.isEmpty())
        message = QStringLiteral("El servidor de aplicaciones %1 respondió con el código %2.")
                      .arg(Address(m_baseUrl))
                      .arg(answer.status);
    detail::ThrowDatabaseError(message);
}

void HttpAppServer::Connect() {
    // Cleared first, so that a failed sign-in leaves the object unconnected even if an earlier
    // session existed.
    m_token.clear();
    const Answer state = Request("GET", QStringLiteral("/estado"), {});
    if (state.status != 200) Fail(state);
    const QJsonObject names = wire::ObjectFromBytes(state.body);
    // The name lists are replaced before signing in, so they hold the server's names even when the
    // credentials are then refused.
    m_providers.clear();
    m_methods.clear();
    for (const auto& v : names.value(QStringLiteral("proveedores")).toArray()) m_providers << v.toString();
    for (const auto& v : names.value(QStringLiteral("metodos")).toArray()) m_methods << v.toString();

    const QJsonObject signIn{{QStringLiteral("usuario"), m_user},
                             {QStringLiteral("clave"), m_password},
                             {QStringLiteral("empresa"), int(m_company)}};
    const Answer a = Request("POST", QStringLiteral("/sesion"), wire::ToBytes(signIn));
    if (a.status != 200) Fail(a);
    m_token = wire::ObjectFromBytes(a.body).value(QStringLiteral("token")).toString().toLatin1();
    if (m_token.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("El servidor de aplicaciones no dio una sesión."));
}

void HttpAppServer::Disconnect() {
    // Makes a second call harmless: after an explicit Disconnect the destructor sends nothing.
    if (m_token.isEmpty()) return;
    const QByteArray token = m_token;
    const int timeout = m_timeoutMs;
    // Signing out should not hold up closing for long, so the timeout is lowered but never raised:
    // 30000 becomes 5000, while 2000 stays. Both ways out restore it and drop the token.
    m_timeoutMs = std::min(m_timeoutMs, 5000);
    try {
        Request("DELETE", QStringLiteral("/sesion"), {});
    } catch (...) {
        m_timeoutMs = timeout;
        m_token.clear();
        throw;
    }
    m_timeoutMs = timeout;
    m_token.clear();
}

DataPacket HttpAppServer::GetRecords(const QString& providerName, const QString& commandText, const TParams& params) {
    if (m_token.isEmpty())
        detail::ThrowDatabaseError(
            QStringLiteral("No hay sesión con el servidor de aplicaciones %1.").arg(Address(m_baseUrl)));
    QJsonObject body{{QStringLiteral("empresa"), int(m_company)},
                     {QStringLiteral("texto"), commandText},
                     {QStringLiteral("parametros"), wire::ParamsToJson(params)}};
    const QString path = QStringLiteral("/proveedor/") + QString::fromLatin1(QUrl::toPercentEncoding(providerName));

    DataPacket packet;
    const Answer first = Wait(Send("POST", path, wire::ToBytes(body)));
    if (first.status != 200) Fail(first);
    // A missing or unreadable header gives 0. The first answer's next header is the row where the
    // second page starts, and so also the number of rows in a page.
    const qint64 pageRows = first.next.toLongLong(), total = first.rows.toLongLong();
    // With pages of 1000 rows and a total of 2500 the rest is fetched in parallel. A total of 0,
    // when the server gives none, leads to the loop below.
    if (!first.next.isEmpty() && pageRows > 0 && total > pageRows) {
        FetchPages(path, body, first, pageRows, total, packet);
        return packet;
    }
    wire::ReadRows(first.body, packet);

    // A server that does not tell the whole count: page after page.
    QByteArray next = first.next, cursor = first.cursor;
    // Each answer names the start and cursor of the following page, so these requests cannot
    // overlap. An empty next header marks the last page.
    while (!next.isEmpty()) {
        body.insert(QStringLiteral("desde"), next.toLongLong());
        body.insert(QStringLiteral("cursor"), QString::fromLatin1(cursor));
        const Answer a = Wait(Send("POST", path, wire::ToBytes(body)));
        if (a.status != 200) Fail(a);
        wire::ReadRows(a.body, packet);
        next = a.next;
        cursor = a.cursor;
    }
    return packet;
}

// The body comes by value because the cursor and start row are written into it for each request.
// All network and page bookkeeping stays on the calling thread; the reading threads only build
// rows and post a message back, so the flags need no lock.
void HttpAppServer::FetchPages(const QString& path, QJsonObject body, const Answer& first, qint64 pageRows,
                               qint64 total, DataPacket& packet) {
    // A few pages on the way at once, asked for again as each arrives: the server writes them
    // ahead while threads here read those that came; at most kAhead pages wait to be added.
    constexpr int kInFlight = 6;
    constexpr qint64 kAhead = 12;
    struct Page {
        QNetworkReply* reply = nullptr;
        std::future<DataPacket> rows;
        bool done = false;    // answered
        bool parsed = false;  // and its rows read, or failed to
    };
    // Rounded up, so a partly filled last page counts: 2500 rows in pages of 1000 give (2500 +
    // 999) / 1000 = 3.
    const qint64 pages = (total + pageRows - 1) / pageRows;
    // Sized once and never resized, because the reading threads and signal handlers keep
    // references to its elements.
    std::vector<Page> all(static_cast<size_t>(pages));
    // Page 0 has already been fetched by the caller, so both counts start at 1 and the first
    // request is for page 1.
    qint64 sent = 1, added = 1;
    int inFlight = 0;
    std::exception_ptr failure;
    QEventLoop loop;
    body.insert(QStringLiteral("cursor"), QString::fromLatin1(first.cursor));

    // Read on a thread of its own, which tells this one when it is done: this one goes on
    // taking answers meanwhile.
    const auto read = [&loop](Page& page, QByteArray bytes) {
        page.rows = std::async(std::launch::async, [bytes = std::move(bytes), &page, &loop] {
            // Runs also when ReadRows raises, so a bad page ends the wait as well; its exception
            // comes out of get() later. The guard posts its message before the future becomes
            // ready, so waiting on the future also makes sure that the thread is done with loop.
            const auto tell = qScopeGuard([&] {
                QMetaObject::invokeMethod(
                    &loop,
                    [&page, &loop] {
                        page.parsed = true;
                        loop.quit();
                    },
                    Qt::QueuedConnection);
            });
            DataPacket rows;
            wire::ReadRows(bytes, rows);
            return rows;
        });
    };

    // A std::function because the handler of each finished reply calls it again to refill the free
    // place.
    std::function<void()> sendMore = [&] {
        // sent - added counts the pages asked for but not yet in the packet. With added at 1,
        // pages 1 to 12 may go out, making sent 13; page 13 has to wait until page 1 is added.
        // This bounds the memory used when an early page is slow.
        while (!failure && sent < pages && inFlight < kInFlight && sent - added < kAhead) {
            const qint64 k = sent++;
            body.insert(QStringLiteral("desde"), k * pageRows);
            QNetworkReply* reply = Send("POST", path, wire::ToBytes(body));
            all[size_t(k)].reply = reply;
            ++inFlight;
            // k is captured by value, since the loop variable is gone when the signal comes.
            // Having loop as context ties the connection to its lifetime.
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, k] {
                Page& page = all[size_t(k)];
                --inFlight;
                try {
                    Answer a = Read(page.reply);
                    if (a.status != 200) Fail(a);
                    read(page, std::move(a.body));
                } catch (...) {
                    // An exception must not pass through Qt's signal delivery, so the first one is
                    // kept and raised again by the loop that adds the pages.
                    if (!failure) failure = std::current_exception();
                }
                // Set after a failure too, so that the cleanup does not abort a reply that has
                // already finished.
                page.done = true;
                sendMore();
                loop.quit();
            });
        }
    };

    try {
        // The first page has no reply of its own; its bytes go through the same reading step as
        // the others.
        all[0].done = true;
        read(all[0], first.body);
        sendMore();
        // Pages may arrive in any order but are added strictly by number, which keeps the server's
        // row order. The flags are tested before each wait because a quit sent while the loop is
        // not running has no effect.
        for (qint64 k = 0; k < pages; ++k) {
            Page& page = all[size_t(k)];
            while (!(page.done && page.parsed) && !failure) loop.exec(QEventLoop::ExcludeUserInputEvents);
            if (failure) std::rethrow_exception(failure);
            delete page.reply;  // finished, and out of its signal
            page.reply = nullptr;
            // get() waits for the last moments of the thread if need be and raises what its
            // reading raised. The first page becomes the packet to which the others are added.
            if (k == 0)
                packet = page.rows.get();
            else
                wire::AppendPage(page.rows.get(), packet);
            page.rows = {};
            // Moves the window on by one page, which may allow the next request.
            added = k + 1;
            sendMore();
        }
    } catch (...) {
        for (Page& page : all) {
            if (page.reply) {
                // Comes before abort, which emits finished: the handler would otherwise run during
                // the cleanup and could send new requests.
                QObject::disconnect(page.reply, nullptr, &loop, nullptr);
                if (!page.done) page.reply->abort();
                delete page.reply;
            }
            // The threads refer to page and loop, both local to this function, so they must end
            // before the exception leaves it.
            if (page.rows.valid()) page.rows.wait();
        }
        throw;
    }
}

util::Variant HttpAppServer::CallMethod(const QString& methodName, std::vector<util::Variant>& args) {
    if (m_token.isEmpty())
        detail::ThrowDatabaseError(
            QStringLiteral("No hay sesión con el servidor de aplicaciones %1.").arg(Address(m_baseUrl)));
    const QJsonObject body{{QStringLiteral("empresa"), int(m_company)},
                           {QStringLiteral("argumentos"), wire::VariantsToJson(args)}};
    const Answer a =
        Request("POST", QStringLiteral("/metodo/") + QString::fromLatin1(QUrl::toPercentEncoding(methodName)),
                wire::ToBytes(body));
    if (a.status != 200) Fail(a);
    const QJsonObject answer = wire::ObjectFromBytes(a.body);
    std::vector<util::Variant> returned = wire::VariantsFromJson(answer.value(QStringLiteral("argumentos")).toArray());
    // Writes the returned arguments back over the caller's, up to the shorter of the two lists:
    // with two returned for three passed, the third keeps its value.
    for (size_t i = 0; i < returned.size() && i < args.size(); ++i) args[i] = std::move(returned[i]);
    return wire::VariantFromJson(answer.value(QStringLiteral("resultado")));
}

void ConnectHttp(SDCOMConnection& conn, const QUrl& baseUrl, const QString& user, const QString& password,
                 int16_t company) {
    // Signs in before the server is handed over, so a failure leaves conn with the application
    // server it had.
    auto server = std::make_shared<HttpAppServer>(baseUrl, user, password, company);
    server->Connect();
    conn.SetAppServer(std::move(server));
}

}  // namespace zelvar::data
