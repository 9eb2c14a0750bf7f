#pragma once
// The application server as the module sees it: named providers that return rows by
// value and late-bound methods whose arguments are Variants passed by reference. The
// in-process server implements it on a direct connection; a network client can
// implement it too, since nothing here points into the server's memory.
#include "data/DataPacket.h"
#include "data/RecordCursor.h"
#include "data/TParam.h"
#include "util/Variant.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zelvar::data {

class IAppServer {
public:
    virtual ~IAppServer() = default;

    // Runs the provider with the client's command text and parameters. An unknown
    // provider or any failure raises EDatabaseError carrying the server's message.
    virtual DataPacket GetRecords(const QString& providerName, const QString& commandText, const TParams& params) = 0;

    // The same rows a packet at a time, for a client that shows the first ones before the
    // rest are read. A server that cannot keep a result open hands it out whole.
    virtual std::unique_ptr<RecordCursor> OpenRecords(const QString& providerName, const QString& commandText,
                                                      const TParams& params) {
        return WholePacketCursor(GetRecords(providerName, commandText, params));
    }

    // Calls a method by name; the method may change args. An unknown method raises
    // EDatabaseError; a method reports its own failures as its documented result.
    virtual util::Variant CallMethod(const QString& methodName, std::vector<util::Variant>& args) = 0;

    virtual QStringList ProviderNames() const = 0;
    virtual QStringList MethodNames() const = 0;
};

}  // namespace zelvar::data
