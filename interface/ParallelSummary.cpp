#include "interface/ParallelSummary.h"

#include "data/NativeReader.h"
#include "interface/DetailQuery.h"
#include "util/Exceptions.h"
#include "util/Int128.h"
#include "util/Text.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace zelvar::interface {

namespace {

// Columns of the partial statement, in its select order.
enum Col { cIpro, cTip, cCuen, cCcos, cNat, cVal, cAdi3, cNom, cTerc, kColumns };
// The texts of a key.
enum Txt { tTip, tCuen, tNat, tAdi3, tNom, kTexts };
constexpr int kTextColumn[kTexts] = {cTip, cCuen, cNat, cAdi3, cNom};

enum RowFlag : uint8_t { kIproNull = 1, kCcosNull = 2, kTercNull = 4, kAmountNull = 8, kAmountWide = 16 };

// One summed row of a part, kept small: a million detail rows give half a million of them.
struct Row {
    int64_t ipro = 0, ccos = 0;
    double terc = 0;
    int64_t amount = 0;          // the mantissa, or the index of the part's wide amount
    uint32_t text[kTexts] = {};  // 0 is null; the part's own ids while reading, then ranks in file order
    int8_t scale = 0;
    uint8_t flags = 0;
    // A number column that held a text (SQLite stores what it is given): its column + 1,
    // and the index of the stored text in that column's slot, so the row fails alone when
    // written.
    uint8_t notNumber = 0;
    bool Has(RowFlag f) const { return (flags & f) != 0; }
};

// Rows in chunks, so that growing never copies them nor holds two copies at once.
class RowChunks {
public:
    void push_back(const Row& r) {
        if (m_size % kChunk == 0) m_chunks.push_back(std::make_unique<Row[]>(kChunk));
        m_chunks.back()[m_size % kChunk] = r;
        ++m_size;
    }
    size_t size() const { return m_size; }
    Row& operator[](size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    const Row& operator[](size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }

private:
    static constexpr size_t kChunk = 8192;
    std::vector<std::unique_ptr<Row[]>> m_chunks;
    size_t m_size = 0;
};

template <typename T>
int CompareNullable(bool aNull, T a, bool bNull, T b) {
    if (aNull != bNull) return aNull ? -1 : 1;
    if (aNull) return 0;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Once the texts are ranks, nulls first and UTF-8 bytes in order (code points in order).
int CompareRows(const Row& a, const Row& b) {
    const auto rank = [&](int t) { return a.text[t] < b.text[t] ? -1 : (a.text[t] > b.text[t] ? 1 : 0); };
    if (int c = CompareNullable(a.Has(kIproNull), a.ipro, b.Has(kIproNull), b.ipro)) return c;
    if (int c = rank(tTip)) return c;
    if (int c = rank(tCuen)) return c;
    if (int c = CompareNullable(a.Has(kCcosNull), a.ccos, b.Has(kCcosNull), b.ccos)) return c;
    if (int c = rank(tNat)) return c;
    if (int c = rank(tAdi3)) return c;
    if (int c = CompareNullable(a.Has(kTercNull), a.terc, b.Has(kTercNull), b.terc)) return c;
    return rank(tNom);
}

QString Placeholder(const char* name) {
    return u':' + QLatin1String(name);
}

constexpr const char* kParamDesde = "PINRMT_DESDE";
constexpr const char* kParamHasta = "PINRMT_HASTA";

}  // namespace

// One connection's summed rows.
struct ParallelSummary::Part {
    RowChunks rows;
    std::unordered_map<std::string, uint32_t> ids[kTexts];
    std::vector<std::string> texts[kTexts];  // by id - 1
    std::vector<ExactAmount> wide;           // amounts beyond a 64-bit mantissa
    std::vector<std::string> stored;         // texts of number columns
    std::string lookup;                      // reused key buffer

