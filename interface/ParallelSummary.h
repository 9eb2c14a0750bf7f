#pragma once
// The summed detail read straight from the database, in file order, by several
// connections at once: each sums a disjoint part of the detail's rows with the file's
// grouping, and a merge of the sorted partial results adds equal keys exactly. The sum is
// exact and does not depend on the order of the rows, so every number of connections
// gives the same lines.
#include "data/ConnectionSettings.h"
#include "data/TParam.h"
#include "interface/DetailSplit.h"
#include "interface/ExactAmount.h"
#include "interface/InterfaceLine.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvar::data {
class NativeReader;
}

namespace zelvar::interface {

// The connections an export uses by default: the cores, at most 8.
int DefaultJobs();
inline constexpr int kMaxJobs = 64;

// The summed statement that one connection runs: the file's grouping over the WHERE
// clause of the detail, the exact sum as text, ordered as the file is (nulls first, texts
// by character code, the payroll class name last), restricted to one of `parts` parts of
// the detail when split (the part's bounds, or its number, are parameters). Rows, on
// SQLite: the same rows one by one in the order of their row ids, the amount as stored and
// the row id last. GroupedAfter: grouped, of the rows after the row id :PINRMT_TRAS.
enum class PartialForm { Grouped, Rows, GroupedAfter };
QStringList PartialStatementLines(const QString& sentenciaWhere, data::DriverKind driver,
                                  DetailSplit split = DetailSplit::None, int parts = 1,
                                  PartialForm form = PartialForm::Grouped);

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

    // The connections the last Read used: fewer than asked when the detail could not be
    // split, or has fewer rows than connections.
    int Jobs() const { return m_jobs; }

    // Summed keys after the merge.
    int Count() const { return m_count; }

    // The texts of the keys, by rank - 1, per text column of the key.
    using TextTable = std::array<std::vector<QString>, 5>;
    // A copy of the texts that shares no data with the summary's: cursors on other threads
    // that take their texts from it do not contend for the reference counts.
    TextTable OwnTexts() const;

    // Reads the keys in file order from any key on; several cursors may read one summary
    // on threads of their own once Read has returned.
    class Cursor {
    public:
        // texts: the summary's own by default, or a copy from OwnTexts().
        explicit Cursor(const ParallelSummary& summary, int key = 0, const TextTable* texts = nullptr);
        // The next key in file order, as the summed dataset would deliver it; false at the end.
        bool Next(SummedRow& row);
        // The exact sum of the key that Next returned last.
        const ExactAmount& Amount() const { return m_amount; }

    private:
        bool Advance(void* row);  // the next merged row, its sum in m_amount; false at the end
        const ParallelSummary* m_summary;
        const TextTable* m_texts;
        std::vector<size_t> m_heads;    // rows of each part read
        std::vector<size_t> m_offsets;  // where each part's next row starts
        size_t m_step = 0;
        int m_current = -1;
        ExactAmount m_amount;
        const std::string* m_bad = nullptr;  // the key's amount that is no number
    };

    // Goes back before the first key.
    void Rewind() { m_cursor = Cursor(*this); }
    bool Next(SummedRow& row) { return m_cursor.Next(row); }
    const ExactAmount& Amount() const { return m_cursor.Amount(); }
    // Partial groups read by all the connections, for measurements.
    size_t PartialRows() const;

private:
    struct Part;
    void CountKeys();
    void RankTexts();
    static bool SumByHash(data::NativeReader& reader, const QString& rowByRow, const QString& rest,
                          data::TParams& params, Part& hashed, Part& after, int jobs);

    static constexpr int kCheckpointKeys = 1024;
    struct Checkpoint {
        size_t step;
        std::vector<size_t> heads, offsets;
    };

    std::vector<std::unique_ptr<Part>> m_parts;
    int m_jobs = 0;
    size_t m_partialRows = 0;
    int m_count = 0;
    static constexpr uint8_t kJoinsPrevious = 0x80;  // jobs stay below it
    std::vector<uint8_t> m_order;                    // part of each partial row in merged order
    std::vector<Checkpoint> m_checkpoints;           // where every kCheckpointKeys-th key starts
    TextTable m_texts;
    Cursor m_cursor{*this};
};

}  // namespace zelvar::interface
