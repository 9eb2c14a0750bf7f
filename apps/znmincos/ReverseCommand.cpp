// znmincos reverse FILE: the reversing file of a registered export.
#include "apps/znmincos/Commands.h"

#include "apps/znmincos/CommandSupport.h"
#include "posting/Reversal.h"
#include "util/Exceptions.h"

#include <QDir>

namespace zelvar::apps {

// Opens the database, has WriteReversal produce the file and its register entry, then prints both
// export numbers: the new one and that of the export it reverses.
int RunReverse(const Options& options) {
    try {
        const std::unique_ptr<data::SDatabase> database = OpenCommandDatabase(options);
        interface::ExportRegister exports(*database, false);
        const interface::ReversalResult result = interface::WriteReversal(exports, options.file, options.again);
        Print(stdout,
              QStringLiteral("Archivo de reversa: %1 (%2 líneas), exportación %3 de la empresa %4, reversa de la %5.")
                  .arg(QDir::toNativeSeparators(result.path))
                  .arg(result.lines)
                  .arg(result.number)
                  .arg(result.original.company)
                  .arg(result.original.number));
        return kExitOk;
    } catch (const interface::EAlreadyReversed& e) {
        // This handler must stand before the catch-all, which would otherwise take the exception
        // and lose both the --again hint and the separate exit code.
        Print(stderr, e.Message() + QStringLiteral(" Use --again para reversarla otra vez."));
        return kExitAlreadyExported;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
