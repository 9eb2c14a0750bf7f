/*
 * Deletes a session's log rows and process record by sending whole statements to the application
 * server. Both public functions go through RunOnServer, which packs the statement with its key
 * values, makes the call and turns a result other than 1 into an exception.
 */
#include "library/log/CleanUp.h"

#include "data/SDCOMConnection.h"
#include "library/log/LogStatements.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/NumberFormat.h"

#include <vector>

namespace zelvar::log {
namespace {

// Runs one statement on the server; raises failureText + the server's message unless it
// reports 1.
void RunOnServer(data::SDCOMConnection& connection, const QString& statement, int16_t company, int32_t session,
                 const QString& user, const QString& program, const QString& failureText) {
    // The first argument nests the statement and its four key values in one array. The third
    // starts as an empty string and is read after the call as the server's message, so args must
    // outlive the call.
    std::vector<util::Variant> args{
        util::Variant(std::vector<util::Variant>{util::Variant(statement), util::Variant(company),
                                                 util::Variant(session), util::Variant(user), util::Variant(program)}),
        util::Variant(),
        util::Variant(QString()),
    };
    const util::Variant result = connection.CallMethod(QStringLiteral("EjecutarSQL"), args);
    // The type test comes first, so a result that is not a number counts as a failure and is not
    // converted.
    const bool succeeded = util::EsNumero(result) && !result.IsEmpty() && result.AsDouble() == 1.0;
    if (!succeeded) throw util::Exception(failureText + args[2].ToString());
}

}  // namespace

void LimpiarLogErrores(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                       const QString& pStCodUsua, const QString& pStCodProg) {
    const QString user = util::UpperCaseAscii(util::Trim(pStCodUsua));
    const QString program = util::UpperCaseAscii(util::Trim(pStCodProg));
    // If this delete fails, the exception stops the function before the GN_LOGPR row is touched.
    RunOnServer(pDcomCnction, DeleteLogDetailSql(), pSmCodEmpr, pInSessionID, user, program,
                QStringLiteral("Error al Borrar el Detalle del Log de Errores: "));
    RunOnServer(pDcomCnction, DeleteLogHeaderSql(), pSmCodEmpr, pInSessionID, user, program,
                QStringLiteral("Error al Borrar el Log de Errores: "));
}

void LimpiarRegistroProc(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                         const QString& pStCodUsua, const QString& pStCodProg) {
    // Case needs no handling here, since the statement upper-cases both sides of the user and
    // program comparisons.
    RunOnServer(pDcomCnction, DeleteProcessRecordSql(), pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg,
                QStringLiteral("Error al Borrar el Registro del Proceso: "));
}

}  // namespace zelvar::log
