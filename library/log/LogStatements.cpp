/*
 * Supplies the SQL of the log as fixed texts with named parameters. The count, insert and append
 * statements work as a set: LogSession counts the rows of a run and thread, then inserts or
 * appends, so the count and the append must select by the same conditions. Parameter names are
 * part of the contract, since LogSession binds them by name. Values travel as parameters and are
 * not joined into the text.
 */
#include "library/log/LogStatements.h"

namespace zelvar::log {

QStringList ProgramLookupSql() {
    return {
        QStringLiteral("SELECT COD_PROG"),
        QStringLiteral("FROM GN_PROGR"),
        QStringLiteral("WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"),
    };
}

QStringList RunRowCountSql() {
    return {
        QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO"),
        QStringLiteral("FROM GN_DLOGE"),
        QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR"),
        QStringLiteral("  AND RMT_LOGP = :PIN_RMT_LOGP"),
        QStringLiteral("  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)"),
        QStringLiteral("  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)"),
        QStringLiteral("  AND RMT_THRD = :PIN_RMT_THRD"),
    };
}

QStringList AppendEntrySql(data::DriverKind kind) {
    QStringList sql;
    sql << QStringLiteral(" UPDATE GN_DLOGE SET ");
    // SQL Server cannot concatenate to a legacy text column without the cast.
    if (kind == data::DriverKind::SqlServer)
        sql << QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else
        sql << QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    // These conditions repeat those of RunRowCountSql; if they differed, a counted row might not
    // be the one extended.
    sql << QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR ") << QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP ")
        << QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ")
        << QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ")
        << QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ");
    return sql;
}

QStringList InsertRunRowSql(data::DriverKind kind) {
    // Oracle numbers RMT_ERRO itself.
    const bool oracle = kind == data::DriverKind::Oracle;
    QStringList sql;
    sql << QStringLiteral(" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ")
        << QStringLiteral("                       COD_EMPR, RMT_LOGP, COD_USUA, ")
        << QStringLiteral("                       COD_PROG, FEC_PROC, ")
        << QStringLiteral("                       RMT_THRD, TXT_ERRO  ");
    // The column and its parameter are left out together, giving 10 of each on Oracle and 11
    // elsewhere. Changing one test without the other would unbalance the statement.
    if (!oracle) sql << QStringLiteral(", RMT_ERRO ");
    sql << QStringLiteral(") ") << QStringLiteral(" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ")
        << QStringLiteral("         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ")
        << QStringLiteral("         :PST_COD_PROG, :PDT_FEC_PROC, ")
        << QStringLiteral("         :PIN_RMT_THRD, :PST_TXT_ERRO  ");
    if (!oracle) sql << QStringLiteral(", :PIN_RMT_ERRO ");
    sql << QStringLiteral(") ");
    return sql;
}

QStringList CachedInsertSelectSql() {
    return {
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,"),
        QStringLiteral("COD_EMPR, RMT_LOGP, COD_USUA,"),
        QStringLiteral("COD_PROG, FEC_PROC, RMT_ERRO,"),
        QStringLiteral("RMT_THRD, TXT_ERRO"),
        QStringLiteral("FROM GN_DLOGE"),
        QStringLiteral("WHERE 1 = 0"),
    };
}

QString DeleteLogDetailSql() {
    // There is no RMT_THRD condition, so the rows of all threads of the run go together. Both
    // sides are trimmed and upper-cased, whatever form the values arrive in.
    return QStringLiteral(
        " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)"
        "    AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))"
        "    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
}

QString DeleteLogHeaderSql() {
    return QStringLiteral(
        " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)"
        "    AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))"
        "    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
}

QString DeleteProcessRecordSql() {
    // The session is matched on RMT_IPRO, and case is ignored without the RTRIM used in the two
    // deletes above.
    return QStringLiteral(
        " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) AND"
        "        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ");
}

}  // namespace zelvar::log
