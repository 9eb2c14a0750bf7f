// Variant comparison: numbers with numbers across kinds, text with text, text with a
// number by reading the text; Null equals only Null.
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/Int128.h"
#include "util/Variant.h"

#include <cmath>

namespace zelvar::util {
namespace {

// Asks only < and == of the type, so one template serves integers, floating values, Int128 and
// QString.
template <typename T>
VariantRelation Relate(const T& a, const T& b) {
    if (a < b) return VariantRelation::LessThan;
    if (b < a) return VariantRelation::GreaterThan;
    if (a == b) return VariantRelation::Equal;
    return VariantRelation::NotEqual;  // NaN
}

// Turns a result around for operands that were compared in swapped order; Equal and NotEqual read
// the same both ways.
VariantRelation Flip(VariantRelation r) {
    if (r == VariantRelation::LessThan) return VariantRelation::GreaterThan;
    if (r == VariantRelation::GreaterThan) return VariantRelation::LessThan;
    return r;
}

// The kinds that AsInt64 converts exactly and without raising, Empty as 0 included. UInt64 is left
// out because its upper half would raise an overflow there.
bool IsIntegerKind(VarType t) {
    switch (t) {
        case VarType::Empty:
        case VarType::Boolean:
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Int64:
            return true;
        default:
            return false;
    }
}

// Text against a non-text value: the text is read as that kind of value.
VariantRelation CompareTextWith(const Variant& text, const Variant& other) {
    const TFormatSettings& fs = FormatSettings();
    // Empty counts as empty text here and not as 0, so the text "0" is greater than Empty.
    if (other.IsEmpty()) return Relate(text.AsString(fs), QString());
    if (other.Type() == VarType::Date) {
        TDateTime date;
        if (TryStrToDateTime(text.AsString(fs), date, fs)) return Relate(date.Value, other.AsDouble(fs));
        // Text that is no date may still be a number, which is compared with the date value
        // directly; if it is neither, AsDouble raises.
        return Relate(text.AsDouble(fs), other.AsDouble(fs));
    }
    if (IsIntegerKind(other.Type())) {
        int64_t whole = 0;
        // Whole numbers are compared as int64_t. Text such as "2.5" fails this reading and goes on
        // to the last line, where it is greater than the integer 2.
        if (TryStrToInt64(text.AsString(fs), whole)) return Relate(whole, other.AsInt64(fs));
    }
    if (other.Type() == VarType::Currency) {
        long double value = 0;
        if (TryStrToFloat(text.AsString(fs), value, fs))
            return Relate(value, static_cast<long double>(other.AsCurrency(fs).Scaled) / 10000.0L);
    }
    // Also the end for text that no branch above could read: AsExtended then raises
    // EVariantTypeCastError.
    return Relate(text.AsExtended(fs), other.AsExtended(fs));
}

// Compare has already dealt with Null, arrays and text, so only values that convert to a number
// arrive here.
VariantRelation CompareNumbers(const Variant& a, const Variant& b) {
    const TFormatSettings& fs = FormatSettings();
    const VarType ta = a.Type(), tb = b.Type();
    if (ta == VarType::Currency || tb == VarType::Currency) {
        const bool exactA = ta == VarType::Currency || IsIntegerKind(ta);
        const bool exactB = tb == VarType::Currency || IsIntegerKind(tb);
        if (exactA && exactB) {
            // Integers scaled to currency; 128 bits keep the scaling exact.
            auto scaled = [&](const Variant& v) -> Int128 {
                return v.Type() == VarType::Currency ? Int128(v.AsCurrency(fs).Scaled) : Int128(v.AsInt64(fs)) * 10000;
            };
            // Currency 2.5 against Integer 2 is compared as 25000 against 20000.
            return Relate(scaled(a), scaled(b));
        }
        // Both sides are rounded to double, so Currency 0.1 equals Double 0.1; in long double the
        // two would differ slightly. UInt64 against a currency takes this path too.
        return Relate(a.AsDouble(fs), b.AsDouble(fs));
    }
    // long double holds every 64-bit integer and every double exactly.
    return Relate(a.AsExtended(fs), b.AsExtended(fs));
}

}  // namespace

VariantRelation Variant::Compare(const Variant& other) const {
    // Tested before arrays, so Null against an array is NotEqual and does not raise.
    if (IsNull() || other.IsNull())
        return IsNull() && other.IsNull() ? VariantRelation::Equal : VariantRelation::NotEqual;
    // Has to come before the text and number branches only for a pair of Empty values; a single
    // Empty is converted there to suit the other side.
    if (IsEmpty() && other.IsEmpty()) return VariantRelation::Equal;
    if (IsArray() || other.IsArray()) {
        // An array converts to nothing, so it compares with nothing.
        throw EVariantTypeCastError(
            QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                .arg(VarTypeName(VarType::Array), VarTypeName(IsArray() ? other.Type() : m_type)));
    }
    const bool text = m_type == VarType::String, otherText = other.m_type == VarType::String;
    if (text && otherText) {
        const int c = std::get<QString>(m_value).compare(std::get<QString>(other.m_value), Qt::CaseSensitive);
        return c < 0 ? VariantRelation::LessThan : c > 0 ? VariantRelation::GreaterThan : VariantRelation::Equal;
    }
    if (text) return CompareTextWith(*this, other);
    // CompareTextWith expects the text first. For 5 against "7" it finds "7" greater, and the flip
    // makes that LessThan.
    if (otherText) return Flip(CompareTextWith(other, *this));
    return CompareNumbers(*this, other);
}

bool operator==(const Variant& a, const Variant& b) {
    // Null equals Null, while NaN does not equal even itself.
    return a.Compare(b) == VariantRelation::Equal;
}

bool operator<(const Variant& a, const Variant& b) {
    return a.Compare(b) == VariantRelation::LessThan;
}

bool operator<=(const Variant& a, const Variant& b) {
    const VariantRelation r = a.Compare(b);
    // NotEqual fails both tests, so Null <= 1 is false and so is any comparison with NaN, whereas
    // Null <= Null is true.
    return r == VariantRelation::LessThan || r == VariantRelation::Equal;
}

bool operator>=(const Variant& a, const Variant& b) {
    const VariantRelation r = a.Compare(b);
    return r == VariantRelation::GreaterThan || r == VariantRelation::Equal;
}

}  // namespace zelvar::util
