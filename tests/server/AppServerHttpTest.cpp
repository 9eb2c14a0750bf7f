// zelvar-appserver run as a process on loopback: the session rules, the same answers as
// the in-process server, its limits, two servers on one database, and no secret in its
// output or tables.
#include "data/AppServerWire.h"
#include "data/DataPacketXml.h"
#include "data/HttpAppServer.h"
#include "data/InProcessAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SQuery.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "server/ServerServices.h"
#include "server/http/SessionStore.h"
#include "tests/server/AppServerFixture.h"
#include "tests/server/AppServerProcess.h"
#include "tests/support/TestDatabases.h"
#include "util/Exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

using data::HttpAppServer;
using util::Variant;
namespace wire = data::wire;

struct Route {
    const char* verb;
    const char* path;
    const char* body;
};

// One request per route that succeeds for a session of company 1. The DELETE statement has the
// condition 1 = 0, so it can be repeated without touching a row. Other tests take the DiviPol body
// as kRoutes[5]: an entry put in before it would shift that index.
const Route kRoutes[] = {
    {"POST", "/proveedor/DtsPNmIncos", R"({"texto":"SELECT COUNT(*) FROM NM_DNCMO","parametros":[]})"},
    {"POST", "/proveedor/DtsPProceso", R"({"texto":"SELECT COUNT(*) FROM NM_DNCMO","parametros":[]})"},
    {"POST", "/proveedor/DtsPTemporal", R"({"texto":"select * from gn_paise","parametros":[]})"},
    {"POST", "/proveedor/DtsPGnDloge", R"({"parametros":[]})"},
    {"POST", "/metodo/EjecutarSQL",
     R"({"argumentos":[{"t":"arr","v":[{"t":"str","v":"DELETE FROM GN_DLOGE WHERE 1 = 0"}]},)"
     R"({"t":"empty"},{"t":"str","v":""}]})"},
    {"POST", "/metodo/DiviPol",
     R"({"argumentos":[{"t":"arr","v":[{"t":"i4","v":169}]},{"t":"arr","v":[]},{"t":"str","v":""}]})"},
    {"DELETE", "/sesion", ""},
};

// Sends every route five kinds of request: no token, an unknown one, an expired one, a good one
// naming another company, and a good one as it should be. Then come the less direct ways to
// another company or to the server's own tables, and the sign-out.
TEST_P(AppServerHttp, EveryRouteRefusesMissingWrongAndExpiredTokensAndAnotherCompany) {
    auto server = StartServer();
    const QByteArray token = SignIn(*server);
    // A session that ran out a minute ago.
    const QByteArray expired = "vencido-0123456789abcdefghijklmnopqrstuvwxyz";
    // The table holds the hash of the token, so the row is stored under TokenHash(expired). It is
    // complete but for its time: made 3600 seconds ago and run out 60 seconds ago, so the 401 must
    // come from the expiry.
    ServerStoreExec(QStringLiteral("INSERT INTO %1GN_SESAP (HSH_TOKE, COD_USUA, COD_EMPR, SEG_CREA, SEG_EXPI) "
                                   "VALUES ('%2', '%3', 1, %4, %5)")
                        .arg(ServerPrefix(), QString::fromLatin1(server::TokenHash(expired)), User())
                        .arg(QDateTime::currentSecsSinceEpoch() - 3600)
                        .arg(QDateTime::currentSecsSinceEpoch() - 60));

    for (const Route& r : kRoutes) {
        SCOPED_TRACE(std::string(r.verb) + " " + r.path);
        const QString url = server->BaseUrl() + QString::fromLatin1(r.path);
        const QByteArray body(r.body);
        EXPECT_EQ(SendHttp(QString::fromLatin1(r.verb), url, body).status, 401);
        EXPECT_EQ(SendHttp(QString::fromLatin1(r.verb), url, body, Bearer("no-es-un-token")).status, 401);
        EXPECT_EQ(SendHttp(QString::fromLatin1(r.verb), url, body, Bearer(expired)).status, 401);
        if (QByteArray(r.verb) == "DELETE") continue;  // signs out whatever session it is
        // The session belongs to company 1. The same body gets 403 with "empresa": 2 added and 200
        // without it, so the company alone makes the difference.
        QJsonObject other = wire::ObjectFromBytes(body);
        other.insert(QStringLiteral("empresa"), 2);
        const HttpAnswer refused = SendHttp(QString::fromLatin1(r.verb), url, wire::ToBytes(other), Bearer(token));
        EXPECT_EQ(refused.status, 403) << S(refused.body);
        EXPECT_EQ(SendHttp(QString::fromLatin1(r.verb), url, body, Bearer(token)).status, 200);
    }
    // A company named by a parameter is the request's company too.
    const QByteArray logOfOther =
        R"({"parametros":[{"nombre":"PSM_COD_EMPR","tipo":4,"clase":1,"valor":{"t":"i2","v":2}}]})";
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/proveedor/DtsPGnDloge", logOfOther, Bearer(token)).status, 403);
    // In EjecutarSQL the value follows the statement in the same array: element 0 is the text,
    // element 1 the 2 that fills :PSM_COD_EMPR. The company has to be recognised by the
    // parameter's name in the text.
    const QByteArray deleteOfOther =
        R"({"argumentos":[{"t":"arr","v":[{"t":"str","v":"DELETE FROM GN_DLOGE WHERE COD_EMPR = :PSM_COD_EMPR"},)"
        R"({"t":"i2","v":2}]},{"t":"empty"},{"t":"str","v":""}]})";
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/metodo/EjecutarSQL", deleteOfOther, Bearer(token)).status, 403);

    // The server's own tables are out of reach of the statements a client sends.
    const QByteArray forge =
        R"x({"argumentos":[{"t":"arr","v":[{"t":"str","v":"INSERT INTO gn_sesap VALUES ('x', 'ana', 2, 0, 9)"}]},)x"
        R"x({"t":"empty"},{"t":"str","v":""}]})x";
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/metodo/EjecutarSQL", forge, Bearer(token)).status, 403);
    // Reading is refused like writing, and through a provider as through a method.
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/proveedor/DtsPTemporal",
                       R"({"texto":"SELECT * FROM GN_USUAP","parametros":[]})", Bearer(token))
                  .status,
              403);

    // Signed out, the token is dead.
    EXPECT_EQ(SendHttp("DELETE", server->BaseUrl() + "/sesion", {}, Bearer(token)).status, 204);
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/metodo/DiviPol", kRoutes[5].body, Bearer(token)).status, 401)
        << S(server->Output());
}

