// What the HTTP application server and its client exchange: variants keep their kind,
// and provider rows come back exactly, page by page.
#include "data/AppServerWire.h"
#include "data/DataPacketXml.h"
#include "tests/data/DataTestHelpers.h"

#include <limits>

namespace zelvar::testing {
namespace {

using data::DataPacket;
using data::TFieldType;
using util::Variant;
namespace wire = data::wire;

// Builds four rows whose values are easily damaged in transit: quotes, control characters, text
// outside Latin-1, integer limits and nulls.
DataPacket Sample() {
    DataPacket p;
    p.Fields.Add(QStringLiteral("TXT"), TFieldType::ftString, 40).DisplayLabel = QStringLiteral("Texto");
    p.Fields.Add(QStringLiteral("SMALL"), TFieldType::ftSmallint);
    p.Fields.Add(QStringLiteral("BIG"), TFieldType::ftLargeint).Required = true;
    p.Fields.Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    p.Fields.Add(QStringLiteral("DAY"), TFieldType::ftDateTime);
    p.Fields.Add(QStringLiteral("FLAG"), TFieldType::ftBoolean);
    // The row set takes its columns from Fields, so it is made after the last field has been
    // added.
    p.Rows = data::MakeRowSet(p.Fields);
    const QString texts[] = {QStringLiteral("Ñandú \"comillas\" \\ barra"), QString::fromUtf8("tab\tCR\r\nLF \x01"),
                             QString::fromUtf8("emoji \xF0\x9F\x98\x80 y 中文"), QString()};
    // 9007199254740993 is 2^53 + 1, which a double can't hold; passed through one, it would come
    // back as 9007199254740992.
    const int64_t bigs[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 9007199254740993,
                            -5};
    const double amounts[] = {0.1, -1234567.895, 1e-300, 12.5};
    for (int r = 0; r < 4; ++r) {
        if (r == 3)
            p.Rows[0].AppendNull();
        else
            p.Rows[0].AppendString(texts[r]);
        p.Rows[1].AppendInt(r == 1 ? -32768 : r);
        p.Rows[2].AppendInt(bigs[r]);
        if (r == 2)
            p.Rows[3].AppendNull();
        else
            p.Rows[3].AppendFloat(amounts[r]);
        p.Rows[4].AppendFloat(45322.5 + r);
        p.Rows[5].AppendInt(r % 2);
        // By this point the row has one value or null in each of its six columns.
        p.Rows.CommitRow();
    }
    return p;
}

TEST(AppServerWire, RowsComeBackExactlyInPagesOfAnySize) {
    const DataPacket sample = Sample();
    const QString expected = data::WriteXmlDataPacket(sample);
    // Four rows in pages of 3 leave a short last page, 4 fits exactly, and 100 asks for more than
    // there is.
    for (size_t page : {size_t(1), size_t(3), size_t(4), size_t(100)}) {
        DataPacket read;
        for (size_t from = 0; from < sample.Rows.RowCount(); from += page)
            wire::ReadRows(wire::WriteRows(sample, from, page), read);
        // Both packets are compared as XML text, which covers all fields and rows at once.
        EXPECT_EQ(Str(data::WriteXmlDataPacket(read)), Str(expected)) << "page " << page;
        EXPECT_EQ(Str(read.Fields[0].DisplayLabel), "Texto");
        EXPECT_TRUE(read.Fields[2].Required);
    }
    DataPacket empty;
    // Starting at row 10 of 4 is no error: the page still carries the six fields, with no rows.
    wire::ReadRows(wire::WriteRows(sample, 10, 5), empty);
    EXPECT_EQ(empty.Fields.Count(), 6);
    EXPECT_EQ(empty.Rows.RowCount(), 0u);
}

TEST(AppServerWire, AValueItsFieldCouldNotHoldStaysApartFromANull) {
    DataPacket sample;
    sample.Fields.Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    sample.Fields.Add(QStringLiteral("SMALL"), TFieldType::ftSmallint);
    sample.Rows = data::MakeRowSet(sample.Fields);
    // An invalid entry keeps the original text of a value that didn't fit its field. Rows is
    // indexed by column first, so this is row 0 of AMOUNT.
    sample.Rows[0].AppendInvalid(QStringLiteral("500abc"));
    sample.Rows[1].AppendInt(1);
    sample.Rows.CommitRow();
    sample.Rows[0].AppendNull();
    sample.Rows[1].AppendInvalid(QStringLiteral("70000 \"x\""));
    sample.Rows.CommitRow();
    for (size_t page : {size_t(1), size_t(2)}) {
        DataPacket read;
        for (size_t from = 0; from < 2; from += page) wire::ReadRows(wire::WriteRows(sample, from, page), read);
        ASSERT_EQ(read.Rows.RowCount(), 2u);
        ASSERT_NE(read.Rows[0].InvalidAt(0), nullptr);
        EXPECT_EQ(Str(*read.Rows[0].InvalidAt(0)), "500abc");
        // Row 1 of AMOUNT is a true null: it has no kept text, where row 0 has one.
        EXPECT_EQ(read.Rows[0].InvalidAt(1), nullptr);
        EXPECT_TRUE(read.Rows[0].IsNull(1));
        ASSERT_NE(read.Rows[1].InvalidAt(1), nullptr);
        EXPECT_EQ(Str(*read.Rows[1].InvalidAt(1)), "70000 \"x\"");
        EXPECT_EQ(read.Rows[1].IntAt(0), 1);
    }
}

TEST(AppServerWire, MalformedRowsAreRefused) {
    // The body is a header line followed by one JSON array per column, not per row. With one field
    // and filas at 2, a good body would have a single array of two values.
    const QByteArray header = R"({"campos":[{"n":"A","t":5}],"filas":2})";
    const QByteArray cases[] = {
        "sin cabecera",
        header + "\n[1]\n",                // fewer values than rows
        header + "\n[1,2,3]\n",            // more
        header + "\n[1,\"x\"]\n",          // a text in an integer column
        header + "\n[1,2\n",               // not closed
        header + "\n[1,{\"y\":\"a\"}]\n",  // a tagged value of another kind
        header + "\n[1,{\"x\":1}]\n",
        QByteArray(R"({"campos":[{"n":"A","t":99}],"filas":0})") + "\n[]\n",
    };
    // In the last case the empty array matches the zero rows, which leaves the field type 99 as
    // the reason to refuse it.
    for (const QByteArray& body : cases) {
        DataPacket into;
        EXPECT_THROW(wire::ReadRows(body, into), util::EDatabaseError) << body.toStdString();
    }
}

TEST(AppServerWire, VariantsKeepTheirKind) {
    // The 64-bit limits matter here, since a plain JSON number read as a double would lose their
    // last digits.
    const std::vector<Variant> values = {
        Variant(),
        Variant::Null(),
        Variant(short(-7)),
        Variant(70000),
        Variant(static_cast<long long>(std::numeric_limits<int64_t>::min())),
        Variant(static_cast<unsigned long long>(std::numeric_limits<uint64_t>::max())),
        Variant(0.1),
        Variant(util::Currency{-123456789}),
        Variant(util::TDateTime(45322.75)),
        Variant(true),
        Variant(QStringLiteral("Ñ \"x\"")),
        Variant(std::vector<Variant>{Variant(1), Variant(std::vector<Variant>{Variant(QStringLiteral("dentro"))})}),
    };
    const std::vector<Variant> back = wire::VariantsFromJson(wire::VariantsToJson(values));
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i].Type(), values[i].Type()) << i;
        // Empty, null and array values are compared by kind only; the nested array's innermost
        // text is checked after the loop.
        if (!values[i].IsEmptyOrNull() && !values[i].IsArray()) {
            EXPECT_EQ(back[i], values[i]) << i;
        }
    }
    // Index 11 is the outer array, 1 its inner array and 0 the text within, so nesting has to
    // survive two levels deep.
    EXPECT_EQ(Str(back[11][1][0].ToString()), "dentro");
    // A kind tag that isn't known must raise instead of turning into an empty value.
    EXPECT_THROW(wire::VariantFromJson(QJsonObject{{"t", "nada"}}), util::EDatabaseError);
}

}  // namespace
}  // namespace zelvar::testing
