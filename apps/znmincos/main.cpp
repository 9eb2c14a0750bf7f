// znmincos: the payroll accounting interface from the command line.
#include "apps/znmincos/CommandLine.h"
#include "apps/znmincos/Commands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Read before the application exists: a GUI application takes "--session" as its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const auto app = zelvar::apps::CreateApplication(argc, argv);

    using namespace zelvar::apps;
    Options options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "znmincos: %s\nUse 'znmincos --help'.\n", e.Message().toLocal8Bit().constData());
        return kExitFailure;
    }
    if (options.command == Command::Help || options.help) {
        std::fputs(HelpText(options.helpTopic).toLocal8Bit().constData(), stdout);
        return arguments.isEmpty() ? kExitFailure : kExitOk;
    }
    switch (options.command) {
        case Command::Export:
            return RunExport(options);
        case Command::DemoDb:
            return RunDemoDb(options);
        case Command::Report:
            return RunReport(options);
        case Command::Help:
            break;
    }
    return kExitOk;
}
