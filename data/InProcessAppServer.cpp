/*
 * Looks up named functions in maps keyed by upper-case name and runs them with the caller's
 * arguments. Registration fills the maps and each request folds its name the same way, so a name
 * has to be registered before it is asked for. A cursor adds to the provider of the same name
 * rather than standing alone.
 */
#include "data/InProcessAppServer.h"

#include "data/DataErrors.h"

namespace zelvar::data {

InProcessAppServer::InProcessAppServer(SDatabase& db) : m_db(db) {}

void InProcessAppServer::RegisterProvider(const QString& name, ProviderFunction provider) {
    // Registering a name again replaces its entry; the spelling given here is kept for
    // ProviderNames.
    m_providers[name.toUpper()] = {name, std::move(provider)};
}

void InProcessAppServer::RegisterMethod(const QString& name, MethodFunction method) {
    m_methods[name.toUpper()] = {name, std::move(method)};
}

DataPacket InProcessAppServer::GetRecords(const QString& providerName, const QString& commandText,
                                          const TParams& params) {
    const auto it = m_providers.find(providerName.toUpper());
    if (it == m_providers.end())
        detail::ThrowDatabaseError(
            QStringLiteral("El servidor de aplicaciones no atiende el proveedor '%1'").arg(providerName));
    return it->second.second(commandText, params);
}

void InProcessAppServer::RegisterCursor(const QString& name, CursorFunction cursor) {
    m_cursors[name.toUpper()] = std::move(cursor);
}

std::unique_ptr<RecordCursor> InProcessAppServer::OpenRecords(const QString& providerName, const QString& commandText,
                                                              const TParams& params) {
    const auto it = m_cursors.find(providerName.toUpper());
    // A cursor without a provider of the same name is ignored: the base method goes through
    // GetRecords, which raises the error for an unknown provider.
    if (it == m_cursors.end() || m_providers.find(providerName.toUpper()) == m_providers.end())
        return IAppServer::OpenRecords(providerName, commandText, params);
    return it->second(commandText, params);
}

util::Variant InProcessAppServer::CallMethod(const QString& methodName, std::vector<util::Variant>& args) {
    const auto it = m_methods.find(methodName.toUpper());
    if (it == m_methods.end())
        detail::ThrowDatabaseError(
            QStringLiteral("El servidor de aplicaciones no atiende el método '%1'").arg(methodName));
    // args goes on by reference, so the function's changes reach the caller.
    return it->second.second(args);
}

QStringList InProcessAppServer::ProviderNames() const {
    QStringList names;
    // The order is that of the upper-case keys, not of registration.
    for (const auto& [key, entry] : m_providers) names.append(entry.first);
    return names;
}

QStringList InProcessAppServer::MethodNames() const {
    QStringList names;
    for (const auto& [key, entry] : m_methods) names.append(entry.first);
    return names;
}

}  // namespace zelvar::data
