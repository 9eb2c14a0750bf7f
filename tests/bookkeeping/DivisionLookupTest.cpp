/*
 * Exercises the lookup of country, department, municipality and locality names from their codes.
 * The fixture fills gn_paise and gn_divip and attaches an in-process server to the same database,
 * so that Look reaches the seeded rows through LocalQuerys. The tables stay loaded in lib after
 * the first lookup, which is why one test renames a country and still expects the old name. The
 * DiviPol tests cover the other path, where the names in the server's answer are written into
 * fields of a client data set. One of them swaps in a stub server to see which arguments are sent.
 */
#include "library/bookkeeping/DivisionLookup.h"
#include "server/ServerServices.h"

#include "data/SDCOMConnection.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

using util::Variant;

struct Names {
    QString Pais, Dpto, Mpio, Loca;
};

class DivisionLookupTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        // GTEST_SKIP or a fatal failure in the base SetUp returns from that function only, so
        // without this check the inserts below would still run.
        if (IsSkipped() || HasFatalFailure()) return;
        // Country 0 is seeded on purpose: the case that asks for it then shows that code 0 is
        // filtered out, not merely absent from the table.
        for (const char* row : {"0, 'SIN PAIS'", "169, 'COLOMBIA'", "862, 'VENEZUELA'"})
            Db().ExecSQL(
                QStringLiteral("INSERT INTO gn_paise (cod_pais, nom_pais) VALUES (%1)").arg(QLatin1String(row)));
        // Values are country, department, municipality, locality and name, with zeros for the
        // levels below the one named: 169, 5, 0, 0 is a department and 169, 5, 1, 3 a locality in
        // municipality 1. Department 5 exists under 169 but not under 862.
        for (const char* row : {"169, 5, 0, 0, 'ANTIOQUIA'", "169, 5, 1, 0, 'MEDELLIN'", "169, 5, 1, 3, 'EL POBLADO'",
                                "169, 11, 0, 0, 'BOGOTA'", "862, 1, 0, 0, 'CARACAS'"})
            Db().ExecSQL(
                QStringLiteral("INSERT INTO gn_divip (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio) VALUES (%1)")
                    .arg(QLatin1String(row)));
        zelvar::server::ConnectInProcess(server, Db());
    }

    Names Look(const Variant& pais, const Variant& dpto, const Variant& mpio, const Variant& loca) {
        // The question marks make an output that LocalQuerys leaves untouched differ from both an
        // empty name and NO EXISTE.
        Names names{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
        lib->LocalQuerys(server, pais, dpto, mpio, loca, names.Pais, names.Dpto, names.Mpio, names.Loca);
        return names;
    }

    data::SDCOMConnection server;
};

