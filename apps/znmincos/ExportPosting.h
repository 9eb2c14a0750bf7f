#pragma once
// The command line's policy over the posting checks of an export run: a date already
// exported is refused (exit 4) unless --again, an unbalanced one is not written (exit 3)
// unless --allow-unbalanced, a dry run writes nothing; the summary is printed at the end
// (and written as JSON when asked).
#include "apps/znmincos/CommandLine.h"
#include "posting/PostingRun.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::apps {

class ExportPosting {
public:
    // Without a database of its own (through the application server) there is no register.
    ExportPosting(const Options& options, data::SDatabase* database, int company, util::TDateTime date);
    ~ExportPosting();

    // Before the run: an exit code when the date was already exported.
    std::optional<int> BeforeRun();
    // The file to ask for: a throwaway one on a dry run.
    QString OutputPath(const QString& asked);
    // Whether the written lines may replace the file; registers the file when they may.
    bool ConfirmWrite(const interface::RunSummary& run, const QString& codePage);
    // After a run that raised: the register row, if any, says the file was not written.
    void RunFailed() noexcept { m_posting.Failed(); }
    // After the run: completes the register, prints the summary; an exit code when the run
    // wrote no file (a dry run, an unbalanced run).
    std::optional<int> AfterRun(const interface::RunSummary& run);

    // Whether the run put its interface file in place.
    bool Written(const interface::RunSummary& run) const;
    // Another output failed once the interface file was in place: says so, and that the
    // file stays written (and registered); the run then exits with kExitOtherOutputFailed.
    void OtherOutputFailed(const QString& message, const interface::RunSummary& run);
    bool AnOtherOutputFailed() const { return m_otherOutputFailed; }

private:
    enum class Declined { No, DryRun, Unbalanced, AlreadyExported };
    bool RefusedAsUnbalanced(const interface::RunSummary& run) const;
    static bool RoundOffRefused(const interface::RunSummary& run);
    static QString RefusalText(const interface::RunSummary& run);

    const Options& m_options;
    int m_company;
    util::TDateTime m_date;
    interface::PostingRun m_posting;
    std::optional<interface::ExportRecord> m_previous;
    std::unique_ptr<QTemporaryDir> m_dryRunDir;
    Declined m_declined = Declined::No;
    bool m_otherOutputFailed = false;
};

// The round-off rule of the run: --round-off-account (and --round-off-limit), else the one
// the settings file sets for the company, else none. Raises util::Exception for a value that
// is not valid.
std::optional<interface::RoundOffRule> RoundOffRuleFor(const Options& options, int company);

using interface::DescribeExport;

}  // namespace zelvar::apps