TEST_P(AppServerHttp, SignInRefusesAWrongPassword) {
    if (IsPostgres()) GTEST_SKIP() << "the test cluster trusts every loopback connection";
    auto server = StartServer();
    const QJsonObject body{{QStringLiteral("usuario"), User()}, {QStringLiteral("clave"), QStringLiteral("otra")}};
    // The refusal is checked twice: as the plain status of the answer, and below as the exception
    // and exact message that a user of HttpAppServer gets.
    EXPECT_EQ(SendHttp("POST", server->BaseUrl() + "/sesion", wire::ToBytes(body)).status, 401);
    HttpAppServer client(QUrl(server->BaseUrl()), User(), QStringLiteral("otra"));
    try {
        client.Connect();
        // Reached only if Connect returned normally. FAIL records and returns without throwing, so
        // the catch below does not swallow it.
        FAIL() << "signed in with a wrong password";
    } catch (const util::EDatabaseError& e) {
        EXPECT_EQ(e.Message().toStdString(), "Usuario o contraseña no válidos.");
    }
}

// The same provider calls and methods, in process and through a server that pages
// every answer at 7 rows.
TEST_P(AppServerHttp, ProvidersAndMethodsAnswerAsInProcess) {
    // Pages of 7 rows make the client put an answer together from many parts, which a larger page
    // size would hide with this little data.
    auto server = StartServer({QStringLiteral("filas_por_pagina=7")});
    auto remote = Client(*server);
    // The reference side: it works on the fixture's own connection, with the module's services
    // registered on it, and reads the same rows as the server process.
    data::InProcessAppServer local(Db());
    zelvar::server::RegisterModuleServices(local);

    data::TParams date;
    date.CreateParam(data::TFieldType::ftDate, QStringLiteral("PDTFEC_PROC")).SetAsDate(util::EncodeDate(2024, 1, 31));
    data::TParams log;
    log.CreateParam(data::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(1);
    log.CreateParam(data::TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(1);
    // The two answers are compared row by row, so the order must not be left to the database.
    // Every selected column but FEC_PROC is in the ORDER BY, and FEC_PROC is fixed by the WHERE:
    // rows that still tie are identical.
    const QString detail = QStringLiteral(
        "SELECT A.NRO_CONT, A.COD_EMPL, A.COD_IPRO, A.TIP_CONT, A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.VAL_TRAN,\r\n"
        "       A.CAM_ADI3, A.COD_TERC, A.FEC_PROC\r\n  FROM NM_DNCMO A\r\n WHERE A.FEC_PROC = :PDTFEC_PROC\r\n"
        " ORDER BY A.COD_EMPL, A.NRO_CONT, A.COD_CUEN, A.NAT_TRAN, A.VAL_TRAN, A.COD_IPRO, A.TIP_CONT, A.COD_CCOS, "
        "A.CAM_ADI3, A.COD_TERC\r\n");
    const QString summed = QStringLiteral(
        "SELECT A.COD_CUEN, A.NAT_TRAN, SUM(A.VAL_TRAN) AS VAL_TRAN\r\n FROM NM_DNCMO A\r\n"
        " WHERE A.FEC_PROC = :PDTFEC_PROC\r\n GROUP BY A.COD_CUEN, A.NAT_TRAN\r\n ORDER BY A.COD_CUEN, A.NAT_TRAN\r\n");
    // The text of this log row has tags, accents, an ampersand and quotes, characters that the
    // wire format and the XML below must carry through unchanged.
    Db().ExecSQL(
        QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                       "COD_PROG, FEC_PROC, RMT_ERRO, RMT_THRD, TXT_ERRO) VALUES ('ANA', "
                       "'2024-01-31 10:00:00', 'A', 1, 1, 'ANA', 'ZNMINCOS', '2024-01-31 00:00:00', 1, 0, "
                       "'<b>90:</b> Ñandú & \"comillas\"')"));
    // Holds a pointer to the parameters, so date, log and none must stay alive until the loop over
    // the calls has ended.
    struct Call {
        const char* provider;
        QString text;
        const data::TParams* params;
    };
    const data::TParams none;
    const Call calls[] = {
        {"DtsPNmIncos", detail, &date},
        {"DtsPProceso", summed, &date},
        {"DtsPTemporal", QStringLiteral("select * from gn_paise\r\n"), &none},
        {"DtsPTemporal",
         QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where "
                        "cod_loca > 0"),
         &none},
        {"DtsPGnDloge", QString(), &log},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.provider);
        const data::DataPacket inProcess = local.GetRecords(QString::fromLatin1(c.provider), c.text, *c.params);
        const data::DataPacket overHttp = remote->GetRecords(QString::fromLatin1(c.provider), c.text, *c.params);
        // Two empty answers would also be equal, so the comparison counts only once there are
        // rows.
        EXPECT_GT(overHttp.Rows.RowCount(), 0u);
        // The XML text covers fields and rows in one comparison, and a difference shows as
        // readable text.
        EXPECT_EQ(data::WriteXmlDataPacket(overHttp).toStdString(), data::WriteXmlDataPacket(inProcess).toStdString());
    }
    // More than 70 rows at 7 a page means at least 11 pages, so the paging was really used.
    EXPECT_GT(local.GetRecords(QStringLiteral("DtsPNmIncos"), detail, date).Rows.RowCount(), 7u * 10);

    // Arguments for DiviPol of three kinds: a key of four parts with a Null at the end, a key with
    // the unlikely part 9999, and a text where an array is expected.
    const std::vector<std::vector<Variant>> divipol = {
        {Variant(std::vector<Variant>{Variant(169), Variant(5), Variant(1), Variant::Null()}),
         Variant(std::vector<Variant>{}), Variant(QString())},
        {Variant(std::vector<Variant>{Variant(169), Variant(9999)}), Variant(std::vector<Variant>{}),
         Variant(QString())},
        {Variant(QStringLiteral("no es un arreglo")), Variant(std::vector<Variant>{}), Variant(QString())},
    };
    for (std::vector<Variant> args : divipol) {
        // A method can write into its arguments, so each side gets its own copy. Both the result
        // and the arguments left behind must agree.
        std::vector<Variant> remoteArgs = args;
        const Variant expected = local.CallMethod(QStringLiteral("DiviPol"), args);
        EXPECT_EQ(remote->CallMethod(QStringLiteral("DiviPol"), remoteArgs), expected);
        EXPECT_EQ(S(wire::ToBytes(QJsonObject{{"a", wire::VariantsToJson(remoteArgs)}})),
                  S(wire::ToBytes(QJsonObject{{"a", wire::VariantsToJson(args)}})));
    }
    // A statement that fails does not throw: the method returns 0 and leaves the error text in the
    // third argument, which has to travel back from the server.
    std::vector<Variant> failing = {Variant(std::vector<Variant>{Variant(QStringLiteral("DELETE FROM NO_EXISTE"))}),
                                    Variant(), Variant(QString())};
    EXPECT_EQ(remote->CallMethod(QStringLiteral("EjecutarSQL"), failing), Variant(0));
    EXPECT_FALSE(failing[2].ToString().isEmpty());
    // Removes the log row inserted above, this time through the server. The local connection must
    // then find none, so the deletion is seen outside the server's own connection.
    std::vector<Variant> cleanUp = {
        Variant(std::vector<Variant>{Variant(QStringLiteral("DELETE FROM GN_DLOGE WHERE COD_EMPR = :PSM_COD_EMPR")),
                                     Variant(short(1))}),
        Variant(), Variant(QString())};
    EXPECT_EQ(remote->CallMethod(QStringLiteral("EjecutarSQL"), cleanUp), Variant(1));
    EXPECT_EQ(local.GetRecords(QStringLiteral("DtsPGnDloge"), {}, log).Rows.RowCount(), 0u);
}

