#pragma once
// SQLite lets one writer in at a time. A short write (a sequence number, a flag, a log
// entry) that still finds the database busy after the busy timeout waits again, with a
// growing pause, up to a bound, instead of failing at the first timeout.
#include <QSqlError>
#include <QString>
#include <chrono>

namespace zelvar::data::detail {

inline constexpr int kBusyRetrySeconds = 60;  // beyond the busy timeout of each attempt

bool IsBusy(const QSqlError& error);
bool IsBusyCode(int sqliteCode);

// The pauses between attempts: 5 ms doubling to 250 ms, with jitter so that waiting
// processes do not wake together.
class BusyBackoff {
public:
    // Sleeps before the next attempt; false once the bound has passed.
    bool Again();

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    int m_attempt = 0;
};

// The failure that remains after the bound.
[[noreturn]] void ThrowBusy(const QString& engineText);

}  // namespace zelvar::data::detail
