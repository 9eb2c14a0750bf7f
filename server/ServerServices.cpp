/*
 * Answers the application server's provider, cursor and method calls by running SQL on one shared
 * database connection. Registration stores lambdas that hold that connection, and each lambda
 * passes its call to a free function here or to OpenSqlCursor. The provider functions build a
 * short-lived query and provider per call and return the packet. The two method functions use one
 * argument vector for input and output: the request in slot 0, results in slot 1 and a message in
 * slot 2. Their status codes run opposite ways, as EjecutarSQL returns 1 for success and DiviPol
 * returns 0.
 */
#include "server/ServerServices.h"

#include "data/InProcessAppServer.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "data/SProvider.h"
#include "data/SQuery.h"
#include "data/SqlCursor.h"
#include "util/Exceptions.h"

namespace zelvar::server {

using data::SProvider;
using data::SQuery;
using util::Variant;

namespace {

// EjecutarSQL and DiviPol index slots 0 to 2 directly, so a shorter list must grow first; a longer
// one keeps its extra elements.
void EnsureArguments(std::vector<Variant>& args) {
    if (args.size() < 3) args.resize(3);
}

// The text of the first row's first column, or "NO EXISTE" when there is no row.
QString NameOrMissing(SDatabase& db, const QString& sql, const std::vector<std::pair<QString, int>>& codes) {
    SQuery q(QStringLiteral("QryDiviPol"));
    q.SetConnection(&db);
    q.SetSQLText(sql);
    // Binding follows SetSQLText because the parameters come from the statement's text.
    for (const auto& [name, value] : codes) q.ParamByName(name).SetAsInteger(value);
    q.Open();
    // The text is taken while the query is still open, since the row goes with Close.
    const QString name = q.IsEmpty() ? kNoExiste : q.Fields()[0].AsString();
    q.Close();
    return name;
}

}  // namespace

// The services are registered before conn receives the server, so conn is not handed one that
// lacks them.
void ConnectInProcess(data::SDCOMConnection& conn, SDatabase& db) {
    auto server = std::make_shared<data::InProcessAppServer>(db);
    RegisterModuleServices(*server);
    conn.SetAppServer(std::move(server));
}

void RegisterModuleServices(data::InProcessAppServer& server) {
    // The lambdas below refer to the database object itself, not to this local name, so they
    // outlive this call but not the database.
    SDatabase& db = server.Database();
    for (const char* name : {"DtsPNmIncos", "DtsPProceso", "DtsPTemporal"})
        server.RegisterProvider(QString::fromLatin1(name), [&db](const QString& commandText, const TParams& params) {
            return RunCommandText(db, commandText, params);
        });
    // The same three names serve a second way: as a cursor over the command text instead of a
    // finished packet. DtsPGnDloge gets no cursor.
    for (const char* name : {"DtsPNmIncos", "DtsPProceso", "DtsPTemporal"})
        server.RegisterCursor(QString::fromLatin1(name), [&db](const QString& commandText, const TParams& params) {
            return data::OpenSqlCursor(db, commandText, params);
        });
    server.RegisterProvider(QStringLiteral("DtsPGnDloge"),
                            [&db](const QString&, const TParams& params) { return RunGnDloge(db, params); });
    server.RegisterMethod(QStringLiteral("EjecutarSQL"),
                          [&db](std::vector<Variant>& args) { return EjecutarSQL(db, args); });
    server.RegisterMethod(QStringLiteral("DiviPol"), [&db](std::vector<Variant>& args) { return DiviPol(db, args); });
}

// The query starts without SQL; GetRecords supplies the text and the parameters. The provider
// points at the query, so it is declared after it and destroyed before it.
DataPacket RunCommandText(SDatabase& db, const QString& commandText, const TParams& params) {
    SQuery q(QStringLiteral("QryProvider"));
    q.SetConnection(&db);
    SProvider provider(QStringLiteral("Provider"), &q);
    return provider.GetRecords(commandText, params);
}

// RMT_THRD and ACT_HORA shape the order but are not among the selected columns, so the client
// cannot sort by them again.
QStringList GnDlogeStatement() {
    return {QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO"),
            QStringLiteral("  FROM GN_DLOGE"), QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR"),
            QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP"),
            QStringLiteral(" ORDER BY COD_PROG, COD_USUA, RMT_THRD, RMT_ERRO, ACT_HORA")};
}

DataPacket RunGnDloge(SDatabase& db, const TParams& params) {
    SQuery q(QStringLiteral("QryGnDloge"));
    q.SetConnection(&db);
    q.SQL() = GnDlogeStatement();
    SProvider provider(QStringLiteral("DtsPGnDloge"), &q);
    // With command text switched off, the statement set on the query above is the one that runs.
    provider.SetAllowCommandText(false);
    return provider.GetRecords(QString(), params);
}

Variant EjecutarSQL(SDatabase& db, std::vector<Variant>& args) {
    EnsureArguments(args);
    try {
        const Variant& request = args[0];
        // Element 0 is read as the statement below, so an empty array is refused here; this also
        // keeps the value count from going negative.
        if (!request.IsArray() || request.ArrayLength() < 1) {
            args[2] = Variant(QStringLiteral("EjecutarSQL: el primer argumento debe ser un arreglo con la sentencia"));
            return Variant(0);
        }
        SQuery q(QStringLiteral("QryEjecutarSQL"));
        q.SetConnection(&db);
        q.SetSQLText(request[0].ToString());
        TParams& params = q.Params();
        const int values = request.ArrayLength() - 1;
        // Three elements carry two values, so a statement with one parameter is refused here,
        // before anything runs.
        if (values != params.Count()) {
            args[2] = Variant(QStringLiteral("EjecutarSQL: la sentencia tiene %1 parámetros y se enviaron %2 valores")
                                  .arg(params.Count())
                                  .arg(values));
            return Variant(0);
        }
        // Element 0 is the statement, hence the shift: params[0] takes request[1].
        for (int i = 0; i < values; ++i) params[i].SetAsVariant(request[i + 1]);
        q.ExecSQL();
        args[2] = Variant(QString());
        return Variant(1);
    } catch (const util::Exception& e) {
        args[2] = Variant(e.Message());
        return Variant(0);
    }
}

// Converts every code first and then looks the names up level by level, so a malformed code is
// reported before the database is queried.
Variant DiviPol(SDatabase& db, std::vector<Variant>& args) {
    EnsureArguments(args);
    const Variant request = args[0];
    if (!request.IsArray() || request.ArrayLength() > 4) {
        args[2] = Variant(QStringLiteral("DiviPol: los códigos deben venir en un arreglo de máximo cuatro elementos"));
        return Variant(1);
    }
    const int n = request.ArrayLength();
    // Codes that are null or not sent stay 0 in their own position, so later codes keep their
    // level.
    int codes[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Variant& v = request[i];
        if (v.IsEmptyOrNull()) continue;
        try {
            codes[i] = v.AsInteger();
        } catch (const util::Exception&) {
            args[2] = Variant(
                QStringLiteral("DiviPol: el código %1 ('%2') no es un número entero").arg(i + 1).arg(v.ToString()));
            return Variant(1);
        }
    }
    // One row per level: the statement and how many leading codes it binds.
    struct Level {
        const char* sql;
        int keys;
    };
    // The department and municipality statements fix the next lower code at 0, which selects the
    // row of that level itself instead of one beneath it.
    static constexpr Level kLevels[4] = {
        {"SELECT nom_pais FROM gn_paise WHERE cod_pais = :PAIS", 1},
        {"SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS AND cod_dpto = :DPTO AND cod_mpio = 0", 2},
        {"SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS AND cod_dpto = :DPTO AND cod_mpio = :MPIO "
         "AND cod_loca = 0",
         3},
        {"SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS AND cod_dpto = :DPTO AND cod_mpio = :MPIO "
         "AND cod_loca = :LOCA",
         4},
    };
    static const QString kKeys[4] = {QStringLiteral("PAIS"), QStringLiteral("DPTO"), QStringLiteral("MPIO"),
                                     QStringLiteral("LOCA")};
    std::vector<Variant> names;
    try {
        for (int level = 0; level < n; ++level) {
            if (level == 3 && codes[3] == 0) {  // no locality asked for
                names.emplace_back(QString());
                continue;
            }
            // Each level is judged by its own code. For {1, 2, 0} the first query binds PAIS=1,
            // the second PAIS=1 and DPTO=2, and the third level gets the missing name without a
            // query.
            if (codes[level] <= 0) {
                names.emplace_back(kNoExiste);
                continue;
            }
            std::vector<std::pair<QString, int>> bound;
            for (int k = 0; k < kLevels[level].keys; ++k) bound.emplace_back(kKeys[k], codes[k]);
            names.emplace_back(NameOrMissing(db, QString::fromLatin1(kLevels[level].sql), bound));
        }
    } catch (const util::Exception& e) {
        args[2] = Variant(e.Message());
        return Variant(2);
    }
    // Set only after every level has succeeded; on a failure args[1] stays as the caller passed
    // it.
    args[1] = Variant(std::move(names));
    args[2] = Variant(QString());
    return Variant(0);
}

}  // namespace zelvar::server
