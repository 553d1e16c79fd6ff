#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

#include "GameRun.h"
#include "TempDir.h"
#include "TestProcess.h"

namespace fs = std::filesystem;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;  // a box may vanish between listing and closing it
}

// Closes every dialog box on the display the way a window manager's close button does, and
// returns their titles.
std::vector<std::string> closeDialogs(Display* display) {
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
    std::vector<std::string> titles;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return titles;
    for (unsigned int i = 0; i < count; i++) {
        Atom actual;
        int format;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        bool isDialog = false;
        if (XGetWindowProperty(display, children[i], type, 0, 8, False, XA_ATOM, &actual, &format,
                               &items, &after, &value) == Success &&
            value) {
            for (unsigned long a = 0; a < items; a++)
                isDialog |= reinterpret_cast<Atom*>(value)[a] == dialog;
            XFree(value);
        }
        if (!isDialog) continue;
        // The title as the toolkit sets it: UTF-8 in the window manager's own property.
        std::string title;
        if (XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_NAME", False), 0,
                               256, False, XInternAtom(display, "UTF8_STRING", False), &actual,
                               &format, &items, &after, &value) == Success &&
            value) {
            title.assign(reinterpret_cast<char*>(value), items);
            XFree(value);
        }
        titles.push_back(title);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(close);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &event);
    }
    if (children) XFree(children);
    XFlush(display);
    return titles;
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
                     int deadlineSeconds) {
    fs::path executable = folder / "game/bramble-way", state = folder / "state",
             home = folder / "home", work = folder / "work";

    GameRun run;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return run;
    XSetErrorHandler(ignoreXErrors);
    std::vector<std::string> variables = {"HOME=" + home.string(),
                                          "XDG_DATA_HOME=" + state.string(), "ALSOFT_DRIVERS=null"};
    for (const auto& variable : environment)
        variables.push_back(variable.first + "=" + variable.second);
    {
        TestProcess game({executable.string()}, variables, -1, output.string(), work.string());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
        // The boxes it shows are closed as they come, while waiting for its end.
        while (game.started() && !game.waitForExit(50)) {
            for (const std::string& title : closeDialogs(display)) run.boxes.push_back(title);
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
