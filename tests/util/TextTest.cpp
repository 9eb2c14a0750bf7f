/*
 * Tests two text helpers with tables: CorregirLongitud, which brings a text to a fixed width, and
 * SepararPalabras, which splits a phrase into words. Both tables include degenerate input such as
 * blank phrases and widths of zero or less, and the results are compared as UTF-8.
 */
#include "util/Text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelvar::util;

TEST(CorregirLongitud, CutsOrFillsToTheWidth) {
    struct Case {
        int16_t width;
        const char* text;
        char16_t truncation, fill, justification;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // The interface file's month, cost-centre and additional-code fields.
        {2, "7", u'D', u'0', u'D', "07"},
        {2, "12", u'D', u'0', u'D', "12"},
        {2, "123", u'D', u'0', u'D', "12"},
        {4, "7", u'D', u'0', u'D', "0007"},
        {4, "12", u'D', u'0', u'D', "0012"},
        {4, "123", u'D', u'0', u'D', "0123"},
        {4, "12345", u'D', u'0', u'D', "1234"},
        {2, "", u'D', u'0', u'D', "00"},
        {2, "123", u'I', u'0', u'D', "23"},
        {5, "ab", u'D', u'*', u'I', "ab***"},
        {3, "", u'D', u'0', u'D', "000"},
        // Other letters, lower case included, give nothing.
        {2, "123", u'X', u'0', u'D', ""},
        {2, "123", u'd', u'0', u'D', ""},
        {5, "ab", u'D', u'0', u'i', ""},
        {5, "ab", u'D', u'0', u' ', ""},
        // A text of exactly the width is kept whatever the letters.
        {3, "abc", u'x', u'0', u'y', "abc"},
        {0, "", u'x', u'0', u'y', ""},
        // No width left for a non-empty text.
        {0, "abc", u'D', u'0', u'D', ""},
        {-2, "abc", u'I', u'0', u'D', ""},
        {-2, "", u'D', u'0', u'D', ""},
        {6, "año", u'D', u' ', u'I', "año   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " '" << c.text << "' " << char(c.truncation) << char(c.fill)
                                        << char(c.justification));
        // Decoding first makes the width count characters and not bytes: "año" is three characters
        // but four UTF-8 bytes, so width 6 adds three blanks.
        EXPECT_EQ(CorregirLongitud(c.width, QString::fromUtf8(c.text), QChar(c.truncation), QChar(c.fill),
                                   QChar(c.justification))
                      .toStdString(),
                  c.expected);
    }
}

// The blank is the separator; a tab stays inside its word, so "uno\tdos" is one word. Runs of
// blanks and blanks at either end yield no empty words.
TEST(SepararPalabras, SplitsOnBlanksOnly) {
    struct Case {
        QString phrase;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("  uno   dos "), {QStringLiteral("uno"), QStringLiteral("dos")}},
        {QString(), {}},
        {QStringLiteral("    "), {}},
        {QStringLiteral("uno\tdos"), {QStringLiteral("uno\tdos")}},
        {QStringLiteral("uno \tdos\t "), {QStringLiteral("uno"), QStringLiteral("\tdos\t")}},
        {QStringLiteral("a \t\r b"), {QStringLiteral("a"), QStringLiteral("b")}},  // control characters only: dropped
        {QStringLiteral("única"), {QStringLiteral("única")}},
        {QStringLiteral("x y z"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
    };
    for (const Case& c : cases) {
        const TArrayPalabras words = SepararPalabras(c.phrase);
        EXPECT_EQ(words.join(u'|').toStdString(), c.expected.join(u'|').toStdString()) << c.phrase.toStdString();
        // Checked as well because joining hides some differences: an empty list and a list holding
        // one empty word join to the same text.
        EXPECT_EQ(words.size(), c.expected.size()) << c.phrase.toStdString();
    }
}

// 40000 exceeds 32767, the largest signed 16-bit value, so a 16-bit position or length would wrap
// before reaching the second word.
TEST(SepararPalabras, HandlesPhrasesLongerThanSixteenBits) {
    const QString phrase = QString(40000, u'a') + QStringLiteral(" fin");
    const TArrayPalabras words = SepararPalabras(phrase);
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0].size(), 40000);
    EXPECT_EQ(words[1].toStdString(), "fin");
}
