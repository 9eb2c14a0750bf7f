// The list of statements holds what the product really sends: every statement that SQLite
// prepares while the command line creates a demo database, exports, exports again,
// verifies, explains, lists and reverses, and writes the run's error report, is one of the list's SQLite texts. A
// statement added to the product but not to the list fails here.
#include "apps/znmincos/CommandLine.h"
#include "apps/znmincos/Commands.h"
#include "data/SqlText.h"
#include "db/DemoData.h"
#include "tests/dialects/ProductStatements.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>

namespace zelvar::dialects {
namespace {

std::mutex gSeenMutex;
QSet<QString> gSeen;

int Seen(unsigned, void*, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!sql || sql[0] == '-') return 0;  // a trigger's own statements
    // Qt hands SQLite the data layer's '?' marks as :0, :1...; they go back to '?'.
    const QString text = data::ParseStatement(QString::fromUtf8(sql)).Positional;
    const std::lock_guard<std::mutex> lock(gSeenMutex);
    gSeen.insert(text);
    return 0;
}

// Every connection the process opens from now on, Qt's and the direct readers' alike.
int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Seen, nullptr);
    return SQLITE_OK;
}
using EntryPoint = void (*)();

int RunCommand(const QStringList& arguments) {
    const apps::Options options = apps::ParseCommandLine(arguments);
    switch (options.command) {
        case apps::Command::DemoDb:
            return apps::RunDemoDb(options);
        case apps::Command::Export:
            return apps::RunExport(options);
        case apps::Command::History:
            return apps::RunHistory(options);
        case apps::Command::Verify:
            return apps::RunVerify(options);
        case apps::Command::Explain:
            return apps::RunExplain(options);
        case apps::Command::Reverse:
            return apps::RunReverse(options);
        case apps::Command::Report:
            return apps::RunReport(options);
        default:
            return -1;
    }
}

TEST(ProductStatementsCatalogue, HoldsEveryStatementACommandLineRunPrepares) {
    testing::EnsureCoreApplication();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray previousRoot = qgetenv("ZELVAR_ROOT");
    qputenv("ZELVAR_ROOT", root.path().toLocal8Bit());
    const QString db = QStringLiteral("sqlite:") + root.filePath(QStringLiteral("suite.db"));
    const QString out = root.filePath(QStringLiteral("interfaz.txt"));
    const QString date = db::DefaultProcessDates().last().toString(QStringLiteral("dd/MM/yyyy"));

    sqlite3_auto_extension(reinterpret_cast<EntryPoint>(&TraceConnection));
    const int demo = RunCommand({"demo-db", "--db", db});
    const int first = RunCommand({"export", "--db", db, "--date", date, "--out", out, "--jobs", "2"});
    const int repeated = RunCommand({"export", "--db", db, "--date", date, "--out", out, "--jobs", "1"});
    const int dryRun = RunCommand({"export", "--db", db, "--date", date, "--again", "--dry-run"});
    const int verify = RunCommand({"verify", out, "--db", db});
    const int explain = RunCommand({"explain", "--db", db, "--date", date, "--line", "1"});
    const int history = RunCommand({"history", "--db", db});
    const int reverse = RunCommand({"reverse", out, "--db", db});
    const int report =
        RunCommand({"report", "--db", db, "--session", "1", "--pdf", root.filePath(QStringLiteral("errores.pdf"))});
    sqlite3_cancel_auto_extension(reinterpret_cast<EntryPoint>(&TraceConnection));
    if (previousRoot.isNull())
        qunsetenv("ZELVAR_ROOT");
    else
        qputenv("ZELVAR_ROOT", previousRoot);
    EXPECT_EQ(demo, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(repeated, 4);
    EXPECT_EQ(dryRun, 0);
    EXPECT_EQ(verify, 0);
    EXPECT_EQ(explain, 0);
    EXPECT_EQ(history, 0);
    EXPECT_EQ(reverse, 0);
    EXPECT_EQ(report, 0);

    QSet<QString> listed;
    for (const SentStatement& s : ProductStatements(data::DriverKind::SQLite)) listed.insert(s.text);
    // What only SQLite is sent, and schema statements and transaction control, which the
    // list takes from the schema scripts and the dialect table of each kind.
    static const QRegularExpression elsewhere(
        QStringLiteral(R"(^\s*(PRAGMA|CREATE|DROP|BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const std::lock_guard<std::mutex> lock(gSeenMutex);
    EXPECT_FALSE(gSeen.isEmpty());
    for (const QString& text : gSeen)
        if (!elsewhere.match(text).hasMatch() && !listed.contains(text))
            ADD_FAILURE() << "sent but not in the list of statements:\n" << text.toStdString();
}

}  // namespace
}  // namespace zelvar::dialects
