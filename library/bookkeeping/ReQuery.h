#pragma once
// Re-running a parameterised dataset only when its parameter values change. The values are
// matched to the parameters by position; an empty or null value leaves its parameter as is.
#include "data/TDataSet.h"
#include "data/TParam.h"
#include "util/Variant.h"

#include <vector>

namespace zelvar::bookkeeping {

// Is the dataset already showing these values? Never for an empty list or one with an
// empty or null value.
bool ParametrosIguales(const data::TParams& params, const std::vector<util::Variant>& pVaValores);

// Assigns by the parameter's data type, or by the value's variant type when the parameter
// has none of the typed kinds.
void AssignParameter(data::TParam& param, const util::Variant& value);

// Closes, assigns, checks that every input parameter has a value ("No se ha asignado el
// parámetro %d de la consulta %s"), opens, and in every case leaves the dataset on its
// first row. `params` is the dataset's own parameter list.
void ReConsultar(data::TDataSet& pDataSet, data::TParams& params, const std::vector<util::Variant>& pVaValores,
                 bool pBoForzar);

}  // namespace zelvar::bookkeeping
