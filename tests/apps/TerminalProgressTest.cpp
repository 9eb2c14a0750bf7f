/*
 * Pins what the terminal progress display prints and reports when it is driven with the calls a
 * running process makes. Output goes to a temporary file that Contents reads back, while counters
 * and messages are asked of the object itself. The calls have a fixed order: Inicializar, then a
 * start and an end for each employee with ContinuarProceso in between, and Finalizar last.
 */
#include "apps/znmincos/TerminalProgress.h"

#include <gtest/gtest.h>
#include <QString>

#include <cstdio>

namespace zelvar::apps {
namespace {

// Flushes first because the text may still sit in the stream's buffer, then reads from the start.
std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

void RunRows(TerminalProgress& progress, int rows) {
    progress.Inicializar(rows, true);
    progress.MensajeDelProceso(QStringLiteral("Iniciando Proceso..."));
    for (int i = 0; i < rows && progress.ContinuarProceso(); ++i) {
        progress.EmpleadoActual(1000 + i, QString());
        progress.EmpleadoActualTerminado();
    }
    progress.Finalizar();
}

TEST(TerminalProgressTest, PlainOutputIsAFewLinesNotOnePerRow) {
    std::FILE* out = std::tmpfile();
    TerminalProgress progress(out, false, nullptr);
    RunRows(progress, 100000);

    const std::string text = Contents(out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    // rfind with position 0 is a starts-with test; the text stops after the count so that whatever
    // follows may vary.
    EXPECT_EQ(text.rfind("Iniciando Proceso...\n25% (25000 de 100000", 0), 0u) << text;
    EXPECT_NE(text.find("PROCESO TERMINADO (100000 de 100000"), std::string::npos) << text;
    EXPECT_EQ(progress.ItemsDone(), 100000);
    std::fclose(out);
}

TEST(TerminalProgressTest, StopRequestActsAsDetenerProceso) {
    std::FILE* out = std::tmpfile();
    std::atomic<bool> stop{false};
    TerminalProgress progress(out, false, &stop);
    progress.Inicializar(10, true);
    progress.EmpleadoActual(1, QString());
    progress.EmpleadoActualTerminado();
    EXPECT_TRUE(progress.ContinuarProceso());

    stop = true;
    // The flag is polled here, so setting it takes effect at the next row boundary.
    EXPECT_FALSE(progress.ContinuarProceso());
    progress.Finalizar();

    EXPECT_TRUE(progress.Stopped());
    EXPECT_EQ(progress.Message().toStdString(), "DETENIENDO EL PROCESO...");
    const std::string text = Contents(out);
    EXPECT_EQ(text.find("PROCESO TERMINADO"), std::string::npos) << text;
    EXPECT_NE(text.find("DETENIENDO EL PROCESO... (1 de 10"), std::string::npos) << text;
    std::fclose(out);
}

TEST(TerminalProgressTest, ErrorsAreCountedOnlyForNonEmptyTexts) {
    std::FILE* out = std::tmpfile();
    TerminalProgress progress(out, true, nullptr);
    progress.Inicializar(3, true);
    progress.EmpleadoActual(90, QString());
    progress.UltimoError(QStringLiteral("falla"));
    progress.UltimoError(QString());
    progress.EmpleadoActualTerminado();

    EXPECT_EQ(progress.ErrorCount(), 1);
    // One of three rows fills 8 of the 24 cells and shows 33%. The cut at 60 characters falls
    // right after "errores:", so the number itself is covered by ErrorCount above.
    EXPECT_EQ(progress.BarLine(200).toStdString().substr(0, 60),
              std::string("[########................]  33% 1 de 3  0h:00m:00s  errores: 1").substr(0, 60));
    // The line stays one column short of the given width.
    EXPECT_EQ(progress.BarLine(20).size(), 19);
    std::fclose(out);
}

}  // namespace
}  // namespace zelvar::apps
