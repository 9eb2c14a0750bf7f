/*
 * Tests the statements a session runs after connecting and the settings the library reads from
 * Textos.ini. SuiteRootScope points ZELVAR_ROOT at a temporary folder for the length of a test and
 * then restores it, so the results do not depend on the machine's own settings.
 */
#include "library/log/SessionSetup.h"

#include "library/TDtmGnLibre.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace zelvar::log {
namespace {

// SQL Server and Oracle sessions are set to day, month, year order; PostgreSQL and SQLite get an
// empty list.
TEST(AfterConnectStatementsTest, ChosenByTheDatabaseKind) {
    const QStringList mssql = {QStringLiteral("SET NOCOUNT OFF"), QStringLiteral("SET DATEFORMAT dmy")};
    const QStringList oracle = {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'")};
    EXPECT_EQ(AfterConnectStatements(data::DriverKind::SqlServer), mssql);
    EXPECT_EQ(AfterConnectStatements(data::DriverKind::Oracle), oracle);
    EXPECT_EQ(AfterConnectStatements(data::DriverKind::PostgreSQL), QStringList());
    EXPECT_EQ(AfterConnectStatements(data::DriverKind::SQLite), QStringList());
}

// The suite root is read from ZELVAR_ROOT at each call.
class SuiteRootScope {
public:
    // The old value is read before the body overwrites it. The separate flag is needed because
    // qgetenv returns an empty array both for an unset variable and for an empty one.
    SuiteRootScope() : m_saved(qgetenv("ZELVAR_ROOT")), m_had(qEnvironmentVariableIsSet("ZELVAR_ROOT")) {
        qputenv("ZELVAR_ROOT", m_dir.path().toLocal8Bit());
    }
    ~SuiteRootScope() { m_had ? qputenv("ZELVAR_ROOT", m_saved) : qunsetenv("ZELVAR_ROOT"); }
    void WriteTextos(const QByteArray& content, const QString& relative = QStringLiteral("Version/Textos.ini")) const {
        QDir(m_dir.path()).mkpath(QFileInfo(relative).path());
        QFile file(m_dir.filePath(relative));
        // A failed assertion leaves this function alone; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_had;
};

TEST(SuiteSettingsLibraryTest, ReadsTextosIniUnderTheSuiteRoot) {
    SuiteRootScope root;
    TDtmGnLibre lib;
    // With no file yet, the version falls back to 65, while the date format has no default and
    // raises.
    EXPECT_EQ(lib.VersionMSSQL(), 65);
    EXPECT_THROW(lib.FechaServidor(util::EncodeDate(2024, 1, 2)), util::Exception);

    root.WriteTextos("[VERSION]\r\nMSSQL=2019\r\n[FormatoFechaServidor]\r\nFormato=yyyymmdd\r\n");
    // The same library object sees a file written after its first read, so a missing file must not
    // be remembered.
    EXPECT_EQ(lib.VersionMSSQL(), 2019);
    EXPECT_EQ(lib.FechaServidor(util::EncodeDate(2024, 1, 2)), QStringLiteral("20240102"));
}

TEST(SuiteSettingsLibraryTest, FolderAndFileNamesInAnotherCaseAreFound) {
    SuiteRootScope root;
    // On a file system that tells case apart, this path differs from Version/Textos.ini and has to
    // be found by a search that ignores case.
    root.WriteTextos("[version]\r\nmssql=90\r\n", QStringLiteral("version/textos.ini"));
    TDtmGnLibre lib;
    EXPECT_EQ(lib.VersionMSSQL(), 90);
}

TEST(SessionSetupLibraryTest, LibraryConnectionRunsTheSessionSetUpWhenItOpens) {
    TDtmGnLibre lib;
    EXPECT_TRUE(static_cast<bool>(lib.DBGnLibre.AfterConnect));
}

}  // namespace
}  // namespace zelvar::log
