/*
 * Ties one export run to its register row and to a claim on the company and date. The constructor
 * opens the register, Register takes the claim and inserts the row just before the file goes in
 * place, and then Complete or Failed settles that row and lets the claim go. A null m_register
 * means the run goes unregistered, and a zero m_number means there is no row to settle.
 */
#include "posting/PostingRun.h"

#include "data/InProcessAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"

#include <QFileInfo>

namespace zelvar::interface {

PostingRun::PostingRun(data::SDatabase* database, int company, util::TDateTime processDate)
    : m_database(database), m_company(company), m_date(processDate), m_started(util::Now()) {
    if (!database) return;
    try {
        // Only the missing table is tolerated here. Other database errors leave the constructor,
        // so the run does not go on as if it were merely unregistered.
        m_register = std::make_unique<ExportRegister>(*database);
    } catch (const ERegisterMissing& e) {
        m_missing = e.Message() + QStringLiteral(
                                      " La exportación sigue sin él: no se comprueba si la fecha ya se exportó ni "
                                      "queda constancia del archivo.");
    }
}

PostingRun::~PostingRun() = default;

// Looks without holding the claim, so the answer can be out of date by the time the file is ready.
// Register repeats the check under the claim.
std::optional<ExportRecord> PostingRun::Previous() {
    return m_register ? m_register->Blocking(m_company, m_date) : std::nullopt;
}

std::optional<ExportRecord> PostingRun::Register(const RunSummary& run, const QString& codePage, const QString& user,
                                                 bool again) {
    if (!m_register) return std::nullopt;
    // The check and the row are one step: a run that started with this one and got here
    // first has completed its row, or failed it, by the time the claim is held.
    m_claim = std::make_unique<ExportClaim>(*m_database, m_company, m_date);
    if (!again)
        if (std::optional<ExportRecord> earlier = m_register->Blocking(m_company, m_date)) {
            m_claim.reset();
            return earlier;
        }
    ExportRecord record;
    record.company = m_company;
    record.processDate = m_date;
    record.file = QFileInfo(run.path).absoluteFilePath();
    record.codePage = codePage;
    record.user = user.isEmpty() ? m_register->ConnectionUser() : user;
    record.machine = MachineName();
    record.started = m_started;
    try {
        m_number = m_register->Begin(record);
    } catch (...) {
        // Without a row neither Failed nor Complete has anything to settle, so the claim is let go
        // here and does not block other runs.
        m_claim.reset();
        throw;
    }
    return std::nullopt;
}

void PostingRun::Failed() noexcept {
    if (m_number == 0) return;
    try {
        m_register->Fail(m_company, m_number);
    } catch (...) {
        // The row stays incomplete, which is what it is.
    }
    m_claim.reset();
}

void PostingRun::Complete(const RunSummary& run) {
    // Let go also when the completion raises: the row then stays incomplete.
    const std::unique_ptr<ExportClaim> claim = std::move(m_claim);
    // A run that was declined, kept or cancelled does not touch its row: one already inserted
    // stays incomplete.
    if (m_number == 0 || run.declined || run.kept || run.cancelled) return;
    m_register->Complete(m_company, m_number, run.stopped ? ExportState::Stopped : ExportState::Written, run.path,
                         run.FileTotals().Debits().ToText(), run.FileTotals().Credits().ToText(),
                         run.digest ? &*run.digest : nullptr);
}

std::unique_ptr<data::SDatabase> RegisterDatabaseOf(const data::SDCOMConnection& server) {
    if (!server.Connected()) return nullptr;
    // Only the in-process server exposes its database object. With other servers the cast gives
    // null and the export runs without a register.
    const auto* local = dynamic_cast<const data::InProcessAppServer*>(&server.AppServer());
    if (!local || !local->Database().Connected()) return nullptr;
    auto database = std::make_unique<data::SDatabase>(QStringLiteral("DBRegistro"));
    database->SetParams(local->Database().Params());
    database->Open();
    return database;
}

}  // namespace zelvar::interface
