/*
 * Gives callers one object for the library's work: stateless operations pass straight to free
 * functions in util, log and bookkeeping, while state is kept in m_log, m_flags and m_divisions.
 * Names such as gSmCodigoEmpresa and gStCodProg are references into m_log's state, so the error
 * report picks up the values of the current log session without being handed them. A report starts
 * in GenerarRptError, which opens QryGnDloge and shows RptErrores; the report then asks for its
 * texts through RptErroresGetValue. Sequence numbers are drawn on the library's own connection,
 * DBGnLibre.
 */
#include "library/TDtmGnLibre.h"

#include "library/bookkeeping/FileNames.h"
#include "library/bookkeeping/ReQuery.h"
#include "library/bookkeeping/SequenceNumbers.h"
#include "library/bookkeeping/SqlText.h"
#include "library/log/CleanUp.h"
#include "library/log/MessageText.h"
#include "library/log/SessionSetup.h"
#include "library/log/SuiteSettings.h"
#include "util/Calendar.h"
#include "util/DateArithmetic.h"
#include "util/DayCounts.h"
#include "util/Stopwatch.h"

namespace zelvar {

// Members are built in the order the class declares them, and that order matters: m_log must exist
// before the references bound to its state, and both m_log and DBGnLibre before m_flags, which is
// constructed from them. The two handlers capture this; that holds because the object cannot be
// copied and the database and report are its own members.
TDtmGnLibre::TDtmGnLibre() {
    DBGnLibre.AfterConnect = [this](data::SDatabase& sender) { DBGnLibreAfterConnect(sender); };
    // Only the provider's name is fixed here. The server it is looked up on is taken from the
    // company dataset at each GenerarRptError.
    QryGnDloge.SetProviderName(QStringLiteral("DtsPGnDloge"));
    // The parameters are created by hand, once, so that GenerarRptError can find them by name and
    // has only to assign values.
    QryGnDloge.Params().CreateParam(data::TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));
    QryGnDloge.Params().CreateParam(data::TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP"));
    QryGnDloge.Params().CreateParam(data::TFieldType::ftString, QStringLiteral("PST_COD_PROG"));
    RptErrores.OnGetValue = [this](const QString& name, Variant& value) { RptErroresGetValue(name, value); };
}
// Destruction runs against the declaration order, so m_flags and RptErrores go before the
// connection, the datasets and the log session they were built on.
TDtmGnLibre::~TDtmGnLibre() = default;

// ---- Calendar basics ----
TDateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) const {
    return util::EncodeDateC(pSmAno, pSmMes, pSmDia);
}
// The util:: prefix is essential in this and the other forwards of the same name: a plain
// Year(pTDFecha) would find this method again and recurse without end.
uint16_t TDtmGnLibre::Year(TDateTime pTDFecha) const {
    return util::Year(pTDFecha);
}
uint16_t TDtmGnLibre::Month(TDateTime pTDFecha) const {
    return util::Month(pTDFecha);
}
uint16_t TDtmGnLibre::Day(TDateTime pTDFecha) const {
    return util::Day(pTDFecha);
}
TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha) const {
    return util::EneroPrimero(pDTFecha);
}
TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha) const {
    return util::DiciembreUltimo(pDTFecha);
}
TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha) const {
    return util::PrimerDiaDelMes(pDTFecha);
}
TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha) const {
    return util::UltimoDiaDelMes(pDTFecha);
}
// The parameter hides the method Year inside this body, so that method cannot be called here by
// its plain name.
bool TDtmGnLibre::EsBisiesto(uint16_t Year) const {
    return util::EsBisiesto(Year);
}
bool TDtmGnLibre::EsFecha(const Variant& pVrFecha) const {
    return util::EsFecha(pVrFecha);
}
QString TDtmGnLibre::NombreMes(int16_t pSmMes, QChar pChTipo) const {
    return util::NombreMes(pSmMes, pChTipo);
}
QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString& pStFormato) const {
    return util::FormatearFecha(pTDFecha, pStFormato);
}

// ---- Date and time arithmetic ----
TDateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia) const {
    return util::SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
}
TDateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                                        QChar pChTipoCalen) const {
    return util::SumaAFechaComerc(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia, pChTipoCalen);
}
TDateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo) const {
    return util::SumaATiempo(pSmCantidad, pChUnidad, pTDTiempo);
}
// The three parts are taken by reference and may be changed in place, so callers must pass
// uint16_t variables of their own and read them again afterwards. The method is const because no
// member is touched.
void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const {
    util::ValidarLimFecCalComInic(pWoYear, pWoMonth, pWoDay);
}
void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const {
    util::ValidarLimFecCalCom(pWoYear, pWoMonth, pWoDay);
}