// A file that cannot be opened reads as empty, so two missing files would look equal; callers
// check the content of one first.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What an export of 31/01/2024 says of its rows, without the lines that name where it ran.
QString RunExport(const QTemporaryDir& dir, const QStringList& where, const QString& out, int expectedCode) {
    // Both ways of exporting share these arguments and differ in "where" and the output path. The
    // password is not among them, as RunZnmincos passes it in the environment.
    const auto [code, bytes] =
        RunZnmincos(dir.path(), QStringList{QStringLiteral("export"), QStringLiteral("--date"),
                                            QStringLiteral("31/01/2024"), QStringLiteral("--out"), out,
                                            QStringLiteral("--again"), QStringLiteral("--allow-unbalanced")} +
                                    where);
    const QString output = QString::fromUtf8(bytes);
    EXPECT_EQ(code, expectedCode) << output.toStdString();
    // The part kept runs from "PROCESO TERMINADO" up to "Archivo:", since the path after it
    // differs between the two runs. When the run never got that far the whole output is returned,
    // so the comparison shows what went wrong.
    const qsizetype from = output.indexOf(QStringLiteral("PROCESO TERMINADO"));
    return from < 0 ? output : output.mid(from, output.indexOf(QStringLiteral("Archivo:")) - from);
}

// The export in process and through the server: the same file and the same account of it.
QString ExpectTheSameExport(const QTemporaryDir& dir, const data::ConnectionParams& db, const AppServerProcess& server,
                            const QString& user, int expectedCode = 0) {
    // The local run comes first and sets what is expected. The remote one must end with the same
    // exit code, the same account and the same bytes.
    QString local = RunExport(dir, {QStringLiteral("--db"), DatabaseUrl(db)}, dir.filePath(QStringLiteral("local.txt")),
                              expectedCode);
    const QString remote =
        RunExport(dir, {QStringLiteral("--server"), server.BaseUrl(), QStringLiteral("--user"), user},
                  dir.filePath(QStringLiteral("remote.txt")), expectedCode);
    EXPECT_EQ(remote.toStdString(), local.toStdString());
    const QByteArray file = ReadFile(dir.filePath(QStringLiteral("local.txt")));
    // Guards the comparison below: without lines in the local file, two empty results would pass
    // as the same export.
    EXPECT_GT(file.count('\n'), 10);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("remote.txt"))), file);
    return local;
}

