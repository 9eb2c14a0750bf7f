/*
 * Answers one particular provider request, the summed statement of an export, with a parallel read
 * instead of a single statement. The request's text is compared with the statement the interface
 * itself would build, and its WHERE clause is taken out and passed to the parallel reader. The
 * summary's keys are then split into ranges, each filled into its own row set, and the sets are
 * joined in key order into one packet. A request that does not fit is declined with an empty
 * result.
 */
#include "apps/zelvar-appserver/ParallelSummaryShortcut.h"

#include "data/SDatabase.h"
#include "interface/DetailQuery.h"
#include "interface/InterfaceLine.h"
#include "interface/ParallelSummary.h"
#include "util/ParallelRanges.h"
#include "util/Text.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

namespace zelvar::appserver {

namespace {

// The WHERE clause of a text that is the summed statement around it, or nothing.
std::optional<QString> WhereOfSummedStatement(const QString& text) {
    // A control character stands where the clause goes, and the text on either side of it becomes
    // the prefix and suffix. With a shape of A, marker, B, the text AxB yields x. The statics are
    // built once, on first use.
    static const QString marker = QStringLiteral("\x01");
    static const QString shape = util::JoinCrLf(interface::SummedStatementLines(marker));
    static const QString prefix = shape.left(shape.indexOf(marker));
    static const QString suffix = shape.mid(shape.indexOf(marker) + 1);
    // The length test keeps prefix and suffix from overlapping in a short text, which would make
    // the length of the clause negative.
    if (text.size() < prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix))
        return std::nullopt;
    const QString where = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    // Rebuilding the statement proves the match: it also catches a builder that uses the clause in
    // more than one place, where prefix and suffix alone would agree by chance.
    if (util::JoinCrLf(interface::SummedStatementLines(where)) != text) return std::nullopt;
    return where;
}

// The column's storage kind decides the conversion. A value that is not numeric in a numeric
// column is kept as an invalid text, not turned into zero.
void Append(data::Column& column, const util::Variant& value) {
    if (value.IsEmptyOrNull()) return column.AppendNull();
    switch (column.Kind()) {
        case data::StorageKind::String:
            return column.AppendString(value.ToString());
        case data::StorageKind::Float:
            if (!value.IsNumeric()) return column.AppendInvalid(value.ToString());
            return column.AppendFloat(value.AsDouble());
        default:
            if (!value.IsNumeric()) return column.AppendInvalid(value.ToString());
            return column.AppendInt(value.AsInt64());
    }
}

// A null string becomes a null cell, while an empty one stays an empty string.
void AppendText(data::Column& column, const QString& text) {
    if (text.isNull()) return column.AppendNull();
    column.AppendString(text);
}

// Keys [from, to) of the summary as rows of the summed dataset.
void Fill(const interface::ParallelSummary& summary, int from, int to,
          const interface::ParallelSummary::TextTable* texts, const data::TFieldDefs& fields, data::RowSet& rows) {
    // Columns are looked up by name once per range, not once per row.
    const auto column = [&](const char* name) -> data::Column& {
        return rows[fields.IndexOf(QString::fromLatin1(name))];
    };
    data::Column &ipro = column("COD_IPRO"), &tip = column("TIP_CONT"), &cuen = column("COD_CUEN"),
                 &ccos = column("COD_CCOS"), &nat = column("NAT_TRAN"), &val = column("VAL_TRAN"),
                 &adi3 = column("CAM_ADI3"), &nom = column("NOM_TNOM"), &terc = column("COD_TERC");
    rows.Reserve(size_t(to - from));
    interface::ParallelSummary::Cursor cursor(summary, from, texts);
    interface::SummedRow row;
    // Every column receives one value per row, nulls included, before the row is committed;
    // skipping one would shift its later values against the other columns.
    for (int k = from; k < to && cursor.Next(row); ++k) {
        Append(ipro, row.COD_IPRO);
        AppendText(tip, row.TIP_CONT);
        AppendText(cuen, row.COD_CUEN);
        Append(ccos, row.COD_CCOS);
        AppendText(nat, row.NAT_TRAN);
        Append(val, row.VAL_TRAN);
        AppendText(adi3, row.CAM_ADI3);
        AppendText(nom, row.NOM_TNOM);
        Append(terc, row.COD_TERC);
        rows.CommitRow();
    }
}

// Each check that fails returns nothing before any reading has begun, so declining costs no query.
std::optional<data::DataPacket> Summarize(const server::ProviderShortcutCall& call, int jobs) {
    if (call.provider.compare(QLatin1String("DtsPProceso"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const std::optional<QString> where = WhereOfSummedStatement(call.text);
    if (!where) return std::nullopt;
    data::ConnectionParams params = call.database;
    if (!interface::ParallelSummary::Supports(params)) return std::nullopt;
    if (params.DriverID == data::kDriverPostgreSQL) {
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.@-]{1,63}$"));
        // A name outside the pattern declines the request here, where the console's connection
        // throws for it.
        if (!plainName.match(call.user).hasMatch()) return std::nullopt;
        // Reading only: a summary has nothing to write.
        params.StartupSettings = {{QStringLiteral("role"), call.user},
                                  {QStringLiteral("zelvar.empresa"), QString::number(call.company)},
                                  {QStringLiteral("default_transaction_read_only"), QStringLiteral("on")}};
    } else if (params.DriverID != data::kDriverSQLite) {
        return std::nullopt;
    }

    interface::ParallelSummary summary;
    summary.Read(params, *where, call.params, jobs);

    data::DataPacket packet;
    for (const interface::FieldDef& f : interface::SummedFields())
        packet.Fields.Add(QString::fromLatin1(f.name), interface::FieldTypeOf(f.kind), f.size);

    // The rows in a few runs of keys filled at once, each from its own cursor, then put
    // one after the other.
    constexpr int kKeysPerPart = 4096;
    const int count = summary.Count();
    // 3000 keys give 0, raised to 1 part; 10000 give 2; 100000 give 24, cut to 8 with 8 jobs. The
    // inner maximum keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    const int parts = std::clamp(count / kKeysPerPart, 1, std::max(1, jobs));
    // One row set per part, so the threads never write to the same one.
    std::vector<data::RowSet> rows(size_t(parts), data::MakeRowSet(packet.Fields));
    util::ForEachRange(count, parts, [&](int p, int from, int to) {
        // A part on a thread of its own reads texts of its own, not contended for.
        std::optional<interface::ParallelSummary::TextTable> texts;
        if (p > 0) texts = summary.OwnTexts();
        Fill(summary, from, to, texts ? &*texts : nullptr, packet.Fields, rows[size_t(p)]);
    });
    packet.Rows = std::move(rows[0]);
    // Parts are joined in ascending order, which keeps the rows in key order whichever thread
    // finished first.
    for (size_t p = 1; p < rows.size(); ++p) {
        for (int c = 0; c < packet.Rows.ColumnCount(); ++c) packet.Rows[c].AppendColumn(rows[p][c]);
        // The columns were extended whole, so the row count is brought level with them afterwards.
        for (size_t r = 0; r < rows[p].RowCount(); ++r) packet.Rows.CommitRow();
        // Frees each part as soon as it is copied, so the duplicated rows do not all stay in
        // memory.
        rows[p] = data::RowSet();
    }
    return packet;
}

}  // namespace

server::ProviderShortcut ParallelSummaryShortcut(int jobs) {
    // The job count is captured by value, so the returned function can outlive this call.
    return [jobs](const server::ProviderShortcutCall& call) { return Summarize(call, jobs); };
}

}  // namespace zelvar::appserver
