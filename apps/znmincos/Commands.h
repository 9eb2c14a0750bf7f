#pragma once
// The commands of znmincos; each returns the program's exit code.
#include "apps/znmincos/CommandLine.h"

#include <QCoreApplication>
#include <memory>

namespace zelvar::apps {

// A GUI application (offscreen unless QT_QPA_PLATFORM says otherwise) for the commands
// that draw pages, which need fonts; a core application for the others.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv);

int RunExport(const Options& options);
int RunDemoDb(const Options& options);
int RunReport(const Options& options);
// Opens the interface form; needs a QApplication.
int RunForm(const Options& options);
int RunHistory(const Options& options);
int RunVerify(const Options& options);
int RunExplain(const Options& options);
int RunReverse(const Options& options);
int RunCreateTables(const Options& options);

}  // namespace zelvar::apps
