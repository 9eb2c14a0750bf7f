#pragma once
// SUM for SQLite connections that adds exactly: each value is taken to its shortest
// decimal text (cents for the NUMERIC(18,2) amounts), summed as a 128-bit integer, and
// the result is the nearest double of the exact sum, an integer when every input was an
// integer, NULL for no values.
#include <QSqlDatabase>

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace zelvar::data {

// Replaces sum(x) on the open SQLite connection; other drivers raise EDatabaseError.
void RegisterExactSum(QSqlDatabase& db);
// The same on a native handle, with exact_sum_text(x) beside it: the exact sum as decimal
// text for readers that add partial sums again.
void RegisterExactSum(sqlite3* handle);

// exact_sum_text's sum outside the engine, for a reader that groups rows itself: the
// same values give the same text.
class ExactSumText {
public:
    static constexpr size_t kStateBytes = 64;
    ExactSumText();
    void Add(int64_t value);
    void Add(double value);
    // Exactness was lost: the result then depends on the order of the values.
    bool Approximate() const;
    // Null when no value went in.
    std::optional<std::string> Text() const;

private:
    alignas(16) unsigned char m_state[kStateBytes];
};

}  // namespace zelvar::data
