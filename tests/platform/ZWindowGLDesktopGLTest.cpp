#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoggedMessages.h"
#include "TestWindowManager.h"
#include "ZCore.h"
#include "ZMiscTools.h"
#include "ZWindowGL.h"

// The game window among the desktop's other clients, seen from a connection of the test's own:
// what the window manager made of it, and what it asks of the window manager.
namespace {

struct Rect {
    long x = 0, y = 0, width = 0, height = 0;
    long right() const { return x + width; }
    long bottom() const { return y + height; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// How long a wait for an event of the desktop may take before the test fails: far beyond what
// the event takes, well within the time CTest gives the whole test.
constexpr std::chrono::seconds kEventTimeLimit{30};

// The test's connection to the display.
class Desktop {
public:
    Desktop() : display(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (display) XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    std::vector<long> cardinals(Window window, const char* name, Atom type = XA_CARDINAL) const {
        std::vector<long> values;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, atom(name), 0, 1024, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && actual == type && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return values;
    }

    // A window manager is running when the root names its check window and that window names
    // itself; one that has gone may have left the root's property behind.
    bool hasWindowManager() const {
        std::vector<long> check = cardinals(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.empty()) return false;
        XSync(display, False);
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::vector<long> self = cardinals(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        XSync(display, False);
        XSetErrorHandler(previous);
        return !self.empty() && self[0] == check[0];
    }

    // The first work area the window manager announces.
    Rect workArea() const {
        std::vector<long> area = cardinals(root(), "_NET_WORKAREA");
        Rect r;
        if (area.size() >= 4) r = {area[0], area[1], area[2], area[3]};
        return r;
    }

    Rect screen() const {
        return {0, 0, DisplayWidth(display, DefaultScreen(display)),
                DisplayHeight(display, DefaultScreen(display))};
    }

    // Waits, event by event, until the condition holds; events of the windows the test
    // watches (selectInput) wake it. Fails, naming what it waited for, when no event has made
    // the condition hold within the time limit.
    ::testing::AssertionResult waitUntil(const std::function<bool()>& condition, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + kEventTimeLimit;
        XSync(display, False);
        while (!condition()) {
            if (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                continue;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return ::testing::AssertionFailure()
                       << "waited " << kEventTimeLimit.count() << " s for " << what;
            pollfd connection = {ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left.count()));
        }
        return ::testing::AssertionSuccess();
    }

    void watch(Window window, long mask) {
        XSelectInput(display, window, mask);
        XSync(display, False);
    }

    // The outermost window below the root that holds the window: the frame the window manager
    // put around it, or the window itself when it has none.
    Window topLevel(Window window) const {
        for (;;) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == rootReturn || parent == 0) break;
            window = parent;
        }
        return window;
    }

    Rect outerRect(Window window) const {
        XWindowAttributes attributes;
        Rect r;
        if (!XGetWindowAttributes(display, window, &attributes)) return r;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root(), -attributes.border_width,
                              -attributes.border_width, &x, &y, &child);
        return {x, y, attributes.width + 2 * attributes.border_width,
                attributes.height + 2 * attributes.border_width};
    }

    // The window manager handles its requests in order: once it has answered one of the
    // test's, it has handled every request that reached the display before it.
    ::testing::AssertionResult roundTripWithManager() {
        Window probe = XCreateSimpleWindow(display, root(), 0, 0, 1, 1, 0, 0, 0);
        watch(probe, PropertyChangeMask);
        XEvent request = {};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        ::testing::AssertionResult answered =
            waitUntil([&] { return cardinals(probe, "_NET_FRAME_EXTENTS").size() == 4; },
                      "the window manager's answer to a request of the test");
        XDestroyWindow(display, probe);
        XSync(display, False);
        return answered;
    }

    bool isViewable(Window window) const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    Display* display;
};

// Openbox on the test's display (unless a window manager runs there already), and a panel
// along the bottom of the screen that it keeps windows off.
class ManagedDesktop : public Desktop {
public:
    static const long kPanelHeight = 40;

