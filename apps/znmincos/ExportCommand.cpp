/*
 * Exports one company's accounting detail for a date to the interface file and turns the outcome
 * into an exit code. RunOneExport checks the options, connects directly or through an application
 * server, checks the outputs, and only then runs the process with a form that answers from the
 * command line instead of a dialog. An ExportPosting is consulted before the run, when the file is
 * about to be written, and after it. Failures are caught at the end, where a stop by the user is
 * told apart from an error.
 */
#include "apps/znmincos/Commands.h"
#include "posting/SummaryText.h"
#include "server/ServerServices.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/CompanyCheck.h"
#include "apps/znmincos/ConnectionChoice.h"
#include "apps/znmincos/DemoDatabase.h"
#include "apps/znmincos/ExportBatch.h"
#include "apps/znmincos/ExportPosting.h"
#include "apps/znmincos/Password.h"
#include "apps/znmincos/ReportCommand.h"
#include "apps/znmincos/StopSignal.h"
#include "apps/znmincos/TerminalProgress.h"
#include "data/HttpAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "data/ServerWatch.h"
#include "interface/DetailConditions.h"
#include "interface/ParallelSummary.h"
#include "interface/TDtmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/OutputTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

namespace zelvar::apps {

namespace {

// The form as the command line fills it: the date given, the file asked for.
class CommandLineForm : public interface::InterfaceFormView {
public:
    // Keeps only a reference to the progress sink, so the sink must outlive the form.
    CommandLineForm(util::TDateTime date, QString dateText, QString out, progress::ProgressSink& progress)
        : m_date(date), m_dateText(std::move(dateText)), m_out(std::move(out)), m_progress(progress) {}

    util::TDateTime ProcessDate() const override { return m_date; }
    QString ProcessDateText() const override { return m_dateText; }
    // An empty path takes the proposed one. A path is always returned, so choosing the file never
    // cancels the run.
    std::optional<QString> ChooseOutputFile(const QString& proposedPath) override {
        return m_out.isEmpty() ? proposedPath : m_out;
    }
    void SetRecordCountText(const QString&) override {}
    progress::ProgressSink& Progress() override { return m_progress; }
    // Without a callback every run is confirmed. The callback is set after construction, because
    // it needs objects the form does not know.
    bool ConfirmWrite(const interface::RunSummary& run) override { return !confirmWrite || confirmWrite(run); }

    std::function<bool(const interface::RunSummary&)> confirmWrite;

private:
    util::TDateTime m_date;
    QString m_dateText;
    QString m_out;
    progress::ProgressSink& m_progress;
};

// Holds back the end of the progress until the run's outcome is known: a run whose file
// could not be saved must not read "PROCESO TERMINADO" before its error.
class DeferredEnd : public progress::ProgressSink {
public:
    explicit DeferredEnd(TerminalProgress& inner) : m_inner(inner) {}
    void Inicializar(int count, bool resetAll) override { m_inner.Inicializar(count, resetAll); }
    void MensajeDelProceso(const QString& value) override { m_inner.MensajeDelProceso(value); }
    void EmpleadoActual(double id, const QString& name) override { m_inner.EmpleadoActual(id, name); }
    void UltimoError(const QString& value) override { m_inner.UltimoError(value); }
    void EmpleadoActualTerminado() override { m_inner.EmpleadoActualTerminado(); }
    // Only notes that the end was asked for; End passes it on once the outcome is known.
    void Finalizar() override { m_pending = true; }
    bool ContinuarProceso() const override { return m_inner.ContinuarProceso(); }

