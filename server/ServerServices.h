#pragma once
// The module's providers and late-bound methods, as the application server runs them on
// its database connection.
#include "data/DataPacket.h"
#include "data/TParam.h"
#include "util/Variant.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zelvar::data {
class SDatabase;
class SDCOMConnection;
class InProcessAppServer;
}  // namespace zelvar::data

namespace zelvar::server {

using data::DataPacket;
using data::SDatabase;
using data::TParams;

// Connects conn to a new in-process server on db (which must outlive it) serving the
// module's providers and methods.
void ConnectInProcess(data::SDCOMConnection& conn, SDatabase& db);

// Providers "DtsPNmIncos", "DtsPProceso", "DtsPGnDloge", "DtsPTemporal" and methods
// "EjecutarSQL", "DiviPol".
void RegisterModuleServices(data::InProcessAppServer& server);

// "DtsPNmIncos", "DtsPProceso", "DtsPTemporal": the client's command text with its
// parameters bound by name.
DataPacket RunCommandText(SDatabase& db, const QString& commandText, const TParams& params);

// "DtsPGnDloge": the GN_DLOGE rows of company PSM_COD_EMPR and session PIN_RMT_LOGP
// (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO), ordered by
// program, user, thread and entry; the client's command text is not used.
DataPacket RunGnDloge(SDatabase& db, const TParams& params);
QStringList GnDlogeStatement();

// "EjecutarSQL": args[0] a variant array, element 0 the statement, the further elements
// bound to the statement's parameters in order of first appearance; args[1] unused;
// args[2] receives the error message ("" on success). Returns 1 on success, 0 on
// failure (the database's message, or a count of values that does not match the
// parameters).
util::Variant EjecutarSQL(SDatabase& db, std::vector<util::Variant>& args);

// "DiviPol": args[0] a variant array of codes: country, department, municipality,
// locality (shorter arrays allowed; null reads as 0). args[1] receives a variant array
// of names in the same order: country from gn_paise.nom_pais, department, municipality
// and locality from gn_divip.nom_mpio at their level; "NO EXISTE" for a code not found
// (codes of 0 are not found), an empty name for a locality code of 0. args[2] receives
// the error message. Returns 0 on success; 1 when args[0] is not an array of whole-number
// codes or has more than four, 2 on a database failure, with the message in args[2].
util::Variant DiviPol(SDatabase& db, std::vector<util::Variant>& args);

inline const QString kNoExiste = QStringLiteral("NO EXISTE");

}  // namespace zelvar::server
