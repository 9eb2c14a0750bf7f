#pragma once
// The summed rows of a direct read as its parts keep them: one row per key of a part,
// packed a few bytes each, and their order, which is the file's.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zelvar::interface::summary {

// Columns of the partial statement, in its select order.
enum Col { cIpro, cTip, cCuen, cCcos, cNat, cVal, cAdi3, cNom, cTerc, kColumns };
// The texts of a key.
enum Txt { tTip, tCuen, tNat, tAdi3, tNom, kTexts };
constexpr int kTextColumn[kTexts] = {cTip, cCuen, cNat, cAdi3, cNom};

enum RowFlag : uint8_t { kIproNull = 1, kCcosNull = 2, kTercNull = 4, kAmountNull = 8, kAmountWide = 16 };
// A sum that is no number (a text of SQLite's that reads as none): null and wide at once,
// its amount the index of the stored text.
constexpr uint8_t kAmountBad = kAmountNull | kAmountWide;

// One summed row of a part, as compared and delivered; kept packed (see PackedRows).
struct Row {
    int64_t ipro = 0, ccos = 0;
    double terc = 0;
    int64_t amount = 0;          // the mantissa, or the index of the part's wide amount
    uint32_t text[kTexts] = {};  // 0 is null; the part's own ids, ranks in file order once decoded
    int8_t scale = 0;
    uint8_t flags = 0;
    // A number column that held a text (SQLite stores what it is given): its column + 1,
    // and the index of the stored text in that column's slot, so the row fails alone when
    // written.
    uint8_t notNumber = 0;
    bool Has(RowFlag f) const { return (flags & f) != 0; }
    bool AmountBad() const { return (flags & kAmountBad) == kAmountBad; }
};

// Rows packed as bytes, a few per row where the struct takes 56: flags, a mask of the
// fields equal to those of the group's first row, then the numbers that are not null nor
// equal as variable-length integers (zigzag for the signed ones), then the text ids that
// are not equal. Sorted rows share most of their key with their neighbours. Rows are read
// in turn from an offset; every kMarkEvery-th row starts a group, whose offset and row are
// kept, so that a reader can start anywhere. Blocks never move, so growing copies nothing.
class PackedRows {
public:
    static constexpr size_t kMarkEvery = 1024;

    void push_back(const Row& r) {
        uint8_t bytes[kMaxRow];
        const bool starts = m_size % kMarkEvery == 0;
        const size_t n = Encode(r, bytes, starts ? nullptr : &m_markRows.back());
        if (m_blocks.empty() || m_used.back() + n > Capacity(m_blocks.size() - 1)) {
            m_blocks.push_back(std::make_unique<uint8_t[]>(Capacity(m_blocks.size())));
            m_used.push_back(0);
        }
        const size_t offset = ((m_blocks.size() - 1) << kShift) + m_used.back();
        if (starts) {
            m_marks.push_back(offset);
            m_markRows.push_back(r);
        }
        std::memcpy(m_blocks.back().get() + m_used.back(), bytes, n);
        m_used.back() += n;
        ++m_size;
    }
    size_t size() const { return m_size; }
    // Where row `index` starts.
    size_t OffsetOf(size_t index) const {
        if (index >= m_size) return End();
        size_t offset = m_marks[index / kMarkEvery];
        Row skipped;
        for (size_t i = index % kMarkEvery; i > 0; --i) Decode(offset, skipped);
        return offset;
    }
    // The row at offset, which moves on to the next one.
    void Decode(size_t& offset, Row& r) const {
        size_t block = offset >> kShift, at = offset & (kBlock - 1);
        if (at >= m_used[block]) ++block, at = 0;
        const uint8_t* const start = m_blocks[block].get() + at;
        const Row* first = nullptr;
        if (start[1] != 0) {
            const size_t here = (block << kShift) + at;
            first = &m_markRows[size_t(std::upper_bound(m_marks.begin(), m_marks.end(), here) - m_marks.begin()) - 1];
        }
        offset = (block << kShift) + at + size_t(DecodeBytes(start, r, first) - start);
    }
    // Writes the row as bytes, at most kMaxRow of them, and gives their count; with the
    // fields that equal those of `first` left out.
    static constexpr size_t kMaxRow = 2 + 3 * 10 + 8 + 10 + 1 + kTexts * 5;
    static size_t Encode(const Row& r, uint8_t* out, const Row* first = nullptr) {
        uint8_t* p = out + 2;
        uint8_t flags = r.flags, same = 0;
        flags |= uint8_t((r.notNumber == cIpro + 1 ? 1 : r.notNumber == cCcos + 1 ? 2 : r.notNumber ? 3 : 0) << 6);
        if (first) {
            same |= r.ipro == first->ipro ? kSameIpro : 0;
            same |= r.ccos == first->ccos ? kSameCcos : 0;
            same |= r.scale == first->scale ? kSameScale : 0;
            for (int t = 0; t < kTexts; ++t) same |= r.text[t] == first->text[t] ? uint8_t(kSameText << t) : 0;
        }
        if (!r.Has(kIproNull) && !(same & kSameIpro)) p = PutVar(p, Zig(r.ipro));
        if (!r.Has(kCcosNull) && !(same & kSameCcos)) p = PutVar(p, Zig(r.ccos));
        if (!r.Has(kTercNull)) {
            // Identification numbers are whole: most take a few bytes. Any other value, and
            // minus zero, keeps its eight.
            if (std::trunc(r.terc) == r.terc && std::fabs(r.terc) < 9007199254740992.0 &&
                !(r.terc == 0 && std::signbit(r.terc))) {
                flags |= kTercWhole;
                p = PutVar(p, Zig(int64_t(r.terc)));
            } else {
                std::memcpy(p, &r.terc, sizeof r.terc);
                p += sizeof r.terc;
            }
        }
        if (!r.Has(kAmountNull) || r.AmountBad()) {
            p = PutVar(p, Zig(r.amount));
            if (!(same & kSameScale)) *p++ = uint8_t(r.scale);
        }
        for (int t = 0; t < kTexts; ++t)
            if (!(same & (kSameText << t))) p = PutVar(p, r.text[t]);
        out[0] = flags;
        out[1] = same;
        return size_t(p - out);
    }

