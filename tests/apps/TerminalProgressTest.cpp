/*
 * Drives TerminalProgress the way a payroll run would and checks the bytes it leaves. Temporary
 * files stand in for the output stream, so a test can rewind and read back what was written; a
 * pseudo-terminal is opened only where the answer depends on a real one. The calls go in the order
 * Inicializar, then EmpleadoActual and EmpleadoActualTerminado for a row, then Finalizar. TERM and
 * NO_COLOR are changed through a scoped object, so a test does not leave its environment to the
 * next.
 */
#include "apps/znmincos/TerminalProgress.h"

#include <gtest/gtest.h>
#include <QString>

#include <optional>
#include <string>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace zelvar::apps {
namespace {

// Needs a stream open for both writing and reading, as tmpfile gives, and moves its position, so
// call it after the last write of the progress.
std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// Asks ContinuarProceso before each row, so a stop request would end the loop early and still
// reach Finalizar.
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
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the line after the opening message comes at 25000 / 100000 = 25%.
    EXPECT_EQ(text.rfind("Iniciando Proceso...\n25% (25000 de 100000", 0), 0u) << text;
    EXPECT_NE(text.find("PROCESO TERMINADO (100000 de 100000"), std::string::npos) << text;
    EXPECT_EQ(progress.ItemsDone(), 100000);
    std::fclose(out);
}

TEST(TerminalProgressTest, StopRequestActsAsDetenerProceso) {
    std::FILE* out = std::tmpfile();
    // Declared before the progress that holds its address, so it is destroyed after it.
    std::atomic<bool> stop{false};
    TerminalProgress progress(out, false, &stop);
    progress.Inicializar(10, true);
    progress.EmpleadoActual(1, QString());
    progress.EmpleadoActualTerminado();
    EXPECT_TRUE(progress.ContinuarProceso());

    // Raised after one finished row of ten, which is where "1 de 10" below comes from.
    stop = true;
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
    // A null text must leave the count at one.
    progress.UltimoError(QString());
    progress.EmpleadoActualTerminado();

    EXPECT_EQ(progress.ErrorCount(), 1);
    // One of three rows fills 8 of the 24 cells and shows 33%. The cut at 60 characters ends at
    // "errores:", so the number itself is checked through ErrorCount above.
    EXPECT_EQ(progress.BarLine(200).toStdString().substr(0, 60),
              std::string("[########................]  33% 1 de 3  0h:00m:00s  errores: 1").substr(0, 60));
    // The line stays one column short of the width it is given.
    EXPECT_EQ(progress.BarLine(20).size(), 19);
    std::fclose(out);
}

// Sets an environment variable for the life of the object; a null value unsets it.
class ScopedEnv {
public:
    // Copies the old value before setting the new one, because setenv may invalidate the pointer
    // getenv returned.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    // Empty when the variable was not set, which differs from being set to an empty text.
    std::optional<std::string> m_old;
};

TEST(TerminalProgressTest, OnlyATerminalThatCanTakeItIsRedrawn) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. Access must be granted and the lock released before the other end can be opened by
    // name.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::FILE* terminal = std::fopen(::ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    std::FILE* file = std::tmpfile();
    const struct {
        const char* term;
        bool redraws;
    } cases[] = {{"xterm-256color", true}, {"dumb", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        const ScopedEnv term("TERM", c.term);
        EXPECT_EQ(TerminalProgress::CanRedraw(terminal), c.redraws);
        EXPECT_FALSE(TerminalProgress::CanRedraw(file));
    }
    std::fclose(file);
    std::fclose(terminal);
    ::close(master);
}

TEST(TerminalProgressTest, NoColorRedrawsWithSpacesAndQuietWritesNothing) {
    {
        // Set before the progress is built and restored at the end of the block, so the silent
        // runs below do not inherit it.
        const ScopedEnv noColor("NO_COLOR", "1");
        std::FILE* out = std::tmpfile();
        TerminalProgress progress(out, true, nullptr);
        progress.Inicializar(2, true);
        progress.MensajeDelProceso(QStringLiteral("Mensaje largo"));
        // "Corto" has 5 characters and "Mensaje largo" 13, hence the 8 spaces expected before the
        // carriage return.
        progress.MensajeDelProceso(QStringLiteral("Corto"));
        progress.Finalizar();
        const std::string text = Contents(out);
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        // The shorter text covers what the longer one left on the line.
        EXPECT_NE(text.find("  Corto        \r"), std::string::npos) << text;
        std::fclose(out);
    }
    for (const bool interactive : {true, false}) {
        std::FILE* out = std::tmpfile();
        TerminalProgress progress(out, interactive, nullptr);
        // Silence comes before the first message; the rows are still counted although nothing is
        // written.
        progress.Silence();
        RunRows(progress, 1000);
        EXPECT_EQ(Contents(out), "");
        EXPECT_EQ(progress.ItemsDone(), 1000);
        std::fclose(out);
    }
}

}  // namespace
}  // namespace zelvar::apps
