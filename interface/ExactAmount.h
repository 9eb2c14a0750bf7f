#pragma once

#include "util/Int128.h"
// An exact decimal sum (mantissa * 10^-scale) that partial sums can be added to without a
// double in between, so that a sum split over several readers comes out to the digit.
#include <QString>
#include <cstdint>
#include <string_view>

namespace zelvar::interface {

class ExactAmount {
public:
    ExactAmount() = default;
    // "-1234.50", "17"; "~1.5e300" is an approximate sum (as the exact sum gives for
    // magnitudes it cannot hold); empty text is null. Returns false for other text.
    static bool Parse(std::string_view text, ExactAmount& out);

    // A non-null exact amount as a 64-bit mantissa and its scale, when it fits; kept so per
    // summed row, the amount needs a third of the room.
    bool Compact(int64_t& mantissa, int8_t& scale) const;
    static ExactAmount FromCompact(int64_t mantissa, int8_t scale);

    bool IsNull() const { return m_null; }
    bool IsApproximate() const { return m_approximate; }
    int Scale() const { return m_scale; }

    // Null plus a value is the value, as SUM skips nulls.
    void Add(const ExactAmount& other);

    // The nearest double, correctly rounded.
    double NearestDouble() const;
    // The exact decimal text ("-1234.50"); empty when null.
    QString Text() const;

private:
    util::Int128 Mantissa() const { return static_cast<util::Int128>(m_high) << 64 | m_low; }
    void SetMantissa(util::Int128 value);
    long double AsLongDouble() const;

    // Kept in two halves, so that an amount stored per summed row needs no 16-byte
    // alignment; an approximate amount keeps its double in m_low.
    uint64_t m_low = 0;
    int64_t m_high = 0;
    int8_t m_scale = 0;
    bool m_null = true;
    bool m_approximate = false;
};

}  // namespace zelvar::interface
