#pragma once

struct SDL_Window;

// The frame a window manager puts around a titled window, in pixels on each side.
class ZWindowFrame {
public:
    long top = 0;
    long left = 0;
    long bottom = 0;
    long right = 0;

    // The frame the window has now (none while full screen or before the window manager has
    // framed it).
    static ZWindowFrame of(SDL_Window* window);
    // The frame a titled window will get, asked of the window manager before any window shows:
    // a hidden window requests the estimate that window managers give before mapping. None
    // without a window manager, or when it does not answer.
    static ZWindowFrame expected();
};
