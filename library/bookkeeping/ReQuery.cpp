/*
 * Reruns a parameterised dataset when its values differ from those already bound, and otherwise
 * just rewinds it. ReConsultar asks ParametrosIguales whether the open rows still serve; if not,
 * it closes the dataset, binds through AssignParameter, checks the input parameters and opens
 * again. The parameters themselves are the only memory of the last run.
 */
#include "library/bookkeeping/ReQuery.h"

#include "util/Exceptions.h"

namespace zelvar::bookkeeping {

using data::TFieldType;
using util::VarType;

bool ParametrosIguales(const data::TParams& params, const std::vector<util::Variant>& pVaValores) {
    if (pVaValores.empty()) return false;
    // Only the positions given are compared, so parameters beyond the list do not count. The list
    // must not be longer than the parameters.
    for (size_t i = 0; i < pVaValores.size(); ++i) {
        const util::Variant& value = pVaValores[i];
        // An empty or null value never counts as equal, so a list holding one reruns the query on
        // each call.
        if (value.IsEmptyOrNull()) return false;
        if (value != params[static_cast<int>(i)].AsVariant()) return false;
    }
    return true;
}

namespace {

void AssignByVariantType(data::TParam& param, const util::Variant& value) {
    switch (value.Type()) {
        case VarType::SmallInt:
            param.SetAsSmallInt(static_cast<int16_t>(value.AsInteger()));
            break;
        case VarType::Integer:
        case VarType::ShortInt:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::UInt64:
            param.SetAsInteger(value.AsInteger());
            break;
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
            param.SetAsFloat(value.AsDouble());
            break;
        case VarType::Date:
            param.SetAsDateTime(value.AsDate());
            break;
        case VarType::String:
            param.SetAsString(value.AsString());
            break;
        default:
            param.SetAsVariant(value);
            break;
    }
}

}  // namespace

void AssignParameter(data::TParam& param, const util::Variant& value) {
    // The parameter's declared type decides before the value's own: an integer given to an
    // ftString parameter is bound as text.
    switch (param.DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
            param.SetAsString(value.AsString());
            break;
        case TFieldType::ftSmallint:
            param.SetAsSmallInt(static_cast<int16_t>(value.AsInteger()));
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
            param.SetAsInteger(value.AsInteger());
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
            param.SetAsFloat(value.AsDouble());
            break;
        case TFieldType::ftDate:
            param.SetAsDate(value.AsDate());
            break;
        case TFieldType::ftDateTime:
            param.SetAsDateTime(value.AsDate());
            break;
        default:
            AssignByVariantType(param, value);
            break;
    }
}

void ReConsultar(data::TDataSet& pDataSet, data::TParams& params, const std::vector<util::Variant>& pVaValores,
                 bool pBoForzar) {
    if (pBoForzar || !pDataSet.Active() || !ParametrosIguales(params, pVaValores)) {
        // Closing comes before binding: if the check below raises, the dataset stays closed. Left
        // open, it would hold old rows beside new parameters, and the next call would take them as
        // equal.
        pDataSet.Close();
        for (size_t i = 0; i < pVaValores.size(); ++i) {
            const util::Variant& value = pVaValores[i];
            // With 10 and 5 bound, the values 20 and null run the query with 20 and 5.
            if (!value.IsEmptyOrNull()) AssignParameter(params[static_cast<int>(i)], value);
        }
        // Covers the whole parameter list, not just the positions given, and reports the position
        // counted from 1.
        for (int i = 0; i < params.Count(); ++i) {
            const data::TParam& param = params[i];
            if (param.ParamType() == data::TParamType::ptInput && param.IsNull())
                throw util::Exception(QStringLiteral("No se ha asignado el parámetro %1 de la consulta %2")
                                          .arg(i + 1)
                                          .arg(pDataSet.Name()));
        }
        pDataSet.Open();
    }
    if (pDataSet.Active() && !pDataSet.IsEmpty()) pDataSet.First();
}

}  // namespace zelvar::bookkeeping
