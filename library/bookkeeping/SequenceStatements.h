#pragma once
// Statement texts of the sequence numbers kept in GN_CORMT.
#include <QString>

namespace zelvar::bookkeeping {

// Letters, digits and underscores, not starting with a digit: the only names that may be
// placed into the maximum statement as text.
bool IsPlainIdentifier(const QString& name);

// Raises util::EDatabaseError naming what is wrong unless both are plain identifiers.
void CheckSequenceTarget(const QString& table, const QString& column);

QString ReadSequenceSql();
QString MaximumSql(const QString& table, const QString& column);
QString InsertSequenceSql();
QString UpdateSequenceSql();

}  // namespace zelvar::bookkeeping