TEST_P(AppServerHttp, ExportThroughTheServerWritesTheSameFile) {
    auto server = StartServer({QStringLiteral("filas_por_pagina=50")});
    QTemporaryDir dir;
    ExpectTheSameExport(dir, Fresh().Params(), *server, User());
    // What follows rests on SQLite, which has rowid and lets a text stand in a numeric column;
    // PostgreSQL would refuse the UPDATE itself.
    if (IsPostgres()) return;
    // An amount its field cannot hold fails its row through the server too, not read as nothing.
    Db().ExecSQL(
        QStringLiteral("UPDATE NM_DNCMO SET VAL_TRAN = '500abc' WHERE rowid = (SELECT MIN(rowid) FROM NM_DNCMO "
                       "WHERE FEC_PROC = '2024-01-31' AND COD_EMPR = 1)"));
    // One row of the date and company is now bad. Both exports must end with code 1, give the same
    // account and still write the same lines; the message names the value and the field.
    const QString local = ExpectTheSameExport(dir, Fresh().Params(), *server, User(), 1);  // ended with errors
    EXPECT_NE(local.indexOf(QStringLiteral("El valor \"500abc\" no es válido para el campo VAL_TRAN.")), -1)
        << local.toStdString();
}

// Keys enough for the server to fill the summed rows in parts at once, and for the client to
// ask for many pages at a time and build the lines ahead; the suite's tables with only their
// own columns.
class AppServerManyKeys : public AppServerHttp {
protected:
    // Starts from the base options, so the process date stays 31/01/2024, the one RunExport asks
    // for. One company takes all 8000 employees.
    db::DemoOptions Options() override {
        db::DemoOptions options = AppServerHttp::Options();
        options.companies = 1;
        options.employeesPerCompany = 8000;
        options.detailRowsPerDate = 20000;
        options.schema = db::SuiteSchema::Exact;
        return options;
    }
};

