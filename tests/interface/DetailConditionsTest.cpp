/*
 * Checks how a condition typed as field, operator and value becomes a line of SQL plus a typed
 * value, and how the text of the detail query is laid out. ParseDetailCondition splits and
 * validates the text, and ConditionLine then renders the result with a parameter name in place of
 * the value. Input that does not fit is refused with an EConvertError whose message gives the
 * reason.
 */
#include "interface/DetailConditions.h"

#include "interface/DetailQuery.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::interface {
namespace {

struct Accepted {
    const char* text;
    const char* line;  // the condition line for parameter :P
    const char* value;
    util::VarType type;
};

TEST(ParseDetailConditionTest, AcceptedConditionsBindTheirValueByFieldType) {
    // Enclosing quotes are dropped, so '=1' gives the value =1 and '' gives an empty text. Quotes
    // inside an unquoted value stay part of it: x' OR '1'='1 is bound whole and does not reach the
    // condition line.
    const Accepted cases[] = {
        {"COD_CUEN=250505", "   AND A.COD_CUEN = :P", "250505", util::VarType::String},
        {"cod_ccos >= 10", "   AND A.COD_CCOS >= :P", "10", util::VarType::Integer},
        {"NOM_TNOM LIKE Q%", "   AND D.NOM_TNOM LIKE :P", "Q%", util::VarType::String},
        {"NOM_EMPL like 'ANA MARIA'", "   AND B.NOM_EMPL LIKE :P", "ANA MARIA", util::VarType::String},
        {"IND_ACTI<>A", "   AND C.IND_ACTI <> :P", "A", util::VarType::String},
        {"VAL_TRAN<0.5", "   AND A.VAL_TRAN < :P", "0.5", util::VarType::Double},
        {"COD_TERC>800", "   AND A.COD_TERC > :P", "800", util::VarType::Double},
        {"COD_AREA<=20", "   AND C.COD_AREA <= :P", "20", util::VarType::Integer},
        {"COD_CUEN=x' OR '1'='1", "   AND A.COD_CUEN = :P", "x' OR '1'='1", util::VarType::String},
        {"COD_CUEN='=1'", "   AND A.COD_CUEN = :P", "=1", util::VarType::String},
        {"COD_CUEN=''", "   AND A.COD_CUEN = :P", "", util::VarType::String},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        const DetailCondition condition = ParseDetailCondition(QString::fromUtf8(c.text));
        EXPECT_EQ(ConditionLine(condition, QStringLiteral("P")).toStdString(), c.line);
        EXPECT_EQ(condition.value.ToString().toStdString(), c.value);
        // The text alone cannot tell the integer 10 from the string "10", so the type is compared
        // as well.
        EXPECT_EQ(condition.value.Type(), c.type);
    }
}

TEST(ParseDetailConditionTest, RefusedConditionsSayWhy) {
    // Near misses get their own reasons: abc is no whole number, while 40000 is one but does not
    // fit the field. An empty value is refused when unquoted, though '' is accepted above. The
    // texts nan and -inf, which many number parsers take, are refused too.
    const std::pair<const char*, const char*> cases[] = {
        {"COD_CUEN", "se espera CAMPO OPERADOR VALOR"},
        {"COD_CUEN ! 5", "se espera CAMPO OPERADOR VALOR"},
        {"FEC_PROC=2024-01-01", "el campo FEC_PROC no es de la consulta"},
        {"A.COD_CUEN=1; DROP TABLE NM_DNCMO", "se espera CAMPO OPERADOR VALOR"},
        {"COD_CCOS=abc", "no es un número entero"},
        {"COD_CCOS=40000", "no cabe en el campo COD_CCOS"},
        {"VAL_TRAN=1,5", "no es un número"},
        {"COD_CCOS LIKE 1%", "LIKE sólo se aplica a campos de texto"},
        {"NAT_TRAN=DD", "tiene a lo sumo 1 caracteres"},
        {"COD_CUEN==1", "operador no válido"},
        {"COD_CUEN=>1", "operador no válido"},
        {"COD_CCOS<>=1", "operador no válido"},
        {"COD_CUEN=", "falta el valor"},
        {"VAL_TRAN>nan", "no es un número"},
        {"VAL_TRAN<-inf", "no es un número"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        try {
            ParseDetailCondition(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted";
        } catch (const util::EConvertError& e) {
            // Only a part of the message is compared, so it may say more, such as the offending
            // text.
            EXPECT_NE(e.Message().indexOf(QString::fromUtf8(why)), -1) << e.Message().toStdString();
        }
    }
}

TEST(DetailQueryTest, DetailStatementEndsEveryLineWithCrLfAndHasTheCompanyCondition) {
    const QString text = DetailCommandText();
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("   AND A.FEC_PROC = :PDTFEC_PROC\r\n   AND A.COD_EMPR = :PSMCOD_EMPR\r\n")))
        << text.toStdString();
    // Twelve pairs and twelve line feeds in total mean that no line feed stands without its
    // carriage return.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 12);
    EXPECT_EQ(text.count(u'\n'), 12);
}

}  // namespace
}  // namespace zelvar::interface
