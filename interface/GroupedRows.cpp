#include "interface/GroupedRows.h"

#include "data/NativeReader.h"

#include <algorithm>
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

void PutInt(std::string& key, int64_t v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    key.append(bytes, sizeof v);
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

GroupedRows::Outcome GroupedRows::Read(data::NativeReader& reader, size_t maxKeys) {
    using Kind = data::NativeReader::Kind;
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
            PutInt(key, v);
        }
        for (const int c : m_layout.texts) {
            const Kind kind = reader.KindOf(c);
            if (kind == Kind::Null) {
                key += '\0';
                continue;
            }
            if (kind != Kind::Text) return Outcome::Unusual;
            const std::string_view text = reader.Text(c);
            if (text.size() > UINT16_MAX) return Outcome::Unusual;
            key += '\1';
            const uint16_t size = uint16_t(text.size());
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key.append(text);
        }
        data::ExactSumText& sum = m_sums[GroupOf(key)];
        switch (reader.KindOf(m_layout.amount)) {
            case Kind::Null:
                break;
            case Kind::Integer:
                sum.Add(reader.Int(m_layout.amount));
                break;
            case Kind::Real:
                sum.Add(reader.Real(m_layout.amount));
                break;
            default:
                return Outcome::Unusual;
        }
        ++rows;
        if (rows == windowEnd / 2) keysBefore = m_sums.size();
        if (rows == windowEnd) {
            if ((m_sums.size() - keysBefore) * 4 > windowEnd / 2) stopping = true;
            windowEnd *= 2;
        }
        if (m_sums.size() >= maxKeys) stopping = true;
    }
    for (const data::ExactSumText& sum : m_sums)
        if (sum.Approximate()) return Outcome::Unusual;
    const size_t columns = size_t(m_layout.columns);
    m_null.assign(columns, 1);
    m_int.assign(columns, 0);
    m_text.assign(columns, {});
    m_next = 0;
    m_slots = {};
    return stopping ? Outcome::TooManyKeys : Outcome::Grouped;
}

bool GroupedRows::Next() {
    if (m_next >= m_sums.size()) return false;
    const char* p = m_bytes.data() + m_starts[m_next];
    for (const int c : m_layout.numbers) {
        const size_t at = size_t(c);
        m_null[at] = *p++ == 0;
        if (!m_null[at]) {
            std::memcpy(&m_int[at], p, sizeof(int64_t));
            p += sizeof(int64_t);
        }
    }
    for (const int c : m_layout.texts) {
        const size_t at = size_t(c);
        m_null[at] = *p++ == 0;
        m_text[at] = {};
        if (!m_null[at]) {
            uint16_t size = 0;
            std::memcpy(&size, p, sizeof size);
            p += sizeof size;
            m_text[at] = std::string_view(p, size_t(size));
            p += size;
        }
    }
    const std::optional<std::string> sum = m_sums[m_next].Text();
    const size_t at = size_t(m_layout.amount);
    m_null[at] = !sum;
    m_sum = sum.value_or(std::string());
    m_text[at] = m_sum;
    ++m_next;
    return true;
}

}  // namespace zelvar::interface
