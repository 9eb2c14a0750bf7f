/*
 * Runs the export for several companies in turn and ends with a table of the results. RunExport
 * chooses between this and a single export. RunExportBatch gets its companies from the list given
 * or from the database, then gives RunOneExport a copy of the options narrowed to one company and
 * one file. Each run leaves an exit code and, if it got far enough, a summary; the table shows
 * both, and the worst code becomes the result of the whole.
 */
#include "apps/znmincos/ExportBatch.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/Commands.h"
#include "data/SQuery.h"
#include "interface/TDtmNmIncos.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace zelvar::apps {

namespace {

// Runs a statement whose first column is a company number and whose only parameter is the date.
// Order and uniqueness are up to the statement.
QList<int> CompanyColumn(data::SDatabase& database, const QString& statement, util::TDateTime date) {
    data::SQuery query(QStringLiteral("QryEmpresas"));
    query.SetConnection(&database);
    query.SetSQLText(statement);
    query.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDate(date);
    query.Open();
    QList<int> companies;
    for (; !query.Eof(); query.Next()) companies << int(query.Fields()[0].AsInteger());
    query.Close();
    return companies;
}

// Companies of the suite with detail rows on the date, in order; a database without the
// company table gives the companies of the detail.
QList<int> CompaniesWithDetail(const Options& options, util::TDateTime date) {
    // This connection serves only to find the companies. It is released on return, before the
    // first export starts.
    const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
    try {
        return CompanyColumn(*database,
                             QStringLiteral("SELECT E.COD_EMPR FROM GN_EMPRE E WHERE EXISTS (SELECT 1 FROM NM_DNCMO A "
                                            "WHERE A.COD_EMPR = E.COD_EMPR AND A.FEC_PROC = :PDTFEC_PROC) ORDER BY "
                                            "E.COD_EMPR"),
                             date);
    } catch (const util::EDatabaseError&) {
        // Reached on any database error of the first query, not only a missing table. If the cause
        // also affects the detail table, this query raises in turn and the caller reports it.
        return CompanyColumn(
            *database,
            QStringLiteral("SELECT DISTINCT A.COD_EMPR FROM NM_DNCMO A WHERE A.FEC_PROC = :PDTFEC_PROC "
                           "ORDER BY A.COD_EMPR"),
            date);
    }
}

// Orders the codes by gravity, whatever their numeric values. A stop ranks above a failure, and a
// code not listed here ranks as a failure.
int Rank(int exitCode) {
    switch (exitCode) {
        case kExitOk:
            return 0;
        case kExitRowErrors:
            return 1;
        case kExitAlreadyExported:
            return 2;
        case kExitUnbalanced:
            return 3;
        case kExitStopped:
            return 5;
        default:
            return 4;  // a failure
    }
}

// The exit code alone cannot tell a file written with row errors from a run whose file was
// declined, so that case looks at the summary too.
QString StateText(int exitCode, const std::optional<interface::RunSummary>& run) {
    switch (exitCode) {
        case kExitOk:
            return QStringLiteral("escrito");
        case kExitRowErrors:
            return run && run->declined ? QStringLiteral("ensayo con errores") : QStringLiteral("escrito con errores");
        case kExitAlreadyExported:
            return QStringLiteral("ya exportada");
        case kExitUnbalanced:
            return QStringLiteral("no cuadra");
        case kExitStopped:
            return QStringLiteral("detenido");
        default:
            return QStringLiteral("falló");
    }
}

QString Units(qint64 units) {
    return util::FormatFloat(QStringLiteral("#,##0"), static_cast<long double>(units), util::FormatSettings());
}

// The defaults describe a company whose turn never came: ran stays false and run stays empty. The
// table prints such a row with blank amounts.
struct BatchRow {
    int company = 0;
    int exitCode = kExitOk;
    bool ran = false;
    QString file;
    std::optional<interface::RunSummary> run;
};

void PrintTable(const std::vector<BatchRow>& rows) {
    Print(stdout, QString());
    Print(stdout,
          QStringLiteral("Empresa     Líneas          Débitos         Créditos    Diferencia  Estado               "
                         "Archivo"));
    for (const BatchRow& r : rows) {
        QString lines, debits, credits, difference;
        // Without a summary, or with a cancelled run, the cells stay blank rather than show zeros
        // that would read as a result.
        if (r.run && !r.run->cancelled) {
            const interface::PostingTotals file = r.run->FileTotals();
            lines = QString::number(file.Lines());
            debits = Units(file.FileDebits());
            credits = Units(file.FileCredits());
            difference = Units(file.FileDifference());
        }
        // The file is named only when this run put it in place. A declined, kept or cancelled run
        // leaves the column empty.
        const bool written = r.run && !r.run->declined && !r.run->kept && !r.run->cancelled;
        Print(stdout,
              QStringLiteral("%1 %2 %3 %4 %5  %6 %7")
                  .arg(QString::number(r.company).rightJustified(7), lines.rightJustified(10),
                       debits.rightJustified(16), credits.rightJustified(16), difference.rightJustified(13),
                       (r.ran ? StateText(r.exitCode, r.run) : QStringLiteral("no se ejecutó")).leftJustified(20),
                       written ? QDir::toNativeSeparators(r.file) : QString()));
    }
    Print(stdout, QStringLiteral("Débitos, créditos y diferencia en unidades enteras, como los escribe el archivo."));
}

}  // namespace

