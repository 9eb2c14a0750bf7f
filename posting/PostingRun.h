#pragma once
// The register side of one export run, shared by the form and the command line: the
// earlier export a new one would repeat, the row inserted before the file is put in place,
// and its completion from the file once it is there.
#include "interface/RunSummary.h"
#include "posting/ExportClaim.h"
#include "posting/ExportRegister.h"

#include <memory>
#include <optional>

namespace zelvar::data {
class SDatabase;
class SDCOMConnection;
}  // namespace zelvar::data

namespace zelvar::interface {

class PostingRun {
public:
    // Without a database there is no register: every call then does nothing. Nor is there
    // one when the database lacks the register's table and the account may not create it:
    // the export goes on without, and RegisterMissing() says why and what that means.
    PostingRun(data::SDatabase* database, int company, util::TDateTime processDate);
    ~PostingRun();

    bool HasRegister() const { return m_register != nullptr; }
    const QString& RegisterMissing() const { return m_missing; }
    // The written export of the company and date that this run would repeat.
    std::optional<ExportRecord> Previous();
    // Before the file is put in place: claims the company and date (waiting while another
    // run holds them) and inserts the row, unless, without again, an earlier export blocks:
    // that one is returned and nothing is inserted. The claim lasts until Failed or
    // Complete. The user recorded is `user`, else the database user of the connection.
    // Raises EDatabaseError: the file must then not be put in place.
    std::optional<ExportRecord> Register(const RunSummary& run, const QString& codePage, const QString& user,
                                         bool again = true);
    // After a run that raised once its row was in.
    void Failed() noexcept;
    // After the run: completes the row from the file in place (written or stopped).
    void Complete(const RunSummary& run);

private:
    data::SDatabase* m_database = nullptr;
    std::unique_ptr<ExportRegister> m_register;
    QString m_missing;
    std::unique_ptr<ExportClaim> m_claim;
    int m_company;
    util::TDateTime m_date;
    util::TDateTime m_started;
    int m_number = 0;
};

// A connection of its own to the database an in-process server runs on, for the register;
// null for a remote server.
std::unique_ptr<data::SDatabase> RegisterDatabaseOf(const data::SDCOMConnection& server);

}  // namespace zelvar::interface
