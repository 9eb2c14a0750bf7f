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
// The texts of a key; their ids index a dictionary per part.
enum Txt { tTip, tCuen, tNat, tAdi3, tNom, kTexts };
constexpr int kTextColumn[kTexts] = {cTip, cCuen, cNat, cAdi3, cNom};
constexpr uint32_t kNullText = UINT32_MAX;

struct Row {
    ExactAmount amount;
    int64_t ipro = 0, ccos = 0;
    double terc = 0;
    uint32_t text[kTexts] = {};
    bool iproNull = false, ccosNull = false, tercNull = false;
    // A number column that held a text (SQLite stores what it is given): its column + 1,
    // and the text's id in that column's slot, so the row fails alone when written.
    uint8_t notNumber = 0;
};

template <typename T>
int CompareNullable(bool aNull, T a, bool bNull, T b) {
    if (aNull != bNull) return aNull ? -1 : 1;
    if (aNull) return 0;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// UTF-8 bytes in order are code points in order.
int CompareText(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QString Placeholder(const char* name) {
    return u':' + QLatin1String(name);
}

constexpr const char* kParamDesde = "PINRMT_DESDE";
constexpr const char* kParamHasta = "PINRMT_HASTA";

}  // namespace

// One connection's summed rows, sorted in file order.
struct ParallelSummary::Part {
    std::vector<Row> rows;
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> ids;
    std::string lookup;  // reused key buffer

    uint32_t Intern(const data::NativeReader& reader, int column) {
        if (reader.IsNull(column)) return kNullText;
        const std::string_view text = reader.Text(column);
        lookup.assign(text.data(), text.size());
        const auto it = ids.find(lookup);
        if (it != ids.end()) return it->second;
        const uint32_t id = uint32_t(texts.size());
        texts.push_back(lookup);
        ids.emplace(lookup, id);
        return id;
    }

    std::string_view TextOf(const Row& r, int t) const {
        return r.text[t] == kNullText ? std::string_view() : std::string_view(texts[r.text[t]]);
    }
    bool TextNull(const Row& r, int t) const { return r.text[t] == kNullText; }

    void Read(data::NativeReader& reader) {
        while (reader.Next()) {
            Row r;
            r.iproNull = reader.IsNull(cIpro);
            if (!r.iproNull) r.ipro = reader.Int(cIpro);
            r.ccosNull = reader.IsNull(cCcos);
            if (!r.ccosNull) r.ccos = reader.Int(cCcos);
            r.tercNull = reader.IsNull(cTerc);
            if (!r.tercNull) r.terc = reader.Real(cTerc);
            for (int t = 0; t < kTexts; ++t) r.text[t] = Intern(reader, kTextColumn[t]);
            if (!r.iproNull && !reader.IsNumber(cIpro)) {
                r.notNumber = cIpro + 1;
                r.ipro = Intern(reader, cIpro);
            } else if (!r.ccosNull && !reader.IsNumber(cCcos)) {
                r.notNumber = cCcos + 1;
                r.ccos = Intern(reader, cCcos);
            } else if (!r.tercNull && !reader.IsNumber(cTerc)) {
                r.notNumber = cTerc + 1;
                r.terc = Intern(reader, cTerc);
            }
            if (!reader.IsNull(cVal) && !ExactAmount::Parse(reader.Text(cVal), r.amount))
                throw util::EConvertError(
                    QStringLiteral("Suma no válida: %1")
                        .arg(QString::fromUtf8(reader.Text(cVal).data(), qsizetype(reader.Text(cVal).size()))));
            rows.push_back(r);
        }
        ids = {};
        // The statement orders as the file does; a database that sorts otherwise is
        // put right here.
        const auto less = [this](const Row& a, const Row& b) { return Compare(*this, a, *this, b) < 0; };
        if (!std::is_sorted(rows.begin(), rows.end(), less)) std::stable_sort(rows.begin(), rows.end(), less);
    }

    static int Compare(const Part& pa, const Row& a, const Part& pb, const Row& b) {
        const auto text = [&](int t) {
            const bool an = pa.TextNull(a, t), bn = pb.TextNull(b, t);
            if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
            return CompareText(pa.TextOf(a, t), pb.TextOf(b, t));
        };
        if (int c = CompareNullable(a.iproNull, a.ipro, b.iproNull, b.ipro)) return c;
        if (int c = text(tTip)) return c;
        if (int c = text(tCuen)) return c;
        if (int c = CompareNullable(a.ccosNull, a.ccos, b.ccosNull, b.ccos)) return c;
        if (int c = text(tNat)) return c;
        if (int c = text(tAdi3)) return c;
        if (int c = CompareNullable(a.tercNull, a.terc, b.tercNull, b.terc)) return c;
        return text(tNom);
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
    // With one connection SQLite's sorter may use threads of its own.
    const int sortThreads = sqlite && jobs == 1 ? std::min(DefaultJobs(), 4) : 1;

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
            data::NativeReader reader(params, sortThreads);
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
    CountKeys();
    Rewind();
}

void ParallelSummary::Rewind() {
    m_heads.assign(m_parts.size(), 0);
}

// The part whose head comes first in file order, or -1 when all are done.
int ParallelSummary::NextHead() {
    int best = -1;
    for (size_t p = 0; p < m_parts.size(); ++p) {
        if (m_heads[p] >= m_parts[p]->rows.size()) continue;
        if (best < 0 || Part::Compare(*m_parts[p], m_parts[p]->rows[m_heads[p]], *m_parts[size_t(best)],
                                      m_parts[size_t(best)]->rows[m_heads[size_t(best)]]) < 0)
            best = int(p);
    }
    return best;
}

void ParallelSummary::CountKeys() {
    Rewind();
    int count = 0;
    if (m_parts.size() == 1) {
        count = int(m_parts[0]->rows.size());
    } else {
        while (Advance()) ++count;
    }
    m_count = count;
}

const void* ParallelSummary::Advance() {
    const int first = NextHead();
    if (first < 0) return nullptr;
    const Part& part = *m_parts[size_t(first)];
    const Row& r = part.rows[m_heads[size_t(first)]++];
    m_amount = r.amount;
    // Equal keys of other parts are the same group: their sums add.
    for (size_t p = 0; p < m_parts.size(); ++p) {
        if (int(p) == first) continue;
        const Part& other = *m_parts[p];
        while (m_heads[p] < other.rows.size() && Part::Compare(part, r, other, other.rows[m_heads[p]]) == 0)
            m_amount.Add(other.rows[m_heads[p]++].amount);
    }
    m_current = first;
    return &r;
}

bool ParallelSummary::Next(SummedRow& row) {
    const Row* found = static_cast<const Row*>(Advance());
    if (!found) return false;
    const Row& r = *found;
    const Part& part = *m_parts[size_t(m_current)];
    const auto text = [&](int t) {
        const std::string_view v = part.TextOf(r, t);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    };
    const auto integer = [](bool null, int64_t v) {
        if (null) return util::Variant::Null();
        if (v >= INT16_MIN && v <= INT16_MAX) return util::Variant(static_cast<short>(v));
        return util::Variant(static_cast<long long>(v));
    };
    row.COD_IPRO = integer(r.iproNull, r.ipro);
    row.COD_CUEN = text(tCuen);
    row.COD_CCOS = integer(r.ccosNull, r.ccos);
    row.NAT_TRAN = text(tNat);
    row.VAL_TRAN = m_amount.IsNull() ? util::Variant::Null() : util::Variant(m_amount.NearestDouble());
    row.CAM_ADI3 = text(tAdi3);
    row.NOM_TNOM = text(tNom);
    row.COD_TERC = r.tercNull ? util::Variant::Null() : util::Variant(r.terc);
    if (r.notNumber) {
        // The text as stored: the line's checks refuse it with the field's name.
        const auto stored = [&](int64_t id) {
            const std::string& t = part.texts[size_t(id)];
            return util::Variant(QString::fromUtf8(t.data(), qsizetype(t.size())));
        };
        if (r.notNumber == cIpro + 1) row.COD_IPRO = stored(r.ipro);
        if (r.notNumber == cCcos + 1) row.COD_CCOS = stored(r.ccos);
        if (r.notNumber == cTerc + 1) row.COD_TERC = stored(int64_t(r.terc));
    }
    return true;
}

}  // namespace zelvar::interface