    // The row whose bytes start at p, written with the same `first`; where the next one
    // starts.
    static const uint8_t* DecodeBytes(const uint8_t* p, Row& r, const Row* first = nullptr) {
        const uint8_t flags = *p++;
        const uint8_t same = first ? *p : 0;
        ++p;
        r = Row{};
        r.flags = flags & 0x1F;
        constexpr uint8_t kNotNumber[4] = {0, cIpro + 1, cCcos + 1, cTerc + 1};
        r.notNumber = kNotNumber[flags >> 6];
        if (!r.Has(kIproNull)) r.ipro = same & kSameIpro ? first->ipro : Unzig(GetVar(p));
        if (!r.Has(kCcosNull)) r.ccos = same & kSameCcos ? first->ccos : Unzig(GetVar(p));
        if (!r.Has(kTercNull)) {
            if (flags & kTercWhole) {
                r.terc = double(Unzig(GetVar(p)));
            } else {
                std::memcpy(&r.terc, p, sizeof r.terc);
                p += sizeof r.terc;
            }
        }
        if (!r.Has(kAmountNull) || r.AmountBad()) {
            r.amount = Unzig(GetVar(p));
            r.scale = same & kSameScale ? first->scale : int8_t(*p++);
        }
        for (int t = 0; t < kTexts; ++t) r.text[t] = same & (kSameText << t) ? first->text[t] : uint32_t(GetVar(p));
        return p;
    }
    size_t End() const { return m_blocks.empty() ? 0 : ((m_blocks.size() - 1) << kShift) + m_used.back(); }

private:
    static constexpr size_t kShift = 20, kBlock = size_t(1) << kShift;
    // The first blocks are smaller, for the many parts that hold few rows.
    static size_t Capacity(size_t block) { return std::min(kBlock, size_t(65536) << std::min<size_t>(block, 4)); }
    static constexpr uint8_t kTercWhole = 0x20;  // the third party as a whole number
    // Fields equal to the group's first row's.
    static constexpr uint8_t kSameIpro = 1, kSameCcos = 2, kSameScale = 4, kSameText = 8;  // texts: 8 << t

    static uint64_t Zig(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
    static int64_t Unzig(uint64_t u) { return int64_t((u >> 1) ^ (~(u & 1) + 1)); }
    static uint8_t* PutVar(uint8_t* p, uint64_t v) {
        while (v >= 0x80) {
            *p++ = uint8_t(v | 0x80);
            v >>= 7;
        }
        *p++ = uint8_t(v);
        return p;
    }
    static uint64_t GetVar(const uint8_t*& p) {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t byte = *p++;
            v |= uint64_t(byte & 0x7F) << shift;
            if (byte < 0x80) return v;
        }
    }

    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::vector<size_t> m_used;   // bytes of each block
    std::vector<size_t> m_marks;  // offset of rows 0, kMarkEvery, 2 kMarkEvery ...
    std::vector<Row> m_markRows;  // and those rows
    size_t m_size = 0;
};

template <typename T>
int CompareNullable(bool aNull, T a, bool bNull, T b) {
    if (aNull != bNull) return aNull ? -1 : 1;
    if (aNull) return 0;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Nulls first; texts by `text(t, a, b)`, which compares the ids a and b of text t.
template <typename TextOrder>
int CompareRowsBy(const Row& a, const Row& b, const TextOrder& text) {
    const auto rank = [&](int t) { return a.text[t] == b.text[t] ? 0 : text(t, a.text[t], b.text[t]); };
    if (int c = CompareNullable(a.Has(kIproNull), a.ipro, b.Has(kIproNull), b.ipro)) return c;
    if (int c = rank(tTip)) return c;
    if (int c = rank(tCuen)) return c;
    if (int c = CompareNullable(a.Has(kCcosNull), a.ccos, b.Has(kCcosNull), b.ccos)) return c;
    if (int c = rank(tNat)) return c;
    if (int c = rank(tAdi3)) return c;
    if (int c = CompareNullable(a.Has(kTercNull), a.terc, b.Has(kTercNull), b.terc)) return c;
    return rank(tNom);
}

// Once the texts are ranks, nulls first and UTF-8 bytes in order (code points in order).
inline int CompareRows(const Row& a, const Row& b) {
    return CompareRowsBy(a, b, [](int, uint32_t x, uint32_t y) { return x < y ? -1 : 1; });
}

}  // namespace zelvar::interface::summary
