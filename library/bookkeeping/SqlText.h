#pragma once
// Text helpers on statements: the WHERE clause of a command text, and a statement with its
// sort order replaced. Keywords are searched on an ASCII upper-cased copy; results are cut
// from the text as written.
#include <QString>
#include <QStringList>

namespace zelvar::bookkeeping {

// From the first "WHERE" up to the character before "ORDER BY" (or else "GROUP BY"), or to
// the end of the text. Plain substring matches; empty when there is no WHERE or a bounding
// keyword stands before it.
QString SentenciaWhere(const QString& commandText);

// The statement lines after a sort change: everything from the first "ORDER BY" of the joined
// text (each line ended by CR LF) is dropped, and " ORDER BY " + pStFiltro is added unless
// pStFiltro is blank.
QStringList StatementWithOrder(const QStringList& sqlLines, const QString& pStFiltro);

}  // namespace zelvar::bookkeeping
