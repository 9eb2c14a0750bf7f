#include "interface/GroupedRows.h"

#include "data/NativeReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace zelvar::interface {

namespace {

// Where the rows of a window bring new keys for more than a quarter of them, the keys
// are many and the engine's sort is the faster; the first window ends here, each next one
// is twice as long. The first rows bring new keys on any data, so they are not judged.
constexpr size_t kFirstWindowEnd = 65536;
// Third parties beyond this are not whole in the double they are read as.
constexpr int64_t kWholeDouble = int64_t(1) << 53;

// Keys are kept short: numbers and lengths as variable-length integers, small values in a
// byte.
void PutVar(std::string& key, uint64_t v) {
    while (v >= 0x80) {
        key += char(v | 0x80);
        v >>= 7;
    }
    key += char(v);
}

uint64_t GetVar(const char*& p) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = uint8_t(*p++);
        v |= uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80) return v;
    }
}

}  // namespace

uint32_t GroupedRows::GroupOf(std::string_view key) {
    if (m_slots.size() < 2 * (m_sums.size() + 1)) {
        // Grown to keep half the slots free, every key placed again.
        m_slots.assign(std::max<size_t>(1024, m_slots.size() * 2), 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t g = 0; g < m_sums.size(); ++g) {
            const size_t end = g + 1 < m_starts.size() ? m_starts[g + 1] : m_bytes.size();
            size_t at = std::hash<std::string_view>()(std::string_view(m_bytes).substr(m_starts[g], end - m_starts[g]));
            while (m_slots[at & mask]) ++at;
            m_slots[at & mask] = uint32_t(g + 1);
        }
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t at = std::hash<std::string_view>()(key);; ++at) {
        const uint32_t slot = m_slots[at & mask];
        if (slot == 0) {
            m_slots[at & mask] = uint32_t(m_sums.size() + 1);
            m_starts.push_back(m_bytes.size());
            m_bytes.append(key);
            m_sums.emplace_back();
            return uint32_t(m_sums.size() - 1);
        }
        const size_t g = slot - 1;
        const size_t end = g + 1 < m_starts.size() ? m_starts[g + 1] : m_bytes.size();
        if (end - m_starts[g] == key.size() && std::memcmp(m_bytes.data() + m_starts[g], key.data(), key.size()) == 0)
            return uint32_t(g);
    }
}

// Texts repeat: the last one of the column is tried first.
uint64_t GroupedRows::TextId(size_t t, std::string_view text) {
    Texts& texts = m_textIds[t];
    if (texts.last && text == m_texts[t][texts.last - 1]) return texts.last;
    const auto it = texts.ids.find(text);
    if (it != texts.ids.end()) return texts.last = it->second;
    m_texts[t].emplace_back(text);
    texts.last = uint32_t(m_texts[t].size());
    texts.ids.emplace(m_texts[t].back(), texts.last);
    return texts.last;
}

