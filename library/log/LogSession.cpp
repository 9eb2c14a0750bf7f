/*
 * Runs the error log of a process: a start method fills the LogState, then each Grabar method
 * cleans its message, raises the error flag and stores the entry. GrabarLog and GrabarLogQ2 go
 * through WriteEntry, which picks the cache or a direct write to GN_DLOGE; the Cli pair adds to
 * the in-memory list. A direct run gathers its entries in one row, while the cache makes a row for
 * each. A database run must be started before the first database entry, because starting it sets
 * the connection, the keys and the dialect-dependent statements.
 */
#include "library/log/LogSession.h"

#include "data/SDatabase.h"
#include "library/log/ErrorList.h"
#include "library/log/LogStatements.h"
#include "library/log/MessageText.h"
#include "library/log/ProgramName.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/ScopeGuard.h"

namespace zelvar::log {

LogSession::LogSession()
    : QryGnProgr(QStringLiteral("QryGnProgr")),
      QryUpdGnDloge(QStringLiteral("QryUpdGnDloge")),
      QryGnDlogeIns(QStringLiteral("QryGnDlogeIns")),
      QryGnDlogeCount(QStringLiteral("QryGnDlogeCount")),
      CdsRptErrores(QStringLiteral("CdsRptErrores")),
      CdsRptErrorAux(QStringLiteral("CdsRptErrorAux")) {
    // Only the texts that are the same on every database are set here; the append and insert texts
    // wait for InicLog, which knows the database kind.
    QryGnProgr.SQL() = ProgramLookupSql();
    QryGnDlogeCount.SQL() = RunRowCountSql();
    DefineErrorList(CdsRptErrores);
    DefineErrorPacket(CdsRptErrorAux);
}

void LogSession::SetConnection(data::SDatabase* db) {
    // Redirecting the cache would drop what it still holds: those entries belong to the run
    // that wrote them, so they go to its database first.
    if (m_cache.Query().Connection() != db && m_cache.Query().ChangeCount() > 0) m_cache.Apply();
    for (data::SQuery* query :
         {&QryGnProgr, &QryUpdGnDloge, &QryGnDlogeIns, &QryGnDlogeCount, static_cast<data::SQuery*>(&m_cache.Query())})
        query->SetConnection(db);
}

void LogSession::InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                         data::SDatabase& pDataBase, const QString& pStCodUsua, util::TDateTime pDtFecProc,
                         const QString& /*pStSqlQbe*/, int32_t pInThreadID) {
    // First, as it may fail: the entries still cached for the previous run go to that run's
    // database. A failure leaves the session as it was, the entries pending.
    SetConnection(&pDataBase);
    m_state.gBoCacheLogErrores = false;
    // A user already in the state wins over pStCodUsua, so a later run on the same session keeps
    // the first user unless the state is blanked in between.
    if (util::Trim(m_state.gStCodUsua).isEmpty()) m_state.gStCodUsua = pStCodUsua;
    m_state.gStCodProg = pStNomProg;
    m_state.gSmCodigoEmpresa = pSmCodigoEmpresa;
    m_state.gBoIndErro = false;
    ResetErrorList(CdsRptErrores);

    // The guard closes the lookup query on every way out, including the exceptions below.
    const util::ScopeGuard closeProgram([this] { QryGnProgr.Close(); });

    // A blank name falls back to the running program's name; the run is refused only when that is
    // blank too.
    if (util::Trim(m_state.gStCodProg).isEmpty()) m_state.gStCodProg = RunningProgramName();
    if (util::Trim(m_state.gStCodProg).isEmpty())
        throw util::Exception(
            QStringLiteral("Error al iniciar Log de Errores: El código de programa no ha sido "
                           "encontrado en el maestro de programas."));
    LookUpProgram();

    m_state.gDtFecProc = pDtFecProc;
    m_state.gInRmtLogP = pInSessionID;
    m_state.gInRmtThrd = pInThreadID;
    // Both texts depend on the database kind and are set again for each run, since a session may
    // move from one kind to another.
    QryUpdGnDloge.SQL() = AppendEntrySql(pDataBase.Kind());
    QryGnDlogeIns.SQL() = InsertRunRowSql(pDataBase.Kind());
}

void LogSession::LookUpProgram() {
    QryGnProgr.Close();
    // Trailing blanks are not part of the code; SQL Server ignores them in "=", other kinds do not.
    QryGnProgr.ParamByName(QStringLiteral("PSTCODPROG")).SetAsString(util::TrimRight(m_state.gStCodProg));
    QryGnProgr.Open();
    // A code the master does not hold leaves the run without a program code.
    m_state.gStCodProg =
        QryGnProgr.IsEmpty() ? QString() : util::Trim(QryGnProgr.FieldByName(QStringLiteral("COD_PROG")).AsString());
}

void LogSession::InicLog() {
    m_state.gBoCacheLogErrores = false;
    m_state.gBoIndErro = false;
    ResetErrorList(CdsRptErrores);
}

void LogSession::InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                              data::SDatabase& pDataBase, const QString& pStCodUsua, util::TDateTime pDtFecProc,
                              const QString& pStSqlQbe, int32_t pInThreadID) {
    // This call comes first because it may still send the previous run's cached rows and it clears
    // the cache flag. The flag is set last, so a start that raises does not leave cache mode on.
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe, pInThreadID);
    m_cache.PrepareFor(pDataBase.Kind());
    m_state.gBoCacheLogErrores = true;
}

