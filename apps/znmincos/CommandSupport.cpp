/*
 * Gives the commands one way to print, to check typed options and to reach a database. Bad option
 * text becomes a UsageError and a missing SQLite file an EDatabaseError; commands let these rise
 * to their own catch block, where PrintFailure turns them into a line on standard error and an
 * exit code. The connection is handed back already open, and the caller owns it.
 */
#include "apps/znmincos/CommandSupport.h"

#include "apps/znmincos/ConnectionChoice.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelvar::apps {

void Print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

// Rethrows the exception being handled to sort it by type, so it works only inside a catch block;
// elsewhere the bare throw ends the program. UsageError is caught ahead of std::exception, its
// base, so that its QString is printed directly.
int PrintFailure() {
    try {
        throw;
    } catch (const UsageError& e) {
        Print(stderr, e.Message());
    } catch (const util::Exception& e) {
        Print(stderr, e.Message());
    } catch (const std::exception& e) {
        Print(stderr, QString::fromUtf8(e.what()));
    }
    return kExitFailure;
}

bool IsTerminal(std::FILE* f) {
#ifndef _WIN32
    return ::isatty(::fileno(f)) == 1;
#else
    (void)f;
    return false;
#endif
}

util::TDateTime DateOption(const QString& text) {
    util::TDateTime date;
    if (!util::TryStrToDate(text, date)) throw UsageError(QStringLiteral("Fecha no Válida."));
    return date;
}

int16_t CompanyOption(const QString& text) {
    int32_t company = 0;
    // The upper bound is what int16_t holds: 32767 passes, while 32768 would turn negative in the
    // cast below and is refused.
    if (!util::TryStrToInt(text, company) || company < 1 || company > 32767)
        throw UsageError(QStringLiteral("Empresa no válida: %1").arg(text));
    return int16_t(company);
}

std::unique_ptr<data::SDatabase> OpenCommandDatabase(const Options& options) {
    ConnectionChoice choice = ChooseConnection(options.alias, options.db, options.user);
    // SQLite by default creates a missing file on opening, so without this check a mistyped path
    // would give an empty database instead of an error.
    if (choice.params.DriverID == data::kDriverSQLite && !QFileInfo::exists(choice.params.Database))
        throw util::EDatabaseError(
            QStringLiteral("La base de datos %1 no existe.").arg(QDir::toNativeSeparators(choice.params.Database)));
    SupplyPassword(choice.params);
    auto database = std::make_unique<data::SDatabase>(QStringLiteral("DBZNmIncos"));
    database->SetParams(choice.params);
    database->Open();
    return database;
}

QString DateText(util::TDateTime date) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy"), date);
}

QString MomentText(util::TDateTime moment) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), moment);
}

}  // namespace zelvar::apps
