/*
 * Records a run in the export register: Previous looks for an earlier export that blocks this one,
 * Register opens the entry, and Failed or Complete closes it. Without a database, or when the
 * register is missing, no register is held and nothing is recorded. The number given by Begin ties
 * the later calls to the entry; while it is 0 they return at once.
 */
#include "interface/PostingRun.h"

#include "data/InProcessAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"

#include <QFileInfo>

namespace zelvar::interface {

PostingRun::PostingRun(data::SDatabase* database, int company, util::TDateTime processDate)
    : m_company(company), m_date(processDate), m_started(util::Now()) {
    if (!database) return;
    // Only a missing register is tolerated, its message kept with a notice; any other exception
    // leaves the constructor.
    try {
        m_register = std::make_unique<ExportRegister>(*database);
    } catch (const ERegisterMissing& e) {
        m_missing = e.Message() + QStringLiteral(
                                      " La exportación sigue sin él: no se comprueba si la fecha ya se exportó ni "
                                      "queda constancia del archivo.");
    }
}

PostingRun::~PostingRun() = default;

std::optional<ExportRecord> PostingRun::Previous() {
    return m_register ? m_register->Blocking(m_company, m_date) : std::nullopt;
}

void PostingRun::Register(const RunSummary& run, const QString& codePage, const QString& user) {
    if (!m_register) return;
    ExportRecord record;
    record.company = m_company;
    record.processDate = m_date;
    record.file = QFileInfo(run.path).absoluteFilePath();
    record.codePage = codePage;
    record.user = user.isEmpty() ? m_register->ConnectionUser() : user;
    record.machine = MachineName();
    // The time this object was built, not that of the entry.
    record.started = m_started;
    m_number = m_register->Begin(record);
}

void PostingRun::Failed() noexcept {
    if (m_number == 0) return;
    try {
        m_register->Fail(m_company, m_number);
    } catch (...) {
        // The row stays incomplete, which is what it is.
    }
}

void PostingRun::Complete(const RunSummary& run) {
    // A run stopped after its first line goes on and is recorded as stopped; these three outcomes
    // leave the entry as Register made it.
    if (m_number == 0 || run.declined || run.kept || run.cancelled) return;
    m_register->Complete(m_company, m_number, run.stopped ? ExportState::Stopped : ExportState::Written, run.path,
                         run.FileTotals().Debits().ToText(), run.FileTotals().Credits().ToText(),
                         run.digest ? &*run.digest : nullptr);
}

std::unique_ptr<data::SDatabase> RegisterDatabaseOf(const data::SDCOMConnection& server) {
    if (!server.Connected()) return nullptr;
    // Gives null for any other kind of server, and the caller then gets no database.
    const auto* local = dynamic_cast<const data::InProcessAppServer*>(&server.AppServer());
    if (!local || !local->Database().Connected()) return nullptr;
    // A connection of its own, opened with the server's parameters and owned by the caller.
    auto database = std::make_unique<data::SDatabase>(QStringLiteral("DBRegistro"));
    database->SetParams(local->Database().Params());
    database->Open();
    return database;
}

}  // namespace zelvar::interface
