// Runs of the export killed at random points, on both databases: the file is always the
// earlier one or the complete new one, and no temporary outlives the next run.
#include "db/DemoData.h"
#include "db/Schema.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>

namespace zelvar::testing {
namespace {

using zelvar::testing::ReadAll;

// Measures one undisturbed run of the export program, whose output becomes the reference and whose
// duration sets the range of the random delays. Each later round puts a short known text at the
// output path, starts the program there, kills it if it outlasts the delay, and compares the bytes
// left behind with both contents. A last undisturbed run follows the kills, so whatever they left
// in the root directory has had its chance to be cleared.
QString UrlOf(const data::ConnectionParams& p) {
    if (p.DriverID == data::kDriverSQLite) return QStringLiteral("sqlite:") + p.Database;
    // The two-string arg fills %1 and %2 in one pass; each later call takes the lowest marker
    // left, so the port lands in %3 and the database in %4.
    QString url = QStringLiteral("postgresql://%1@%2:%3/%4").arg(p.UserName, p.Host).arg(p.Port).arg(p.Database);
    if (!p.Schema.isEmpty()) url += QStringLiteral("?schema=") + p.Schema;
    return url;
}

class KillTest : public DatabaseTest {};

TEST_P(KillTest, KilledRunsLeaveTheEarlierFileOrTheCompleteOne) {
    db::CreateSchema(Db().SqlDatabase(), Db().Kind());
    db::DemoOptions options;
    options.companies = 1;
    options.employeesPerCompany = 2000;
    options.processDates = {QDate(2024, 4, 30)};
    options.detailRowsPerDate = 40000;
    db::GenerateDemoData(Db().SqlDatabase(), Db().Kind(), options);

    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_ROOT"), root.path());
    const QString target = root.filePath(QStringLiteral("out.txt"));
    const QStringList args{QStringLiteral("export"),
                           QStringLiteral("--date"),
                           QStringLiteral("30/04/2024"),
                           QStringLiteral("--db"),
                           UrlOf(Fresh().Params()),
                           QStringLiteral("--out"),
                           target,
                           QStringLiteral("--again")};
    // Gives the exit code, or -1 when the program did not start or ended by a signal. A negative
    // delay means that no kill is sent.
    const auto run = [&](int killAfterMs) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(ZNMINCOS_PATH), args);
        if (!p.waitForStarted()) return -1;
        if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) p.kill();
        // Waits after a kill too, so the child is gone before the caller reads the file.
        p.waitForFinished(120000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(run(-1), 0);
    const qint64 runMs = std::max<qint64>(clock.elapsed(), 50);
    const QByteArray complete = ReadAll(target);
    ASSERT_GT(complete.count('\n'), 100);
    const QByteArray earlier = "earlier run\r\n";

    // More with ZELVAR_TEST_KILLS for a longer soak.
    const int kKills =
        qEnvironmentVariableIsSet("ZELVAR_TEST_KILLS") ? qEnvironmentVariableIntValue("ZELVAR_TEST_KILLS") : 40;
    int killed = 0;
    for (int i = 0; i < kKills; ++i) {
        {
            // Without this rewrite, the complete file of one round would hide what the next one
            // did.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(earlier);
        }
        // For a run of 500 ms the delay is 0 to 600 ms, so some runs may finish before their kill.
        const int at = int(QRandomGenerator::global()->bounded(int(runMs * 12 / 10) + 1));
        if (run(at) != 0) ++killed;
        const QByteArray now = ReadAll(target);
        EXPECT_TRUE(now == earlier || now == complete)
            << "kill " << i << " at " << at << " ms left " << now.size() << " bytes";
    }
    std::printf("[ kills    ] %d runs killed of %d, at random points of a %lld ms run\n", killed, kKills,
                static_cast<long long>(runMs));
    ASSERT_EQ(run(-1), 0);
    EXPECT_EQ(ReadAll(target), complete);
    // QDir::Hidden lists temporaries with a leading dot as well.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString(), "out.txt");
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(KillTest);

}  // namespace
}  // namespace zelvar::testing
