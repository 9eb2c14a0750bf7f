// The HTTP client against a server of the test's own that answers pages in any order, or
// fails one of them: the rows come back in order, and a failed page raises its error.
#include "data/AppServerWire.h"
#include "data/HttpAppServer.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace zelvar::testing {
namespace {

constexpr int kRows = 9, kPageRows = 3;

// The page of rows [from, from + 3) of one integer column A, whose values are the row numbers.
QByteArray Page(int from) {
    data::DataPacket packet;
    packet.Fields.Add(QStringLiteral("A"), data::TFieldType::ftInteger);
    packet.Rows = data::MakeRowSet(packet.Fields);
    for (int r = 0; r < kRows; ++r) {
        packet.Rows[0].AppendInt(r);
        packet.Rows.CommitRow();
    }
    return data::wire::WriteRows(packet, size_t(from), kPageRows);
}

QByteArray Answer(int status, const QByteArray& body, const QByteArray& headers = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nContent-Type: application/json\r\n" + headers + "\r\n" + body;
}

// Answers the session routes, and the pages of provider P through `page`, which may hold
// an answer back (returning nothing) to give it later with Release.
class PagesServer {
public:
    std::function<QByteArray(int from)> page;

    PagesServer() {
        m_listener.listen(QHostAddress::LocalHost);
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_listener.nextPendingConnection()) {
                m_buffers[s];
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Read(s); });
            }
        });
    }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort())); }
    void Release(int from, const QByteArray& answer) {
        if (QTcpSocket* s = m_held.take(from)) s->write(answer);
    }
    bool Holds(int from) const { return m_held.contains(from); }

private:
    void Read(QTcpSocket* s) {
        QByteArray& b = m_buffers[s];
        b += s->readAll();
        const qsizetype end = b.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = b.left(end);
        const qsizetype at = head.toLower().indexOf("content-length:");
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (b.size() < end + 4 + length) return;
        const QByteArray body = b.mid(end + 4, length);
        const QByteArray line = head.left(head.indexOf("\r\n"));
        b = b.mid(end + 4 + length);
        if (line.startsWith("GET /estado")) return void(s->write(Answer(200, R"({"proveedores":["P"],"metodos":[]})")));
        if (line.startsWith("POST /sesion")) return void(s->write(Answer(200, R"({"token":"t","expira":"x"})")));
        if (line.startsWith("DELETE /sesion")) return void(s->write(Answer(204, {})));
        const int from = int(QJsonDocument::fromJson(body).object().value(QStringLiteral("desde")).toInteger(0));
        QByteArray headers = "X-Zelvar-Filas: " + QByteArray::number(kRows) + "\r\n";
        if (from + kPageRows < kRows)
            headers += "X-Zelvar-Siguiente: " + QByteArray::number(from + kPageRows) + "\r\nX-Zelvar-Cursor: c\r\n";
        const QByteArray answer = from == 0 ? Answer(200, Page(0), headers) : page(from);
        if (answer.isEmpty())
            m_held.insert(from, s);
        else if (answer == "cerrar")
            s->abort();
        else
            s->write(answer.startsWith("HTTP/") ? answer : Answer(200, answer, headers));
    }

    QTcpServer m_listener;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    QMap<int, QTcpSocket*> m_held;
};

TEST(HttpPages, LaterPagesComeBackInOrderWhateverOrderTheyAreAnsweredIn) {
    EnsureCoreApplication();
    PagesServer server;
    // The second page is answered only after the third.
    server.page = [&](int from) -> QByteArray {
        if (from == 3) return {};
        if (server.Holds(3)) server.Release(3, Answer(200, Page(3), "X-Zelvar-Filas: 9\r\n"));
        return Page(from);
    };
    data::HttpAppServer client(server.Url(), QStringLiteral("ana"), QStringLiteral("x"));
    client.Connect();
    const data::DataPacket rows = client.GetRecords(QStringLiteral("P"), QStringLiteral("SELECT"), {});
    ASSERT_EQ(rows.Rows.RowCount(), size_t(kRows));
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(rows.Rows[0].IntAt(size_t(r)), r);
}

TEST(HttpPages, AFailedLaterPageRaisesItsError) {
    EnsureCoreApplication();
    const struct {
        const char* name;
        QByteArray answer;
        const char* message;
    } cases[] = {
        {"refused", Answer(422, R"({"error":"La página no se pudo leer."})"), "La página no se pudo leer."},
        {"malformed", "{\"campos\":[]}\n", "Respuesta mal formada"},
        {"closed", "cerrar", "servidor de aplicaciones"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PagesServer server;
        server.page = [&](int from) { return from == 6 ? c.answer : Page(from); };
        data::HttpAppServer client(server.Url(), QStringLiteral("ana"), QStringLiteral("x"));
        client.Connect();
        try {
            client.GetRecords(QStringLiteral("P"), QStringLiteral("SELECT"), {});
            ADD_FAILURE() << "no error";
        } catch (const util::EDatabaseError& e) {
            EXPECT_NE(e.Message().indexOf(QString::fromUtf8(c.message)), -1) << e.Message().toStdString();
        }
    }
}

}  // namespace
}  // namespace zelvar::testing
