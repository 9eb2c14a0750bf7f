#pragma once
// The library data module: one instance per loaded module. Stateless operations forward
// to the free functions of util/, library/log and library/bookkeeping; session
// state lives in small classes owned here.
#include "data/SClientDataSet.h"
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "data/TADQuery.h"
#include "library/bookkeeping/DivisionLookup.h"
#include "library/bookkeeping/ProcessFlags.h"
#include "library/log/LogSession.h"
#include "library/log/TextFile.h"
#include "library/report/ErrorReport.h"
#include "util/Exceptions.h"
#include "util/NumberFormat.h"
#include "util/Rounding.h"
#include "util/TDateTime.h"
#include "util/Text.h"
#include "util/Variant.h"

#include <QStringList>
#include <memory>
#include <vector>

#include <QString>
#include <cstdint>

namespace zelvar {

using util::TArrayPalabras;
using util::TArrayVar;
using util::TDateTime;
using util::trNormal;
using util::trPorAbajo;
using util::trPorArriba;
using util::TTipoRedondeo;
using util::Variant;

class TDtmGnLibre {
public:
    TDtmGnLibre();
    ~TDtmGnLibre();
    TDtmGnLibre(const TDtmGnLibre&) = delete;
    TDtmGnLibre& operator=(const TDtmGnLibre&) = delete;

    // ---- Calendar basics ----
    TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) const;
    uint16_t Year(TDateTime pTDFecha) const;
    uint16_t Month(TDateTime pTDFecha) const;
    uint16_t Day(TDateTime pTDFecha) const;
    TDateTime EneroPrimero(TDateTime pDTFecha) const;
    TDateTime DiciembreUltimo(TDateTime pDTFecha) const;
    TDateTime PrimerDiaDelMes(TDateTime pDTFecha) const;
    TDateTime UltimoDiaDelMes(TDateTime pDTFecha) const;
    bool EsBisiesto(uint16_t Year) const;
    bool EsFecha(const Variant& pVrFecha) const;
    QString NombreMes(int16_t pSmMes, QChar pChTipo) const;
    QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato) const;

    // ---- Date and time arithmetic ----
    TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia) const;
    TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                               QChar pChTipoCalen) const;
    TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo) const;
    void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const;
    void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) const;

    // ---- Day counts ----
    int16_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) const;
    int16_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario) const;

    // ---- Stopwatches and elapsed time ----
    // The stopwatches are shared by the whole module, not kept per instance.
    TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
    void IniciarCronometro(uint8_t pByCronometro);
    TDateTime GetTiempoCronometro(uint8_t pByCronometro);
    QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina) const;

    // ---- Rounding and number formatting ----
    long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez) const;
    long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                               TTipoRedondeo pTipoRedondeo) const;
    long double RedondearVenez(long double pExNumero) const;
    long double FormatearFloat(const QString& pStFormato, long double pExNumero) const;
    QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales) const;
    QString FStFormatearFlotante(long double PExValFlot) const;
    QString FormatFloatDef(const QString& Format, const Variant& Value, long double Default) const;
    bool EsNumero(const Variant& pVrNumero) const;
    TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der, const Variant& pVrRango2Izq,
                              const Variant& pVrRango2Der) const;

    // ---- Text utilities ----
    QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento, QChar pChRelleno,
                             QChar pChJustificacion) const;
    TArrayPalabras SepararPalabras(const QString& pStFrase) const;

    // ---- Error log session ----
private:
    log::LogSession m_log;  // the run's values and components, shown below under their names