// Keeps the order given and drops repeats: "3, 1,3" gives 3 and 1. An empty item, as in "1,,2", is
// refused.
QList<int> ParseCompanyList(const QString& text) {
    QList<int> companies;
    for (const QString& part : text.split(u',')) {
        const QString item = part.trimmed();
        // The digit test comes first because toInt alone would accept a sign, as in "+5". The
        // upper limit is that of a 16-bit integer, the type the company number is narrowed to
        // later.
        bool ok = !item.isEmpty() && std::all_of(item.begin(), item.end(), [](QChar c) { return c.isDigit(); });
        const int company = ok ? item.toInt(&ok, 10) : 0;
        if (!ok || company < 1 || company > 32767)
            throw UsageError(QStringLiteral("Empresa no válida en --companies: %1").arg(item));
        if (!companies.contains(company)) companies << company;
    }
    return companies;
}

// The company goes in before the last dot, so the extension stays at the end and the files of one
// date do not overwrite each other in the same folder.
QString BatchFileName(const QString& folder, util::TDateTime date, int company) {
    QString name = interface::TDtmNmIncos::ProposedFileName(date);
    name.insert(name.lastIndexOf(u'.'), QStringLiteral("_E%1").arg(company));
    return QDir(folder).filePath(name);
}

// On equal rank the first one stays, so the earlier company's code is kept.
int WorseExit(int a, int b) {
    return Rank(b) > Rank(a) ? b : a;
}

int RunExportBatch(const Options& options) {
    try {
        const util::TDateTime date = DateOption(options.date);
        const QString folder = options.out.isEmpty() ? interface::TDtmNmIncos::WorkingDirectory() : options.out;
        if (!options.out.isEmpty() && !QFileInfo(folder).isDir())
            throw UsageError(QStringLiteral("Con varias empresas --out nombra una carpeta, donde queda el archivo de "
                                            "cada una: %1 no es una carpeta.")
                                 .arg(QDir::toNativeSeparators(folder)));
        const QList<int> companies =
            options.allCompanies ? CompaniesWithDetail(options, date) : ParseCompanyList(options.companies);
        // No company with detail is a normal result for a date, not a failure: a note on stderr
        // and a success code.
        if (companies.isEmpty()) {
            Print(stderr, QStringLiteral("Ninguna empresa tiene detalle contable el %1.").arg(options.date));
            return kExitOk;
        }
        // All the rows exist before the first export starts, so the table also lists the companies
        // that a stop leaves out.
        std::vector<BatchRow> rows;
        for (int company : companies) {
            BatchRow row;
            row.company = company;
            rows.push_back(row);
        }
        int worst = kExitOk;
        for (BatchRow& row : rows) {
            Print(stderr, QStringLiteral("== Empresa %1 ==").arg(row.company));
            // Each company starts from a fresh copy. The list and the all-companies flag are
            // cleared so that the copy describes a single export, and out changes from a folder to
            // a file.
            Options one = options;
            one.companies.clear();
            one.allCompanies = false;
            one.company = QString::number(row.company);
            one.companyGiven = true;
            one.out = BatchFileName(folder, date, row.company);
            row.file = QFileInfo(one.out).absoluteFilePath();
            interface::RunSummary run;
            row.exitCode = RunOneExport(one, &run);
            row.ran = true;
            // RunOneExport fills the summary only after the process has returned. One with neither
            // a path nor rows is still the default, so the row keeps no summary and no false
            // zeros.
            if (!run.path.isEmpty() || run.rows > 0) row.run = run;
            worst = WorseExit(worst, row.exitCode);
            // A stop ends the month-end run: the companies after it are left as they were.
            if (row.exitCode == kExitStopped) break;
        }
        PrintTable(rows);
        return worst;
    } catch (...) {
        return PrintFailure();
    }
}

// The single export passes no summary pointer, since no table follows it.
int RunExport(const Options& options) {
    if (!options.companies.isEmpty() || options.allCompanies) return RunExportBatch(options);
    return RunOneExport(options, nullptr);
}

}  // namespace zelvar::apps
