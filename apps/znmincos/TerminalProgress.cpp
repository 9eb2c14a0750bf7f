/*
 * Shows a run's progress on a stream, as a bar redrawn in place on a terminal or as plain lines
 * elsewhere. Inicializar starts a count, EmpleadoActual and EmpleadoActualTerminado enclose each
 * row, and Finalizar closes the display. Draw and Emit do the writing and share m_lineOpen, so
 * that a plain line never lands on an unfinished bar.
 */
#include "apps/znmincos/TerminalProgress.h"

#include "util/Format.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zelvar::apps {

namespace {

// Limits unforced redraws to about ten per second, however fast the rows pass.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kMilestoneStep = 25;  // percent between plain lines
constexpr int kBarWidth = 24;

// Hours are not wrapped into days: 3725 seconds give 1h:02m:05s and 90000 give 25h:00m:00s.
QString TimeText(std::chrono::steady_clock::duration span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    return QStringLiteral("%1h:%2m:%3s")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, bool interactive, const std::atomic<bool>* stopRequested)
    : m_out(out), m_interactive(interactive), m_stopRequested(stopRequested) {
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set.
    m_escapes = noColor == nullptr || *noColor == '\0';
#ifndef _WIN32
    winsize size{};
    if (m_interactive && ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) m_width = size.ws_col;
#endif
}

// Without pResetAll the errors and a stop already noticed carry over into the next count, while
// the row counter, message and clock start again.
void TerminalProgress::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
    m_itemId = 0;
    m_itemName.clear();
    m_total = pCantidadDeRegistros;
    m_done = 0;
    if (pResetAll) {
        m_errors = 0;
        m_lastError.clear();
        m_started = false;
        m_continuar = true;
    }
    m_message.clear();
    m_nextMilestone = kMilestoneStep;
    m_start = Clock::now();
    Draw(true);
}

void TerminalProgress::MensajeDelProceso(const QString& Value) {
    // After a stop is noticed, later messages are dropped so that the stop notice stays in view.
    if (!m_continuar) return;
    m_message = Value;
    if (m_interactive)
        Draw(true);
    else if (!Value.isEmpty())
        Emit(Value);
}

void TerminalProgress::NoticeStop() {
    if (m_continuar && m_stopRequested && m_stopRequested->load(std::memory_order_relaxed)) {
        // Must come before m_continuar is cleared, or MensajeDelProceso would drop it. The cleared
        // flag also keeps the notice from repeating.
        MensajeDelProceso(QStringLiteral("DETENIENDO EL PROCESO..."));
        m_continuar = false;
    }
}

void TerminalProgress::EmpleadoActual(double pIdentificacion, const QString& pNombre) {
    // Formatted only when an error needs it: a million rows pass through here.
    m_itemId = pIdentificacion;
    m_itemName = pNombre;
    // The first row restarts the clock, so preparation time after Inicializar is not counted.
    if (!m_started) {
        m_started = true;
        m_start = Clock::now();
    }
    NoticeStop();
}

// An empty value clears the last error without counting one. Other text is joined to the row given
// to EmpleadoActual, which must be called first.
void TerminalProgress::UltimoError(const QString& Value) {
    if (Value.isEmpty()) {
        m_lastError.clear();
        return;
    }
    m_lastError = util::FormatFloat(QStringLiteral("0"), m_itemId) + QStringLiteral("   ") + m_itemName +
                  QStringLiteral(": ") + Value;
    ++m_errors;
}

void TerminalProgress::EmpleadoActualTerminado() {
    ++m_done;
    if (m_interactive)
        Draw(false);
    else
        PlainMilestone();
}

