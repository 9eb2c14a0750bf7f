/*
 * Carries out the web console's requests for the signed-in user's company: exporting a date,
 * listing, checking and reversing registered exports, and finding an export's file. Each operation
 * opens its own database connection and closes it on return, so calls share only the configuration
 * and the job count. In an export, the form object hands the date, the output path and the
 * confirmation to the data module, while its messages pass through the progress sink into the
 * console run. The confirmation callback makes the register entry before it allows the file, and
 * the entry is closed as complete or failed once processing ends.
 */
#include "apps/zelvar-appserver/ConsoleOperations.h"

#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "interface/InterfaceFormView.h"
#include "interface/RunSummary.h"
#include "interface/TDtmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "library/log/SessionSetup.h"
#include "posting/ExportRegister.h"
#include "posting/PostingRun.h"
#include "posting/Reversal.h"
#include "posting/RoundOffSettings.h"
#include "posting/SummaryText.h"
#include "server/ServerServices.h"
#include "server/http/StatementGuard.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zelvar::appserver {

namespace {

using interface::ExportRecord;
using server::ConsoleRun;
using server::ConsoleUser;

// Verify reads this text back out of the JSON for its sentence, so a change of format shows in
// both places.
QString DateText(util::TDateTime date) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy"), date);
}

// Minutes are nn in this pattern, because mm already stands for the month.
QString MomentText(util::TDateTime moment) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), moment);
}

// The file is cut to its base name, so the server's folder stays out of the JSON. Verify looks up
// "numero" and "fecha" in the result by these keys, so renaming either one here has to be matched
// there.
QJsonObject RecordJson(const ExportRecord& r) {
    QJsonObject o{{QStringLiteral("numero"), r.number},
                  {QStringLiteral("fecha"), DateText(r.processDate)},
                  {QStringLiteral("estado"), interface::ExportStateText(r.state)},
                  {QStringLiteral("archivo"), QFileInfo(r.file).fileName()},
                  {QStringLiteral("lineas"), r.lines},
                  {QStringLiteral("debitos"), r.debits},
                  {QStringLiteral("creditos"), r.credits},
                  {QStringLiteral("usuario"), r.user},
                  {QStringLiteral("inicio"), MomentText(r.started)},
                  {QStringLiteral("sha256"), r.sha256}};
    // The key is left out, not set to null, when the entry reverses nothing.
    if (r.reverses) o.insert(QStringLiteral("reversaDe"), *r.reverses);
    return o;
}

// The progress of the run as the console streams it.
class RunProgress : public progress::ProgressSink {
public:
    // Only a reference is kept, so the run has to outlive the sink.
    explicit RunProgress(ConsoleRun& run) : m_run(run) {}
    // Restarts the tally as well as the total, so a second count begins at zero instead of
    // carrying on from the previous one.
    void Inicializar(int count, bool) override {
        m_done = 0;
        m_run.SetTotal(count);
        m_run.SetDone(0);
    }
    void MensajeDelProceso(const QString& value) override {
        if (!value.isEmpty()) m_run.AddLine(value);
    }
    // Progress moves only when an item is finished, so the item in hand is not reported.
    void EmpleadoActual(double, const QString&) override {}
    void UltimoError(const QString& value) override {
        if (!value.isEmpty()) m_run.AddError(value);
    }
    // Both overloads keep the same tally: this one adds one, the other sets it outright. After a
    // call with 500, the next call without a number reports 501.
    void EmpleadoActualTerminado() override { m_run.SetDone(++m_done); }
    void EmpleadoActualTerminado(int done) override { m_run.SetDone(m_done = done); }
    // The end of processing is not the end of the run: Export still builds the outcome and then
    // calls Finish itself.
    void Finalizar() override {}
    // A stop is cooperative: the request only turns this answer to false, and the processing code
    // ends where it next asks.
    bool ContinuarProceso() const override { return !m_run.StopRequested(); }

private:
    ConsoleRun& m_run;
    int m_done = 0;
};

