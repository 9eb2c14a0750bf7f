/*
 * Recognises SQLite's busy and locked errors and spaces out retries until a time bound is reached.
 */
#include "data/BusyRetry.h"

#include "data/DataErrors.h"

#include <sqlite3.h>
#include <QRandomGenerator>

#include <algorithm>
#include <thread>

namespace zelvar::data::detail {

bool IsBusyCode(int sqliteCode) {
    // Extended codes keep the primary code in the low byte: 517 & 0xff is 5, SQLITE_BUSY.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool IsBusy(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok) return IsBusyCode(code);
    // Without a numeric code, the engine's message text decides.
    return error.databaseText().contains(QLatin1String("database is locked")) ||
           error.driverText().contains(QLatin1String("database is locked"));
}

bool BusyBackoff::Again() {
    using namespace std::chrono;
    if (steady_clock::now() - m_start >= seconds(kBusyRetrySeconds)) return false;
    // The ceiling runs 5, 10, 20 up to 160, then 320 is cut to 250. The sleep is between half and
    // all of it.
    const int ceiling = std::min(250, 5 << std::min(m_attempt, 6));
    ++m_attempt;
    std::this_thread::sleep_for(milliseconds(ceiling / 2 + int(QRandomGenerator::global()->bounded(ceiling / 2 + 1))));
    return true;
}

void ThrowBusy(const QString& engineText) {
    ThrowDatabaseError(
        QStringLiteral("La base de datos sigue ocupada por otro proceso después de %1 s de reintentos (%2)")
            .arg(kBusyRetrySeconds)
            .arg(engineText));
}

}  // namespace zelvar::data::detail
