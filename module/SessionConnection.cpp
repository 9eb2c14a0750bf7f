#include "module/SessionConnection.h"

#include "data/HttpAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "framework/TApplication.h"
#include "framework/Ugnproce.h"
#include "server/ServerServices.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace zelvar::module {

namespace fw = framework;

QString SessionProtocol() {
    const QString protocol = util::UpperCaseAscii(util::Trim(fw::gStProtocolo));
    return protocol.isEmpty() ? QStringLiteral("LOCAL") : protocol;
}

data::ConnectionParams SessionDatabaseParams() {
    const QString alias = util::Trim(fw::gStAliasCnx);
    if (alias.isEmpty()) throw util::EDatabaseError(QStringLiteral("No se indicó el alias de conexión de la sesión."));
    // An alias is a section name of the settings file and holds no ":"; a URL always does.
    data::ConnectionParams params =
        alias.contains(u':') ? data::ParseConnectionUrl(alias) : data::LoadConnectionAlias(alias);
    if (!fw::gStParUsu.isEmpty()) params.UserName = fw::gStParUsu;
    params.Password = fw::gStParPas;
    return params;
}

SessionConnection::SessionConnection() = default;
SessionConnection::~SessionConnection() = default;

void SessionConnection::Connect(data::SDCOMConnection& dcom, data::SDatabase& libraryDb) {
    const QString protocol = SessionProtocol();
    if (protocol == QLatin1String("LOCAL")) {
        const data::ConnectionParams params = SessionDatabaseParams();
        // Opening a missing SQLite file would create an empty database.
        if (params.DriverID == data::kDriverSQLite && !QFileInfo::exists(params.Database))
            throw util::EDatabaseError(
                QStringLiteral("La base de datos %1 no existe.").arg(QDir::toNativeSeparators(params.Database)));
        auto database = std::make_unique<data::SDatabase>(QStringLiteral("DBZNmIncos"));
        database->SetParams(params);
        database->Open();  // a wrong user or password shows at load, not at the first query
        libraryDb.SetParams(params);
        server::ConnectInProcess(dcom, *database);
        m_database = std::move(database);
        return;
    }
    if (protocol == QLatin1String("HTTP")) {
        const QString address = util::Trim(fw::gStParSrv);
        if (address.isEmpty())
            throw util::EDatabaseError(
                QStringLiteral("El protocolo HTTP necesita la dirección del servidor de aplicaciones."));
        const QUrl url(address, QUrl::StrictMode);
        // Credentials travel in the sign-in request, never in the address.
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
            url.host().isEmpty() || !url.userInfo().isEmpty())
            throw util::EDatabaseError(
                QStringLiteral("URL del servidor de aplicaciones no válida: use http://SERVIDOR:PUERTO."));
        // The library's own connection reaches the database directly when the session
        // names it; without an alias the module works through the server alone.
        if (!util::Trim(fw::gStAliasCnx).isEmpty()) libraryDb.SetParams(SessionDatabaseParams());
        data::ConnectHttp(dcom, url, fw::gStParUsu, fw::gStParPas, framework::Application().CodigoEmpresa());
        return;
    }
    throw util::EDatabaseError(
        QStringLiteral("Protocolo de comunicación desconocido: \"%1\". Use LOCAL o HTTP.").arg(fw::gStProtocolo));
}

}  // namespace zelvar::module
