/*
 * Converts a stored log entry into plain text plus the ranges to print in bold. It works line by
 * line, dropping the tags around a leading code and turning each line ending into a single
 * newline.
 */
#include "library/report/EntryText.h"

namespace zelvar::report {

RowText EntryText(const QString& stored) {
    static const QString kOpen = QStringLiteral("<b>");
    static const QString kClose = QStringLiteral(":</b>");
    RowText out;
    out.text.reserve(stored.size());
    qsizetype from = 0;
    while (from <= stored.size()) {
        qsizetype end = from;
        while (end < stored.size() && stored[end] != u'\r' && stored[end] != u'\n') ++end;
        const QStringView line = QStringView(stored).mid(from, end - from);
        if (line.startsWith(kOpen)) {
            const qsizetype close = line.indexOf(kClose, kOpen.size());
            if (close >= 0) {
                const QStringView code = line.mid(kOpen.size(), close - kOpen.size());
                // The start is the length of the output so far, and the extra 1 covers the colon:
                // "<b>12:</b>  Falta" gives "12:  Falta" with range (0, 3).
                out.bold.emplace_back(int(out.text.size()), int(code.size() + 1));
                out.text += code;
                out.text += u':';
                out.text += line.mid(close + kClose.size());
            } else {
                // Without the closing tag the line prints as written, "<b>" included.
                out.text += line;
            }
        } else {
            out.text += line;
        }
        if (end >= stored.size()) break;
        out.text += u'\n';
        from = end + (stored[end] == u'\r' && end + 1 < stored.size() && stored[end + 1] == u'\n' ? 2 : 1);
    }
    return out;
}

}  // namespace zelvar::report
