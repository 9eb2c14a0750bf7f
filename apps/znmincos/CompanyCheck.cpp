/*
 * Accepts a company as soon as one of two tables, tried in turn, has a row for it.
 */
#include "apps/znmincos/CompanyCheck.h"

#include "data/SQuery.h"
#include "util/Exceptions.h"

namespace zelvar::apps {

namespace {

bool HasRows(data::SDatabase& database, const QString& table, int16_t company) {
    data::SQuery query(QStringLiteral("QryEmpresa"));
    query.SetConnection(&database);
    // A table name cannot be bound as a parameter, so it goes into the text; the callers pass
    // fixed names only.
    query.SetSQLText(QStringLiteral("SELECT COUNT(*) AS CNT FROM %1 WHERE COD_EMPR = :PSM_COD_EMPR").arg(table));
    query.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(company);
    query.Open();
    const bool found = !query.Eof() && query.Fields()[0].AsLargeInt() > 0;
    query.Close();
    return found;
}

}  // namespace

void CheckCompanyExists(data::SDatabase& database, int16_t company) {
    // The company table is the host's; a database without it still has the detail.
    try {
        if (HasRows(database, QStringLiteral("GN_EMPRE"), company)) return;
    } catch (const util::EDatabaseError&) {
    }
    // Reached when GN_EMPRE has no row or its query failed; an error from this second query goes
    // to the caller.
    if (HasRows(database, QStringLiteral("NM_DNCMO"), company)) return;
    throw util::Exception(QStringLiteral("Empresa %1 no existe").arg(company));
}

}  // namespace zelvar::apps
