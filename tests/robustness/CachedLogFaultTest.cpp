// The cached log's apply with each statement of a batch failing in turn, on the real
// databases (a trigger refuses the marked row; on PostgreSQL also a check at commit): the
// log holds none of the batch or all of it, and the next apply writes each entry once.
#include "tests/log/LibraryDatabaseTest.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

// Entries in each batch, so a fault can sit at positions 0 to 4.
constexpr int kBatch = 5;

// Starts a cached log on the test's database. The triggers that make inserts fail are put on and
// taken off around each attempt by Arm() and Disarm().
class CachedLogFaultTest : public LibraryDatabaseTest {
protected:
    void SetUp() override {
        LibraryDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMINCOS')"));
        // A PostgreSQL trigger calls a function, so the functions are created once here. SQLite
        // keeps the body in the trigger itself and needs nothing yet.
        if (IsPostgres()) {
            Db().ExecSQL(QStringLiteral(
                "CREATE FUNCTION zelvar_fault() RETURNS trigger AS $$ BEGIN IF NEW.TXT_ERRO LIKE '%FALLA%' THEN "
                "RAISE EXCEPTION 'falla inyectada'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
            // Returning NULL is harmless because the result of an AFTER row trigger is ignored.
            // The BEFORE trigger above must return NEW, or its row would be silently dropped.
            Db().ExecSQL(QStringLiteral(
                "CREATE FUNCTION zelvar_commit_fault() RETURNS trigger AS $$ BEGIN IF NEW.TXT_ERRO LIKE '%COMMIT%' "
                "THEN RAISE EXCEPTION 'falla inyectada al confirmar'; END IF; RETURN NULL; END $$ LANGUAGE plpgsql"));
        }
        lib->InicLogCache(QStringLiteral("ZNMINCOS"), 3, 77, Db(), QStringLiteral("ANA"), util::EncodeDate(2024, 4, 30),
                          QString(), 1);
    }

    // From here on, inserting a marked text fails, while other rows go in as usual.
    void Arm() {
        if (IsPostgres()) {
            Db().ExecSQL(
                QStringLiteral("CREATE TRIGGER zelvar_fault BEFORE INSERT ON GN_DLOGE FOR EACH ROW EXECUTE "
                               "FUNCTION zelvar_fault()"));
            // Being initially deferred, this check waits for the commit. All five inserts succeed
            // first and the failure comes at the very end of the transaction.
            Db().ExecSQL(
                QStringLiteral("CREATE CONSTRAINT TRIGGER zelvar_commit_fault AFTER INSERT ON GN_DLOGE "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
                               "zelvar_commit_fault()"));
        } else {
            // ABORT undoes only the failing statement and leaves the transaction open, so the rows
            // inserted before it disappear only if the apply rolls back.
            Db().ExecSQL(
                QStringLiteral("CREATE TRIGGER zelvar_fault BEFORE INSERT ON GN_DLOGE WHEN NEW.TXT_ERRO LIKE "
                               "'%FALLA%' BEGIN SELECT RAISE(ABORT, 'falla inyectada'); END"));
        }
    }
    void Disarm() {
        // PostgreSQL wants the table named when a trigger is dropped; SQLite's statement has no
        // such clause.
        Db().ExecSQL(QStringLiteral("DROP TRIGGER zelvar_fault") +
                     (IsPostgres() ? QStringLiteral(" ON GN_DLOGE") : QString()));
        if (IsPostgres()) Db().ExecSQL(QStringLiteral("DROP TRIGGER zelvar_commit_fault ON GN_DLOGE"));
    }
};

TEST_P(CachedLogFaultTest, EachFailingStatementOfABatchStoresNothingAndTheNextApplyEverything) {
    std::vector<std::pair<int, const char*>> faults;
    for (int k = 0; k < kBatch; ++k) faults.emplace_back(k, "FALLA");
    // Two more rounds fail at commit, for the first and the last entry. That makes seven rounds on
    // PostgreSQL and five on SQLite.
    if (IsPostgres())
        for (int k : {0, kBatch - 1}) faults.emplace_back(k, "COMMIT");
    int injected = 0;
    for (const auto& [at, marker] : faults) {
        SCOPED_TRACE(std::string(marker) + " at " + std::to_string(at));
        // The round before ended with a stored batch, so the table is emptied to make the counts
        // below start from 0.
        Db().ExecSQL(QStringLiteral("DELETE FROM GN_DLOGE"));
        Arm();
        // Only the entry at the fault's position gets the marker: with at = 2 the texts are
        // "entrada 1", "entrada 2 FALLA", "entrada 3" and so on.
        for (int i = 0; i < kBatch; ++i)
            lib->GrabarLog(util::Variant(i), i == at ? QStringLiteral("entrada %1 %2").arg(i).arg(QLatin1String(marker))
                                                     : QStringLiteral("entrada %1").arg(i));
        EXPECT_THROW(lib->AplicarLogCache(), util::EDatabaseError);
        ++injected;
        EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), 0) << "a failed apply stored part of its batch";
        Disarm();
        // No entry is logged again, so the five rows can only come from the cache, which must have
        // kept them through the failed apply.
        lib->AplicarLogCache();
        EXPECT_EQ(Count(QStringLiteral("GN_DLOGE")), kBatch);
        // The pattern also finds entry 0 when it carries a marker. One row, not two, shows that
        // the retry did not write it twice.
        EXPECT_EQ(Count(QStringLiteral("GN_DLOGE"), QStringLiteral("TXT_ERRO LIKE '%entrada 0%'")), 1);
    }
    std::printf("[ faults   ] %d failing statements injected into cached-log applies\n", injected);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(CachedLogFaultTest);

}  // namespace
}  // namespace zelvar::testing
