/*
 * Runs the game's one OpenGL window on SDL. It creates the window and a compatibility context and
 * switches between windowed, full-screen window and full-screen display mode, keeping the game
 * area (m_area) scaled and letterboxed in the display. SDL events become ZEvent records for
 * m_eventCallback after the raw hook m_callback sees them. Each frame ends in flipBackBuffer,
 * which draws the pointer and overlays, swaps, pumps events, waits while unfocused and paces
 * frames. Render targets are framebuffer objects with ZGLContextGL state records; m_mainContext
 * stands for the window's own buffer.
 */
#include "ZWindowGL.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "TazelApplication.h"
#include "TazelApplicationDelegate.h"
#include "TazelKeyCodes.h"
#include "TazelMainThreadQueue.h"
#include "ZCore.h"
#include "ZDisplayConnection.h"
#include "ZDisplayModeSearch.h"
#include "ZFramebufferGL.h"
#include "ZGLContextGL.h"
#include "ZGLExtensions.h"
#include "ZGestureArea.h"
#include "ZHostWindow.h"
#include "ZInput.h"
#include "ZMiscTools.h"
#include "ZScissorBox.h"
#include "ZSetting.h"
#include "ZSysMacOSX.h"
#include "ZTouchTranslator.h"
#include "ZWindowFrame.h"
#include "ZWindowRenderer.h"

