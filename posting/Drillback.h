#pragma once
// Drill-back from a line of the interface file to the detail rows it sums: by the line's
// own grouping key, or by the key a user reads off the file (account, cost centre,
// nature, additional code, third party).
#include "data/TDataSet.h"
#include "interface/InterfaceLine.h"
#include "interface/PostingAmount.h"
#include "interface/RunSummary.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zelvar::interface {

// A summed row with the one grouping column the file does not show.
struct SummedKey {
    SummedRow row;
    QString TIP_CONT;
};

// The key as the file shows it: fields 2, 3, 6, 14 and 4.
struct FileKey {
    QString account;
    QString costCentre;  // empty, or the four digits of field 3
    bool debit = false;  // field 6 "1" (nature "D")
    QString additional;  // the two characters of field 14
    QString thirdParty;  // field 4
};

// "CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO", the nature as D/C or 1/2; an empty cost
// centre is none. Raises EConvertError when it does not read.
FileKey ParseFileKey(const QString& text);

// The key of the current row of the detail dataset (VAL_TRAN left empty).
SummedKey KeyOfDetailRow(const data::TDataSet& detail);
// "cuenta 2505, centro de costos 0012, naturaleza 2, adicional 07, tercero 90", as the
// file shows them.
QString KeyText(const SummedRow& row);

// Whether the current row of the detail dataset sums into the line.
bool DetailMatches(const data::TDataSet& detail, const SummedKey& key);
bool DetailMatches(const data::TDataSet& detail, const FileKey& key);

struct DetailMatch {
    std::vector<int> recNos;  // 1-based, in the dataset's order
    PostingAmount sum;        // of VAL_TRAN, exactly
};
template <typename Key>
DetailMatch MatchDetail(data::TDataSet& detail, const Key& key) {
    DetailMatch match;
    for (detail.First(); !detail.Eof(); detail.Next()) {
        if (!DetailMatches(detail, key)) continue;
        match.recNos.push_back(detail.RecNo());
        match.sum += PostingAmount::FromVariant(detail.FieldByName(QStringLiteral("VAL_TRAN")).AsVariant());
    }
    return match;
}

// The keys of the summed statement among the detail rows, in a stable order, each with the
// exact sum of its rows (also in row.VAL_TRAN). The dataset's current row is kept.
struct KeyTotal {
    SummedKey key;
    PostingAmount sum;
};
std::vector<KeyTotal> KeysOfDetail(data::TDataSet& detail);

// The totals the file of the listed detail would have: its rows summed per key of the
// summed statement, each key one line. The dataset's current row is kept.
RunSummary SummaryOfDetail(data::TDataSet& detail);

// The same summary added up as the rows of the detail arrive: each key's values are held
// once and its sum exactly, never a record of texts per key.
class DetailSummary {
public:
    DetailSummary();
    ~DetailSummary();
    DetailSummary(const DetailSummary&) = delete;
    DetailSummary& operator=(const DetailSummary&) = delete;

    // Visible records [from, to) of the detail, 0-based; the cursor does not move.
    void AddRows(const data::TDataSet& detail, int from, int to);
    int Rows() const { return m_rows; }  // records added so far
    RunSummary Result() const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    int m_rows = 0;
};

}  // namespace zelvar::interface