// ---- Day counts ----
int16_t TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) const {
    // The count comes back in 16 bits, so the largest one it can express is 32767 days, a little
    // under 90 years.
    return util::DiasEntre(pDTFechaIni, pDTFechaFin, pStTipoDeCalentario);
}
int16_t TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                     const QString& pStTipoDeCalentario) const {
    return util::DiasEntreConsol(pDTFechaIni, pDTFechaFin, pStTipoDeCalentario);
}

// ---- Stopwatches and elapsed time ----
TDateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, QChar pChAccion) {
    return util::Cronometro(pByCronometro, pChAccion);
}
void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro) {
    util::IniciarCronometro(pByCronometro);
}
TDateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro) {
    return util::GetTiempoCronometro(pByCronometro);
}
QString TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina) const {
    return util::TimeEllapsed(pDtHorInic, pDtHorFina);
}

// ---- Rounding and number formatting ----
long double TDtmGnLibre::RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez) const {
    return util::RedondearFloat(pExNumero, pSmPotenciaDiez);
}
long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo) const {
    return util::RedondearValor(pNumeroARedondear, pNumeroDeRedondeo, pTipoRedondeo);
}
long double TDtmGnLibre::RedondearVenez(long double pExNumero) const {
    return util::RedondearVenez(pExNumero);
}
// Returns a number, not text: the format goes in with the value and a long double comes out.
// FormatearNumero is the one that yields a string.
long double TDtmGnLibre::FormatearFloat(const QString& pStFormato, long double pExNumero) const {
    return util::FormatearFloat(pStFormato, pExNumero);
}
QString TDtmGnLibre::FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales) const {
    return util::FormatearNumero(pExNumero, pStSeparador, pSmDecimales);
}
QString TDtmGnLibre::FStFormatearFlotante(long double PExValFlot) const {
    return util::FStFormatearFlotante(PExValFlot);
}
QString TDtmGnLibre::FormatFloatDef(const QString& Format, const Variant& Value, long double Default) const {
    return util::FormatFloatDef(Format, Value, Default);
}
bool TDtmGnLibre::EsNumero(const Variant& pVrNumero) const {
    return util::EsNumero(pVrNumero);
}
TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq, const Variant& pVrRango2Der) const {
    return util::IntersecRangNum(pVrRango1Izq, pVrRango1Der, pVrRango2Izq, pVrRango2Der);
}

// ---- Text utilities ----
QString TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                      QChar pChRelleno, QChar pChJustificacion) const {
    return util::CorregirLongitud(pSmLongitud, pStCadena, pChTruncamiento, pChRelleno, pChJustificacion);
}
TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase) const {
    return util::SepararPalabras(pStFrase);
}

// ---- Error log session ----
void TDtmGnLibre::InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                          data::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                          const QString& pStSqlQbe, int32_t pInThreadID) {
    // Once the session has started, gSmCodigoEmpresa, gStCodUsua and the other references show
    // whatever m_log holds; nothing is copied here, so there is no second set of values to keep in
    // step.
    m_log.InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe,
                  pInThreadID);
}
void TDtmGnLibre::InicLog() {
    m_log.InicLog();
}
// The title goes straight to the text file and bypasses m_log. gTxArcErro must therefore be open
// already. One blank is added at the end, so "Total" is written as "Total " and an empty title
// still gives a line holding one blank.
void TDtmGnLibre::GrabarTitulo(const QString& pStMenErro) {
    gTxArcErro.Writeln(pStMenErro + QStringLiteral(" "));
}
// The one effect is to put the current time in pDtHorFina, replacing what the caller had there.
// The start time is ignored, and gTxArcErro stays as it was, for the caller to close.
void TDtmGnLibre::CerrarLog(TDateTime /*pDtHorInic*/, TDateTime& pDtHorFina) {
    pDtHorFina = util::Now();
}
void TDtmGnLibre::CopiarErrores(const QString& pStErrores) {
    m_log.CopiarErrores(pStErrores);
}

