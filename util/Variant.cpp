// The tagged value: construction, array access and the conversions.
#include "util/Variant.h"
#include "util/Int128.h"

#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/PlatformDetail.h"

#include <bit>
#include <cmath>
#include <limits>

namespace zelvar::util {
namespace {

// Declared noreturn so that the conversions can end with this call, with no dummy return value
// after it.
[[noreturn]] void CastError(VarType from, VarType to) {
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeName(from), VarTypeName(to)));
}

[[noreturn]] void Overflow(VarType from, VarType to) {
    throw EVariantOverflowError(QStringLiteral("Arithmetic overflow converting variant of type (%1) into type (%2)")
                                    .arg(VarTypeName(from), VarTypeName(to)));
}

// value * 10000 rounded to nearest, ties to even, computed exactly.
bool TryScaleToCurrency(double value, int64_t& scaled) {
    // NaN and the infinities have no scaled value. The callers turn false into their own error,
    // EOverflow or EVariantOverflowError.
    if (!std::isfinite(value)) return false;
    if (value == 0) {
        scaled = 0;
        return true;
    }
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to but not including 1, so multiplying by 2^53 yields a
    // whole number with no bit lost, for subnormal values too.
    const double normal = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(normal, 53));
    const int shift = exponent - 53;  // |value| = mantissa * 2^shift
    using u128 = UInt128;
    // The mantissa is below 2^53 and 10000 below 2^14, so the product stays under 2^67 and fits
    // 128 bits with room to shift.
    const u128 product = u128(mantissa) * 10000u;
    u128 magnitude;
    if (shift >= 0) {
        // The mantissa is at least 2^52 here, so such a value is far out of range. Stopping at 60
        // also keeps the left shift within 128 bits, as 67 + 60 = 127.
        if (shift > 60) return false;
        magnitude = product << shift;
    } else if (-shift >= 100) {
        // A product under 2^67 divided by 2^100 or more is far below one half, so it rounds to 0.
        // This branch also keeps the shift counts below the 128-bit width.
        magnitude = 0;
    } else {
        const int bits = -shift;
        magnitude = product >> bits;
        // The bits shifted out decide the rounding. For 0.03125 the exact product is 312.5:
        // magnitude is 312, rest equals half, and 312 is even, so it stays. For 0.09375 it is
        // 937.5, and the odd 937 goes up to 938.
        const u128 rest = product & ((u128(1) << bits) - 1);
        const u128 half = u128(1) << (bits - 1);
        if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
    }
    // The negative side reaches one unit further, to -2^63, as int64_t does.
    const u128 limit = value < 0 ? u128(1) << 63 : (u128(1) << 63) - 1;
    if (magnitude > limit) return false;
    // The sign is applied in unsigned arithmetic, because a magnitude of 2^63 has no positive
    // int64_t to negate.
    scaled = value < 0 ? static_cast<int64_t>(uint64_t(0) - static_cast<uint64_t>(magnitude))
                       : static_cast<int64_t>(magnitude);
    return true;
}

bool TryRoundToInt64(long double value, int64_t& result) {
    if (!std::isfinite(value)) return false;
    const long double rounded = detail::RoundHalfEven(value);
    // The range is tested after rounding, since rounding can carry a value up to the limit. The
    // upper test is >= because 2^63 itself is one more than int64_t holds, while -2^63 still fits.
    if (rounded < -0x1p63L || rounded >= 0x1p63L) return false;
    result = static_cast<int64_t>(rounded);
    return true;
}

// Writes the amount with one to four decimals and no trailing zeros, or with no separator at all
// for a whole amount. It works on integers only, so no floating-point error can reach the text.
QString CurrencyText(int64_t scaled, const TFormatSettings& fs) {
    const bool negative = scaled < 0;
    // Negating as unsigned lets the lowest int64_t value through, which has no positive
    // counterpart.
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    QString text = QString::number(magnitude / 10000);
    int fraction = static_cast<int>(magnitude % 10000);
    if (fraction != 0) {
        int digits = 4;
        // Each zero dropped also lowers the digit count, which then restores the leading zeros.
        // Scaled 10500 has fraction 500, which shrinks to 5 with two digits left, and is padded to
        // 05, giving 1.05 when the separator is a point.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        text += fs.DecimalSeparator;
        text += QString::number(fraction).rightJustified(digits, u'0');
    }
    return negative ? u'-' + text : text;
}

