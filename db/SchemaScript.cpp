/*
 * Cuts a script into executable statements line by line. Lines gather in a pending list until an
 * end marker is met, and the first line of each statement decides which marker counts: a closing
 * semicolon for plain SQL, "END;" or "/" for a block.
 */
#include "db/SchemaScript.h"

#include <QRegularExpression>

namespace zelvar::db {

namespace {

bool StartsBlock(const QString& firstLine) {
    static const QRegularExpression block(QStringLiteral(R"(^(CREATE\s+(OR\s+REPLACE\s+)?TRIGGER|BEGIN|DECLARE)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return block.match(firstLine).hasMatch();
}

}  // namespace

QStringList SplitSqlScript(const QString& script, bool blockEndsWithSlash) {
    QStringList statements;
    QStringList current;
    bool inBlock = false;

    const auto flush = [&](bool dropSemicolon) {
        QString text = current.join(QLatin1Char('\n')).trimmed();
        // Blocks pass false here, since the semicolon after END is part of their syntax.
        if (dropSemicolon && text.endsWith(QLatin1Char(';'))) text.chop(1);
        if (!text.trimmed().isEmpty()) statements.append(text.trimmed());
        current.clear();
        inBlock = false;
    };

    for (const QString& rawLine : script.split(QLatin1Char('\n'))) {
        // Trailing white space includes the '\r' of Windows line ends, which would otherwise hide
        // a final ';'.
        QString line = rawLine;
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--"))) continue;
        // Blank lines are skipped only between statements; inside one they are kept.
        if (current.isEmpty()) {
            if (trimmed.isEmpty()) continue;
            inBlock = StartsBlock(trimmed);
        }
        if (inBlock) {
            if (blockEndsWithSlash && trimmed == QLatin1String("/")) {
                flush(false);
                continue;
            }
            current.append(line);
            // The whole line must match, so "END IF;" or "END LOOP;" does not close the block.
            if (!blockEndsWithSlash && trimmed.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0) flush(false);
            continue;
        }
        current.append(line);
        if (trimmed.endsWith(QLatin1Char(';'))) flush(true);
    }
    // Takes a last statement that has no end marker; with nothing pending it adds nothing.
    flush(!inBlock);
    return statements;
}

}  // namespace zelvar::db
