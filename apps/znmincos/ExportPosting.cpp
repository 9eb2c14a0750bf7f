/*
 * Decides whether an export run may put its interface file in place and which exit code follows.
 * BeforeRun looks for an earlier export of the date, ConfirmWrite refuses or registers the lines,
 * and AfterRun reports the outcome. They belong in that order on one object: m_previous carries
 * the earlier export on to AfterRun, and m_declined carries the reason for a refusal. An empty
 * exit code means that none is set here and the caller chooses.
 */
#include "apps/znmincos/ExportPosting.h"

#include "apps/znmincos/CommandSupport.h"
#include "library/log/SessionSetup.h"
#include "posting/RoundOffSettings.h"
#include "posting/SummaryText.h"
#include "util/Exceptions.h"
#include "util/OutputTarget.h"

#include <QDir>
#include <QFileInfo>

namespace zelvar::apps {

namespace {

// Puts the summary's own context before the message and keeps the exception type; other exceptions
// pass through unchanged.
void WriteSummaryJson(const QString& path, const QByteArray& json) {
    try {
        util::WriteOutputFile(path, json);
    } catch (const util::EInOutError& e) {
        throw util::EInOutError(QStringLiteral("No se puede escribir el resumen. %1").arg(e.Message()));
    }
}

}  // namespace

// Options are held by reference, so the caller's object must outlive this one.
ExportPosting::ExportPosting(const Options& options, data::SDatabase* database, int company, util::TDateTime date)
    : m_options(options), m_company(company), m_date(date), m_posting(database, company, date) {}

// Destroying m_dryRunDir deletes the dry run's folder, so the path from OutputPath holds no longer
// than this object.
ExportPosting::~ExportPosting() = default;

std::optional<int> ExportPosting::BeforeRun() {
    if (!m_posting.RegisterMissing().isEmpty()) {
        Print(stderr, m_posting.RegisterMissing());
        return std::nullopt;
    }
    if (!m_posting.HasRegister()) {
        Print(stderr, QStringLiteral("Sin conexión directa a la base no se consulta ni se lleva el registro de "
                                     "exportaciones."));
        return std::nullopt;
    }
    m_previous = m_posting.Previous();
    // A dry run goes on even for an exported date; m_previous stays set so that AfterRun can
    // report it.
    if (m_previous && !m_options.again && !m_options.dryRun) {
        Print(stderr, QStringLiteral("La fecha %1 de la empresa %2 ya se exportó: %3. Use --again para exportarla otra "
                                     "vez.")
                          .arg(DateText(m_date))
                          .arg(m_company)
                          .arg(DescribeExport(*m_previous)));
        return kExitAlreadyExported;
    }
    return std::nullopt;
}

QString ExportPosting::OutputPath(const QString& asked) {
    if (!m_options.dryRun) return asked;
    // The lines of a dry run go to a file of their own that is never put in place.
    m_dryRunDir = std::make_unique<QTemporaryDir>();
    // Another call would replace the folder and delete the one given before.
    return m_dryRunDir->filePath(QStringLiteral("ensayo.txt"));
}

bool ExportPosting::RefusedAsUnbalanced(const interface::RunSummary& run) const {
    // A stopped run keeps its lines so far, which seldom balance: the register says so.
    if (run.stopped || m_options.allowUnbalanced) return false;
    return !run.DataTotals().Balanced() || RoundOffRefused(run);
}

bool ExportPosting::RoundOffRefused(const interface::RunSummary& run) {
    return run.roundOff && run.roundOff->refused;
}

// Needs a run with unbalanced totals or a refused round-off: with balanced totals it dereferences
// roundOff without a check.
QString ExportPosting::RefusalText(const interface::RunSummary& run) {
    if (!run.DataTotals().Balanced()) return interface::UnbalancedText(run.DataTotals());
    return interface::RoundOffRefusedText(*run.roundOff);
}

// Register comes last because it records the export: a dry run or an unbalanced run must leave
// before it, or it would be registered without a file.
bool ExportPosting::ConfirmWrite(const interface::RunSummary& run, const QString& codePage) {
    if (m_options.dryRun) {
        m_declined = Declined::DryRun;
        return false;
    }
    if (RefusedAsUnbalanced(run)) {
        m_declined = Declined::Unbalanced;
        return false;
    }
    // Another run of the date may have got its file in place since this one started.
    if (std::optional<interface::ExportRecord> earlier =
            m_posting.Register(run, codePage, m_options.user, m_options.again)) {
        // Kept for AfterRun, which names this export in its message.
        m_previous = std::move(earlier);
        m_declined = Declined::AlreadyExported;
        return false;
    }
    return true;
}

// m_declined starts as No, so it proves nothing by itself; the run's own flags must also show that
// the file was not kept back, cancelled or declined.
bool ExportPosting::Written(const interface::RunSummary& run) const {
    return m_declined == Declined::No && !run.kept && !run.cancelled && !run.declined;
}

void ExportPosting::OtherOutputFailed(const QString& message, const interface::RunSummary& run) {
    m_otherOutputFailed = true;
    const QString where = QDir::toNativeSeparators(QFileInfo(run.path).absoluteFilePath());
    Print(stderr, message);
    Print(stderr,
          m_posting.HasRegister()
              ? QStringLiteral("El archivo %1 sí se escribió y quedó en el registro de exportaciones.").arg(where)
              : QStringLiteral("El archivo %1 sí se escribió.").arg(where));
}

std::optional<int> ExportPosting::AfterRun(const interface::RunSummary& run) {
    if (run.cancelled) return std::nullopt;
    for (const QString& line : interface::SummaryText(run)) Print(stdout, line);
    // Completed before the JSON is tried, so a JSON file that cannot be written does not stop this
    // step.
    m_posting.Complete(run);
    if (!m_options.summaryJson.isEmpty()) {
        interface::SummaryContext context;
        context.company = m_company;
        context.processDate = DateText(m_date);
        context.dryRun = m_options.dryRun;
        context.written = Written(run);
        try {
            WriteSummaryJson(m_options.summaryJson, interface::SummaryJson(run, context));
        } catch (const util::Exception& e) {
            // With no interface file in place the JSON failure is the run's failure. Otherwise it
            // is reported and the exit code is still worked out below.
            if (!context.written) throw;
            OtherOutputFailed(e.Message(), run);
        }
    }

    const interface::PostingTotals data = run.DataTotals();
    switch (m_declined) {
        case Declined::DryRun:
            if (m_previous)
                Print(stderr, QStringLiteral("La fecha ya se exportó: %1.").arg(DescribeExport(*m_previous)));
            if (RefusedAsUnbalanced(run)) Print(stderr, RefusalText(run));
            Print(stdout, QStringLiteral("Ensayo: no se escribió ningún archivo."));
            // The first match wins: a dry run of an exported date that is also unbalanced and has
            // 2 failed rows returns kExitAlreadyExported, not kExitUnbalanced or kExitRowErrors.
            if (m_previous && !m_options.again) return kExitAlreadyExported;
            if (RefusedAsUnbalanced(run)) return kExitUnbalanced;
            return run.failed > 0 ? kExitRowErrors : kExitOk;
        case Declined::Unbalanced:
            // The hint about --round-off-limit appears when the totals balance and just the
            // round-off was refused; another limit would not cure unbalanced totals.
            Print(stderr, RefusalText(run) +
                              (RoundOffRefused(run) && data.Balanced()
                                   ? QStringLiteral(" No se escribió el archivo; --round-off-limit da otro límite y "
                                                    "--allow-unbalanced lo escribe sin la línea de redondeo.")
                                   : QStringLiteral(" No se escribió el archivo; --allow-unbalanced lo escribe así.")));
            return kExitUnbalanced;
        case Declined::AlreadyExported:
            // ConfirmWrite sets m_previous together with this state, so there is a record to
            // describe.
            Print(stderr, QStringLiteral("La fecha %1 de la empresa %2 ya se exportó mientras este proceso corría: %3. "
                                         "No se escribió el archivo; use --again para exportarla otra vez.")
                              .arg(DateText(m_date))
                              .arg(m_company)
                              .arg(DescribeExport(*m_previous)));
            return kExitAlreadyExported;
        case Declined::No:
            break;
    }
    // ConfirmWrite lets such a run through under --allow-unbalanced, so this is a warning and not
    // an exit code. Stopped runs are left out, as in RefusedAsUnbalanced.
    if (!run.stopped && (!data.Balanced() || RoundOffRefused(run)))
        Print(stderr, RefusalText(run) +
                          QStringLiteral(" El archivo se escribió (--allow-unbalanced)%1.")
                              .arg(RoundOffRefused(run) ? QStringLiteral(", sin la línea de redondeo") : QString()));
    return std::nullopt;
}

// An account on the command line replaces the settings file's rule as a whole. Without that
// account, roundOffLimit is not looked at here.
std::optional<interface::RoundOffRule> RoundOffRuleFor(const Options& options, int company) {
    if (!options.roundOffAccount) return interface::RoundOffRuleOfSettings(log::TextosIniPath(), company);
    interface::RoundOffRule rule {
        *options.roundOffAccount, std::nullopt
    };
    if (const QString problem = interface::RoundOffAccountProblem(rule.account); !problem.isEmpty())
        throw util::Exception(QStringLiteral("No se puede usar --round-off-account: %1.").arg(problem));
    if (!options.roundOffLimit.isEmpty()) {
        QString problem;
        // An empty result means the text was not a valid limit, and problem then holds the message
        // to raise.
        rule.limit = interface::ParseRoundOffLimit(options.roundOffLimit, &problem);
        if (!rule.limit) throw util::Exception(problem);
    }
    return rule;
}

}  // namespace zelvar::apps