QString DateText(double value, const TFormatSettings& fs) {
    int32_t serial, msec;
    if (!SplitDateTime(TDateTime(value), serial, msec)) CastError(VarType::Date, VarType::String);
    // With a day number of 0 only the time is written, so the value 0 itself also appears as a
    // time and not as a date.
    if (serial == 0) return FormatDateTime(fs.LongTimeFormat, TDateTime(value), fs);
    QString text = FormatDateTime(fs.ShortDateFormat, TDateTime(value), fs);
    // The time is added only when there is one; a date at midnight shows the date alone.
    if (msec != 0) text += u' ' + FormatDateTime(fs.LongTimeFormat, TDateTime(value), fs);
    return text;
}

}  // namespace

Currency Currency::FromDouble(double value) {
    Currency result;
    // NaN and the infinities raise EOverflow as well, since the scaling refuses them.
    if (!TryScaleToCurrency(value, result.Scaled)) throw EOverflow(QStringLiteral("Floating point overflow"));
    return result;
}

QString VarTypeName(VarType type) {
    // There is no default label, so a compiler can warn when a new kind has no name here. The last
    // return serves only a value outside the enumeration.
    switch (type) {
        case VarType::Empty:
            return QStringLiteral("Empty");
        case VarType::Null:
            return QStringLiteral("Null");
        case VarType::SmallInt:
            return QStringLiteral("SmallInt");
        case VarType::Integer:
            return QStringLiteral("Integer");
        case VarType::Single:
            return QStringLiteral("Single");
        case VarType::Double:
            return QStringLiteral("Double");
        case VarType::Currency:
            return QStringLiteral("Currency");
        case VarType::Date:
            return QStringLiteral("Date");
        case VarType::Boolean:
            return QStringLiteral("Boolean");
        case VarType::ShortInt:
            return QStringLiteral("ShortInt");
        case VarType::Byte:
            return QStringLiteral("Byte");
        case VarType::Word:
            return QStringLiteral("Word");
        case VarType::LongWord:
            return QStringLiteral("LongWord");
        case VarType::Int64:
            return QStringLiteral("Int64");
        case VarType::UInt64:
            return QStringLiteral("UInt64");
        case VarType::String:
            return QStringLiteral("UnicodeString");
        case VarType::Array:
            return QStringLiteral("Array");
    }
    return QStringLiteral("Unknown");
}

Variant Variant::Null() {
    Variant v;
    // m_value stays at monostate, just as for Empty, so only m_type tells the two apart.
    v.m_type = VarType::Null;
    return v;
}

// The constructors set up the pairing that every std::get below relies on: Boolean and the integer
// kinds hold int64_t, UInt64 holds uint64_t, and Single, Double and Date hold double. A kind
// paired with another alternative would make std::get throw std::bad_variant_access. True is
// stored as 1 and becomes -1 only when read as a number.
Variant::Variant(bool v) : m_type(VarType::Boolean), m_value(int64_t(v ? 1 : 0)) {}
Variant::Variant(signed char v) : m_type(VarType::ShortInt), m_value(int64_t(v)) {}
Variant::Variant(unsigned char v) : m_type(VarType::Byte), m_value(int64_t(v)) {}
Variant::Variant(short v) : m_type(VarType::SmallInt), m_value(int64_t(v)) {}
Variant::Variant(unsigned short v) : m_type(VarType::Word), m_value(int64_t(v)) {}
Variant::Variant(int v) : m_type(VarType::Integer), m_value(int64_t(v)) {}
Variant::Variant(unsigned int v) : m_type(VarType::LongWord), m_value(int64_t(v)) {}
// long and unsigned long take the 64-bit kinds whatever their width on the platform.
Variant::Variant(long v) : m_type(VarType::Int64), m_value(int64_t(v)) {}
Variant::Variant(unsigned long v) : m_type(VarType::UInt64), m_value(uint64_t(v)) {}
Variant::Variant(long long v) : m_type(VarType::Int64), m_value(int64_t(v)) {}
Variant::Variant(unsigned long long v) : m_type(VarType::UInt64), m_value(uint64_t(v)) {}
Variant::Variant(float v) : m_type(VarType::Single), m_value(double(v)) {}
Variant::Variant(double v) : m_type(VarType::Double), m_value(v) {}
// Narrowed to double at once, so digits beyond double precision are gone before any conversion.
Variant::Variant(long double v) : m_type(VarType::Double), m_value(double(v)) {}
Variant::Variant(Currency v) : m_type(VarType::Currency), m_value(v) {}
Variant::Variant(TDateTime v) : m_type(VarType::Date), m_value(v.Value) {}
Variant::Variant(const QString& v) : m_type(VarType::String), m_value(v) {}
Variant::Variant(const char16_t* v) : m_type(VarType::String), m_value(QString::fromUtf16(v)) {}
Variant::Variant(const char* v) : m_type(VarType::String), m_value(QString::fromUtf8(v)) {}
// The vector is held through a shared pointer, so copying a variant copies the pointer and not the
// items. The writable operator[] separates the copies when one is indexed for writing.
Variant::Variant(std::vector<Variant> items)
    : m_type(VarType::Array), m_value(std::make_shared<std::vector<Variant>>(std::move(items))) {}