// The form as the console fills it: the date given, the file in the output folder, and the
// command line's rule on what may replace it.
class ConsoleForm : public interface::InterfaceFormView {
public:
    ConsoleForm(util::TDateTime date, QString dateText, QString out, progress::ProgressSink& progress)
        : m_date(date), m_dateText(std::move(dateText)), m_out(std::move(out)), m_progress(progress) {}
    util::TDateTime ProcessDate() const override { return m_date; }
    QString ProcessDateText() const override { return m_dateText; }
    // No dialog is shown and the suggested name is ignored: the path was settled before the form
    // was built.
    std::optional<QString> ChooseOutputFile(const QString&) override { return m_out; }
    void SetRecordCountText(const QString&) override {}
    progress::ProgressSink& Progress() override { return m_progress; }
    bool ConfirmWrite(const interface::RunSummary& run) override { return confirm(run); }

    // Has to be set before processing starts, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<bool(const interface::RunSummary&)> confirm;

private:
    util::TDateTime m_date;
    QString m_dateText;
    QString m_out;
    progress::ProgressSink& m_progress;
};

// Keeps nothing about a user between calls: the user and company arrive with each call and are
// applied to that call's connection.
class ConsoleOperations : public server::ConsoleBackend {
public:
    ConsoleOperations(const server::AppServerConfig& config, int jobs) : m_config(config), m_jobs(jobs) {}

    void Export(const ConsoleUser& who, const QString& dateText, bool dryRun, bool again, ConsoleRun& run) override;
    QJsonArray Register(const ConsoleUser& who, const server::ConsoleRegisterFilter& filter) override;
    QJsonObject Verify(const ConsoleUser& who, const QString& sha) override;
    QJsonObject Reverse(const ConsoleUser& who, int number) override;
    std::optional<QString> RegisteredFile(const ConsoleUser& who, int number) override;

private:
    // A connection of the call's own, acting as the user.
    std::unique_ptr<data::SDatabase> Open(const ConsoleUser& who);
    std::optional<ExportRecord> Entry(interface::ExportRegister& exports, const ConsoleUser& who, int number);
    QByteArray ErrorReport(TDtmGnLibre& libre, data::SDCOMConnection& server, const ConsoleUser& who);

    // Held by reference, so the configuration has to outlive this object.
    const server::AppServerConfig& m_config;
    // Zero or less leaves the data module's own number of jobs in force.
    int m_jobs;
};

// Returns an open connection that the caller owns. The settings are made on a copy of the
// configured parameters, so one user's role never reaches the shared configuration or another
// call.
std::unique_ptr<data::SDatabase> ConsoleOperations::Open(const ConsoleUser& who) {
    // Gives each connection its own name: ZelvarConsola0, ZelvarConsola1 and so on. It is atomic
    // so that simultaneous calls cannot draw the same number, and relaxed order is enough because
    // nothing else depends on it.
    static QAtomicInteger<int> counter;
    data::ConnectionParams params = m_config.database;
    if (params.DriverID == data::kDriverPostgreSQL) {
        // The name becomes the session's role, so only 1 to 63 letters, digits, underscores, dots,
        // at signs and hyphens pass: "ana.ruiz" does, while a name with a space or a quote is
        // refused before connecting.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.@-]{1,63}$"));
        if (!plainName.match(who.user).hasMatch())
            throw util::EDatabaseError(QStringLiteral("Nombre de usuario no válido para la base: %1").arg(who.user));
        // Replaces the whole set of startup settings in the copy, so the role and the company are
        // in place before the first statement runs.
        params.StartupSettings = {{QStringLiteral("role"), who.user},
                                  {QString::fromLatin1(server::kCompanySetting), QString::number(who.company)}};
    }
    auto db = std::make_unique<data::SDatabase>(QStringLiteral("ZelvarConsola%1").arg(counter.fetchAndAddRelaxed(1)));
    db->SetParams(params);
    if (db->Kind() == data::DriverKind::SQLite)
        db->AfterConnect = [](data::SDatabase& d) { server::GuardSuiteConnection(d); };
    // The SQLite hook has to be assigned before this call, because it runs on connecting.
    db->Open();
    return db;
}

