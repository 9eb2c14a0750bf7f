/*
 * Exercises re-running a parameterised query through ReConsultar, which receives the dataset, a
 * list of values matched to the parameters by position, and an optional flag that forces a new
 * read. The fixture fills a small table and prepares a closed query; rows inserted behind an open
 * dataset's back then show through RecordCount whether it was read again. The same behaviour is
 * checked on a client dataset fed by an in-process server. The two building blocks,
 * AssignParameter and ParametrosIguales, are tested without a database.
 */
#include "library/bookkeeping/ReQuery.h"
#include "server/ServerServices.h"

#include "data/SDCOMConnection.h"
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

using util::Variant;

class ReQueryTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before Db() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        Db().ExecSQL(QStringLiteral("CREATE TABLE RQ_T (ID INTEGER, NOMBRE VARCHAR(20))"));
        Db().ExecSQL(QStringLiteral("INSERT INTO RQ_T VALUES (1, 'uno')"));
        Db().ExecSQL(QStringLiteral("INSERT INTO RQ_T VALUES (2, 'dos')"));
        query.SetConnection(&Db());
        // PIN_DESDE comes first and PST_NO second, so the value lists below follow that order. The
        // name "x" matches no row and therefore filters nothing out.
        query.SQL() = QStringList{QStringLiteral("SELECT ID, NOMBRE FROM RQ_T"),
                                  QStringLiteral(" WHERE ID >= :PIN_DESDE AND NOMBRE <> :PST_NO ORDER BY ID")};
    }
    void AddRow() { Db().ExecSQL(QStringLiteral("INSERT INTO RQ_T VALUES (3, 'tres')")); }

    data::SQuery query{QStringLiteral("QryPrueba")};
};

TEST_P(ReQueryTest, SameValuesOnAnOpenQueryOnlyRewind) {
    lib->ReConsultar(query, {Variant(1), Variant("x")});
    ASSERT_EQ(query.RecordCount(), 2);
    query.Next();
    // The third row satisfies the condition, so a count that stays at 2 proves that the old result
    // was kept, while RecNo going back to 1 proves the rewind.
    AddRow();
    lib->ReConsultar(query, {Variant(1), Variant("x")});
    EXPECT_EQ(query.RecordCount(), 2);  // not read again
    EXPECT_EQ(query.RecNo(), 1);

    // The third argument forces a read even though the values have not changed.
    lib->ReConsultar(query, {Variant(1), Variant("x")}, true);
    EXPECT_EQ(query.RecordCount(), 3);
    // Without the flag, a changed value is enough to requery. Rows 2 and 3 also number two, so the
    // ID of the first row tells this result from the first one.
    lib->ReConsultar(query, {Variant(2), Variant("x")});
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
}

TEST_P(ReQueryTest, AnEmptyValueOrListRequeriesAndKeepsTheParameter) {
    lib->ReConsultar(query, {Variant(2), Variant("x")});
    AddRow();
    // An empty Variant leaves PIN_DESDE at the 2 assigned before, yet the query runs again and
    // picks up the added row.
    lib->ReConsultar(query, {Variant(), Variant("x")});
    EXPECT_EQ(query.ParamByName(QStringLiteral("PIN_DESDE")).AsInteger(), 2);
    EXPECT_EQ(query.RecordCount(), 2);  // 2 and 3

    Db().ExecSQL(QStringLiteral("INSERT INTO RQ_T VALUES (4, 'cuatro')"));
    // An empty list keeps both earlier values, 2 and "x", and still requeries: rows 2, 3 and 4
    // qualify.
    lib->ReConsultar(query, {});
    EXPECT_EQ(query.RecordCount(), 3);
    // Null behaves like an empty Variant, so the lower limit stays 2 while "tres" now excludes row
    // 3.
    lib->ReConsultar(query, {Variant::Null(), Variant("tres")});
    EXPECT_EQ(query.RecordCount(), 2);  // 2 and 4
}

TEST_P(ReQueryTest, MissingInputParameterNamesItsPositionAndTheDataset) {
    query.SQL() = QStringList{QStringLiteral("SELECT ID FROM RQ_T WHERE ID >= :P1 AND NOMBRE <> :P2 AND ID < :P3")};
    try {
        // P2 has never had a value to fall back on, so the empty Variant is an error here.
        // Positions in the message count from 1.
        lib->ReConsultar(query, {Variant(1), Variant(), Variant(9)});
        FAIL() << "no exception";
    } catch (const util::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se ha asignado el parámetro 2 de la consulta QryPrueba"));
    }
    EXPECT_FALSE(query.Active());
    // P3 was assigned although P2 before it was missing, so the error does not undo or prevent the
    // other assignments.
    EXPECT_EQ(query.ParamByName(QStringLiteral("P3")).AsInteger(), 9);
}

TEST_P(ReQueryTest, MoreValuesThanParametersRaiseTheListError) {
    EXPECT_THROW(lib->ReConsultar(query, {Variant(1), Variant("x"), Variant(3)}), util::EListError);
}

