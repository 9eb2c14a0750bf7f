// In-memory client datasets: appending, editing, Locate and the client-side filter.
#include "data/SClientDataSet.h"
#include "tests/data/DataTestHelpers.h"
#include "util/TDateTime.h"

namespace zelvar::testing {
namespace {

using data::SClientDataSet;
using data::TFieldType;
using util::EDatabaseError;
using util::EncodeDate;
using util::Variant;

class CountryDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        cds.FieldDefs().Add(QStringLiteral("cod_pais"), TFieldType::ftSmallint);
        cds.FieldDefs().Add(QStringLiteral("nom_pais"), TFieldType::ftString, 10);
        cds.FieldDefs().Add(QStringLiteral("val"), TFieldType::ftFloat);
        cds.FieldDefs().Add(QStringLiteral("act_hora"), TFieldType::ftDateTime);
        cds.CreateDataSet();
        Add(0, "Ninguno", Variant::Null(), EncodeDate(2023, 12, 31));
        Add(1, "Colombia", Variant(12.5), EncodeDate(2024, 1, 15));
        Add(2, "Perú", Variant(7.25), EncodeDate(2024, 2, 1));
        Add(3, "Colón", Variant(30.0), EncodeDate(2024, 3, 1));
    }

    void Add(int code, const char* name, const Variant& val, util::TDateTime when) {
        cds.Append();
        cds.FieldByName(QStringLiteral("COD_PAIS")).SetAsInteger(code);
        cds.FieldByName(QStringLiteral("NOM_PAIS")).SetAsString(QString::fromUtf8(name));
        cds.FieldByName(QStringLiteral("VAL")).SetAsVariant(val);
        cds.FieldByName(QStringLiteral("ACT_HORA")).SetAsDateTime(when);
        cds.Post();
    }

    SClientDataSet cds{QStringLiteral("QryPais")};
};

TEST_F(CountryDataSet, AppendedRecordsWalkInOrder) {
    ASSERT_EQ(cds.RecordCount(), 4);
    QStringList names;
    for (cds.First(); !cds.Eof(); cds.Next()) names << cds.FieldByName(QStringLiteral("nom_pais")).AsString();
    EXPECT_EQ(names, (QStringList{"Ninguno", "Colombia", "Perú", "Colón"}));
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cod_pais")).AsVariant().Type(), util::VarType::SmallInt);
}

TEST_F(CountryDataSet, TextsLongerThanTheFieldAreCutToItsSize) {
    cds.Append();
    cds.FieldByName(QStringLiteral("nom_pais")).SetAsString(QStringLiteral("Venezuela del Sur"));
    cds.Post();
    EXPECT_EQ(Str(cds.FieldByName(QStringLiteral("nom_pais")).AsString()), "Venezuela ");
}

TEST_F(CountryDataSet, WritingNeedsEditOrInsertAndRequiredFieldsAValue) {
    cds.First();
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { cds.FieldByName(QStringLiteral("val")).SetAsFloat(1); })),
              "QryPais: el conjunto de datos no está en edición ni en inserción");
    SClientDataSet list(QStringLiteral("CdsRptErrores"));
    list.FieldDefs().Add(QStringLiteral("TXT_ERRO"), TFieldType::ftString, 1024, true);
    list.CreateDataSet();
    list.Append();
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { list.Post(); })), "El campo 'TXT_ERRO' debe tener un valor");
    list.Cancel();
    EXPECT_EQ(list.RecordCount(), 0);
}

TEST_F(CountryDataSet, EditDeleteAndEmpty) {
    ASSERT_TRUE(cds.Locate(QStringLiteral("cod_pais"), Variant(2)));
    cds.Edit();
    cds.FieldByName(QStringLiteral("val")).Clear();
    cds.Post();
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("val")).IsNull());
    cds.Delete();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("cod_pais")).AsInteger(), 3);
    cds.EmptyDataSet();
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.Eof());
}