    ManagedDesktop() {
        if (!display) return;
        watch(root(), PropertyChangeMask);
        if (!hasWindowManager() && !startWindowManager()) return;
        addPanel();
        Rect s = screen();
        ready = waitUntil(
            [this, s] {
                Rect area = workArea();
                return area.height > 0 && area.bottom() <= s.height - kPanelHeight;
            },
            "a work area that leaves the panel out");
    }

    ~ManagedDesktop() {
        if (panel) XDestroyWindow(display, panel);
        if (display) XSync(display, False);
    }

    // Whether a window manager runs and keeps windows off the panel.
    ::testing::AssertionResult ready = ::testing::AssertionFailure()
                                       << "no window manager on the display";

private:
    bool startWindowManager() {
        manager = std::make_unique<TestWindowManager>();
        return manager->ready() && hasWindowManager();
    }

    void addPanel() {
        Rect s = screen();
        panel = XCreateSimpleWindow(display, root(), 0, static_cast<int>(s.height - kPanelHeight),
                                    static_cast<unsigned>(s.width), kPanelHeight, 0, 0, 0);
        Atom dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(display, panel, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = {0, 0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, 0, s.width - 1};
        XChangeProperty(display, panel, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
        XChangeProperty(display, panel, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 4);
        XMapWindow(display, panel);
    }

    // Declared before the panel's window: ended after the panel is gone.
    std::unique_ptr<TestWindowManager> manager;
    Window panel = 0;
};

Window xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// Until this returns, what SDL asked of the display may not have reached it.
void syncSDL(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

class ZWindowGLDesktopTest : public ::testing::Test {
protected:
    // Xvfb starts over whenever its last client leaves, refusing connections meanwhile: one
    // connection stays for the life of the process, as the tests' own come and go.
    static void SetUpTestSuite() {
        static Display* keeper = XOpenDisplay(nullptr);
        (void)keeper;
    }
    void TearDown() override {
        closeWindow();
        if (videoSeesTheManager) restartVideo();
    }
    void closeWindow() {
        ZCore::forgetZWindow();
        delete window;
        window = nullptr;
    }
    // SDL looks for a window manager when its video starts, and acts on what it found: the
    // desktop tests start it again when they bring one or take it away.
    void restartVideo() {
        while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoSeesTheManager = !videoSeesTheManager;
    }
    void makeWindow() {
        closeWindow();
        window = static_cast<ZWindowGL*>(ZCore::createZWindow(eRendererOpenGL, false, true));
        window->setFixedAspectRatio(true);
        window->enableFullscreenWindow(true);
    }
    SDL_Window* sdlWindow() { return static_cast<SDL_Window*>(window->getWindowHandle()); }

    ZWindowGL* window = nullptr;
    bool videoSeesTheManager = false;
};

// A window asked for windowed only when it fits the desktop with its frame, as the game asks:
// one that does not goes full screen. A windowed one lies, frame and all, inside the work area.
TEST_F(ZWindowGLDesktopTest, WindowedGameFitsTheWorkAreaWithItsFrame) {
    ManagedDesktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    ASSERT_TRUE(desktop.ready);
    restartVideo();
    Rect area = desktop.workArea();

    long frameTop = 0, frameBottom = 0;
    // The first case learns the frame the window manager gives; the others are set by it.
    struct Case {
        const char* name;
        std::function<long()> height;
        std::function<bool(long height)> fits;
    } cases[] = {
        {"room to spare", [&] { return area.height - 200; }, [](long) { return true; }},
        {"exactly the work area with the frame",
         [&] { return area.height - frameTop - frameBottom; }, [](long) { return true; }},
        {"short of the work area by less than the title bar", [&] { return area.height - 1; },
         [](long) { return false; }},
        {"the game's design height", [] { return 1024L; },
         [&](long height) { return height + frameTop + frameBottom <= area.height; }},
        {"taller than the screen", [&] { return area.height + 100; }, [](long) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long height = c.height();
        makeWindow();
        bool windowed = window->checkWindowedMode(768, height);
        EXPECT_EQ(windowed, c.fits(height)) << "768x" << height << " on " << area;
        ASSERT_TRUE(window->createGameWindow(768, height, 32, windowed, "Bramble test", 0));
        if (!windowed) {
            EXPECT_EQ(window->getDisplayState(), 2);
            continue;
        }
        EXPECT_EQ(window->getDisplayState(), 0);
        Window client = xWindowOf(sdlWindow());
        ASSERT_NE(client, 0u);
        desktop.watch(client, StructureNotifyMask | PropertyChangeMask);
        ASSERT_TRUE(desktop.waitUntil(
            [&] {
                return desktop.isViewable(client) && desktop.topLevel(client) != client &&
                       desktop.cardinals(client, "_NET_FRAME_EXTENTS").size() == 4;
            },
            "the game's window shown in a frame"));
        syncSDL(sdlWindow());
        ASSERT_TRUE(desktop.roundTripWithManager());
        std::vector<long> extents = desktop.cardinals(client, "_NET_FRAME_EXTENTS");
        frameTop = extents[2];
        frameBottom = extents[3];
        EXPECT_GT(frameTop, 0) << "the window manager gives a titled window a title bar";
        Rect frame = desktop.outerRect(desktop.topLevel(client));
        EXPECT_EQ(frame.height, height + extents[2] + extents[3]);
        EXPECT_GE(frame.x, area.x) << frame << " in " << area;
        EXPECT_GE(frame.y, area.y) << frame << " in " << area;
        EXPECT_LE(frame.right(), area.right()) << frame << " in " << area;
        EXPECT_LE(frame.bottom(), area.bottom()) << frame << " in " << area;
    }
}

// Leaving full screen puts the window, frame and all, inside the work area too.
TEST_F(ZWindowGLDesktopTest, LeavingFullScreenPlacesTheFrameInTheWorkArea) {
    ManagedDesktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    ASSERT_TRUE(desktop.ready);
    restartVideo();
    Rect area = desktop.workArea();
    makeWindow();
    long height = area.height - 40;
    ASSERT_TRUE(window->createGameWindow(768, height, 32, false, "Bramble test", 0));
    Window client = xWindowOf(sdlWindow());
    ASSERT_NE(client, 0u);
    desktop.watch(client, StructureNotifyMask | PropertyChangeMask);
    ASSERT_TRUE(
        desktop.waitUntil([&] { return desktop.isViewable(client); }, "the game's window shown"));
    ASSERT_TRUE(window->toggleFullScreen(false));
    EXPECT_EQ(window->getDisplayState(), 0);
    auto framed = [&] {
        std::vector<long> extents = desktop.cardinals(client, "_NET_FRAME_EXTENTS");
        return extents.size() == 4 && extents[2] > 0 &&
               desktop.outerRect(desktop.topLevel(client)).height ==
                   height + extents[2] + extents[3];
    };
    ASSERT_TRUE(desktop.waitUntil(framed, "the windowed game in a frame of its height"));
    syncSDL(sdlWindow());
    ASSERT_TRUE(desktop.roundTripWithManager());
    Rect frame = desktop.outerRect(desktop.topLevel(client));
    EXPECT_GE(frame.y, area.y) << frame << " in " << area;
    EXPECT_LE(frame.bottom(), area.bottom()) << frame << " in " << area;
    EXPECT_GE(frame.x, area.x) << frame << " in " << area;
    EXPECT_LE(frame.right(), area.right()) << frame << " in " << area;
}

// Signalling the user marks a window that lacks the focus as wanting attention, until the user
// comes to it.
TEST_F(ZWindowGLDesktopTest, SignalAsksForAttentionUntilTheWindowHasTheFocus) {
    Desktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    makeWindow();
    ASSERT_TRUE(window->createGameWindow(320, 240, 32, true, "Bramble test", 0));
    Window game = xWindowOf(sdlWindow());
    ASSERT_NE(game, 0u);
    auto urgent = [&] {
        XWMHints* hints = XGetWMHints(desktop.display, game);
        bool set = hints && (hints->flags & XUrgencyHint);
        if (hints) XFree(hints);
        return set;
    };
    // Dispatches the game's events until the condition holds.
    auto pumpUntil = [&](const std::function<bool()>& condition,
                         const char* what) -> ::testing::AssertionResult {
        const auto deadline = std::chrono::steady_clock::now() + kEventTimeLimit;
        SDL_Event event;
        while (!condition()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return ::testing::AssertionFailure()
                       << "waited " << kEventTimeLimit.count() << " s for " << what;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count())))
                window->dispatchEvent(&event);
        }
        return ::testing::AssertionSuccess();
    };
    desktop.watch(game, StructureNotifyMask);
    ASSERT_TRUE(
        desktop.waitUntil([&] { return desktop.isViewable(game); }, "the game's window shown"));
    XSetInputFocus(desktop.display, game, RevertToPointerRoot, CurrentTime);
    XSync(desktop.display, False);
    ASSERT_TRUE(pumpUntil([&] { return window->hasFocus(); }, "the focus on the game"));
    ZMiscTools::signalUser();
    syncSDL(sdlWindow());
    EXPECT_FALSE(urgent()) << "the window has the focus already";

    // Another client of the desktop takes the focus.
    Window other = XCreateSimpleWindow(desktop.display, desktop.root(), 0, 0, 100, 100, 0, 0, 0);
    desktop.watch(other, StructureNotifyMask);
    XMapWindow(desktop.display, other);
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.isViewable(other); },
                                  "the other client's window shown"));
    XSetInputFocus(desktop.display, other, RevertToPointerRoot, CurrentTime);
    XSync(desktop.display, False);
    ASSERT_TRUE(pumpUntil([&] { return !window->hasFocus(); }, "the focus on the other client"));
    ZMiscTools::signalUser();
    syncSDL(sdlWindow());
    EXPECT_TRUE(urgent());

