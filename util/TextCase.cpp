// Trimming and ASCII case as the platform does them.
#include "util/Format.h"
#include "util/PlatformDetail.h"

namespace zelvar::util {

QString Trim(const QString& text) {
    // Everything up to U+0020 counts as blank, so tabs and line ends go too, while a no-break
    // space (U+00A0) stays.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= u' ') ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ') --end;
    // Text of blanks alone leaves begin equal to end and comes out empty.
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

QString TrimLeft(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && text[begin].unicode() <= u' ') ++begin;
    return begin == 0 ? text : text.mid(begin);
}

QString TrimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= u' ') --end;
    return end == text.size() ? text : text.left(end);
}

QString UpperCaseAscii(const QString& text) {
    QString result = text;
    // Works on single UTF-16 units, so the length stays the same. Writing through the loop
    // detaches the copy and leaves the argument untouched.
    for (QChar& c : result) c = QChar(detail::ToUpperAscii(c.unicode()));
    return result;
}

QString LowerCaseAscii(const QString& text) {
    QString result = text;
    for (QChar& c : result) c = QChar(detail::ToLowerAscii(c.unicode()));
    return result;
}

}  // namespace zelvar::util
