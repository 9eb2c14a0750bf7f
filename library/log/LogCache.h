#pragma once
// The cached log: one GN_DLOGE row per entry, kept on the client and written in batches
// of 50 (or when the caller applies the rest).
#include "data/DriverKind.h"
#include "data/TADQuery.h"
#include "library/log/LogState.h"

#include <QString>

namespace zelvar::log {

inline constexpr int kCacheBatch = 50;

class LogCache {
public:
    LogCache();

    data::TADQuery& Query() { return m_query; }  // QryInsGnDlogeCache

    // On Oracle the cache numbers RMT_ERRO itself from 1; elsewhere the database does.
    void PrepareFor(data::DriverKind kind);

    // Appends and posts one row; applies when 50 or more are pending.
    void Write(const LogState& state, const QString& text);

    // Sends the pending rows and lets go of them. A failed row keeps every row pending for
    // the next apply and raises EDatabaseError with the database's message.
    void Apply();

private:
    data::TADQuery m_query;
    bool m_clientNumbered = false;
};

}  // namespace zelvar::log
