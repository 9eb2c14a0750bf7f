/*
 * Turns SIGINT into a stop in two steps: a first signal sets a shared atomic flag for the run to
 * poll, and a handler call that finds it already set discards the pending file and leaves with
 * status 130.
 */
#include "apps/znmincos/StopSignal.h"

#include "interface/InterfaceFileWriter.h"

#include <csignal>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelvar::apps {

namespace {

std::atomic<bool> g_stopRequested{false};
// A lock taken inside a signal handler could deadlock with the code it interrupted, so the flag
// must be lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C only raises the flag that the run reads before each row.
void OnInterrupt(int) {
    // exchange sets the flag and returns its old value in one step: false on the first signal,
    // true on a later one.
    if (!g_stopRequested.exchange(true)) return;
    interface::DiscardPendingFileOnSignal();
#ifndef _WIN32
    static const char text[] = "\nznmincos: interrumpido; el archivo anterior queda como estaba.\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(130);
#else
    std::_Exit(130);
#endif
}

}  // namespace

const std::atomic<bool>& InstallStopHandler() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a read or write interrupted by the first Ctrl-C resumes instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
#else
    std::signal(SIGINT, OnInterrupt);
#endif
    return g_stopRequested;
}

}  // namespace zelvar::apps