GroupedRows::Outcome GroupedRows::Read(data::NativeReader& reader, size_t maxKeys) {
    using Kind = data::NativeReader::Kind;
    m_texts.assign(m_layout.texts.size(), {});
    m_textIds.assign(m_layout.texts.size(), {});
    std::string key;
    size_t rows = 0, windowEnd = kFirstWindowEnd, keysBefore = 0;
    bool stopping = false;
    while (reader.Next()) {
        if (reader.KindOf(m_layout.rowNumber) != Kind::Integer) return Outcome::Unusual;
        const int64_t rowNumber = reader.Int(m_layout.rowNumber);
        // A detail row that the joins repeat is grouped whole, here or by the engine.
        if (stopping && rowNumber != m_lastRowNumber) break;
        m_lastRowNumber = rowNumber;
        key.clear();
        for (const int c : m_layout.numbers) {
            const Kind kind = reader.KindOf(c);
            if (kind == Kind::Null) {
                key += '\0';
                continue;
            }
            if (kind != Kind::Integer) return Outcome::Unusual;
            const int64_t v = reader.Int(c);
            if (v > kWholeDouble || v < -kWholeDouble) return Outcome::Unusual;
            key += '\1';
            PutVar(key, (uint64_t(v) << 1) ^ uint64_t(v >> 63));
        }
        for (size_t t = 0; t < m_layout.texts.size(); ++t) {
            const int c = m_layout.texts[t];
            const Kind kind = reader.KindOf(c);
            if (kind == Kind::Null) {
                key += '\0';
                continue;
            }
            if (kind != Kind::Text) return Outcome::Unusual;
            PutVar(key, TextId(t, reader.Text(c)));
        }
        Sum& sum = m_sums[GroupOf(key)];
        int64_t cents = 0;
        switch (reader.KindOf(m_layout.amount)) {
            case Kind::Null:
                break;
            case Kind::Integer:
                if (__builtin_mul_overflow(reader.Int(m_layout.amount), int64_t(100), &cents)) return Outcome::Unusual;
                sum.any = true;
                break;
            case Kind::Real: {
                // Whole cents read back exactly, as the engine's exact sum takes them.
                const double d = reader.Real(m_layout.amount);
                const double c = std::nearbyint(d * 100.0);
                if (!(std::fabs(d) < 9.0e13) || c / 100.0 != d) return Outcome::Unusual;
                cents = int64_t(c);
                sum.any = sum.real = true;
                break;
            }
            default:
                return Outcome::Unusual;
        }
        if (__builtin_add_overflow(sum.cents, cents, &sum.cents)) return Outcome::Unusual;
        ++rows;
        if (rows == windowEnd / 2) keysBefore = m_sums.size();
        if (rows == windowEnd) {
            if ((m_sums.size() - keysBefore) * 4 > windowEnd / 2) stopping = true;
            windowEnd *= 2;
        }
        if (m_sums.size() >= maxKeys) stopping = true;
    }
    const size_t columns = size_t(m_layout.columns);
    m_null.assign(columns, 1);
    m_int.assign(columns, 0);
    m_text.assign(columns, {});
    m_digits.assign(columns, {});
    m_next = 0;
    m_slots = {};
    m_textIds = {};
    return stopping ? Outcome::TooManyKeys : Outcome::Grouped;
}

bool GroupedRows::Next() {
    if (m_next >= m_sums.size()) return false;
    const char* p = m_bytes.data() + m_starts[m_next];
    for (const int c : m_layout.numbers) {
        const size_t at = size_t(c);
        m_null[at] = *p++ == 0;
        m_text[at] = {};
        if (!m_null[at]) {
            const uint64_t u = GetVar(p);
            m_int[at] = int64_t((u >> 1) ^ (~(u & 1) + 1));
            char* digits = m_digits[at].data();
            m_text[at] = std::string_view(digits, size_t(std::to_chars(digits, digits + 24, m_int[at]).ptr - digits));
        }
    }
    for (size_t t = 0; t < m_layout.texts.size(); ++t) {
        const size_t at = size_t(m_layout.texts[t]);
        const uint64_t id = GetVar(p);
        m_null[at] = id == 0;
        m_text[at] = id == 0 ? std::string_view() : std::string_view(m_texts[t][size_t(id - 1)]);
    }
    const Sum& sum = m_sums[m_next];
    const size_t at = size_t(m_layout.amount);
    m_null[at] = !sum.any;
    // The engine's text: whole units with no point, or cents after one.
    const uint64_t magnitude = sum.cents < 0 ? 0 - uint64_t(sum.cents) : uint64_t(sum.cents);
    const int n = sum.real ? std::snprintf(m_sum, sizeof m_sum, "%s%llu.%02llu", sum.cents < 0 ? "-" : "",
                                           static_cast<unsigned long long>(magnitude / 100),
                                           static_cast<unsigned long long>(magnitude % 100))
                           : std::snprintf(m_sum, sizeof m_sum, "%lld", static_cast<long long>(sum.cents / 100));
    m_text[at] = std::string_view(m_sum, size_t(n));
    ++m_next;
    return true;
}

}  // namespace zelvar::interface
