/*
 * Buffers log entries as inserted rows of a cached-updates query and sends them in batches. Write
 * adds a row from the run's LogState and calls Apply once the pending count reaches m_applyAt; the
 * owner calls Apply for the remainder. PrepareFor must run before the first Write of a run, since
 * it decides who numbers RMT_ERRO. After a failed batch the rows stay in the query and m_applyAt
 * moves up, so later entries do not each repeat the failing call.
 */
#include "library/log/LogCache.h"

#include "library/log/LogStatements.h"
#include "util/Exceptions.h"

namespace zelvar::log {

using data::TFieldDef;
using data::TFieldType;

LogCache::LogCache() : m_query(QStringLiteral("QryInsGnDlogeCache")) {
    // The select matches no rows, so opening the query fetches nothing and only gives the inserts
    // their columns.
    m_query.SQL() = CachedInsertSelectSql();
    m_query.SetCachedUpdates(true);

    auto add = [this](const QString& name, TFieldType type, int size, bool key) -> TFieldDef& {
        TFieldDef& def = m_query.FieldDefs().Add(name, type, size, !key && type != TFieldType::ftMemo);
        def.InKey = key;
        return def;
    };
    add(QStringLiteral("ACT_USUA"), TFieldType::ftString, 8, false);
    add(QStringLiteral("ACT_HORA"), TFieldType::ftDateTime, 0, false);
    add(QStringLiteral("ACT_ESTA"), TFieldType::ftFixedChar, 1, false);
    add(QStringLiteral("COD_EMPR"), TFieldType::ftSmallint, 0, true);
    add(QStringLiteral("RMT_LOGP"), TFieldType::ftInteger, 0, true);
    add(QStringLiteral("COD_USUA"), TFieldType::ftFixedChar, 8, true);
    add(QStringLiteral("COD_PROG"), TFieldType::ftFixedChar, 8, true);
    add(QStringLiteral("FEC_PROC"), TFieldType::ftDateTime, 0, false);
    TFieldDef& number = add(QStringLiteral("RMT_ERRO"), TFieldType::ftAutoInc, 0, true);
    number.ReadOnly = true;
    number.AutoIncrementSeed = 1;
    number.AutoIncrementStep = 1;
    add(QStringLiteral("RMT_THRD"), TFieldType::ftInteger, 0, true);
    add(QStringLiteral("TXT_ERRO"), TFieldType::ftMemo, 0, false);
}

void LogCache::PrepareFor(data::DriverKind kind) {
    const bool clientNumbered = kind == data::DriverKind::Oracle;
    m_clientNumbered = clientNumbered;
    // The constructor added this definition, hence no null test.
    TFieldDef* def = m_query.FieldDefs().Find(QStringLiteral("RMT_ERRO"));
    def->ClientAutoIncrement = clientNumbered;
    def->ReadOnly = !clientNumbered;
    // A field object that already exists gets the same settings as the definition, so a query used
    // by an earlier run follows a change of database kind.
    if (data::TField* field = m_query.FindField(QStringLiteral("RMT_ERRO"))) {
        field->SetClientAutoIncrement(clientNumbered);
        field->SetReadOnly(!clientNumbered);
    }
}

void LogCache::Write(const LogState& state, const QString& text) {
    if (!m_query.Active()) m_query.Open();
    m_query.Append();
    m_query.FieldByName(QStringLiteral("ACT_USUA")).SetAsString(state.gStCodUsua);
    m_query.FieldByName(QStringLiteral("ACT_HORA")).SetAsDateTime(util::Now());
    m_query.FieldByName(QStringLiteral("ACT_ESTA")).SetAsString(QStringLiteral("A"));
    m_query.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(state.gSmCodigoEmpresa);
    m_query.FieldByName(QStringLiteral("RMT_LOGP")).SetAsInteger(state.gInRmtLogP);
    m_query.FieldByName(QStringLiteral("COD_USUA")).SetAsString(state.gStCodUsua);
    m_query.FieldByName(QStringLiteral("COD_PROG")).SetAsString(state.gStCodProg);
    m_query.FieldByName(QStringLiteral("FEC_PROC")).SetAsDateTime(state.gDtFecProc);
    if (!m_clientNumbered) m_query.FieldByName(QStringLiteral("RMT_ERRO")).SetAsInteger(0);
    m_query.FieldByName(QStringLiteral("RMT_THRD")).SetAsInteger(state.gInRmtThrd);
    m_query.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(text);
    m_query.Post();
    // With the starting limit of 50, the first 49 entries return here and the 50th goes on to
    // Apply.
    if (m_query.ChangeCount() < m_applyAt) return;
    try {
        Apply();
    } catch (const util::Exception& e) {
        m_pendingError = e.Message();
        // A failure with 50 rows pending sets the limit to 100, and another one at 100 sets it to
        // 150. The next successful Apply puts it back to 50.
        m_applyAt = m_query.ChangeCount() + kCacheBatch;
    }
}

void LogCache::Apply() {
    if (m_query.ChangeCount() <= 0) return;
    // Changes are committed and dropped only when no row reports an error; otherwise they stay
    // pending.
    if (m_query.ApplyUpdates(-1) == 0) {
        m_query.CommitUpdates();
        m_applyAt = kCacheBatch;
        m_pendingError.clear();
        // Sent rows are of no further use; kept, they would grow with every entry of every
        // run for the life of the library. The client numbering goes on from where it was.
        m_query.EmptyDataSet();
        return;
    }
    // Reported rather than swallowed: the rows stay pending, and a caller that ends the
    // run must know they were not written.
    const auto& errors = m_query.LastApplyErrors();
    // The first reported error becomes the message, with a general text when the query gives none.
    throw util::EDatabaseError(errors.empty()
                                   ? QStringLiteral("AplicarLogCache: no se pudieron grabar los errores pendientes")
                                   : errors.front());
}

}  // namespace zelvar::log
