#pragma once
// The detail's rows grouped by the reader itself, for data with few keys: a hash of the
// keys and an exact sum per key take the place of the engine's sort of every row. Read
// gives up on data it cannot group exactly as the engine would (values of another type
// than their column's, amounts that are not whole cents or sums beyond 64 bits of cents):
// the caller then lets the engine group
// all. On more keys than it keeps cheaply it stops between two detail rows, keeping what
// it grouped; the engine groups the rest.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvar::data {
class NativeReader;
}

namespace zelvar::interface {

class GroupedRows {
public:
    // The columns of the partial statement: whole numbers, texts and the amount.
    struct Layout {
        std::vector<int> numbers, texts;
        int amount = -1;
        int rowNumber = -1;  // the detail's row number, in whose order the rows come
        int columns = 0;
    };
    enum class Outcome { Grouped, TooManyKeys, Unusual };

    explicit GroupedRows(Layout layout) : m_layout(std::move(layout)) {}

    // Groups every row of the reader, which runs the partial statement without its
    // grouping; more than maxKeys keys are too many.
    Outcome Read(data::NativeReader& reader, size_t maxKeys);

    // The groups in no order, read as the grouped statement's rows: the amount is the
    // exact sum's text.
    bool Next();
    // After TooManyKeys: the rows up to this row number are grouped here.
    int64_t LastRowNumber() const { return m_lastRowNumber; }
    bool IsNull(int column) const { return m_null[size_t(column)] != 0; }
    bool IsNumber(int) const { return true; }
    int64_t Int(int column) const { return m_int[size_t(column)]; }
    double Real(int column) const { return double(m_int[size_t(column)]); }
    // A number's text is its digits, as the engine gives them.
    std::string_view Text(int column) const { return m_text[size_t(column)]; }

private:
    // The group of a key, added when new; open addressing over the keys' bytes.
    uint32_t GroupOf(std::string_view key);
    // The key holds its texts as ids, 1 on; their bytes once each.
    uint64_t TextId(size_t t, std::string_view text);

    Layout m_layout;
    std::string m_bytes;            // the keys one after another
    std::vector<size_t> m_starts;   // where each group's key starts in m_bytes
    std::vector<uint32_t> m_slots;  // group + 1, or 0 for a free slot
    // The exact sum of a group in cents, as the engine's exact sum adds them; its text has
    // cents once an amount stored as a real went in.
    struct Sum {
        int64_t cents = 0;
        bool any = false, real = false;
    };
    std::vector<Sum> m_sums;                        // by group
    std::vector<std::vector<std::string>> m_texts;  // by text column of the layout, id - 1
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct Texts {
        std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> ids;
        uint32_t last = 0;
    };
    std::vector<Texts> m_textIds;
    size_t m_next = 0;
    int64_t m_lastRowNumber = 0;
    std::vector<char> m_null;
    std::vector<int64_t> m_int;
    std::vector<std::string_view> m_text;
    char m_sum[32];
    std::vector<std::array<char, 24>> m_digits;  // by column
};

}  // namespace zelvar::interface
