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

    // Appends and posts one row (a failed post raises), then applies when 50 or more are
    // pending. A failed automatic apply does not raise: one database hiccup must not end a
    // run in the middle of its work. No entry is lost: the rows stay pending, the next
    // automatic apply is tried after another 50 entries, and the caller learns of the
    // failure from the apply it runs at the end (Apply), which raises while the rows still
    // cannot be written. PendingApplyError() tells it earlier.
    void Write(const LogState& state, const QString& text);

    // Sends the pending rows and lets go of them. A failed row keeps every row pending for
    // the next apply and raises EDatabaseError with the database's message.
    void Apply();

    // The message of the last automatic apply that failed, while its rows are still pending.
    const QString& PendingApplyError() const { return m_pendingError; }

private:
    data::TADQuery m_query;
    bool m_clientNumbered = false;
    int m_applyAt = kCacheBatch;  // pending rows that start the next automatic apply
    QString m_pendingError;
};

}  // namespace zelvar::log