    // Must be called after the process, whether it returned or threw. It does nothing when the
    // process never reached Finalizar, and nothing the second time. The failure mark goes first,
    // because Finalizar is what shows the end.
    void End(bool failed) {
        if (!m_pending) return;
        m_pending = false;
        if (failed) m_inner.MarkFailed();
        m_inner.Finalizar();
    }

private:
    TerminalProgress& m_inner;
    bool m_pending = false;
};

// What the run was doing, for a database error that does not say it.
struct DatabaseStep {
    // Updated before each stage of the run. An empty database name means there is nothing to add,
    // and the handler then prints the error as it came.
    QString database;
    QString doing;
};

// "<b>90:</b>  text" as the report shows it, in plain text.
QString PlainEntry(const QString& entry) {
    // Compiled once and kept for later calls. "<b>90:</b>  text" becomes "90: text"; an entry
    // without that prefix comes back unchanged.
    static const QRegularExpression code(QStringLiteral("^<b>(.*?):</b>\\s*"));
    QString text = entry;
    const QRegularExpressionMatch m = code.match(text);
    if (m.hasMatch()) text = m.captured(1) + QStringLiteral(": ") + text.mid(m.capturedEnd());
    return text;
}

// Walks the list itself, so its cursor is left at the end. A list that was never opened prints
// nothing.
void PrintErrorList(TDtmGnLibre& libre) {
    data::SClientDataSet& list = libre.CdsRptErrores;
    if (!list.Active()) return;
    list.First();
    while (!list.Eof()) {
        Print(stderr, QStringLiteral("  ") + PlainEntry(list.FieldByName(QStringLiteral("TXT_ERRO")).AsString()));
        list.Next();
    }
}

// Every file the run will write, checked before it starts, so that a run never fails on
// one of them after its interface file is in place and registered.
bool OutputsRefused(const Options& options, const QString& out) {
    // Pairs each path with its option so that messages can name it. The interface file must stay
    // first: the check for dry runs below skips index 0.
    std::vector<std::pair<QString, QString>> outputs{{QStringLiteral("--out"), out}};
    if (!options.summaryJson.isEmpty()) outputs.emplace_back(QStringLiteral("--summary-json"), options.summaryJson);
    if (!options.report.isEmpty()) outputs.emplace_back(QStringLiteral("--report"), options.report);
    // Compares each pair once. SameOutputTarget is asked rather than the texts compared, because
    // one file can be written in more than one way.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (util::SameOutputTarget(outputs[i].second, outputs[j].second)) {
                Print(stderr, QStringLiteral("%1 y %2 nombran el mismo archivo (%3): cada salida necesita el suyo.")
                                  .arg(outputs[i].first, outputs[j].first,
                                       QDir::toNativeSeparators(QFileInfo(outputs[j].second).absoluteFilePath())));
                return true;
            }
    try {
        // A dry run writes no interface file: its name only must not be taken by another output.
        for (size_t i = options.dryRun ? 1 : 0; i < outputs.size(); ++i) util::CheckOutputTarget(outputs[i].second);
    } catch (const util::EInOutError& e) {
        Print(stderr, e.Message());
        return true;
    }
    return false;
}

}  // namespace

