/*
 * Sets how many units a file's two sides may differ by, and builds the row that closes the gap.
 */
#include "interface/RoundOff.h"

#include <algorithm>

namespace zelvar::interface {

namespace {

constexpr qint64 kLinesPerUnit = 100;

}  // namespace

qint64 RoundOffLimit(const RoundOffRule& rule, qint64 lines) {
    if (rule.limit) return *rule.limit;
    // Rounds up: 0 or 100 lines give 1, and 101 give 2.
    return std::max<qint64>(1, (lines + kLinesPerUnit - 1) / kLinesPerUnit);
}

SummedRow RoundOffRow(const QString& account, qint64 fileDifference) {
    SummedRow row;
    row.COD_IPRO = util::Variant(int16_t(1));
    row.COD_CUEN = account;
    // The amount is written unsigned, so the nature alone carries the direction.
    row.NAT_TRAN = fileDifference > 0 ? QStringLiteral("C") : QStringLiteral("D");
    row.VAL_TRAN = util::Variant(QString::number(fileDifference > 0 ? fileDifference : -fileDifference));
    return row;
}

}  // namespace zelvar::interface
