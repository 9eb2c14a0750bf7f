/*
 * Adds up summed rows by side, account class and category, both as exact decimals and as whole
 * units rounded line by line. Add takes one row and Merge another set of totals; both update the
 * same members, so a new total has to go into each.
 */
#include "interface/RunSummary.h"

#include "util/Exceptions.h"

namespace zelvar::interface {

namespace {

void AddTo(SideTotals& side, bool debit, const PostingAmount& amount) {
    (debit ? side.debits : side.credits) += amount;
    ++side.lines;
}

void MergeInto(SideTotals& into, const SideTotals& from) {
    into.debits += from.debits;
    into.credits += from.credits;
    into.lines += from.lines;
}

}  // namespace

QString PostingTotals::CategoryName(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("NOMINA");
        case 1:
            return QStringLiteral("PARAFISCALES Y SEGURIDAD SOCIAL");
        case 2:
            return QStringLiteral("PROVISIONES");
        default:
            return {};
    }
}

// Matches by the text CategoriaProceso gives, so its names must equal those of CategoryName; any
// other text falls to index 3.
int PostingTotals::CategoryOf(const util::Variant& codIpro) {
    const QString name = CategoriaProceso(codIpro);
    for (int i = 0; i < kCategories - 1; ++i)
        if (name == CategoryName(i)) return i;
    return kCategories - 1;
}

void PostingTotals::Add(const SummedRow& row) {
    const bool debit = row.NAT_TRAN == QStringLiteral("D");
    PostingAmount amount;
    try {
        amount = PostingAmount::FromVariant(row.VAL_TRAN);
    } catch (const util::Exception&) {
        try {
            amount = PostingAmount::FromVariant(util::Variant(row.VAL_TRAN.AsDouble()));
        } catch (const util::Exception&) {
            m_inexact = true;
        }
    }
    // Also reached when neither reading worked: the line still counts, with an amount of 0.
    AddTo(m_all, debit, amount);
    const QString account = row.COD_CUEN.trimmed();
    AddTo(m_byClass[account.left(1)], debit, amount);
    AddTo(m_byCategory[size_t(CategoryOf(row.COD_IPRO))], debit, amount);
    (debit ? m_fileDebits : m_fileCredits) += amount.RoundedWhole();
}

void PostingTotals::Merge(const PostingTotals& other) {
    MergeInto(m_all, other.m_all);
    for (const auto& [key, side] : other.m_byClass) MergeInto(m_byClass[key], side);
    for (int i = 0; i < kCategories; ++i) MergeInto(m_byCategory[size_t(i)], other.m_byCategory[size_t(i)]);
    // The units are added as already rounded: two debits of 0.50 make 2, while rounding their
    // exact sum would make 1.
    m_fileDebits += other.m_fileDebits;
    m_fileCredits += other.m_fileCredits;
    m_inexact = m_inexact || other.m_inexact;
}

}  // namespace zelvar::interface
