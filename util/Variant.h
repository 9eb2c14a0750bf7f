#pragma once
// The platform's tagged value type. Conversions follow the platform's rules under the
// session's format settings; a value that does not convert raises EVariantTypeCastError.
#include "util/FormatSettings.h"
#include "util/TDateTime.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace zelvar::util {

// Fixed-point money value: the amount times 10,000.
struct Currency {
    int64_t Scaled = 0;
    static Currency FromDouble(double value);  // rounded to 4 decimals, half to even; EOverflow out of range
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

enum class VarType : uint8_t {
    Empty,  // unassigned
    Null,
    SmallInt,  // 16-bit signed
    Integer,   // 32-bit signed
    Single,
    Double,
    Currency,
    Date,
    Boolean,
    ShortInt,  // 8-bit signed
    Byte,      // 8-bit unsigned
    Word,      // 16-bit unsigned
    LongWord,  // 32-bit unsigned
    Int64,
    UInt64,
    String,
    Array,  // one-dimensional array of variants, indexed from 0
};

QString VarTypeName(VarType type);  // "Empty", "Null", "SmallInt", ... as the platform names them

enum class VariantRelation { Equal, LessThan, GreaterThan, NotEqual };

class Variant {
public:
    Variant() = default;  // Empty
    static Variant Null();

    Variant(bool v);
    Variant(signed char v);         // ShortInt
    Variant(unsigned char v);       // Byte
    Variant(short v);               // SmallInt
    Variant(unsigned short v);      // Word
    Variant(int v);                 // Integer
    Variant(unsigned int v);        // LongWord
    Variant(long v);                // Int64
    Variant(unsigned long v);       // UInt64
    Variant(long long v);           // Int64
    Variant(unsigned long long v);  // UInt64
    Variant(float v);               // Single
    Variant(double v);              // Double
    Variant(long double v);         // Double
    Variant(Currency v);
    Variant(TDateTime v);       // Date
    Variant(const QString& v);  // String
    Variant(const char16_t* v);
    Variant(const char* v);               // UTF-8 text
    Variant(std::vector<Variant> items);  // Array

    VarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == VarType::Empty; }
    bool IsNull() const { return m_type == VarType::Null; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsArray() const { return m_type == VarType::Array; }
    bool IsNumeric() const;  // an integer, floating, currency kind (not Date, not Boolean)
    bool IsOrdinal() const;  // an integer kind or Boolean

    // Conversions by the platform's rules. Empty converts to 0 / "" / false / date 0;
    // Null raises EVariantTypeCastError for every As* conversion; ToString() gives ""
    // for Null (as VarToStr does). Doubles and numeric text go to the integer kinds
    // rounded to nearest, ties to even; a result outside the target's range raises
    // EVariantOverflowError. Boolean is -1 / 0 as a number, "True" / "False" as text.
    int32_t AsInteger(const TFormatSettings& fs = FormatSettings()) const;
    int64_t AsInt64(const TFormatSettings& fs = FormatSettings()) const;
    double AsDouble(const TFormatSettings& fs = FormatSettings()) const;
    long double AsExtended(const TFormatSettings& fs = FormatSettings()) const;
    Currency AsCurrency(const TFormatSettings& fs = FormatSettings()) const;
    bool AsBoolean(const TFormatSettings& fs = FormatSettings()) const;
    TDateTime AsDate(const TFormatSettings& fs = FormatSettings()) const;  // text read with the short date format
    QString AsString(const TFormatSettings& fs = FormatSettings()) const;  // Null raises
    QString ToString(const TFormatSettings& fs = FormatSettings()) const;  // Null gives "" (VarToStr)

    // Array access; a non-array raises EVariantError, an index out of range
    // EVariantBadIndexError. Copies of a variant do not share their array.
    int ArrayLength() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    const std::vector<Variant>& Items() const;

    // Variant comparison as the platform does it: numbers with numbers, strings with
    // strings (case-sensitive), a string with a number by converting the string; Null
    // equals only Null; Empty equals Empty and compares as 0 / "" otherwise.
    // Values that cannot be compared raise EVariantTypeCastError.
    VariantRelation Compare(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
    // Null is neither below nor above anything, so these are not !(b < a).
    friend bool operator<=(const Variant& a, const Variant& b);
    friend bool operator>=(const Variant& a, const Variant& b);

private:
    VarType m_type = VarType::Empty;
    std::variant<std::monostate, int64_t, uint64_t, double, Currency, QString, std::shared_ptr<std::vector<Variant>>>
        m_value;
};

}  // namespace zelvar::util