    uint32_t Intern(const data::NativeReader& reader, int t) {
        const int column = kTextColumn[t];
        if (reader.IsNull(column)) return 0;
        const std::string_view text = reader.Text(column);
        lookup.assign(text.data(), text.size());
        const auto it = ids[t].find(lookup);
        if (it != ids[t].end()) return it->second;
        texts[t].push_back(lookup);
        const uint32_t id = uint32_t(texts[t].size());
        ids[t].emplace(lookup, id);
        return id;
    }

    int64_t Store(const data::NativeReader& reader, int column) {
        const std::string_view text = reader.Text(column);
        stored.emplace_back(text.data(), text.size());
        return int64_t(stored.size() - 1);
    }

    ExactAmount Amount(const Row& r) const {
        if (r.Has(kAmountNull)) return {};
        if (r.Has(kAmountWide)) return wide[size_t(r.amount)];
        return ExactAmount::FromCompact(r.amount, r.scale);
    }

    void Read(data::NativeReader& reader) {
        while (reader.Next()) {
            Row r;
            if (reader.IsNull(cIpro))
                r.flags |= kIproNull;
            else if (!reader.IsNumber(cIpro))
                r.notNumber = cIpro + 1, r.ipro = Store(reader, cIpro);
            else
                r.ipro = reader.Int(cIpro);
            if (reader.IsNull(cCcos))
                r.flags |= kCcosNull;
            else if (!reader.IsNumber(cCcos) && !r.notNumber)
                r.notNumber = cCcos + 1, r.ccos = Store(reader, cCcos);
            else
                r.ccos = reader.Int(cCcos);
            if (reader.IsNull(cTerc))
                r.flags |= kTercNull;
            else if (!reader.IsNumber(cTerc) && !r.notNumber)
                r.notNumber = cTerc + 1, r.terc = double(Store(reader, cTerc));
            else
                r.terc = reader.Real(cTerc);
            for (int t = 0; t < kTexts; ++t) r.text[t] = Intern(reader, t);
            ExactAmount amount;
            if (!reader.IsNull(cVal) && !ExactAmount::Parse(reader.Text(cVal), amount))
                throw util::EConvertError(
                    QStringLiteral("Suma no válida: %1")
                        .arg(QString::fromUtf8(reader.Text(cVal).data(), qsizetype(reader.Text(cVal).size()))));
            if (amount.IsNull()) {
                r.flags |= kAmountNull;
            } else if (!amount.Compact(r.amount, r.scale)) {
                r.flags |= kAmountWide;
                r.amount = int64_t(wide.size());
                wide.push_back(amount);
            }
            rows.push_back(r);
        }
        for (auto& index : ids) index = {};
    }

