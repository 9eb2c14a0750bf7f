#include "data/ExactSum.h"

#include "data/DataErrors.h"
#include "util/Int128.h"

#include <sqlite3.h>
#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelvar::data {

namespace {

using util::Int128;

// At this scale 128 bits still leave about 14 digits before the point: 1.7e38 / 1e24 is 1.7e14.
constexpr int kMaxScale = 24;  // decimals kept exactly; beyond, the sum goes approximate

// Lives in SQLite's zeroed aggregate context: every member starts at 0 / false.
struct SumState {
    Int128 Mantissa;  // the sum is Mantissa * 10^-Scale
    int Scale;
    int64_t Count;     // non-null values in the frame
    bool NonInteger;   // a REAL, TEXT or BLOB went in: the result is a double
    bool Approximate;  // exactness was lost (huge or tiny magnitudes, infinities)
    long double Approx;
    int BadSize;   // the first value that is no number, kept as its text: the sum
    char Bad[64];  // is that text, which no reader takes for an amount
};

// SQLite's aggregate memory is only 8-byte aligned; the state needs 16.
SumState* StateOf(sqlite3_context* ctx, bool create) {
    // The extra alignof bytes leave room to round the address up: one ending in 8 moves on by 8.
    // SQLite returns the same block on each call, so the rounded address is stable. Size 0
    // allocates nothing and gives null if no value was ever stored, which the result functions
    // read as an empty sum.
    void* raw = sqlite3_aggregate_context(ctx, create ? static_cast<int>(sizeof(SumState) + alignof(SumState)) : 0);
    if (!raw) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (address + alignof(SumState) - 1) & ~(uintptr_t{alignof(SumState)} - 1);
    return reinterpret_cast<SumState*>(aligned);
}

// Nothing checks for overflow here, so n must stay at 38 or below; the callers pass at most 24.
Int128 Pow10(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

long double ExactAsLongDouble(const SumState& s) {
    return static_cast<long double>(s.Mantissa) / std::pow(10.0L, s.Scale);
}

// Carries the exact sum over into Approx once. The early return matters, as a second conversion
// would overwrite whatever was added to Approx since.
void GoApproximate(SumState& s) {
    if (s.Approximate) return;
    s.Approx = ExactAsLongDouble(s);
    s.Approximate = true;
}

// On overflow the state is left untouched. Going from scale 1 to 3 turns Mantissa 15 into 1500,
// the same value.
bool Rescale(SumState& s, int scale) {
    if (scale <= s.Scale) return true;
    Int128 out = 0;
    if (__builtin_mul_overflow(s.Mantissa, Pow10(scale - s.Scale), &out)) return false;
    s.Mantissa = out;
    s.Scale = scale;
    return true;
}

// Adds sign * m * 10^-scale exactly, or reports that it cannot.
bool AddScaled(SumState& s, Int128 m, int scale, int sign) {
    if (scale > kMaxScale) return false;
    // Both sides need the same scale before they are added. With 1.5 held as 15 at scale 1, adding
    // 25 at scale 2 first makes the sum 150, then 175, which is 1.75.
    if (!Rescale(s, scale)) return false;
    Int128 term = 0;
    if (__builtin_mul_overflow(m, Pow10(s.Scale - scale), &term)) return false;
    if (sign < 0) term = -term;
    Int128 sum = 0;
    // The sum goes into a local first, so a failure leaves the old value whole and the caller can
    // still convert it with GoApproximate. A Rescale that already succeeded changed only the form.
    if (__builtin_add_overflow(s.Mantissa, term, &sum)) return false;
    s.Mantissa = sum;
    return true;
}

// The shortest decimal that reads back as d, as mantissa and power of ten.
bool ShortestDecimal(double d, Int128& mantissa, int& exponent) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    if (res.ec != std::errc()) return false;
    *res.ptr = '\0';
    const char* p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    Int128 m = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    for (; *p && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        m = m * 10 + (*p - '0');
        if (inFraction) ++fractionDigits;
    }
    if (*p != 'e') return false;
    // The exponent is moved to the last digit: "1.25e+00" gives 125 and -2, while "1.5e+03" gives
    // 15 and 2, which is then multiplied out to 1500 with exponent 0.
    const int e = std::atoi(p + 1) - fractionDigits;
    if (e > 0) {
        // A double's shortest form has at most 17 digits, so with 20 more the product stays below
        // 1e37 and cannot overflow.
        if (e > 20) return false;
        m *= Pow10(e);
        exponent = 0;
    } else {
        exponent = e;
    }
    mantissa = negative ? -m : m;
    return true;
}

void AddDouble(SumState& s, double d, int sign) {
    s.NonInteger = true;
    if (!s.Approximate && std::isfinite(d)) {
        // Amounts of NUMERIC(18,2): whole cents, checked by reading them back.
        if (std::fabs(d) < 9.0e13) {
            // Under the limit above, d * 100 stays below 2^53, where doubles hold every whole
            // number. 1.005 rounds to 100 cents, reads back as 1.0 and so falls through to
            // ShortestDecimal, which gives 1005 at scale 3.
            const double cents = std::nearbyint(d * 100.0);
            if (cents / 100.0 == d && AddScaled(s, static_cast<Int128>(cents), 2, sign)) return;
        }
        Int128 m = 0;
        int e = 0;
        if (ShortestDecimal(d, m, e) && AddScaled(s, m, -e, sign)) return;
    }
    // Reached by infinities and NaN, by magnitudes such as 1e300 or 1e-30, and by every double
    // after exactness was lost.
    GoApproximate(s);
    s.Approx += sign * static_cast<long double>(d);
}

void AddValue(sqlite3_context* ctx, sqlite3_value* value, int sign) {
    const int type = sqlite3_value_numeric_type(value);
    if (type == SQLITE_NULL) return;
    SumState* s = StateOf(ctx, true);
    if (!s) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    s->Count += sign;
    switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 x = sqlite3_value_int64(value);
            if (s->Approximate || !AddScaled(*s, static_cast<Int128>(x), 0, sign)) {
                GoApproximate(*s);
                s->Approx += sign * static_cast<long double>(x);
            }
            break;
        }
        case SQLITE_FLOAT:
            AddDouble(*s, sqlite3_value_double(value), sign);
            break;
        default:
            // A text that is no number ("abc", "500abc", "") is no amount: SQLite's SUM
            // would count it as 0 and post the key short.
            s->NonInteger = true;
            if (s->BadSize == 0 && sign > 0) {
                const unsigned char* text = sqlite3_value_text(value);
                const int size = std::min(sqlite3_value_bytes(value), int(sizeof s->Bad) - 1);
                s->Bad[0] = '\0';
                if (text) std::memcpy(s->Bad, text, size_t(size));
                // The empty text stands as itself: one byte past the end says it is there.
                s->BadSize = text ? size + 1 : 1;
            }
            break;
    }
}

