// znmincos verify FILE: whether a file holds the bytes the register recorded, and which run
// wrote them.
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/ExportPosting.h"
#include "posting/ExportRegister.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace zelvar::apps {

// Asks the register twice: first by the SHA-256 of the file's present bytes, which finds the run
// even if the file was renamed or copied, then by its absolute path, which tells a changed file
// from an unknown one. A hash match returns kExitOk, and the other three answers return
// kExitRowErrors.
int RunVerify(const Options& options) {
    try {
        const QString path = QFileInfo(options.file).absoluteFilePath();
        const interface::FileDigest digest = interface::DigestOfFile(path);
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        interface::ExportRegister exports(*database, false);

        // Several runs may have written the same bytes. The last record of the returned list is
        // the one reported.
        const std::vector<interface::ExportRecord> same = exports.WithHash(digest.sha256);
        if (!same.empty()) {
            const interface::ExportRecord& r = same.back();
            Print(stdout, QStringLiteral("El archivo %1 es el registrado (SHA-256 %2): empresa %3, fecha %4, %5, %6.")
                              .arg(QDir::toNativeSeparators(path), digest.sha256)
                              .arg(r.company)
                              .arg(DateText(r.processDate), interface::ExportStateText(r.state), DescribeExport(r)));
            return kExitOk;
        }
        const std::vector<interface::ExportRecord> named = exports.WithFile(path);
        // Walks from the last record back and passes over those without a hash, which have nothing
        // to compare. The first one with a hash decides the answer.
        for (auto it = named.rbegin(); it != named.rend(); ++it) {
            if (it->sha256.isEmpty()) continue;
            Print(stdout, QStringLiteral("El archivo %1 cambió desde que se registró (SHA-256 %2, registrado %3): %4.")
                              .arg(QDir::toNativeSeparators(path), digest.sha256, it->sha256, DescribeExport(*it)));
            return kExitRowErrors;
        }
        // Getting here with records for the path means that none of them carries a hash.
        if (!named.empty())
            Print(stdout, QStringLiteral("El archivo %1 no está registrado como escrito: %2 quedó %3.")
                              .arg(QDir::toNativeSeparators(path), DescribeExport(named.back()),
                                   interface::ExportStateText(named.back().state)));
        else
            Print(stdout, QStringLiteral("El archivo %1 no está en el registro de exportaciones (SHA-256 %2).")
                              .arg(QDir::toNativeSeparators(path), digest.sha256));
        return kExitRowErrors;
    } catch (...) {
        // PrintFailure takes no argument, so it has to be called inside the handler, while the
        // exception is still the current one.
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