TEST_P(DivisionLookupTest, EveryLevelIsLookedUpOnItsOwn) {
    struct Case {
        const char* name;
        Variant pais, dpto, mpio, loca;
        Names expected;
    };
    const QString no = QStringLiteral("NO EXISTE");
    // A code that isn't found gives NO EXISTE, while a null or zero locality gives an empty name.
    // With 862, 5, 1, 3 the country is found, but no gn_divip row has department 5 under 862, so
    // the three lower levels fail. In the case with country 0, municipality 0 gives NO EXISTE and
    // not an empty name.
    const Case cases[] = {
        {"AllFound",
         Variant(169),
         Variant(5),
         Variant(1),
         Variant(3),
         {QStringLiteral("COLOMBIA"), QStringLiteral("ANTIOQUIA"), QStringLiteral("MEDELLIN"),
          QStringLiteral("EL POBLADO")}},
        {"DepartmentNotUnderThatCountry",
         Variant(862),
         Variant(5),
         Variant(1),
         Variant(3),
         {QStringLiteral("VENEZUELA"), no, no, no}},
        {"LocalityNull",
         Variant(169),
         Variant(5),
         Variant(1),
         Variant::Null(),
         {QStringLiteral("COLOMBIA"), QStringLiteral("ANTIOQUIA"), QStringLiteral("MEDELLIN"), QString()}},
        {"LocalityZero",
         Variant(169),
         Variant(5),
         Variant(1),
         Variant(0),
         {QStringLiteral("COLOMBIA"), QStringLiteral("ANTIOQUIA"), QStringLiteral("MEDELLIN"), QString()}},
        {"LocalityMissing",
         Variant(169),
         Variant(5),
         Variant(1),
         Variant(99),
         {QStringLiteral("COLOMBIA"), QStringLiteral("ANTIOQUIA"), QStringLiteral("MEDELLIN"), no}},
        {"CountryZeroIsFilteredOut", Variant(0), Variant(11), Variant(0), Variant::Null(), {no, no, no, QString()}},
        {"MissingCountryStillLooksUpTheRest", Variant(1), Variant(5), Variant(1), Variant(0), {no, no, no, QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Names names = Look(c.pais, c.dpto, c.mpio, c.loca);
        EXPECT_EQ(names.Pais, c.expected.Pais);
        EXPECT_EQ(names.Dpto, c.expected.Dpto);
        EXPECT_EQ(names.Mpio, c.expected.Mpio);
        EXPECT_EQ(names.Loca, c.expected.Loca);
    }
}

TEST_P(DivisionLookupTest, TablesAreReadOnceForTheLifeOfTheLibrary) {
    EXPECT_EQ(Look(Variant(169), Variant(5), Variant(1), Variant(0)).Pais, QStringLiteral("COLOMBIA"));
    EXPECT_TRUE(lib->QryPais.Active());
    EXPECT_TRUE(lib->QryLoca.Active());
    EXPECT_EQ(lib->QryPais.FieldByName(QStringLiteral("nom_pais")).DisplayLabel(), QStringLiteral("Nombre Pais"));
    // The row changes in the database, but the second Look answers from the rows loaded by the
    // first, so the old name must come back.
    Db().ExecSQL(QStringLiteral("UPDATE gn_paise SET nom_pais = 'OTRO' WHERE cod_pais = 169"));
    EXPECT_EQ(Look(Variant(169), Variant(5), Variant(1), Variant(0)).Pais, QStringLiteral("COLOMBIA"));
}

TEST_P(DivisionLookupTest, DiviPolWritesTheServersNamesIntoTheFields) {
    data::SClientDataSet target(QStringLiteral("CdsEmpleado"));
    for (const char* name : {"NOM_PAIS", "NOM_DPTO", "NOM_MPIO"})
        target.FieldDefs().Add(QString::fromLatin1(name), data::TFieldType::ftString, 40);
    target.CreateDataSet();
    target.Append();
    // Four codes go in and three field names come with them, so the locality has no field to land
    // in.
    lib->DiviPol(server, target, {Variant(169), Variant(5), Variant(1), Variant::Null()},
                 {QStringLiteral("NOM_PAIS"), QStringLiteral("NOM_DPTO"), QStringLiteral("NOM_MPIO")});
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOM_PAIS")).AsString(), QStringLiteral("COLOMBIA"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOM_DPTO")).AsString(), QStringLiteral("ANTIOQUIA"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOM_MPIO")).AsString(), QStringLiteral("MEDELLIN"));

    // A known value in the field shows whether the failing call below wrote anything before it
    // raised.
    target.FieldByName(QStringLiteral("NOM_PAIS")).SetAsString(QStringLiteral("sin cambio"));
    // A try block is used in place of EXPECT_THROW because the message of the exception is checked
    // too.
    try {
        lib->DiviPol(server, target, {Variant("abc")}, {QStringLiteral("NOM_PAIS")});
        FAIL() << "no exception";
    } catch (const util::Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOM_PAIS")).AsString(), QStringLiteral("sin cambio"));
}

// Answers DiviPol as a remote server would, and keeps what it was sent.
class DiviPolServer : public data::IAppServer {
public:
    data::DataPacket GetRecords(const QString&, const QString&, const data::TParams&) override { return {}; }
    // The codes arrive in args[0]. The names go back through args[1], which works because args is
    // passed by reference, and the return value carries none of them.
    util::Variant CallMethod(const QString&, std::vector<util::Variant>& args) override {
        sent = args[0];
        args[1] = Variant(std::vector<Variant>{Variant("A"), Variant("B"), Variant("C")});
        return Variant(0);
    }
    QStringList ProviderNames() const override { return {}; }
    QStringList MethodNames() const override { return {QStringLiteral("DiviPol")}; }
    Variant sent;
};

TEST(DiviPolProtocolTest, NullCodesGoAsZeroAndExtraNamesAreIgnored) {
    auto answering = std::make_shared<DiviPolServer>();
    data::SDCOMConnection server;
    server.SetAppServer(answering);
    data::SClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("NOMBRE"), data::TFieldType::ftString, 10);
    target.CreateDataSet();
    target.Append();

    // The stub answers with three names but one field is given, so A is stored and B and C are
    // dropped. The null second code must arrive as 0.
    bookkeeping::DiviPol(server, target, {Variant(169), Variant::Null()}, {QStringLiteral("NOMBRE")});
    ASSERT_EQ(answering->sent.ArrayLength(), 2);
    EXPECT_EQ(answering->sent[1], Variant(0));
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("A"));
    // The stub has a name for the second field too, so the error comes from FALTA, which the
    // target doesn't define.
    EXPECT_THROW(
        bookkeeping::DiviPol(server, target, {Variant(1)}, {QStringLiteral("NOMBRE"), QStringLiteral("FALTA")}),
        util::EDatabaseError);
}

// TEST_P bodies run only for the parameters an instantiation supplies; the plain TEST above needs
// none.
ZELVAR_INSTANTIATE_DATABASE_TESTS(DivisionLookupTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(DivisionLookupTest);

}  // namespace
}  // namespace zelvar::testing
