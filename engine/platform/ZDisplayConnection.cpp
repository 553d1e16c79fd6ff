#include "ZDisplayConnection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "ZCore.h"

namespace {

void (*g_saveHook)() = nullptr;
std::atomic<bool> g_ending{false};
// The process that watches. A child forked from it (the one a message box is shown from) keeps
// the handler but is no game: its connection ending ends it alone, quietly.
std::atomic<pid_t> g_watcher{0};

// The X library calls this from the call that found the connection gone, with the display's
// lock held; it never returns.
int endOnLostConnection(Display* display) {
    if (getpid() != g_watcher.load()) _exit(EXIT_FAILURE);
    // A loss found again while ending (a library called the display from the hook) ends at once.
    if (g_ending.exchange(true)) _exit(EXIT_FAILURE);
    const char* name = display ? DisplayString(display) : nullptr;
    ZCore::logMessage("System: the connection to display %s was lost, ERROR",
                      name && *name ? name : "(unnamed)");
    if (void (*hook)() = g_saveHook) {
        g_saveHook = nullptr;
        hook();
    }
    ZCore::disableLog();
    // Not exit(): its handlers would call the dead connection again.
    _exit(EXIT_FAILURE);
}

}  // namespace

void ZDisplayConnection::watch() {
    g_watcher = getpid();
    XSetIOErrorHandler(endOnLostConnection);
}

void ZDisplayConnection::setSaveHook(void (*hook)()) {
    g_saveHook = hook;
}
