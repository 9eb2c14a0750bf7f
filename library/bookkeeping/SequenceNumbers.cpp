#include "library/bookkeeping/SequenceNumbers.h"

#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "library/bookkeeping/SequenceStatements.h"
#include "util/Exceptions.h"

namespace zelvar::bookkeeping {
namespace {

constexpr int kAttempts = 5;

// An immediate start takes SQLite's write lock before the read, which a deferred start
// would not; the server kinds lock the row in the read itself.
class SequenceTransaction {
public:
    explicit SequenceTransaction(data::SDatabase& db) : m_db(db), m_own(!db.InTransaction()) {
        // Like every query of the layer, the first statement connects.
        if (!m_db.Connected()) m_db.Open();
        if (m_own) m_db.StartTransaction(data::SDatabase::Start::Immediate);
    }
    ~SequenceTransaction() {
        if (m_own && !m_done) {
            try {
                m_db.Rollback();
            } catch (...) {
                // The statement's own error is the one worth reporting.
            }
        }
    }
    SequenceTransaction(const SequenceTransaction&) = delete;
    SequenceTransaction& operator=(const SequenceTransaction&) = delete;

    void Commit() {
        if (m_own) m_db.Commit();
        m_done = true;
    }
    bool Own() const { return m_own; }

private:
    data::SDatabase& m_db;
    bool m_own;
    bool m_done = false;
};

// The company's row was inserted by another caller since the read.
struct LostFirstInsert {
    util::EDatabaseError Error;
};

struct Request {
    int16_t Company;
    QString Table;
    QString Column;
};

int32_t Draw(data::SDatabase& db, const Request& request) {
    data::SQuery query;
    query.SetConnection(&db);
    SequenceTransaction transaction(db);

    query.SQL() = QStringList{LockingReadSequenceSql(db.Kind())};
    query.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsInteger(request.Company);
    query.ParamByName(QStringLiteral("P_NOM_TABL")).SetAsString(request.Table);
    query.Open();
    const bool rowExists = !query.IsEmpty();
    const bool hasNumber = rowExists && !query.FieldByName(QStringLiteral("RMT_MAXI")).IsNull();
    const int32_t stored = hasNumber ? query.FieldByName(QStringLiteral("RMT_MAXI")).AsInteger() : 0;
    query.Close();

    query.SQL() = QStringList{MaximumSql(request.Table, request.Column)};
    query.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsInteger(request.Company);
    query.Open();
    const int32_t highest = query.FieldByName(QStringLiteral("SECUENCIAL")).AsInteger();  // null reads as 0
    query.Close();

    const int32_t next = (hasNumber && stored >= highest) ? stored + 1 : highest + 1;
    // A row without a number is the company's row all the same: it is updated, not doubled.
    query.SQL() = QStringList{rowExists ? UpdateSequenceSql() : InsertSequenceSql()};
    query.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsInteger(request.Company);
    query.ParamByName(QStringLiteral("P_NOM_TABL")).SetAsString(request.Table);
    query.ParamByName(QStringLiteral("P_RMT_MAXI")).SetAsInteger(next);
    try {
        query.ExecSQL();
    } catch (const util::EDatabaseError& e) {
        if (rowExists || !transaction.Own()) throw;
        throw LostFirstInsert{e};
    }
    transaction.Commit();
    return next;
}

}  // namespace

QString LockingReadSequenceSql(data::DriverKind kind) {
    const data::Dialect& dialect = data::DialectOf(kind);
    if (*dialect.RowLockHint != '\0')
        return QStringLiteral(
                   " SELECT RMT_MAXI  FROM GN_CORMT %1  WHERE (COD_EMPR = :P_COD_EMPR) AND "
                   " (UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) ")
            .arg(QLatin1String(dialect.RowLockHint));
    if (*dialect.RowLockClause != '\0') return ReadSequenceSql() + QLatin1String(dialect.RowLockClause) + u' ';
    return ReadSequenceSql();
}

int32_t GenerarRMT(data::SDatabase& db, const util::Variant& pDataIn) {
    const Request request{static_cast<int16_t>(pDataIn[0].AsInteger()), pDataIn[1].AsString(), pDataIn[2].AsString()};
    CheckSequenceTarget(request.Table, request.Column);
    for (int attempt = 1;; ++attempt) {
        try {
            return Draw(db, request);
        } catch (const LostFirstInsert& lost) {
            // Two first calls both insert the company's row: the key lets one in, and the
            // other finds that row when it tries again.
            if (attempt >= kAttempts) throw lost.Error;
        }
    }
}

}  // namespace zelvar::bookkeeping
