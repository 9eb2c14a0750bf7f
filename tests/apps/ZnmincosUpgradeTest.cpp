// A suite database as the module first meets it: the suite's tables alone, and an account
// that may read and write them but not create tables (a PostgreSQL role without CREATE, a
// read-only SQLite file). The export works without the register and says so once; history
// and verify say the register does not exist yet and what creates it.
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/DemoData.h"
#include "db/OwnTables.h"
#include "db/Schema.h"
#include "tests/apps/ZnmincosRun.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelvar::testing {
namespace {

// Must stay the same day as the process date in FillSuiteTables; with another day the exports
// would find no rows.
const QString kDate = QStringLiteral("30/04/2024");
const std::string kMissing = "El registro de exportaciones (tabla NM_RGINC) no existe todavía";

// Fills a database with the suite's own tables and a small set of demo data for one company and
// one date. The tests that use it count on the table NM_RGINC being absent afterwards, since its
// absence is what they examine.
void FillSuiteTables(data::SDatabase& db) {
    db::CreateSchema(db.SqlDatabase(), db.Kind(), db::SuiteSchema::Exact, false);
    db::DemoOptions options;
    options.schema = db::SuiteSchema::Exact;
    options.companies = 1;
    options.employeesPerCompany = 30;
    options.processDates = {QDate(2024, 4, 30)};
    options.detailRowsPerDate = 400;
    db::GenerateDemoData(db.SqlDatabase(), db.Kind(), options);
}

// Lets a test demand that a message appears exactly once, where a plain search would also accept a
// repeated one. The search resumes one character after each hit, so overlapping hits count: "aa"
// is found twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The restricted account's view: export, dry run, history and verify.
void ExpectWorksWithoutRegister(const std::function<Result(const QStringList&)>& run, const QString& url,
                                const QString& out, const QByteArray& expected) {
    // The caller decides through run under which account the program works, so the same checks
    // serve the read-only SQLite file and the PostgreSQL role. This export must come first,
    // because verify is given its output file further down.
    const Result exported = run({"export", "--db", url, "--date", kDate, "--out", out});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(Occurrences(exported.err, kMissing), 1) << exported.err;
    EXPECT_NE(exported.err.find("sigue sin él"), std::string::npos) << exported.err;
    EXPECT_EQ(ReadAll(out), expected);

    const Result dry = run({"export", "--db", url, "--date", kDate, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(Occurrences(dry.err, kMissing), 1) << dry.err;

    // Unlike an export, these two commands have nothing to work on without the register, so they
    // must fail with 2 and name the command that creates it.
    for (const QStringList& args : {QStringList{"history", "--db", url}, QStringList{"verify", out, "--db", url}}) {
        SCOPED_TRACE(args.first().toStdString());
        const Result r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(kMissing), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("znmincos admin create-tables"), std::string::npos) << r.err;
        // The engine's own wording must not reach the user, who could not tell from it what to do.
        for (const char* bare : {"permission denied", "readonly", "CREATE TABLE"})
            EXPECT_EQ(r.err.find(bare), std::string::npos) << r.err;
    }
}

TEST(ZnmincosUpgradeTest, ReadOnlySqliteFileExportsWithoutTheRegister) {
    EnsureCoreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("suite.db"));
    data::ConnectionParams params;
    params.DriverID = data::kDriverSQLite;
    params.Database = path;
    {
        // The inner block ends the connection before the file is copied and made read-only, so the
        // data is completely in the file by then.
        data::SDatabase db(QStringLiteral("DBSuite"));
        db.SetParams(params);
        db.Open();
        FillSuiteTables(db);
    }
    const QString url = QStringLiteral("sqlite:") + path;
    const QString root = dir.filePath(QStringLiteral("root"));
    // The file as the owner exports it once the register may be made.
    QTemporaryDir ownerDir;
    // The owner's run works on a copy in a folder of its own. The register that it creates stays
    // in the copy, and the original still lacks one when the restricted runs begin.
    const QString ownerCopy = ownerDir.filePath(QStringLiteral("copia.db"));
    ASSERT_TRUE(QFile::copy(path, ownerCopy));
    const QString ownerOut = ownerDir.filePath(QStringLiteral("dueno.txt"));
    const Result owner = RunZnmincos(
        {"export", "--db", QStringLiteral("sqlite:") + ownerCopy, "--date", kDate, "--out", ownerOut, "--user", "ana"},
        ownerDir.path());
    ASSERT_EQ(owner.exitCode, 0) << owner.err;
    const Result history = RunZnmincos({"history", "--db", QStringLiteral("sqlite:") + ownerCopy}, ownerDir.path());
    EXPECT_NE(history.out.find(" ana "), std::string::npos) << history.out;  // --user, not the login

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Root writes any file: the commands then run as an unprivileged user.
    QStringList prefix;
#ifndef _WIN32
    // Permission bits do not hold root back, so under root the read-only file would still be
    // writable. The folder changes owner as well, because a temporary folder is open to its owner
    // only and the unprivileged user has to enter it and write the exported file there.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        // These are arguments for setpriv, with the binary as the last one, so that the arguments
        // of each run can simply be appended. The list stays empty for an ordinary user, and run
        // then starts the binary directly.
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(ZNMINCOS_PATH)};
    }
