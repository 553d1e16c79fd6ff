#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The game's window as a test sees it on the display, from an X connection of its own.

// The game's window among the window's descendants (the window included), found by its title;
// 0 when there is none.
inline Window findGameWindow(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        bool match = strcmp(name, "The Bramble Way") == 0;
        XFree(name);
        if (match) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) found = findGameWindow(display, children[i]);
    if (children) XFree(children);
    return found;
}

// Where the game's 768 x 1024 design lies in a window of the given size: fitted whole, centred,
// letterboxed.
struct DesignPlacement {
    float scale = 1, x = 0, y = 0;

    DesignPlacement(int width, int height)
        : scale(std::min(width / 768.0f, height / 1024.0f)),
          x((width - 768 * scale) / 2),
          y((height - 1024 * scale) / 2) {}
    int windowX(float designX) const { return static_cast<int>(x + designX * scale); }
    int windowY(float designY) const { return static_cast<int>(y + designY * scale); }
};

// Whether two 0xRRGGBB colours are within the tolerance on each channel.
inline bool nearColour(unsigned long a, unsigned long b, long tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        long ca = static_cast<long>((a >> shift) & 0xff),
             cb = static_cast<long>((b >> shift) & 0xff);
        if (std::labs(ca - cb) > tolerance) return false;
    }
    return true;
}
