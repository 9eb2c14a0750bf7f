#include "interface/FileOrder.h"

#include "data/SClientDataSet.h"
#include "interface/DetailQuery.h"

#include <gtest/gtest.h>

namespace zelvar::interface {
namespace {

TEST(CodePointLessTest, OrdersTextsAsBinaryUtf8Does) {
    // The last pair tells code points from UTF-16 units: by units 0xFFFD would come after 0xD83D,
    // the first half of U+1F600, whereas in UTF-8 the bytes EF and F0 order them the other way.
    const std::pair<const char16_t*, const char16_t*> ascending[] = {
        {u"", u"a"},
        {u"Z", u"a"},
        {u"25", u"250"},
        {u"2505", u"251"},
        {u"\u00D1", u"\u00F1"},
        {u"\uFFFD", u"\U0001F600"},  // a surrogate pair is above every unit of the basic plane
    };
    for (const auto& [low, high] : ascending) {
        const QString a = QString::fromUtf16(low), b = QString::fromUtf16(high);
        EXPECT_TRUE(CodePointLess(a, b)) << a.toStdString() << " < " << b.toStdString();
        EXPECT_FALSE(CodePointLess(b, a)) << b.toStdString() << " < " << a.toStdString();
        EXPECT_EQ(CodePointLess(a, b), a.toUtf8() < b.toUtf8());
    }
}

// Enough rows to be checked a range at a time on several threads: one pair of neighbours out
// of order is found wherever it lies, a range's first and last rows included.
TEST(FileOrderTest, OneRowOutOfOrderIsFoundWhereverItLies) {
    constexpr int kRows = 2 * 32768 + 1;
    data::DataPacket packet;
    for (const FieldDef& f : SummedFields())
        packet.Fields.Add(QString::fromLatin1(f.name), FieldTypeOf(f.kind), f.size);
    packet.Rows = data::MakeRowSet(packet.Fields);
    const int terc = packet.Fields.IndexOf(QStringLiteral("COD_TERC"));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < packet.Fields.Count(); ++c) {
            if (c == terc)
                packet.Rows[c].AppendFloat(r);
            else
                packet.Rows[c].AppendNull();
        }
        packet.Rows.CommitRow();
    }
    data::SClientDataSet summed(QStringLiteral("QryProceso"));
    summed.SetData(packet);
    summed.Open();
    EXPECT_TRUE(FileOrder(summed).empty());

    // The first pair, the last, and those at and beside the middle, where two ranges meet.
    const int middle = (kRows + 1) / 2;
    const int rows[] = {0, middle - 2, middle - 1, middle, kRows - 2};
    data::TField& field = summed.FieldByName(QStringLiteral("COD_TERC"));
    for (int r : rows) {
        SCOPED_TRACE(r);
        summed.SetRecNo(r + 1);
        summed.Edit();
        field.SetAsFloat(r + 1.5);  // above its next neighbour
        summed.Post();
        const std::vector<uint32_t> order = FileOrder(summed);
        ASSERT_EQ(order.size(), size_t(kRows));
        EXPECT_EQ(order[size_t(r)], uint32_t(r + 1));
        EXPECT_EQ(order[size_t(r) + 1], uint32_t(r));
        summed.SetRecNo(r + 1);
        summed.Edit();
        field.SetAsFloat(r);
        summed.Post();
    }
}

}  // namespace
}  // namespace zelvar::interface
