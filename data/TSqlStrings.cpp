/*
 * Holds statement text as lines and calls the change callback after each modification, once the
 * new lines are in place.
 */
#include "data/TSqlStrings.h"

#include "data/DataErrors.h"
#include "util/Text.h"

namespace zelvar::data {

TSqlStrings& TSqlStrings::operator=(const QStringList& lines) {
    m_lines = lines;
    Changed();
    return *this;
}

void TSqlStrings::Clear() {
    m_lines.clear();
    Changed();
}

void TSqlStrings::Add(const QString& line) {
    m_lines.append(line);
    Changed();
}

const QString& TSqlStrings::operator[](int index) const {
    if (index < 0 || index >= m_lines.size()) detail::ThrowListIndex(index);
    return m_lines[index];
}

QString TSqlStrings::Text() const {
    return util::JoinCrLf(m_lines);
}

void TSqlStrings::SetText(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break, so "A\r\nB" gives two lines, while "A\n\nB" gives three
            // with an empty one between.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    // Text ending in a break adds no empty last line, which matches what Text produces.
    if (start < n) lines.append(text.mid(start));
    m_lines = lines;
    Changed();
}

void TSqlStrings::Changed() {
    if (m_onChange) m_onChange();
}

}  // namespace zelvar::data
