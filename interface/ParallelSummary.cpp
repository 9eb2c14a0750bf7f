#include "interface/ParallelSummary.h"

#include "data/NativeReader.h"
#include "interface/DetailQuery.h"
#include "interface/GroupedRows.h"
#include "interface/PartMerge.h"
#include "util/Exceptions.h"
#include "util/Int128.h"
#include "util/ScopeGuard.h"
#include "util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace zelvar::interface {

using namespace summary;

namespace {

// Keys that the connections together sum in hashes of their own (some 70 bytes each).
constexpr size_t kGroupedKeys = 163840;
constexpr const char* kParamTras = "PINRMT_TRAS";

}  // namespace

// One connection's summed rows.
struct ParallelSummary::Part {
    PackedRows rows;
    std::vector<uint32_t> rankOf[kTexts];  // rank of each id, once the texts are ranked
    std::unordered_map<std::string, uint32_t> ids[kTexts];
    std::vector<std::string> texts[kTexts];  // by id - 1
    std::vector<ExactAmount> wide;           // amounts beyond a 64-bit mantissa
    std::vector<std::string> stored;         // texts of number columns
    std::string lookup;                      // reused key buffer
    bool ordered = false;                    // merged in file order already
    PartMerge* merge = nullptr;              // where the rows go as they are read, if anywhere
    int source = 0;                          // as the merge's part