TEST_P(ReQueryTest, ClientDatasetThroughTheServer) {
    // Declared before the client dataset, which is given a pointer to it, so that it is destroyed
    // after the client.
    data::SDCOMConnection server;
    zelvar::server::ConnectInProcess(server, Db());
    data::SClientDataSet client(QStringLiteral("CdsPrueba"));
    client.SetRemoteServer(&server);
    client.SetProviderName(QStringLiteral("DtsPTemporal"));
    client.SetCommandText(QStringLiteral("SELECT ID FROM RQ_T WHERE ID >= :PIN_DESDE ORDER BY ID\r\n"));

    lib->ReConsultar(client, {Variant(1)});
    EXPECT_EQ(client.RecordCount(), 2);
    AddRow();
    lib->ReConsultar(client, {Variant(1)});
    EXPECT_EQ(client.RecordCount(), 2);
    lib->ReConsultar(client, {Variant(1)}, true);
    EXPECT_EQ(client.RecordCount(), 3);
    // An explicit false does not suppress the read when the value differs; only row 3 is left.
    lib->ReConsultar(client, {Variant(3)}, false);
    EXPECT_EQ(client.RecordCount(), 1);
}

// A parameter with a declared type keeps it and the value is converted; one of type ftUnknown
// takes its type from the value. An untyped byte, for example, becomes ftInteger, while a short
// stays ftSmallint.
TEST(AssignParameterTest, TheParametersTypeDecidesThenTheValues) {
    struct Case {
        const char* name;
        data::TFieldType paramType;
        Variant value;
        data::TFieldType expectedType;
        Variant expected;
    };
    using data::TFieldType;
    // The whole part of a TDateTime counts days and the fraction is the time, so adding 0.5 gives
    // 12:00 on that day.
    const util::TDateTime noon(util::EncodeDate(2024, 4, 30).Value + 0.5);
    const Case cases[] = {
        {"TextToSmallInt", TFieldType::ftSmallint, Variant("12"), TFieldType::ftSmallint, Variant(short(12))},
        {"NumberToString", TFieldType::ftString, Variant(5), TFieldType::ftString, Variant("5")},
        {"TextToFloat", TFieldType::ftFloat, Variant("2.5"), TFieldType::ftFloat, Variant(2.5)},
        {"DateDropsTheTime", TFieldType::ftDate, Variant(noon), TFieldType::ftDate,
         Variant(util::EncodeDate(2024, 4, 30))},
        {"DateTimeKeepsIt", TFieldType::ftDateTime, Variant(noon), TFieldType::ftDateTime, Variant(noon)},
        {"UntypedSmallInt", TFieldType::ftUnknown, Variant(short(7)), TFieldType::ftSmallint, Variant(short(7))},
        {"UntypedByteAsInteger", TFieldType::ftUnknown, Variant(static_cast<unsigned char>(7)), TFieldType::ftInteger,
         Variant(7)},
        {"UntypedDoubleAsFloat", TFieldType::ftUnknown, Variant(1.25), TFieldType::ftFloat, Variant(1.25)},
        {"UntypedDateAsDateTime", TFieldType::ftUnknown, Variant(noon), TFieldType::ftDateTime, Variant(noon)},
        {"UntypedText", TFieldType::ftUnknown, Variant("abc"), TFieldType::ftString, Variant("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data::TParam param(QStringLiteral("P"));
        param.SetDataType(c.paramType);
        bookkeeping::AssignParameter(param, c.value);
        EXPECT_EQ(param.DataType(), c.expectedType);
        EXPECT_EQ(param.AsVariant(), c.expected) << param.AsString().toStdString();
    }
    data::TParam integer(QStringLiteral("P"));
    integer.SetDataType(TFieldType::ftInteger);
    EXPECT_THROW(bookkeeping::AssignParameter(integer, Variant("doce")), util::EVariantTypeCastError);
}

TEST(ParametrosIgualesTest, OnlyAFullListOfEqualValuesCounts) {
    data::TParams params;
    params.CreateParam(data::TFieldType::ftInteger, QStringLiteral("A")).SetAsInteger(1);
    params.CreateParam(data::TFieldType::ftString, QStringLiteral("B")).SetAsString(QStringLiteral("x"));
    EXPECT_TRUE(bookkeeping::ParametrosIguales(params, {Variant(1), Variant("x")}));
    // One value for two parameters still counts as equal, because the value given matches; 1.0
    // also equals the integer 1.
    EXPECT_TRUE(bookkeeping::ParametrosIguales(params, {Variant(1.0)}));
    EXPECT_FALSE(bookkeeping::ParametrosIguales(params, {}));
    EXPECT_FALSE(bookkeeping::ParametrosIguales(params, {Variant(1), Variant("y")}));
    // Null and empty values never compare as equal here, in line with the requery that ReConsultar
    // makes for them.
    EXPECT_FALSE(bookkeeping::ParametrosIguales(params, {Variant::Null(), Variant("x")}));
    EXPECT_FALSE(bookkeeping::ParametrosIguales(params, {Variant(), Variant("x")}));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ReQueryTest);

}  // namespace
}  // namespace zelvar::testing