// Reports through the run, not by a return value: lines while working, then one outcome with the
// verdict. A bad date, an earlier export that may not be repeated, or a failure in processing
// leaves as an exception, without Finish being called here.
void ConsoleOperations::Export(const ConsoleUser& who, const QString& dateText, bool dryRun, bool again,
                               ConsoleRun& run) {
    util::TDateTime date;
    // Checked before the connection is opened, so a mistyped date costs no database work.
    if (!util::TryStrToDate(dateText, date)) throw util::EConvertError(QStringLiteral("Fecha no Válida."));
    run.AddLine(
        QStringLiteral("Consultando el detalle contable del %1 (empresa %2)...").arg(dateText).arg(who.company));
    // Declared ahead of the server, the posting and the data module, which all work on this
    // connection, so it is destroyed after them.
    std::unique_ptr<data::SDatabase> db = Open(who);
    data::SDCOMConnection server(QStringLiteral("DCOMConsola"));
    server::ConnectInProcess(server, *db);

    interface::PostingRun posting(db.get(), who.company, date);
    const std::optional<ExportRecord> previous = posting.Previous();
    // An earlier export stops the run only if neither option is set. A dry run goes on and reports
    // the earlier one under "anterior".
    if (previous && !again && !dryRun)
        throw util::Exception(
            QStringLiteral("La fecha %1 de la empresa %2 ya se exportó: %3. Marque «Exportar otra vez» para repetirla.")
                .arg(dateText)
                .arg(who.company)
                .arg(interface::DescribeExport(*previous)));

    if (!QDir().mkpath(m_config.outputFolder))
        throw util::EInOutError(
            QStringLiteral("No se puede crear la carpeta de salida %1.").arg(m_config.outputFolder));
    // Removed with its contents when the method returns, so a dry run's path never lies in the
    // output folder.
    QTemporaryDir dryRunDir;
    // Company 3 on 5 March 2024 gives ZNmIncos05032024_E3.txt. Repeating the export gives the same
    // name, hence the same path.
    const QString name = QStringLiteral("ZNmIncos%1_E%2.txt")
                             .arg(util::FormatDateTime(QStringLiteral("ddmmyyyy"), date))
                             .arg(who.company);
    const QString out =
        dryRun ? dryRunDir.filePath(QStringLiteral("ensayo.txt")) : QDir(m_config.outputFolder).absoluteFilePath(name);

    TDtmGnLibre libre;
    libre.gStCodUsua = who.user;
    interface::TDtmNmIncos dtm(libre, &server);
    dtm.SetCodigoEmpresa(who.company);
    if (m_jobs > 0) dtm.SetJobs(m_jobs);
    dtm.SetRoundOff(interface::RoundOffRuleOfSettings(log::TextosIniPath(), who.company));
    RunProgress progress(run);
    ConsoleForm form(date, dateText, out, progress);
    bool unbalanced = false;
    // Called back during Procesar, and captures locals by reference, so it must not be used after
    // this method returns. Returning false means that the file is not to be written.
    form.confirm = [&](const interface::RunSummary& r) {
        if (dryRun) return false;
        // A stopped run keeps its lines so far, which seldom balance: the register says so.
        if (!r.stopped && (!r.DataTotals().Balanced() || (r.roundOff && r.roundOff->refused))) {
            // Remembered outside the callback, because a plain false would look the same as a dry
            // run when the verdict is chosen.
            unbalanced = true;
            return false;
        }
        // The entry is made before the write is allowed, so a failure while writing still has an
        // entry for Failed to mark.
        posting.Register(r, dtm.CodePage(), who.user);
        return true;
    };
    dtm.SetForm(&form);
    try {
        dtm.Procesar();
    } catch (...) {
        // Marks the posting and passes the same exception on. This can also be reached before the
        // callback has registered anything.
        posting.Failed();
        throw;
    }
    const interface::RunSummary& summary = dtm.LastRun();
    // Runs after dry runs and refusals too, where the callback registered nothing.
    posting.Complete(summary);

    interface::SummaryContext context;
    context.company = who.company;
    context.processDate = dateText;
    context.dryRun = dryRun;
    // A stopped run can count as written: if it stopped after 40 lines, kept is false and the
    // partial file stands. If it stopped before the first line, kept is true and this is false.
    context.written = !dryRun && !unbalanced && !summary.kept && !summary.cancelled;
    QJsonObject outcome = QJsonDocument::fromJson(interface::SummaryJson(summary, context)).object();
    outcome.remove(QStringLiteral("file"));  // the server's own path is not the browser's business
    outcome.insert(QStringLiteral("texto"), QJsonArray::fromStringList(interface::SummaryText(summary)));
    // The order of the cases matters. A dry run comes first because its callback refuses before
    // testing the balance, and a stop comes before the error flag, so a stopped run with errors is
    // described as stopped.
    QString verdict;
    if (dryRun)
        verdict = QStringLiteral("Ensayo: no se escribió ningún archivo.");
    else if (unbalanced)
        verdict = (summary.DataTotals().Balanced() ? interface::RoundOffRefusedText(*summary.roundOff)
                                                   : interface::UnbalancedText(summary.DataTotals())) +
                  QStringLiteral(" No se escribió el archivo.");
    else if (summary.stopped)
        verdict = summary.kept ? QStringLiteral("Proceso detenido por el usuario antes de la primera línea.")
                               : QStringLiteral(
                                     "Proceso detenido por el usuario: el archivo contiene %1 líneas de %2 "
                                     "registros.")
                                     .arg(summary.lines)
                                     .arg(summary.rows);
    else if (libre.gBoIndErro)
        verdict = QStringLiteral("El Proceso Terminó con Errores.");
    else
        verdict = summary.rows == 0 ? interface::NoRowsText(dateText, who.company)
                                    : QStringLiteral("El Proceso Terminó Exitosamente.");
    if (previous && dryRun) outcome.insert(QStringLiteral("anterior"), interface::DescribeExport(*previous));
    outcome.insert(QStringLiteral("veredicto"), verdict);
    if (context.written) {
        interface::ExportRegister exports(*db);
        // Repeated exports share one path, so several entries may match and the last is taken. Its
        // number is left out if it belongs to another company.
        const std::vector<ExportRecord> rows = exports.WithFile(QFileInfo(summary.path).absoluteFilePath());
        if (!rows.empty() && rows.back().company == who.company)
            outcome.insert(QStringLiteral("registro"), rows.back().number);
        outcome.insert(QStringLiteral("archivo"), QFileInfo(summary.path).fileName());
    }
    // Set before Finish, so the report is already in place when the run is declared over.
    if (libre.gBoIndErro) run.SetReport(ErrorReport(libre, server, who));
    run.AddLine(verdict);
    run.Finish(outcome);
}