    template <typename Reader>
    uint32_t Intern(const Reader& reader, int t) {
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

    template <typename Reader>
    int64_t Store(const Reader& reader, int column) {
        const std::string_view text = reader.Text(column);
        stored.emplace_back(text.data(), text.size());
        return int64_t(stored.size() - 1);
    }

    // The row at offset with its texts as ranks; the offset moves on to the next row.
    void Decode(size_t& offset, Row& r) const {
        rows.Decode(offset, r);
        for (int t = 0; t < kTexts; ++t)
            if (!rankOf[t].empty()) r.text[t] = rankOf[t][r.text[t]];
    }

    ExactAmount Amount(const Row& r) const {
        if (r.Has(kAmountNull)) return {};
        if (r.Has(kAmountWide)) return wide[size_t(r.amount)];
        return ExactAmount::FromCompact(r.amount, r.scale);
    }

    // A number that its column's type could not hold (SQLite keeps what it is given): a
    // fraction where a whole number goes; and a third party beyond NUMERIC(15,0), kept as
    // its text so that the row's message names it digit for digit.
    template <typename Reader>
    static bool Whole(const Reader& reader, int column, double limit) {
        const double d = reader.Real(column);
        return std::trunc(d) == d && std::fabs(d) < limit;
    }

    // The rows of the reader, kept, or sent to the merge: in the engine's order as they
    // come, or sorted at once when grouped here. The merge may be waiting for the end of
    // this part, while the connection goes on to another: it learns it at once.
    template <typename Reader>
    void Read(Reader& reader) {
        if constexpr (!std::is_same_v<Reader, GroupedRows>) {
            if (merge) {
                Send(reader, *merge, source);
                return merge->Finish(source);
            }
        }
        Read(reader, [this](const Row& r) {
            rows.push_back(r);
            return true;
        });
        if (merge) {
            SendSorted(*merge, source);
            merge->Finish(source);
        }
    }

    // Each row to keep(row), until it answers false.
    template <typename Reader, typename Keep>
    void Read(Reader& reader, Keep&& keep) {
        while (reader.Next()) {
            Row r;
            if (reader.IsNull(cIpro))
                r.flags |= kIproNull;
            else if (!reader.IsNumber(cIpro) || !Whole(reader, cIpro, 9.2e18))
                r.notNumber = cIpro + 1, r.ipro = Store(reader, cIpro);
            else
                r.ipro = reader.Int(cIpro);
            if (reader.IsNull(cCcos))
                r.flags |= kCcosNull;
            else if ((!reader.IsNumber(cCcos) || !Whole(reader, cCcos, 9.2e18)) && !r.notNumber)
                r.notNumber = cCcos + 1, r.ccos = Store(reader, cCcos);
            else
                r.ccos = reader.Int(cCcos);
            if (reader.IsNull(cTerc))
                r.flags |= kTercNull;
            else if ((!reader.IsNumber(cTerc) || std::fabs(reader.Real(cTerc)) >= 1e15) && !r.notNumber)
                r.notNumber = cTerc + 1, r.terc = double(Store(reader, cTerc));
            else
                r.terc = reader.Real(cTerc);
            for (int t = 0; t < kTexts; ++t) r.text[t] = Intern(reader, t);
            ExactAmount amount;
            if (!reader.IsNull(cVal) && !ExactAmount::Parse(reader.Text(cVal), amount)) {
                // The sum of a key with an amount that is no number is that text: the key
                // fails alone when its line is built.
                r.flags |= kAmountBad;
                r.amount = Store(reader, cVal);
            } else if (amount.IsNull()) {
                r.flags |= kAmountNull;
            } else if (!amount.Compact(r.amount, r.scale)) {
                r.flags |= kAmountWide;
                r.amount = int64_t(wide.size());
                wide.push_back(amount);
            }
            if (!keep(r)) break;
        }
        for (auto& index : ids) index = {};
    }

    // Sends the part's rows to the merge as part `source`, in batches with the texts they
    // bring; false once the merge gave up.
    class Sender {
    public:
        // whole: every row is in hand, so the part need not wait for the merge.
        Sender(Part& part, PartMerge& merge, int source, bool whole)
            : m_part(part), m_merge(merge), m_source(source), m_whole(whole) {}
        bool operator()(const Row& r) {
            m_batch.Add(r);
            return m_batch.rows < Batch::kRows || Flush();
        }
        bool Flush() {
            for (int t = 0; t < kTexts; ++t) {
                const auto& texts = m_part.texts[t];
                m_batch.firstId[t] = m_sent[t] + 1;
                m_batch.texts[t].assign(texts.begin() + m_sent[t], texts.end());
                m_sent[t] = uint32_t(texts.size());
            }
            const bool going = m_merge.Send(m_source, std::move(m_batch), m_whole);
            m_batch = Batch();
            return going;
        }

    private:
        Part& m_part;
        PartMerge& m_merge;
        const int m_source;
        const bool m_whole;
        Batch m_batch;
        uint32_t m_sent[kTexts] = {};
    };

    // Sends every row that the engine gives to the merge.
    template <typename Reader>
    void Send(Reader& reader, PartMerge& merge, int source) {
        Sender sender(*this, merge, source, false);
        bool going = true;
        Read(reader, [&](const Row& r) { return going = sender(r); });
        if (going) sender.Flush();
    }

    // Sends the rows kept, in no order, to the merge at once in file order.
    void SendSorted(PartMerge& merge, int source) {
        std::vector<Row> flat(rows.size());
        size_t offset = 0;
        for (Row& r : flat) rows.Decode(offset, r);
        rows = PackedRows();
        std::sort(flat.begin(), flat.end(), [this](const Row& a, const Row& b) {
            return CompareRowsBy(a, b, [this](int t, uint32_t x, uint32_t y) {
                       if (x == 0) return -1;
                       if (y == 0) return 1;
                       return texts[t][x - 1] < texts[t][y - 1] ? -1 : 1;
                   }) < 0;
        });
        Sender sender(*this, merge, source, true);
        for (const Row& r : flat)
            if (!sender(r)) return;
        sender.Flush();
    }

    // The statement orders as the file does; a database that sorts otherwise is put
    // right here.
    void EnsureFileOrder() {
        if (ordered) return;
        bool sorted = true;
        Row previous, next;
        size_t offset = 0;
        for (size_t i = 0; i < rows.size() && sorted; ++i) {
            Decode(offset, next);
            sorted = i == 0 || CompareRows(previous, next) < 0;
            previous = next;
        }
        if (sorted) return;
        std::vector<Row> flat;
        flat.reserve(rows.size());
        offset = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            Decode(offset, next);
            flat.push_back(next);
        }
        std::stable_sort(flat.begin(), flat.end(), [](const Row& a, const Row& b) { return CompareRows(a, b) < 0; });
        // Packed again with the ranks themselves.
        rows = PackedRows();
        for (auto& ranks : rankOf) ranks = {};
        for (const Row& r : flat) rows.push_back(r);
    }
};

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

