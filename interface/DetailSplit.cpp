/*
 * Divides the reading of the detail into parts that do not overlap, each selected by one more
 * condition on NM_DNCMO. SplitOf chooses the way by database driver and PartCondition writes the
 * matching line for the WHERE clause. For row ids and blocks, PartBounds first reads the lowest
 * and highest value in use, and AddPartParams turns them into the limits of one part. Hash parts
 * need no bounds, since the database computes the part from the row's own columns.
 */
#include "interface/DetailSplit.h"

#include "data/NativeReader.h"
#include "interface/DetailQuery.h"
#include "util/Exceptions.h"
#include "util/Int128.h"

#include <limits>
#include <string>

namespace zelvar::interface {

namespace {

// PartCondition writes the two limits into the text with a colon, AddPartParams creates them
// without it; both must use the same names.
constexpr const char* kParamDesde = "PINRMT_DESDE";
constexpr const char* kParamHasta = "PINRMT_HASTA";
constexpr const char* kParamParte = "PINRMT_PARTE";

QString Placeholder(const char* name) {
    return u':' + QLatin1String(name);
}

// The block of a ctid text "(block,offset)".
int64_t BlockOf(std::string_view tid) {
    int64_t block = 0;
    for (const char c : tid) {
        if (c == ',') break;
        // Skips the opening parenthesis; with the stop at the comma, "(12,7)" gives 12.
        if (c >= '0' && c <= '9') block = block * 10 + (c - '0');
    }
    return block;
}

// Row offsets within a block start at 1, so offset 0 lies before the first row of the block.
QString TidText(int64_t block) {
    return QStringLiteral("(%1,0)").arg(block);
}

}  // namespace

DetailSplit SplitOf(data::DriverKind driver) {
    switch (driver) {
        case data::DriverKind::SQLite:
            return DetailSplit::RowIds;
        case data::DriverKind::PostgreSQL:
            return DetailSplit::Blocks;
        case data::DriverKind::SqlServer:
        case data::DriverKind::Oracle:
            return DetailSplit::Hash;
    }
    return DetailSplit::None;
}

QString PartCondition(DetailSplit split, data::DriverKind driver, int parts) {
    // A single part reads everything and needs no condition.
    if (parts < 2) return {};
    switch (split) {
        case DetailSplit::RowIds:
            return QStringLiteral("   AND A.rowid BETWEEN %1 AND %2")
                .arg(Placeholder(kParamDesde), Placeholder(kParamHasta));
        case DetailSplit::Blocks:
            return QStringLiteral("   AND A.ctid >= CAST(%1 AS TID) AND A.ctid < CAST(%2 AS TID)")
                .arg(Placeholder(kParamDesde), Placeholder(kParamHasta));
        case DetailSplit::Hash:
            // The remainder is taken before ABS: ABS of the smallest integer overflows.
            if (driver == data::DriverKind::SqlServer)
                return QStringLiteral("   AND ABS(CHECKSUM(A.COD_EMPL, A.NRO_CONT, A.COD_CUEN, A.COD_TERC) % %1) = %2")
                    .arg(parts)
                    .arg(Placeholder(kParamParte));
            // The second argument of ORA_HASH is the highest bucket, not their number: 4 parts
            // pass 3 and get buckets 0 to 3. The bars keep neighbouring values apart, as 1 and 23
            // would otherwise join to the same text as 12 and 3.
            return QStringLiteral(
                       "   AND ORA_HASH(A.COD_EMPL || '|' || A.NRO_CONT || '|' || A.COD_CUEN || '|' || A.COD_TERC, "
                       "%1) = %2")
                .arg(parts - 1)
                .arg(Placeholder(kParamParte));
        case DetailSplit::None:
            break;
    }
    return {};
}

// No value means that there is no range to divide: another kind of split, no rows for the date and
// company, or a database that refuses the query.
std::optional<PartRange> PartBounds(const data::ConnectionParams& connection, const data::TParams& statementParams,
                                    DetailSplit split) {
    if (split != DetailSplit::RowIds && split != DetailSplit::Blocks) return std::nullopt;
    const bool blocks = split == DetailSplit::Blocks;
    const QString where = QStringLiteral(" FROM NM_DNCMO A WHERE A.FEC_PROC = :%1 AND A.COD_EMPR = :%2")
                              .arg(QLatin1String(kParamFecProc), QLatin1String(kParamCodEmpr));
    const QString column = blocks ? QStringLiteral("A.ctid") : QStringLiteral("A.rowid");
    // A view or a table without row ids refuses the column: one connection reads it then,
    // and says what the database says if the detail cannot be read at all.
    try {
        data::NativeReader bounds(connection);
        if (blocks) {
            bounds.Execute(QStringLiteral("SELECT current_setting('server_version_num')"), {});
            // PostgreSQL scans a ctid range directly from version 14 on; before that each part
            // would read the whole table. 130011 is refused, 140002 accepted.
            const bool rangeScans =
                bounds.Next() && !bounds.IsNull(0) && std::stoll(std::string(bounds.Text(0))) >= 140000;
            while (bounds.Next()) {
            }
            if (!rangeScans) return std::nullopt;
        }
        // Two statements, as each alone is answered from an index on the date.
        const auto bound = [&](const char* aggregate) -> std::optional<int64_t> {
            bounds.Execute(QStringLiteral("SELECT %1(%2)").arg(QLatin1String(aggregate), column) + where,
                           statementParams);
            std::optional<int64_t> value;
            if (bounds.Next() && !bounds.IsNull(0)) value = blocks ? BlockOf(bounds.Text(0)) : bounds.Int(0);
            while (bounds.Next()) {
            }
            return value;
        };
        const std::optional<int64_t> low = bound("MIN");
        // MIN over no rows still returns one row, holding null.
        if (!low) return std::nullopt;
        const std::optional<int64_t> high = bound("MAX");
        // The two statements run one after the other, so the rows may have changed in between.
        if (!high || *high < *low) return std::nullopt;
        return PartRange{*low, *high};
    } catch (const util::EDatabaseError&) {
        return std::nullopt;
    }
}

// Needs part from 0 to parts - 1. For 1 to 10 in 3 parts the limits are up to 3, 4 to 6, and from
// 7 on. The first and last part stay open outwards, so rows outside the measured range still fall
// into one of them.
void AddPartParams(data::TParams& params, DetailSplit split, const PartRange& range, int part, int parts) {
    // 128 bits, because the width of a full 64-bit range, and its product with the part number,
    // would overflow.
    const util::Int128 span = util::Int128(range.high) - range.low + 1;
    const int64_t from = part == 0 ? std::numeric_limits<int64_t>::min() : int64_t(range.low + span * part / parts);
    // One less than the start of the next part, from the same quotient, so no gap or overlap
    // arises. With more parts than values some end before they start and match nothing.
    const int64_t to =
        part == parts - 1 ? std::numeric_limits<int64_t>::max() : int64_t(range.low + span * (part + 1) / parts - 1);
    if (split == DetailSplit::Blocks) {
        // Blocks [from, to]: ctid from (from,0) up to, not including, (to + 1,0); block
        // numbers are 32 bits.
        params.CreateParam(data::TFieldType::ftString, QLatin1String(kParamDesde))
            .SetAsString(TidText(part == 0 ? 0 : from));
        // The upper limit is exclusive: a part ending at block 6 gets "(7,0)", exactly where the
        // next begins.
        params.CreateParam(data::TFieldType::ftString, QLatin1String(kParamHasta))
            .SetAsString(TidText(part == parts - 1 ? int64_t(0xFFFFFFFF) : to + 1));
        return;
    }
    params.CreateParam(data::TFieldType::ftLargeint, QLatin1String(kParamDesde))
        .SetAsVariant(util::Variant(static_cast<long long>(from)));
    params.CreateParam(data::TFieldType::ftLargeint, QLatin1String(kParamHasta))
        .SetAsVariant(util::Variant(static_cast<long long>(to)));
}

}  // namespace zelvar::interface