// Draws the errors logged in this run as a PDF in a temporary folder and returns its bytes. The
// folder vanishes on return, so the file has to be read completely here.
QByteArray ConsoleOperations::ErrorReport(TDtmGnLibre& libre, data::SDCOMConnection& server, const ConsoleUser& who) {
    data::SClientDataSet empre(QStringLiteral("QryGnEmpre"));
    empre.SetRemoteServer(&server);
    empre.SetProviderName(QStringLiteral("DtsPTemporal"));
    empre.SetCommandText(
        QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = "
                       ":PSM_COD_EMPR"));
    empre.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(who.company);
    empre.Open();
    // The report takes its company data from this row, so an unknown company stops before anything
    // is drawn.
    if (empre.IsEmpty()) throw util::EDatabaseError(QStringLiteral("Empresa %1 no existe").arg(who.company));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ReporteErrores.pdf"));
    libre.gSmCodigoEmpresa = who.company;
    libre.gStCodProg = QStringLiteral("ZNmIncos");
    libre.gStTituloRpt = QStringLiteral("Reporte de Errores Interfaz Contable Quadrel");
    libre.RptErrores.ExportFile = path;
    libre.GenerarRptError(libre.gInRmtLogP, empre, false);
    libre.RptErrores.ExportFile.clear();
    // The dataset is local to this method, so the report must let go of it before returning or it
    // would keep a dangling pointer.
    libre.RptErrores.SetQryGnEmpre(nullptr);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw util::EInOutError(QStringLiteral("No se pudo generar el reporte de errores."));
    return file.readAll();
}

// Filters combine, and an empty one lets every entry through. A date that is given but cannot be
// read throws instead of being ignored.
QJsonArray ConsoleOperations::Register(const ConsoleUser& who, const server::ConsoleRegisterFilter& filter) {
    std::unique_ptr<data::SDatabase> db = Open(who);
    interface::ExportRegister exports(*db);
    std::optional<util::TDateTime> date;
    if (!filter.processDate.isEmpty()) {
        util::TDateTime d;
        if (!util::TryStrToDate(filter.processDate, d)) throw util::EConvertError(QStringLiteral("Fecha no Válida."));
        date = d;
    }
    QJsonArray out;
    const std::vector<ExportRecord> rows = exports.History(who.company, date);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {  // newest first
        const ExportRecord& r = *it;
        // Tests the company on the row itself, so the result does not rest on the query alone.
        if (r.company != who.company) continue;
        // The three tests differ: the state must equal its display text exactly, the file may
        // match any part of the base name, and the user must match whole, ignoring case. So "0503"
        // finds ZNmIncos05032024_E3.txt, but "ana" does not find "ana2".
        if (!filter.state.isEmpty() && interface::ExportStateText(r.state) != filter.state) continue;
        if (!filter.file.isEmpty() && !QFileInfo(r.file).fileName().contains(filter.file, Qt::CaseInsensitive))
            continue;
        if (!filter.user.isEmpty() && r.user.compare(filter.user, Qt::CaseInsensitive) != 0) continue;
        out.append(RecordJson(r));
    }
    return out;
}

