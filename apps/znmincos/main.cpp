// znmincos: the payroll accounting interface from the command line.
#include "apps/znmincos/CommandLine.h"
#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/Commands.h"
#include "apps/znmincos/Password.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifndef _WIN32
    // A closed standard output must not end the program once the file is saved: the exit
    // code tells what happened to the file.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef __GLIBC__
    // The reading connections and the line builders free on threads other than the ones that
    // allocated: a few shared arenas give that memory back to the next batch instead of
    // holding it per thread (6 MB less at the peak of 1,000,000 rows on 8 connections).
    // MALLOC_ARENA_MAX, when set, decides.
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 4);
#endif
    // Read before the application exists: a GUI application takes "--session" as its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // The form needs a screen; the other commands run anywhere.
    const bool windowed = !arguments.isEmpty() && arguments.first() == QStringLiteral("form") &&
                          !arguments.contains(QStringLiteral("--help")) && !arguments.contains(QStringLiteral("-h"));
    const std::unique_ptr<QCoreApplication> app =
        windowed ? std::make_unique<QApplication>(argc, argv) : zelvar::apps::CreateApplication(argc, argv);

    using namespace zelvar::apps;
    if (arguments.size() == 1 &&
        (arguments.first() == QStringLiteral("--version") || arguments.first() == QStringLiteral("-V"))) {
        std::printf("znmincos %s\n", ZELVAR_VERSION);
        return kExitOk;
    }
    Options options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "znmincos: %s\nVea 'znmincos --help'.\n", e.Message().toLocal8Bit().constData());
        return kExitFailure;
    }
    if (options.command == Command::Help || options.help) {
        std::fputs(HelpText(options.helpTopic).toLocal8Bit().constData(), stdout);
        return arguments.isEmpty() ? kExitFailure : kExitOk;
    }
    SetQuiet(options.quiet);
    if (!options.passwordFile.isEmpty()) {
        try {
            UsePasswordFile(options.passwordFile);
        } catch (const UsageError& e) {
            Print(stderr, e.Message());
            return kExitFailure;
        }
    }
    switch (options.command) {
        case Command::Export:
            return RunExport(options);
        case Command::DemoDb:
            return RunDemoDb(options);
        case Command::Report:
            return RunReport(options);
        case Command::Form:
            return RunForm(options);
        case Command::History:
            return RunHistory(options);
        case Command::Verify:
            return RunVerify(options);
        case Command::Explain:
            return RunExplain(options);
        case Command::Reverse:
            return RunReverse(options);
        case Command::CreateTables:
            return RunCreateTables(options);
        case Command::Help:
            break;
    }
    return kExitOk;
}
