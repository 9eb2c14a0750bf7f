#pragma once
// The progress window of a run from the command line: a bar redrawn in place on a
// terminal, a few plain lines otherwise. A stop request (Ctrl-C) acts as "Detener Proceso".
#include "progress/ProgressSink.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace zelvar::apps {

class TerminalProgress : public progress::ProgressSink {
public:
    // stopRequested may be null (no stop); interactive selects the redrawn bar.
    TerminalProgress(std::FILE* out, bool interactive, const std::atomic<bool>* stopRequested);

    // Whether out is a terminal that can take a bar redrawn in place: not a file or a pipe,
    // and not one whose TERM is unset or "dumb".
    static bool CanRedraw(std::FILE* out);
    // --quiet: nothing is written, the stop request still acts.
    void Silence() { m_silent = true; }

    void Inicializar(int pCantidadDeRegistros, bool pResetAll) override;
    void MensajeDelProceso(const QString& Value) override;
    void EmpleadoActual(double pIdentificacion, const QString& pNombre) override;
    void UltimoError(const QString& Value) override;
    void EmpleadoActualTerminado() override;
    void Finalizar() override;
    bool ContinuarProceso() const override;

    int ErrorCount() const { return m_errors; }
    int ItemsDone() const { return m_done; }
    bool Stopped() const { return !m_continuar; }
    // The run failed after its rows (the disk, the file): Finalizar does not say it ended.
    void MarkFailed() { m_failed = true; }
    const QString& Message() const { return m_message; }

    // The bar line for a width in columns; public for its tests.
    QString BarLine(int width) const;

private:
    using Clock = std::chrono::steady_clock;

    void NoticeStop();
    void Draw(bool force);
    void PlainMilestone();
    QString Elapsed() const;
    void Emit(const QString& text);

    std::FILE* m_out;
    bool m_interactive;
    bool m_failed = false;
    bool m_silent = false;
    bool m_escapes = true;  // NO_COLOR: the bar is redrawn with spaces, no control sequences
    qsizetype m_drawnLength = 0;
    const std::atomic<bool>* m_stopRequested;

    int m_total = 0;
    int m_done = 0;
    int m_errors = 0;
    int m_nextMilestone = 0;  // percent of the next plain line
    QString m_message;
    double m_itemId = 0;
    QString m_itemName;
    QString m_lastError;
    bool m_continuar = true;
    bool m_started = false;
    int m_width = 80;         // terminal columns
    bool m_lineOpen = false;  // a bar is drawn on the current terminal line
    Clock::time_point m_start{};
    Clock::time_point m_lastDraw{};
};

}  // namespace zelvar::apps
