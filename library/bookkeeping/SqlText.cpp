/*
 * Finds keyword positions in the upper-cased copy and cuts the original text at those offsets,
 * which line up because ASCII upper-casing keeps the length.
 */
#include "library/bookkeeping/SqlText.h"

#include "util/Format.h"
#include "util/Text.h"

namespace zelvar::bookkeeping {

QString SentenciaWhere(const QString& commandText) {
    const QString upper = util::UpperCaseAscii(commandText);
    const qsizetype where = upper.indexOf(QLatin1String("WHERE"));
    if (where < 0) return {};
    qsizetype end = commandText.size();  // exclusive
    const qsizetype groupBy = upper.indexOf(QLatin1String("GROUP BY"));
    if (groupBy >= 0) end = groupBy;
    // ORDER BY wins over GROUP BY, so a clause followed by both keeps its GROUP BY.
    const qsizetype orderBy = upper.indexOf(QLatin1String("ORDER BY"));
    if (orderBy >= 0) end = orderBy;
    // In "SELECT A FROM T WHERE B = 1 ORDER BY A" where is 16 and end is 28, so the result is
    // "WHERE B = 1 ", trailing blank included.
    if (end <= where) return {};
    return commandText.mid(where, end - where);
}

QStringList StatementWithOrder(const QStringList& sqlLines, const QString& pStFiltro) {
    QStringList result = sqlLines;
    const QString text = util::JoinCrLf(sqlLines);
    const qsizetype orderBy = util::UpperCaseAscii(text).indexOf(QLatin1String("ORDER BY"));
    // A cut statement comes back as one string; without ORDER BY the lines stay separate.
    if (orderBy >= 0) result = QStringList{text.left(orderBy)};
    if (!util::Trim(pStFiltro).isEmpty()) result << QStringLiteral(" ORDER BY ") + pStFiltro;
    return result;
}

}  // namespace zelvar::bookkeeping