TEST_P(AppServerManyKeys, ExportThroughTheServerWritesTheSameFile) {
    // Pages of 700 rows are small against 20000 detail rows, so many are needed, and
    // conexiones_resumen=4 lets the server use several connections for the sums.
    auto server = StartServer({QStringLiteral("filas_por_pagina=700"), QStringLiteral("conexiones_resumen=4")});
    QTemporaryDir dir;
    const QString local = ExpectTheSameExport(dir, Fresh().Params(), *server, User());
    // Checks the size of the result itself, so that smaller demo data cannot quietly turn this
    // into one more small export.
    EXPECT_GT(ReadFile(dir.filePath(QStringLiteral("local.txt"))).count('\n'), 8192) << local.toStdString();
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerManyKeys);

// Sessions live in the database that both servers share and not in the memory of one. The second
// half is about the client's view of a server that has gone.
TEST_P(AppServerHttp, SecondServerAcceptsTheFirstsTokenAndAStoppedServerFailsClearly) {
    auto first = StartServer();
    auto second = StartServer();
    auto client = Client(*first);
    std::vector<Variant> args = {Variant(std::vector<Variant>{Variant(169)}), Variant(std::vector<Variant>{}),
                                 Variant(QString())};
    EXPECT_EQ(client->CallMethod(QStringLiteral("DiviPol"), args), Variant(0));

    const QByteArray token = SignIn(*first);
    // The token was given out by the first server and the second one takes it. Signed out at the
    // second, it must be refused by the first as well, so no server may go on trusting what it
    // remembers.
    EXPECT_EQ(SendHttp("POST", second->BaseUrl() + "/metodo/DiviPol", kRoutes[5].body, Bearer(token)).status, 200);
    EXPECT_EQ(SendHttp("DELETE", second->BaseUrl() + "/sesion", {}, Bearer(token)).status, 204);
    EXPECT_EQ(SendHttp("POST", first->BaseUrl() + "/metodo/DiviPol", kRoutes[5].body, Bearer(token)).status, 401);

    // The client has a session of its own, apart from the token signed out above, so the failure
    // below comes from the dead process and not from a lost session.
    first->Kill();
    QElapsedTimer timer;
    timer.start();
    try {
        client->CallMethod(QStringLiteral("DiviPol"), args);
        FAIL() << "a stopped server answered";
    } catch (const util::EDatabaseError& e) {
        EXPECT_NE(e.Message().indexOf(QStringLiteral("servidor de aplicaciones")), -1) << e.what();
    }
    // The error must also come soon: a caller should not be left waiting on a server that is gone.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_P(AppServerHttp, LimitsAnswerAndTheServerKeepsServingOthers) {
    if (IsPostgres()) GTEST_SKIP() << "the limits do not depend on the database";
    // The limit by address, 1000, is set far above the total of 260, so the total is the one
    // reached when connections are piled up below. The rate allows 20 requests a second with a
    // burst of 40.
    auto server =
        StartServer({QStringLiteral("max_cuerpo=65536"), QStringLiteral("max_cabeceras=8192"),
                     QStringLiteral("peticiones_por_segundo=20"), QStringLiteral("rafaga=40"),
                     QStringLiteral("max_conexiones=260"), QStringLiteral("max_conexiones_por_direccion=1000")});
    // Two sessions of the same user from the same address: one is used up, the other shows that
    // the rest are still served.
    const QByteArray token = SignIn(*server);
    const QByteArray other = SignIn(*server);
    const QString divipol = server->BaseUrl() + "/metodo/DiviPol";

    EXPECT_EQ(SendHttp("POST", divipol, QByteArray(200000, ' '), Bearer(token)).status, 413);
    auto headers = Bearer(token);
    headers.append({"X-Relleno", QByteArray(20000, 'a')});
    // One header of 20000 bytes is over the 8192 allowed for them, and is answered with 431 where
    // the oversized body got 413.
    EXPECT_EQ(SendHttp("POST", divipol, kRoutes[5].body, headers).status, 431);

    int refused = 0;
    // After a burst of 40 the other 80 requests would need (120 - 40) / 20 = 4 seconds to pass at
    // the allowed rate. Sent faster than that, some must get 429, but how many depends on the
    // machine.
    for (int i = 0; i < 120; ++i) refused += SendHttp("POST", divipol, kRoutes[5].body, Bearer(token)).status == 429;
    EXPECT_GT(refused, 0);
    EXPECT_EQ(SendHttp("POST", divipol, kRoutes[5].body, Bearer(other)).status, 200);
    // Guessed tokens are slowed down per address like guessed passwords.
    int guessesRefused = 0;
    // Each guess is a different token, so a count kept per token would never fill up. The 429 must
    // come from counting by address, and yet the valid session of that address is served right
    // after.
    for (int i = 0; i < 120; ++i)
        guessesRefused +=
            SendHttp("POST", divipol, kRoutes[5].body, Bearer("adivinado-" + QByteArray::number(i))).status == 429;
    EXPECT_GT(guessesRefused, 0);
    EXPECT_EQ(SendHttp("POST", divipol, kRoutes[5].body, Bearer(other)).status, 200);

    // 200 connections that send nothing stay below the bound of 260, and a real request must still
    // get through beside them.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(server->Port()));
        ASSERT_TRUE(s->waitForConnected(5000));
        idle.push_back(std::move(s));
    }
    EXPECT_EQ(SendHttp("POST", divipol, kRoutes[5].body, Bearer(other)).status, 200);
    // Over the bound a connection is told so at once.
    std::vector<std::unique_ptr<QTcpSocket>> more;
    QByteArray busy;
    // 200 and 80 make 280, more than 260, so the bound is met within the loop. These sockets send
    // nothing, so bytes arriving on one can only be the refusal, and the loop stops there.
    for (int i = 0; i < 80 && busy.isEmpty(); ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(server->Port()));
        ASSERT_TRUE(s->waitForConnected(5000));
        if (s->waitForReadyRead(100)) busy = s->readAll();
        more.push_back(std::move(s));
    }
    EXPECT_TRUE(busy.startsWith("HTTP/1.1 503")) << S(busy);
    // Destroying the sockets closes them and frees their places.
    more.clear();
    idle.clear();
    QElapsedTimer t;
    t.start();
    int status = 0;
    // The server needs a moment to see the connections end. A 503 meanwhile, or a 429 for asking
    // too fast, just leads to the next try within the 5 seconds.
    while (t.elapsed() < 5000 && (status = SendHttp("POST", divipol, kRoutes[5].body, Bearer(other)).status) != 200) {
    }
    EXPECT_EQ(status, 200);
}