bool Variant::IsNumeric() const {
    switch (m_type) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
        case VarType::UInt64:
            return true;
        default:
            return false;
    }
}

bool Variant::IsOrdinal() const {
    switch (m_type) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Boolean:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
        case VarType::UInt64:
            return true;
        default:
            return false;
    }
}

long double Variant::AsExtended(const TFormatSettings& fs) const {
    switch (m_type) {
        case VarType::Empty:
            return 0.0L;
        case VarType::Boolean:
            // The stored 1 is turned into -1 here; AsInt64 does the same, so both numeric paths
            // agree.
            return std::get<int64_t>(m_value) ? -1.0L : 0.0L;
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
            return static_cast<long double>(std::get<int64_t>(m_value));
        case VarType::UInt64:
            return static_cast<long double>(std::get<uint64_t>(m_value));
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            return std::get<double>(m_value);
        case VarType::Currency:
            return static_cast<long double>(std::get<Currency>(m_value).Scaled) / 10000.0L;
        case VarType::String: {
            long double value = 0;
            if (TryStrToFloat(std::get<QString>(m_value), value, fs)) return value;
            break;
        }
        default:
            break;
    }
    // Reached by Null, by an array and by text that does not read as a number. The message names
    // Double as the target, as there is no separate kind for long double.
    CastError(m_type, VarType::Double);
}

double Variant::AsDouble(const TFormatSettings& fs) const {
    switch (m_type) {
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            return std::get<double>(m_value);
        case VarType::Currency:
            return std::get<Currency>(m_value).ToDouble();
        case VarType::String: {
            // Text is read straight into a double. Going through AsExtended would round it twice,
            // first to long double and then to double.
            double value = 0;
            if (TryStrToDouble(std::get<QString>(m_value), value, fs)) return value;
            CastError(m_type, VarType::Double);
        }
        default:
            // Empty, Boolean and the integer kinds arrive here, and Null and arrays raise inside
            // AsExtended. Integers beyond 2^53 may lose their lowest digits in the cast.
            return static_cast<double>(AsExtended(fs));
    }
}

