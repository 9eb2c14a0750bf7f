/*
 * Runs the znmincos binary as a child process and hands its exit code and both output streams back
 * as plain values. Each run gets an environment built for the given root, and UrlOf turns the
 * connection of a test database into the --db argument that leads the child to the same data.
 */
#include "tests/apps/ZnmincosRun.h"
#include "tests/support/Files.h"

#include "db/DemoData.h"
#include "db/Schema.h"
#include "tests/support/TestDatabases.h"

#include <QFile>
#include <QProcess>
#include <QUrl>

namespace zelvar::testing {

QProcessEnvironment Environment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_ROOT"), root);
    // A password inherited from the caller's shell is dropped first, so that a run sees one only
    // when the SQL Server test variable is set.
    env.remove(QStringLiteral("ZELVAR_DB_PASSWORD"));
    // A test SQL Server wants its password; the other test servers take none.
    if (env.contains(QStringLiteral("ZELVAR_TEST_MSSQL_PASSWORD")))
        env.insert(QStringLiteral("ZELVAR_DB_PASSWORD"), env.value(QStringLiteral("ZELVAR_TEST_MSSQL_PASSWORD")));
    return env;
}

Result RunZnmincos(const QStringList& args, const QString& root, const QString& workingDir) {
    EnsureCoreApplication();
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.setProcessEnvironment(Environment(root));
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(ZNMINCOS_PATH), args);
    // A run still going after two minutes is killed; the second wait lets QProcess record the
    // abnormal end, which becomes -1 below.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    Result r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

QString UrlOf(const data::ConnectionParams& p) {
    if (p.DriverID == data::kDriverSQLite) return QStringLiteral("sqlite:") + p.Database;
    if (p.DriverID == data::kDriverSqlServer)
        return QStringLiteral("mssql://%1@%2%3/%4?odbcdriver=%5")
            .arg(p.UserName, p.Host, p.Port > 0 ? QStringLiteral(":%1").arg(p.Port) : QString(), p.Database,
                 QString::fromLatin1(QUrl::toPercentEncoding(p.OdbcDriver)));
    // The two-string arg fills %1 and %2 in one pass, then the port and the database take %3 and
    // %4.
    QString url = QStringLiteral("postgresql://%1@%2:%3/%4").arg(p.UserName, p.Host).arg(p.Port).arg(p.Database);
    if (!p.Schema.isEmpty()) url += QStringLiteral("?schema=") + p.Schema;
    return url;
}

void FillLongRunDemo(data::SDatabase& database) {
    db::CreateSchema(database.SqlDatabase(), database.Kind());
    db::DemoOptions options;
    options.companies = 1;
    // The size matters: the interrupt test needs a run that is still writing when its signal
    // arrives.
    options.employeesPerCompany = 8000;
    options.processDates = {QDate(2024, 4, 30)};
    options.detailRowsPerDate = 200000;
    db::GenerateDemoData(database.SqlDatabase(), database.Kind(), options);
}

bool Has(const std::string& text, const QString& part) {
    return text.find(part.toStdString()) != std::string::npos;
}

}  // namespace zelvar::testing