void TerminalProgress::Finalizar() {
    // Catches a stop that came after the last row began; a stopped run then keeps its stop notice
    // instead of a finished message.
    NoticeStop();
    if (m_continuar)
        m_message = m_failed ? QStringLiteral("PROCESO NO TERMINADO") : QStringLiteral("PROCESO TERMINADO");
    if (m_interactive) {
        Draw(true);
        if (!m_silent) std::fputc('\n', m_out);
        m_lineOpen = false;
    } else {
        Emit(QStringLiteral("%1 (%2 de %3, %4, errores: %5)")
                 .arg(m_message)
                 .arg(m_done)
                 .arg(m_total)
                 .arg(Elapsed())
                 .arg(m_errors));
    }
    std::fflush(m_out);
}

// A terminal with TERM unset, empty or "dumb" gets plain lines.
bool TerminalProgress::CanRedraw(std::FILE* out) {
#ifndef _WIN32
    const char* term = std::getenv("TERM");
    return ::isatty(::fileno(out)) == 1 && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
#else
    (void)out;
    return false;
#endif
}

bool TerminalProgress::ContinuarProceso() const {
    // Reads the signal flag directly, so it answers false even before NoticeStop has recorded the
    // stop.
    return m_continuar && !(m_stopRequested && m_stopRequested->load(std::memory_order_relaxed));
}

QString TerminalProgress::Elapsed() const {
    return TimeText(Clock::now() - m_start);
}

QString TerminalProgress::BarLine(int width) const {
    // 50 of 200 gives 0.25: 6 of the 24 cells filled and 25%. A total of 0 shows a full bar, and
    // rows beyond the total stay at 100%.
    const double fraction = m_total > 0 ? std::min(1.0, double(m_done) / m_total) : 1.0;
    const int filled = int(std::floor(fraction * kBarWidth));
    QString line = QStringLiteral("[%1%2] %3% %4 de %5  %6  errores: %7")
                       .arg(QString(filled, u'#'), QString(kBarWidth - filled, u'.'))
                       .arg(int(std::floor(fraction * 100)), 3)
                       .arg(m_done)
                       .arg(m_total)
                       .arg(Elapsed())
                       .arg(m_errors);
    if (!m_message.isEmpty()) line += QStringLiteral("  ") + m_message;
    // Leaves the last column free, 79 characters on a width of 80, because a wrapped line could
    // not be redrawn in place.
    if (width > 1 && line.size() > width - 1) line.truncate(width - 1);
    return line;
}

void TerminalProgress::Draw(bool force) {
    if (!m_interactive || m_silent) return;
    const auto now = Clock::now();
    if (!force && now - m_lastDraw < kRedrawInterval) return;
    m_lastDraw = now;
    // Erase the line in place, so a shorter text leaves nothing behind.
    QString line = BarLine(m_width);
    const qsizetype length = line.size();
    // Without escapes, spaces cover the old text: after 60 characters, a line of 52 gets 8 more.
    if (!m_escapes && length < m_drawnLength) line += QString(m_drawnLength - length, u' ');
    m_drawnLength = length;
    const QByteArray text = (m_escapes ? QByteArray("\r\x1b[K") : QByteArray("\r")) + line.toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), m_out);
    std::fflush(m_out);
    m_lineOpen = true;
}

void TerminalProgress::PlainMilestone() {
    if (m_total <= 0) return;
    // Widened before multiplying, since 30,000,000 rows times 100 exceeds a 32-bit int.
    const int percent = int(int64_t(m_done) * 100 / m_total);
    // The last row prints nothing here because Finalizar gives the totals. With 3 rows, lines
    // appear at 33% and 66%, and the next milestone moves to 50 and then 75.
    if (percent < m_nextMilestone || m_done == m_total) return;
    while (m_nextMilestone <= percent) m_nextMilestone += kMilestoneStep;
    Emit(QStringLiteral("%1% (%2 de %3, %4, errores: %5)")
             .arg(percent)
             .arg(m_done)
             .arg(m_total)
             .arg(Elapsed())
             .arg(m_errors));
}

void TerminalProgress::Emit(const QString& text) {
    if (m_silent) return;
    // Ends an open bar line first, so the text starts on a line of its own.
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

}  // namespace zelvar::apps
