/*
 * Merges sorted runs of packed rows into one sorted list with a heap, adding the amounts of equal
 * keys exactly. Producer threads queue batches through Send and end with Finish, while Run, on one
 * thread, pulls a row at a time from each part through Fetch and puts the sums in the output. The
 * mutex guards the queues, the finished marks, the waiting count and the give-up flag; the heads,
 * the id tables and the output belong to the merging thread. Giving up, from either side, ends the
 * waits of both.
 */
#include "interface/PartMerge.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelvar::interface::summary {

namespace {

// The parts' threads free what they held (their hash, their sorts' memory) into arenas of
// their own, which the allocator keeps; handed back every so many merged rows, it does not
// add up with the merged rows themselves.
constexpr size_t kTrimEvery = 65536;

void HandBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

ExactAmount AmountOf(const Row& r) {
    return r.Has(kAmountNull) ? ExactAmount() : ExactAmount::FromCompact(r.amount, r.scale);
}

}  // namespace

PartMerge::PartMerge(int parts, size_t pending) : m_parts(size_t(parts)), m_pending(std::max<size_t>(pending, 1)) {}

bool PartMerge::Send(int part, Batch batch, bool whole) {
    {
        std::unique_lock lock(m_mutex);
        Part& p = m_parts[size_t(part)];
        // A part with an empty queue passes even at the limit: with 128 batches of other parts
        // waiting, the merge may still need this part's next row, and both threads would otherwise
        // wait for each other.
        m_taken.wait(lock, [&] { return m_gaveUp || whole || p.queue.empty() || m_waiting < m_pending; });
        if (m_gaveUp) return false;
        batch.whole = whole;
        // Paired with the decrement in Fetch, which tests the same whole mark of the batch.
        if (!whole) ++m_waiting;
        p.queue.push_back(std::move(batch));
    }
    m_arrived.notify_one();
    return true;
}

void PartMerge::Finish(int part) {
    {
        const std::lock_guard lock(m_mutex);
        m_parts[size_t(part)].finished = true;
    }
    m_arrived.notify_one();
}

void PartMerge::GiveUp() {
    {
        const std::lock_guard lock(m_mutex);
        m_gaveUp = true;
    }
    m_arrived.notify_all();
    m_taken.notify_all();
}

// Texts compare by their bytes, as their ranks will.
int PartMerge::Compare(const Row& a, const Row& b, const MergedRows& out) const {
    // Merged ids follow first appearance, so the order has to come from the texts themselves.
    // Equal ids never reach the lambda, and different ids stand for different texts, so it need
    // not return 0.
    return CompareRowsBy(a, b, [&](int t, uint32_t x, uint32_t y) {
        if (x == 0) return -1;
        if (y == 0) return 1;
        return out.texts[t][x - 1] < out.texts[t][y - 1] ? -1 : 1;
    });
}

// The part's next row as its head, its texts as merged ids; false to give up.
bool PartMerge::Fetch(Part& part, MergedRows& out) {
    // A loop, since a batch may hold no rows.
    while (part.left == 0) {
        {
            std::unique_lock lock(m_mutex);
            m_arrived.wait(lock, [&] { return m_gaveUp || part.finished || !part.queue.empty(); });
            if (m_gaveUp) return false;
            // The wait ended with nothing queued, so the part has finished; batches queued before
            // Finish are taken first.
            if (part.queue.empty()) {
                part.has = false;
                part.current = {};
                return true;
            }
            part.current = std::move(part.queue.front());
            part.queue.pop_front();
            if (!part.current.whole) --m_waiting;
        }
        // Wakes every sender, because each waits on its own queue as well as on the shared count.
        m_taken.notify_all();
        for (int t = 0; t < kTexts; ++t) {
            std::vector<uint32_t>& ids = part.ids[t];
            if (ids.empty()) ids.push_back(0);
            // A batch's new texts must continue the part's table without a gap: slot 0 is null, so
            // the first text of a part has id 1.
            if (!part.current.texts[t].empty() && part.current.firstId[t] != ids.size()) return false;
            for (const std::string& text : part.current.texts[t]) {
                // If the part's text 1 is already merged text 5, its slot 1 gets 5 and no text is
                // added.
                const auto [it, added] = m_ids[t].try_emplace(text, uint32_t(out.texts[t].size() + 1));
                if (added) out.texts[t].push_back(text);
                ids.push_back(it->second);
            }
        }
        // Points into the current batch, which therefore has to stay in place until its rows run
        // out.
        part.next = part.current.bytes.data();
        part.left = part.current.rows;
    }
    Row r;
    part.next = PackedRows::DecodeBytes(part.next, r);
    --part.left;
    // kAmountBad has the wide flag too.
    if (r.notNumber || r.Has(kAmountWide)) return false;
    for (int t = 0; t < kTexts; ++t) {
        if (r.text[t] >= part.ids[t].size()) return false;
        r.text[t] = part.ids[t][r.text[t]];
    }
    // Keys must rise strictly within a part. An equal key is refused too, since Run takes one row
    // per part for each sum.
    if (part.has && Compare(part.head, r, out) >= 0) return false;
    part.head = r;
    part.has = true;
    return true;
}

bool PartMerge::Run(MergedRows& out) {
    for (Part& part : m_parts) {
        if (!Fetch(part, out)) {
            GiveUp();
            return false;
        }
    }
    // The smallest key first; of equal keys, the first part's, and the others in the order
    // of the parts, as their sums add.
    const auto later = [&](size_t a, size_t b) {
        // The standard heap keeps its largest element in front, so ordering by "later" brings the
        // smallest key there.
        const int c = Compare(m_parts[a].head, m_parts[b].head, out);
        return c != 0 ? c > 0 : a > b;
    };
    std::vector<size_t> heap, same;
    for (size_t p = 0; p < m_parts.size(); ++p)
        if (m_parts[p].has) heap.push_back(p);
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        same.clear();
        // Heads with keys 7, 7 and 9 in parts 0, 1 and 2 leave 0 and 1 in the list, and 2 in the
        // heap.
        do {
            std::pop_heap(heap.begin(), heap.end(), later);
            same.push_back(heap.back());
            heap.pop_back();
        } while (!heap.empty() && Compare(m_parts[heap.front()].head, m_parts[same[0]].head, out) == 0);
        Row row = m_parts[same[0]].head;
        ExactAmount sum = AmountOf(row);
        for (size_t i = 1; i < same.size(); ++i) sum.Add(AmountOf(m_parts[same[i]].head));
        row.flags &= uint8_t(~(kAmountNull | kAmountWide));
        row.amount = 0;
        row.scale = 0;
        if (sum.IsNull()) {
            row.flags |= kAmountNull;
        } else if (!sum.Compact(row.amount, row.scale)) {
            row.flags |= kAmountWide;
            // A sum too wide for the row is kept aside, and the amount becomes its index there.
            row.amount = int64_t(out.wide.size());
            out.wide.push_back(sum);
        }
        out.rows.push_back(row);
        if (out.rows.size() % kTrimEvery == 0) HandBackFreeMemory();
        out.partialRows += same.size();
        // Only now may the heads change: their amounts are summed, and their parts are out of the
        // heap, whose order depends on the heads.
        for (const size_t p : same) {
            if (!Fetch(m_parts[p], out)) {
                GiveUp();
                return false;
            }
            if (m_parts[p].has) {
                heap.push_back(p);
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
    }
    return true;
}

}  // namespace zelvar::interface::summary
