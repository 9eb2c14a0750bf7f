#include "module/StartupParameters.h"

#include "util/Format.h"

namespace zelvar::module {

bool HasStartupParameters(const QString& text) {
    return !util::Trim(text).isEmpty();
}

StartupParameters ParseStartupParameters(const QString& text) {
    StartupParameters result;
    QStringList tokens;
    // Each pass takes one token from the front of the rest of the text (from pos on) and
    // moves pos past it, so the loop ends. A token is a prefix of the rest, so "the token
    // trimmed equals the rest trimmed" is "the token reaches the last non-blank".
    const QStringView all(text);
    qsizetype last = all.size() - 1;
    while (last >= 0 && all[last] <= u' ') --last;
    const auto skipBlanks = [&](qsizetype p) {
        while (p < all.size() && all[p] <= u' ') ++p;
        return p;
    };
    qsizetype pos = 0;  // not trimmed at first: leading blanks end an empty first token
    while (pos <= last) {
        qsizetype end = pos;
        bool significant = false;  // the token holds more than control characters
        bool quoted = false;
        for (; end < all.size(); ++end) {
            const QChar c = all[end];
            if (c == u' ') break;
            if (c == u'"' && !significant) {
                // Quoted token: up to the closing quote, or to the end when there is none.
                const qsizetype close = all.indexOf(u'"', end + 1);
                const qsizetype stop = close < 0 ? all.size() : close;
                tokens.append(util::Trim(all.mid(end + 1, stop - end - 1).toString()));
                pos = close < 0 ? all.size() : skipBlanks(close + 1);
                quoted = true;
                break;
            }
            if (c > u' ') significant = true;
            if (end >= last) {  // the last token of the text
                ++end;
                break;
            }
        }
        if (quoted) continue;
        const QString entry = util::Trim(all.mid(pos, end - pos).toString());
        if (!entry.isEmpty()) tokens.append(entry);
        pos = skipBlanks(end);
    }

    // From the last entry to the first, so that the one nearest the front wins.
    for (qsizetype k = tokens.size() - 1; k >= 0; --k) {
        if (util::UpperCaseAscii(tokens.at(k)).startsWith(QLatin1String("AND"))) {
            result.condition = tokens.at(k);
            tokens.removeAt(k);
        }
    }
    result.params = std::move(tokens);
    return result;
}

ClientVersion SplitClientVersion(const QString& text) {
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon < 0) return {text, {}};
    return {text.left(semicolon), text.mid(semicolon + 1)};
}

}  // namespace zelvar::module
