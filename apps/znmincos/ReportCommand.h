#pragma once
// The error report from the command line.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace zelvar {
class TDtmGnLibre;
namespace data {
class SDCOMConnection;
}
}  // namespace zelvar

namespace zelvar::apps {

struct Options;

// The person running the command, for the report's "Usuario:": --user, else the login.
QString CommandLineUser(const Options& options);

// Writes the report of libre's errors in memory and of the log rows of the company and
// session to path as PDF, under the company's header (GN_EMPRE, through server). Raises
// when the company does not exist, when path is one of the files kept (the interface
// file, the database) or when it cannot be written. Returns the rows printed.
int WriteErrorReport(TDtmGnLibre& libre, data::SDCOMConnection& server, int16_t company, int32_t session,
                     const QString& path, const QStringList& kept = {});

}  // namespace zelvar::apps
