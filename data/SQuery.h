#pragma once
// A statement or query bound to an SDatabase. Open reads the whole result into the
// dataset's storage; ExecSQL runs a statement without result.
// Field types come from the declared column types on SQLite and from the server's types
// elsewhere: NUMERIC/DECIMAL read as float, time stamps as date-time. PostgreSQL folds
// unquoted names to lower case; such names are reported in capitals, the suite's
// convention, while quoted mixed-case names stay as written. Field lookups ignore case.
#include "data/TDataSet.h"
#include "data/TParam.h"
#include "data/TSqlStrings.h"

#include <cstdint>

namespace zelvar::data {

class SDatabase;

class SQuery : public TDataSet {
public:
    explicit SQuery(QString name = {});
    ~SQuery() override;

    SDatabase* Connection() const { return m_connection; }
    void SetConnection(SDatabase* connection);

    // Statement lines; parameters are re-read from them on every change, keeping the
    // values of parameters whose name stays.
    TSqlStrings& SQL() { return m_sql; }
    const TSqlStrings& SQL() const { return m_sql; }
    void SetSQLText(const QString& text) { m_sql.SetText(text); }

    TParams& Params();
    TParams& ParamData() { return Params(); }
    TParam& ParamByName(const QString& name) { return Params().ParamByName(name); }

    // Runs the statement; returns the rows affected (-1 when the driver does not tell).
    int ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    int16_t Company() const { return m_company; }
    void SetCompany(int16_t company) { m_company = company; }
    bool DebugMode() const { return m_debugMode; }
    void SetDebugMode(bool value) { m_debugMode = value; }
    bool SLogSQL() const { return m_logSql; }
    void SetSLogSQL(bool value) { m_logSql = value; }

    // Opens the query and hands its rows out as a packet; the query is closed after.
    DataPacket OpenPacket();

protected:
    void DoOpen() override;
    SDatabase& CheckedConnection() const;

private:
    TSqlStrings m_sql;
    TParams m_params;
    bool m_paramsStale = false;
    SDatabase* m_connection = nullptr;
    int m_rowsAffected = -1;
    int16_t m_company = 0;
    bool m_debugMode = false;
    bool m_logSql = false;
};

}  // namespace zelvar::data