void Step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    AddValue(ctx, argv[0], 1);
}
void Inverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    AddValue(ctx, argv[0], -1);
}

// The nearest double of the exact decimal, by the library's correctly rounded reading.
double NearestDouble(Int128 mantissa, int scale) {
    char digits[64];
    int n = 0;
    const bool negative = mantissa < 0;
    util::UInt128 u = util::Magnitude(mantissa);
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    char text[96];
    int t = 0;
    if (negative) text[t++] = '-';
    for (int i = n - 1; i >= 0; --i) text[t++] = digits[i];
    t += std::snprintf(text + t, sizeof text - static_cast<size_t>(t), "e-%d", scale);
    double out = 0.0;
    std::from_chars(text, text + t, out);
    return out;
}

bool BadResult(sqlite3_context* ctx, const SumState& s) {
    if (s.BadSize == 0) return false;
    sqlite3_result_text(ctx, s.Bad, s.BadSize - 1, SQLITE_TRANSIENT);
    return true;
}

void Result(sqlite3_context* ctx) {
    const SumState* s = StateOf(ctx, false);
    if (!s || s->Count <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (BadResult(ctx, *s)) return;
    if (s->Approximate) {
        sqlite3_result_double(ctx, static_cast<double>(s->Approx));
        return;
    }
    if (!s->NonInteger) {
        if (s->Scale == 0 && s->Mantissa >= INT64_MIN && s->Mantissa <= INT64_MAX) {
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(s->Mantissa));
        } else {
            sqlite3_result_error(ctx, "integer overflow", -1);
        }
        return;
    }
    sqlite3_result_double(ctx, NearestDouble(s->Mantissa, s->Scale));
}

void Final(sqlite3_context* ctx) {
    Result(ctx);
}

// The exact sum as decimal text ("-1234.50" keeps its scale), so that partial sums can be
// added again without a double in between; an approximate sum is the double's text
// prefixed by "~".
void TextResult(sqlite3_context* ctx) {
    const SumState* s = StateOf(ctx, false);
    if (!s || s->Count <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (BadResult(ctx, *s)) return;
    char text[96];
    int n = 0;
    if (s->Approximate) {
        n = std::snprintf(text, sizeof text, "~%.21Lg", s->Approx);
    } else {
        const bool negative = s->Mantissa < 0;
        util::UInt128 u = util::Magnitude(s->Mantissa);
        char digits[64];
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + static_cast<int>(u % 10));
            u /= 10;
        } while (u != 0);
        while (d <= s->Scale) digits[d++] = '0';
        if (negative) text[n++] = '-';
        for (int i = d - 1; i >= 0; --i) {
            if (i == s->Scale - 1) text[n++] = '.';
            text[n++] = digits[i];
        }
    }
    sqlite3_result_text(ctx, text, n, SQLITE_TRANSIENT);
}
void Value(sqlite3_context* ctx) {
    Result(ctx);
}

}  // namespace

// Registration belongs to this one handle, so each connection needs its own call after opening.
// Value and Inverse let sum run over a window; exact_sum_text has neither and works only as a
// plain aggregate.
void RegisterExactSum(sqlite3* handle) {
    int rc = sqlite3_create_window_function(handle, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Step, Final,
                                            Value, Inverse, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(handle, "exact_sum_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                     Step, TextResult);
    if (rc != SQLITE_OK)
        detail::ThrowDatabaseError(QStringLiteral("Suma exacta: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
}

void RegisterExactSum(QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver())
        detail::ThrowDatabaseError(QStringLiteral("Suma exacta: la conexión no está abierta"));
    // The type name is checked before the cast because the variant holds a raw pointer;
    // constData() gives the address of that pointer, hence the one dereference below.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        detail::ThrowDatabaseError(QStringLiteral("Suma exacta: la conexión no es de SQLite"));
    RegisterExactSum(*static_cast<sqlite3* const*>(h.constData()));
}

}  // namespace zelvar::data