// A hash registered only by another company gives the same answer as an unknown one, so nothing
// about that company is revealed.
QJsonObject ConsoleOperations::Verify(const ConsoleUser& who, const QString& sha) {
    std::unique_ptr<data::SDatabase> db = Open(who);
    interface::ExportRegister exports(*db);
    QJsonArray matches;
    for (const ExportRecord& r : exports.WithHash(sha))
        if (r.company == who.company) matches.append(RecordJson(r));
    // Identical files can belong to several exports. If 12 and 15 match in that order, the list
    // holds both and the sentence names 15.
    return QJsonObject{
        {QStringLiteral("sha256"), sha},
        {QStringLiteral("coincide"), !matches.isEmpty()},
        {QStringLiteral("exportaciones"), matches},
        {QStringLiteral("texto"),
         matches.isEmpty()
             ? QStringLiteral("El archivo no corresponde a ninguna exportación registrada de la empresa %1.")
                   .arg(who.company)
             : QStringLiteral("El archivo es el de la exportación %1 del %2, sin cambios.")
                   .arg(matches.last().toObject().value(QStringLiteral("numero")).toInt())
                   .arg(matches.last().toObject().value(QStringLiteral("fecha")).toString())}};
}

// Walks the company's history and returns a copy, which stays valid after the list is gone. A
// number held by another company is reported as absent.
std::optional<ExportRecord> ConsoleOperations::Entry(interface::ExportRegister& exports, const ConsoleUser& who,
                                                     int number) {
    for (const ExportRecord& r : exports.History(who.company))
        if (r.company == who.company && r.number == number) return r;
    return std::nullopt;
}

QJsonObject ConsoleOperations::Reverse(const ConsoleUser& who, int number) {
    std::unique_ptr<data::SDatabase> db = Open(who);
    interface::ExportRegister exports(*db);
    const std::optional<ExportRecord> entry = Entry(exports, who, number);
    if (!entry)
        throw util::Exception(QStringLiteral("La empresa %1 no tiene la exportación %2.").arg(who.company).arg(number));
    // Reached only with an entry of the user's own company, since Entry found it by company and
    // number.
    const interface::ReversalResult result = interface::ReverseEntry(exports, *entry, false);
    return QJsonObject{{QStringLiteral("numero"), result.number},
                       {QStringLiteral("archivo"), QFileInfo(result.path).fileName()},
                       {QStringLiteral("lineas"), result.lines}};
}

// Returns the full path, unlike the JSON results, because the caller needs it to reach the file.
// Every reason for having no file gives the same empty result.
std::optional<QString> ConsoleOperations::RegisteredFile(const ConsoleUser& who, int number) {
    std::unique_ptr<data::SDatabase> db = Open(who);
    interface::ExportRegister exports(*db);
    const std::optional<ExportRecord> entry = Entry(exports, who, number);
    // The register can outlast the file, so the disk is checked as well as the entry.
    if (!entry || entry->file.isEmpty() || !QFileInfo(entry->file).isFile()) return std::nullopt;
    // A stopped export left a partial file that may still be fetched; entries in other states
    // yield nothing.
    if (entry->state != interface::ExportState::Written && entry->state != interface::ExportState::Stopped)
        return std::nullopt;
    return entry->file;
}

}  // namespace

// The result refers to the configuration without copying it, so the caller must keep it alive as
// long as the backend.
std::unique_ptr<server::ConsoleBackend> MakeConsoleOperations(const server::AppServerConfig& config, int jobs) {
    return std::make_unique<ConsoleOperations>(config, jobs);
}

}  // namespace zelvar::appserver
