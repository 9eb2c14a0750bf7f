#pragma once
// What the application server and its HTTP client say to each other.
//
// JSON throughout. Requests and method answers are small objects; variants are tagged
// {"t": kind, "v": value} so that a SmallInt stays a SmallInt and an empty variant
// stays apart from a null one; 64-bit values travel as text. The rows of a provider
// travel as JSON lines, one page per answer: a first line with the field definitions
// and the row count, then one array per column ([1,2,null,...]; a value its column's type
// could not hold travels as {"x": its text}, so the client fails what reads it). Column arrays are read
// straight into the client's row store, and they cost a fraction of the platform's XML
// packet (about a third of its size, and read several times faster), which is what
// lets a large result cross the network at close to the speed of the query; XMLData
// keeps the XML packet for what it is used for, saving and loading datasets.
//
//   POST   /sesion             {"usuario", "clave", "empresa"} -> {"token", "expira"}
//   DELETE /sesion             sign-out of the bearer token
//   POST   /proveedor/<name>   {"empresa", "texto", "parametros", "desde", "cursor"}
//                              -> rows; X-Zelvar-Filas, the whole result's rows, and
//                                 X-Zelvar-Siguiente / X-Zelvar-Cursor when more rows
//                                 follow: the later pages may be asked for at once
//   POST   /metodo/<name>      {"empresa", "argumentos"} -> {"resultado", "argumentos"}
//   GET    /estado             liveness and the names served, no session needed
// Every other answer is {"error": message}.
#include "data/DataPacket.h"
#include "data/TParam.h"
#include "util/Variant.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <vector>

namespace zelvar::data::wire {

inline constexpr char kNextHeader[] = "X-Zelvar-Siguiente";
inline constexpr char kCursorHeader[] = "X-Zelvar-Cursor";
inline constexpr char kRowsHeader[] = "X-Zelvar-Filas";  // rows of the whole result

QJsonValue VariantToJson(const util::Variant& value);
// Raises EDatabaseError on a malformed value.
util::Variant VariantFromJson(const QJsonValue& json);

QJsonArray ParamsToJson(const TParams& params);
TParams ParamsFromJson(const QJsonArray& json);

QJsonArray VariantsToJson(const std::vector<util::Variant>& values);
std::vector<util::Variant> VariantsFromJson(const QJsonArray& json);

QByteArray ToBytes(const QJsonObject& object);
// Raises EDatabaseError when the text is not a JSON object.
QJsonObject ObjectFromBytes(const QByteArray& bytes);

// Rows [begin, end) of from, added at the end of into (same column kinds).
void AppendRows(RowSet& into, const RowSet& from, size_t begin, size_t end);
// The fields and rows [from, from + count) of the packet, clipped to its end.
DataPacket PageOf(const DataPacket& packet, size_t from, size_t count);

// Rows [from, from + count) of the packet as JSON lines (see above).
QByteArray WriteRows(const DataPacket& packet, size_t from, size_t count);
// Reads an answer of WriteRows. With into empty (no fields) the fields are taken from
// the answer; otherwise they must match and the rows are added at the end. A malformed
// answer raises EDatabaseError and may leave some rows added.
void ReadRows(const QByteArray& body, DataPacket& into);
// Adds the rows of a page read on its own (ReadRows into an empty packet) at the end of
// into, whose fields it must have.
void AppendPage(const DataPacket& page, DataPacket& into);

}  // namespace zelvar::data::wire
