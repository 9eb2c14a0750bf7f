#include "module/StartupParameters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace zelvar::module {
namespace {

struct ParseCase {
    const char* name;
    QString text;
    QStringList params;
    QString condition;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseStartupParametersTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStartupParametersTest, GivesTheListAndTheCondition) {
    const ParseCase& c = GetParam();
    const StartupParameters parsed = ParseStartupParameters(c.text);
    EXPECT_EQ(parsed.params, c.params);
    EXPECT_EQ(parsed.condition, c.condition);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseStartupParametersTest,
    ::testing::Values(
        ParseCase{"QuotedTokenKeepsInnerBlank", "a \"b c\" and1", {"a", "b c"}, "and1"},
        ParseCase{"NoConditionLeavesItEmpty", "x y", {"x", "y"}, ""},
        ParseCase{"FirstOfTwoConditionsWins", "AND1 x and2", {"x"}, "AND1"},
        ParseCase{"ConditionInAnyCase", "p aNd.COD_CUEN='1' q", {"p", "q"}, "aNd.COD_CUEN='1'"},
        ParseCase{"QuotedConditionKeepsItsBlanks", "\"AND COD_CUEN = '250505'\" y", {"y"}, "AND COD_CUEN = '250505'"},
        ParseCase{"SeveralBlanksMakeNoEmptyEntries", "a     b   c", {"a", "b", "c"}, ""},
        ParseCase{"LeadingBlanksMakeNoEmptyEntry", "   a b", {"a", "b"}, ""},
        ParseCase{"TrailingControlCharactersIgnored", "a b\r\n", {"a", "b"}, ""},
        ParseCase{"DuplicatesKept", "a a", {"a", "a"}, ""},
        ParseCase{"QuotedTextIsTrimmed", "\"  b c  \"", {"b c"}, ""},
        ParseCase{"TokenRightAfterClosingQuote", "\"a b\"c", {"a b", "c"}, ""},
        ParseCase{"EmptyQuotedTokenIsAnEntry", "a \"\" b", {"a", "", "b"}, ""},
        ParseCase{"UnclosedQuoteTakesTheRest", "a \"b c  d", {"a", "b c  d"}, ""},
        ParseCase{"UnclosedQuoteAtTheEnd", "a \"", {"a", ""}, ""},
        ParseCase{"QuoteInsideTokenIsACharacter", "ab\"c d", {"ab\"c", "d"}, ""},
        ParseCase{"QuoteEndingTheLastToken", "x y\"", {"x", "y\""}, ""},
        ParseCase{"OnlyAConditionLeavesAnEmptyList", "and1", {}, "and1"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Texts of the characters that steer the parser; whatever they hold, parsing ends and the
// entries obey the rules. Without quotes the result is a plain split at blanks.
TEST(ParseStartupParametersRandom, AlwaysEndsAndKeepsTheRules) {
    const QString alphabet = QStringLiteral("aAnNdD  \"\t\x01x");
    QRandomGenerator random(20261224);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random.bounded(40));
        for (int i = 0; i < length; ++i) text.append(alphabet.at(int(random.bounded(alphabet.size()))));

        const StartupParameters parsed = ParseStartupParameters(text);
        for (const QString& entry : parsed.params) {
            EXPECT_FALSE(entry.toUpper().startsWith(QLatin1String("AND"))) << text.toStdString();
            if (!entry.isEmpty()) {
                EXPECT_GT(entry.front(), u' ') << text.toStdString();
                EXPECT_GT(entry.back(), u' ') << text.toStdString();
            }
        }
        if (!text.contains(u'"')) {
            QStringList expected;
            QString condition;
            for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
                QString entry = piece;
                while (!entry.isEmpty() && entry.front() <= u' ') entry.remove(0, 1);
                while (!entry.isEmpty() && entry.back() <= u' ') entry.chop(1);
                if (entry.isEmpty()) continue;
                if (entry.toUpper().startsWith(QLatin1String("AND"))) {
                    if (condition.isEmpty()) condition = entry;
                } else {
                    expected.append(entry);
                }
            }
            ASSERT_EQ(parsed.params, expected) << text.toStdString();
            ASSERT_EQ(parsed.condition, condition) << text.toStdString();
        }
    }
}

TEST(HasStartupParameters, OnlyBlanksAndControlCharactersCountAsNone) {
    EXPECT_FALSE(HasStartupParameters(QString()));
    EXPECT_FALSE(HasStartupParameters(QStringLiteral("   ")));
    EXPECT_FALSE(HasStartupParameters(QStringLiteral(" \t\r\n ")));
    EXPECT_TRUE(HasStartupParameters(QStringLiteral("  x ")));
}

TEST(SplitClientVersion, SplitsAtTheFirstSemicolonOnly) {
    const ClientVersion two = SplitClientVersion(QStringLiteral("7.2.1;24/12/2026;x"));
    EXPECT_EQ(two.version, QStringLiteral("7.2.1"));
    EXPECT_EQ(two.date, QStringLiteral("24/12/2026;x"));

    const ClientVersion none = SplitClientVersion(QStringLiteral("7.2.1"));
    EXPECT_EQ(none.version, QStringLiteral("7.2.1"));
    EXPECT_EQ(none.date, QString());

    const ClientVersion empty = SplitClientVersion(QString());
    EXPECT_TRUE(empty.version.isEmpty());
    EXPECT_TRUE(empty.date.isEmpty());
}

}  // namespace
}  // namespace zelvar::module