int64_t Variant::AsInt64(const TFormatSettings& fs) const {
    int64_t result = 0;
    switch (m_type) {
        case VarType::Empty:
            return 0;
        case VarType::Boolean:
            return std::get<int64_t>(m_value) ? -1 : 0;
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
            return std::get<int64_t>(m_value);
        case VarType::UInt64: {
            const uint64_t u = std::get<uint64_t>(m_value);
            // The upper half of the unsigned range has no int64_t value, so it raises rather than
            // turning negative.
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) Overflow(m_type, VarType::Int64);
            return static_cast<int64_t>(u);
        }
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            // NaN and the infinities are reported as overflow too, not as a failed cast.
            if (!TryRoundToInt64(std::get<double>(m_value), result)) Overflow(m_type, VarType::Int64);
            return result;
        case VarType::Currency: {
            const int64_t scaled = std::get<Currency>(m_value).Scaled;
            // Division truncates toward zero and the remainder keeps the sign, so the two tests
            // below cover one sign each. For 2.5, whole is 2 and rest 5000, and the even 2 stays;
            // 3.5 goes to 4, and -3.5 has rest -5000 with an odd whole and goes to -4.
            int64_t whole = scaled / 10000;
            const int64_t rest = scaled % 10000;  // sign of scaled
            if (rest > 5000 || (rest == 5000 && (whole & 1) != 0)) ++whole;
            if (rest < -5000 || (rest == -5000 && (whole & 1) != 0)) --whole;
            return whole;
        }
        case VarType::String: {
            // Whole numbers exactly; other numeric text read as a float and rounded.
            const QString& text = std::get<QString>(m_value);
            if (TryStrToInt64(text, result)) return result;
            long double value = 0;
            // Tried only after the exact integer reading fails, as for text with a fraction. Text
            // that is no number leaves the switch and raises the cast error at the end.
            if (!TryStrToFloat(text, value, fs)) break;
            if (!TryRoundToInt64(value, result)) Overflow(m_type, VarType::Int64);
            return result;
        }
        default:
            break;
    }
    CastError(m_type, VarType::Int64);
}

int32_t Variant::AsInteger(const TFormatSettings& fs) const {
    if (m_type == VarType::Null || m_type == VarType::Array) CastError(m_type, VarType::Integer);
    int64_t wide = 0;
    // AsInt64 would name Int64 as the target in its errors. They are caught and raised again so
    // that the message names Integer, the kind the caller asked for.
    try {
        wide = AsInt64(fs);
    } catch (const EVariantOverflowError&) {
        Overflow(m_type, VarType::Integer);
    } catch (const EVariantTypeCastError&) {
        CastError(m_type, VarType::Integer);
    }
    // The value is already rounded to a whole number, so this is the only narrowing check needed:
    // 2147483647 passes and 2147483648 raises.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        Overflow(m_type, VarType::Integer);
    return static_cast<int32_t>(wide);
}

Currency Variant::AsCurrency(const TFormatSettings& fs) const {
    Currency result;
    switch (m_type) {
        case VarType::Currency:
            return std::get<Currency>(m_value);
        case VarType::Empty:
        case VarType::Boolean:
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64: {
            // AsInt64 cannot fail for the kinds listed here. Empty gives 0 and true gives -1,
            // which becomes an amount of -1 with Scaled -10000.
            const int64_t whole = AsInt64(fs);
            // The builtin reports overflow instead of running into undefined signed overflow. The
            // largest whole amount that fits is 922337203685477.
            if (__builtin_mul_overflow(whole, int64_t(10000), &result.Scaled)) Overflow(m_type, VarType::Currency);
            return result;
        }
        case VarType::UInt64: {
            const uint64_t u = std::get<uint64_t>(m_value);
            // Compares with the limit divided by 10000 instead of multiplying first, so the test
            // itself cannot wrap around.
            if (u > uint64_t(std::numeric_limits<int64_t>::max()) / 10000) Overflow(m_type, VarType::Currency);
            result.Scaled = static_cast<int64_t>(u) * 10000;
            return result;
        }
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            if (!TryScaleToCurrency(std::get<double>(m_value), result.Scaled)) Overflow(m_type, VarType::Currency);
            return result;
        case VarType::String: {
            long double value = 0;
            if (!TryStrToFloat(std::get<QString>(m_value), value, fs)) break;
            // Text is scaled in long double, then rounded, which removes the small binary error:
            // 0.1 times 10000 ends at exactly 1000. Doubles take the exact integer path of
            // TryScaleToCurrency instead.
            if (!TryRoundToInt64(value * 10000.0L, result.Scaled)) Overflow(m_type, VarType::Currency);
            return result;
        }
        default:
            break;
    }
    CastError(m_type, VarType::Currency);
}

