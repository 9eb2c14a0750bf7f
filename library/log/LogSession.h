#pragma once
// The error log of a process run: its key values, the queries that write GN_DLOGE
// directly or through the cache, and the in-memory error list. The library data module
// owns one and shows its parts under their documented names.
#include "data/SClientDataSet.h"
#include "data/SQuery.h"
#include "library/log/LogCache.h"
#include "library/log/LogState.h"
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QString>
#include <cstdint>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::log {

class LogSession {
public:
    LogSession();
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    LogState& State() { return m_state; }
    const LogState& State() const { return m_state; }

    // Starts a database log run on pDataBase; pStSqlQbe is accepted and not used. Entries
    // still cached for the previous run go to its database first; when they cannot, this
    // raises and the session stays as it was, the entries pending.
    void InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID, data::SDatabase& pDataBase,
                 const QString& pStCodUsua, util::TDateTime pDtFecProc, const QString& pStSqlQbe, int32_t pInThreadID);
    // An in-memory run: clears the error list and the flags, keeps every other value.
    void InicLog();
    void InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                      data::SDatabase& pDataBase, const QString& pStCodUsua, util::TDateTime pDtFecProc,
                      const QString& pStSqlQbe, int32_t pInThreadID);

    void GrabarLog(const util::Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2(const QString& pStMenErro);
    void GrabarLogCli(const util::Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2Cli(const QString& pStMenErro);
    // Cache mode: an entry is never lost. The automatic apply after 50 entries does not
    // raise (see LogCache::Write); this apply, which the caller runs at the end of the run,
    // raises while entries still cannot be written, and they stay pending.
    void AplicarLogCache() { m_cache.Apply(); }
    // The message of the last failed automatic apply, while its entries are still pending.
    const QString& PendingLogCacheError() const { return m_cache.PendingApplyError(); }

    // Every query of the log (the cache included) now runs on db.
    void SetConnection(data::SDatabase* db);

    void CopiarErrores(const QString& pStErrores);

    data::TADQuery& QryInsGnDlogeCache() { return m_cache.Query(); }

    data::SQuery QryGnProgr;
    data::SQuery QryUpdGnDloge;
    data::SQuery QryGnDlogeIns;
    data::SQuery QryGnDlogeCount;
    data::SClientDataSet CdsRptErrores;
    data::SClientDataSet CdsRptErrorAux;

private:
    void LookUpProgram();
    void WriteEntry(const QString& entryText, bool cutOnInsert);
    void WriteDirect(const QString& entryText, bool cutOnInsert);

    LogState m_state;
    LogCache m_cache;
};

}  // namespace zelvar::log
