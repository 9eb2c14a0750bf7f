// The XML data-packet form of client datasets.
#include "data/DataPacketXml.h"
#include "data/SClientDataSet.h"
#include "tests/data/DataTestHelpers.h"
#include "util/TDateTime.h"

namespace zelvar::testing {
namespace {

using data::DataPacket;
using data::RowSet;
using data::SClientDataSet;
using data::StorageKind;
using data::TFieldDef;
using data::TFieldType;
using util::EDatabaseError;
using util::EncodeDate;
using util::EncodeDateTime;
using util::Variant;

// Holds what an XML attribute can lose: markup characters, both kinds of quote, a double space, CR
// LF, a tab and accented letters. An XML parser turns raw line breaks and tabs in attributes into
// spaces, so these survive only as character references.
const QString kTricky = QStringLiteral("<b>12:</b>  Fallo & \"error\" 'x'\r\nsegunda línea\tñ");

// Builds an open data set with one field for each type under test. Row 1 fills all of them and row
// 2 only NOM, leaving nine nulls. The cursor is left on the second row, so callers move it
// themselves.
void MakeSample(SClientDataSet& cds) {
    cds.FieldDefs().Add(QStringLiteral("NOM"), TFieldType::ftString, 30);
    cds.FieldDefs().Add(QStringLiteral("TIP"), TFieldType::ftFixedChar, 1);
    cds.FieldDefs().Add(QStringLiteral("SMA"), TFieldType::ftSmallint);
    cds.FieldDefs().Add(QStringLiteral("INT"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("BIG"), TFieldType::ftLargeint);
    cds.FieldDefs().Add(QStringLiteral("VAL"), TFieldType::ftFloat);
    cds.FieldDefs().Add(QStringLiteral("FEC"), TFieldType::ftDate);
    cds.FieldDefs().Add(QStringLiteral("HOR"), TFieldType::ftDateTime);
    cds.FieldDefs().Add(QStringLiteral("IND"), TFieldType::ftBoolean);
    cds.FieldDefs().Add(QStringLiteral("TXT"), TFieldType::ftMemo);
    cds.CreateDataSet();
    cds.Append();
    cds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("Año & <Niño>"));
    cds.FieldByName(QStringLiteral("TIP")).SetAsString(QStringLiteral("D"));
    cds.FieldByName(QStringLiteral("SMA")).SetAsInteger(-12);
    cds.FieldByName(QStringLiteral("INT")).SetAsInteger(2000000000);
    // Too large for 32 bits, unlike the INT value above, so it would not survive being read as a
    // plain integer.
    cds.FieldByName(QStringLiteral("BIG")).SetAsLargeInt(9000000000LL);
    cds.FieldByName(QStringLiteral("VAL")).SetAsFloat(1234567.89);
    cds.FieldByName(QStringLiteral("FEC")).SetAsDateTime(EncodeDate(2024, 2, 29));
    cds.FieldByName(QStringLiteral("HOR")).SetAsDateTime(EncodeDateTime(2024, 3, 1, 13, 45, 30, 250));
    cds.FieldByName(QStringLiteral("IND")).SetAsBoolean(true);
    cds.FieldByName(QStringLiteral("TXT")).SetAsString(kTricky);
    cds.Post();
    cds.Append();
    cds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("solo"));
    cds.Post();
}

TEST(XmlData, RoundTripKeepsTypesValuesAndNulls) {
    SClientDataSet source(QStringLiteral("CdsOrigen"));
    MakeSample(source);
    SClientDataSet copy(QStringLiteral("CdsCopia"));
    // The copy has no field definitions of its own: loading the packet must create the fields,
    // fill in the rows and open the data set.
    copy.SetXMLData(source.XMLData());
    ASSERT_TRUE(copy.Active());
    ASSERT_EQ(copy.RecordCount(), 2);
    ASSERT_EQ(copy.FieldCount(), source.FieldCount());
    for (int i = 0; i < source.FieldCount(); ++i) {
        EXPECT_EQ(Str(copy.Fields()[i].FieldName()), Str(source.Fields()[i].FieldName()));
        EXPECT_EQ(copy.Fields()[i].DataType(), source.Fields()[i].DataType()) << Str(source.Fields()[i].FieldName());
    }
    EXPECT_EQ(copy.FieldByName(QStringLiteral("NOM")).Size(), 30);
    // Both cursors move in step. First is needed because MakeSample leaves the source on its last
    // row.
    for (source.First(), copy.First(); !source.Eof(); source.Next(), copy.Next())
        for (int i = 0; i < source.FieldCount(); ++i) {
            EXPECT_EQ(copy.Fields()[i].AsVariant(), source.Fields()[i].AsVariant())
                << Str(source.Fields()[i].FieldName());
            // Checked besides the value, so that a null cannot come back as empty text or zero
            // unnoticed.
            EXPECT_EQ(copy.Fields()[i].IsNull(), source.Fields()[i].IsNull());
        }
    copy.First();
    EXPECT_EQ(Str(copy.FieldByName(QStringLiteral("TXT")).AsString()), Str(kTricky));
}

// Compares the whole packet as text, so the order of attributes and the spelling of each type name
// are fixed along with the values.
TEST(XmlData, WritesThePlatformPacketForm) {
    SClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("COD"), TFieldType::ftSmallint);
    cds.FieldDefs().Add(QStringLiteral("NOM"), TFieldType::ftString, 5);
    cds.FieldDefs().Add(QStringLiteral("FEC"), TFieldType::ftDate);
    cds.FieldDefs().Add(QStringLiteral("HOR"), TFieldType::ftDateTime);
    cds.FieldDefs().Add(QStringLiteral("TEX_EROR"), TFieldType::ftMemo);
    cds.CreateDataSet();
    cds.Append();
    cds.FieldByName(QStringLiteral("COD")).SetAsInteger(7);
    cds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("a&b"));
    cds.FieldByName(QStringLiteral("FEC")).SetAsDateTime(EncodeDate(2024, 2, 29));
    cds.FieldByName(QStringLiteral("HOR")).SetAsDateTime(EncodeDateTime(2024, 3, 1, 13, 45, 30, 250));
    cds.FieldByName(QStringLiteral("TEX_EROR")).SetAsString(QStringLiteral("x\r\ny"));
    cds.Post();
    // The forms to keep: a date is yyyymmdd, and the milliseconds follow the seconds with no
    // separator, so 13:45:30.250 is written 13:45:30250. A memo is declared as bin.hex with
    // subtype Text but carries plain escaped text, with CR LF as &#13;&#10;.
    EXPECT_EQ(Str(cds.XMLData()),
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"COD\" fieldtype=\"i2\"/><FIELD attrname=\"NOM\" fieldtype=\"string\" WIDTH=\"5\"/>"
              "<FIELD attrname=\"FEC\" fieldtype=\"date\"/><FIELD attrname=\"HOR\" fieldtype=\"dateTime\"/>"
              "<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"1\"/></FIELDS><PARAMS/>"
              "</METADATA><ROWDATA><ROW COD=\"7\" NOM=\"a&amp;b\" FEC=\"20240229\" HOR=\"20240301T13:45:30250\" "
              "TEX_EROR=\"x&#13;&#10;y\"/></ROWDATA></DATAPACKET>");
}