namespace {

// The height the renderer flips drawing against.
void setRendererWindowHeight(float height) {
    // Without a registered renderer this does nothing, so the overlays can run before
    // setupRenderer has been called.
    if (ZWindowRenderer* renderer = ZCore::getWindowRenderer()) renderer->setWindowHeight(height);
}

// flipBackBuffer releases the keys numbered 0 through this value after focus returns.
const long kLastPortableKey = 101;

// The default clock of the frame timer: the context argument is ignored and the engine's
// millisecond counter is narrowed to long.
long monotonicMilliseconds(void*) {
    return static_cast<long>(ZMiscTools::getMilliseconds());
}

// The default sleep of the frame timer, in single-millisecond steps, so pacing never oversleeps by
// more than about one step.
void sleepOneMillisecond(void*) {
    SDL_Delay(1);
}

// Adapts SDL's lookup to the plain signature that ZGLExtensions::load takes; names the driver
// lacks come back null.
void* glProcAddress(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// The names of the shared objects mapped now.
std::set<std::string> loadedLibraries() {
    std::set<std::string> names;
    // The callback returns 0 so the walk goes on through every mapped object; the main program,
    // which has an empty name, is left out.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// The GL driver keeps caches in its own globals for the life of the process (its first draw from
// client-side arrays fills one, which the drawn pointer does). At exit SDL closes the display and
// the vendor library unloads the driver with those caches still held: the leak check that runs
// last then finds them unreachable, in a library it can no longer name. The libraries that came
// in with the window and its context stay mapped until the process ends instead.
void keepLibrariesLoaded(const std::set<std::string>& before) {
    // RTLD_NOLOAD opens only objects that are already mapped and RTLD_NODELETE pins them, so the
    // handle needs no keeping or closing. Names present before the window was made are left alone.
    for (const std::string& name : loadedLibraries())
        if (!before.count(name)) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool hasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    size_t length = strlen(name);
    // A plain substring search is not enough, because one extension name can begin another.
    // Searching "GL_ARB_multitexture" in "GL_ARB_multitexture_x GL_ARB_multitexture" fails the end
    // test at the first hit, and the search from at + 1 then finds the whole word.
    for (const char* at = strstr(extensions, name); at; at = strstr(at + 1, name)) {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == 0;
        if (starts && ends) return true;
    }
    return false;
}

// Depth of an SDL pixel format in the sense of the display mode's bits per pixel: a 24-bit
// colour format stored in 32-bit pixels counts as 32.
long formatDepth(Uint32 format) {
    // For example, a format of two bytes per pixel counts as 16 and one of four bytes as 32,
    // whatever its padding.
    return SDL_BYTESPERPIXEL(format) * 8;
}

// The main display's modes; sdlIndices, when given, receives each mode's number in SDL's list.
std::vector<ZDisplayModeSearch::Mode> displayModes(std::vector<int>* sdlIndices = nullptr) {
    std::vector<ZDisplayModeSearch::Mode> modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        ZDisplayModeSearch::Mode entry;
        entry.width = mode.w;
        entry.height = mode.h;
        entry.depth = formatDepth(mode.format);
        // SDL reports 0 when the rate is unknown; such modes are searched as 60 Hz.
        entry.refreshRate = mode.refresh_rate ? mode.refresh_rate : 60;
        // Every mode the display lists is one it can show: all count as preferred.
        entry.flags = ZDisplayModeSearch::kPreferredFlag;
        modes.push_back(entry);
        // Modes that SDL fails to read are skipped, so positions differ from SDL's numbering: if
        // mode 1 fails, entry 1 is SDL's mode 2. setDisplayMode maps back through this list.
        if (sdlIndices) sdlIndices->push_back(i);
    }
    return modes;
}

// The refresh rate of the display the window is on, 60 when it is not known.
long displayRefreshRate(SDL_Window* window) {
    // A failed display lookup gives -1, which the next test turns into the 60 Hz answer.
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return 60;
    return mode.refresh_rate;
}

// The desktop can be asked about before the window exists.
bool videoReady() {
    return ZDisplayConnection::startVideo();
}

TazelApplicationDelegate* appDelegate() {
    return TazelApplication::sharedApplication().getDelegate();
}

// UTF-8 text into UTF-16 code units.
std::vector<uint16_t> utf16Units(const char* text) {
    // Decodes one to four byte sequences by their lead byte and turns code points above the basic
    // plane into surrogate pairs. Broken input is dropped, never stopped at.
    std::vector<uint16_t> units;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        uint32_t code;
        int extra;
        if (*c < 0x80) {
            code = *c;
            extra = 0;
        } else if ((*c & 0xE0) == 0xC0) {
            code = *c & 0x1F;
            extra = 1;
        } else if ((*c & 0xF0) == 0xE0) {
            code = *c & 0x0F;
            extra = 2;
        } else if ((*c & 0xF8) == 0xF0) {
            code = *c & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte, or a lead byte of five or more bytes, is skipped on its
            // own.
            c++;
            continue;
        }
        c++;
        bool valid = true;
        for (int i = 0; i < extra; i++, c++) {
            if ((*c & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*c & 0x3F);
        }
        // The byte that broke the sequence was not consumed, so the next pass reads it as a new
        // lead byte; a NUL there also ends the outer loop.
        if (!valid) continue;
        // Example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and
        // the low unit 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

}  // namespace

ZWindowGL::ZWindowGL(bool depthBuffer, bool stencil)
    : m_depthBuffer(depthBuffer), m_stencil(stencil) {
    m_adapterName[0] = 0;
    m_title[0] = 0;
    // Installs the default clock and sleep from the start, so the timer works before any game
    // clock is set.
    setFrameClock(nullptr, nullptr, nullptr);
}

ZWindowGL::~ZWindowGL() {
    // The renderer's objects live in this window's context; a window that never made one
    // leaves them to the window that did. The text faces' batch goes before the batches do.
    ZWindowRenderer* renderer = ZCore::getWindowRenderer();
    if (m_context && renderer) renderer->releaseTextFaces();
    ZInput::cleanup();
    if (m_context && renderer) renderer->releaseGraphics();
    cleanup();
}

// The second argument is not used; bit 1 of flags asks createGameWindow to refuse a driver without
// render targets.
void ZWindowGL::setRequirements(long minTextureSize, unsigned long, long flags) {
    m_minTextureSize = minTextureSize;
    m_requirementFlags = flags;
}

long ZWindowGL::getDesktopWidth() {
    // Reads display 0 and gives 0 when video cannot start or the query fails.
    if (!videoReady()) return 0;
    SDL_DisplayMode mode;
    return SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.w : 0;
}

long ZWindowGL::getDesktopHeight() {
    if (!videoReady()) return 0;
    SDL_DisplayMode mode;
    return SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.h : 0;
}

long ZWindowGL::getDesktopDisplayFrequency() {
    // In full-screen display mode the display runs the game's mode, so the desktop rate remembered
    // by readDesktopMode is given instead of the current one.
    if (m_displayState == eDisplayState::kFullScreenMode) return m_desktopRefresh;
    SDL_DisplayMode mode;
    if (!videoReady() || SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate == 0)
        return 60;
    return mode.refresh_rate;
}

// Against the desktop less its panels and docks, with the frame a titled window gets.
bool ZWindowGL::checkWindowedMode(long width, long height) {
    SDL_Rect usable;
    if (!videoReady() || SDL_GetDisplayUsableBounds(0, &usable) != 0) return false;
    ZWindowFrame frame = windowedFrame();
    // The side frame is taken off the usable width, and the frame's height is handed over
    // separately, for fitsWindowed to weigh against the usable height.
    return ZGameArea::fitsWindowed(usable.w - frame.left - frame.right, usable.h, width, height,
                                   frame.top + frame.bottom);
}

ZWindowFrame ZWindowGL::windowedFrame() {
    // A live frame is used only when the window is windowed and already framed, since a
    // full-screen or unframed window reports all zeros.
    if (m_window && m_displayState == eDisplayState::kWindowed) {
        ZWindowFrame frame = ZWindowFrame::of(m_window);
        if (frame.top || frame.left || frame.bottom || frame.right) return frame;
    }
    // The estimate creates a probe window and can wait up to a second, so it is asked once per
    // window object and kept.
    if (!m_expectedFrameKnown) {
        m_expectedFrame = ZWindowFrame::expected();
        m_expectedFrameKnown = true;
    }
    return m_expectedFrame;
}

// The window with its frame centred in the desktop's usable area, its title bar kept on it when
// the window is larger; window managers place the frame's corner where the window is asked to be.
void ZWindowGL::windowedPosition(long width, long height, int& x, int& y) {
    x = y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    ZWindowFrame frame = windowedFrame();
    // Example: usable area 0,0 1920x1040, an 800x600 window, frame left and right 1, top 30,
    // bottom 1: x = (1920 - 802) / 2 = 559 and y = (1040 - 631) / 2 = 204. The max with 0 pins a
    // larger window to the area's corner.
    x = usable.x +
        static_cast<int>(std::max(0L, (usable.w - (width + frame.left + frame.right)) / 2));
    y = usable.y +
        static_cast<int>(std::max(0L, (usable.h - (height + frame.top + frame.bottom)) / 2));
}

// SDL moves a window by its client area, taking off the frame it last heard of to ask for the
// frame's corner: handing it that same frame on top makes the corner land where it is meant to.
void ZWindowGL::moveWindowed(long width, long height) {
    int x = 0, y = 0;
    windowedPosition(width, height, x, y);
    // SDL_WINDOWPOS_CENTERED comes back only when the usable bounds are unknown; SDL then centres
    // the window itself and no frame is added.
    if (x != SDL_WINDOWPOS_CENTERED) {
        ZWindowFrame known = ZWindowFrame::of(m_window);
        x += static_cast<int>(known.left);
        y += static_cast<int>(known.top);
    }
    SDL_SetWindowPosition(m_window, x, y);
}

void ZWindowGL::setActualWindowedSize(long width, long height) {
    // Remembered for toggleFullScreen, which fits this size rather than the game size, and for
    // checkWideScreen.
    m_actualWindowedSizeSet = true;
    m_actualWindowedWidth = width;
    m_actualWindowedHeight = height;
}

void ZWindowGL::setTitle(const char* title) {
    // Long titles are cut to the buffer and a null title becomes empty. A host's window keeps its
    // own title, but the text is still kept in case the window is re-created.
    strncpy(m_title, title ? title : "", sizeof(m_title) - 1);
    m_title[sizeof(m_title) - 1] = 0;
    if (hasOwnWindow()) SDL_SetWindowTitle(m_window, m_title);
}

bool ZWindowGL::hasFocus() {
    // A game drawn inside a host view counts as always focused, so it never blocks in
    // waitWhileInactive.
    if (!hasOwnWindow()) return true;
    return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void ZWindowGL::minimize() {
    if (hasOwnWindow()) SDL_MinimizeWindow(m_window);
}

void ZWindowGL::restore() {
    if (hasOwnWindow() && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED))
        SDL_RestoreWindow(m_window);
}

void ZWindowGL::getAdapterName(char* name, long size) {
    if (!name || size <= 0) return;
    // Empty until probeCapabilities has read the renderer's name; the result is always terminated,
    // even when cut.
    strncpy(name, m_adapterName, size - 1);
    name[size - 1] = 0;
}

bool ZWindowGL::getMaxTextureSize(long& width, long& height) {
    // The limit is square, and the answer is always available: 0 before any probe.
    width = height = m_maxTextureSize;
    return true;
}

void ZWindowGL::setMaxFrameRate(long rate) {
    m_timer.setMaxFrameRate(rate);
    // Without a context the rate is only stored; createGameWindow applies it once the context
    // exists.
    if (m_context) applySwapInterval();
}

void ZWindowGL::setFrameClock(ZFrameTimer::ClockFunction now, ZFrameTimer::SleepFunction sleep,
                              void* context) {
    // With a null clock the defaults return, and the given sleep and context are ignored.
    if (now)
        m_timer.setClock(now, sleep, context);
    else
        m_timer.setClock(monotonicMilliseconds, sleepOneMillisecond, nullptr);
}

void ZWindowGL::applySwapInterval() {
    // A negative maximum rate means unlimited, so interval 0; any other rate asks for the
    // display's sync.
    int interval = m_timer.getMaxFrameRate() < 0 ? 0 : 1;
    bool refused = SDL_GL_SetSwapInterval(interval) != 0;
    if (interval == 0) {
        if (refused)
            ZCore::logMessage("OpenGL: swap interval 0 refused (%s), WARNING", SDL_GetError());
        return;
    }
    // Without the display's sync the loop would draw as fast as it can (thousands of frames a
    // second, a core and the display server kept busy): the flip paces to the refresh instead.
    long rate = refused ? displayRefreshRate(m_window) : 0;
    m_timer.setSoftwareSyncRate(rate);
    // The warning is logged once per window object, however often the interval is applied again.
    if (refused && !m_softwareSyncLogged) {
        m_softwareSyncLogged = true;
        ZCore::logMessage("OpenGL: swap interval 1 refused (%s), frames paced to %ld Hz, WARNING",
                          SDL_GetError(), rate);
    }
}

bool ZWindowGL::canDisplayMouse() {
    // The pointer is not drawn while quitting, while a windowed pointer is outside and not held in
    // the game area, or while a modal view is shown.
    if (m_quit) return false;
    if (m_displayState == eDisplayState::kWindowed && m_pointerOutside && !isConfined())
        return false;
    return !ZSysMacOSX::isModalViewDisplayed();
}

void ZWindowGL::enumerateDisplays(ZDisplayCallback callback) {
    if (!callback || !videoReady()) return;
    for (const ZDisplayModeSearch::Mode& mode : displayModes()) {
        // Modes under 16 bits are not offered; the callback returns false to stop the enumeration
        // early.
        if (mode.depth < 16) continue;
        ZDisplay display = {mode.width, mode.height, mode.depth, mode.refreshRate};
        if (!callback(&display)) break;
    }
}

void ZWindowGL::simulateTouchscreen(bool simulate) {
    m_touchSimulation = simulate;
    ZInput::simulateTouchscreen(simulate);
}

// Out of full screen for a moment, whatever room the desktop has: a box must come in front of
// the game, and the next flip goes back to full screen anyway.
void ZWindowGL::forceWindowed() {
    if (!isFullScreenState()) return;
    switchFullScreen(false);
    // flipBackBuffer reads this flag after the next swap and asks for full screen again.
    m_reenterFullScreen = true;
}

void ZWindowGL::handleModalViewDismissal() {
    // Only a full-screen window needs its desktop full screen set again; display mode and windowed
    // states are left as they are.
    if (m_displayState == eDisplayState::kFullScreenWindow && m_window)
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void ZWindowGL::handleOSMinimize() {
    if (isFullScreenState() && hasOwnWindow()) forceWindowed();
}

// ---- Creation, full screen and clean-up ----

void ZWindowGL::readDesktopMode() {
    SDL_DisplayMode mode;
    // When the query fails, the values from the last successful read stay.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    m_desktopWidth = mode.w;
    m_desktopHeight = mode.h;
    m_desktopDepth = formatDepth(mode.format);
    m_desktopRefresh = mode.refresh_rate ? mode.refresh_rate : 60;
}

void ZWindowGL::checkWideScreen(long desktopWidth, long desktopHeight, long& width, long& height) {
    // Forwards the window's state to the game area, which may change width and height in place.
    m_area.checkWideScreen(desktopWidth, desktopHeight, width, height, m_displayState,
                           m_fixedAspectRatio, m_actualWindowedSizeSet, m_actualWindowedWidth,
                           m_actualWindowedHeight);
}

bool ZWindowGL::createGameWindow(long width, long height, long depth, bool windowed,
                                 const char* title, long) {
    // Any earlier window, context and render targets go first, so a second call replaces the
    // window rather than adding one.
    cleanup();

    // A game inside a host view is always in the windowed state; only the full-screen flag and
    // m_fullscreenWindow choose between the two full-screen states.
    bool asWindow = windowed || m_hostView;
    ZCore::logMessage("OpenGL: creating %dx%d game window (%s mode)", static_cast<int>(width),
                      static_cast<int>(height), asWindow ? "windowed" : "fullscreen");
    m_area.reset(width, height);
    m_displayState = asWindow ? eDisplayState::kWindowed
                              : (m_fullscreenWindow ? eDisplayState::kFullScreenWindow
                                                    : eDisplayState::kFullScreenMode);
    m_pointerDissociated = false;
    m_reenterFullScreen = false;
    m_skipOneInactiveWait = false;
    m_hidePointerOnActivation = false;
    setTitle(title);

    // The state, area and title are set before video starts, so a failure still leaves them
    // describing the request.
    if (!videoReady()) return false;
    ZDisplayConnection::watch();
    readDesktopMode();
    int mouseX = 0, mouseY = 0;
    // The pointer is read in desktop coordinates before the window exists; it seeds the input
    // layer at 989.
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    long w = width, h = height;
    // From here the display size w x h may differ from the game size width x height, which
    // m_area.reset has fixed.
    checkWideScreen(m_desktopWidth, m_desktopHeight, w, h);
    m_area.setDisplaySize(w, h);

    // The pixel format: double buffered, the desktop's colour depth, a 16-bit depth buffer
    // when asked for and a stencil buffer when asked for.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A depth of 24 or 32 asks for 8 bits per channel; anything less, for example 16, asks for 5.
    int channel = depth >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, m_depthBuffer ? 16 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, m_stencil ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);

    // The window starts hidden and is shown at 966, only once the context, display mode and
    // current context have all worked.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (m_displayState == eDisplayState::kFullScreenWindow)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    int x = 0, y = 0;
    // Only an own windowed window is placed by the frame estimate; a full-screen window is centred
    // on the desktop.
    if (m_displayState == eDisplayState::kWindowed && !m_hostView) windowedPosition(w, h, x, y);
    if (m_displayState == eDisplayState::kFullScreenWindow) x = y = SDL_WINDOWPOS_CENTERED;
    // The snapshot is taken before the window and context exist, so keepLibrariesLoaded pins only
    // what they bring in.
    std::set<std::string> librariesBefore = loadedLibraries();
    if (m_hostView) {
        // A host window is built around the host's view with the same depth and stencil sizes; the
        // SDL window it holds belongs to it.
        m_hostWindow = ZHostWindow::create(m_hostView, m_depthBuffer ? 16 : 0, m_stencil ? 1 : 0);
        if (!m_hostWindow) return false;
        m_window = m_hostWindow->getWindow();
    } else {
        m_window = SDL_CreateWindow(m_title, x, y, static_cast<int>(w), static_cast<int>(h), flags);
    }
    const char* kind = m_displayState == eDisplayState::kWindowed ? "windowed" : "fullscreen";
    // SDL's reason is the one worth reading: a library it could not load, a visual it did not
    // find, a driver without OpenGL.
    if (!m_window) {
        ZCore::logMessage(
            "OpenGL: couldn't create game window for %d bpp doublebuffer, %s, %s (%s), ERROR",
            static_cast<int>(depth), m_depthBuffer ? "depth buffer" : "no depth buffer", kind,
            SDL_GetError());
        cleanup();
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        ZCore::logMessage("OpenGL: couldn't create context for %d bpp doublebuffer, %s (%s), ERROR",
                          static_cast<int>(depth), kind, SDL_GetError());
        cleanup();
        return false;
    }
    // Pins the driver's libraries only once a context exists, that is, once the driver has been
    // loaded.
    keepLibrariesLoaded(librariesBefore);
    ZCore::logMessage("OpenGL: %s doublebuffer context created", kind);
    // Entry points are looked up with the new context in place; cleanup clears them with it.
    ZGLExtensions::load(glProcAddress);
    // The main context record has no framebuffer: makeGLContextCurrent treats it as the window's
    // own buffer.
    m_mainContext = new (std::nothrow) ZGLContextGL(nullptr, w, h);
    m_currentContext = m_mainContext;
    if (!m_mainContext) {
        ZCore::logMessage("OpenGL: couldn't create context for %d bpp doublebuffer, %s, ERROR",
                          static_cast<int>(depth), kind);
        cleanup();
        return false;
    }

    // When no display mode fits, the game goes on in a window of the requested game size instead
    // of failing.
    if (m_displayState == eDisplayState::kFullScreenMode && !setDisplayMode(w, h, depth)) {
        ZCore::logMessage("OpenGL: failed to switch to fullscreen, continuing in windowed mode");
        m_displayState = eDisplayState::kWindowed;
        m_area.reset(width, height);
        m_area.setDisplaySize(width, height);
        SDL_SetWindowSize(m_window, static_cast<int>(width), static_cast<int>(height));
        moveWindowed(width, height);
    }
    // The context is made current after any mode switch, so that all GL state set below lands in
    // it.
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        ZCore::logMessage("OpenGL: couldn't make the %s context current (%s), ERROR", kind,
                          SDL_GetError());
        cleanup();
        return false;
    }

    if (hasOwnWindow()) {
        SDL_ShowWindow(m_window);
        SDL_RaiseWindow(m_window);
    }
    // Text input is started so that SDL_TEXTINPUT events arrive, which processEvents pairs with
    // their key-down events.
    SDL_StartTextInput();
    m_viewWidth = m_area.getGameWidth();
    m_viewHeight = m_area.getGameHeight();

    setupGLState();
    glClearColor(0, 0, 0, 1);
    // Both buffers of the double-buffered window are cleared and swapped, so the first shown frame
    // is black, not leftover memory.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    flipBackBuffer(true, true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    flipBackBuffer(true, true);

    ZCore::logMessage("OpenGL: game window successfully created, actual size is %dx%d",
                      static_cast<int>(m_area.getActualWidth()),
                      static_cast<int>(m_area.getActualHeight()));
    // Capabilities are probed after the first flips, with the context current, and before the
    // renderer is set up, which relies on them.
    probeCapabilities();

    m_renderTargetActive = false;
    setupRenderer();
    // The captured pointer counts from the bottom of the window, which sits at 0, 0 while the
    // display is captured.
    initializeInput(mouseX, m_area.getDisplayHeight() - mouseY);
    if (m_pointerDissociated) ZInput::updateCapturedMouse(0, 0);
    ZMiscTools::setZWindow(this);
    ZGestureArea::setup(this);

    // The requirement is checked after the capabilities have been logged, so the log shows why; a
    // failure tears the whole window down.
    if (m_maxTextureSize < m_minTextureSize) {
        ZCore::logMessage("OpenGL: minimum requirement of %dx%d textures not met, ERROR",
                          static_cast<int>(m_minTextureSize), static_cast<int>(m_minTextureSize));
        cleanup();
        return false;
    }
    if (m_requirementFlags & 1) {
        ZWindowRenderer* renderer = ZCore::getWindowRenderer();
        // A 256 by 256 target is a test only; any failure, or no renderer at all, counts as
        // missing support.
        bool made = renderer && renderer->canMakeRenderTarget(256, 256);
        if (!made) {
            ZCore::logMessage("OpenGL: render target test failed");
            ZCore::logMessage(
                "OpenGL: minimum requirement of render targets support not met, ERROR");
            cleanup();
            return false;
        }
    }

    applySwapInterval();
    if (m_depthBuffer) {
        GLint bits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
        ZCore::logMessage("OpenGL: %d depth buffer bits", static_cast<int>(bits));
    }
    if (m_stencil) {
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        ZCore::logMessage("OpenGL: %d stencil buffer bits", static_cast<int>(bits));
    }
    // The frame timer restarts so that the creation time is not counted as the first frame's
    // interval.
    resetFrameTime();
    processEvents();
    return true;
}

void ZWindowGL::setupGLState() {
    resetFixedFunctionState();
    applyGameAreaViewport(true);
}

// Smooth shading, no depth test, culling, lighting or texture-coordinate generation, and the
// orthographic projection over the game size.
void ZWindowGL::resetFixedFunctionState() {
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom-up y over the game size; the renderer flips its top-down coordinates against the
    // window height.
    glOrtho(0, m_area.getGameWidth(), 0, m_area.getGameHeight(), 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ZWindowGL::applyGameAreaViewport(bool scissorWhenScaled) {
    // The viewport covers the letterboxed game area within the display: offset by the bars and
    // sized to the scaled area.
    glViewport(static_cast<GLint>(m_area.getXOffset()), static_cast<GLint>(m_area.getYOffset()),
               static_cast<GLsizei>(m_area.getActualWidth()),
               static_cast<GLsizei>(m_area.getActualHeight()));
    applyGameAreaScissor(scissorWhenScaled);
}

void ZWindowGL::applyGameAreaScissor(bool whenScaled) {
    // An unscaled area fills the window, so no scissor is needed; a scaled one keeps drawing out
    // of the bars.
    if (whenScaled && m_area.isScaled()) {
        glScissor(static_cast<GLint>(m_area.getXOffset()), static_cast<GLint>(m_area.getYOffset()),
                  static_cast<GLsizei>(m_area.getActualWidth()),
                  static_cast<GLsizei>(m_area.getActualHeight()));
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void ZWindowGL::probeCapabilities() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // strtod reads the leading major.minor number, for example 2.1 from "2.1.0 vendor text"; an
    // unreadable or missing version counts as 1.0.
    double number = version ? strtod(version, nullptr) : 0;
    if (number <= 0) number = 1.0;
    ZCore::logMessage("OpenGL: system supports version %g", number);

    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    strncpy(m_adapterName, renderer ? renderer : "", sizeof(m_adapterName) - 1);
    m_adapterName[sizeof(m_adapterName) - 1] = 0;
    ZCore::logMessage("OpenGL: display adapter is '%s' '%s'", vendor ? vendor : "", m_adapterName);

    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // A driver that reports nothing is taken to allow 1024 pixels.
    m_maxTextureSize = maxTexture > 0 ? maxTexture : 1024;
    ZCore::logMessage("OpenGL: display adapter supports %dx%d textures",
                      static_cast<int>(m_maxTextureSize), static_cast<int>(m_maxTextureSize));
    // Starts at 8, so a query that writes nothing leaves that count; set3dLight refuses indices at
    // or past it.
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    m_maxLights = maxLights;

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The drivers report their memory through one of two extensions, in kilobytes or megabytes.
    m_videoMemoryKB = 0;
    if (hasExtension(extensions, "GL_NVX_gpu_memory_info")) {
        GLint kilobytes = 0;
        glGetIntegerv(0x9048, &kilobytes);  // total available memory
        m_videoMemoryKB = kilobytes;
    } else {
        typedef int (*QueryRenderer)(int attribute, unsigned int* value);
        QueryRenderer query = reinterpret_cast<QueryRenderer>(
            SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int megabytes = 0;
        // The renderer query, looked up by name at run time, is used only when present; its answer
        // in megabytes is kept as kilobytes.
        if (query && query(0x8187, &megabytes))
            m_videoMemoryKB = static_cast<long>(megabytes) * 1024;
    }
    // Rounded up to whole megabytes: 1536 KB is logged as 2 MB.
    ZCore::logMessage("OpenGL: %d MB of VRAM detected",
                      static_cast<int>((m_videoMemoryKB + 1023) / 1024));

    m_rectangleTextures = hasExtension(extensions, "GL_NV_texture_rectangle") ||
                          hasExtension(extensions, "GL_EXT_texture_rectangle");
    m_multitexturing = hasExtension(extensions, "GL_ARB_multitexture");
    // m_edgeClamp records which way edge clamping came: 1 for the SGIS extension, 2 for GL 1.2 or
    // the EXT extension, 0 without it.
    if (hasExtension(extensions, "GL_SGIS_texture_edge_clamp"))
        m_edgeClamp = 1;
    else if (number >= 1.2 || hasExtension(extensions, "GL_EXT_texture_edge_clamp"))
        m_edgeClamp = 2;
    else
        m_edgeClamp = 0;
    // A feature counts only when its entry points came too.
    m_multitexturing =
        m_multitexturing && ZGLExtensions::activeTexture && ZGLExtensions::clientActiveTexture;
    m_vertexBufferObjects = hasExtension(extensions, "GL_ARB_vertex_buffer_object") &&
                            ZGLExtensions::genBuffers && ZGLExtensions::deleteBuffers &&
                            ZGLExtensions::bindBuffer && ZGLExtensions::bufferData;
    // The shaders are ARB fragment programs: that extension, not the shading language, says
    // whether they run.
    m_pixelShaders = hasExtension(extensions, "GL_ARB_fragment_program") &&
                     ZGLExtensions::genPrograms && ZGLExtensions::deletePrograms &&
                     ZGLExtensions::bindProgram && ZGLExtensions::programString &&
                     ZGLExtensions::programLocalParameter4f && ZGLExtensions::getProgramiv;

    auto supported = [](bool flag) { return flag ? "supported" : "NOT supported"; };
    ZCore::logMessage("OpenGL: non-square textures are %s", supported(m_rectangleTextures));
    ZCore::logMessage("OpenGL: multitexturing is %s", supported(m_multitexturing));
    ZCore::logMessage("OpenGL: clamp to edge is %s", supported(m_edgeClamp != 0));
    ZCore::logMessage("OpenGL: VBOs are %s", supported(m_vertexBufferObjects));
    ZCore::logMessage("OpenGL: pixel shaders are %s", supported(m_pixelShaders));
    // The full extension list is logged only when a feature is missing, to show what the driver
    // does offer.
    if (!m_rectangleTextures || !m_multitexturing || !m_edgeClamp || !m_pixelShaders)
        ZCore::logMessage("OpenGL: gl extensions: %s", extensions ? extensions : "");
    // Fragment programs stay off until a shader turns them on.
    if (m_pixelShaders) glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void ZWindowGL::initializeInput(long mouseX, long mouseY) {
    // Game pixels per display pixel: a game 800 wide shown 1200 wide gives 0.667. A zero-sized
    // area gives 1, avoiding a division by zero.
    float scaleX = m_area.getActualWidth()
                       ? static_cast<float>(m_area.getGameWidth()) / m_area.getActualWidth()
                       : 1.0f;
    float scaleY = m_area.getActualHeight()
                       ? static_cast<float>(m_area.getGameHeight()) / m_area.getActualHeight()
                       : 1.0f;
    // The pointer is read through the SDL window in every state; while the display is captured
    // the input layer reads its own captured position anyway.
    ZInput::initialize(this, m_window, nullptr, m_area.getXOffset(), m_area.getYOffset(), scaleX,
                       scaleY, m_pointerDissociated, mouseX, mouseY);
}

bool ZWindowGL::setDisplayMode(long width, long height, long depth) {
    std::vector<int> sdlIndices;
    std::vector<ZDisplayModeSearch::Mode> modes = displayModes(&sdlIndices);
    // The search runs on the filtered list; sdlIndices turns its answer back into SDL's numbering.
    long found = ZDisplayModeSearch::find(modes, width, height, depth);
    if (found < 0) {
        ZCore::logMessage("OpenGL: no suitable mode found for %dx%dx%d, ERROR",
                          static_cast<int>(width), static_cast<int>(height),
                          static_cast<int>(depth));
        return false;
    }
    SDL_DisplayMode mode;
    SDL_GetDisplayMode(0, sdlIndices[found], &mode);
    int result = SDL_SetWindowDisplayMode(m_window, &mode);
    // The mode is set first and full screen entered only if that worked; either failure returns
    // the window to windowed before reporting false.
    if (result == 0) result = SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    if (result != 0) {
        ZCore::logMessage("OpenGL: CGDisplaySwitchToMode for %dx%dx%d returned %d, ERROR",
                          static_cast<int>(width), static_cast<int>(height),
                          static_cast<int>(depth), result);
        SDL_SetWindowFullscreen(m_window, 0);
        return false;
    }
    if (m_displayState == eDisplayState::kFullScreenMode) {
        // The display belongs to the game: the pointer moves by relative motion from the centre.
        SDL_SetRelativeMouseMode(SDL_TRUE);
        SDL_WarpMouseInWindow(m_window, static_cast<int>(width / 2), static_cast<int>(height / 2));
        m_pointerDissociated = true;
        // The warp to the centre produces a motion event of its own, which dispatchEvent drops
        // instead of moving the captured pointer.
        m_skipFirstCapturedMove = true;
    }
    ZCore::logMessage("OpenGL: switched to %dx%dx%d", static_cast<int>(width),
                      static_cast<int>(height), static_cast<int>(depth));
    return true;
}

void ZWindowGL::restoreDisplayMode() {
    if (m_pointerDissociated) {
        // The system pointer reappears where the game's captured pointer was.
        SDL_SetRelativeMouseMode(SDL_FALSE);
        m_pointerDissociated = false;
        long x = ZInput::getCapturedMouseX();
        // The captured pointer counts from the bottom and SDL counts from the top: with a display
        // 768 high, a captured y of 100 warps to 668.
        long y = m_area.getDisplayHeight() - ZInput::getCapturedMouseY();
        if (m_window) SDL_WarpMouseInWindow(m_window, static_cast<int>(x), static_cast<int>(y));
    }
    if (m_window) SDL_SetWindowFullscreen(m_window, 0);
    ZCore::logMessage("OpenGL: switched back to windowed mode");
    SDL_ShowCursor(SDL_ENABLE);
}

// A window that does not fit the work area would leave part of the game off the screen, out of
// reach: the game stays full screen, by the rule the start goes by.
bool ZWindowGL::toggleFullScreen(bool fullScreen) {
    if (!fullScreen && isFullScreenState() && hasOwnWindow()) {
        // Leaving full screen returns to the remembered windowed size when one was set, else to
        // the game size, and that size must fit.
        long w = m_actualWindowedSizeSet ? m_actualWindowedWidth : m_area.getGameWidth();
        long h = m_actualWindowedSizeSet ? m_actualWindowedHeight : m_area.getGameHeight();
        if (!checkWindowedMode(w, h)) {
            SDL_Rect usable = {0, 0, 0, 0};
            SDL_GetDisplayUsableBounds(0, &usable);
            ZCore::logMessage(
                "OpenGL: a %dx%d window does not fit the work area of %dx%d, staying in "
                "fullscreen, WARNING",
                static_cast<int>(w), static_cast<int>(h), usable.w, usable.h);
            return false;
        }
    }
    return switchFullScreen(fullScreen);
}

bool ZWindowGL::switchFullScreen(bool fullScreen) {
    // Asking for the state already held does nothing: full screen while in either full-screen
    // state, or windowed while windowed. A host view never leaves the windowed state.
    if (fullScreen && isFullScreenState()) return true;
    if ((!fullScreen || !hasOwnWindow()) && m_displayState == eDisplayState::kWindowed) return true;

    // The pointer is kept in game coordinates, so it can be put back where it was once the input
    // layer has been set up again.
    long mouseX = ZInput::getRealMouseX(), mouseY = ZInput::getRealMouseY();
    long w = m_area.getGameWidth(), h = m_area.getGameHeight();
    eDisplayState previous = m_displayState;
    // The window's own framebuffer is what changes size.
    if (m_mainContext) makeGLContextCurrent(m_mainContext);
    if (fullScreen) {
        // m_fullscreenWindow chooses a desktop-sized full-screen window over a display mode
        // switch; a host view would only get the mode switch.
        m_displayState = m_fullscreenWindow && !m_hostView ? eDisplayState::kFullScreenWindow
                                                           : eDisplayState::kFullScreenMode;
        m_area.reset(w, h);
        readDesktopMode();
        checkWideScreen(m_desktopWidth, m_desktopHeight, w, h);
        if (m_displayState == eDisplayState::kFullScreenWindow) {
            SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            ZCore::logMessage("OpenGL: toggled to fullscreen window, %dx%dx%d", static_cast<int>(w),
                              static_cast<int>(h), static_cast<int>(m_desktopDepth));
        } else if (setDisplayMode(w, h, m_desktopDepth)) {
            ZCore::logMessage("OpenGL: toggled to fullscreen mode, %dx%dx%d", static_cast<int>(w),
                              static_cast<int>(h), static_cast<int>(m_desktopDepth));
        } else {
            ZCore::logMessage(
                "OpenGL: failed to switch to fullscreen, continuing in windowed mode");
            // The failed switch falls back to windowed at the game size, and the area is reset to
            // match.
            m_displayState = eDisplayState::kWindowed;
            w = m_area.getGameWidth();
            h = m_area.getGameHeight();
            m_area.reset(w, h);
        }
        m_area.setDisplaySize(w, h);
        applyGameAreaViewport(true);
    } else {
        m_displayState = eDisplayState::kWindowed;
        m_area.reset(w, h);
        m_area.setDisplaySize(w, h);
        checkWideScreen(m_desktopWidth, m_desktopHeight, w, h);
        if (previous == eDisplayState::kFullScreenWindow) {
            SDL_SetWindowFullscreen(m_window, 0);
            // The full-screen window was created borderless, so the border and title are put back
            // on leaving it.
            SDL_SetWindowBordered(m_window, SDL_TRUE);
            SDL_SetWindowTitle(m_window, m_title);
        } else if (previous == eDisplayState::kFullScreenMode) {
            restoreDisplayMode();
        }
        // The size and place are set after leaving full screen; set while still full screen, they
        // would apply to the full-screen window.
        SDL_SetWindowSize(m_window, static_cast<int>(w), static_cast<int>(h));
        moveWindowed(w, h);
        applyGameAreaViewport(false);
        if (previous == eDisplayState::kFullScreenWindow) SDL_RaiseWindow(m_window);
    }

    m_viewWidth = m_area.getGameWidth();
    m_viewHeight = m_area.getGameHeight();
    m_renderTargetActive = false;
    setupRenderer();
    initializeInput(0, 0);
    ZInput::mousePointerTo(mouseX, mouseY);
    ZMiscTools::setZWindow(this);
    ZGestureArea::setup(this);
    // A windowed switch that leaves the pointer inside the game area, while focused and with no
    // focus reset pending, counts the pointer as inside again.
    if (m_displayState == eDisplayState::kWindowed && mouseX >= 0 && mouseY >= 0 &&
        mouseX < m_area.getGameWidth() && mouseY < m_area.getGameHeight() && m_pointerOutside &&
        !m_resetAfterFocus && hasFocus()) {
        if (ZInput::isMousePointerHidden()) ZInput::setMousePointerHiddenState(true);
        m_pointerOutside = false;
    }

    // Scissoring is off so the clear also blackens the bars; one swap and a second clear leave
    // both buffers black.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    flipBackBuffer(true, true);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_area.isScaled()) applyGameAreaViewport(true);
    applySwapInterval();
    resetFrameTime();
    processEvents();
    return true;
}

// The host changed its window: the game draws at the new size over the whole of it.
void ZWindowGL::resizeGameWindow(long width, long height) {
    // Only a game in a host window follows the host's size, and only once a context exists.
    if (!m_hostWindow || !m_context) return;
    if (m_renderTargetActive) {
        ZCore::logMessage("OpenGL: resizeGameWindow called while rendering to target, ERROR");
        return;
    }
    m_area.reset(width, height);
    m_area.setDisplaySize(width, height);
    m_viewWidth = width;
    m_viewHeight = height;
    // The host view is fitted first, then the main context and the GL context are made current
    // again before any state is set.
    m_hostWindow->fitHost();
    if (m_mainContext) makeGLContextCurrent(m_mainContext);
    SDL_GL_MakeCurrent(m_window, m_context);
    setupRenderer();
    applyGameAreaViewport(false);
    setWorldView(0, 0, 0, 1, false);
}

void ZWindowGL::cleanup() {
    // Remembered before anything is torn down, so the clean-up is logged only when there was a
    // window.
    bool hadWindow = m_window != nullptr;
    // Programs are deleted while their context still exists.
    if (m_context && ZCore::getWindowRenderer()) ZCore::getWindowRenderer()->releaseShaders();
    // Render targets are deleted while the GL context still exists, because their framebuffers and
    // textures live in it.
    destroyRenderContexts();
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
        // The entry points belong to the deleted context; a later context loads them again.
        ZGLExtensions::clear();
    }
    // The display mode is restored before the window goes, since restoreDisplayMode warps the
    // pointer into that window.
    if (m_displayState == eDisplayState::kFullScreenMode && m_window) restoreDisplayMode();
    if (m_window) {
        SDL_StopTextInput();
        // A host window owns its SDL window and destroys it itself.
        if (m_hostWindow)
            delete m_hostWindow;
        else
            SDL_DestroyWindow(m_window);
        m_hostWindow = nullptr;
        m_window = nullptr;
    }
    if (hadWindow) {
        ZCore::logMessage("OpenGL: cleaned up");
        // ZMiscTools stops pointing at a window that no longer exists.
        ZMiscTools::setZWindow(nullptr);
    }
}

// ---- View ----

void ZWindowGL::setWorldView(float dx, float dy, float angle, float zoom, bool clear) {
    if (!m_context) return;
    // The clip box was computed for the old view, so it is dropped before the view changes.
    if (m_clipEnabled) setClipRect(false, 0, 0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A render target is drawn top-down, so its projection runs y from the top; the window's runs
    // from the bottom.
    if (m_renderTargetActive)
        glOrtho(0, m_viewWidth, m_viewHeight, 0, 0, 1);
    else
        glOrtho(0, m_viewWidth, 0, m_viewHeight, 0, 1);
    if (clear) {
        glClearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
        // A render target's buffers are its own; a host's window may be drawn by the host.
        bool ownBuffers = !m_renderTargetActive && hasOwnWindow();
        // While no depth or stencil has been written since the last full clear, clearing colour
        // alone is enough. beginStencil, begin3d and setupRenderer mark the buffers dirty again.
        if (ownBuffers && !m_depthStencilWritten) {
            glClear(GL_COLOR_BUFFER_BIT);
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            if (ownBuffers) m_depthStencilWritten = false;
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Rotation and zoom pivot on the game area's centre, using integer halves: 801 wide pivots at
    // 400. The first and last shifts place the game's bottom-up area in the target's top-down
    // space.
    if (m_renderTargetActive) {
        long gameWidth = m_area.getGameWidth(), gameHeight = m_area.getGameHeight();
        glTranslatef(0, static_cast<float>(m_viewHeight - gameHeight), 0);
        glTranslatef(dx, dy, 0);
        glTranslatef(static_cast<float>(gameWidth / 2), static_cast<float>(gameHeight / 2), 0);
        glRotatef(angle, 0, 0, 1);
        glScalef(zoom, zoom, 1);
        glTranslatef(-static_cast<float>(gameWidth / 2), -static_cast<float>(gameHeight / 2), 0);
        glTranslatef(0, static_cast<float>(gameHeight), 0);
    } else {
        // The window pivots on the view's centre, with dx and dy shifting the whole view before it
        // is rotated and zoomed.
        glTranslatef(static_cast<float>(m_viewWidth / 2) + dx,
                     static_cast<float>(m_viewHeight / 2) + dy, 0);
        glRotatef(angle, 0, 0, 1);
        glScalef(zoom, zoom, 1);
        glTranslatef(-static_cast<float>(m_viewWidth / 2), -static_cast<float>(m_viewHeight / 2),
                     0);
    }
}

// ---- Events ----

// Inside a host window too: the surface there is SDL's and reads the host's pointer and keys.
void ZWindowGL::processEvents() {
    if (!m_window) return;
    // The host window's position is read before the events, so pointer events are mapped against
    // where it is now.
    if (m_hostWindow) m_hostWindow->trackPosition();
    SDL_Event event;
    while (!m_quit && SDL_PollEvent(&event)) {
        // A key's text arrives as its own event right after the key; the game sees the text
        // first, then the key.
        if (event.type == SDL_KEYDOWN) {
            SDL_Event next;
            // The next event is peeked and taken only when it is the key's text; any other event
            // stays queued for the loop.
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT && SDL_PollEvent(&next)) {
                // The text event carries the key and modifiers of the key that made it, through
                // these members read by dispatchEvent.
                m_textKey = TazelKeyCodes::virtualKeyFromScancode(event.key.keysym.scancode);
                m_textModifiers =
                    TazelKeyCodes::modifierFlags(static_cast<SDL_Keymod>(event.key.keysym.mod));
                dispatchEvent(&next);
                // Cleared right away, so text arriving without a key, such as from an input
                // method, carries no key.
                m_textKey = 0;
                m_textModifiers = 0;
            }
        }
        dispatchEvent(&event);
    }
    // Results of other threads whose wake-up did not make it into the event queue.
    if (!m_quit) TazelMainThreadQueue::runQueued();
}

bool ZWindowGL::isConfined() {
    // Only an own, focused, full-screen window with a fixed aspect ratio holds the pointer inside
    // the game area.
    return m_displayState == eDisplayState::kFullScreenWindow && m_fixedAspectRatio &&
           hasOwnWindow() && hasFocus();
}

void ZWindowGL::confinePointer() {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    int left = static_cast<int>(m_area.getXOffset());
    int top = static_cast<int>(m_area.getYOffset());
    int right = left + static_cast<int>(m_area.getActualWidth()) - 1;
    int bottom = top + static_cast<int>(m_area.getActualHeight()) - 1;
    // Example: xOffset 240 and an actual width 1440 allow x from 240 to 1679; a pointer at 100 is
    // warped to 240.
    int cx = std::min(std::max(x, left), right), cy = std::min(std::max(y, top), bottom);
    bool wasOutside = cx != x || cy != y;
    if (wasOutside) SDL_WarpMouseInWindow(m_window, cx, cy);
    // A held pointer is drawn by the game again, so the system pointer is hidden.
    if (m_softPointer && m_pointerOutside) {
        ZInput::setMousePointerHiddenState(true);
        m_pointerOutside = false;
    }
}

void ZWindowGL::handleWindowEvent(const SDL_Event& event) {
    // An application delegate takes each window event when there is one; otherwise ZCore handles
    // quit, focus and minimising itself.
    TazelApplicationDelegate* delegate = appDelegate();
    if (event.type == SDL_QUIT) {
        if (delegate)
            delegate->applicationShouldTerminate();
        else
            ZCore::handleOSQuit();
        return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (delegate)
                delegate->windowShouldClose();
            else
                ZCore::handleOSQuit();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (delegate)
                delegate->applicationDidBecomeActive();
            else
                ZCore::handleOSFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (delegate)
                delegate->applicationWillResignActive();
            else
                ZCore::handleOSFocus(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (delegate)
                delegate->windowWillMiniaturize();
            else
                ZCore::handleOSMinimize();
            break;
        case SDL_WINDOWEVENT_ENTER:
            // In full-screen display mode the pointer is captured, so entering means nothing
            // there; while a focus reset is pending the state is left for the flip.
            if (m_displayState != eDisplayState::kFullScreenMode && !m_resetAfterFocus &&
                hasFocus()) {
                if (ZInput::isMousePointerHidden()) ZInput::setMousePointerHiddenState(true);
                m_pointerOutside = false;
            }
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // Leaving shows the system pointer again unless the pointer is held in the game area.
            if (ZInput::isSystemPointerHidden() && !isConfined())
                ZInput::setMousePointerHiddenState(false);
            m_pointerOutside = true;
            break;
        default:
            break;
    }
}

bool ZWindowGL::dispatchEvent(void* sdlEvent) {
    const SDL_Event& event = *static_cast<SDL_Event*>(sdlEvent);

    // Another thread's result is waiting (an HTTP answer): it is the engine's, not the game's.
    if (TazelMainThreadQueue::isWakeEvent(sdlEvent)) {
        TazelMainThreadQueue::runQueued();
        return false;
    }
    // Joysticks come and go whatever the window shows, modal views included.
    if (event.type == SDL_JOYDEVICEADDED) ZInput::deviceMatchCallback(event.jdevice.which);
    if (event.type == SDL_JOYDEVICEREMOVED) ZInput::deviceTerminateCallback(event.jdevice.which);

    // While a modal view is shown, events are swallowed after the joystick bookkeeping, and the
    // system pointer is shown when the game draws its own.
    if (ZSysMacOSX::isModalViewDisplayed()) {
        if (m_softPointer && ZInput::isSystemPointerHidden())
            ZInput::setMousePointerHiddenState(false);
        return true;
    }
    if (m_displayState == eDisplayState::kFullScreenWindow && m_fixedAspectRatio &&
        hasOwnWindow()) {
        if (isConfined())
            confinePointer();
        else if (ZInput::isSystemPointerHidden() && m_pointerOutside)
            ZInput::setMousePointerHiddenState(false);
    }
    // The raw hook sees every event that reaches this point, before any translation and whatever
    // its type.
    if (m_callback) m_callback(sdlEvent);

    if (m_pointerDissociated && event.type == SDL_MOUSEMOTION) {
        if (m_skipFirstCapturedMove)
            m_skipFirstCapturedMove = false;
        else
            ZInput::updateCapturedMouse(event.motion.xrel, event.motion.yrel);
    }

    ZEvent record;
    // Zeroed so that type 0 means nothing to deliver; events that produce no record end there.
    memset(&record, 0, sizeof(record));
    if (m_window) {
        record.x = ZInput::getRealMouseX();
        record.y = ZInput::getRealMouseY();
    }

    bool keyEvent = false;
    bool commandHeld = false;
    long clicks = 0;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            long button = 0;
            // Other buttons, such as the extra side buttons, map to 0 and produce no event.
            if (event.button.button == SDL_BUTTON_LEFT)
                button = 1;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                button = 2;
            else if (event.button.button == SDL_BUTTON_MIDDLE)
                button = 3;
            if (!button) break;
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            record.type = down ? kZEventMouseDown : kZEventMouseUp;
            record.button = button;
            clicks = event.button.clicks;
            ZInput::setMouseButton(button, down);
            break;
        }
        case SDL_MOUSEMOTION:
            record.type = kZEventMouseMove;
            break;
        case SDL_TEXTINPUT: {
            // Each UTF-16 unit goes out as a unicode event, and units under 256 also as a Latin
            // character. "é" gives one unicode event 0xE9 and a character 0xE9; a character above
            // the basic plane gives two surrogate unicode events and no character.
            ZEvent character = record;
            character.virtualKey = m_textKey;
            character.modifiers = m_textModifiers;
            for (uint16_t unit : utf16Units(event.text.text)) {
                ZEvent unicode = character;
                unicode.type = kZEventUnicodeChar;
                unicode.unicode = unit;
                if (m_eventCallback) m_eventCallback(&unicode);
                if (unit < 256) {
                    ZEvent latin = character;
                    latin.type = kZEventChar;
                    latin.character = static_cast<uint8_t>(unit);
                    if (m_eventCallback) m_eventCallback(&latin);
                }
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = event.type == SDL_KEYDOWN;
            keyEvent = true;
            // Whether the command (GUI) key is held becomes the answer of a key event.
            commandHeld = (event.key.keysym.mod & KMOD_GUI) != 0;
            record.type = down ? kZEventKeyDown : kZEventKeyUp;
            record.virtualKey = TazelKeyCodes::virtualKeyFromScancode(event.key.keysym.scancode);
            // The portable key comes from the virtual key and is what ZInput's key state is kept
            // under.
            record.key = static_cast<int32_t>(ZInput::getZOZKey(record.virtualKey));
            record.modifiers =
                TazelKeyCodes::modifierFlags(static_cast<SDL_Keymod>(event.key.keysym.mod));
            ZInput::setKeyState(record.key, down);
            break;
        }
        case SDL_MOUSEWHEEL: {
            float delta = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            // Clamped before it is narrowed, so a fast scroll never turns into the other way.
            double value = std::trunc(static_cast<double>(delta) * 1000.0);
            value = std::min(std::max(value, static_cast<double>(SHRT_MIN)),
                             static_cast<double>(SHRT_MAX));
            record.type = kZEventMouseWheel;
            record.wheel = static_cast<int16_t>(value);
            ZInput::setMouseWheelValue(record.wheel);
            break;
        }
        case SDL_QUIT:
        case SDL_WINDOWEVENT:
            // Quit and window events are handled here and leave the record empty, so nothing is
            // delivered for them.
            handleWindowEvent(event);
            break;
        default:
            break;
    }

    if (record.type != 0) deliverEvent(record, clicks);
    // Non-key events answer true; key events answer whether the command key was held.
    return keyEvent ? commandHeld : true;
}

// Touch simulation turns the mouse into touches, the gestures come before the event they grow
// from, and the mouse events matching a touch follow it unless the game refused the touch.
void ZWindowGL::deliverEvent(ZEvent& record, long clicks) {
    if (m_touchSimulation) {
        // Under simulation the record may turn into a touch, or be emptied to type 0 so the game
        // gets nothing.
        convertToTouchEvent(&record, m_eventCallback);
        if (record.type == kZEventTouch)
            ZInput::processSimTouchDown(record.touchX, record.touchY, record.touchPhase);
    }
    bool accepted = true;
    if (record.type != 0) {
        ZGestureArea::generateGestureEvents(&record, m_eventCallback, false);
        if (m_eventCallback) accepted = m_eventCallback(&record);
    }
    // Only even click counts make a double click, after the mouse-down itself: clicks 2 and 4 do,
    // a triple click's 3 does not.
    if (record.type == kZEventMouseDown && clicks >= 2 && clicks % 2 == 0) {
        ZEvent doubleClick = record;
        doubleClick.type = kZEventDoubleClick;
        if (m_eventCallback) m_eventCallback(&doubleClick);
    }
    // Matching mouse events follow when the game accepted the touch, when nobody listens, or when
    // the record was emptied.
    if (m_touchSimulation && (accepted || !m_eventCallback || record.type == 0))
        simulateMouseEvent(&record, m_eventCallback);
}

// Sends a ready-made ZEvent through both hooks, the raw one first, with none of the translation
// dispatchEvent does.
void ZWindowGL::dispatchZEvent(ZEvent* event) {
    if (m_callback) m_callback(event);
    if (m_eventCallback) m_eventCallback(event);
}

bool ZWindowGL::handleOSFocus(bool gained) {
    ZEvent event;
    memset(&event, 0, sizeof(event));
    if (gained) {
        event.type = kZEventFocusGained;
        if (hasOwnWindow() && ZInput::isMousePointerHidden()) m_hidePointerOnActivation = true;
        m_pointerOutside = false;
    } else {
        // Settings are saved as focus goes, in case the game is ended while unfocused.
        ZSetting::saveSettings();
        event.type = kZEventFocusLost;
        m_resetAfterFocus = true;
        if (hasOwnWindow() && ZInput::isSystemPointerHidden())
            ZInput::setMousePointerHiddenState(false);
        m_pointerOutside = true;
        // A windowed game skips one blocking wait, so the frame that follows the focus loss is
        // still drawn.
        if (m_displayState == eDisplayState::kWindowed) m_skipOneInactiveWait = true;
    }
    // Without an event callback the answer is false.
    return m_eventCallback ? m_eventCallback(&event) : false;
}

// ---- The flip ----

void ZWindowGL::drawBlackRect(float x1, float y1, float x2, float y2, float alpha) {
    if (ZWindowRenderer* renderer = ZCore::getWindowRenderer())
        renderer->drawStatelessRect(x1, y1, x2, y2, 0, 0, 0, alpha);
}

void ZWindowGL::drawSoftPointer(bool confined) {
    if (!m_softPointer || ZSysMacOSX::isModalViewDisplayed() || m_quit) return;
    // Outside the view and not held in the game area, the system pointer shows instead.
    if (m_displayState != eDisplayState::kFullScreenMode && m_pointerOutside && !confined) return;
    long displayWidth = m_area.getDisplayWidth();
    // A large full-screen display scales the soft pointer: 1920 wide gives 1.6, and a window
    // always gives 1.
    float scale = isFullScreenState() && displayWidth > 1200 ? displayWidth / 1200.0f : 1.0f;
    ZInput::drawSoftMousePointer(confined, scale);
}

void ZWindowGL::drawOverlays() {
    float gameWidth = static_cast<float>(m_area.getGameWidth());
    float gameHeight = static_cast<float>(m_area.getGameHeight());
    if (!m_area.isScaled()) {
        // A gamma under 1 darkens by black at alpha 1 - gamma: 0.8 lays black at 0.2 over the
        // game.
        if (m_gamma < 1.0f) drawBlackRect(-1, -1, gameWidth + 1, gameHeight + 1, 1.0f - m_gamma);
        return;
    }
    // Hide the half-pixel seams that scaling leaves at the game area's far edges.
    drawBlackRect(gameWidth - 0.5f, -1, gameWidth + 2, gameHeight + 1, 1.0f);
    drawBlackRect(-1, gameHeight - 0.5f, gameWidth + 1, gameHeight + 2, 1.0f);
    // With no offsets there are no bars, so the viewport and view are left for the game.
    if (m_area.getXOffset() <= 0 && m_area.getYOffset() <= 0) return;

    float displayWidth = static_cast<float>(m_area.getDisplayWidth());
    float displayHeight = static_cast<float>(m_area.getDisplayHeight());
    // The bars lie outside the game area, so the viewport, scissor and projection move to the
    // whole display.
    glViewport(0, 0, static_cast<GLsizei>(m_area.getDisplayWidth()),
               static_cast<GLsizei>(m_area.getDisplayHeight()));
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, displayWidth, 0, displayHeight, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The bars are drawn in display coordinates, flipped against the display's height.
    setRendererWindowHeight(displayHeight);

    float actualWidth = static_cast<float>(m_area.getActualWidth());
    float actualHeight = static_cast<float>(m_area.getActualHeight());
    if (m_area.getYOffset() > 0) {
        float yOffset = static_cast<float>(m_area.getYOffset());
        // Example: display 1920x1080, actual 1440x1080, xOffset 240: the left bar spans -1 to 240
        // and the right one 1680 to 1921.
        drawBlackRect(-1, -1, actualWidth + 1, yOffset, 1.0f);
        drawBlackRect(-1, actualHeight + yOffset, actualWidth + 1, 2 * yOffset + actualHeight + 1,
                      1.0f);
    }
    if (m_area.getXOffset() > 0) {
        float xOffset = static_cast<float>(m_area.getXOffset());
        drawBlackRect(-1, -1, xOffset, actualHeight + 1, 1.0f);
        drawBlackRect(actualWidth + xOffset, -1, 2 * xOffset + actualWidth + 1, actualHeight + 1,
                      1.0f);
    }
    ZEvent bars;
    memset(&bars, 0, sizeof(bars));
    bars.type = kZEventLetterbox;
    // After the bars are drawn, the game may draw over them; the gamma darkening then covers both.
    if (m_eventCallback) m_eventCallback(&bars);
    if (m_gamma < 1.0f) drawBlackRect(-1, -1, displayWidth + 1, displayHeight + 1, 1.0f - m_gamma);

    // The game's viewport, scissor, view and renderer height are put back for the next frame's
    // drawing.
    applyGameAreaViewport(false);
    glScissor(static_cast<GLint>(m_area.getXOffset()), static_cast<GLint>(m_area.getYOffset()),
              static_cast<GLsizei>(m_area.getActualWidth()),
              static_cast<GLsizei>(m_area.getActualHeight()));
    glEnable(GL_SCISSOR_TEST);
    setWorldView(0, 0, 0, 1.0f, false);
    setRendererWindowHeight(gameHeight);
}

void ZWindowGL::waitWhileInactive() {
    // The one frame after a windowed focus loss passes without a wait; later flips wait as usual.
    if (m_skipOneInactiveWait) {
        m_skipOneInactiveWait = false;
        return;
    }
    if (hasFocus()) return;
    // A quit request while inactive ends the wait too, or the game could never end unfocused.
    SDL_Event event;
    while (!hasFocus() && !m_quit && SDL_WaitEvent(&event)) dispatchEvent(&event);
    // Keys and buttons released while unfocused were never heard, so the next flip resets them.
    m_resetAfterFocus = true;
}

void ZWindowGL::flipBackBuffer(bool waitWhileInactiveFlag, bool pumpEvents) {
    // The order matters: the pointer before the overlays so the gamma darkens it too, the swap,
    // the renderer's notice, settings, then events, gestures and the inactive wait, state resets,
    // frame pacing, and last the deferred full screen and pointer changes.
    if (m_clipEnabled) setClipRect(false, 0, 0, 0, 0);
    bool confined = isConfined();
    if (m_context) drawSoftPointer(confined);
    setWorldView(0, 0, 0, 1.0f, false);
    if (m_context) drawOverlays();
    if (m_window) SDL_GL_SwapWindow(m_window);
    // The renderer is told of the swap only when a context exists.
    if (m_context && ZCore::getWindowRenderer()) ZCore::getWindowRenderer()->buffersFlipped();
    ZSetting::saveSettings();

    if (pumpEvents) processEvents();
    ZGestureArea::updateAllAreas(m_eventCallback);
    if (hasOwnWindow() && waitWhileInactiveFlag) waitWhileInactive();

    if (m_resetAfterFocus) {
        resetFrameTime();
        // Focus can go and come while keys are down; clearing all of them and the three buttons
        // avoids keys stuck down.
        for (long key = 0; key <= kLastPortableKey; key++) ZInput::setKeyState(key, false);
        for (long button = 1; button <= 3; button++) ZInput::setMouseButton(button, false);
        m_resetAfterFocus = false;
    }

    // One reading of the clock serves both the delayed mouse-up and the timer's pacing.
    long now = m_timer.now();
    if (m_touchSimulation && m_eventCallback) {
        // The first flip since a reset has no interval: the delayed mouse-up waits one more.
        long last = m_timer.getLastFlipTime();
        simulateMouseUp(last >= 0 ? now - last : 0, m_eventCallback);
    }
    // A window that is quitting has no next frame to wait for.
    m_timer.onFlip(hasOwnWindow() && !m_quit, now);

    if (m_reenterFullScreen) {
        m_reenterFullScreen = false;
        // toggleFullScreen may refuse; the flag is cleared first, so a refusal is not tried again
        // every frame.
        toggleFullScreen(true);
    }
    if (m_hidePointerOnActivation) {
        m_hidePointerOnActivation = false;
        // In full-screen display mode the pointer is already captured, so only the other states
        // hide it; the log line comes either way.
        if (m_displayState != eDisplayState::kFullScreenMode)
            ZInput::setMousePointerHiddenState(true);
        ZCore::logMessage("OpenGL: hide OS mouse pointer upon activation");
    }
}

// ---- View, clipping, stencil and 3D state ----

void ZWindowGL::setClearColor(float r, float g, float b, float a) {
    m_clearColor[0] = r;
    m_clearColor[1] = g;
    m_clearColor[2] = b;
    m_clearColor[3] = a;
}

void ZWindowGL::getClearColor(float* rgba) const {
    for (int i = 0; i < 4; i++) rgba[i] = m_clearColor[i];
}

void ZWindowGL::setViewSize(long width, long height) {
    m_viewWidth = width;
    m_viewHeight = height;
}

void ZWindowGL::setWorldMatrix(ZMatrix* matrix) {
    if (!m_context || !matrix) return;
    // The matrix works in the top-down coordinates that drawing sends.
    float height = ZCore::getWindowRenderer() ? ZCore::getWindowRenderer()->getWindowHeight() : 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A render target adds its view height, matching the shift setWorldView makes for targets.
    if (m_renderTargetActive) glTranslatef(0, static_cast<float>(m_viewHeight), 0);
    glTranslatef(0, height, 0);
    glMultMatrixf(matrix->m);
    glTranslatef(0, -height, 0);
}

void ZWindowGL::setProjectionMatrix(ZMatrix* matrix) {
    if (!m_context || !matrix) return;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrix->m);
    glMatrixMode(GL_MODELVIEW);
}

void ZWindowGL::setClipRect(bool enable, float x1, float y1, float x2, float y2) {
    if (!m_context) return;
    if (!enable) {
        // Turning off a clip that is not on does nothing, so the game area's own scissor is not
        // touched.
        if (!m_clipEnabled) return;
        // A scaled game area keeps its own scissor against the letterbox; a render target has
        // no letterbox, and the window's box would clip the target's picture.
        applyGameAreaScissor(!m_renderTargetActive);
        m_clipEnabled = false;
        return;
    }
    ZScissorBox box = ZScissorBox::forClipRect(x1, y1, x2, y2, m_viewWidth, m_viewHeight,
                                               m_renderTargetActive, m_area);
    glScissor(static_cast<GLint>(box.x), static_cast<GLint>(box.y), static_cast<GLsizei>(box.width),
              static_cast<GLsizei>(box.height));
    glEnable(GL_SCISSOR_TEST);
    m_clipEnabled = true;
}

void ZWindowGL::beginStencil(bool clear, bool write, float alphaReference, bool invert) {
    if (!m_context) return;
    m_stencilWriting = write;
    if (write) m_depthStencilWritten = true;
    if (write) {
        // The alpha reference is clamped to 0 through 1: 1.5 becomes 1 and -0.2 becomes 0.
        float reference = alphaReference > 0 ? std::min(alphaReference, 1.0f) : 0.0f;
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_ALPHA_TEST);
        // While the mask is written the colour buffer is left alone; the alpha test chooses the
        // pixels, each incrementing the stencil, or decrementing it when inverted.
        glAlphaFunc(invert ? GL_LESS : GL_GEQUAL, reference);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, invert ? GL_DECR : GL_INCR);
    } else {
        glEnable(GL_STENCIL_TEST);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        // The reference 0 against the stored value: LESS passes where the value is above 0.
        glStencilFunc(invert ? GL_EQUAL : GL_LESS, 0, ~0u);
        glDisable(GL_ALPHA_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glClearStencil(0);
    // The clear value is always 0, which the reading tests compare against.
    if (clear) glClear(GL_STENCIL_BUFFER_BIT);
}

void ZWindowGL::endStencil() {
    if (!m_context) return;
    m_stencilWriting = false;
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    // Ending right after writing the mask would otherwise leave every later drawing invisible.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ZWindowGL::begin3d(bool clearDepth, bool writeDepth, ZWindow3dCulling culling, bool flag) {
    // The flag is kept even without a context, and end3d clears it.
    m_3dFlag = flag;
    if (!m_context) return;
    if (writeDepth) m_depthStencilWritten = true;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(writeDepth ? GL_TRUE : GL_FALSE);
    // The named winding becomes the front face and back faces are culled; any other value draws
    // both sides.
    if (culling == eZWindow3dCullClockwise || culling == eZWindow3dCullCounterClockwise) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(culling == eZWindow3dCullClockwise ? GL_CW : GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glClearDepth(1.0);
    if (clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void ZWindowGL::set3dMatrix(long which, ZMatrix* matrix) {
    // 0 stores the projection and 1 the view, both applied together; 2 loads the model-view
    // directly. Other values are ignored.
    if (!matrix || which < 0 || which > 2) return;
    if (which == 0) m_3dProjection = *matrix;
    if (which == 1) m_3dView = *matrix;
    // Without a context the matrices are only stored, and the next call for 0 or 1 applies both.
    if (!m_context) return;
    if (which == 2) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(matrix->m);
        return;
    }
    // Projection times view: the view applies to the points first.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_3dProjection.m);
    glMultMatrixf(m_3dView.m);
    glMatrixMode(GL_MODELVIEW);
}

void ZWindowGL::set3dAmbientLight(float r, float g, float b, float a) {
    if (!m_context) return;
    GLfloat color[4] = {r, g, b, a};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, color);
}

void ZWindowGL::set3dLight(long index, ZWindow3dLight* light) {
    if (!m_context) return;
    // Indices at or past the driver's count, probed in probeCapabilities, are ignored; a null
    // light turns that light off.
    if (index < 0 || index >= m_maxLights) return;
    GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
    if (!light) {
        glDisable(id);
        return;
    }
    // Positions and directions are given in world space, untouched by the current model-view.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat none[4] = {0, 0, 0, 0};
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightfv(id, GL_AMBIENT, none);
    glLightfv(id, GL_DIFFUSE, light->color);
    glLightfv(id, GL_SPECULAR, white);
    GLfloat position[4];
    // Type 1 is a direction, so w is 0; any other type is a position, so w is 1.
    if (light->type == 1) {
        position[0] = light->direction[0];
        position[1] = light->direction[1];
        position[2] = light->direction[2];
        position[3] = 0;
    } else {
        position[0] = light->position[0];
        position[1] = light->position[1];
        position[2] = light->position[2];
        position[3] = 1;
    }
    glLightfv(id, GL_POSITION, position);
    glLightf(id, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
    // White materials let the light's colour alone decide the lit colour; set3dMatColor changes
    // the diffuse part later.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glEnable(id);
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

void ZWindowGL::set3dMatColor(float r, float g, float b, float a) {
    if (!m_context) return;
    GLfloat color[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
}

void ZWindowGL::end3d() {
    m_3dFlag = false;
    if (!m_context) return;
    // Lighting, depth and culling go off and the ambient light goes to black, so 2D drawing after
    // the 3D pass is not lit or depth-tested.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const GLfloat none[4] = {0, 0, 0, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
}

void ZWindowGL::setupRenderer() {
    // Marks depth and stencil as written, so the next cleared world view clears them in full.
    m_depthStencilWritten = true;
    if (ZWindowRenderer* renderer = ZCore::getWindowRenderer()) renderer->setup(this);
}

void ZWindowGL::restoreState() {
    if (!m_context) return;
    // Puts the whole GL state back: the context, the current record's framebuffer, fixed state,
    // renderer, viewport and world view.
    SDL_GL_MakeCurrent(m_window, m_context);
    bindContextFramebuffer(m_currentContext);
    resetFixedFunctionState();
    setupRenderer();
    glViewport(static_cast<GLint>(m_area.getXOffset()), static_cast<GLint>(m_area.getYOffset()),
               static_cast<GLsizei>(m_area.getActualWidth()),
               static_cast<GLsizei>(m_area.getActualHeight()));
    setWorldView(0, 0, 0, 1, false);
}

// ---- Back buffer to a file ----

bool ZWindowGL::saveBackBuffer(const char* path, long format, long width, long height) {
    if (!m_context || !path) return false;
    SDL_GL_MakeCurrent(m_window, m_context);
    long areaWidth = m_area.getActualWidth(), areaHeight = m_area.getActualHeight();
    if (areaWidth <= 0 || areaHeight <= 0) return false;

    ZWindowRenderer* renderer = ZCore::getWindowRenderer();
    if (!renderer) return false;

    // The back buffer belongs to the main context, also while a render target is drawn into.
    ZGLContextGL* previous = m_currentContext;
    // Reads from the window's buffer even while a target is current, then switches back only if
    // the switch happened.
    if (m_mainContext && previous != m_mainContext) makeGLContextCurrent(m_mainContext);
    uint32_t* pixels =
        renderer->readBackBuffer(m_area.getXOffset(), m_area.getYOffset(), areaWidth, areaHeight);
    if (previous && previous != m_currentContext) makeGLContextCurrent(previous);
    if (!pixels) return false;
    // The output size defaults to the game size: a scaled 1440x1080 area is saved at 800x600 for
    // an 800x600 game.
    long outWidth = width > 0 ? width : m_area.getGameWidth();
    long outHeight = height > 0 ? height : m_area.getGameHeight();
    return renderer->writeBackBuffer(pixels, areaWidth, areaHeight, outWidth, outHeight, format,
                                     path);
}

// ---- Pixel shaders ----

void ZWindowGL::setPixelShader(ZPixelShader* shader) {
    m_pixelShader = shader;
    if (ZWindowRenderer* renderer = ZCore::getWindowRenderer()) renderer->setPixelShader(shader);
}

void ZWindowGL::setPixelShaderParam(long index, float* values) {
    if (!m_pixelShader) return;
    // The game may delete the shader it set; a deleted one is forgotten, never called.
    ZWindowRenderer* renderer = ZCore::getWindowRenderer();
    // A failed parameter set is taken to mean the shader is gone, so it is forgotten.
    if (renderer && renderer->setPixelShaderParam(m_pixelShader, index, values)) return;
    m_pixelShader = nullptr;
}

// ---- Render-target contexts ----

ZGLContextGL* ZWindowGL::findContext(void* context) const {
    // Handles are matched by pointer identity against the main record and the listed targets only,
    // so a stale or foreign pointer finds nothing.
    if (!context) return nullptr;
    if (context == m_mainContext) return m_mainContext;
    for (ZGLContextGL* candidate : m_targetContexts)
        if (candidate == context) return candidate;
    return nullptr;
}

ZFramebufferGL* ZWindowGL::findFramebuffer(void* buffer) const {
    if (!buffer) return nullptr;
    for (ZFramebufferGL* candidate : m_framebuffers)
        if (candidate == buffer) return candidate;
    return nullptr;
}

void ZWindowGL::bindContextFramebuffer(const ZGLContextGL* context) {
    // Without the bind entry point nothing is bound, and the framebuffer stays as it was.
    if (context && ZGLExtensions::bindFramebuffer)
        ZGLExtensions::bindFramebuffer(GL_FRAMEBUFFER, context->getFramebufferName());
}

bool ZWindowGL::makeGLContextCurrent(void* context) {
    ZGLContextGL* next = findContext(context);
    if (!m_context || !next) return false;
    if (next == m_currentContext) return true;
    // A target record whose framebuffer was destroyed cannot be drawn into.
    if (next != m_mainContext && !next->getFramebuffer()) {
        ZCore::logMessage("OpenGL: render target context without pbuffer, ERROR");
        return false;
    }
    // The outgoing record captures its GL state and the incoming one applies its own, so each
    // target keeps its own state.
    if (m_currentContext) m_currentContext->capture(m_pixelShaders);
    bindContextFramebuffer(next);
    next->apply(m_pixelShaders);
    // The switch rebinds the fragment program behind the shaders' back.
    if (ZWindowRenderer* renderer = ZCore::getWindowRenderer())
        renderer->setActiveShaderId(
            m_pixelShaders && next->programEnabled ? static_cast<long>(next->program) : -1);
    m_currentContext = next;
    return true;
}

bool ZWindowGL::createGLContextAndPBuffer(long width, long height, bool, bool depth,
                                          GLenumValue target, GLintValue internalFormat,
                                          void** context, void** buffer) {
    // Both outputs are nulled first, so a caller sees null on any failure.
    if (context) *context = nullptr;
    if (buffer) *buffer = nullptr;
    if (!context || !buffer || !m_context) return false;
    int bits = static_cast<int>(m_desktopDepth);
    if (!ZFramebufferGL::isSupported()) {
        ZCore::logMessage(
            "OpenGL: couldn't find suitable pixel format for render target, %d bpp, %s, ERROR",
            bits, depth ? "depth buffer" : "no depth buffer");
        return false;
    }
    ZFramebufferGL* framebuffer = new (std::nothrow) ZFramebufferGL();
    if (!framebuffer ||
        !framebuffer->create(width, height, target, internalFormat, depth, m_stencil)) {
        ZCore::logMessage("OpenGL: couldn't create pbuffer for render target, %d bpp, ERROR", bits);
        delete framebuffer;
        return false;
    }
    ZGLContextGL* record = new (std::nothrow) ZGLContextGL(framebuffer, width, height);
    if (!record) {
        ZCore::logMessage("OpenGL: couldn't create context for render target, %d bpp, ERROR", bits);
        delete framebuffer;
        return false;
    }
    // The lists own the framebuffer and the record from here; destroyGLPBuffer, destroyGLContext
    // or cleanup deletes them.
    m_framebuffers.push_back(framebuffer);
    m_targetContexts.push_back(record);
    *context = record;
    *buffer = framebuffer;
    return true;
}

void ZWindowGL::updateGLTexture(void* context, void* buffer) {
    ZFramebufferGL* framebuffer = findFramebuffer(buffer);
    if (!m_context || !findContext(context) || !framebuffer) return;
    // The texture currently bound on the framebuffer's target becomes its picture; with none bound
    // nothing is attached.
    GLuint texture = ZFramebufferGL::boundTexture(framebuffer->getTarget());
    if (texture == 0) {
        ZCore::logMessage("OpenGL: no texture bound to take the render target's picture, ERROR");
        return;
    }
    framebuffer->attachTexture(texture);
}

void ZWindowGL::destroyGLContext(void* context) {
    ZGLContextGL* record = findContext(context);
    // The main record is never destroyed here; only destroyRenderContexts removes it.
    if (!record || record == m_mainContext) return;
    // Switching back first lets the record capture its state and unbinds its framebuffer before it
    // is deleted.
    if (record == m_currentContext) makeGLContextCurrent(m_mainContext);
    m_targetContexts.erase(std::find(m_targetContexts.begin(), m_targetContexts.end(), record));
    delete record;
}

void ZWindowGL::destroyGLPBuffer(void* buffer) {
    ZFramebufferGL* framebuffer = findFramebuffer(buffer);
    if (!framebuffer) return;
    if (m_currentContext && m_currentContext->getFramebuffer() == framebuffer)
        makeGLContextCurrent(m_mainContext);
    // A context left without its buffer can no longer be made current.
    for (ZGLContextGL* record : m_targetContexts)
        if (record->getFramebuffer() == framebuffer) record->setFramebuffer(nullptr);
    m_framebuffers.erase(std::find(m_framebuffers.begin(), m_framebuffers.end(), framebuffer));
    delete framebuffer;
}

void ZWindowGL::destroyRenderContexts() {
    // Switching to the main record first unbinds any target framebuffer before the targets are
    // deleted.
    if (m_mainContext && m_currentContext != m_mainContext) makeGLContextCurrent(m_mainContext);
    for (ZGLContextGL* record : m_targetContexts) delete record;
    m_targetContexts.clear();
    for (ZFramebufferGL* framebuffer : m_framebuffers) delete framebuffer;
    m_framebuffers.clear();
    delete m_mainContext;
    m_mainContext = nullptr;
    // Both pointers are cleared, so makeGLContextCurrent and findContext find nothing until
    // createGameWindow builds a new main record.
    m_currentContext = nullptr;
}
