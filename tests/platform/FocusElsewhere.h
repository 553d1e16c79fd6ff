#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ZWindowGL.h"

// What became of a move of the focus to another window, and what the display and the game window
// showed of it.
struct FocusMove {
    enum Outcome { kHeard, kNotGiven, kFailed };
    Outcome outcome = kFailed;
    std::string seen;
};

namespace focus_elsewhere {

inline Window xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return None;
    return info.info.x11.window;
}

inline std::string nameOf(Window focus, Window game, Window other) {
    if (focus == game) return "the game window";
    if (focus == other) return "the other window";
    if (focus == None) return "no window";
    if (focus == PointerRoot) return "the window under the pointer";
    char name[32];
    snprintf(name, sizeof(name), "window 0x%lx", static_cast<unsigned long>(focus));
    return name;
}

inline int& lastError() {
    static int code = 0;
    return code;
}

}  // namespace focus_elsewhere

// Gives the focus to another window of the display and pumps the game window's events as they
// come, until the game has heard that it lost the focus (kHeard). Whether the display gave the
// focus is read off the display once it has handled the request, without waiting for anything:
// when the focus is not on the other window then and the game window still has it, the display
// gives no focus (kNotGiven). A display that gave the focus to the other window, yet a game window
// that heard nothing of it in a time far beyond what a display takes, is a fault (kFailed), as is
// whatever else went wrong.
inline FocusMove moveFocusTo(SDL_Window* other, ZWindowGL* window) {
    using namespace focus_elsewhere;
    FocusMove move;
    const Window otherId = xWindowOf(other);
    const Window gameId = xWindowOf(static_cast<SDL_Window*>(window->getWindowHandle()));
    if (otherId == None || gameId == None) {
        move.seen = std::string("the windows are no X11 windows: ") + SDL_GetError();
        return move;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        move.seen = "no connection of its own to the display";
        return move;
    }
    auto focusNow = [display] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    };
    SDL_RaiseWindow(other);
    // The display has handled the request once XSync returns: what it says then is final.
    XSync(display, False);
    lastError() = 0;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        lastError() = error->error_code;
        return 0;
    });
    XSetInputFocus(display, otherId, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    const Window focus = focusNow();
    window->processEvents();
    if (lastError() != 0) {
        move.seen = "the display refused the focus to the other window: X error " +
                    std::to_string(lastError());
    } else if (focus != otherId && window->hasFocus()) {
        move.outcome = FocusMove::kNotGiven;
        move.seen = "asked to focus the other window, the display left the focus on " +
                    nameOf(focus, gameId, otherId) + ", and the game window kept it";
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        move.outcome = FocusMove::kHeard;
        while (window->hasFocus()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) {
                move.outcome = FocusMove::kFailed;
                move.seen = "the display gave the focus to " + nameOf(focus, gameId, otherId) +
                            ", yet after 30 s the game window had not heard that it lost it (the "
                            "focus is on " +
                            nameOf(focusNow(), gameId, otherId) + " now)";
                break;
            }
            // Waits for the next event without taking it: the window's own pump handles it.
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(left))) window->processEvents();
        }
    }
    XCloseDisplay(display);
    return move;
}
