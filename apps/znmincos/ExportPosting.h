#pragma once
// The posting safety of an export run: the refusal of a date already exported, the
// balance check before the file is put in place, the register row of the file, and the
// summary printed at the end (and written as JSON when asked).
#include "apps/znmincos/CommandLine.h"
#include "interface/ExportRegister.h"
#include "interface/RunSummary.h"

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
    void RunFailed() noexcept;
    // After the run: completes the register, prints the summary; an exit code when the run
    // wrote no file (a dry run, an unbalanced run).
    std::optional<int> AfterRun(const interface::RunSummary& run);

private:
    enum class Declined { No, DryRun, Unbalanced };

    const Options& m_options;
    data::SDatabase* m_database;
    int m_company;
    util::TDateTime m_date;
    std::unique_ptr<interface::ExportRegister> m_register;
    std::optional<interface::ExportRecord> m_previous;
    std::unique_ptr<QTemporaryDir> m_dryRunDir;
    Declined m_declined = Declined::No;
    int m_number = 0;  // the register row of this run; 0 before it has one
    util::TDateTime m_started;
};

// "exportado el 30/04/2024 08:15 por ana en pc-nomina a /ruta/archivo.txt"
QString DescribeExport(const interface::ExportRecord& record);

}  // namespace zelvar::apps
