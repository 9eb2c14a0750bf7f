/*
 * Turns named parameters into positional ones in a single pass from left to right. Each round of
 * the loop recognises what starts at the current character, copies it or replaces it by a question
 * mark, and moves past it. Quoted text and comments are copied whole, so a colon inside them is
 * not taken for a parameter.
 */
#include "data/SqlText.h"

namespace zelvar::data {

namespace {

// Letters and digits are those of Unicode, so accented letters belong to a name.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

}  // namespace

ParsedStatement ParseStatement(const QString& sql) {
    ParsedStatement out;
    out.Positional.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            // In 'O''Brien' the doubled quote is skipped as a pair and the scan ends at the last
            // quote.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A quote that is not closed takes the rest of the text.
            const qsizetype end = j < n ? j + 1 : n;
            out.Positional += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // Stops before the line break, which the next round copies as an ordinary character.
            qsizetype j = i;
            while (j < n && sql[j] != u'\n' && sql[j] != u'\r') ++j;
            out.Positional += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            out.Positional += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u':') {
            // Both colons are taken at once; otherwise the second one in "x::int" would start a
            // parameter named int.
            if (i + 1 < n && sql[i + 1] == u':') {
                out.Positional += QLatin1String("::");
                i += 2;
            } else if (i + 1 < n && IsNameChar(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && IsNameChar(sql[j])) ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                out.Occurrences.append(name);
                bool seen = false;
                // Names differ only beyond case: ":Id" and later ":ID" give two occurrences but
                // the single name Id, in its first spelling.
                for (const QString& known : out.Names)
                    if (known.compare(name, Qt::CaseInsensitive) == 0) {
                        seen = true;
                        break;
                    }
                if (!seen) out.Names.append(name);
                out.Positional += u'?';
                i = j;
            } else {
                out.Positional += c;
                ++i;
            }
        } else {
            out.Positional += c;
            ++i;
        }
    }
    return out;
}

QStringList ParameterNames(const QString& sql) {
    return ParseStatement(sql).Names;
}

}  // namespace zelvar::data
