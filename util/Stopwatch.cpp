#include "util/Stopwatch.h"

#include "util/Exceptions.h"

#include <array>
#include <cmath>

namespace zelvar::util {

namespace {

constexpr int stopwatchCount = 5;

// One table per loaded module, used from the UI thread only.
std::array<TDateTime, stopwatchCount> startMoments{};

TDateTime& slot(uint8_t number) {
    // An unchecked slot would write outside the table.
    if (number < 1 || number > stopwatchCount)
        throw Exception(QStringLiteral("Cronómetro %1 inválido para la función Cronometro").arg(number));
    return startMoments[number - 1];
}

}  // namespace

TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion) {
    if (pChAccion == u'I') return slot(pByCronometro) = Now();
    if (pChAccion == u'R') {
        const TDateTime start = slot(pByCronometro);
        return TDateTime(Now() - start);
    }
    throw Exception(QStringLiteral("Accion inválida para la función Cronometro"));
}

void IniciarCronometro(uint8_t pByCronometro) {
    Cronometro(pByCronometro, u'I');
}

TDateTime GetTiempoCronometro(uint8_t pByCronometro) {
    return Cronometro(pByCronometro, u'R');
}

QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina) {
    constexpr int64_t msPerDay = 86'400'000, msPerHour = 3'600'000, msPerMinute = 60'000, msPerSecond = 1'000;
    // Rounded, not truncated: two hours apart must not read as 1H:59M:59S.
    const int64_t ms = std::llround((pDtHorFina.Value - pDtHorInic.Value) * static_cast<double>(msPerDay));
    const int64_t days = ms / msPerDay;
    int64_t rest = ms % msPerDay;
    const int64_t hours = rest / msPerHour;
    rest %= msPerHour;
    const int64_t minutes = rest / msPerMinute;
    rest %= msPerMinute;
    const int64_t seconds = rest / msPerSecond;
    return QStringLiteral("%1D:%2H:%3M:%4S.").arg(days).arg(hours).arg(minutes).arg(seconds);
}

}  // namespace zelvar::util
