/*
 * Tests two functions that work on statement text alone, without parsing SQL. SentenciaWhere cuts
 * out the text from the first WHERE up to ORDER BY, or up to GROUP BY if there is no ORDER BY, or
 * else to the end. StatementWithOrder drops everything from ORDER BY on and appends the new sort
 * as a line of its own. Both ignore the case of the keywords.
 */
#include "library/bookkeeping/SqlText.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::bookkeeping {
namespace {

struct WhereCase {
    const char* name;
    const char16_t* commandText;
    const char16_t* expected;
};

class SentenciaWhereTest : public ::testing::TestWithParam<WhereCase> {};

TEST_P(SentenciaWhereTest, CutsTheClause) {
    EXPECT_EQ(SentenciaWhere(QString::fromUtf16(GetParam().commandText)), QString::fromUtf16(GetParam().expected));
}

// Several rows record the limits of a plain text search. NOWHERE contains WHERE, so the cut starts
// inside that name; two blanks in GROUP  BY hide the keyword; and an ORDER BY in a subquery ahead
// of the WHERE yields an empty result.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, SentenciaWhereTest,
    ::testing::Values(
        WhereCase{"NoWhere", u"SELECT A FROM T ORDER BY A", u""}, WhereCase{"EmptyText", u"", u""},
        WhereCase{"LowerCaseKeptAsWritten", u"select a from t where a = 1", u"where a = 1"},
        WhereCase{"BeforeOrderBy", u"SELECT A FROM T WHERE X = 1 ORDER BY Y", u"WHERE X = 1 "},
        WhereCase{"OrderByOverridesGroupBy", u"SELECT A FROM T WHERE X = 1 GROUP BY Y ORDER BY Y",
                  u"WHERE X = 1 GROUP BY Y "},
        WhereCase{"BeforeGroupBy", u"SELECT A FROM T WHERE X = 1 GROUP BY Y", u"WHERE X = 1 "},
        WhereCase{"ToTheEndWithFinalLineBreak", u"SELECT A\r\n FROM T\r\n WHERE X = 1\r\n   AND Y = :P\r\n",
                  u"WHERE X = 1\r\n   AND Y = :P\r\n"},
        WhereCase{"InsideLongerName", u"SELECT NOWHERE FROM T WHERE X = 1", u"WHERE FROM T WHERE X = 1"},
        WhereCase{"GroupByWithTwoBlanksIsNoBound", u"SELECT A FROM T WHERE X = 1 GROUP  BY A",
                  u"WHERE X = 1 GROUP  BY A"},
        WhereCase{"BoundBeforeWhereGivesEmpty", u"SELECT A FROM (SELECT A FROM U ORDER BY A) T WHERE X = 1", u""},
        WhereCase{"OnlyAsciiFolded", u"SELECT A FROM T wHeRe ñ = 1 order by A", u"wHeRe ñ = 1 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SentenciaWhereTest, InterfaceDetailQueryKeepsEveryCondition) {
    const QString text = QStringLiteral(
        "SELECT A.NRO_CONT, A.COD_EMPL\r\n"
        "  FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D\r\n"
        " WHERE A.COD_EMPR = C.COD_EMPR\r\n"
        "   AND D.COD_TNOM = A.CAM_RELA\r\n"
        "   AND A.FEC_PROC = :PDTFEC_PROC\r\n");
    EXPECT_EQ(SentenciaWhere(text), QStringLiteral("WHERE A.COD_EMPR = C.COD_EMPR\r\n"
                                                   "   AND D.COD_TNOM = A.CAM_RELA\r\n"
                                                   "   AND A.FEC_PROC = :PDTFEC_PROC\r\n"));
}

TEST(StatementWithOrderTest, BlankOrderRemovesTheSortAndKeepsTheBlankBeforeIt) {
    const QStringList sql = {QStringLiteral("SELECT A FROM T"), QStringLiteral(" ORDER BY A"),
                             QStringLiteral("-- tail")};
    // The "-- tail" line goes too, since it follows the sort. What remains is joined into a single
    // string that keeps the blank before ORDER BY.
    EXPECT_EQ(StatementWithOrder(sql, QStringLiteral("  \t ")), QStringList{QStringLiteral("SELECT A FROM T\r\n ")});
}

TEST(StatementWithOrderTest, NewOrderReplacesTheOldOne) {
    const QStringList sql = {QStringLiteral("SELECT A FROM T order by A")};
    // The lower-case sort is found, and the text before it keeps its final blank.
    EXPECT_EQ(StatementWithOrder(sql, QStringLiteral("B DESC")),
              (QStringList{QStringLiteral("SELECT A FROM T "), QStringLiteral(" ORDER BY B DESC")}));
}

TEST(StatementWithOrderTest, StatementWithoutOrderGainsOneLineWithTheFilterUntrimmed) {
    const QStringList sql = {QStringLiteral("SELECT COD_EMPL"), QStringLiteral("FROM BI_EMPLE")};
    // With no sort to cut, the original lines stay separate, and the blank after DESC is carried
    // over.
    EXPECT_EQ(StatementWithOrder(sql, QStringLiteral("COD_EMPL DESC ")),
              (QStringList{QStringLiteral("SELECT COD_EMPL"), QStringLiteral("FROM BI_EMPLE"),
                           QStringLiteral(" ORDER BY COD_EMPL DESC ")}));
    EXPECT_EQ(StatementWithOrder(sql, QString()), sql);
}

}  // namespace
}  // namespace zelvar::bookkeeping
