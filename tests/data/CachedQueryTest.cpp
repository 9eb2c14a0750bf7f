// The cached query: appended records written by ApplyUpdates, all or nothing.
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/TADQuery.h"
#include "tests/data/DataTestHelpers.h"
#include "tests/support/TestDatabases.h"

namespace zelvar::testing {
namespace {

using data::TADQuery;
using data::TFieldType;

class CachedQueryTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().ExecSQL(
            QStringLiteral("CREATE TABLE LOGC (COD_EMPR SMALLINT NOT NULL, RMT_LOGP INTEGER NOT NULL, "
                           "RMT_ERRO INTEGER NOT NULL, TXT_ERRO TEXT, PRIMARY KEY (COD_EMPR, RMT_LOGP, RMT_ERRO))"));
        cache.SetConnection(&Db());
        cache.SetCachedUpdates(true);
        cache.SQL() = QStringList{QStringLiteral("SELECT COD_EMPR, RMT_LOGP, RMT_ERRO, TXT_ERRO"),
                                  QStringLiteral("FROM LOGC"), QStringLiteral("WHERE 1 = 0")};
        data::TFieldDef erro(QStringLiteral("RMT_ERRO"), TFieldType::ftAutoInc);
        erro.ClientAutoIncrement = true;
        erro.InKey = true;
        cache.FieldDefs().Add(erro);
        cache.Open();
    }

    void Add(const QString& text) {
        cache.Append();
        cache.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(1);
        cache.FieldByName(QStringLiteral("RMT_LOGP")).SetAsInteger(77);
        cache.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(text);
        cache.Post();
    }

    QStringList Stored() {
        data::SQuery q;
        q.SetConnection(&Db());
        q.SQL().Add(QStringLiteral("SELECT RMT_ERRO, TXT_ERRO FROM LOGC ORDER BY RMT_ERRO"));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.FieldByName(QStringLiteral("RMT_ERRO")).AsString() + u'=' +
                        q.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
        return rows;
    }

    TADQuery cache{QStringLiteral("QryInsGnDlogeCache")};
};

TEST_P(CachedQueryTest, AppliesAppendedRecordsNumberedOnTheClient) {
    Add(QStringLiteral("uno"));
    Add(QStringLiteral("dos"));
    Add(QStringLiteral("tres"));
    EXPECT_EQ(cache.ChangeCount(), 3);
    EXPECT_EQ(cache.ApplyUpdates(-1), 0);
    EXPECT_EQ(cache.ChangeCount(), 0);
    cache.CommitUpdates();
    EXPECT_EQ(Stored(), (QStringList{"1=uno", "2=dos", "3=tres"}));
    // Applying again writes nothing twice.
    EXPECT_EQ(cache.ApplyUpdates(-1), 0);
    EXPECT_EQ(Stored().size(), 3);
}

TEST_P(CachedQueryTest, FailedApplyWritesNothingAndTheNextApplyWritesEachRecordOnce) {
    Db().ExecSQL(QStringLiteral("INSERT INTO LOGC VALUES (1, 77, 2, 'antes')"));
    Add(QStringLiteral("uno"));
    Add(QStringLiteral("dos"));
    Add(QStringLiteral("tres"));
    EXPECT_EQ(cache.ApplyUpdates(-1), 1);
    ASSERT_EQ(cache.LastApplyErrors().size(), 1u);
    EXPECT_FALSE(cache.LastApplyErrors()[0].isEmpty());
    EXPECT_EQ(cache.ChangeCount(), 3);
    EXPECT_EQ(Stored(), (QStringList{"2=antes"}));

    Db().ExecSQL(QStringLiteral("DELETE FROM LOGC"));
    Add(QStringLiteral("cuatro"));
    EXPECT_EQ(cache.ApplyUpdates(-1), 0);
    cache.CommitUpdates();
    EXPECT_EQ(Stored(), (QStringList{"1=uno", "2=dos", "3=tres", "4=cuatro"}));
}

TEST_P(CachedQueryTest, ApplyStopsAfterMoreThanMaxErrorsFailures) {
    Db().ExecSQL(QStringLiteral("INSERT INTO LOGC VALUES (1, 77, 1, 'a')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO LOGC VALUES (1, 77, 2, 'b')"));
    Add(QStringLiteral("uno"));
    Add(QStringLiteral("dos"));
    Add(QStringLiteral("tres"));
    EXPECT_EQ(cache.ApplyUpdates(0), 1);
    EXPECT_EQ(cache.ApplyUpdates(-1), 2);
    EXPECT_EQ(Stored(), (QStringList{"1=a", "2=b"}));
    EXPECT_EQ(cache.ChangeCount(), 3);
}

TEST_P(CachedQueryTest, ServerNumberedFieldIsLeftToTheDatabase) {
    Db().ExecSQL(IsPostgres()
                     ? QStringLiteral("CREATE TABLE SEQ (ID SERIAL PRIMARY KEY, TXT VARCHAR(10))")
                     : QStringLiteral("CREATE TABLE SEQ (ID INTEGER PRIMARY KEY AUTOINCREMENT, TXT VARCHAR(10))"));
    TADQuery q;
    q.SetConnection(&Db());
    q.SetCachedUpdates(true);
    q.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftAutoInc);
    q.SQL().Add(QStringLiteral("SELECT ID, TXT FROM SEQ WHERE 1 = 0"));
    q.Open();
    for (const char* t : {"a", "b"}) {
        q.Append();
        q.FieldByName(QStringLiteral("ID")).SetAsInteger(0);  // ignored: the database numbers it
        q.FieldByName(QStringLiteral("TXT")).SetAsString(QString::fromLatin1(t));
        q.Post();
    }
    ASSERT_EQ(q.ApplyUpdates(-1), 0);
    data::SQuery check;
    check.SetConnection(&Db());
    check.SQL().Add(QStringLiteral("SELECT MIN(ID) AS LO, MAX(ID) AS HI FROM SEQ"));
    check.Open();
    EXPECT_EQ(check.FieldByName(QStringLiteral("LO")).AsInteger(), 1);
    EXPECT_EQ(check.FieldByName(QStringLiteral("HI")).AsInteger(), 2);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(CachedQueryTest);

}  // namespace
}  // namespace zelvar::testing
