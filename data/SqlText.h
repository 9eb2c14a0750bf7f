#pragma once
// Reading parameters out of statement text.
#include <QString>
#include <QStringList>

namespace zelvar::data {

struct ParsedStatement {
    QString Positional;       // the text with every :NAME replaced by ?
    QStringList Occurrences;  // parameter name of each ?, in order
    QStringList Names;        // distinct names in order of first appearance
};

// Parameters are ":NAME" (letters, digits, '_', '$', '#') outside quoted text and
// comments; "::" (a PostgreSQL cast) and a ':' followed by no name character are kept.
ParsedStatement ParseStatement(const QString& sql);
QStringList ParameterNames(const QString& sql);

}  // namespace zelvar::data
