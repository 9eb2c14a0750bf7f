/*
 * Builds CR LF text from lines, fits a string to an exact width by cutting or padding one side,
 * and cuts a phrase into words; the functions share no state and do not call each other.
 */
#include "util/Text.h"

#include <algorithm>

namespace zelvar::util {

QString JoinCrLf(const QStringList& lines) {
    qsizetype size = 0;
    for (const QString& line : lines) size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento, QChar pChRelleno,
                         QChar pChJustificacion) {
    const qsizetype length = pStCadena.size();
    // A negative length counts as 0 from here on, because QString::left and right return the whole
    // text when given a negative count.
    const qsizetype width = std::max<qsizetype>(pSmLongitud, 0);
    if (length == pSmLongitud) return pStCadena;
    if (length > pSmLongitud) {
        if (pChTruncamiento == u'D') return pStCadena.left(width);
        if (pChTruncamiento == u'I') return pStCadena.right(width);
        return QString();
    }
    const QString fill(width - length, pChRelleno);
    if (pChJustificacion == u'D') return fill + pStCadena;
    if (pChJustificacion == u'I') return pStCadena + fill;
    return QString();
}

TArrayPalabras SepararPalabras(const QString& pStFrase) {
    TArrayPalabras words;
    qsizetype wordStart = 0;
    bool hasVisible = false;  // the word is not blank or control characters only
    const qsizetype length = pStFrase.size();
    // Runs one step past the last character so that the end of the phrase closes the final word as
    // a blank does. The end test comes first and keeps pStFrase[i] in range.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i == length || pStFrase[i] == u' ') {
            if (hasVisible) words.append(pStFrase.mid(wordStart, i - wordStart));
            wordStart = i + 1;
            hasVisible = false;
        } else if (pStFrase[i].unicode() > 0x20) {
            hasVisible = true;
        }
    }
    return words;
}

}  // namespace zelvar::util
