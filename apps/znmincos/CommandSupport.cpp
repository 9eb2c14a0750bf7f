/*
 * Common plumbing for the commands: text and JSON output, checked option values and an opened
 * database. A process-wide quiet flag silences ordinary output, so it has to be set before the
 * first message. The option parsers throw UsageError, which PrintFailure turns into a message and
 * an exit code when a command's catch block calls it. Register entries become JSON through the
 * same date formatters that serve the messages.
 */
#include "apps/znmincos/CommandSupport.h"

#include "apps/znmincos/ConnectionChoice.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelvar::apps {

namespace {
bool g_quiet = false;
}  // namespace

void SetQuiet(bool quiet) {
    g_quiet = quiet;
}

void Print(std::FILE* out, const QString& text) {
    // Only stdout is muted here, so failures written to stderr still appear and Note has to test
    // the flag itself.
    if (g_quiet && out == stdout) return;
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

void Note(const QString& text) {
    if (!g_quiet) Print(stderr, text);
}

// toJson yields UTF-8, whereas Print converts to the local 8-bit encoding. A value that is not an
// array goes through toObject, so a plain number or string would come out as an empty object.
void PrintJson(const QJsonValue& value) {
    const QByteArray bytes = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QJsonObject ExportJson(const interface::ExportRecord& r) {
    // Empty text becomes JSON null rather than an empty string.
    const auto optionalText = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    QString state;
    switch (r.state) {
        case interface::ExportState::Written:
            state = QStringLiteral("written");
            break;
        case interface::ExportState::Stopped:
            state = QStringLiteral("stopped");
            break;
        case interface::ExportState::Failed:
            state = QStringLiteral("failed");
            break;
        case interface::ExportState::Incomplete:
            state = QStringLiteral("incomplete");
            break;
    }
    return QJsonObject{
        {QStringLiteral("company"), r.company},
        {QStringLiteral("number"), r.number},
        {QStringLiteral("processDate"), DateText(r.processDate)},
        {QStringLiteral("state"), state},
        {QStringLiteral("lines"), double(r.lines)},
        {QStringLiteral("debits"), r.debits},
        {QStringLiteral("credits"), r.credits},
        {QStringLiteral("codePage"), optionalText(r.codePage)},
        {QStringLiteral("started"), MomentText(r.started)},
        {QStringLiteral("ended"), r.ended ? QJsonValue(MomentText(*r.ended)) : QJsonValue()},
        {QStringLiteral("user"), r.user},
        {QStringLiteral("machine"), r.machine},
        {QStringLiteral("file"), QDir::toNativeSeparators(r.file)},
        {QStringLiteral("sha256"), optionalText(r.sha256)},
        {QStringLiteral("reverses"), r.reverses ? QJsonValue(*r.reverses) : QJsonValue()},
    };
}

int PrintFailure() {
    try {
        // Rethrows the exception in hand to sort it by type; with none in hand this ends the
        // program. UsageError derives from std::exception, so its handler must come before the
        // general one.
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
    // The range test works on 32 bits, before the narrowing: 40000 parses, but cast unchecked it
    // would become -25536.
    if (!util::TryStrToInt(text, company) || company < 1 || company > 32767)
        throw UsageError(QStringLiteral("Empresa no válida: %1").arg(text));
    return int16_t(company);
}

std::unique_ptr<data::SDatabase> OpenCommandDatabase(const Options& options) {
    ConnectionChoice choice = ChooseConnection(options.alias, options.db, options.user);
    // SQLite by default creates a missing file on opening, so without this test a mistyped path
    // would pass as an empty database.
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
    // Here nn gives the minutes, since mm is the month.
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), moment);
}

}  // namespace zelvar::apps
