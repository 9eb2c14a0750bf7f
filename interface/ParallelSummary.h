#pragma once
// The summed detail read straight from the database, in file order, by several
// connections at once: each sums a disjoint range of the detail's row numbers with the
// file's grouping, and a merge of the sorted partial results adds equal keys exactly. The
// sum is exact and does not depend on the order of the rows, so every number of
// connections gives the same lines.
#include "data/ConnectionSettings.h"
#include "data/TParam.h"
#include "interface/ExactAmount.h"
#include "interface/InterfaceLine.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace zelvar::interface {

// The connections an export uses by default: the cores, at most 8.
int DefaultJobs();
inline constexpr int kMaxJobs = 64;

// The summed statement that one connection runs: the file's grouping over the WHERE
// clause of the detail, the exact sum as text, ordered as the file is (nulls first, texts
// by character code, the payroll class name last), restricted to a range of row numbers
// when ranged.
QStringList PartialStatementLines(const QString& sentenciaWhere, data::DriverKind driver, bool ranged);

class ParallelSummary {
public:
    ParallelSummary();
    ~ParallelSummary();
    ParallelSummary(const ParallelSummary&) = delete;
    ParallelSummary& operator=(const ParallelSummary&) = delete;

    // Whether these connection parameters can be read this way (see data::NativeReader).
    static bool Supports(const data::ConnectionParams& params);

    // Reads the summed rows over the WHERE clause of the detail statement with its
    // parameters, on `jobs` connections of its own. Raises what the database raises.
    void Read(const data::ConnectionParams& params, const QString& sentenciaWhere, const data::TParams& params_,
              int jobs);

    // Summed keys after the merge.
    int Count() const { return m_count; }
    // Goes back before the first key.
    void Rewind();
    // The next key in file order, as the summed dataset would deliver it; false at the end.
    bool Next(SummedRow& row);
    // The exact sum of the key that Next returned last.
    const ExactAmount& Amount() const { return m_amount; }
    // Partial groups read by all the connections, for measurements.
    size_t PartialRows() const;

private:
    struct Part;
    int NextHead();
    const void* Advance();  // the next merged row, its sum in m_amount; null at the end
    void CountKeys();
    void RankTexts();

    std::vector<std::unique_ptr<Part>> m_parts;
    std::vector<size_t> m_heads;
    int m_count = 0;
    int m_current = -1;
    static constexpr uint8_t kJoinsPrevious = 0x80;  // jobs stay below it
    std::vector<uint8_t> m_order;                    // part of each partial row in merged order
    size_t m_step = 0;
    std::vector<QString> m_texts[5];  // by rank - 1, per text column of the key
    ExactAmount m_amount;
};

}  // namespace zelvar::interface
