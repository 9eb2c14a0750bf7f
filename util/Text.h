#pragma once
// Fixed-width text fields and splitting a phrase into words.
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace zelvar::util {

using TArrayPalabras = QStringList;  // indexed from 0, one word per element

// Fits pStCadena into pSmLongitud characters. Too long: 'D' keeps the left part, 'I' the
// right part. Too short: 'D' fills on the left (right-justified), 'I' on the right.
// Any other letter (lower case included) gives the empty text.
QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento, QChar pChRelleno,
                         QChar pChJustificacion);

// The lines as one text, each followed by CR LF: how statement texts are held.
QString JoinCrLf(const QStringList& lines);

// Words separated by blanks (U+0020 only); a word of control characters only is dropped,
// other words are kept as written.
TArrayPalabras SepararPalabras(const QString& pStFrase);

}  // namespace zelvar::util