// The order of the steps matters: whatever can be refused without touching data is refused first,
// then comes the connection, then the outputs, and the process last. Nothing is thrown to the
// caller for known exception types; a batch gets an exit code and goes on. The outcome is filled
// only if the process returned.
int RunOneExport(const Options& options, interface::RunSummary* outcome) {
    util::TDateTime date;
    if (!util::TryStrToDate(options.date, date)) {
        Print(stderr, QStringLiteral("Fecha no Válida."));
        return kExitFailure;
    }
    int32_t company = 0;
    // The limit lets the later casts to int16_t keep the value.
    if (!util::TryStrToInt(options.company, company) || company < 1 || company > 32767) {
        Print(stderr, QStringLiteral("Empresa no válida: %1").arg(options.company));
        return kExitFailure;
    }

    // -1 means that no number was given, and the module then keeps its own setting. A given number
    // must lie between 1 and kMaxJobs, so the two cannot be confused.
    int32_t jobs = -1;
    if (!options.jobs.isEmpty() && (!util::TryStrToInt(options.jobs, jobs) || jobs < 1 || jobs > interface::kMaxJobs)) {
        Print(stderr, QStringLiteral("Número de conexiones no válido: %1 (de 1 a %2).")
                          .arg(options.jobs)
                          .arg(interface::kMaxJobs));
        return kExitFailure;
    }

    // Declared outside the try block so that the handlers can still read it.
    DatabaseStep step;
    // The first Ctrl-C also ends a wait on the server.
    data::SetStopRequest(&InstallStopHandler());
    util::SetOutputStopFlag(&InstallStopHandler());
    try {
        std::vector<interface::DetailCondition> conditions;
        for (const QString& text : options.where) conditions.push_back(interface::ParseDetailCondition(text));

        // Declared before the server connection, which in the direct case works on it, and so
        // destroyed after it. With an application server it is never opened.
        data::SDatabase database(QStringLiteral("DBZNmIncos"));
        data::SDCOMConnection server(QStringLiteral("DCOMCnction"));
        if (!options.server.isEmpty()) {
            const QUrl url(options.server, QUrl::StrictMode);
            // Besides a wrong scheme or a missing host, credentials inside the URL are refused:
            // the user comes from its own option and the password from DatabasePassword. The
            // message shows the expected form instead of repeating what was typed.
            if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
                url.host().isEmpty() || !url.userInfo().isEmpty())
                throw util::EDatabaseError(
                    QStringLiteral("URL del servidor de aplicaciones no válida: use http://SERVIDOR:PUERTO."));
            // Without a user option the login name of the environment is used. The password is
            // requested for user and server together, as in "ana@servidor:8080".
            const QString user = options.user.isEmpty() ? qEnvironmentVariable("USER") : options.user;
            data::ConnectHttp(server, url, user, DatabasePassword(user + QLatin1Char('@') + url.authority()),
                              int16_t(company));
        } else {
            ConnectionChoice choice = ChooseConnection(options.alias, options.db, options.user);
            // Opening a missing SQLite file could create an empty one and hide a mistyped path, so
            // existence is checked first. Only the default demo database is created on the spot;
            // any other missing file is an error.
            if (choice.params.DriverID == data::kDriverSQLite && !QFileInfo::exists(choice.params.Database)) {
                if (!choice.isDefaultDemo)
                    throw util::EDatabaseError(QStringLiteral("La base de datos %1 no existe.")
                                                   .arg(QDir::toNativeSeparators(choice.params.Database)));
                Note(QStringLiteral("Creando la base de demostración %1 ...")
                         .arg(QDir::toNativeSeparators(choice.params.Database)));
                CreateDemoDatabase(choice.params, nullptr);
            }
            SupplyPassword(choice.params);
            // Set before Open, so that a failure to open already names the database. The server
            // branch never sets a name, and its errors are printed as they come.
            step = {choice.params.Describe(), QStringLiteral("abrirla")};
            database.SetParams(choice.params);
            database.Open();
            step.doing = QStringLiteral("comprobar la empresa");
            // Checked once the database is open and before the process starts, so an unknown
            // company is not mistaken for one without detail.
            CheckCompanyExists(database, int16_t(company));
            zelvar::server::ConnectInProcess(server, database);
        }

        QString out = options.out;
        if (out.isEmpty()) {
            const QString workDir = interface::TDtmNmIncos::WorkingDirectory();
            // Only the default folder is created. A path given by the user is left to the output
            // check.
            QDir().mkpath(workDir);
            out = QDir(workDir).filePath(interface::TDtmNmIncos::ProposedFileName(date));
        }
        // Comes before the register is consulted, so a bad path ends the command before anything
        // about this export is looked up.
        if (OutputsRefused(options, out)) return kExitFailure;

        // Through the application server there is no connection of ours to keep the register on.
        step.doing = QStringLiteral("leer el registro de exportaciones");
        // Takes a null database when an application server is used. A value from BeforeRun is the
        // exit code of a refusal and is returned as it is.
        ExportPosting posting(options, options.server.isEmpty() ? &database : nullptr, company, date);
        if (const std::optional<int> refused = posting.BeforeRun()) return *refused;

        // Declared before the module, which is built on it. Errors of single rows are gathered
        // here during the process and read after it.
        TDtmGnLibre libre;
        interface::TDtmNmIncos dtm(libre, &server);
        dtm.SetCodigoEmpresa(int16_t(company));
        if (!options.encoding.isEmpty()) dtm.SetCodePage(options.encoding);
        // Still -1 when the option was absent, so the module is left alone.
        if (jobs > 0) dtm.SetJobs(jobs);
        dtm.AddDetailConditions(conditions);
        dtm.SetRoundOff(RoundOffRuleFor(options, company));

        TerminalProgress progress(stderr, TerminalProgress::CanRedraw(stderr), &InstallStopHandler());
        if (options.quiet) progress.Silence();
        DeferredEnd end(progress);
        // The path passes through posting first, so the file the run writes to need not be the one
        // checked above. The form gets the deferred sink, not the terminal one.
        CommandLineForm form(date, options.date, posting.OutputPath(out), end);
        // The callback holds references to posting and the module, and asks for the code page when
        // the file is about to be confirmed, not now.
        form.confirmWrite = [&](const interface::RunSummary& run) { return posting.ConfirmWrite(run, dtm.CodePage()); };
        dtm.SetForm(&form);
        Note(
            QStringLiteral("Consultando el detalle contable del %1 (empresa %2)...%3")
                .arg(options.date)
                .arg(company)
                .arg(IsTerminal(stderr)
                         ? QStringLiteral("  Ctrl-C detiene el proceso; dos veces, sale sin tocar el archivo anterior.")
                         : QString()));
        step.doing = QStringLiteral("consultar el detalle contable");
        try {
            dtm.Procesar();
        } catch (...) {
            // The progress is closed as failed and posting is told before the exception travels
            // on, so the error text of the outer handler comes after the progress display has
            // ended.
            end.End(true);
            posting.RunFailed();
            throw;
        }
        end.End(false);
        // The query is over. A database error from here on must not be blamed on it, so the step
        // is emptied.
        step = {};

        const interface::RunSummary& run = dtm.LastRun();
        // Copied before anything below can return or throw, so a batch has the figures even when a
        // later output fails.
        if (outcome) *outcome = run;
        const QString where = QDir::toNativeSeparators(QFileInfo(run.path).absoluteFilePath());
        // The flag marks rows that failed while the process itself ran to its end. It is tested
        // apart from exceptions, which never get this far.
        if (libre.gBoIndErro) {
            Print(stderr, QStringLiteral("Errores del proceso (%1):").arg(run.failed));
            PrintErrorList(libre);
        }
        // The answer is held until the error report has been written: a run that was declined
        // still gets its report, and its code is returned right after.
        const std::optional<int> declined = posting.AfterRun(run);
        if (!options.report.isEmpty() && libre.gBoIndErro) {
            libre.gStCodUsua = CommandLineUser(options);
            try {
                WriteErrorReport(
                    libre, server, int16_t(company), libre.gInRmtLogP, options.report,
                    {run.path,
                     database.Params().DriverID == data::kDriverSQLite ? database.Params().Database : QString()});
                Print(stderr, QStringLiteral("Reporte de errores: %1")
                                  .arg(QDir::toNativeSeparators(QFileInfo(options.report).absoluteFilePath())));
            } catch (const util::Exception& e) {
                // If the interface file was not written, the failed report fails the command. If
                // it was, the file stands: posting notes the failure, and the exit code at the end
                // tells of it.
                if (!posting.Written(run)) throw;
                posting.OtherOutputFailed(e.Message(), run);
            }
        }
        if (declined) return *declined;
        // Stopped before any line was written. Whether the file exists decides between saying that
        // it stays as it was and saying that it was not created.
        if (run.stopped && run.kept) {
            Print(stderr, QFileInfo::exists(run.path)
                              ? QStringLiteral("Proceso detenido por el usuario antes de la primera línea: %1 queda "
                                               "como estaba.")
                                    .arg(where)
                              : QStringLiteral("Proceso detenido por el usuario antes de la primera línea: no se "
                                               "creó %1.")
                                    .arg(where));
            return kExitStopped;
        }
        // Stopped midway: the file holds the lines written so far, and the message sets them
        // against the rows read so that it is not taken for a complete export.
        if (run.stopped) {
            Print(stderr, QStringLiteral("Proceso detenido por el usuario: %1 contiene %2 líneas de %3 registros.")
                              .arg(where)
                              .arg(run.lines)
                              .arg(run.rows));
            return kExitStopped;
        }
        if (libre.gBoIndErro) {
            Print(stderr, QStringLiteral("El Proceso Terminó con Errores."));
            Print(stdout, QStringLiteral("Archivo: %1 (%2 líneas)").arg(where).arg(run.lines));
            // When both happened, the failed output takes precedence over the row errors in the
            // exit code; the errors themselves were printed above.
            return posting.AnOtherOutputFailed() ? kExitOtherOutputFailed : kExitRowErrors;
        }
        // No rows is still a success. The note goes to stderr, and stdout keeps its usual two
        // lines.
        if (run.rows == 0) Print(stderr, interface::NoRowsText(options.date, company));
        Print(stdout, QStringLiteral("El Proceso Terminó Exitosamente."));
        Print(stdout, QStringLiteral("Archivo: %1 (%2 líneas)").arg(where).arg(run.lines));
        return posting.AnOtherOutputFailed() ? kExitOtherOutputFailed : kExitOk;
    } catch (const util::EDatabaseError& e) {
        // Interrupting a query surfaces as a database error, so the stop request is looked at
        // before the error is reported as one.
        if (data::StopRequested()) {
            Print(stderr, QStringLiteral("Proceso detenido por el usuario durante la consulta: el archivo anterior "
                                         "queda como estaba."));
            return kExitStopped;
        }
        // The engine's own text ("file is not a database") says neither what nor where.
        if (step.database.isEmpty())
            Print(stderr, e.Message());
        else
            Print(stderr,
                  QStringLiteral("Error en la base de datos %1 al %2: %3").arg(step.database, step.doing, e.Message()));
    } catch (const util::EAbort& e) {
        // An abort counts as a stop, not a failure, and this handler must stand before the one for
        // the general exception type.
        Print(stderr, e.Message());
        return kExitStopped;
    } catch (const util::Exception& e) {
        Print(stderr, e.Message());
    } catch (const std::exception& e) {
        Print(stderr, QString::fromUtf8(e.what()));
    }
    return kExitFailure;
}

}  // namespace zelvar::apps