    // The user comes back to the game.
    XSetInputFocus(desktop.display, game, RevertToPointerRoot, CurrentTime);
    XSync(desktop.display, False);
    ASSERT_TRUE(pumpUntil([&] { return window->hasFocus(); }, "the focus back on the game"));
    syncSDL(sdlWindow());
    EXPECT_FALSE(urgent());
    XDestroyWindow(desktop.display, other);
    XSync(desktop.display, False);
}

// Another program's window, made by the test: the game draws over the whole of it from a child
// window of its own, and when the host changes size and tells the game, it draws at the new size.
TEST_F(ZWindowGLDesktopTest, GameDrawsInsideAHostWindowAndFollowsItsSize) {
    Desktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    Window host = XCreateSimpleWindow(desktop.display, desktop.root(), 10, 10, 400, 300, 0, 0,
                                      WhitePixel(desktop.display, DefaultScreen(desktop.display)));
    desktop.watch(host, StructureNotifyMask);
    XMapWindow(desktop.display, host);
    ASSERT_TRUE(
        desktop.waitUntil([&] { return desktop.isViewable(host); }, "the host's window shown"));

    makeWindow();
    // A test that stops early closes the game's window before the host's goes with the
    // connection: the other way round, the game's window would be gone under its feet.
    struct CloseGameFirst {
        std::function<void()> close;
        ~CloseGameFirst() { close(); }
    } closeGameFirst{[this] { closeWindow(); }};
    window->useExistingWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(host)));
    ASSERT_TRUE(window->createGameWindow(400, 300, 32, false, "Bramble test", 0));
    EXPECT_EQ(window->getDisplayState(), 0);
    EXPECT_TRUE(window->hasFocus()) << "a game inside a host never waits for the focus";
    Window surface = xWindowOf(sdlWindow());
    ASSERT_NE(surface, 0u);
    ASSERT_EQ(desktop.topLevel(surface), host);

    // The pointer is read against where the surface is on the screen, wherever the host goes.
    auto screenPosition = [&] {
        window->processEvents();
        syncSDL(sdlWindow());
        window->processEvents();
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdlWindow(), &x, &y);
        return std::pair{x, y};
    };
    EXPECT_EQ(screenPosition(), std::pair(10, 10));
    XMoveWindow(desktop.display, host, 50, 40);
    XSync(desktop.display, False);
    EXPECT_EQ(screenPosition(), std::pair(50, 40));
    EXPECT_TRUE(window->toggleFullScreen(true));
    EXPECT_EQ(window->getDisplayState(), 0) << "the host's window stays the host's";

    // The colour of the host's window at a point, as the display shows it.
    auto shown = [&](int x, int y) {
        syncSDL(sdlWindow());
        XImage* image = XGetImage(desktop.display, host, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
        if (image) XDestroyImage(image);
        return pixel & 0xFFFFFF;
    };
    auto paint = [&](float r, float g, float b) {
        window->setClearColor(r, g, b, 1);
        window->setDefaultWorldView();
        window->setWorldView(0, 0, 0, 1, true);
        window->flipBackBuffer(false, false);
    };
    paint(1, 0, 0);
    for (auto [x, y] : {std::pair{0, 0}, {399, 299}, {200, 150}})
        EXPECT_EQ(shown(x, y), 0xFF0000u) << x << "," << y;

    // A click on the host's window reaches the game: once the display has handed it to SDL's
    // connection, one pump delivers it.
    static std::vector<ZEvent> events;
    events.clear();
    window->setZOZCallBack([](ZEvent* event) {
        events.push_back(*event);
        return true;
    });
    XEvent click = {};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = surface;
    click.xbutton.root = desktop.root();
    click.xbutton.x = 120;
    click.xbutton.y = 80;
    click.xbutton.button = Button1;
    click.xbutton.same_screen = True;
    XSendEvent(desktop.display, surface, False, ButtonPressMask, &click);
    XSync(desktop.display, False);
    syncSDL(sdlWindow());
    window->processEvents();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const ZEvent& e) { return e.type == kZEventMouseDown; }));

    // Not while a render target is drawn into: the target's view would be pulled away.
    window->setRenderTargetActive(true);
    std::vector<std::string> lines = loggedMessages([&] { window->resizeGameWindow(640, 480); });
    window->setRenderTargetActive(false);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "OpenGL: resizeGameWindow called while rendering to target, ERROR"),
              lines.end());
    EXPECT_EQ(window->getWindowWidth(), 400);

    XResizeWindow(desktop.display, host, 500, 360);
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.outerRect(host).width == 500; },
                                  "the host's window 500 wide"));
    window->resizeGameWindow(500, 360);
    EXPECT_EQ(window->getWindowWidth(), 500);
    EXPECT_EQ(window->getWindowHeight(), 360);
    EXPECT_EQ(window->getActualWindowWidth(), 500);
    desktop.watch(surface, StructureNotifyMask);
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.outerRect(surface).height == 360; },
                                  "the game's surface at the host's new height of 360"));
    EXPECT_EQ(desktop.outerRect(surface).width, 500);
    paint(0, 1, 0);
    for (auto [x, y] : {std::pair{0, 0}, {499, 359}, {450, 330}})
        EXPECT_EQ(shown(x, y), 0x00FF00u) << x << "," << y;

    closeWindow();
    EXPECT_TRUE(desktop.isViewable(host)) << "the host's window outlives the game";
    XDestroyWindow(desktop.display, host);
    XSync(desktop.display, False);
}

// A host window id that names no window is refused with a line; nothing else happens.
TEST_F(ZWindowGLDesktopTest, HostWindowThatDoesNotExistIsRefused) {
    Desktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    Window gone = XCreateSimpleWindow(desktop.display, desktop.root(), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(desktop.display, gone);
    XSync(desktop.display, False);
    makeWindow();
    window->useExistingWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(gone)));
    bool made = true;
    std::vector<std::string> lines = loggedMessages(
        [&] { made = window->createGameWindow(400, 300, 32, false, "Bramble test", 0); });
    EXPECT_FALSE(made);
    EXPECT_EQ(window->getWindowHandle(), nullptr);
    char expected[80];
    snprintf(expected, sizeof(expected), "OpenGL: host window 0x%lx does not exist, ERROR", gone);
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

}  // namespace