// ---- Error report ----
void TDtmGnLibre::GenerarRptError(int32_t pInSessionID, data::SClientDataSet& pQryGnEmpre, bool /*pBoCliente*/) {
    // The report receives a pointer, not a copy, so pQryGnEmpre must stay alive for as long as
    // RptErrores may read it.
    RptErrores.SetQryGnEmpre(&pQryGnEmpre);
    QryGnDloge.SetRemoteServer(pQryGnEmpre.RemoteServer());
    // QryGnDloge is left open after a report, so a second report on the same object starts with
    // the earlier rows loaded. Closing first makes the Open below fetch with the new parameter
    // values.
    QryGnDloge.Close();
    // The company comes from the log session, not from pQryGnEmpre, whereas the session number is
    // the argument. With gSmCodigoEmpresa 1 and pInSessionID 5 the rows are those of company 1,
    // session 5, so the caller must pass the dataset of that same company or heading and rows will
    // disagree.
    QryGnDloge.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
    QryGnDloge.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(pInSessionID);
    QryGnDloge.Open();
    // Shown last because the report reads the rows just opened, and asks for its named texts while
    // it runs.
    RptErrores.ShowReport();
}

// Names are compared exactly, case included, and a name not listed leaves Value as the report
// passed it. The program shown under gStNomProg is taken from gStCodProg. For the title, exactly
// one blank becomes "Reporte Errores"; other text, such as "Cierre", goes out unchanged.
void TDtmGnLibre::RptErroresGetValue(const QString& VarName, Variant& Value) {
    if (VarName == QLatin1String("gStCodUsua"))
        Value = Variant(gStCodUsua);
    else if (VarName == QLatin1String("gStNomProg"))
        Value = Variant(gStCodProg);
    else if (VarName == QLatin1String("gStTituloReporte"))
        Value = Variant(gStTituloRpt == QLatin1String(" ") ? QStringLiteral("Reporte Errores") : gStTituloRpt);
    else if (VarName == QLatin1String("gStRptDefinicion"))
        Value = Variant(gStRptDefinicion);
}

// ---- Writing log entries ----
void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro) {
    m_log.GrabarLog(pVaCodigo, pStMenErro);
}
void TDtmGnLibre::GrabarLogQ2(const QString& pStMenErro) {
    m_log.GrabarLogQ2(pStMenErro);
}
void TDtmGnLibre::GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro) {
    m_log.GrabarLogCli(pVaCodigo, pStMenErro);
}
void TDtmGnLibre::GrabarLogQ2Cli(const QString& pStMenErro) {
    m_log.GrabarLogQ2Cli(pStMenErro);
}
// Goes to a free function rather than to m_log, so a message can be cleaned without a log having
// been started on this object.
QString TDtmGnLibre::LimpiarMensajeError(const QString& pStMenErro) const {
    return log::LimpiarMensajeError(pStMenErro);
}

// ---- Cached log ----
void TDtmGnLibre::InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                               data::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                               const QString& pStSqlQbe, int32_t pInThreadID) {
    // Cached and direct logging share the one m_log and its one state. Runs that need their own
    // company, user or program at the same time need separate TDtmGnLibre objects.
    m_log.InicLogCache(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe,
                       pInThreadID);
}
void TDtmGnLibre::AplicarLogCache() {
    m_log.AplicarLogCache();
}

// ---- Log and process-record clean-up ----
void TDtmGnLibre::LimpiarLogErrores(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                                    const QString& pStCodUsua, const QString& pStCodProg) {
    // All the keys are passed in and m_log is not consulted, so a caller can clear the log of a
    // session other than the one this object is logging.
    log::LimpiarLogErrores(pDcomCnction, pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg);
}
void TDtmGnLibre::LimpiarRegistroProc(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                                      const QString& pStCodUsua, const QString& pStCodProg) {
    log::LimpiarRegistroProc(pDcomCnction, pSmCodEmpr, pInSessionID, pStCodUsua, pStCodProg);
}

// ---- Database session set-up ----
void TDtmGnLibre::DBGnLibreAfterConnect(data::SDatabase& /*Sender*/) {
    // Works on the member, not on the sender. The two are the same in normal use, since the
    // constructor installs this handler on DBGnLibre alone; a direct call with another database
    // would still act on DBGnLibre.
    log::DBGnLibreAfterConnect(DBGnLibre);
}
int16_t TDtmGnLibre::VersionMSSQL() const {
    // The settings path is asked for at each call and not kept here, so a changed path takes
    // effect at the next call.
    return log::VersionMSSQL(log::TextosIniPath());
}
QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha) const {
    return log::FechaServidor(pDTFecha, log::TextosIniPath());
}

