// The run summary's exact arithmetic, its totals and texts, the reversal of lines and the
// drill-back key.
#include "interface/RunSummary.h"
#include "posting/Drillback.h"
#include "posting/Reversal.h"

#include "posting/SummaryText.h"
#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvar::interface {
namespace {

// One value as the database may deliver it, with both readings expected from it: the exact text
// and the whole amount after rounding.
struct AmountCase {
    const char* name;
    util::Variant value;
    const char* text;
    qint64 whole;
};

class PostingAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(PostingAmountTest, ReadsTheDeliveredValueExactly) {
    const AmountCase& c = GetParam();
    const PostingAmount amount = PostingAmount::FromVariant(c.value);
    EXPECT_EQ(amount.ToText().toStdString(), c.text);
    EXPECT_EQ(amount.RoundedWhole(), c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, PostingAmountTest,
    ::testing::Values(AmountCase{"Null", util::Variant::Null(), "0.00", 0},
                      AmountCase{"DoubleCents", util::Variant(0.1 + 0.2), "0.30000000000000004", 0},
                      AmountCase{"DoubleOfASum", util::Variant(153.4), "153.40", 153},
                      AmountCase{"DoubleHalfAwayFromZero", util::Variant(-2.5), "-2.50", -3},
                      AmountCase{"LargeDouble", util::Variant(3573715114860.21), "3573715114860.21", 3573715114860},
                      AmountCase{"DecimalText", util::Variant(QStringLiteral(" -0.005 ")), "-0.005", -0},
                      AmountCase{"TextHalf", util::Variant(QStringLiteral("+0.50")), "0.50", 1},
                      AmountCase{"Integer", util::Variant(int64_t(42)), "42.00", 42}),
    [](const ::testing::TestParamInfo<AmountCase>& info) { return std::string(info.param.name); });

// A comma is not accepted as a decimal separator, and the error quotes the text and names the
// field.
TEST(PostingAmountTest, TextThatIsNoNumberIsAConversionError) {
    EXPECT_THROW(PostingAmount::FromVariant(util::Variant(QStringLiteral("12,5"))), util::EConvertError);
    // Converted a second time because EXPECT_THROW checks the exception's type but not its
    // message.
    EXPECT_EQ(testing::MessageOf<util::EConvertError>(
                  [] { (void)PostingAmount::FromVariant(util::Variant(QStringLiteral("12,5"))); }),
              QStringLiteral("El valor \"12,5\" no es válido para el campo VAL_TRAN."));
    // Parse reports failure through its result, where FromVariant throws. A lone point has no
    // digits and is no number.
    EXPECT_FALSE(PostingAmount::Parse(u"."));
    EXPECT_EQ(PostingAmount::FromWhole(-1234567).ToDisplay(util::TFormatSettings{}).toStdString(), "-1,234,567.00");
}

// Fills the four fields these tests set and leaves the others at their defaults. The amount is a
// Variant, so callers can pass a plain double.
SummedRow Row(int ipro, const char* account, const char* nature, util::Variant amount) {
    SummedRow row;
    row.COD_IPRO = ipro;
    row.COD_CUEN = QString::fromLatin1(account);
    row.NAT_TRAN = QString::fromLatin1(nature);
    row.VAL_TRAN = std::move(amount);
    return row;
}

// The debits add up to 17927785545011.13 and so do the two credits. Near 1.8e13 neighbouring
// doubles are about 0.004 apart, so each addition in a double can lose a fraction of a cent, and
// the naive sum ends at least half a cent off.
TEST(PostingTotalsTest, TotalsAreExactWhereDoublesDriftByACent) {
    PostingTotals totals;
    double naive = 0;
    for (const double d : {3573715114860.21, 9234541294878.53, 1658283033792.63, 3461246101479.76}) {
        totals.Add(Row(1, "5105", "D", d));
        naive += d;
    }
    for (const double c : {8963892772505.56, 8963892772505.57}) {
        totals.Add(Row(1, "2505", "C", c));
        naive -= c;
    }
    EXPECT_LE(naive, -0.005);  // what a float total would report
    EXPECT_TRUE(totals.Balanced());
    EXPECT_EQ(totals.Debits().ToText().toStdString(), "17927785545011.13");
}

// Exact debits are 0.50 + 0.50 = 1.00 and exact credits 1.00 + 0.25 = 1.25, hence -0.25. The file
// holds each line rounded on its own: 1 + 1 - 1 - 0 = 1. The rounding difference is the gap
// between the two, 1 - (-0.25) = 1.25.
TEST(PostingTotalsTest, GroupsByAccountClassAndCategoryAndMeasuresTheRounding) {
    PostingTotals totals;
    totals.Add(Row(1, "510506", "D", 0.5));
    totals.Add(Row(2, "510569", "D", 0.5));
    totals.Add(Row(1, "250505", "C", 1.0));
    totals.Add(Row(4, " 7205", "d", 0.25));  // lower-case nature is a credit, as in the file

    EXPECT_EQ(totals.Lines(), 4);
    EXPECT_EQ(totals.Difference().ToText().toStdString(), "-0.25");
    EXPECT_EQ(totals.FileDifference(), 1 + 1 - 1 - 0);
    EXPECT_EQ(totals.RoundingDifference().ToText().toStdString(), "1.25");
    // The class is the first character of the account without its leading blanks, so " 7205" falls
    // in class 7 beside 5 and 2.
    ASSERT_EQ(totals.ByAccountClass().size(), 3u);
    EXPECT_EQ(totals.ByAccountClass().at(QStringLiteral("5")).debits.ToText().toStdString(), "1.00");
    EXPECT_EQ(totals.ByAccountClass().at(QStringLiteral("7")).credits.ToText().toStdString(), "0.25");
    // The index is COD_IPRO less one: the two rows with 1 land in slot 0, the row with 2 in slot 1
    // and the row with 4 in slot 3.
    EXPECT_EQ(totals.ByCategory()[0].lines, 2);  // NOMINA
    EXPECT_EQ(totals.ByCategory()[1].debits.ToText().toStdString(), "0.50");
    EXPECT_EQ(totals.ByCategory()[3].credits.ToText().toStdString(), "0.25");  // no category

    // Merging into empty totals and then once more must add up every figure: 4 + 4 lines, a file
    // difference of 1 + 1, and 1.00 + 1.00 of credits in class 2.
    PostingTotals merged;
    merged.Merge(totals);
    merged.Merge(totals);
    EXPECT_EQ(merged.Lines(), 8);
    EXPECT_EQ(merged.FileDifference(), 2);
    EXPECT_EQ(merged.ByAccountClass().at(QStringLiteral("2")).credits.ToText().toStdString(), "2.00");

    RunSummary run;
    run.rows = 4;
    run.totals = totals;
    const QStringList text = SummaryText(run);
    EXPECT_TRUE(text.join(u'\n').contains(QStringLiteral("Diferencia de redondeo del archivo: 1.25")))
        << text.join(u'\n').toStdString();
    EXPECT_EQ(UnbalancedText(totals).toStdString(), "Los débitos y los créditos no cuadran: diferencia -0.25.");
    const QJsonObject json =
        QJsonDocument::fromJson(SummaryJson(run, {1, QStringLiteral("30/04/2024"), false, true})).object();
    EXPECT_FALSE(json.value(QStringLiteral("balanced")).toBool());
    EXPECT_EQ(json.value(QStringLiteral("byCategory")).toArray().size(), 3);
}

TEST(RunSummaryTest, DateWithoutRowsSaysSo) {
    EXPECT_EQ(SummaryText(RunSummary{}).join(u' ').toStdString(), "Resumen: 0 líneas; débitos 0.00, créditos 0.00.");
    EXPECT_EQ(NoRowsText(QStringLiteral("30/04/2024"), 2).toStdString(),
              "No hay registros del detalle contable del 30/04/2024 (empresa 2): el archivo queda vacío.");
}

// The nature is the sixth field, found by position and not by value: the second line also has a 1
// as its account, which must stay. Empty fields keep their separators, so the line has the same
// number of fields afterwards.
TEST(ReversalTest, SwapsOnlyTheNature) {
    EXPECT_EQ(ReversedLines({QStringLiteral("2024041|2505|0012|90|NOMINA|2|153||||0|0|N|07|Q"),
                             QStringLiteral("2024043|1|||PROVISIONES|1|||||0|0|N|00|")}),
              QStringList({QStringLiteral("2024041|2505|0012|90|NOMINA|1|153||||0|0|N|07|Q"),
                           QStringLiteral("2024043|1|||PROVISIONES|2|||||0|0|N|00|")}));
    // A nature other than 1 or 2 has no opposite, and a line without the expected fields has no
    // nature to swap. Both are refused instead of being passed through.
    EXPECT_THROW(ReversedLines({QStringLiteral("2024041|2505|0012|90|NOMINA|3|153||||0|0|N|07|Q")}),
                 util::EConvertError);
    EXPECT_THROW(ReversedLines({QStringLiteral("earlier")}), util::EConvertError);
    EXPECT_EQ(ReversalPath(QStringLiteral("/w/ZNmIncos30042024.txt")).toStdString(), "/w/ZNmIncos30042024_REVERSA.txt");
}

// The parts are account, cost centre, nature, additional and a last one, separated by commas.
// Blanks are dropped and short numbers padded to the file's width: 12 becomes "0012" and 7 becomes
// "07".
TEST(DrillbackTest, KeyReadsAsTheFileShowsIt) {
    const FileKey key = ParseFileKey(QStringLiteral("2505, 12 ,C,7,90"));
    EXPECT_EQ(key.account.toStdString(), "2505");
    EXPECT_EQ(key.costCentre.toStdString(), "0012");
    EXPECT_FALSE(key.debit);
    EXPECT_EQ(key.additional.toStdString(), "07");
    // The nature may be given as a letter or as the file's digit, where 1 is a debit.
    EXPECT_TRUE(ParseFileKey(QStringLiteral("5105,,1,,")).debit);
    // Cost centre 0 means none, so it reads as empty and not as "0000".
    EXPECT_TRUE(ParseFileKey(QStringLiteral("5105,0,D,,")).costCentre.isEmpty());
    // In turn: one part too few, a cost centre that is no number, and an unknown nature.
    for (const char* bad : {"2505,12,C,7", "2505,x,C,7,90", "2505,12,X,7,90"})
        EXPECT_THROW(ParseFileKey(QString::fromLatin1(bad)), util::EConvertError) << bad;
}

}  // namespace
}  // namespace zelvar::interface
