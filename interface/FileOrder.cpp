#include "interface/FileOrder.h"

#include "util/ParallelRanges.h"

#include <QHash>
#include <algorithm>
#include <thread>
#include <vector>

namespace zelvar::interface {

namespace {

// One row's sort fields as plain numbers, so that sorting compares no strings. Nullable numbers
// need a flag of their own because 0 is also a real value.
struct Key {
    int64_t ipro = 0;
    int64_t ccos = 0;
    double terc = 0;
    uint32_t tip = 0, cuen = 0, nat = 0, adi3 = 0, nom = 0;  // ranks; 0 is null
    bool iproNull = false, ccosNull = false, tercNull = false;
};

// Distinct texts of one column, ranked by code point once all are known.
class TextRanks {
public:
    uint32_t IdOf(const util::Variant& value) {
        // Ids start at 1 in order of first appearance and say nothing about sorting until Rank has
        // run; 0 is kept for null or empty.
        if (value.IsEmptyOrNull()) return 0;
        const QString text = value.ToString();
        const auto it = m_ids.constFind(text);
        if (it != m_ids.constEnd()) return *it;
        m_texts.push_back(text);
        const uint32_t id = uint32_t(m_texts.size());
        m_ids.insert(text, id);
        return id;
    }
    // Maps ids to ranks in place.
    void Rank(std::vector<Key>& keys, uint32_t Key::*member) const {
        // Must run once, after the last IdOf, since it overwrites ids with ranks. If "B" came
        // first and "A" second, their ids are 1 and 2; sorting gives order {1, 0}, so id 2 gets
        // rank 1 and id 1 gets rank 2. Entry 0 stays 0, which keeps nulls first.
        std::vector<uint32_t> order(m_texts.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return CodePointLess(m_texts[a], m_texts[b]); });
        std::vector<uint32_t> rankOfId(m_texts.size() + 1, 0);
        for (uint32_t r = 0; r < order.size(); ++r) rankOfId[order[r] + 1] = r + 1;
        for (Key& k : keys) k.*member = rankOfId[k.*member];
    }

private:
    QHash<QString, uint32_t> m_ids;
    std::vector<QString> m_texts;
};

// Nulls first, then by value.
template <typename T>
int CompareNullable(bool aNull, T a, bool bNull, T b) {
    if (aNull != bNull) return aNull ? -1 : 1;
    if (aNull) return 0;
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool KeyLess(const Key& a, const Key& b) {
    // The fields are compared in the sequence of kKeyFields; the first difference decides.
    if (int c = CompareNullable(a.iproNull, a.ipro, b.iproNull, b.ipro)) return c < 0;
    if (a.tip != b.tip) return a.tip < b.tip;
    if (a.cuen != b.cuen) return a.cuen < b.cuen;
    if (int c = CompareNullable(a.ccosNull, a.ccos, b.ccosNull, b.ccos)) return c < 0;
    if (a.nat != b.nat) return a.nat < b.nat;
    if (a.adi3 != b.adi3) return a.adi3 < b.adi3;
    if (int c = CompareNullable(a.tercNull, a.terc, b.tercNull, b.terc)) return c < 0;
    return a.nom < b.nom;
}

// Sorts UTF-16 units so that surrogate pairs come after every unit of the basic plane.
inline uint32_t CodePointWeight(char16_t u) {
    // Moves 0xE000 to 0xFFFF down to 0xD800 to 0xF7FF and surrogates up to 0xF800 to 0xFFFF. So
    // 0xFF5E weighs 0xF75E and the surrogate 0xD83D weighs 0xF83D, which puts the pair last
    // although its raw unit is smaller.
    if (u >= 0xE000) return u - 0x800u;
    if (u >= 0xD800) return u + 0x2000u;
    return u;
}

// The sort keys in file order, and whether each is a number.
constexpr const char* kKeyFields[] = {"COD_IPRO", "TIP_CONT", "COD_CUEN", "COD_CCOS",
                                      "NAT_TRAN", "CAM_ADI3", "COD_TERC", "NOM_TNOM"};
// Matches kKeyFields position by position.
constexpr bool kNumericKey[] = {true, false, false, true, false, false, true, false};
constexpr int kKeyCount = 8;

int CompareCells(const util::Variant& a, const util::Variant& b, bool numeric) {
    const bool aNull = a.IsEmptyOrNull(), bNull = b.IsEmptyOrNull();
    if (aNull || bNull) return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (numeric) {
        const double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const QString x = a.ToString(), y = b.ToString();
    if (x == y) return 0;
    return CodePointLess(x, y) ? -1 : 1;
}

// Texts are compared where they are stored when interned: the same address is the same
// text, and reading them shares nothing that threads would contend for.
int CompareCellsAt(const data::TDataSet& summed, int a, int b, int field, bool numeric) {
    if (!numeric) {
        const QString* x = summed.CellInterned(a, field);
        const QString* y = summed.CellInterned(b, field);
        if (x && y) return x == y ? 0 : (CodePointLess(*x, *y) ? -1 : 1);
    }
    return CompareCells(summed.CellValue(a, field), summed.CellValue(b, field), numeric);
}

// Whether rows [from, to) follow each other in file order.
bool InFileOrder(const data::TDataSet& summed, const int (&fields)[kKeyCount], int from, int to) {
    for (int r = from + 1; r < to; ++r) {
        int relation = 0;
        for (int k = 0; k < kKeyCount && relation == 0; ++k)
            relation = CompareCellsAt(summed, r - 1, r, fields[k], kNumericKey[k]);
        if (relation > 0) return false;
    }
    return true;
}

// Most databases deliver the rows in file order already; this finds out without building
// any keys, a range of rows on each of a few threads (each range compared with the row that
// ends the one before, so that every pair of neighbours is compared).
bool InFileOrder(const data::TDataSet& summed, const int (&fields)[kKeyCount], int count) {
    constexpr int kRowsPerThread = 32768;
    const int threads =
        std::clamp(count / kRowsPerThread, 1, int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
    std::vector<char> ordered(size_t(threads), 1);
    util::ForEachRange(count, threads, [&](int part, int from, int to) {
        ordered[size_t(part)] = InFileOrder(summed, fields, std::max(0, from - 1), to);
    });
    return std::all_of(ordered.begin(), ordered.end(), [](char o) { return o != 0; });
}

}  // namespace

bool CodePointLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return CodePointWeight(pa[i]) < CodePointWeight(pb[i]);
    }
    // When one text begins the other, the shorter comes first.
    return a.size() < b.size();
}

// Entry i of the result is the row to write at position i. An empty result means the rows are to
// be taken as they stand, not that there are none.
std::vector<uint32_t> FileOrder(const data::TDataSet& summed) {
    const int count = summed.RecordCount();
    if (count < 2) return {};
    const auto index = [&](const char* name) { return summed.Fields().IndexOf(QString::fromLatin1(name)); };
    int keyFields[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k) keyFields[k] = index(kKeyFields[k]);
    if (InFileOrder(summed, keyFields, count)) return {};
    const int fIpro = index("COD_IPRO"), fTip = index("TIP_CONT"), fCuen = index("COD_CUEN"), fCcos = index("COD_CCOS"),
              fNat = index("NAT_TRAN"), fAdi3 = index("CAM_ADI3"), fTerc = index("COD_TERC"), fNom = index("NOM_TNOM");

    TextRanks tip, cuen, nat, adi3, nom;
    std::vector<Key> keys(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        Key& k = keys[size_t(r)];
        const util::Variant ipro = summed.CellValue(r, fIpro);
        k.iproNull = ipro.IsEmptyOrNull();
        k.ipro = k.iproNull ? 0 : ipro.AsInt64();
        const util::Variant ccos = summed.CellValue(r, fCcos);
        k.ccosNull = ccos.IsEmptyOrNull();
        k.ccos = k.ccosNull ? 0 : ccos.AsInt64();
        const util::Variant terc = summed.CellValue(r, fTerc);
        k.tercNull = terc.IsEmptyOrNull();
        k.terc = k.tercNull ? 0 : terc.AsDouble();
        k.tip = tip.IdOf(summed.CellValue(r, fTip));
        k.cuen = cuen.IdOf(summed.CellValue(r, fCuen));
        k.nat = nat.IdOf(summed.CellValue(r, fNat));
        k.adi3 = adi3.IdOf(summed.CellValue(r, fAdi3));
        k.nom = nom.IdOf(summed.CellValue(r, fNom));
    }
    // Ranks can be given out now that all rows have been read, because a later text could still
    // have sorted between earlier ones.
    tip.Rank(keys, &Key::tip);
    cuen.Rank(keys, &Key::cuen);
    nat.Rank(keys, &Key::nat);
    adi3.Rank(keys, &Key::adi3);
    nom.Rank(keys, &Key::nom);

    std::vector<uint32_t> order(keys.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so rows with equal keys keep the sequence in which the data set delivered them.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return KeyLess(keys[a], keys[b]); });
    return order;
}

}  // namespace zelvar::interface
