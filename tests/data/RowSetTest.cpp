// Column storage: texts interned while they repeat and moved to the arena when distinct.
#include "data/RowSet.h"
#include "tests/data/DataTestHelpers.h"

#include <algorithm>

namespace zelvar::testing {
namespace {

using data::Column;
using data::StorageKind;

// Fills a column past the point where texts stop being shared, then edits, erases and nulls rows,
// checking that each change reaches only its own row.
TEST(ColumnStorage, DistinctTextsSurviveTheMoveToTheArenaAndLaterChanges) {
    Column c(StorageKind::String);
    const int n = 150000;  // well past the interning limit, nearly all distinct
    for (int i = 0; i < n; ++i) {
        // The null test comes first, so rows 0, 1000, 2000 and so on are null even where the index
        // is also a multiple of 7.
        if (i % 1000 == 0)
            c.AppendNull();
        else
            c.AppendString(i % 7 == 0 ? QStringLiteral("común") : QStringLiteral("texto %1").arg(i));
    }
    ASSERT_EQ(c.Size(), static_cast<size_t>(n));
    // Rows 7 and 14 both held the repeated "común". Replacing them must not touch other rows with
    // that text, which row 21 confirms below.
    c.SetString(7, QStringLiteral("reemplazo más largo que antes"));
    c.SetString(14, QStringLiteral("x"));
    // Later rows move down by one, nulls included: 7 becomes 6, 14 becomes 13 and the null at 1000
    // becomes 999.
    c.Erase(1);
    EXPECT_EQ(Str(c.StringAt(6)), "reemplazo más largo que antes");
    EXPECT_EQ(Str(c.StringAt(13)), "x");
    EXPECT_EQ(Str(c.StringAt(20)), "común");  // row 21 before the erase
    EXPECT_EQ(Str(c.StringAt(0)), "");
    EXPECT_TRUE(c.IsNull(0));
    EXPECT_TRUE(c.IsNull(999));
    EXPECT_FALSE(c.IsNull(1000));
    EXPECT_EQ(Str(c.StringAt(n - 2)), Str(QStringLiteral("texto %1").arg(n - 1)));
    c.SetNull(5);
    EXPECT_TRUE(c.IsNull(5));
    EXPECT_EQ(c.Size(), static_cast<size_t>(n - 1));
}

// Packets of a result arrive one after another; the column that gathers them ends up as
// one column read whole would, across the move to the arena too.
TEST(ColumnStorage, AppendedColumnsKeepTheirTextsNullsAndInvalidValues) {
    auto packet = [](int from, int to) {
        Column c(StorageKind::String);
        for (int i = from; i < to; ++i) {
            if (i % 997 == 0)
                c.AppendNull();
            else if (i % 1999 == 0)
                c.AppendInvalid(QStringLiteral("malo %1").arg(i));
            else
                c.AppendString(i % 5 == 0 ? QStringLiteral("común") : QStringLiteral("texto %1").arg(i));
        }
        return c;
    };
    const int n = 150000;  // past the interning limit: the gathering column moves to the arena
    Column whole = packet(0, n);
    Column gathered(StorageKind::String);
    for (int from = 0; from < n; from += 4096) gathered.AppendColumn(packet(from, std::min(n, from + 4096)));
    ASSERT_EQ(gathered.Size(), whole.Size());
    for (size_t r = 0; r < whole.Size(); ++r) {
        ASSERT_EQ(gathered.IsNull(r), whole.IsNull(r)) << r;
        ASSERT_EQ(Str(gathered.StringAt(r)), Str(whole.StringAt(r))) << r;
        ASSERT_EQ(gathered.InvalidAt(r) != nullptr, whole.InvalidAt(r) != nullptr) << r;
    }
    EXPECT_EQ(Str(*gathered.InvalidAt(1999)), "malo 1999");

    Column numbers(StorageKind::Int32);
    Column more(StorageKind::Int32);
    more.AppendInt(7);
    more.AppendNull();
    numbers.AppendColumn(more);
    numbers.AppendColumn(more);
    ASSERT_EQ(numbers.Size(), 4u);
    EXPECT_EQ(numbers.IntAt(2), 7);
    EXPECT_TRUE(numbers.IsNull(3));
}

TEST(ColumnStorage, NumbersKeepTheirKindAndNullsTheirPlace) {
    Column small(StorageKind::Int16);
    small.AppendInt(-32768);
    small.AppendNull();
    // A float put into an integer column is rounded, not cut: 41.6 is stored as 42.
    small.AppendFloat(41.6);
    EXPECT_EQ(small.IntAt(0), -32768);
    EXPECT_TRUE(small.IsNull(1));
    EXPECT_EQ(small.IntAt(2), 42);
    // Writing a value clears the null mark. After the erase below, the value and its mark must
    // move to row 0 together.
    small.SetInt(1, 7);
    EXPECT_FALSE(small.IsNull(1));
    small.Erase(0);
    EXPECT_EQ(small.IntAt(0), 7);
    EXPECT_FALSE(small.IsNull(0));
    Column amount(StorageKind::Float);
    amount.AppendFloat(1234567.89);
    EXPECT_EQ(amount.FloatAt(0), 1234567.89);
}

}  // namespace
}  // namespace zelvar::testing