// Accepts forms the writer test does not show: blanks after the XML declaration, a hexadecimal
// reference for the tab, &apos; and a time without milliseconds.
TEST(XmlData, ReadsAHandWrittenPacketWithEscapes) {
    SClientDataSet cds(QStringLiteral("CdsRptErrorAux"));
    cds.SetXMLData(
        QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                       "<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"1\"/>"
                       "<FIELD attrname=\"FEC\" fieldtype=\"dateTime\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
                       "<ROW TEX_EROR=\"&lt;b&gt;12:&lt;/b&gt;  Fallo &amp; &quot;error&quot; "
                       "&apos;x&apos;&#13;&#10;segunda línea&#x9;ñ\" "
                       "FEC=\"20240301T13:45:30\"/>"
                       "<ROW TEX_EROR=\"dos\"/><ROW RowState=\"4\"/></ROWDATA></DATAPACKET>"));
    // The last ROW has no field attributes, yet it counts as a row with every field null.
    ASSERT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("TEX_EROR")).DataType(), TFieldType::ftMemo);
    // Read without calling First, so loading must leave the cursor on the first row.
    EXPECT_EQ(Str(cds.FieldByName(QStringLiteral("TEX_EROR")).AsString()), Str(kTricky));
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("FEC")).AsDateTime().Value,
                     EncodeDateTime(2024, 3, 1, 13, 45, 30, 0).Value);
    cds.Next();
    EXPECT_EQ(Str(cds.FieldByName(QStringLiteral("TEX_EROR")).AsString()), "dos");
    // An attribute missing from a row means null, not an empty or zero value.
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("FEC")).IsNull());
    cds.Next();
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("TEX_EROR")).IsNull());
}

