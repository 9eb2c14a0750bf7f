/*
 * Turns a registered export into a file that cancels it, with the same lines and the nature
 * swapped. There are two ways in: WriteReversal finds the row by the hash of the file's bytes,
 * while ReverseEntry starts from a row and checks that its file still has that hash. Both then go
 * through WriteReversalOf, which refuses reversals and, unless allowed, repeats, builds the new
 * file and registers it around the commit.
 */
#include "posting/Reversal.h"

#include "interface/InterfaceFileWriter.h"
#include "util/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zelvar::interface {

namespace {

constexpr int kFields = 15;
constexpr int kNature = 5;  // field 6

// Reads the whole file strictly: an unknown code page or bytes that do not decode raise, since a
// replaced character would otherwise be carried into the reversal.
QStringList ReadLines(const QString& path, const QString& codePage) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw util::EInOutError(QStringLiteral("No se puede leer el archivo %1: %2")
                                    .arg(QDir::toNativeSeparators(path), util::ReadFailureText(path, file)));
    QStringDecoder decoder(codePage.toLatin1().constData());
    if (!decoder.isValid()) throw util::Exception(QStringLiteral("Página de códigos desconocida: %1").arg(codePage));
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw util::EConvertError(QStringLiteral("El archivo %1 no está en la página de códigos %2.")
                                      .arg(QDir::toNativeSeparators(path), codePage));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting leaves an empty item after the final line break: "a\r\nb\r\n" gives "a", "b" and
    // "". Only that one is dropped, so an empty file gives no lines, and a blank line further up
    // stays and is refused by ReversedLines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

QStringList ReversedLines(const QStringList& lines) {
    QStringList reversed;
    reversed.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList fields = lines.at(i).split(u'|');
        // The nature must be exactly one character, "1" or "2"; " 1" or "01" is refused. One bad
        // line raises for the whole list, so no partly reversed result comes back.
        if (fields.size() != kFields || (fields.at(kNature) != u'1' && fields.at(kNature) != u'2'))
            throw util::EConvertError(
                QStringLiteral("La línea %1 no es una línea de la interfaz contable.").arg(i + 1));
        fields[kNature] = fields.at(kNature) == u'1' ? QStringLiteral("2") : QStringLiteral("1");
        reversed << fields.join(u'|');
    }
    return reversed;
}

// Only the last suffix is kept apart: "lote.v2.txt" gives "lote.v2_REVERSA.txt", and "lote"
// without a suffix gives "lote_REVERSA".
QString ReversalPath(const QString& original) {
    const QFileInfo info(original);
    const QString suffix = info.suffix();
    const QString name = suffix.isEmpty() ? info.fileName() + QStringLiteral("_REVERSA")
                                          : info.completeBaseName() + QStringLiteral("_REVERSA.") + suffix;
    return info.dir().filePath(name);
}

namespace {

// The file at absolute holds the bytes registered for original.
ReversalResult WriteReversalOf(ExportRegister& exports, const ExportRecord& original, const QString& absolute,
                               bool allowAgain, const QString& user) {
    if (original.reverses)
        throw util::Exception(QStringLiteral("El archivo %1 es la reversa de la exportación %2: no se reversa.")
                                  .arg(QDir::toNativeSeparators(absolute))
                                  .arg(*original.reverses));
    const std::vector<ExportRecord> earlier = exports.ReversalsOf(original.company, original.number);
    if (!earlier.empty() && !allowAgain)
        throw EAlreadyReversed(QStringLiteral("La exportación %1 ya se reversó con el archivo %2.")
                                   .arg(original.number)
                                   .arg(QDir::toNativeSeparators(earlier.back().file)));

    // The same code page reads the original and writes the reversal, so the text outside the
    // nature goes back out in the encoding it came in.
    const QString codePage = original.codePage.isEmpty() ? DefaultCodePage() : original.codePage;
    // Done before any row is inserted, so a file that cannot be read or has a foreign line leaves
    // nothing in the register.
    const QStringList lines = ReversedLines(ReadLines(absolute, codePage));

    ReversalResult result;
    result.original = original;
    result.path = ReversalPath(absolute);
    ExportRecord record;
    record.company = original.company;
    record.processDate = original.processDate;
    record.file = result.path;
    record.codePage = codePage;
    record.user = user.trimmed().isEmpty() ? exports.ConnectionUser() : user.trimmed();
    record.machine = MachineName();
    record.started = util::Now();
    record.reverses = original.number;

    // The lines are handed to the writer before Begin, so an error while writing them leaves no
    // row either. The row must exist before Commit, which puts the file in place.
    InterfaceFileWriter writer(result.path, codePage);
    for (const QString& line : lines) writer.WriteLine(line);
    result.number = exports.Begin(record);
    try {
        writer.Commit();
    } catch (...) {
        // An error from Fail is swallowed so that the rethrow below reports why the commit failed,
        // not the trouble in recording it.
        try {
            exports.Fail(record.company, result.number);
        } catch (...) {
            // The row stays incomplete.
        }
        throw;
    }
    // Debits become credits: the totals change sides.
    exports.Complete(record.company, result.number, ExportState::Written, result.path, original.credits,
                     original.debits);
    result.lines = writer.LinesWritten();
    return result;
}

}  // namespace

