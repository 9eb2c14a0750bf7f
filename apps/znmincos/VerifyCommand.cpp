// znmincos verify FILE: whether a file holds the bytes the register recorded, and which run
// wrote them.
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/ExportPosting.h"
#include "posting/ExportRegister.h"
#include "util/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace zelvar::apps {

namespace {

// The same verdicts as the text, as fields: result is registered, changed, notWritten or
// unknown; export the register entry it names, if any.
int VerifyJson(const QString& path, const QString& sha256, const std::vector<interface::ExportRecord>& same,
               const std::vector<interface::ExportRecord>& named) {
    QJsonObject answer{{QStringLiteral("file"), QDir::toNativeSeparators(path)}, {QStringLiteral("sha256"), sha256}};
    QString result = QStringLiteral("unknown");
    QJsonValue entry;
    if (!same.empty()) {
        result = QStringLiteral("registered");
        entry = ExportJson(same.back());
    } else {
        const auto hashed =
            std::find_if(named.rbegin(), named.rend(), [](const auto& r) { return !r.sha256.isEmpty(); });
        if (hashed != named.rend()) {
            result = QStringLiteral("changed");
            entry = ExportJson(*hashed);
        } else if (!named.empty()) {
            result = QStringLiteral("notWritten");
            entry = ExportJson(named.back());
        }
    }
    answer.insert(QStringLiteral("result"), result);
    answer.insert(QStringLiteral("export"), entry);
    PrintJson(answer);
    return same.empty() ? kExitRowErrors : kExitOk;
}

}  // namespace

int RunVerify(const Options& options) {
    try {
        const QString path = QFileInfo(options.file).absoluteFilePath();
        const interface::FileDigest digest = interface::DigestOfFile(path);
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        interface::ExportRegister exports(*database, false);

        const std::vector<interface::ExportRecord> same = exports.WithHash(digest.sha256);
        const std::vector<interface::ExportRecord> named = exports.WithFile(path);
        if (options.json) return VerifyJson(path, digest.sha256, same, named);
        if (!same.empty()) {
            const interface::ExportRecord& r = same.back();
            Print(stdout, QStringLiteral("El archivo %1 es el registrado (SHA-256 %2): empresa %3, fecha %4, %5, %6.")
                              .arg(QDir::toNativeSeparators(path), digest.sha256)
                              .arg(r.company)
                              .arg(DateText(r.processDate), interface::ExportStateText(r.state), DescribeExport(r)));
            return kExitOk;
        }
        for (auto it = named.rbegin(); it != named.rend(); ++it) {
            if (it->sha256.isEmpty()) continue;
            Print(stdout, QStringLiteral("El archivo %1 cambió desde que se registró (SHA-256 %2, registrado %3): %4.")
                              .arg(QDir::toNativeSeparators(path), digest.sha256, it->sha256, DescribeExport(*it)));
            return kExitRowErrors;
        }
        if (!named.empty())
            Print(stdout, QStringLiteral("El archivo %1 no está registrado como escrito: %2 quedó %3.")
                              .arg(QDir::toNativeSeparators(path), DescribeExport(named.back()),
                                   interface::ExportStateText(named.back().state)));
        else
            Print(stdout, QStringLiteral("El archivo %1 no está en el registro de exportaciones (SHA-256 %2).")
                              .arg(QDir::toNativeSeparators(path), digest.sha256));
        return kExitRowErrors;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
