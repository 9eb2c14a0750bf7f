#pragma once
// The reversing file of a registered export: the same lines with the nature (field 6)
// swapped, so that the accounting system can cancel a wrong import.
#include "posting/ExportRegister.h"
#include "util/Exceptions.h"

#include <QString>
#include <QStringList>

namespace zelvar::interface {

// The lines of the file with "1" and "2" swapped in field 6. Raises EConvertError, naming
// the line, for a line that is not one of the interface.
QStringList ReversedLines(const QStringList& lines);

// "ZNmIncos30042024.txt" -> "ZNmIncos30042024_REVERSA.txt", in the same folder.
QString ReversalPath(const QString& original);

struct ReversalResult {
    ExportRecord original;
    QString path;
    int number = 0;  // the reversal's register row
    qint64 lines = 0;
};

// Writes and registers the reversal of the file at path, which must be the file of a
// written export (same SHA-256). Raises Exception with the reason when it is not.
// allowAgain: a run already reversed is reversed once more. The register row records
// user, or the system's account when it is empty.
ReversalResult WriteReversal(ExportRegister& exports, const QString& path, bool allowAgain,
                             const QString& user = QString());

// The same for a register entry picked by the user: its file must still hold the bytes
// registered for it; an entry whose run wrote no file is refused.
ReversalResult ReverseEntry(ExportRegister& exports, const ExportRecord& entry, bool allowAgain,
                            const QString& user = QString());

// "Archivo de reversa: /ruta/archivo_REVERSA.txt (2 líneas), reversa de la exportación 1."
QString ReversalText(const ReversalResult& result);

// Raised when the run was reversed before; the message says by which file.
class EAlreadyReversed : public util::Exception {
public:
    using Exception::Exception;
};

}  // namespace zelvar::interface
