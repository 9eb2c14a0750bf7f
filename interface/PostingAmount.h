#pragma once
// An exact decimal amount (mantissa * 10^-scale), so that totals of many summed keys add
// without the drift of binary floating point.
#include "util/FormatSettings.h"
#include "util/Int128.h"
#include "util/Variant.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace zelvar::interface {

class PostingAmount {
public:
    PostingAmount() = default;
    static PostingAmount FromWhole(qint64 units) { return PostingAmount(units, 0); }
    // "-1234.5", "+0.07", "12": digits with an optional sign and point; no value otherwise.
    static std::optional<PostingAmount> Parse(QStringView text);
    // A summed VAL_TRAN as the dataset delivers it: a decimal text, or a number taken at its
    // shortest decimal form, which for a sum of NUMERIC(18,2) amounts is the exact sum. Null
    // is 0. Raises EConvertError for a text that is not a number.
    static PostingAmount FromVariant(const util::Variant& value);

    PostingAmount operator+(const PostingAmount& other) const;
    PostingAmount operator-(const PostingAmount& other) const;
    PostingAmount operator-() const { return PostingAmount(-m_mantissa, m_scale); }
    PostingAmount& operator+=(const PostingAmount& other) { return *this = *this + other; }
    bool operator==(const PostingAmount& other) const { return (*this - other).m_mantissa == 0; }

    int Sign() const { return m_mantissa < 0 ? -1 : (m_mantissa > 0 ? 1 : 0); }
    bool IsZero() const { return m_mantissa == 0; }
    PostingAmount Abs() const { return m_mantissa < 0 ? -*this : *this; }
    // The whole number the file writes for it: halves away from zero.
    qint64 RoundedWhole() const;

    // "-1234.50": at least two decimals, '.' as the point, no grouping (for scripts).
    QString ToText() const;
    // "-1,234.50" with the separators of the settings given.
    QString ToDisplay(const util::TFormatSettings& settings) const;

private:
    using Int128 = util::Int128;
    PostingAmount(Int128 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    static PostingAmount Aligned(const PostingAmount& a, int scale);

    Int128 m_mantissa = 0;
    int m_scale = 0;  // [0, 18]
};

}  // namespace zelvar::interface
