#include "ZDisplayConnection.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZCore.h"

namespace {

void (*g_saveHook)() = nullptr;
std::atomic<bool> g_ending{false};
// The process that watches. A child forked from it (the one a message box is shown from) keeps
// the handler but is no game: its connection ending ends it alone, quietly.
std::atomic<pid_t> g_watcher{0};

// Why the video last failed to start, said once: every caller that needs it tries again.
std::string g_noVideoTold;

void tellNoVideo(const std::string& line) {
    if (line == g_noVideoTold) return;
    g_noVideoTold = line;
    ZCore::logMessage("%s", line.c_str());
}

// SDL's drivers without a screen: a window there never gets the focus. SDL takes one by itself
// (offscreen, in SDL 2.26) when neither an X server nor a Wayland compositor answers.
bool isScreenless(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (driver && strcmp(driver, name) == 0) return true;
    return false;
}

// Names the variables SDL looked for a display in, with what they held.
std::string noDisplayLine() {
    const char* display = getenv("DISPLAY");
    std::string line = "System: no display to open a window on: ";
    line += display && *display ? std::string("DISPLAY=") + display + " cannot be opened"
                                : std::string("DISPLAY is not set");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) line += std::string(", nor WAYLAND_DISPLAY=") + wayland;
    return line + ", ERROR";
}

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

bool ZDisplayConnection::startVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        tellNoVideo(std::string("System: couldn't start the video (") + SDL_GetError() +
                    "), ERROR");
        return false;
    }
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((chosen && *chosen) || !isScreenless(SDL_GetCurrentVideoDriver())) {
        g_noVideoTold.clear();
        return true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    tellNoVideo(noDisplayLine());
    return false;
}

void ZDisplayConnection::watch() {
    g_watcher = getpid();
    XSetIOErrorHandler(endOnLostConnection);
}

void ZDisplayConnection::setSaveHook(void (*hook)()) {
    g_saveHook = hook;
}
