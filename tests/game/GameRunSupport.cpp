#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <map>

#include "GameRun.h"
#include "TempDir.h"
#include "TestProcess.h"

namespace fs = std::filesystem;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;  // the windows are other processes': what goes wrong with one must not end the test
}

// The windows made on the display since the watch began, each with whether it was counted as a
// box. A window's number goes to the next box of a fresh connection as soon as it is destroyed:
// only the creations that the display reports tell one box from the next.
using Watched = std::map<Window, bool>;

// Asks the display to report the windows made and destroyed on it, before anything is started.
void watchWindows(Display* display) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
}

bool isDialog(Display* display, Window window) {
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom actual;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, type, 0, 8, False, XA_ATOM, &actual, &format, &items,
                           &after, &value) == Success &&
        value) {
        for (unsigned long a = 0; a < items; a++)
            found |= reinterpret_cast<Atom*>(value)[a] == dialog;
        XFree(value);
    }
    return found;
}

// The title as the toolkit sets it: UTF-8 in the window manager's own property.
std::string titleOf(Display* display, Window window) {
    Atom actual;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256,
                           False, XInternAtom(display, "UTF8_STRING", False), &actual, &format,
                           &items, &after, &value) == Success &&
        value) {
        title.assign(reinterpret_cast<char*>(value), items);
        XFree(value);
    }
    return title;
}

// Closes every dialog box on the display the way a window manager's close button does, and adds
// the titles of those not counted before. A box seen again while it closes is still the same one:
// the server is held while the windows' reports are read and the boxes looked at, so that no
// window goes, and no other takes its number, in between.
void closeDialogs(Display* display, Watched& windows, std::vector<std::string>& titles) {
    XGrabServer(display);
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify)
            windows[event.xcreatewindow.window] = false;
        else if (event.type == DestroyNotify)
            windows.erase(event.xdestroywindow.window);
    }
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (auto& [window, counted] : windows) {
        if (!isDialog(display, window)) continue;
        if (!counted) titles.push_back(titleOf(display, window));
        counted = true;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(close);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XUngrabServer(display);
    XFlush(display);
}

}  // namespace

void GameRun::prepare(const fs::path& folder, const std::string& executable,
                      const std::string& pak) {
    for (const char* name : {"game", "state", "home", "work"})
        fs::create_directories(folder / name);
    // The game finds data.pak beside its executable; a link costs nothing on the same disk.
    fs::path copy = folder / "game/bramble-way";
    std::error_code error;
    fs::create_hard_link(executable, copy, error);
    if (error) fs::copy_file(executable, copy);
    writeFile((folder / "game/data.pak").string(), pak);
}

GameRun GameRun::run(const fs::path& folder, const fs::path& output,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     int deadlineSeconds, const fs::path& dataHome) {
    fs::path executable = folder / "game/bramble-way",
             state = dataHome.empty() ? folder / "state" : dataHome, home = folder / "home",
             work = folder / "work";

    GameRun run;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return run;
    XSetErrorHandler(ignoreXErrors);
    watchWindows(display);
    Watched windows;
    std::vector<std::string> variables = {"HOME=" + home.string(),
                                          "XDG_DATA_HOME=" + state.string(), "ALSOFT_DRIVERS=null"};
    for (const auto& variable : environment)
        variables.push_back(variable.first + "=" + variable.second);
    {
        TestProcess game({executable.string()}, variables, -1, output.string(), work.string());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
        // The boxes it shows are closed as they come, while waiting for its end.
        while (game.started() && !game.waitForExit(50)) {
            closeDialogs(display, windows, run.boxes);
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
        run.ended = game.ended();
        run.status = game.status();
    }  // a game still running goes here, with whatever it left in its session
    XCloseDisplay(display);
    run.log = readFile((state / "Orvalle/TheBrambleWay/log.txt").string());
    run.output = readFile(output.string());
    return run;
}

bool haveDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

std::string builtPak() {
    return readFile((fs::path(BRAMBLE_GAME_EXECUTABLE).parent_path() / "data.pak").string());
}

bool logHasLine(const std::string& log, const std::string& text, const std::string& file) {
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? end : end - at);
        if (line.size() >= file.size() &&
            line.compare(line.size() - file.size(), file.size(), file) == 0)
            return true;
    }
    return false;
}
