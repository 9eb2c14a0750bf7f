#pragma once
// The flag session of a process: each flag is a line of the flags file and a numbered
// GN_DLOGF row of the run. The run's values are those of the error log.
#include "data/SQuery.h"
#include "library/log/TextFile.h"
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QString>
#include <memory>

namespace zelvar::data {
class SDatabase;
}
namespace zelvar::log {
class LogSession;
}

namespace zelvar::bookkeeping {

class FlagSession {
public:
    // The flags are numbered and inserted on `library`, the library's own connection.
    FlagSession(log::LogSession& log, data::SDatabase& library);

    // Redirects the log's queries to pDataBase, fills the run's missing program and user,
    // and opens (replaces) the flags file, creating its folder.
    void InicBanderas(const QString& pStArchivoBanderas, data::SDatabase& pDataBase, const QString& pStCodUsua,
                      util::TDateTime pDtFecProc);
    // The line first: a file error raises before anything reaches the database.
    void GenerarBandera(const QString& pStMenBand);
    // Closes the file and frees the statement; both happen even when the close raises.
    void CerrarBanderas(util::TDateTime pDtHorInic, util::TDateTime pDtHorFina);

    log::TextFile gTxArcBand;
    bool gBoBanderasAbierto = false;
    std::unique_ptr<data::SQuery> gQrTemporalB;
    util::Variant gDataIB;  // [company, "GN_DLOGF", "RMT_FLAG"]

private:
    log::LogSession& m_log;
    data::SDatabase& m_library;
};

QString InsertFlagSql();

}  // namespace zelvar::bookkeeping
