#include "apps/znmincos/ExportPosting.h"

#include "apps/znmincos/CommandSupport.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zelvar::apps {

namespace {

void WriteSummaryJson(const QString& path, const QByteArray& json) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        throw util::EInOutError(QStringLiteral("No se puede escribir el resumen %1: %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace

QString DescribeExport(const interface::ExportRecord& record) {
    return QStringLiteral("exportación %1 del %2 por %3 en %4, archivo %5")
        .arg(record.number)
        .arg(MomentText(record.started), record.user, record.machine, QDir::toNativeSeparators(record.file));
}

ExportPosting::ExportPosting(const Options& options, data::SDatabase* database, int company, util::TDateTime date)
    : m_options(options), m_database(database), m_company(company), m_date(date) {}

ExportPosting::~ExportPosting() = default;

std::optional<int> ExportPosting::BeforeRun() {
    m_started = util::Now();
    if (!m_database) {
        Print(stderr, QStringLiteral("Sin conexión directa a la base no se consulta ni se lleva el registro de "
                                     "exportaciones."));
        return std::nullopt;
    }
    m_register = std::make_unique<interface::ExportRegister>(*m_database);
    m_previous = m_register->Blocking(m_company, m_date);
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
    return m_dryRunDir->filePath(QStringLiteral("ensayo.txt"));
}

bool ExportPosting::ConfirmWrite(const interface::RunSummary& run, const QString& codePage) {
    if (m_options.dryRun) {
        m_declined = Declined::DryRun;
        return false;
    }
    // A stopped run keeps its lines so far, which seldom balance: the register says so.
    if (!run.stopped && !run.totals.Balanced() && !m_options.allowUnbalanced) {
        m_declined = Declined::Unbalanced;
        return false;
    }
    if (!m_register) return true;
    interface::ExportRecord record;
    record.company = m_company;
    record.processDate = m_date;
    record.file = QFileInfo(run.path).absoluteFilePath();
    record.codePage = codePage;
    record.user = interface::CurrentUserName();
    record.machine = interface::MachineName();
    record.started = m_started;
    m_number = m_register->Begin(record);
    return true;
}

void ExportPosting::RunFailed() noexcept {
    if (m_number == 0) return;
    try {
        m_register->Fail(m_company, m_number);
    } catch (...) {
        // The row stays incomplete, which is what it is.
    }
}

std::optional<int> ExportPosting::AfterRun(const interface::RunSummary& run) {
    if (run.cancelled) return std::nullopt;
    const interface::PostingTotals& totals = run.totals;
    for (const QString& line : interface::SummaryText(run)) Print(stdout, line);

    const bool written = m_declined == Declined::No && !run.kept;
    if (written && m_number != 0)
        m_register->Complete(m_company, m_number,
                             run.stopped ? interface::ExportState::Stopped : interface::ExportState::Written, run.path,
                             totals.Debits().ToText(), totals.Credits().ToText());
    if (!m_options.summaryJson.isEmpty()) {
        interface::SummaryContext context;
        context.company = m_company;
        context.processDate = DateText(m_date);
        context.dryRun = m_options.dryRun;
        context.written = written;
        WriteSummaryJson(m_options.summaryJson, interface::SummaryJson(run, context));
    }

    const bool refusedAsUnbalanced = !run.stopped && !totals.Balanced() && !m_options.allowUnbalanced;
    switch (m_declined) {
        case Declined::DryRun:
            if (m_previous)
                Print(stderr, QStringLiteral("La fecha ya se exportó: %1.").arg(DescribeExport(*m_previous)));
            if (refusedAsUnbalanced) Print(stderr, interface::UnbalancedText(totals));
            Print(stdout, QStringLiteral("Ensayo: no se escribió ningún archivo."));
            if (m_previous && !m_options.again) return kExitAlreadyExported;
            if (refusedAsUnbalanced) return kExitUnbalanced;
            return run.failed > 0 ? kExitRowErrors : kExitOk;
        case Declined::Unbalanced:
            Print(stderr, interface::UnbalancedText(totals) +
                              QStringLiteral(" No se escribió el archivo; --allow-unbalanced lo escribe así."));
            return kExitUnbalanced;
        case Declined::No:
            break;
    }
    if (!run.stopped && !totals.Balanced())
        Print(stderr,
              interface::UnbalancedText(totals) + QStringLiteral(" El archivo se escribió (--allow-unbalanced)."));
    return std::nullopt;
}

}  // namespace zelvar::apps
