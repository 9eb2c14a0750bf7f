/*
 * Records the flags of a process run twice, as lines of a text file and as GN_DLOGF rows.
 * InicBanderas prepares the insert query, the numbering key and the file; GenerarBandera then uses
 * all three for one flag at a time, and CerrarBanderas ends the session. Company, user, program
 * and process date come from the state of the LogSession, shared with the error log, so a change
 * there shows in the next row.
 */
#include "library/bookkeeping/ProcessFlags.h"

#include "data/SDatabase.h"
#include "library/bookkeeping/SequenceNumbers.h"
#include "library/log/LogSession.h"
#include "library/log/ProgramName.h"
#include "util/Exceptions.h"
#include "util/ScopeGuard.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace zelvar::bookkeeping {

QString InsertFlagSql() {
    return QStringLiteral(
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,"
        "                      FEC_PROC, RMT_FLAG, TXT_FLAG )               VALUES(:PSTACT_USUA, :PDTACT_HORA,"
        "                      :PSTACT_ESTA, :PSMCOD_EMPR,                      :PINRMT_LOGP,"
        "                                    :PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, "
        ":PINRMT_FLAG,"
        "                      :PSTTXT_FLAG ) ");
}

FlagSession::FlagSession(log::LogSession& log, data::SDatabase& library) : m_log(log), m_library(library) {}

void FlagSession::InicBanderas(const QString& pStArchivoBanderas, data::SDatabase& pDataBase, const QString& pStCodUsua,
                               util::TDateTime pDtFecProc) {
    // First, as it may fail: the log's pending cached entries go to the previous run's
    // database. A failure leaves both sessions as they were.
    m_log.SetConnection(&pDataBase);
    // A folder that cannot be made shows as the file's own open error below.
    QDir().mkpath(QFileInfo(pStArchivoBanderas).absolutePath());
    gQrTemporalB = std::make_unique<data::SQuery>(QStringLiteral("gQrTemporalB"));
    gQrTemporalB->SetConnection(&m_library);

    log::LogState& state = m_log.State();
    // Program and user already in the log state win: pStCodUsua counts only when the state has
    // none. The process date is replaced on every call.
    if (state.gStCodProg.isEmpty()) state.gStCodProg = log::RunningProgramName();
    if (state.gStCodUsua.isEmpty()) state.gStCodUsua = pStCodUsua;
    state.gDtFecProc = pDtFecProc;
    // Copies the company as it is now into the key GenerarRMT numbers by, so the log state must
    // hold the right company before the session opens.
    gDataIB = util::Variant(std::vector<util::Variant>{util::Variant(state.gSmCodigoEmpresa), util::Variant("GN_DLOGF"),
                                                       util::Variant("RMT_FLAG")});
    gTxArcBand.AssignFile(pStArchivoBanderas);
    gTxArcBand.Rewrite();
    // Set only after Rewrite returns, so a first open that raises leaves it false and
    // CerrarBanderas closes nothing.
    gBoBanderasAbierto = true;
}

void FlagSession::GenerarBandera(const QString& pStMenBand) {
    gTxArcBand.Writeln(pStMenBand);
    // A flags file opened by hand is no session: there is no statement to insert with.
    if (!gQrTemporalB)
        throw util::Exception(QStringLiteral("GenerarBandera: no hay una sesión de banderas abierta (InicBanderas)"));
    const log::LogState& state = m_log.State();
    data::SQuery& insert = *gQrTemporalB;
    insert.Close();
    insert.SQL() = QStringList{InsertFlagSql()};
    insert.ParamByName(QStringLiteral("PSTACT_USUA")).SetAsString(state.gStCodUsua);
    insert.ParamByName(QStringLiteral("PDTACT_HORA")).SetAsDateTime(util::Now());
    insert.ParamByName(QStringLiteral("PSTACT_ESTA")).SetAsString(QStringLiteral("A"));
    insert.ParamByName(QStringLiteral("PSMCOD_EMPR")).SetAsSmallInt(state.gSmCodigoEmpresa);
    insert.ParamByName(QStringLiteral("PINRMT_LOGP")).SetAsInteger(state.gInRmtLogP);
    insert.ParamByName(QStringLiteral("PSTCOD_USUA")).SetAsString(state.gStCodUsua);
    insert.ParamByName(QStringLiteral("PSTCOD_PROG")).SetAsString(state.gStCodProg);
    insert.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDateTime(state.gDtFecProc);
    // Unless the caller holds a transaction on m_library, the number is committed before the
    // insert runs, so a failed insert leaves a gap: after 41, number 42 is drawn and lost, and the
    // next flag gets 43.
    insert.ParamByName(QStringLiteral("PINRMT_FLAG")).SetAsInteger(GenerarRMT(m_library, gDataIB));
    insert.ParamByName(QStringLiteral("PSTTXT_FLAG")).SetAsString(pStMenBand);
    insert.ExecSQL();
}

void FlagSession::CerrarBanderas(util::TDateTime /*pDtHorInic*/, util::TDateTime /*pDtHorFina*/) {
    // Runs on leaving the method, after the close; a second call then finds the flag false and
    // skips CloseFile.
    const util::ScopeGuard end([this] {
        gBoBanderasAbierto = false;
        gQrTemporalB.reset();
    });
    if (gBoBanderasAbierto) gTxArcBand.CloseFile();
}

}  // namespace zelvar::bookkeeping
