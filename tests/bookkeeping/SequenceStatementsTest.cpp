/*
 * Fixes the statement texts used for sequence numbers and the check on the names placed in them.
 * Only MaximumSql builds table and column names into its text; the other statements are constant
 * and bind the table name as a parameter. CheckSequenceTarget therefore has to accept both names
 * before MaximumSql is used with them.
 */
#include "library/bookkeeping/SequenceStatements.h"

#include "tests/support/Printers.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::bookkeeping {
namespace {

TEST(IsPlainIdentifierTest, AcceptsOnlyLettersDigitsAndUnderscore) {
    struct Row {
        const char16_t* name;
        bool plain;
    };
    // Letters means ASCII letters, so AÑO is refused, as are a schema prefix and quotes. The
    // trailing line break has its own row because a pattern ending in $ alone would accept it.
    const Row rows[] = {
        {u"GN_DLOGF", true}, {u"rmt_flag", true},  {u"_X1", true},           {u"T2", true},      {u"", false},
        {u"1TABLA", false},  {u"GN DLOGF", false}, {u"dbo.GN_DLOGF", false}, {u"X;DROP", false}, {u"X)--", false},
        {u"\"X\"", false},   {u"AÑO", false},      {u"X\n", false},          {u"X'", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsPlainIdentifier(QString::fromUtf16(row.name)), row.plain)
            << QString::fromUtf16(row.name).toStdString();
}

TEST(CheckSequenceTargetTest, NamesTheRejectedPart) {
    EXPECT_NO_THROW(CheckSequenceTarget(QStringLiteral("GN_DLOGF"), QStringLiteral("RMT_FLAG")));
    try {
        CheckSequenceTarget(QStringLiteral("GN_DLOGF; DELETE FROM GN_CORMT"), QStringLiteral("RMT_FLAG"));
        FAIL() << "no exception";
    } catch (const util::EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("GenerarRMT: el nombre de tabla 'GN_DLOGF; DELETE FROM GN_CORMT' no es un "
                                 "identificador válido (solo letras, dígitos y '_', sin empezar por dígito)"));
    }
    try {
        // Here the table name is valid, so the message has to point at the column instead.
        CheckSequenceTarget(QStringLiteral("GN_DLOGF"), QStringLiteral("RMT_FLAG) FROM X --"));
        FAIL() << "no exception";
    } catch (const util::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("columna 'RMT_FLAG) FROM X --'"))) << e.what();
    }
}

TEST(SequenceStatementsTest, TextsAsSent) {
    EXPECT_EQ(ReadSequenceSql(), QStringLiteral(" SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                                                "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "));
    EXPECT_EQ(MaximumSql(QStringLiteral("GN_DLOGF"), QStringLiteral("RMT_FLAG")),
              QStringLiteral(" SELECT MAX (RMT_FLAG) AS SECUENCIAL  FROM GN_DLOGF WHERE (COD_EMPR = :P_COD_EMPR) "));
    // There is no column list, so the values depend on the column order of GN_CORMT: company,
    // table name, number. UPPER stores the name in capitals whatever the caller wrote.
    EXPECT_EQ(InsertSequenceSql(),
              QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) "));
    EXPECT_EQ(UpdateSequenceSql(),
              QStringLiteral(" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                             "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "));
}

}  // namespace
}  // namespace zelvar::bookkeeping
