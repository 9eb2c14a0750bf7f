#pragma once
// Helpers of the forms over the component registry and the grid.
#include "framework/FrameworkExport.h"

#include <QString>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::framework {

class TDBGrid;

// The dataset to use for pDataset: itself when its owner's name has no "_"; otherwise
// the dataset of that name inside the application's component of the owner's name, or
// nullptr when that component has none. Raises EInvalidCast when the component found is
// not a dataset, and util::Exception with a message naming the dataset when it has no
// owner or the owner is not among the application's components.
ZELVAR_FRAMEWORK_EXPORT data::TDataSet* BuscarDataset(data::TDataSet& pDataset);

// Zero-based index of the first column of Grilla showing the field NomCampo (exact
// name); a name no column carries raises EListError naming it.
ZELVAR_FRAMEWORK_EXPORT int NumeroColumna(const TDBGrid& Grilla, const QString& NomCampo);

}  // namespace zelvar::framework
