#pragma once
// The application server reached over HTTP (zelvar-appserver): signs in on Connect,
// sends the session token with every request and signs out on Disconnect. A large
// result arrives in pages: once the first tells how many rows follow, the others are
// asked for a few at a time, read on threads of their own and added to one row store in
// order, so that no more than those few are held twice. A server that is gone, or silent
// for longer than the timeout,
// raises EDatabaseError with a Spanish message instead of hanging.
//
//   auto server = std::make_shared<HttpAppServer>(QUrl("http://127.0.0.1:8611"), user, password);
//   server->Connect();
//   connection.SetAppServer(server);
#include "data/IAppServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvar::data {

class SDCOMConnection;

class HttpAppServer : public IAppServer {
public:
    HttpAppServer(QUrl baseUrl, QString user, QString password, int16_t company = 1);
    ~HttpAppServer() override;  // signs out

    // Signs in; wrong credentials or an unreachable server raise EDatabaseError.
    void Connect();
    void Disconnect();
    bool Connected() const { return !m_token.isEmpty(); }
    const QUrl& BaseUrl() const { return m_baseUrl; }
    int16_t Company() const { return m_company; }
    // How long a request may go without any byte from the server (default 30 s).
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Certificate authorities trusted beside the system's for https (PEM files); the
    // constructor adds those of ZELVAR_APPSERVER_CA.
    void AddCaCertificates(const QString& pemFile);

    DataPacket GetRecords(const QString& providerName, const QString& commandText, const TParams& params) override;
    util::Variant CallMethod(const QString& methodName, std::vector<util::Variant>& args) override;
    QStringList ProviderNames() const override { return m_providers; }
    QStringList MethodNames() const override { return m_methods; }

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray next;
        QByteArray cursor;
        QByteArray rows;
    };
    QNetworkReply* Send(const QByteArray& verb, const QString& path, const QByteArray& body);
    Answer Wait(QNetworkReply* reply);
    // The answer of a finished reply; what the network failed raises.
    Answer Read(QNetworkReply* reply);
    void FetchPages(const QString& path, QJsonObject body, const Answer& first, qint64 pageRows, qint64 total,
                    DataPacket& packet);
    Answer Request(const QByteArray& verb, const QString& path, const QByteArray& body);
    [[noreturn]] void Fail(const Answer& answer) const;

    QUrl m_baseUrl;
    QString m_user;
    QString m_password;
    int16_t m_company;
    QByteArray m_token;
    int m_timeoutMs = 30000;
    QList<QSslCertificate> m_caCertificates;
    QStringList m_providers;
    QStringList m_methods;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Connects conn to the server at baseUrl as user; raises as Connect does.
void ConnectHttp(SDCOMConnection& conn, const QUrl& baseUrl, const QString& user, const QString& password,
                 int16_t company = 1);

}  // namespace zelvar::data