// Uses the password and a token in several ways, then searches the server's output, the module's
// tables and the server's own tables for them.
TEST_P(AppServerHttp, NoPasswordOrTokenInTheOutputOrTablesButTheTokenHash) {
    auto server = StartServer();
    const QByteArray token = SignIn(*server);
    auto client = Client(*server);
    std::vector<Variant> args = {Variant(std::vector<Variant>{Variant(169)}), Variant(std::vector<Variant>{}),
                                 Variant(QString())};
    client->CallMethod(QStringLiteral("DiviPol"), args);
    // A mistyped password that contains the real one: were refused passwords written out, the
    // search for the real one would find this too.
    SendHttp("POST", server->BaseUrl() + "/sesion",
             wire::ToBytes(QJsonObject{{QStringLiteral("usuario"), User()},
                                       {QStringLiteral("clave"), QStringLiteral("x") + kCanaryPassword}}));
    server->Stop();
    const QByteArray output = server->Output();
    // Proves that the log was captured at all; without it the two searches below would also pass
    // on empty output.
    EXPECT_NE(output.indexOf("POST /sesion 200"), -1) << S(output);
    EXPECT_EQ(output.indexOf(kCanaryPassword), -1) << S(output);
    EXPECT_EQ(output.indexOf(token), -1) << S(output);

    for (const QString& table : db::ModuleTables()) {
        data::SQuery q;
        q.SetConnection(&Db());
        q.SetSQLText(QStringLiteral("SELECT * FROM ") + table);
        q.Open();
        // Goes through every field of every row as text, so a number or date column is searched
        // like the others.
        for (q.First(); !q.Eof(); q.Next())
            for (int f = 0; f < q.FieldCount(); ++f) {
                const QString text = q.Fields()[f].AsString();
                EXPECT_EQ(text.indexOf(QLatin1String(kCanaryPassword)), -1) << table.toStdString();
                EXPECT_EQ(text.indexOf(QString::fromLatin1(token)), -1) << table.toStdString();
            }
    }
    const QByteArray stored = ServerTablesDump(Fresh().Params());
    // The hash has to be there, which shows that the dump includes the session. Only then does the
    // absence of the token itself mean something.
    EXPECT_NE(stored.indexOf(server::TokenHash(token)), -1);
    EXPECT_EQ(stored.indexOf(token), -1);
    EXPECT_EQ(stored.indexOf(kCanaryPassword), -1);
}