QStringList PartialStatementLines(const QString& sentenciaWhere, data::DriverKind driver, DetailSplit split, int parts,
                                  PartialForm form) {
    // Grouped in the order of the file, so that one sort serves the grouping and the order;
    // on PostgreSQL texts compare by character code ("C") and nulls come first, as on
    // SQLite. The collation changes the order only: equal texts stay equal.
    const bool pg = driver == data::kDriverPostgreSQL;
    const bool grouped = form != PartialForm::Rows;
    const auto text = [pg](const char* column) {
        const QString c = QLatin1String(column);
        return pg ? QStringLiteral("%1 COLLATE \"C\" AS %2").arg(c, c.mid(2)) : c;
    };
    QStringList lines{
        QStringLiteral("SELECT A.COD_IPRO, %1,").arg(text("A.TIP_CONT")),
        QStringLiteral("   %1, A.COD_CCOS, %2, %3 AS VAL_TRAN, %4, %5,")
            .arg(text("A.COD_CUEN"), text("A.NAT_TRAN"),
                 !grouped ? QStringLiteral("A.VAL_TRAN")
                 : pg     ? QStringLiteral("CAST(SUM(A.VAL_TRAN) AS TEXT)")
                          : QStringLiteral("exact_sum_text(A.VAL_TRAN)"),
                 text("A.CAM_ADI3"), text("D.NOM_TNOM")),
        grouped ? QStringLiteral("   A.COD_TERC") : QStringLiteral("   A.COD_TERC, A.rowid"),
        QStringLiteral(" FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D"),
        sentenciaWhere,
    };
    const QString part = PartCondition(split, driver, parts);
    if (!part.isEmpty()) lines << part;
    if (!grouped) return lines << QStringLiteral(" ORDER BY A.rowid");
    if (form == PartialForm::GroupedAfter)
        lines << QStringLiteral("   AND A.rowid > :%1").arg(QLatin1String(kParamTras));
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
    return m_partialRows;
}

void ParallelSummary::Read(const data::ConnectionParams& params, const QString& sentenciaWhere,
                           const data::TParams& statementParams, int jobs) {
    m_parts.clear();
    jobs = std::clamp(jobs, 1, kMaxJobs);
    const bool sqlite = params.DriverID == data::kDriverSQLite;

    // The row ids, or blocks, that hold the rows of the date and company, split evenly;
    // no more parts than there are of them.
    DetailSplit split = jobs > 1 ? SplitOf(params.DriverID) : DetailSplit::None;
    const std::optional<PartRange> range = PartBounds(params, statementParams, split);
    if (!range) {
        split = DetailSplit::None;
        jobs = 1;
    } else if (const util::Int128 span = util::Int128(range->high) - range->low + 1; span < jobs) {
        jobs = int(span);
    }

    const QString text = util::JoinCrLf(PartialStatementLines(sentenciaWhere, params.DriverID, split, jobs));
    const QString rowByRow =
        util::JoinCrLf(PartialStatementLines(sentenciaWhere, params.DriverID, split, jobs, PartialForm::Rows));
    const QString rest =
        util::JoinCrLf(PartialStatementLines(sentenciaWhere, params.DriverID, split, jobs, PartialForm::GroupedAfter));
    // With one connection SQLite's sorter may use threads of its own (three: more gain
    // little and cost a sort buffer each), beside a page cache of 512 KB, which is all a
    // scan in the detail's order needs; several connections take less each (their sorts'
    // buffers are as large as their caches: 160 KB sort as fast as 256 in 2 MB less), and
    // each sorts a full buffer on a second thread while it reads the next rows.
    const int sortThreads = !sqlite ? 1 : jobs == 1 ? std::min(DefaultJobs(), 3) : 2;
    const int cacheKb = jobs > 1 ? 160 : 512;
    // PostgreSQL takes a block range of the detail for a few rows and joins each of them to
    // the other tables by scanning those: on tables without indexes on the joined columns
    // (the suite's, as they are) that grows with the product of the rows. Hash joins grow
    // with their sum.
    data::ConnectionParams readParams = params;
    if (params.DriverID == data::kDriverPostgreSQL)
        readParams.StartupSettings.emplace_back(QStringLiteral("enable_nestloop"), QStringLiteral("off"));

    // With several connections the parts are merged as they arrive, unless the merge gives
    // up on them: then they are read again and kept whole.
    const auto attempt = [&](bool streamed) {
        std::vector<std::unique_ptr<Part>> parts;
        // The rows of a part that the engine groups after the reader's hash are a part of their own.
        parts.reserve(2 * size_t(jobs));
        for (int j = 0; j < 2 * jobs; ++j) parts.push_back(std::make_unique<Part>());
        std::unique_ptr<PartMerge> merge;
        if (streamed) {
            merge = std::make_unique<PartMerge>(2 * jobs);
            for (int j = 0; j < 2 * jobs; ++j) parts[size_t(j)]->merge = merge.get(), parts[size_t(j)]->source = j;
        }
        std::vector<std::exception_ptr> failures(static_cast<size_t>(jobs));
        const auto work = [&](int j) {
            const util::ScopeGuard finished([&] {
                if (merge) merge->Finish(j), merge->Finish(jobs + j);
            });
            try {
                data::TParams p = statementParams;
                if (jobs > 1) AddPartParams(p, split, *range, j, jobs);
                data::NativeReader reader(readParams, sortThreads, cacheKb);
                if (sqlite &&
                    SumByHash(reader, rowByRow, rest, p, *parts[size_t(j)], *parts[size_t(jobs) + size_t(j)], jobs))
                    return;
                // The engine groups every row: no part of this connection's comes after.
                if (merge) merge->Finish(jobs + j);
                reader.Execute(text, p);
                parts[size_t(j)]->Read(reader);
            } catch (...) {
                failures[size_t(j)] = std::current_exception();
                // What one connection raises ends the read: the others need not finish.
                if (merge) merge->GiveUp();
            }
        };
        MergedRows merged;
        bool whole = true;
        if (jobs == 1) {
            work(0);
        } else {
            std::vector<std::thread> threads;
            const util::ScopeGuard joined([&] {
                if (merge) merge->GiveUp();
                for (std::thread& t : threads) t.join();
            });
            for (int j = 0; j < jobs; ++j) threads.emplace_back(work, j);
            if (merge) whole = merge->Run(merged);
        }
        for (const std::exception_ptr& f : failures)
            if (f) std::rethrow_exception(f);
        m_parts.clear();
        if (!whole) return false;
        if (merge) {
            auto part = std::make_unique<Part>();
            part->rows = std::move(merged.rows);
            for (int t = 0; t < kTexts; ++t) part->texts[t] = std::move(merged.texts[t]);
            part->wide = std::move(merged.wide);
            part->ordered = true;
            m_partialRows = merged.partialRows;
            m_parts.push_back(std::move(part));
            return true;
        }
        // Parts left empty only lengthen the merge.
        parts.erase(
            std::remove_if(parts.begin() + 1, parts.end(), [](const auto& part) { return part->rows.size() == 0; }),
            parts.end());
        m_parts = std::move(parts);
        m_partialRows = 0;
        for (const auto& part : m_parts) m_partialRows += part->rows.size();
        return true;
    };
    if (!attempt(jobs > 1)) attempt(false);
    m_jobs = jobs;
    RankTexts();
    for (auto& part : m_parts) part->EnsureFileOrder();
    CountKeys();
    Rewind();
}

