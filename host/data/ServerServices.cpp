/*
 * Registers providers and callable methods on an in-process server and implements them over that
 * server's database. A call reaches a lambda registered here, which passes the database on to the
 * matching function. Providers return a data packet and let exceptions through. Methods read their
 * request from args[0], leave a message in args[2] and turn a util::Exception into that message.
 * Their result codes run opposite ways: EjecutarSQL returns 1 for success, DiviPol returns 0.
 */
#include "host/data/ServerServices.h"

#include "host/data/InProcessAppServer.h"
#include "host/data/SDatabase.h"
#include "host/data/SProvider.h"
#include "host/data/SQuery.h"
#include "library/util/Exceptions.h"

namespace zelvar::data::server {

using util::Variant;

namespace {

// Makes args[1] and args[2] assignable when the caller sent fewer than three arguments; a longer
// list is kept. Growing may move the elements, so this runs before a reference to one is taken.
void EnsureArguments(std::vector<Variant>& args) {
    if (args.size() < 3) args.resize(3);
}

// The text of the first row's first column, or "NO EXISTE" when there is no row.
QString NameOrMissing(SDatabase& db, const QString& sql, const std::vector<std::pair<QString, int>>& codes) {
    SQuery q(QStringLiteral("QryDiviPol"));
    q.SetConnection(&db);
    q.SetSQLText(sql);
    // The codes are bound as parameters, so each name listed must occur in sql.
    for (const auto& [name, value] : codes) q.ParamByName(name).SetAsInteger(value);
    q.Open();
    // The text is copied out before Close. Only a missing row gives kNoExiste; a row found with a
    // null name gives whatever AsString makes of it.
    const QString name = q.IsEmpty() ? kNoExiste : q.Fields()[0].AsString();
    q.Close();
    return name;
}

}  // namespace

// The lambdas refer to the database itself, not to the local name db, so they stay usable after
// this function returns, for as long as the database lives.
void RegisterModuleServices(InProcessAppServer& server) {
    SDatabase& db = server.Database();
    for (const char* name : {"DtsPNmIncos", "DtsPProceso", "DtsPTemporal"})
        server.RegisterProvider(QString::fromLatin1(name), [&db](const QString& commandText, const TParams& params) {
            return RunCommandText(db, commandText, params);
        });
    server.RegisterProvider(QStringLiteral("DtsPGnDloge"),
                            [&db](const QString&, const TParams& params) { return RunGnDloge(db, params); });
    server.RegisterMethod(QStringLiteral("EjecutarSQL"), [&db](std::vector<Variant>& args) { return EjecutarSQL(db, args); });
    server.RegisterMethod(QStringLiteral("DiviPol"), [&db](std::vector<Variant>& args) { return DiviPol(db, args); });
}

// Every call builds its own query and provider, so no statement or parameter is left over from an
// earlier request.
DataPacket RunCommandText(SDatabase& db, const QString& commandText, const TParams& params) {
    SQuery q(QStringLiteral("QryProvider"));
    q.SetConnection(&db);
    SProvider provider(QStringLiteral("Provider"), &q);
    return provider.GetRecords(commandText, params);
}

QStringList GnDlogeStatement() {
    return {QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO"),
            QStringLiteral("  FROM GN_DLOGE"),
            QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR"),
            QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP"),
            QStringLiteral(" ORDER BY COD_PROG, COD_USUA, RMT_THRD, RMT_ERRO, ACT_HORA")};
}

// The statement is fixed here: command text is switched off and an empty one is passed, so a
// client decides only the parameter values.
DataPacket RunGnDloge(SDatabase& db, const TParams& params) {
    SQuery q(QStringLiteral("QryGnDloge"));
    q.SetConnection(&db);
    q.SQL() = GnDlogeStatement();
    SProvider provider(QStringLiteral("DtsPGnDloge"), &q);
    provider.SetAllowCommandText(false);
    return provider.GetRecords(QString(), params);
}

// args[0] is an array with the statement first and its values after it. Returns 1 with an empty
// message in args[2], or 0 with the reason there; args[1] is not used.
Variant EjecutarSQL(SDatabase& db, std::vector<Variant>& args) {
    EnsureArguments(args);
    try {
        const Variant& request = args[0];
        if (!request.IsArray() || request.ArrayLength() < 1) {
            args[2] = Variant(QStringLiteral("EjecutarSQL: the first argument must be an array holding the statement"));
            return Variant(0);
        }
        SQuery q(QStringLiteral("QryEjecutarSQL"));
        q.SetConnection(&db);
        q.SetSQLText(request[0].ToString());
        TParams& params = q.Params();
        // Element 0 is the statement, so an array of three carries two values and fits only a
        // statement with two parameters.
        const int values = request.ArrayLength() - 1;
        if (values != params.Count()) {
            args[2] = Variant(QStringLiteral("EjecutarSQL: the statement has %1 parameters and %2 values were sent")
                                  .arg(params.Count())
                                  .arg(values));
            return Variant(0);
        }
        // Values are bound by position: parameter 0 takes element 1, parameter 1 takes element 2.
        for (int i = 0; i < values; ++i) params[i].SetAsVariant(request[i + 1]);
        q.ExecSQL();
        args[2] = Variant(QString());
        return Variant(1);
    } catch (const util::Exception& e) {
        args[2] = Variant(e.Message());
        return Variant(0);
    }
}

// Turns up to four codes, in the order PAIS, DPTO, MPIO, LOCA, into as many names in args[1].
// Returns 0 on success, 1 when the codes are malformed and 2 when a lookup raises; on 1 and 2
// args[1] keeps what it held. An empty array succeeds with an empty list.
Variant DiviPol(SDatabase& db, std::vector<Variant>& args) {
    EnsureArguments(args);
    const Variant request = args[0];
    if (!request.IsArray() || request.ArrayLength() > 4) {
        args[2] = Variant(QStringLiteral("DiviPol: the codes must be an array of at most four elements"));
        return Variant(1);
    }
    const int n = request.ArrayLength();
    int codes[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Variant& v = request[i];
        // An empty or null code stays 0 and still takes its place, so the names line up with the
        // codes sent.
        if (v.IsEmptyOrNull()) continue;
        try {
            codes[i] = v.AsInteger();
        } catch (const util::Exception&) {
            args[2] = Variant(QStringLiteral("DiviPol: code %1 ('%2') is not a whole number").arg(i + 1).arg(v.ToString()));
            return Variant(1);
        }
    }
    std::vector<Variant> names;
    try {
        const QString pais = QStringLiteral("PAIS"), dpto = QStringLiteral("DPTO"), mpio = QStringLiteral("MPIO"),
                      loca = QStringLiteral("LOCA");
        if (n >= 1)
            names.emplace_back(codes[0] > 0 ? NameOrMissing(db, QStringLiteral("SELECT nom_pais FROM gn_paise WHERE cod_pais = :PAIS"),
                                                            {{pais, codes[0]}})
                                            : kNoExiste);
        // A code of 0 or less is answered with kNoExiste without a query. The row with cod_mpio =
        // 0 carries the name of the DPTO itself, as cod_loca = 0 does for the MPIO below. For
        // codes {57, 11, 0} the first two names are looked up and the third is kNoExiste.
        if (n >= 2)
            names.emplace_back(codes[1] > 0 ? NameOrMissing(db,
                                                            QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS "
                                                                           "AND cod_dpto = :DPTO AND cod_mpio = 0"),
                                                            {{pais, codes[0]}, {dpto, codes[1]}})
                                            : kNoExiste);
        if (n >= 3)
            names.emplace_back(codes[2] > 0 ? NameOrMissing(db,
                                                            QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS "
                                                                           "AND cod_dpto = :DPTO AND cod_mpio = :MPIO AND cod_loca = 0"),
                                                            {{pais, codes[0]}, {dpto, codes[1]}, {mpio, codes[2]}})
                                            : kNoExiste);
        if (n >= 4) {
            // At this level 0 means that no LOCA was given, so the name is empty; only a negative
            // code or a missing row gives kNoExiste.
            if (codes[3] == 0)
                names.emplace_back(QString());
            else
                names.emplace_back(codes[3] > 0 ? NameOrMissing(db,
                                                                QStringLiteral("SELECT nom_mpio FROM gn_divip WHERE cod_pais = :PAIS "
                                                                               "AND cod_dpto = :DPTO AND cod_mpio = :MPIO "
                                                                               "AND cod_loca = :LOCA"),
                                                                {{pais, codes[0]}, {dpto, codes[1]}, {mpio, codes[2]}, {loca, codes[3]}})
                                                : kNoExiste);
        }
    } catch (const util::Exception& e) {
        args[2] = Variant(e.Message());
        return Variant(2);
    }
    // Stored only once all lookups have succeeded, so a caller does not see a partial list.
    args[1] = Variant(std::move(names));
    args[2] = Variant(QString());
    return Variant(0);
}

}  // namespace zelvar::data::server
