/*
 * Finds the database password for a run, trying the password file, then the environment, then the
 * terminal. UsePasswordFile must run before DatabasePassword, because the two share the password
 * through g_fromFile.
 */
#include "apps/znmincos/Password.h"

#include "apps/znmincos/CommandLine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace zelvar::apps {

namespace {
std::optional<QString> g_fromFile;
}  // namespace

void UsePasswordFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(
            QStringLiteral("No se puede leer el archivo de contraseña %1: %2").arg(shown, file.errorString()));
#ifndef _WIN32
    // Checked on the open file, so it is the one read.
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode))
        throw UsageError(QStringLiteral("El archivo de contraseña %1 no es un archivo común.").arg(shown));
    // Any bit for group or others is refused: 0640 & 077 leaves 040, while 0600 leaves 0.
    if ((info.st_mode & 077) != 0)
        throw UsageError(QStringLiteral("El archivo de contraseña %1 lo pueden leer otros usuarios (permisos %2): "
                                        "déjelo sólo para su dueño (chmod 600).")
                             .arg(shown)
                             .arg(info.st_mode & 0777, 3, 8, QChar(u'0')));
#endif
    // Reads at most 64 KiB of the first line. Line ends are cut, but spaces stay part of the
    // password.
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) throw UsageError(QStringLiteral("El archivo de contraseña %1 está vacío.").arg(shown));
    g_fromFile = QString::fromLocal8Bit(line);
    line.fill('\0');
}

QString DatabasePassword(const QString& connectionDescription) {
    if (g_fromFile) return *g_fromFile;
    // A variable that is set but empty still counts, and no prompt follows.
    if (const char* fromEnv = std::getenv("ZELVAR_DB_PASSWORD")) return QString::fromLocal8Bit(fromEnv);
#ifndef _WIN32
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Standard input must be a terminal too, so a piped or scheduled run does not wait for typing.
    if (tty < 0 || !::isatty(STDIN_FILENO)) {
        if (tty >= 0) ::close(tty);
        return {};
    }
    const QByteArray prompt = QStringLiteral("Contraseña para %1: ").arg(connectionDescription).toLocal8Bit();
    (void)!::write(tty, prompt.constData(), size_t(prompt.size()));

    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still shows the Enter key's line break while the typed characters stay hidden.
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &hidden);
    }
    QByteArray typed;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') typed += c;
    // Must run before returning, or the user's shell would stay without echo.
    if (canHide) ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    QString password = QString::fromLocal8Bit(typed);
    typed.fill('\0');
    return password;
#else
    return {};
#endif
}

}  // namespace zelvar::apps
