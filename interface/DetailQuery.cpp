/*
 * Builds the two SELECT statements over the same four tables and describes their columns for the
 * datasets. The detail statement lists single movements; the summed one adds up their amounts and
 * takes its WHERE clause from the caller. Both use the table aliases A to D alike, which lets a
 * clause written for the detail work in the sum. The field tables repeat the select lists by hand,
 * so a column changed in a statement must be changed in its table as well.
 */
#include "interface/DetailQuery.h"

#include "util/Format.h"
#include "util/Text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelvar::interface {

namespace {

using K = FieldKind;

// The order is that of the select list in DetailStatementLines. The array size is written out: an
// extra entry does not compile, but a missing one leaves a last element with a null name.
constexpr std::array<FieldDef, 19> kNmIncos{{
    {"NRO_CONT", K::String, 12, "Nro. Contrato", 'A'},
    {"COD_EMPL", K::Float, 0, "Identificación", 'A'},
    {"NOM_EMPL", K::String, 25, "Nombres", 'B'},
    {"APE_EMPL", K::String, 40, "Apellidos", 'B'},
    {"COD_IPRO", K::SmallInt, 0, "Indicador de Proceso", 'A'},
    {"TIP_CONT", K::FixedString, 1, "Tipo Contabilización", 'A'},
    {"IND_ACTI", K::FixedString, 1, "Ind. Actividad", 'C'},
    {"COD_CARG", K::String, 6, "Cargo", 'C'},
    {"COD_CENP", K::SmallInt, 0, "Centro de Trabajo", 'C'},
    {"COD_AREA", K::Integer, 0, "Área", 'C'},
    {"COD_GPRO", K::SmallInt, 0, "Grupo de Prototipos", 'C'},
    {"COD_TNOM", K::SmallInt, 0, "Clase de Nómina", 'C'},
    {"COD_CUEN", K::String, 30, "Cuenta", 'A'},
    {"COD_CCOS", K::SmallInt, 0, "Centro de Costos", 'A'},
    {"NAT_TRAN", K::FixedString, 1, "Naturaleza Transacción", 'A'},
    {"VAL_TRAN", K::Float, 0, "Valor Transacción", 'A'},
    {"CAM_ADI3", K::String, 20, "", 'A'},
    {"NOM_TNOM", K::String, 40, "Nombre Clase de Nómina", 'D'},
    {"COD_TERC", K::Float, 0, "Tercero", 'A'},
}};

// COD_CUEN, CAM_ADI3 and NOM_TNOM are fixed-length here but plain strings in the detail, with the
// same sizes.
constexpr std::array<FieldDef, 9> kProceso{{
    {"COD_IPRO", K::SmallInt, 0, "", 'A'},
    {"TIP_CONT", K::FixedString, 1, "", 'A'},
    {"COD_CUEN", K::FixedString, 30, "", 'A'},
    {"COD_CCOS", K::SmallInt, 0, "", 'A'},
    {"NAT_TRAN", K::FixedString, 1, "", 'A'},
    {"VAL_TRAN", K::Float, 0, "", 'A'},
    {"CAM_ADI3", K::FixedString, 20, "", 'A'},
    {"NOM_TNOM", K::FixedString, 40, "", 'D'},
    {"COD_TERC", K::Float, 0, "", 'A'},
}};

}  // namespace

std::span<const FieldDef> DetailFields() {
    return kNmIncos;
}
std::span<const FieldDef> SummedFields() {
    return kProceso;
}

data::TFieldType FieldTypeOf(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return data::TFieldType::ftString;
        case FieldKind::FixedString:
            return data::TFieldType::ftFixedChar;
        case FieldKind::SmallInt:
            return data::TFieldType::ftSmallint;
        case FieldKind::Integer:
            return data::TFieldType::ftInteger;
        case FieldKind::Float:
            return data::TFieldType::ftFloat;
    }
    // Reached only by a value outside the enumeration, as each kind has its case above.
    return data::TFieldType::ftUnknown;
}

// The comparison is exact, so "cod_cuen" finds nothing. The pointer leads into the constant table
// and stays valid for the whole run.
const FieldDef* DetailField(const QString& name) {
    const QByteArray key = name.toLatin1();
    const auto it = std::find_if(kNmIncos.begin(), kNmIncos.end(), [&](const FieldDef& f) { return key == f.name; });
    return it == kNmIncos.end() ? nullptr : &*it;
}

// With a comma for thousands and a point for decimals, 1234567.5 becomes "1,234,567.50".
QString DetailAmountText(double amount) {
    return util::FormatFloat(QStringLiteral("#,##0.00"), amount);
}

// The joins are inner ones, so a movement without its contract, employee or payroll class drops
// out. NOM_TNOM is found through the movement's CAM_RELA, not the contract's COD_TNOM, so the two
// columns of a row can speak of different classes. The statement ends inside its WHERE clause,
// which lets further "   AND" lines follow it.
QStringList DetailStatementLines() {
    return {
        QStringLiteral("SELECT A.NRO_CONT, A.COD_EMPL, B.NOM_EMPL, B.APE_EMPL, A.COD_IPRO, A.TIP_CONT, C.IND_ACTI, "
                       "C.COD_CARG, C.COD_CENP, C.COD_AREA,"),
        QStringLiteral("       C.COD_GPRO, C.COD_TNOM, A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.VAL_TRAN, A.CAM_ADI3, "
                       "D.NOM_TNOM, A.COD_TERC"),
        QStringLiteral("  FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D"),
        QStringLiteral(" WHERE A.COD_EMPR = C.COD_EMPR"),
        QStringLiteral("   AND A.COD_EMPL = C.COD_EMPL"),
        QStringLiteral("   AND A.NRO_CONT = C.NRO_CONT"),
        QStringLiteral("   AND B.COD_EMPR = C.COD_EMPR"),
        QStringLiteral("   AND B.COD_EMPL = C.COD_EMPL"),
        QStringLiteral("   AND D.COD_EMPR = C.COD_EMPR"),
        QStringLiteral("   AND D.COD_TNOM = A.CAM_RELA"),
        QStringLiteral("   AND A.FEC_PROC = :PDTFEC_PROC"),
        QStringLiteral("   AND A.COD_EMPR = :PSMCOD_EMPR"),
    };
}

QString DetailCommandText() {
    return util::JoinCrLf(DetailStatementLines());
}

// The clause goes in as it comes and must bring the word WHERE and the joins, or the four tables
// multiply each other. A column added to the select list without a SUM has to enter GROUP BY too.
// Movements of 100.00 and 50.00 that agree in all grouped columns come out as one row of 150.00.
QStringList SummedStatementLines(const QString& sentenciaWhere) {
    return {
        QStringLiteral("SELECT A.COD_IPRO, A.TIP_CONT,"),
        QStringLiteral("   A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, SUM(A.VAL_TRAN) AS VAL_TRAN, A.CAM_ADI3, D.NOM_TNOM,"),
        QStringLiteral("   A.COD_TERC"),
        QStringLiteral(" FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D"),
        sentenciaWhere,
        QStringLiteral(" GROUP BY A.COD_IPRO, A.TIP_CONT,"),
        QStringLiteral("   A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.CAM_ADI3, D.NOM_TNOM,"),
        QStringLiteral("   A.COD_TERC"),
        QStringLiteral(" ORDER BY A.COD_IPRO, A.TIP_CONT,"),
        QStringLiteral("          A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.CAM_ADI3,"),
        QStringLiteral("          A.COD_TERC"),
    };
}

}  // namespace zelvar::interface
