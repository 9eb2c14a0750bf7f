/*
 * Creates row storage to fit a set of field definitions and verifies that a packet's fields and
 * columns agree.
 */
#include "data/DataPacket.h"

#include "data/DataErrors.h"

namespace zelvar::data {

RowSet MakeRowSet(const TFieldDefs& fields) {
    std::vector<StorageKind> kinds;
    kinds.reserve(static_cast<size_t>(fields.Count()));
    // One kind per definition, in order, so column i belongs to field i.
    for (const TFieldDef& def : fields) kinds.push_back(StorageKindFor(def.DataType));
    return RowSet(kinds);
}

void CheckPacketShape(const DataPacket& packet) {
    // Must come first: the loop below names packet.Fields[i] for a column index, which is valid
    // just when both counts are equal.
    if (packet.Rows.ColumnCount() != packet.Fields.Count())
        detail::ThrowDatabaseError(QStringLiteral("Paquete de datos mal formado: %1 campos y %2 columnas")
                                       .arg(packet.Fields.Count())
                                       .arg(packet.Rows.ColumnCount()));
    for (int i = 0; i < packet.Rows.ColumnCount(); ++i)
        if (packet.Rows[i].Size() != packet.Rows.RowCount())
            detail::ThrowDatabaseError(
                QStringLiteral("Paquete de datos mal formado: el campo '%1' tiene %2 valores para %3 filas")
                    .arg(packet.Fields[i].Name)
                    .arg(packet.Rows[i].Size())
                    .arg(packet.Rows.RowCount()));
}

}  // namespace zelvar::data