TEST_P(AppServerHttp, StopFinishesTheRequestInHandAndIdleConnectionsAreClosed) {
    if (IsPostgres()) GTEST_SKIP() << "the transport does not depend on the database";
    auto server = StartServer({QStringLiteral("inactividad_segundos=1")});
    const QByteArray token = SignIn(*server);

    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), quint16(server->Port()));
    ASSERT_TRUE(idle.waitForConnected(5000));
    QElapsedTimer t;
    t.start();
    // The server may have closed the connection already, and waitForDisconnected returns false on
    // an unconnected socket, hence the look at the state first. With a limit of 1 second, 4 leave
    // room for a slow machine.
    EXPECT_TRUE(idle.state() == QAbstractSocket::UnconnectedState || idle.waitForDisconnected(5000));
    EXPECT_LT(t.elapsed(), 4000);

    // A query that takes a while; the server is told to stop while it runs.
    const QByteArray slow =
        R"({"texto":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 8000000) )"
        R"(SELECT COUNT(*) AS N FROM c","parametros":[]})";
    // The request is sent without waiting for its answer, since the test has to act while the
    // server is still working on it. SendHttp returns with the answer, which would be too late.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server->BaseUrl() + "/proveedor/DtsPTemporal"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.post(request, slow);
    // QNetworkAccessManager works through the event loop, so a plain sleep would not send the
    // request. 200 ms of events let it reach the server.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // If the answer were already here, stopping the server would prove nothing about a request in
    // hand.
    ASSERT_FALSE(reply->isFinished()) << "the query ended before the server was stopped";
    server->Terminate();
    QEventLoop loop;
    // No events are handled between this connection and the check below, so the signal cannot slip
    // by. Without the check, exec on a finished reply would wait for a signal already sent.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << S(reply->errorString().toUtf8());
    data::DataPacket rows;
    // The answer must be whole and not merely have status 200: one row with the full count.
    wire::ReadRows(reply->readAll(), rows);
    ASSERT_EQ(rows.Rows.RowCount(), 1u);
    EXPECT_EQ(rows.Rows[0].IntAt(0), 8000000);
    delete reply;
    EXPECT_TRUE(server->WaitFinished(10000));
    // Exit code 0 tells an orderly stop from a crash or a kill.
    EXPECT_EQ(server->ExitCode(), 0) << S(server->Output());
}

TEST_P(AppServerHttp, ARestartedServerGoesOnWithTheSameSession) {
    if (IsPostgres()) GTEST_SKIP() << "the transport does not depend on the database";
    auto first = StartServer();
    // The client keeps the URL it was made with, so the new process has to listen on the same
    // port.
    const int port = first->Port();
    auto client = Client(*first);
    std::vector<Variant> args = {Variant(std::vector<Variant>{Variant(169)}), Variant(std::vector<Variant>{}),
                                 Variant(QString())};
    EXPECT_EQ(client->CallMethod(QStringLiteral("DiviPol"), args), Variant(0));
    first->Stop();
    // Built here directly because StartServer does not take a port. It gets the same database,
    // where the session is stored.
    AppServerProcess second(Fresh().Params());
    ASSERT_TRUE(second.Start(port)) << S(second.Output());
    // The connection the client kept may fail once, with a clear message; then it goes on.
    try {
        client->CallMethod(QStringLiteral("DiviPol"), args);
    } catch (const util::EDatabaseError& e) {
        EXPECT_NE(e.Message().indexOf(QStringLiteral("servidor de aplicaciones")), -1) << e.what();
    }
    // Connect is not called again by the test, and from here on an exception is a failure.
    EXPECT_EQ(client->CallMethod(QStringLiteral("DiviPol"), args), Variant(0));
}

