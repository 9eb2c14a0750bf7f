// znmincos history: the export register, oldest first.
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/CommandSupport.h"
#include "posting/ExportRegister.h"
#include "util/Exceptions.h"

#include <QDir>

namespace zelvar::apps {

namespace {

// Builds one row from padded cells joined by single spaces. Padding never cuts: company 12 takes 7
// places, while a longer value pushes the rest of its row to the right. User, machine and file
// have no fixed width, so they come last.
QString RegisterLine(const interface::ExportRecord& r) {
    QStringList cells{QString::number(r.company).rightJustified(7),
                      QString::number(r.number).rightJustified(4),
                      DateText(r.processDate),
                      interface::ExportStateText(r.state).leftJustified(10),
                      QString::number(r.lines).rightJustified(7),
                      r.debits.rightJustified(16),
                      r.credits.rightJustified(16),
                      MomentText(r.started),
                      r.user,
                      r.machine,
                      QDir::toNativeSeparators(r.file)};
    QString line = cells.join(u' ');
    if (r.reverses) line += QStringLiteral("  (reversa de la %1)").arg(*r.reverses);
    return line;
}

// Spaced by hand to match the widths in RegisterLine; change both together.
QString RegisterHeader() {
    return QStringLiteral(
        "Empresa  Nro Fecha      Estado      Líneas          Débitos         Créditos Inicio"
        "              Usuario Máquina Archivo");
}

}  // namespace

int RunHistory(const Options& options) {
    try {
        // Without --company the query gets 0 as the company. Both options are parsed before the
        // database is opened, so a bad value fails without a connection.
        const int company = options.companyGiven ? CompanyOption(options.company) : 0;
        std::optional<util::TDateTime> date;
        if (!options.date.isEmpty()) date = DateOption(options.date);
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        // Works on the database by reference, so it is declared after it and destroyed first.
        interface::ExportRegister exports(*database, false);
        const std::vector<interface::ExportRecord> rows = exports.History(company, date);
        if (rows.empty()) {
            // An empty result is a normal answer and exits with kExitOk.
            Print(stdout, QStringLiteral("El registro de exportaciones no tiene entradas para lo pedido."));
            return kExitOk;
        }
        Print(stdout, RegisterHeader());
        for (const interface::ExportRecord& r : rows) Print(stdout, RegisterLine(r));
        return kExitOk;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
