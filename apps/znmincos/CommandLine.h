#pragma once
// The command line of znmincos: what each command was asked to do, and its help.
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvar::apps {

enum class Command { Help, Export, DemoDb, Report, Form, History, Verify, Explain, Reverse, CreateTables };

struct Options {
    Command command = Command::Help;
    bool help = false;  // --help given to a command
    QString helpTopic;  // "" for the general help, or the command's name
    QString date;       // --date, as typed
    QString company = QStringLiteral("1");
    QString out;                             // empty: the proposed name in the working folder
    QStringList where;                       // --where, in order
    QString alias;                           // --alias
    QString db;                              // --db
    QString user;                            // --user: the database user when the alias or URL names none
    QString encoding;                        // --encoding; empty: the system's ANSI code page
    QString jobs;                            // --jobs, as typed; empty: the default
    QString server;                          // --server http://HOST:PORT: through zelvar-appserver
    QString session;                         // report --session: the log session (RMT_LOGP)
    QString pdf;                             // report --pdf
    QString report;                          // export --report: the error report of the run, as PDF
    bool dryRun = false;                     // --dry-run: the summary, no file
    QString summaryJson;                     // --summary-json FILE
    bool allowUnbalanced = false;            // --allow-unbalanced
    bool again = false;                      // --again: export or reverse a date already done
    bool companyGiven = false;               // --company was given
    QString line;                            // explain --line K
    QString key;                             // explain --key CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO
    QString file;                            // verify / reverse FILE
    std::optional<QString> roundOffAccount;  // export --round-off-account CUENTA
    QString roundOffLimit;                   // export --round-off-limit N, as typed
    QString companies;                       // export --companies 1,2,5
    bool allCompanies = false;               // export --all-companies
    bool suiteSchema = false;                // demo-db --suite-schema: exactly the suite's tables
    bool quiet = false;                      // --quiet: errors only
    bool json = false;                       // history / verify / explain --json
    QString passwordFile;                    // --password-file FILE
};

// Raises UsageError for unknown commands or options and missing values.
Options ParseCommandLine(const QStringList& arguments);

class UsageError : public std::exception {
public:
    explicit UsageError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

QString HelpText(const QString& topic);

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRowErrors = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitUnbalanced = 3;
inline constexpr int kExitAlreadyExported = 4;
inline constexpr int kExitOtherOutputFailed = 5;  // the interface file is in place and registered
inline constexpr int kExitStopped = 130;

}  // namespace zelvar::apps
