#pragma once
// What the application server and its HTTP client say to each other.
//
// Requests and method answers are small JSON objects; the rows of a provider travel
// as the XML data packet of DataPacketXml.h, the format client datasets already load
// and save (field types, widths and nulls exactly as in process), one page per answer.
// Variants are tagged {"t": kind, "v": value} so that a SmallInt stays a SmallInt and
// an empty variant stays apart from a null one; 64-bit values travel as text.
//
//   POST   /sesion             {"usuario", "clave", "empresa"} -> {"token", "expira"}
//   DELETE /sesion             sign-out of the bearer token
//   POST   /proveedor/<name>   {"empresa", "texto", "parametros", "desde", "cursor"}
//                              -> data packet; X-Zelvar-Siguiente / X-Zelvar-Cursor
//                                 when more rows follow
//   POST   /metodo/<name>      {"empresa", "argumentos"} -> {"resultado", "argumentos"}
//   GET    /estado             liveness, no session needed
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

}  // namespace zelvar::data::wire