// Loading is all or nothing: whichever way a packet is broken, the error comes before the rows,
// the cursor or the open state change.
TEST(XmlData, MalformedPacketRaisesAndLeavesTheDataSetAsItWas) {
    SClientDataSet cds(QStringLiteral("CdsMuestra"));
    MakeSample(cds);
    // Puts the cursor on row 2, so a data set quietly reset to its first row would be noticed.
    cds.Last();
    const QString before = cds.XMLData();
    // Besides text that is not a packet at all, these cover a value that does not fit its type, an
    // unknown type, an undeclared attribute, 30 February, a cut-off document, missing metadata,
    // and repeated or nested sections.
    const char* packets[] = {
        "",
        "no es xml",
        "<ROOT/>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" "
        "fieldtype=\"money\"/></FIELDS></METADATA></DATAPACKET>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW B=\"1\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"date\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"20240230\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"1\"/>",
        "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>",
        // Fields defined after the rows would have fewer values than there are rows.
        "<DATAPACKET><METADATA><FIELDS></FIELDS></METADATA><ROWDATA><ROW/></ROWDATA><METADATA><FIELDS>"
        "<FIELD attrname=\"C\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS></METADATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS><FIELDS>"
        "<FIELD attrname=\"B\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"1\"/></ROWDATA><ROWDATA><ROW A=\"2\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"><FIELD attrname=\"B\" "
        "fieldtype=\"i4\"/></FIELD></FIELDS></METADATA><ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"1\"><ROW A=\"2\"/></ROW></ROWDATA></DATAPACKET>",
    };
    // The same data set is used throughout, so damage done by one packet would also show in the
    // checks after the next.
    for (const char* packet : packets) {
        SCOPED_TRACE(packet);
        const QString message = MessageOf<EDatabaseError>([&] { cds.SetXMLData(QString::fromUtf8(packet)); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Paquete de datos mal formado: "))) << Str(message);
        EXPECT_TRUE(cds.Active());
        EXPECT_EQ(cds.RecNo(), 2);
        EXPECT_EQ(Str(cds.XMLData()), Str(before));
    }
}

// A packet built in memory skips the XML checks, so both the writer and SetData must compare
// column lengths with the row count themselves.
TEST(XmlData, PacketWhoseColumnsDoNotMatchItsRowsIsRefusedOnLoadAndWrite) {
    DataPacket packet;
    // One field is declared with one matching column. CommitRow then counts a row although nothing
    // was appended, leaving one row against zero values in C.
    packet.Fields.Add(TFieldDef(QStringLiteral("C"), TFieldType::ftString, 10));
    packet.Rows = RowSet({StorageKind::String});
    packet.Rows.CommitRow();  // a row, but no value in C
    EXPECT_THROW(data::WriteXmlDataPacket(packet), EDatabaseError);
    SClientDataSet cds(QStringLiteral("CdsMuestra"));
    EXPECT_THROW(cds.SetData(packet), EDatabaseError);
    // The refused packet must not leave the data set half open.
    EXPECT_FALSE(cds.Active());
}

}  // namespace
}  // namespace zelvar::testing
