/*
 * Takes the password from the environment or, failing that, reads one line from the controlling
 * terminal with echo off and then restores the terminal's settings.
 */
#include "apps/znmincos/Password.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace zelvar::apps {

QString DatabasePassword(const QString& connectionDescription) {
    // A variable that is set but empty also counts, and then nobody is prompted.
    if (const char* fromEnv = std::getenv("ZELVAR_DB_PASSWORD")) return QString::fromLocal8Bit(fromEnv);
#ifndef _WIN32
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // With standard input redirected the answer is empty even if the terminal could be opened, so
    // an unattended run does not wait.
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
        // Still echoes the final newline, so later output starts on a fresh line.
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &hidden);
    }
    QByteArray typed;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') typed += c;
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