#endif
    const auto run = [&](const QStringList& args) {
        if (prefix.isEmpty()) return RunZnmincos(args, root);
        QProcess process;
        process.setProcessEnvironment(Environment(root));
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("setpriv"), prefix + args);
        process.waitForFinished(120000);
        Result r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput().toStdString();
        r.err = process.readAllStandardError().toStdString();
        return r;
    };
    // The expected bytes come from the owner's run, which had a register. The export without one
    // must therefore give the same file.
    ExpectWorksWithoutRegister(run, url, dir.filePath(QStringLiteral("lector.txt")), ReadAll(ownerOut));
}

// A PostgreSQL role belongs to the whole server and would outlive the test's schema, so the
// fixture removes it. The name is empty for a test that was skipped, and nothing is dropped then.
class ZnmincosRoleTest : public DatabaseTest {
protected:
    void TearDown() override {
        if (!m_role.isEmpty()) {
            // DROP ROLE is refused while the role still holds privileges, so DROP OWNED has to
            // revoke them first. Both need the connection and therefore come before the base
            // TearDown.
            Db().ExecSQL(QStringLiteral("DROP OWNED BY %1").arg(m_role));
            Db().ExecSQL(QStringLiteral("DROP ROLE %1").arg(m_role));
        }
        DatabaseTest::TearDown();
    }
    QString m_role;
};

