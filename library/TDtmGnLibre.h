#pragma once
// The library data module: one instance per loaded module. Stateless operations forward
// to the free functions of library/util, library/log and library/bookkeeping; session
// state lives in small classes owned here.
#include "library/util/Exceptions.h"
#include "library/util/TDateTime.h"
#include "library/util/Variant.h"
#include "library/util/NumberFormat.h"
#include "library/util/Rounding.h"
#include "library/util/Text.h"

#include <QString>
#include <cstdint>

namespace zelvar {

using util::TDateTime;
using util::Variant;
using util::TArrayPalabras;
using util::TArrayVar;
using util::TTipoRedondeo;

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

    // ---- Writing log entries ----

    // ---- Cached log ----

    // ---- Log and process-record clean-up ----

    // ---- Database session set-up ----

    // ---- Process flags ----

    // ---- Table sequence numbers ----

    // ---- Sequenced file names ----

    // ---- Parameterised re-query ----

    // ---- SQL text helpers ----

    // ---- Political-division lookups ----

private:
};

}  // namespace zelvar
