// The calendar, number and text methods of the library module reach the utilities with
// their arguments in the documented order.
#include "library/TDtmGnLibre.h"

#include <gtest/gtest.h>

using namespace zelvar;

namespace {

TDateTime date(int y, int m, int d) {
    return util::EncodeDate(y, m, d);
}

}  // namespace

TEST(TDtmGnLibreUtilities, CalendarMethods) {
    TDtmGnLibre lib;
    // Month 14 of 2023 carries over to February 2024, and day 31 is then cut to the last day of
    // that month, the 29th in a leap year.
    EXPECT_EQ(lib.EncodeDateC(2023, 14, 31).Value, date(2024, 2, 29).Value);
    const TDateTime day = date(2024, 3, 5);
    EXPECT_EQ(lib.Year(day), 2024);
    EXPECT_EQ(lib.Month(day), 3);
    EXPECT_EQ(lib.Day(day), 5);
    EXPECT_EQ(lib.EneroPrimero(day).Value, date(2024, 1, 1).Value);
    EXPECT_EQ(lib.DiciembreUltimo(day).Value, date(2024, 12, 31).Value);
    EXPECT_EQ(lib.PrimerDiaDelMes(day).Value, date(2024, 3, 1).Value);
    EXPECT_EQ(lib.UltimoDiaDelMes(date(2024, 2, 10)).Value, date(2024, 2, 29).Value);
    EXPECT_TRUE(lib.EsBisiesto(2024));
    EXPECT_FALSE(lib.EsFecha(Variant::Null()));
    EXPECT_EQ(lib.NombreMes(9, u'C').toStdString(), "SEPTIEMBRE");
    EXPECT_EQ(lib.FormatearFecha(day, QStringLiteral("YYYY")).toStdString(), "2024");
}

TEST(TDtmGnLibreUtilities, DateArithmeticAndDayCountMethods) {
    TDtmGnLibre lib;
    // February 2023 has no 31st, and with the flag set to true the result moves on to 1 March
    // instead of stopping at 28 February.
    EXPECT_EQ(lib.SumaAFecha(1, u'M', date(2023, 1, 31), true).Value, date(2023, 3, 1).Value);
    // Thirty days count as one commercial month, so 15 January leads to 15 February; a calendar
    // count would end on the 14th.
    EXPECT_EQ(lib.SumaAFechaComerc(30, u'D', date(2023, 1, 15), false, u'C').Value, date(2023, 2, 15).Value);
    // The unit letter M stands for minutes here, while in SumaAFecha above it stands for months:
    // 10:45 plus 90 minutes is 12:15.
    EXPECT_EQ(lib.SumaATiempo(90, u'M', util::EncodeTime(10, 45, 0, 0)).Value, util::EncodeTime(12, 15, 0, 0).Value);
    // Both calls work on these variables in place. The first leaves 28 February alone, and the
    // second raises the day to 30, the end of a commercial month, so the checks depend on this
    // order.
    uint16_t y = 2023, m = 2, d = 28;
    lib.ValidarLimFecCalComInic(y, m, d);
    EXPECT_EQ(d, 28);
    lib.ValidarLimFecCalCom(y, m, d);
    EXPECT_EQ(d, 30);
    // The later date comes first and the count is still positive. Both ends are included, hence 31
    // and not 30.
    EXPECT_EQ(lib.DiasEntre(date(2023, 1, 31), date(2023, 1, 1), QStringLiteral("A")), 31);
    EXPECT_EQ(lib.DiasEntreConsol(date(2023, 2, 28), date(2024, 2, 28), QStringLiteral("C")), 362);
}

// One object starts stopwatch 1 and another reads it, so the state cannot belong to an instance.
// Readings are in days: a value under 1.0 is an elapsed time, whereas a current date would be in
// the tens of thousands.
TEST(TDtmGnLibreUtilities, StopwatchesAreSharedByEveryInstance) {
    TDtmGnLibre first, second;
    const TDateTime started = first.Cronometro(1, u'I');
    const double read = second.GetTiempoCronometro(1).Value;
    EXPECT_LT(read, 1.0);  // a stopwatch started elsewhere, not the current moment
    EXPECT_GE(read, 0.0);
    EXPECT_GT(started.Value, 1.0);
    second.IniciarCronometro(1);
    // An operation letter that is not recognised raises an exception.
    EXPECT_THROW(first.Cronometro(1, u'x'), util::Exception);
    EXPECT_EQ(first.TimeEllapsed(TDateTime(0.0), TDateTime(1.5)).toStdString(), "1D:12H:0M:0S.");
}

TEST(TDtmGnLibreUtilities, NumberAndTextMethods) {
    TDtmGnLibre lib;
    // Precision 1 rounds to tens, with the half going up: 125 becomes 130.
    EXPECT_EQ(lib.RedondearFloat(125.0L, 1), 130.0L);
    EXPECT_EQ(lib.RedondearValor(1201.0L, 100, trPorArriba), 1300.0L);
    // Ordinary rounding to two decimals would give 12.34, so this method must not be replaced by a
    // plain one.
    EXPECT_EQ(lib.RedondearVenez(12.3449L), 12.35L);
    EXPECT_EQ(lib.FormatearFloat(QStringLiteral("0.0"), 2.25L), 2.3L);
    EXPECT_EQ(lib.FormatearNumero(12.05L, QString(), 2).toStdString(), "1205");
    EXPECT_EQ(lib.FStFormatearFlotante(0.5L).toStdString(), "0.5");
    // The text "x" is no number, so the default 4.0 is formatted in its place.
    EXPECT_EQ(lib.FormatFloatDef(QStringLiteral("0"), Variant(QStringLiteral("x")), 4.0L).toStdString(), "4");
    EXPECT_TRUE(lib.EsNumero(Variant(3)));
    // The common part of 1 to 10 and 5 to 20 runs from the higher start to the lower end, 5 to 10.
    const TArrayVar range = lib.IntersecRangNum(Variant(1), Variant(10), Variant(5), Variant(20));
    EXPECT_EQ(range[0].AsInteger(), 5);
    EXPECT_EQ(range[1].AsInteger(), 10);
    EXPECT_EQ(lib.CorregirLongitud(5, QStringLiteral("ab"), u'D', u'*', u'I').toStdString(), "ab***");
    // Leading, trailing and doubled blanks yield no empty words.
    EXPECT_EQ(lib.SepararPalabras(QStringLiteral(" uno  dos ")).size(), 2);
}