TEST_F(CountryDataSet, LocateMatchesEveryKeyAndMovesToTheRecord) {
    cds.First();
    EXPECT_TRUE(cds.Locate(QStringLiteral("cod_pais;nom_pais"), {Variant(3), Variant(QStringLiteral("Colón"))}));
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_FALSE(cds.Locate(QStringLiteral("cod_pais;nom_pais"), {Variant(3), Variant(QStringLiteral("colón"))}));
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_TRUE(cds.Locate(QStringLiteral("VAL"), Variant(12.5)));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_FALSE(cds.Locate(QStringLiteral("val"), Variant(99)));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_THROW(cds.Locate(QStringLiteral("cod_pais;nom_pais"), {Variant(3)}), EDatabaseError);
    EXPECT_THROW(cds.Locate(QStringLiteral("nope"), Variant(3)), EDatabaseError);

    cds.SetFilter(QStringLiteral("cod_pais > 0"));
    cds.SetFiltered(true);
    EXPECT_FALSE(cds.Locate(QStringLiteral("cod_pais"), Variant(0)));
}

TEST_F(CountryDataSet, FilterKeepsTheRecordsThatSatisfyIt) {
    const std::pair<const char*, int> cases[] = {
        {"cod_pais > 0", 3},
        {"COD_PAIS>=1 and nom_pais = 'Colombia'", 1},
        {"nom_pais = 'Col*'", 2},
        {"nom_pais <> 'Perú'", 3},
        {"(cod_pais = 1 OR cod_pais = 3) AND NOT val > 20", 1},
        {"val IS NULL", 1},
        {"val is not null and val < 10", 1},
        {"val <> 0", 3},
        {"act_hora >= '01/02/2024'", 2},
        {"[cod_pais] <= -1", 0},
        {"val = 7.25 or val = 3e1", 2},
    };
    for (const auto& [filter, count] : cases) {
        SCOPED_TRACE(filter);
        cds.SetFiltered(false);
        cds.SetFilter(QString::fromUtf8(filter));
        cds.SetFiltered(true);
        EXPECT_EQ(cds.RecordCount(), count);
        int walked = 0;
        for (cds.First(); !cds.Eof(); cds.Next()) ++walked;
        EXPECT_EQ(walked, count);
    }
    cds.SetFiltered(false);
    EXPECT_EQ(cds.RecordCount(), 4);
}

TEST_F(CountryDataSet, UnreadableFilterRaisesNamingItAndLeavesTheDataSetAsItWas) {
    cds.SetFilter(QStringLiteral("cod_pais > 1"));
    cds.SetFiltered(true);
    ASSERT_EQ(cds.RecordCount(), 2);
    for (const char* bad :
         {"cod_pais >", "nope = 1", "nom_pais = 'abc", "cod_pais = 'x'", "cod_pais 1", "(cod_pais = 1"}) {
        SCOPED_TRACE(bad);
        const QString message = MessageOf<EDatabaseError>([&] { cds.SetFilter(QString::fromUtf8(bad)); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("El filtro '%1' no se puede leer: ").arg(QString::fromUtf8(bad))))
            << Str(message);
        EXPECT_EQ(Str(cds.Filter()), "cod_pais > 1");
        EXPECT_EQ(cds.RecordCount(), 2);
    }
    SClientDataSet closed;
    closed.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftInteger);
    closed.SetFilter(QStringLiteral("B > 0"));
    closed.SetFiltered(true);
    EXPECT_THROW(closed.CreateDataSet(), EDatabaseError);
    EXPECT_FALSE(closed.Active());
}

TEST_F(CountryDataSet, AppendedRecordsPassThroughTheFilter) {
    cds.SetFilter(QStringLiteral("cod_pais > 0"));
    cds.SetFiltered(true);
    Add(-5, "Oculto", Variant(1.0), EncodeDate(2024, 1, 1));
    Add(9, "Visible", Variant(1.0), EncodeDate(2024, 1, 1));
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(Str(cds.FieldByName(QStringLiteral("nom_pais")).AsString()), "Visible");
}

TEST(ClientDataSet, ClosedDataSetRefusesReadsAndCreateNeedsDefinitions) {
    SClientDataSet cds(QStringLiteral("CdsVacio"));
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { cds.CreateDataSet(); })),
              "CdsVacio: falta la definición de los campos");
    EXPECT_EQ(Str(MessageOf<EDatabaseError>([&] { cds.Open(); })),
              "CdsVacio: falta el proveedor de datos o el paquete de datos");
    cds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftInteger);
    cds.CreateDataSet();
    data::TField& a = cds.FieldByName(QStringLiteral("A"));
    cds.Close();
    EXPECT_THROW(a.AsInteger(), EDatabaseError);
    EXPECT_EQ(cds.RecordCount(), 0);
}

}  // namespace
}  // namespace zelvar::testing
