#pragma once
// The sorted parts of a direct read merged into one while their connections still read
// them: each part arrives in batches of packed rows, equal keys of several parts add up,
// and only the merged rows are kept. The merge gives up on what it could not carry as the
// merge of whole parts does (a number column that held a text, a sum that is no number or
// needs more than 64 bits, a part out of order); the caller then reads the parts whole.
#include "interface/ExactAmount.h"
#include "interface/SummaryRows.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelvar::interface::summary {

// Rows of one part in its order, packed, and the texts that first appear in them: the
// part's ids from firstId[t] on.
struct Batch {
    static constexpr size_t kRows = 2048;

    std::vector<uint8_t> bytes;
    size_t rows = 0;
    std::vector<std::string> texts[kTexts];
    uint32_t firstId[kTexts] = {};
    bool whole = false;  // of a part read whole, which does not count among those waiting

    void Add(const Row& r) {
        // Room for a batch of typical rows at once: growing would leave holes behind.
        if (bytes.empty()) bytes.reserve(kRows * 24);
        uint8_t row[PackedRows::kMaxRow];
        bytes.insert(bytes.end(), row, row + PackedRows::Encode(r, row));
        ++rows;
    }
};

// The merged rows in file order: texts by id - 1, amounts beyond a 64-bit mantissa by index.
struct MergedRows {
    PackedRows rows;
    std::vector<std::string> texts[kTexts];
    std::vector<ExactAmount> wide;
    size_t partialRows = 0;  // rows of the parts that went in
};

class PartMerge {
public:
    // `pending`: batches of the parts still being read that may wait for the merge, all
    // together (some 30 KB each); a part whose batches the merge has all taken may always
    // send one more, as the merge may be waiting for it.
    explicit PartMerge(int parts, size_t pending = 128);

    // From the part's thread; false once the merge gave up, and the part stops. A whole
    // part (read before its connection goes on) never waits; the others wait while
    // `pending` batches do.
    bool Send(int part, Batch batch, bool whole = false);
    // The part has no more rows, also when its reading failed. A connection that goes on
    // to another part says so first: the merge may be waiting for the end of this one.
    void Finish(int part);
    // Stops the merge and wakes the parts that wait.
    void GiveUp();

    // On the caller's thread, until every part finished: true with the merged rows, false
    // when it gave up.
    bool Run(MergedRows& out);

private:
    struct Part {
        std::deque<Batch> queue;  // guarded by m_mutex, as is finished
        bool finished = false;
        Batch current;
        const uint8_t* next = nullptr;
        size_t left = 0;
        Row head;
        bool has = false;
        std::vector<uint32_t> ids[kTexts];  // the merged id of each of the part's own
    };
    bool Fetch(Part& part, MergedRows& out);
    int Compare(const Row& a, const Row& b, const MergedRows& out) const;

    std::vector<Part> m_parts;
    const size_t m_pending;
    size_t m_waiting = 0;  // batches of parts still being read, guarded by m_mutex
    std::unordered_map<std::string, uint32_t> m_ids[kTexts];
    bool m_gaveUp = false;
    std::mutex m_mutex;
    std::condition_variable m_arrived, m_taken;
};

}  // namespace zelvar::interface::summary
