#pragma once
// Ctrl-C during a run: the first one asks the process to stop after the row in hand, a
// second one ends the program at once, leaving any previous file as it was.
#include <atomic>

namespace zelvar::apps {

// Installs the handlers; returns the flag that the first Ctrl-C sets.
const std::atomic<bool>& InstallStopHandler();

}  // namespace zelvar::apps
