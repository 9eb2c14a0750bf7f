#pragma once
// The platform's XML data-packet format:
// <?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
// <FIELD attrname="X" fieldtype="string" WIDTH="n"/>...</FIELDS><PARAMS/></METADATA>
// <ROWDATA><ROW X="..."/></ROWDATA></DATAPACKET>
// Field types: string (WIDTH), i2, i4, i8, r8, fixed (DECIMALS, WIDTH), date (yyyymmdd),
// dateTime (yyyymmddThh:nn:sszzz), time, boolean, bin.hex with SUBTYPE Text / WideText
// for memos (written as text). A null value is an absent attribute.
#include "data/DataPacket.h"

#include <QString>

namespace zelvar::data {

QString WriteXmlDataPacket(const DataPacket& packet);
// A malformed packet raises EDatabaseError saying what is wrong.
DataPacket ReadXmlDataPacket(const QString& xml);

}  // namespace zelvar::data
