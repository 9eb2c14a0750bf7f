/*
 * Builds the statements that GenerarRMT runs to number rows per company, and checks the names it
 * is given. Values travel as parameters, but MaximumSql joins table and column into the text, as
 * SQL takes no parameters for names, so CheckSequenceTarget must run first.
 */
#include "library/bookkeeping/SequenceStatements.h"

#include "util/Exceptions.h"

namespace zelvar::bookkeeping {

bool IsPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // Only ASCII letters, digits and "_" pass: GN_DLOGF is accepted, while "2TAB", "A.B" and
        // accented letters are not.
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

void CheckSequenceTarget(const QString& table, const QString& column) {
    if (!IsPlainIdentifier(table))
        throw util::EDatabaseError(QStringLiteral("GenerarRMT: el nombre de tabla '%1' no es un identificador válido "
                                                  "(solo letras, dígitos y '_', sin empezar por dígito)")
                                       .arg(table));
    if (!IsPlainIdentifier(column))
        throw util::EDatabaseError(QStringLiteral("GenerarRMT: el nombre de columna '%1' no es un identificador válido "
                                                  "(solo letras, dígitos y '_', sin empezar por dígito)")
                                       .arg(column));
}

QString ReadSequenceSql() {
    return QStringLiteral(
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL)) ");
}

QString MaximumSql(const QString& table, const QString& column) {
    // MAX without grouping returns one row even when the company has none; its null is read as 0,
    // so numbering can start at 1.
    return QStringLiteral(" SELECT MAX (") + column + QStringLiteral(") AS SECUENCIAL ") + QStringLiteral(" FROM ") +
           table + QStringLiteral(" WHERE (COD_EMPR = :P_COD_EMPR) ");
}

QString InsertSequenceSql() {
    // With no column list, the values depend on GN_CORMT having exactly these three columns in
    // this order.
    return QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ");
}

QString UpdateSequenceSql() {
    // Upper-casing both sides also finds rows whose table name was stored in lower case.
    return QStringLiteral(
        " UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL)) ");
}

}  // namespace zelvar::bookkeeping
