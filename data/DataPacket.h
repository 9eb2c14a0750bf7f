#pragma once
// A dataset's content passed by value: field definitions and rows. Providers return it
// and client datasets take it over without copying the rows.
#include "data/RowSet.h"
#include "data/TFieldDef.h"

namespace zelvar::data {

struct DataPacket {
    TFieldDefs Fields;
    RowSet Rows;  // one column per field, in the order of Fields
};

// Builds the empty storage that matches the definitions.
RowSet MakeRowSet(const TFieldDefs& fields);

// One column per field and one value per row in each: a packet of another shape raises
// EDatabaseError before anything reads it.
void CheckPacketShape(const DataPacket& packet);

}  // namespace zelvar::data