// Few keys are summed in the reader's hash without the engine's sort; on many, the engine
// groups the rows after those hashed. False when the engine is to group every row: data
// the hash does not group as the engine does, or a detail without row ids.
bool ParallelSummary::SumByHash(data::NativeReader& reader, const QString& rowByRow, const QString& rest,
                                data::TParams& params, Part& hashed, Part& after, int jobs) {
    auto groups = std::make_unique<GroupedRows>(
        GroupedRows::Layout{{cIpro, cCcos, cTerc}, {cTip, cCuen, cNat, cAdi3, cNom}, cVal, kColumns, kColumns});
    try {
        reader.Execute(rowByRow, params);
    } catch (const util::EDatabaseError&) {
        return false;
    }
    const GroupedRows::Outcome outcome = groups->Read(reader, kGroupedKeys / size_t(jobs));
    if (outcome == GroupedRows::Outcome::Unusual) return false;
    hashed.Read(*groups);
    if (outcome == GroupedRows::Outcome::Grouped) return true;
    params.CreateParam(data::TFieldType::ftLargeint, QLatin1String(kParamTras))
        .SetAsVariant(util::Variant(static_cast<long long>(groups->LastRowNumber())));
    groups.reset();
    reader.Execute(rest, params);
    after.Read(reader);
    return true;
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
            std::vector<uint32_t>& rankOf = part->rankOf[t];
            rankOf.assign(part->texts[t].size() + 1, 0);
            for (size_t id = 0; id < part->texts[t].size(); ++id)
                rankOf[id + 1] =
                    uint32_t(std::lower_bound(all.begin(), all.end(), part->texts[t][id]) - all.begin()) + 1;
        }
    }
    for (auto& part : m_parts)
        for (auto& texts : part->texts) texts = {};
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
        m_order.reserve(m_partialRows);
        const size_t n = m_parts.size();
        std::vector<size_t> heads(n, 0), offsets(n, 0);
        std::vector<Row> headRows(n);
        const auto load = [&](size_t p) {
            if (heads[p] < m_parts[p]->rows.size()) {
                size_t at = offsets[p];
                m_parts[p]->Decode(at, headRows[p]);
            }
        };
        const auto advance = [&](size_t p) {
            Row skipped;
            m_parts[p]->Decode(offsets[p], skipped);
            ++heads[p];
            load(p);
        };
        // The part whose head comes first in file order, or -1 when all are done.
        const auto nextHead = [&] {
            int best = -1;
            for (size_t p = 0; p < n; ++p) {
                if (heads[p] >= m_parts[p]->rows.size()) continue;
                if (best < 0 || CompareRows(headRows[p], headRows[size_t(best)]) < 0) best = int(p);
            }
            return best;
        };
        for (size_t p = 0; p < n; ++p) load(p);
        for (int first = nextHead(); first >= 0; first = nextHead()) {
            if (count % kCheckpointKeys == 0) m_checkpoints.push_back({m_order.size(), heads, offsets});
            const Row r = headRows[size_t(first)];
            advance(size_t(first));
            m_order.push_back(uint8_t(first));
            for (size_t p = 0; p < n; ++p) {
                while (int(p) != first && heads[p] < m_parts[p]->rows.size() && CompareRows(r, headRows[p]) == 0) {
                    advance(p);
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
    m_offsets.assign(parts.size(), 0);
    key = std::clamp(key, 0, summary.m_count);
    if (parts.size() == 1) {
        m_heads[0] = size_t(key);
        m_offsets[0] = parts[0]->rows.OffsetOf(size_t(key));
        return;
    }
    int at = 0;
    if (!summary.m_checkpoints.empty() && key > 0) {
        const size_t c = std::min(size_t(key / kCheckpointKeys), summary.m_checkpoints.size() - 1);
        m_step = summary.m_checkpoints[c].step;
        m_heads = summary.m_checkpoints[c].heads;
        m_offsets = summary.m_checkpoints[c].offsets;
        at = int(c) * kCheckpointKeys;
    }
    Row skipped;
    for (; at < key; ++at) Advance(&skipped);
}

bool ParallelSummary::Cursor::Advance(void* out) {
    Row& r = *static_cast<Row*>(out);
    const auto& parts = m_summary->m_parts;
    if (parts.size() == 1) {
        const Part& part = *parts[0];
        if (m_heads[0] >= part.rows.size()) return false;
        part.Decode(m_offsets[0], r);
        ++m_heads[0];
        m_amount = part.Amount(r);
        m_bad = r.AmountBad() ? &part.stored[size_t(r.amount)] : nullptr;
        m_current = 0;
        return true;
    }
    const auto& order = m_summary->m_order;
    if (m_step >= order.size()) return false;
    const int first = order[m_step++];
    const Part& part = *parts[size_t(first)];
    part.Decode(m_offsets[size_t(first)], r);
    ++m_heads[size_t(first)];
    m_amount = part.Amount(r);
    m_bad = r.AmountBad() ? &part.stored[size_t(r.amount)] : nullptr;
    // Equal keys of other parts are the same group: their sums add.
    Row same;
    while (m_step < order.size() && (order[m_step] & kJoinsPrevious) != 0) {
        const size_t p = order[m_step++] & ~kJoinsPrevious;
        const Part& other = *parts[p];
        other.Decode(m_offsets[p], same);
        ++m_heads[p];
        m_amount.Add(other.Amount(same));
        if (!m_bad && same.AmountBad()) m_bad = &other.stored[size_t(same.amount)];
    }
    m_current = first;
    return true;
}

bool ParallelSummary::Cursor::Next(SummedRow& row) {
    Row r;
    if (!Advance(&r)) return false;
    const Part& part = *m_summary->m_parts[size_t(m_current)];
    const auto& texts = *m_texts;
    const auto text = [&](int t) { return r.text[t] == 0 ? QString() : texts[t][r.text[t] - 1]; };
    const auto integer = [](bool null, int64_t v) {
        if (null) return util::Variant::Null();
        if (v >= INT16_MIN && v <= INT16_MAX) return util::Variant(static_cast<short>(v));
        return util::Variant(static_cast<long long>(v));
    };
    row.COD_IPRO = integer(r.Has(kIproNull), r.ipro);
    row.TIP_CONT = text(tTip);
    row.COD_CUEN = text(tCuen);
    row.COD_CCOS = integer(r.Has(kCcosNull), r.ccos);
    row.NAT_TRAN = text(tNat);
    row.VAL_TRAN = m_amount.IsNull() ? util::Variant::Null() : util::Variant(m_amount.NearestDouble());
    // The text as stored: the line's check refuses it as the dataset's does.
    if (m_bad) row.VAL_TRAN = util::Variant(QString::fromUtf8(m_bad->data(), qsizetype(m_bad->size())));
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
