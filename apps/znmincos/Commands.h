#pragma once
// The commands of znmincos; each returns the program's exit code.
#include "apps/znmincos/CommandLine.h"

namespace zelvar::apps {

int RunExport(const Options& options);
int RunDemoDb(const Options& options);

}  // namespace zelvar::apps