public:
    // The library's own connection; its parameters come from the session before it opens.
    data::SDatabase DBGnLibre{QStringLiteral("DBGnLibre")};

    bool& gBoCacheLogErrores = m_log.State().gBoCacheLogErrores;
    int16_t& gSmCodigoEmpresa = m_log.State().gSmCodigoEmpresa;
    QString& gStCodUsua = m_log.State().gStCodUsua;
    QString& gStCodProg = m_log.State().gStCodProg;
    TDateTime& gDtFecProc = m_log.State().gDtFecProc;
    int32_t& gInRmtLogP = m_log.State().gInRmtLogP;
    int32_t& gInRmtThrd = m_log.State().gInRmtThrd;
    bool& gBoIndErro = m_log.State().gBoIndErro;
    QString gStTituloRpt;
    QString gStRptDefinicion;
    log::TextFile gTxArcErro;  // opened and closed by the caller

    data::SQuery& QryGnProgr = m_log.QryGnProgr;
    data::SQuery& QryUpdGnDloge = m_log.QryUpdGnDloge;
    data::SQuery& QryGnDlogeIns = m_log.QryGnDlogeIns;
    data::SQuery& QryGnDlogeCount = m_log.QryGnDlogeCount;
    data::TADQuery& QryInsGnDlogeCache = m_log.QryInsGnDlogeCache();
    data::SClientDataSet& CdsRptErrores = m_log.CdsRptErrores;
    data::SClientDataSet& CdsRptErrorAux = m_log.CdsRptErrorAux;

    void InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID, data::SDatabase& pDataBase,
                 const QString& pStCodUsua, TDateTime pDtFecProc, const QString& pStSqlQbe, int32_t pInThreadID);
    void InicLog();
    void GrabarTitulo(const QString& pStMenErro);
    void CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina);
    void CopiarErrores(const QString& pStErrores);

    // ---- Error report ----
    // The log rows of a session, from the provider "DtsPGnDloge" of the company
    // dataset's server (PSM_COD_EMPR, PIN_RMT_LOGP; PST_COD_PROG is left unassigned).
    data::SClientDataSet QryGnDloge{QStringLiteral("QryGnDloge")};
    report::ErrorReport RptErrores{CdsRptErrores, QryGnDloge};

    // Shows the report of the errors kept in memory and of the log rows of company
    // gSmCodigoEmpresa and session pInSessionID: the preview, or the PDF file named by
    // RptErrores.ExportFile. pQryGnEmpre: open, with NOM_EMPR, NIT_EMPR, PAI_EMPR,
    // BMP_REPO and a remote server. pBoCliente is accepted and not used.
    void GenerarRptError(int32_t pInSessionID, data::SClientDataSet& pQryGnEmpre, bool pBoCliente);
    // The report's value event.
    void RptErroresGetValue(const QString& VarName, Variant& Value);

    // ---- Writing log entries ----
    void GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2(const QString& pStMenErro);
    void GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2Cli(const QString& pStMenErro);
    // Public, unlike the writers' other helpers: processes clean their own messages with it.
    QString LimpiarMensajeError(const QString& pStMenErro) const;

    // ---- Cached log ----
    void InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                      data::SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                      const QString& pStSqlQbe, int32_t pInThreadID);
    void AplicarLogCache();

    // ---- Log and process-record clean-up ----
    void LimpiarLogErrores(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                           const QString& pStCodUsua, const QString& pStCodProg);
    void LimpiarRegistroProc(data::SDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                             const QString& pStCodUsua, const QString& pStCodProg);

    // ---- Database session set-up ----
    // The AfterConnect handler of DBGnLibre.
    void DBGnLibreAfterConnect(data::SDatabase& Sender);
    int16_t VersionMSSQL() const;
    QString FechaServidor(TDateTime pDTFecha) const;

    // ---- Process flags ----
private:
    bookkeeping::FlagSession m_flags{m_log, DBGnLibre};

public:
    log::TextFile& gTxArcBand = m_flags.gTxArcBand;
    bool& gBoBanderasAbierto = m_flags.gBoBanderasAbierto;
    std::unique_ptr<data::SQuery>& gQrTemporalB = m_flags.gQrTemporalB;
    Variant& gDataIB = m_flags.gDataIB;

    void InicBanderas(const QString& pStArchivoBanderas, data::SDatabase& pDataBase, const QString& pStCodUsua,
                      TDateTime pDtFecProc);
    void GenerarBandera(const QString& pStMenBand);
    void CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // ---- Table sequence numbers ----
    // On DBGnLibre. pDataIn: [company, table, column].
    int32_t GenerarRMT(const Variant& pDataIn);

    // ---- Sequenced file names ----
    QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist) const;
    void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt, QString& pStArchivoError) const;
    bool ArchivoenUso(const QString& pStFileName) const;

    // ---- Parameterised re-query ----
    void ReConsultar(data::SClientDataSet& pDataSet, const std::vector<Variant>& pVaValores);
    void ReConsultar(data::SQuery& pDataSet, const std::vector<Variant>& pVaValores);
    void ReConsultar(data::SClientDataSet& pDataSet, const std::vector<Variant>& pVaValores, bool pBoForzar);
    void ReConsultar(data::SQuery& pDataSet, const std::vector<Variant>& pVaValores, bool pBoForzar);

    // ---- SQL text helpers ----
    QString SentenciaWhere(const data::SClientDataSet& pQry) const;
    void VerOrden(data::SQuery& pQuery, const QString& pStFiltro);

    // ---- Political-division lookups ----
private:
    bookkeeping::DivisionLookup m_divisions;  // read once, kept for the life of the library

public:
    data::SClientDataSet& QryPais = m_divisions.QryPais;
    data::SClientDataSet& QryDpto = m_divisions.QryDpto;
    data::SClientDataSet& QryMpio = m_divisions.QryMpio;
    data::SClientDataSet& QryLoca = m_divisions.QryLoca;

    void LocalQuerys(data::SDCOMConnection& DComConnection, const Variant& Pais, const Variant& Dpto,
                     const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto, QString& NomMpio,
                     QString& NomLoca);
    void DiviPol(data::SDCOMConnection& pDcomCnction, data::TDataSet& pDataSet, const std::vector<Variant>& pVaValores,
                 const QStringList& pStCampos);

private:
};

}  // namespace zelvar