TEST_P(AppServerHttp, TlsServesClientsThatTrustItsCertificate) {
    if (IsPostgres()) GTEST_SKIP() << "the transport does not depend on the database";
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // Makes a self-signed certificate for one day, with the key unencrypted (-nodes) so the server
    // can read it unattended. The client connects to an IP address, which must therefore stand in
    // subjectAltName and not just in the common name.
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Without openssl on the machine the wait returns false and the test stops here with a
    // failure.
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << S(openssl.readAll());
    auto server = StartServer({QStringLiteral("certificado=") + cert, QStringLiteral("clave_privada=") + key});
    // With a certificate set, the base URL turns to https, and the clients below take the scheme
    // from it.
    ASSERT_TRUE(server->BaseUrl().startsWith(QLatin1String("https://")));

    HttpAppServer trusting(QUrl(server->BaseUrl()), User(), QString::fromLatin1(kCanaryPassword));
    // The certificate is its own issuer, so trusting it as an authority is enough. It has to be
    // added before Connect makes the first connection.
    trusting.AddCaCertificates(cert);
    trusting.Connect();
    std::vector<Variant> args = {Variant(std::vector<Variant>{Variant(169)}), Variant(std::vector<Variant>{}),
                                 Variant(QString())};
    EXPECT_EQ(trusting.CallMethod(QStringLiteral("DiviPol"), args), Variant(0));

    // Same server, user and password, but the certificate was not added: the client must refuse to
    // connect, so the success above is owed to the added certificate.
    HttpAppServer wary(QUrl(server->BaseUrl()), User(), QString::fromLatin1(kCanaryPassword));
    EXPECT_THROW(wary.Connect(), util::EDatabaseError);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(AppServerHttp);

// Each case must end the process with code 2 and a message that names the reason, before it serves
// anything.
TEST(AppServerStart, RefusesUnsafeOrIncompleteSettings) {
    EnsureCoreApplication();
    data::ConnectionParams sqlite;
    sqlite.Database = QDir::tempPath() + QStringLiteral("/zelvar-appserver-none.sqlite");
    struct Case {
        const char* name;
        QStringList args;
        QStringList env;
        const char* message;
    } cases[] = {
        {"PasswordArgument", {"--password=x"}, {}, "no se acepta como argumento"},
        {"OtherAddressWithoutTls", {"--port", "0"}, {"ZELVAR_APPSERVER_ADDRESS=0.0.0.0"}, "Sin TLS"},
        {"PasswordFileReadableByOthers",
         {"--port", "0"},
         {"ZELVAR_APPSERVER_DB_PASSWORD_FILE=/etc/hostname"},
         "legible sólo por él"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [code, output] = RunAppServer(sqlite, c.args, {}, c.env);
        EXPECT_EQ(code, 2);
        // The messages have accents, so both sides are read as UTF-8 before the search.
        EXPECT_NE(QString::fromUtf8(output).indexOf(QString::fromUtf8(c.message)), -1) << S(output);
    }
}

// The accepted counterpart of the last case above: a password file with narrow permissions, used
// while a user is added.
TEST(AppServerStart, TakesTheDatabasePasswordFromAFileOnlyItsOwnerReads) {
    EnsureCoreApplication();
    QTemporaryDir dir;
    data::ConnectionParams sqlite;
    sqlite.Database = dir.filePath(QStringLiteral("usuarios.sqlite"));
    const QString secret = dir.filePath(QStringLiteral("clave"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("clave-de-la-base\n");
    // Closing writes the buffered text to disk before the other process reads the file.
    f.close();
    // Rights for the owner alone. With wider ones the process would refuse the file, as in the
    // case PasswordFileReadableByOthers.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Two passwords are in play: the new user's, given as input, and the database's, found through
    // the variable that names the file. The second must not turn up in the output.
    const auto [code, output] =
        RunAppServer(sqlite, {QStringLiteral("--add-user"), QStringLiteral("luis")}, "otra-clave\n",
                     {QStringLiteral("ZELVAR_APPSERVER_DB_PASSWORD_FILE=") + secret});
    EXPECT_EQ(code, 0) << S(output);
    EXPECT_EQ(output.indexOf("clave-de-la-base"), -1);
}

}  // namespace
}  // namespace zelvar::testing