TEST_P(ZnmincosRoleTest, RoleWithoutCreateExportsWithoutTheRegisterUntilAnAdministratorMakesIt) {
    if (!IsPostgres()) GTEST_SKIP() << "roles are PostgreSQL's";
    FillSuiteTables(Db());
    const QString schema = Fresh().Params().Schema;
    // Roles share one namespace on the server; the process id keeps test processes that run at the
    // same time from using the same name.
    m_role = QStringLiteral("zelvar_lector_%1").arg(QCoreApplication::applicationPid());
    Db().ExecSQL(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_role));
    // USAGE lets the role reach the objects of the schema but not create any there, which is the
    // restriction under test.
    Db().ExecSQL(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, m_role));
    Db().ExecSQL(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, m_role));
    // What the administrator creates later is the role's to use as well.
    Db().ExecSQL(QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES "
                                "TO %2")
                     .arg(schema, m_role));

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    // Only the user differs, so both accounts work on the same database and schema.
    data::ConnectionParams restricted = Fresh().Params();
    restricted.UserName = m_role;
    const QString url = UrlOf(restricted);
    const auto run = [&](const QStringList& args) { return RunZnmincos(args, root); };

    // Without the register the file is the one the first release wrote: compared below with
    // the file written once the register is there.
    const QString out = dir.filePath(QStringLiteral("lector.txt"));
    const Result first = run({"export", "--db", url, "--date", kDate, "--out", out});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const QByteArray withoutRegister = ReadAll(out);
    // This exports the same date again without --again. It is accepted because, with no register,
    // the first run could not be recorded.
    ExpectWorksWithoutRegister(run, url, out, withoutRegister);

    // Runs with the unrestricted connection. The table it creates is usable by the role through
    // the default privileges granted above.
    const Result admin = run({"admin", "create-tables", "--db", UrlOf(Fresh().Params())});
    EXPECT_EQ(admin.exitCode, 0) << admin.err;
    EXPECT_NE(admin.out.find("Tabla NM_RGINC creada."), std::string::npos) << admin.out;

    // The register exists now but is still empty, so this export also needs no --again. It must no
    // longer mention a missing register, and the file must not change by a byte.
    const Result registered = run({"export", "--db", url, "--date", kDate, "--out", out});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.err.find(kMissing), std::string::npos) << registered.err;
    EXPECT_EQ(ReadAll(out), withoutRegister);
    const Result history = run({"history", "--db", url});
    EXPECT_EQ(history.exitCode, 0) << history.err;
    // The database user of the connection, not the login of the machine.
    EXPECT_NE(history.out.find(QStringLiteral(" %1 ").arg(m_role).toStdString()), std::string::npos) << history.out;
    // A second call finds the table and says so instead of failing on it or making it anew.
    const Result again = run({"admin", "create-tables", "--db", UrlOf(Fresh().Params())});
    EXPECT_NE(again.out.find("La tabla NM_RGINC ya existe."), std::string::npos) << again.out;
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosRoleTest);

class ZnmincosSuiteTablesTest : public DatabaseTest {};

// demo-db --suite-schema leaves the suite's tables alone, with exactly their columns, and the
// export reads them with any number of connections into the file of the demo schema.
TEST_P(ZnmincosSuiteTablesTest, DemoDataOnTheSuiteTablesExportsTheDemoFileWithAnyJobs) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString url = UrlOf(Fresh().Params());
    const QString date = db::DefaultProcessDates().last().toString(QStringLiteral("dd/MM/yyyy"));
    // Exports the same date to a file named after the number of jobs. An empty string leaves
    // --jobs out and so tests the default. The date is exported several times from one database,
    // hence --again.
    const auto exportFile = [&](const QString& jobs) {
        const QString out = dir.filePath(QStringLiteral("f%1.txt").arg(jobs));
        QStringList args{"export", "--db", url, "--date", date, "--out", out, "--again"};
        if (!jobs.isEmpty()) args << "--jobs" << jobs;
        const Result r = RunZnmincos(args, root);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadAll(out);
    };

    const Result made = RunZnmincos({"demo-db", "--db", url, "--suite-schema"}, root);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const QString& table : db::OwnTables()) EXPECT_FALSE(db::TableExists(Db(), table)) << table.toStdString();
    data::SQuery columns;
    columns.SetConnection(&Db());
    // The condition is never true, so the query returns no rows but still describes its columns,
    // which is all that is needed to count them.
    columns.SetSQLText(QStringLiteral("SELECT * FROM NM_DNCMO WHERE 1 = 0"));
    columns.Open();
    EXPECT_EQ(columns.FieldCount(), 13);
    columns.Close();

    const QByteArray file = exportFile(QString());
    // Every later file is compared with this one, so an almost empty file must stop the test here.
    ASSERT_GT(file.count('\n'), 100);
    // Several connections can finish their parts in any order; equal bytes show that the number of
    // jobs affects neither the order nor the sums.
    for (const QString& jobs : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("8")}) {
        SCOPED_TRACE(jobs.toStdString());
        EXPECT_EQ(exportFile(jobs), file);
    }

    // Fills the same database again, this time with the demo schema. The export must still match
    // the file taken from the suite's tables.
    ASSERT_EQ(RunZnmincos({"demo-db", "--db", url}, root).exitCode, 0);
    EXPECT_EQ(exportFile(QStringLiteral("8")), file);
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(ZnmincosSuiteTablesTest);

}  // namespace
}  // namespace zelvar::testing
