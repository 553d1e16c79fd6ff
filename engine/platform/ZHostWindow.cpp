#include "ZHostWindow.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "ZCore.h"

namespace {

// An id the host gave may be stale: the requests on it are checked instead of ending the process
// in the X library's default error handler.
int g_xError = 0;

int recordError(Display*, XErrorEvent* error) {
    g_xError = error->error_code;
    return 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(m_display, False);
        g_xError = 0;
        m_previous = XSetErrorHandler(recordError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    // Whether every request so far went through.
    bool ok() {
        XSync(m_display, False);
        return g_xError == 0;
    }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

// The events SDL reads from a window of its own making.
const long kInputEvents = FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask |
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | PropertyChangeMask | StructureNotifyMask |
                          KeymapStateMask;

Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

ZHostWindow* ZHostWindow::create(void* hostId, int depthBits, int stencilBits) {
    Window hostWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(hostId));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ZCore::logMessage("OpenGL: no X display for the host window 0x%lx, ERROR", hostWindow);
        return nullptr;
    }
    ZHostWindow* made = new ZHostWindow();
    made->m_display = display;
    made->m_host = hostWindow;

    ErrorTrap trap(display);
    XWindowAttributes host;
    if (!XGetWindowAttributes(display, hostWindow, &host) || !trap.ok()) {
        ZCore::logMessage("OpenGL: host window 0x%lx does not exist, ERROR", hostWindow);
        delete made;
        return nullptr;
    }
    // The host's own visual may have no OpenGL configuration: the child gets one that has.
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_DEPTH_SIZE,
                        depthBits,
                        GLX_STENCIL_SIZE,
                        stencilBits,
                        None};
    XVisualInfo* visual = glXChooseVisual(display, XScreenNumberOfScreen(host.screen), attributes);
    if (!visual) {
        ZCore::logMessage("OpenGL: no OpenGL visual for the host window 0x%lx, ERROR", hostWindow);
        delete made;
        return nullptr;
    }
    XSetWindowAttributes settings = {};
    settings.colormap = XCreateColormap(display, hostWindow, visual->visual, AllocNone);
    settings.background_pixel = 0;
    settings.border_pixel = 0;
    made->m_child =
        XCreateWindow(display, hostWindow, 0, 0, host.width > 0 ? host.width : 1,
                      host.height > 0 ? host.height : 1, 0, visual->depth, InputOutput,
                      visual->visual, CWColormap | CWBackPixel | CWBorderPixel, &settings);
    XFree(visual);
    XMapWindow(display, made->m_child);
    if (!trap.ok()) {
        ZCore::logMessage("OpenGL: couldn't make a window inside host window 0x%lx, ERROR",
                          hostWindow);
        made->m_child = 0;
        delete made;
        return nullptr;
    }

    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    // The click that brings the keys to the game inside its host is the game's too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    made->m_window = SDL_CreateWindowFrom(reinterpret_cast<void*>(made->m_child));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!made->m_window || !SDL_GetWindowWMInfo(made->m_window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        ZCore::logMessage("OpenGL: couldn't draw into host window 0x%lx (%s), ERROR", hostWindow,
                          SDL_GetError());
        delete made;
        return nullptr;
    }
    // SDL reads input only where its own connection asked for it. The child takes the keys as
    // soon as the host is on screen.
    XSelectInput(info.info.x11.display, made->m_child, kInputEvents);
    XFlush(info.info.x11.display);
    if (host.map_state == IsViewable) {
        XSetInputFocus(display, made->m_child, RevertToParent, CurrentTime);
        trap.ok();
    }
    return made;
}

ZHostWindow::~ZHostWindow() {
    SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
    if (m_window) SDL_DestroyWindow(m_window);
    Display* display = asDisplay(m_display);
    if (!display) return;
    if (m_child) {
        ErrorTrap trap(display);
        XDestroyWindow(display, m_child);
        trap.ok();
    }
    XCloseDisplay(display);
}

bool ZHostWindow::fitHost() {
    Display* display = asDisplay(m_display);
    ErrorTrap trap(display);
    XWindowAttributes host;
    if (!XGetWindowAttributes(display, m_host, &host) || !trap.ok()) return false;
    // Not through SDL: it would also move the child to where it believes the child is on the
    // screen.
    XResizeWindow(display, m_child, host.width, host.height);
    return trap.ok();
}

void ZHostWindow::trackPosition() {
    Display* display = asDisplay(m_display);
    ErrorTrap trap(display);
    int x = 0, y = 0;
    Window child = 0;
    Window root = DefaultRootWindow(display);
    bool known = XTranslateCoordinates(display, m_child, root, 0, 0, &x, &y, &child);
    if (!trap.ok() || !known || (m_placed && x == m_screenX && y == m_screenY)) return;
    m_placed = true;
    m_screenX = x;
    m_screenY = y;
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    XEvent moved = {};
    moved.xconfigure.type = ConfigureNotify;
    moved.xconfigure.event = m_child;
    moved.xconfigure.window = m_child;
    moved.xconfigure.x = x;
    moved.xconfigure.y = y;
    moved.xconfigure.width = width;
    moved.xconfigure.height = height;
    XSendEvent(display, m_child, False, StructureNotifyMask, &moved);
    XFlush(display);
}