    // The statement orders as the file does; a database that sorts otherwise is put
    // right here.
    void EnsureFileOrder() {
        bool sorted = true;
        for (size_t i = 1; i < rows.size() && sorted; ++i) sorted = CompareRows(rows[i - 1], rows[i]) < 0;
        if (sorted) return;
        std::vector<Row> flat;
        flat.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) flat.push_back(rows[i]);
        std::stable_sort(flat.begin(), flat.end(), [](const Row& a, const Row& b) { return CompareRows(a, b) < 0; });
        for (size_t i = 0; i < flat.size(); ++i) rows[i] = flat[i];
    }
};

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

QStringList PartialStatementLines(const QString& sentenciaWhere, data::DriverKind driver, bool ranged) {
    // Grouped in the order of the file, so that one sort serves the grouping and the order;
    // on PostgreSQL texts compare by character code ("C") and nulls come first, as on
    // SQLite. The collation changes the order only: equal texts stay equal.
    const bool pg = driver == data::kDriverPostgreSQL;
    const auto text = [pg](const char* column) {
        const QString c = QLatin1String(column);
        return pg ? QStringLiteral("%1 COLLATE \"C\" AS %2").arg(c, c.mid(2)) : c;
    };
    QStringList lines{
        QStringLiteral("SELECT A.COD_IPRO, %1,").arg(text("A.TIP_CONT")),
        QStringLiteral("   %1, A.COD_CCOS, %2, %3 AS VAL_TRAN, %4, %5,")
            .arg(text("A.COD_CUEN"), text("A.NAT_TRAN"),
                 pg ? QStringLiteral("CAST(SUM(A.VAL_TRAN) AS TEXT)") : QStringLiteral("exact_sum_text(A.VAL_TRAN)"),
                 text("A.CAM_ADI3"), text("D.NOM_TNOM")),
        QStringLiteral("   A.COD_TERC"),
        QStringLiteral(" FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D"),
        sentenciaWhere,
    };
    if (ranged)
        lines << QStringLiteral("   AND A.RMT_DNCM BETWEEN %1 AND %2")
                     .arg(Placeholder(kParamDesde), Placeholder(kParamHasta));
    // Select-list positions: the same expressions in both clauses.
    lines << QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 7, 9, 8");
    lines << (pg ? QStringLiteral(
                       " ORDER BY 1 NULLS FIRST, 2 NULLS FIRST, 3 NULLS FIRST, 4 NULLS FIRST, 5 NULLS FIRST, "
                       "7 NULLS FIRST, 9 NULLS FIRST, 8 NULLS FIRST")
                 : QStringLiteral(" ORDER BY 1, 2, 3, 4, 5, 7, 9, 8"));
    return lines;
}

ParallelSummary::ParallelSummary() = default;
ParallelSummary::~ParallelSummary() = default;

bool ParallelSummary::Supports(const data::ConnectionParams& params) {
    return data::NativeReader::Supports(params);
}

size_t ParallelSummary::PartialRows() const {
    size_t n = 0;
    for (const auto& p : m_parts) n += p->rows.size();
    return n;
}

void ParallelSummary::Read(const data::ConnectionParams& params, const QString& sentenciaWhere,
                           const data::TParams& statementParams, int jobs) {
    m_parts.clear();
    jobs = std::clamp(jobs, 1, kMaxJobs);
    const bool sqlite = params.DriverID == data::kDriverSQLite;

    // The range of row numbers of the date and company, split evenly.
    int64_t low = 0, high = -1;
    if (jobs > 1) {
        data::NativeReader bounds(params);
        const QString where = QStringLiteral(" FROM NM_DNCMO A WHERE A.FEC_PROC = :%1 AND A.COD_EMPR = :%2")
                                  .arg(QLatin1String(kParamFecProc), QLatin1String(kParamCodEmpr));
        // Two statements, as each alone is answered from the index.
        bounds.Execute(QStringLiteral("SELECT MIN(A.RMT_DNCM)") + where, statementParams);
        const bool any = bounds.Next() && !bounds.IsNull(0);
        if (any) low = bounds.Int(0);
        while (bounds.Next()) {
        }
        if (any) {
            bounds.Execute(QStringLiteral("SELECT MAX(A.RMT_DNCM)") + where, statementParams);
            if (bounds.Next() && !bounds.IsNull(0)) high = bounds.Int(0);
            while (bounds.Next()) {
            }
        }
        if (high < low) jobs = 1;
        const util::Int128 span = util::Int128(high) - low + 1;
        if (jobs > 1 && span < jobs) jobs = int(span);
    }

    const QString text = util::JoinCrLf(PartialStatementLines(sentenciaWhere, params.DriverID, jobs > 1));
    // With one connection SQLite's sorter may use threads of its own (three: more gain
    // little and cost a sort buffer each), beside a page cache of 512 KB, which is all a
    // scan in the detail's order needs; several connections share the cache one would have.
    const int sortThreads = sqlite && jobs == 1 ? std::min(DefaultJobs(), 3) : 1;
    const int cacheKb = jobs > 1 ? 256 : 512;

    std::vector<std::unique_ptr<Part>> parts;
    for (int j = 0; j < jobs; ++j) parts.push_back(std::make_unique<Part>());
    std::vector<std::exception_ptr> failures(static_cast<size_t>(jobs));
    const auto work = [&](int j) {
        try {
            data::TParams p = statementParams;
            if (jobs > 1) {
                const util::Int128 span = util::Int128(high) - low + 1;
                const int64_t from = int64_t(low + span * j / jobs);
                const int64_t to = int64_t(low + span * (j + 1) / jobs - 1);
                p.CreateParam(data::TFieldType::ftLargeint, QLatin1String(kParamDesde))
                    .SetAsVariant(util::Variant(static_cast<long long>(from)));
                p.CreateParam(data::TFieldType::ftLargeint, QLatin1String(kParamHasta))
                    .SetAsVariant(util::Variant(static_cast<long long>(to)));
            }
            data::NativeReader reader(params, sortThreads, cacheKb);
            reader.Execute(text, p);
            parts[size_t(j)]->Read(reader);
        } catch (...) {
            failures[size_t(j)] = std::current_exception();
        }
    };
    if (jobs == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (int j = 0; j < jobs; ++j) threads.emplace_back(work, j);
        for (std::thread& t : threads) t.join();
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    m_parts = std::move(parts);
    RankTexts();
    for (auto& part : m_parts) part->EnsureFileOrder();
    CountKeys();
    Rewind();
}

// The texts of every part ranked together, in order of their bytes, so that keys compare
// as integers and each text becomes a QString once.
void ParallelSummary::RankTexts() {
    for (int t = 0; t < kTexts; ++t) {
        std::vector<std::string_view> all;
        for (const auto& part : m_parts) all.insert(all.end(), part->texts[t].begin(), part->texts[t].end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        m_texts[t].clear();
        m_texts[t].reserve(all.size());
        for (const std::string_view text : all)
            m_texts[t].push_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
        for (auto& part : m_parts) {
            std::vector<uint32_t> rankOf(part->texts[t].size() + 1, 0);
            for (size_t id = 0; id < part->texts[t].size(); ++id)
                rankOf[id + 1] =
                    uint32_t(std::lower_bound(all.begin(), all.end(), part->texts[t][id]) - all.begin()) + 1;
            for (size_t i = 0; i < part->rows.size(); ++i) {
                uint32_t& text = part->rows[i].text[t];
                text = rankOf[text];
            }
        }
    }
    for (auto& part : m_parts)
        for (auto& texts : part->texts) texts = {};
}

// The part whose head comes first in file order, or -1 when all are done.
int ParallelSummary::NextHead(const std::vector<size_t>& heads) const {
    int best = -1;
    for (size_t p = 0; p < m_parts.size(); ++p) {
        if (heads[p] >= m_parts[p]->rows.size()) continue;
        if (best < 0 || CompareRows(m_parts[p]->rows[heads[p]], m_parts[size_t(best)]->rows[heads[size_t(best)]]) < 0)
            best = int(p);
    }
    return best;
}

// The merge runs once, here: it keeps the part of every partial row in the order taken,
// marked when the row adds to the key before it, so that reading the keys again is a walk;
// and where every kCheckpointKeys-th key starts, so that cursors can start there.
void ParallelSummary::CountKeys() {
    m_order.clear();
    m_checkpoints.clear();
    int count = 0;
    if (m_parts.size() == 1) {
        count = int(m_parts[0]->rows.size());
    } else {
        m_order.reserve(PartialRows());
        std::vector<size_t> heads(m_parts.size(), 0);
        for (int first = NextHead(heads); first >= 0; first = NextHead(heads)) {
            if (count % kCheckpointKeys == 0) m_checkpoints.push_back({m_order.size(), heads});
            const Row& r = m_parts[size_t(first)]->rows[heads[size_t(first)]++];
            m_order.push_back(uint8_t(first));
            for (size_t p = 0; p < m_parts.size(); ++p) {
                const Part& other = *m_parts[p];
                while (int(p) != first && heads[p] < other.rows.size() && CompareRows(r, other.rows[heads[p]]) == 0) {
                    ++heads[p];
                    m_order.push_back(uint8_t(p | kJoinsPrevious));
                }
            }
            ++count;
        }
    }
    m_count = count;
}

ParallelSummary::TextTable ParallelSummary::OwnTexts() const {
    TextTable copy;
    for (size_t t = 0; t < copy.size(); ++t) {
        copy[t].reserve(m_texts[t].size());
        for (const QString& text : m_texts[t]) copy[t].push_back(QString(text.constData(), text.size()));
    }
    return copy;
}

ParallelSummary::Cursor::Cursor(const ParallelSummary& summary, int key, const TextTable* texts)
    : m_summary(&summary), m_texts(texts ? texts : &summary.m_texts) {
    const auto& parts = summary.m_parts;
    m_heads.assign(parts.size(), 0);
    key = std::clamp(key, 0, summary.m_count);
    if (parts.size() == 1) {
        m_heads[0] = size_t(key);
        return;
    }
    int at = 0;
    if (!summary.m_checkpoints.empty() && key > 0) {
        const size_t c = std::min(size_t(key / kCheckpointKeys), summary.m_checkpoints.size() - 1);
        m_step = summary.m_checkpoints[c].step;
        m_heads = summary.m_checkpoints[c].heads;
        at = int(c) * kCheckpointKeys;
    }
    for (; at < key; ++at) Advance();
}

const void* ParallelSummary::Cursor::Advance() {
    const auto& parts = m_summary->m_parts;
    if (parts.size() == 1) {
        const Part& part = *parts[0];
        if (m_heads[0] >= part.rows.size()) return nullptr;
        const Row& r = part.rows[m_heads[0]++];
        m_amount = part.Amount(r);
        m_current = 0;
        return &r;
    }
    const auto& order = m_summary->m_order;
    if (m_step >= order.size()) return nullptr;
    const int first = order[m_step++];
    const Part& part = *parts[size_t(first)];
    const Row& r = part.rows[m_heads[size_t(first)]++];
    m_amount = part.Amount(r);
    // Equal keys of other parts are the same group: their sums add.
    while (m_step < order.size() && (order[m_step] & kJoinsPrevious) != 0) {
        const size_t p = order[m_step++] & ~kJoinsPrevious;
        const Part& other = *parts[p];
        m_amount.Add(other.Amount(other.rows[m_heads[p]++]));
    }
    m_current = first;
    return &r;
}

bool ParallelSummary::Cursor::Next(SummedRow& row) {
    const Row* found = static_cast<const Row*>(Advance());
    if (!found) return false;
    const Row& r = *found;
    const Part& part = *m_summary->m_parts[size_t(m_current)];
    const auto& texts = *m_texts;
    const auto text = [&](int t) { return r.text[t] == 0 ? QString() : texts[t][r.text[t] - 1]; };
    const auto integer = [](bool null, int64_t v) {
        if (null) return util::Variant::Null();
        if (v >= INT16_MIN && v <= INT16_MAX) return util::Variant(static_cast<short>(v));
        return util::Variant(static_cast<long long>(v));
    };
    row.COD_IPRO = integer(r.Has(kIproNull), r.ipro);
    row.COD_CUEN = text(tCuen);
    row.COD_CCOS = integer(r.Has(kCcosNull), r.ccos);
    row.NAT_TRAN = text(tNat);
    row.VAL_TRAN = m_amount.IsNull() ? util::Variant::Null() : util::Variant(m_amount.NearestDouble());
    row.CAM_ADI3 = text(tAdi3);
    row.NOM_TNOM = text(tNom);
    row.COD_TERC = r.Has(kTercNull) ? util::Variant::Null() : util::Variant(r.terc);
    if (r.notNumber) {
        // The text as stored: the line's checks refuse it with the field's name.
        const auto stored = [&](int64_t id) {
            const std::string& t = part.stored[size_t(id)];
            return util::Variant(QString::fromUtf8(t.data(), qsizetype(t.size())));
        };
        if (r.notNumber == cIpro + 1) row.COD_IPRO = stored(r.ipro);
        if (r.notNumber == cCcos + 1) row.COD_CCOS = stored(r.ccos);
        if (r.notNumber == cTerc + 1) row.COD_TERC = stored(int64_t(r.terc));
    }
    return true;
}

}  // namespace zelvar::interface