// ---- Process flags ----
void TDtmGnLibre::InicBanderas(const QString& pStArchivoBanderas, data::SDatabase& pDataBase, const QString& pStCodUsua,
                               TDateTime pDtFecProc) {
    // The flag calls all work on the one m_flags, whose file and open marker callers see as
    // gTxArcBand and gBoBanderasAbierto.
    m_flags.InicBanderas(pStArchivoBanderas, pDataBase, pStCodUsua, pDtFecProc);
}
void TDtmGnLibre::GenerarBandera(const QString& pStMenBand) {
    m_flags.GenerarBandera(pStMenBand);
}
void TDtmGnLibre::CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina) {
    m_flags.CerrarBanderas(pDtHorInic, pDtHorFina);
}

// ---- Table sequence numbers ----
int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn) {
    // Runs on DBGnLibre, not on a database the caller gave to InicLog, so that connection has to
    // be usable first. A transaction held on another connection does not cover the number taken
    // here.
    return bookkeeping::GenerarRMT(DBGnLibre, pDataIn);
}

// ---- Sequenced file names ----
QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist) const {
    return bookkeeping::GenerarSecuenciaArchivo(pStFileName, pBoUseExist);
}
void TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                          QString& pStArchivoError) const {
    // Unlike the overload above, this one takes name and extension apart and hands its result back
    // through pStArchivoError.
    bookkeeping::GenerarSecuenciaArchivo(pStFileName, pStFileExt, pStArchivoError);
}
bool TDtmGnLibre::ArchivoenUso(const QString& pStFileName) const {
    return bookkeeping::ArchivoenUso(pStFileName);
}

// ---- Parameterised re-query ----
void TDtmGnLibre::ReConsultar(data::SClientDataSet& pDataSet, const std::vector<Variant>& pVaValores) {
    // The forms without pBoForzar are the same call with false. The parameters travel beside the
    // dataset as a separate argument, and must be those of that same dataset.
    bookkeeping::ReConsultar(pDataSet, pDataSet.Params(), pVaValores, false);
}
void TDtmGnLibre::ReConsultar(data::SQuery& pDataSet, const std::vector<Variant>& pVaValores) {
    bookkeeping::ReConsultar(pDataSet, pDataSet.Params(), pVaValores, false);
}
void TDtmGnLibre::ReConsultar(data::SClientDataSet& pDataSet, const std::vector<Variant>& pVaValores, bool pBoForzar) {
    bookkeeping::ReConsultar(pDataSet, pDataSet.Params(), pVaValores, pBoForzar);
}
void TDtmGnLibre::ReConsultar(data::SQuery& pDataSet, const std::vector<Variant>& pVaValores, bool pBoForzar) {
    bookkeeping::ReConsultar(pDataSet, pDataSet.Params(), pVaValores, pBoForzar);
}

// ---- SQL text helpers ----
QString TDtmGnLibre::SentenciaWhere(const data::SClientDataSet& pQry) const {
    // Only the statement text is read, so the dataset need not be open and its rows play no part.
    return bookkeeping::SentenciaWhere(pQry.CommandText());
}
// Shows the query again in another order. pStFiltro goes into the building of the statement; it is
// not set as a row filter.
void TDtmGnLibre::VerOrden(data::SQuery& pQuery, const QString& pStFiltro) {
    pQuery.Close();
    // The new text replaces the old in the query itself, so the next call starts from the
    // statement this one left, not from the first one.
    pQuery.SQL() = bookkeeping::StatementWithOrder(pQuery.SQL().Lines(), pStFiltro);
    // If this fails, the query stays closed and keeps the new text. On success the earlier row
    // position is gone, as the rows are fetched anew.
    pQuery.Open();
}

// ---- Political-division lookups ----
void TDtmGnLibre::LocalQuerys(data::SDCOMConnection& DComConnection, const Variant& Pais, const Variant& Dpto,
                              const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto,
                              QString& NomMpio, QString& NomLoca) {
    // The tables belong to this object's m_divisions, so another TDtmGnLibre loads its own.
    m_divisions.LocalQuerys(DComConnection, Pais, Dpto, Mpio, Loca, NomPais, NomDpto, NomMpio, NomLoca);
}
void TDtmGnLibre::DiviPol(data::SDCOMConnection& pDcomCnction, data::TDataSet& pDataSet,
                          const std::vector<Variant>& pVaValores, const QStringList& pStCampos) {
    // Keeps nothing between calls: the server is asked each time, and QryPais and its companions
    // are neither used nor opened.
    bookkeeping::DiviPol(pDcomCnction, pDataSet, pVaValores, pStCampos);
}

}  // namespace zelvar