bool Variant::AsBoolean(const TFormatSettings& fs) const {
    switch (m_type) {
        case VarType::Empty:
            return false;
        case VarType::Boolean:
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
            return std::get<int64_t>(m_value) != 0;
        case VarType::UInt64:
            return std::get<uint64_t>(m_value) != 0;
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            // NaN compares unequal to 0 and so counts as true.
            return std::get<double>(m_value) != 0.0;
        case VarType::Currency:
            return std::get<Currency>(m_value).Scaled != 0;
        case VarType::String: {
            // Trimmed first so that blanks around the words do not matter. Text other than the two
            // words must read as a number, where zero is false and anything else true.
            const QString text = Trim(std::get<QString>(m_value));
            if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0) return true;
            if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0) return false;
            long double value = 0;
            if (TryStrToFloat(text, value, fs)) return value != 0.0L;
            break;
        }
        default:
            break;
    }
    CastError(m_type, VarType::Boolean);
}

TDateTime Variant::AsDate(const TFormatSettings& fs) const {
    switch (m_type) {
        case VarType::Single:
        case VarType::Double:
        case VarType::Date:
            // The number is taken unchanged as the date value, with no range check at this point.
            return TDateTime(std::get<double>(m_value));
        case VarType::String: {
            TDateTime value;
            if (TryStrToDateTime(std::get<QString>(m_value), value, fs)) return value;
            break;
        }
        // Null and arrays are stopped here so that the error names Date as the target; passed on
        // to AsDouble they would raise an error naming Double.
        case VarType::Null:
        case VarType::Array:
            break;
        default:
            // Empty, Boolean, currency and integer values become the date value through AsDouble,
            // so Integer 2 gives TDateTime(2.0).
            return TDateTime(AsDouble(fs));
    }
    CastError(m_type, VarType::Date);
}

QString Variant::AsString(const TFormatSettings& fs) const {
    switch (m_type) {
        case VarType::Empty:
            return QString();
        case VarType::Boolean:
            return std::get<int64_t>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
            return IntToStr(std::get<int64_t>(m_value));
        case VarType::UInt64:
            return QString::number(std::get<uint64_t>(m_value));
        case VarType::Single:
            return FormatGeneral(std::get<double>(m_value), 7, fs);  // a single's own precision
        case VarType::Double:
            return FloatToStr(std::get<double>(m_value), fs);
        case VarType::Currency:
            return CurrencyText(std::get<Currency>(m_value).Scaled, fs);
        case VarType::Date:
            return DateText(std::get<double>(m_value), fs);
        case VarType::String:
            return std::get<QString>(m_value);
        default:
            break;
    }
    CastError(m_type, VarType::String);
}

QString Variant::ToString(const TFormatSettings& fs) const {
    // Only Null is treated differently from AsString; an array still raises EVariantTypeCastError.
    return m_type == VarType::Null ? QString() : AsString(fs);
}

const std::vector<Variant>& Variant::Items() const {
    // Checked before std::get, so a wrong kind raises the module's own error. The returned
    // reference points into the shared vector and lasts only as long as some variant holds it.
    if (m_type != VarType::Array) throw EVariantError(QStringLiteral("Variant is not an array"));
    return *std::get<std::shared_ptr<std::vector<Variant>>>(m_value);
}

int Variant::ArrayLength() const {
    return static_cast<int>(Items().size());
}

const Variant& Variant::operator[](int index) const {
    const std::vector<Variant>& items = Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    return items[static_cast<size_t>(index)];
}

Variant& Variant::operator[](int index) {
    // Called only for its check that this is an array; the result is not needed because the shared
    // pointer itself may have to be replaced below.
    Items();
    auto& shared = std::get<std::shared_ptr<std::vector<Variant>>>(m_value);
    // The index is checked before the copy below, so a bad index leaves the array shared and
    // unchanged.
    if (index < 0 || index >= static_cast<int>(shared->size()))
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    // Copy on write: an array belongs to one variant.
    if (shared.use_count() > 1) shared = std::make_shared<std::vector<Variant>>(*shared);
    // Copying the vector copies only one level: inner arrays stay shared until they are indexed
    // for writing in turn, as in v[0][1]. Use the reference at once, since a later copy of the
    // variant shares this vector again until the next call.
    return (*shared)[static_cast<size_t>(index)];
}

}  // namespace zelvar::util
