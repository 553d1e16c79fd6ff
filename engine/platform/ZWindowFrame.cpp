/*
 * Finds the frame an X11 window manager draws around windows, through SDL and the extended window
 * manager hints. of asks SDL for the borders of an existing window. expected creates a hidden
 * probe window, asks the manager for the frame it would give, and waits up to kAnswerMilliseconds
 * for _NET_FRAME_EXTENTS to appear. It then destroys the probe and drops its queued window events.
 * Off X11, or without listed support, the frame stays all zero.
 */
#include "ZWindowFrame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace {

// A window manager answers an estimate request at once; this only bounds the wait for one that
// claims to support it and never does.
const Uint32 kAnswerMilliseconds = 1000;

bool managerSupports(Display* display, const char* name) {
    // With only_if_exists set, an atom no client has made yet comes back None; no manager can then
    // have listed it, so the answer is false without fetching the property.
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    Atom wanted = XInternAtom(display, name, True);
    if (supported == None || wanted == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !found; i++) found = atoms[i] == wanted;
        }
        XFree(data);
    }
    return found;
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), once the window manager has set it.
bool readExtents(Display* display, Window window, Atom extents, ZWindowFrame& frame) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    // Anything but four 32-bit cardinals counts as not set yet and leaves frame untouched; Xlib
    // hands 32-bit items over as longs, hence the long view.
    bool present = data && type == XA_CARDINAL && format == 32 && count == 4;
    if (present) {
        const long* sides = reinterpret_cast<const long*>(data);
        frame.left = sides[0];
        frame.right = sides[1];
        frame.top = sides[2];
        frame.bottom = sides[3];
    }
    if (data) XFree(data);
    return present;
}

}  // namespace

ZWindowFrame ZWindowFrame::of(SDL_Window* window) {
    ZWindowFrame frame;
    int top = 0, left = 0, bottom = 0, right = 0;
    // A failed query, or a null window, leaves every side at zero.
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        frame.top = top;
        frame.left = left;
        frame.bottom = bottom;
        frame.right = right;
    }
    return frame;
}

ZWindowFrame ZWindowFrame::expected() {
    ZWindowFrame frame;
    SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64,
                                         64, SDL_WINDOW_HIDDEN);
    if (!probe) return frame;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11 &&
        managerSupports(info.info.x11.display, "_NET_REQUEST_FRAME_EXTENTS")) {
        Display* display = info.info.x11.display;
        Window window = info.info.x11.window;
        Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        // The request goes to the root window with the substructure masks, where a manager listens
        // for client messages about the windows it manages.
        XEvent request = {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(display);
        // SDL reads its connection when it pumps: wait for the connection to have something,
        // let SDL take it, look again.
        Uint32 start = SDL_GetTicks();
        while (!readExtents(display, window, extents, frame)) {
            Uint32 waited = SDL_GetTicks() - start;
            if (waited >= kAnswerMilliseconds) break;
            if (!XPending(display)) {
                pollfd connection = {ConnectionNumber(display), POLLIN, 0};
                // The poll sleeps only for what is left of the second: for example 600 ms after
                // 400 ms of waiting.
                poll(&connection, 1, static_cast<int>(kAnswerMilliseconds - waited));
            }
            SDL_PumpEvents();
        }
    }
    // What SDL heard of the probe is nobody's business.
    Uint32 probeId = SDL_GetWindowID(probe);
    SDL_DestroyWindow(probe);
    // The filter returns 0 to drop each queued window event carrying the probe's id and 1 to keep
    // every other event.
    SDL_FilterEvents(
        [](void* id, SDL_Event* event) {
            return event->type == SDL_WINDOWEVENT &&
                           event->window.windowID == *static_cast<Uint32*>(id)
                       ? 0
                       : 1;
        },
        &probeId);
    return frame;
}
