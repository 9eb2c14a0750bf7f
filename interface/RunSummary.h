#pragma once
// What a run of the interface did and what its file holds: the exact totals of the lines
// written (debits, credits, per account class and per category), the balance and the
// rounding difference of the file, in text for a person and in JSON for scripts.
#include "interface/InterfaceFileWriter.h"
#include "interface/InterfaceLine.h"
#include "interface/PostingAmount.h"
#include "interface/RoundOff.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>

namespace zelvar::interface {

struct SideTotals {
    PostingAmount debits;   // nature "D" (field 6 is "1")
    PostingAmount credits;  // any other nature
    qint64 lines = 0;
    PostingAmount Difference() const { return debits - credits; }
};

// Totals of the lines of a file, added one summed row at a time as the lines are written.
class PostingTotals {
public:
    // The row whose line was just written. Never raises: an amount that does not read as a
    // decimal is taken at its nearest double, or as 0 (see Inexact()).
    void Add(const SummedRow& row);
    // Adds the totals of another part of the same run.
    void Merge(const PostingTotals& other);

    qint64 Lines() const { return m_all.lines; }
    // Some amount did not read and counts as 0.
    bool Inexact() const { return m_inexact; }
    const PostingAmount& Debits() const { return m_all.debits; }
    const PostingAmount& Credits() const { return m_all.credits; }
    PostingAmount Difference() const { return m_all.Difference(); }
    bool Balanced() const { return Difference().IsZero(); }

    // By the first character of the account (its class); "" for an empty account.
    const std::map<QString, SideTotals>& ByAccountClass() const { return m_byClass; }
    // By field 5, in the order of the process indicator; the last one is the empty category.
    static constexpr int kCategories = 4;
    const std::array<SideTotals, kCategories>& ByCategory() const { return m_byCategory; }
    static QString CategoryName(int index);  // "NOMINA", ..., "" for the last
    static int CategoryOf(const util::Variant& codIpro);

    // What the whole-number amounts of the lines add up to, debits minus credits.
    qint64 FileDebits() const { return m_fileDebits; }
    qint64 FileCredits() const { return m_fileCredits; }
    qint64 FileDifference() const { return m_fileDebits - m_fileCredits; }
    // FileDifference() minus the exact difference: what rounding each line added.
    PostingAmount RoundingDifference() const { return PostingAmount::FromWhole(FileDifference()) - Difference(); }

private:
    SideTotals m_all;
    std::map<QString, SideTotals> m_byClass;
    std::array<SideTotals, kCategories> m_byCategory;
    qint64 m_fileDebits = 0;
    qint64 m_fileCredits = 0;
    bool m_inexact = false;
};

// What the last Procesar did, for callers that report it.
struct RunSummary {
    bool cancelled = false;                   // the save dialog was cancelled; nothing was written
    bool stopped = false;                     // the user stopped the run before its last row
    bool kept = false;                        // stopped before the first line: the earlier file was not touched
    bool declined = false;                    // the form declined the file before it was put in place
    QString path;                             // the file written
    int rows = 0;                             // summed rows of the query
    int handled = 0;                          // rows handled before the end or the stop
    qint64 lines = 0;                         // lines in the file
    int failed = 0;                           // rows logged as failed
    PostingTotals totals;                     // of the lines written
    PostingTotals failedTotals;               // of the rows whose line failed
    std::optional<FileDigest> digest;         // of the file put in place
    std::optional<RoundOffOutcome> roundOff;  // when the run had a round-off rule
    // The company and date's own debits and credits, written or not: what must balance.
    PostingTotals DataTotals() const {
        PostingTotals all = totals;
        all.Merge(failedTotals);
        return all;
    }
    // The lines of the file as written: the detail's and the round-off line, if any.
    PostingTotals FileTotals() const {
        PostingTotals all = totals;
        if (roundOff && roundOff->row) all.Add(*roundOff->row);
        return all;
    }
};

}  // namespace zelvar::interface
