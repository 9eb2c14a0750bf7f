#include "data/DataPacket.h"

namespace zelvar::data {

RowSet MakeRowSet(const TFieldDefs& fields) {
    std::vector<StorageKind> kinds;
    kinds.reserve(static_cast<size_t>(fields.Count()));
    for (const TFieldDef& def : fields) kinds.push_back(StorageKindFor(def.DataType));
    return RowSet(kinds);
}

}  // namespace zelvar::data