ReversalResult WriteReversal(ExportRegister& exports, const QString& path, bool allowAgain, const QString& user) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(absolute);
    const FileDigest digest = DigestOfFile(absolute);

    // Among written or stopped rows with this hash, the last one returned for this same path wins,
    // else the last one returned for another path is not preferred over the first match. With rows
    // 3 (a.txt), 5 (b.txt) and 7 (a.txt), reversing a.txt takes 3, skips 5 and ends with 7.
    std::optional<ExportRecord> original;
    // The same bytes may have been exported to another file too: the run of this file first.
    for (const ExportRecord& r : exports.WithHash(digest.sha256))
        if ((r.state == ExportState::Written || r.state == ExportState::Stopped) &&
            (!original || original->file != absolute || r.file == absolute))
            original = r;
    // No usable row has these bytes. A row for this path that does carry a hash means the contents
    // changed since; rows without a hash were never confirmed and count as not registered.
    if (!original) {
        for (const ExportRecord& r : exports.WithFile(absolute))
            if (!r.sha256.isEmpty())
                throw util::Exception(QStringLiteral("El archivo %1 cambió desde que se registró (exportación %2): "
                                                     "no se reversa.")
                                          .arg(shown)
                                          .arg(r.number));
        throw util::Exception(
            QStringLiteral("El archivo %1 no está en el registro de exportaciones: no se reversa.").arg(shown));
    }
    return WriteReversalOf(exports, *original, absolute, allowAgain, user);
}

ReversalResult ReverseEntry(ExportRegister& exports, const ExportRecord& entry, bool allowAgain, const QString& user) {
    const QString shown = QDir::toNativeSeparators(entry.file);
    // Checked first because a row that was never completed has no hash to compare with the file.
    if (entry.state != ExportState::Written && entry.state != ExportState::Stopped)
        throw util::Exception(QStringLiteral("La exportación %1 (%2) no dejó un archivo escrito: no se reversa.")
                                  .arg(entry.number)
                                  .arg(ExportStateText(entry.state)));
    // Gives a missing file its own message before DigestOfFile would raise a plain read error.
    if (!QFileInfo::exists(entry.file))
        throw util::Exception(QStringLiteral("El archivo %1 de la exportación %2 ya no está: no se reversa.")
                                  .arg(shown)
                                  .arg(entry.number));
    if (DigestOfFile(entry.file).sha256 != entry.sha256)
        throw util::Exception(
            QStringLiteral("El archivo %1 cambió desde que se registró (exportación %2): no se reversa.")
                .arg(shown)
                .arg(entry.number));
    return WriteReversalOf(exports, entry, entry.file, allowAgain, user);
}

QString ReversalText(const ReversalResult& result) {
    return QStringLiteral("Archivo de reversa: %1 (%2 líneas), reversa de la exportación %3.")
        .arg(QDir::toNativeSeparators(result.path))
        .arg(result.lines)
        .arg(result.original.number);
}

}  // namespace zelvar::interface
