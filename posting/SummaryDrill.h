#pragma once
// Drill-back from the summary of the listed detail: each total the summary shows (debits,
// credits, an account class or a category on one side) and each summed key, with the
// detail rows behind it and their exact sum.
#include "posting/Drillback.h"

#include <QString>
#include <vector>

namespace zelvar::interface {

struct SummaryLine {
    enum class Kind { All, AccountClass, Category, Key };
    Kind kind = Kind::All;
    bool debit = false;    // the side, for all but a key
    QString accountClass;  // first character of the account; "" for no account
    int category = 0;      // index of PostingTotals::CategoryName
    SummedKey key;
    QString label;         // "Débitos", "Clase 2, créditos", "NOMINA, débitos", "Clave: cuenta 2505, ..."
    PostingAmount amount;  // what the summary shows for it, exactly
};

// The lines of the summary of the listed detail that lead to detail rows, in the order the
// summary shows them, then one per key. The dataset's current row is kept.
std::vector<SummaryLine> SummaryLines(data::TDataSet& detail);

// Whether the current row of the detail dataset counts in the line.
bool DetailMatches(const data::TDataSet& detail, const SummaryLine& line);

// "Clase 2, créditos: 3 registros del detalle suman 153.45; el resumen lleva 153.45."; for a
// key, what the grid's Clave says of it.
QString DrillbackText(const SummaryLine& line, const DetailMatch& match);
// "Clave: cuenta 2505, ....\n2 registros del detalle suman 153.45; la línea del archivo lleva 153."
QString KeyDrillbackText(const SummedRow& key, const DetailMatch& match);
// "Clave 2505,12,C,07,90: 2 registros del detalle suman 100.30.", of a key as typed.
QString TypedKeyDrillbackText(const QString& typed, const DetailMatch& match);

}  // namespace zelvar::interface