void LogSession::GrabarLog(const util::Variant& pVaCodigo, const QString& pStMenErro) {
    const QString message = LimpiarMensajeError(pStMenErro);
    // The flag is raised before the write, so the run counts as having errors even when storing
    // the entry fails.
    m_state.gBoIndErro = true;
    WriteEntry(EntryTextWithCode(pVaCodigo, message), true);
}

void LogSession::GrabarLogQ2(const QString& pStMenErro) {
    const QString message = LimpiarMensajeError(pStMenErro);
    m_state.gBoIndErro = true;
    // Unlike GrabarLog, this adds no code to the text and lets the first entry of a run go in at
    // full length.
    WriteEntry(message, false);
}

void LogSession::GrabarLogCli(const util::Variant& pVaCodigo, const QString& pStMenErro) {
    const QString message = LimpiarMensajeError(pStMenErro);
    m_state.gBoIndErro = true;
    // The message is trimmed before the code is joined to it, and AppendError cuts the joined
    // text. No database is needed here.
    AppendError(CdsRptErrores, EntryTextWithCode(pVaCodigo, util::Trim(message)));
}

void LogSession::GrabarLogQ2Cli(const QString& pStMenErro) {
    const QString message = LimpiarMensajeError(pStMenErro);
    m_state.gBoIndErro = true;
    AppendError(CdsRptErrores, util::Trim(message));
}

void LogSession::CopiarErrores(const QString& pStErrores) {
    // The qualifier is required: inside the class the plain name finds this member, which hides
    // the free function.
    log::CopiarErrores(CdsRptErrores, CdsRptErrorAux, pStErrores);
}

void LogSession::WriteEntry(const QString& entryText, bool cutOnInsert) {
    if (m_state.gBoCacheLogErrores) {
        // The cache inserts a row for every entry, so the cut applies to each one, not just to the
        // first of the run.
        m_cache.Write(m_state, cutOnInsert ? CutToEntryLimit(entryText) : entryText);
        return;
    }
    try {
        WriteDirect(entryText, cutOnInsert);
    } catch (util::Exception& e) {
        // The caught exception is changed in place and rethrown with a bare throw, so callers
        // still see its original type with the longer message.
        e.SetMessage(QStringLiteral("Error GrabarLog: ") + e.Message());
        throw;
    }
}

void LogSession::WriteDirect(const QString& entryText, bool cutOnInsert) {
    // These normalized copies serve the comparisons in the count and the update. The insert stores
    // the user and program as the state holds them.
    const QString user = util::UpperCaseAscii(util::Trim(m_state.gStCodUsua));
    const QString program = util::UpperCaseAscii(util::Trim(m_state.gStCodProg));

    // The query is closed first so that the new parameter values take effect when it opens again.
    QryGnDlogeCount.Close();
    QryGnDlogeCount.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(m_state.gSmCodigoEmpresa);
    QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(m_state.gInRmtLogP);
    QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user);
    QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(program);
    QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(m_state.gInRmtThrd);
    QryGnDlogeCount.Open();
    const int32_t count = QryGnDlogeCount.FieldByName(QStringLiteral("CONTEO")).AsInteger();
    QryGnDlogeCount.Close();

    // The first entry of a run and thread creates the row and later ones extend it. Logging "A"
    // and then "B" gives a count of 0, then 1, and leaves one row holding A, CR LF, B.
    if (count <= 0) {
        data::SQuery& insert = QryGnDlogeIns;
        insert.ParamByName(QStringLiteral("PST_ACT_USUA")).SetAsString(m_state.gStCodUsua);
        insert.ParamByName(QStringLiteral("PDT_ACT_HORA")).SetAsDateTime(util::Now());
        insert.ParamByName(QStringLiteral("PST_ACT_ESTA")).SetAsString(QStringLiteral("A"));
        insert.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(m_state.gSmCodigoEmpresa);
        insert.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(m_state.gInRmtLogP);
        insert.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(m_state.gStCodUsua);
        insert.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(m_state.gStCodProg);
        insert.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDateTime(m_state.gDtFecProc);
        // The Oracle insert has no such parameter, so it is looked up and skipped when absent;
        // ParamByName is kept for those present in both dialects.
        if (data::TParam* number = insert.Params().FindParam(QStringLiteral("PIN_RMT_ERRO"))) number->SetAsInteger(0);
        insert.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(m_state.gInRmtThrd);
        insert.ParamByName(QStringLiteral("PST_TXT_ERRO"))
            .SetAsString(cutOnInsert ? CutToEntryLimit(entryText) : entryText);
        insert.ExecSQL();
        return;
    }
    data::SQuery& append = QryUpdGnDloge;
    // cutOnInsert plays no part here: the entry is added whole to the text already stored.
    append.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(entryText);
    append.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(m_state.gSmCodigoEmpresa);
    append.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(m_state.gInRmtLogP);
    append.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(user);
    append.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(program);
    append.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(m_state.gInRmtThrd);
    append.ExecSQL();
}

}  // namespace zelvar::log
