/*
 * Feeds synthetic SDL events to a ZWindowGL that has no display, and checks each ZEvent record the
 * window hands to its game callback by its type and its per-type value. The fixture resets the
 * shared static state before each test: ZInput keys and buttons, the touch translator and the
 * gesture recognizer. It also points both the window's frame clock and the recognizer's clock at
 * g_now, so flips and gesture timeouts only measure time when a test advances that counter.
 * TearDown turns touch simulation off and clears the recognizer's clock, because both are shared
 * beyond this window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "ZCore.h"
#include "ZGestureRecognizer.h"
#include "ZInput.h"
#include "ZTouchTranslator.h"
#include "ZWindowGL.h"

// What the window makes of operating-system events, without a display: the window object
// translates synthetic SDL events and hands the records to the game's callback.
namespace {

// Holds a copy of every record the callback receives, in order; tests clear it before the dispatch
// they check.
std::vector<ZEvent> g_records;
// The clock of the window's flips and of the gestures, moved by the tests.
long g_now = 1000;

// The clock callback's user pointer is unused. Its units are milliseconds as the tests use them,
// for example 250 ticks for a quarter second.
long now(void*) {
    return g_now;
}

// Returning true accepts the record; RefusedTouchGetsNoMouseEvents shows that returning false
// stops the mouse records that would follow a touch.
bool record(ZEvent* event) {
    g_records.push_back(*event);
    return true;
}

class ZWindowGLEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_records.clear();
        window.setZOZCallBack(record);
        // Keys 0 to 255 and buttons 1 to 3 are reset because ZInput is static and keeps presses
        // from earlier tests.
        for (long key = 0; key < 256; key++) ZInput::setKeyState(key, false);
        for (long button = 1; button <= 3; button++) ZInput::setMouseButton(button, false);
        ZTouchTranslator::shared().reset();
        ZGestureRecognizer::shared().reset();
        window.setFrameClock(now, nullptr, nullptr);
        ZGestureRecognizer::shared().setClock(now, nullptr);
    }
    void TearDown() override {
        ZInput::simulateTouchscreen(false);
        ZGestureRecognizer::shared().setClock(nullptr, nullptr);
    }
    ZWindowGL window{false, false};
};

// Zeroing the whole union leaves coordinates, window id and timestamp at 0, so only the fields set
// below vary between cases.
SDL_Event mouseButton(Uint32 type, Uint8 button, Uint8 clicks) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.button.button = button;
    event.button.clicks = clicks;
    return event;
}

SDL_Event key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event wheel(float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = y;
    event.wheel.direction = direction;
    return event;
}

SDL_Event text(const char* utf8) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer; the memset above keeps the last byte zero, so
    // longer input is cut but still terminated.
    strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

struct Expected {
    int64_t type;
    // Record types are compared as raw numbers, matching the numeric codes in the case table.
    int64_t value;  // button, wheel, portable key or character unit, by type
};

// Types that carry no per-type value, such as the pinch record, compare as 0.
int64_t valueOf(const ZEvent& event) {
    switch (event.type) {
        case kZEventMouseDown:
        case kZEventMouseUp:
        case kZEventDoubleClick:
            return event.button;
        case kZEventMouseWheel:
            return event.wheel;
        case kZEventKeyDown:
        case kZEventKeyUp:
            return event.key;
        case kZEventChar:
            return event.character;
        case kZEventUnicodeChar:
            return event.unicode;
        default:
            return 0;
    }
}

// Worked values from the table: the wheel scales by 1000 and clamps to 16 bits (0.1 gives 100, 40
// gives 32767, -40 gives -32768), and a flipped wheel negates (1.0 gives -1000). Each wheel event
// first yields a pinch record (112). Presses with an even click count add a double click. Each
// UTF-16 unit yields a unicode record, followed by an 8-bit character record only when the unit
// fits, so 0xE9 gets both, 0x20AC only one, and a surrogate pair only units.
TEST_F(ZWindowGLEventTest, TranslatesEachKindOfEvent) {
    struct Case {
        const char* name;
        SDL_Event event;
        std::vector<Expected> records;
    } cases[] = {
        {"left press", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1), {{3, 1}}},
        {"left release", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1), {{2, 1}}},
        {"right press", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1), {{3, 2}}},
        {"middle press is button 3",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1),
         {{3, 3}}},
        {"fourth button makes nothing", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1), {}},
        {"second click repeats as a double click",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2),
         {{3, 1}, {8, 1}}},
        {"third click does not", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3), {{3, 1}}},
        {"fourth click does",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4),
         {{3, 1}, {8, 1}}},
        {"a release never doubles", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2), {{2, 1}}},
        {"wheel 0.1 scales first", wheel(0.1f), {{112, 0}, {11, 100}}},
        {"wheel -2.5", wheel(-2.5f), {{112, 0}, {11, -2500}}},
        {"a fast scroll stays positive", wheel(40.0f), {{112, 0}, {11, 32767}}},
        {"and negative", wheel(-40.0f), {{112, 0}, {11, -32768}}},
        {"flipped wheel", wheel(1.0f, SDL_MOUSEWHEEL_FLIPPED), {{112, 0}, {11, -1000}}},
        {"key A", key(SDL_KEYDOWN, SDL_SCANCODE_A), {{6, 25}}},
        {"right shift released", key(SDL_KEYUP, SDL_SCANCODE_RSHIFT), {{7, 6}}},
        {"right alt is the right option key", key(SDL_KEYDOWN, SDL_SCANCODE_RALT), {{6, 101}}},
        {"unmapped key", key(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION), {{6, 102}}},
        {"e acute", text("\xc3\xa9"), {{50, 0xE9}, {5, 0xE9}}},
        {"euro sign has no 8-bit character", text("\xe2\x82\xac"), {{50, 0x20AC}}},
        {"outside the basic plane: two units",
         text("\xf0\x9f\x98\x80"),
         {{50, 0xD83D}, {50, 0xDE00}}},
        {"two characters in order", text("ab"), {{50, 'a'}, {5, 'a'}, {50, 'b'}, {5, 'b'}}},
    };
    // The records are cleared per case so that the count reflects only this event. ASSERT ends the
    // case on a count mismatch before the loop indexes past the recorded records.
    for (Case& c : cases) {
        g_records.clear();
        window.dispatchEvent(&c.event);
        ASSERT_EQ(g_records.size(), c.records.size()) << c.name;
        for (size_t i = 0; i < c.records.size(); i++) {
            EXPECT_EQ(g_records[i].type, c.records[i].type) << c.name << " #" << i;
            EXPECT_EQ(valueOf(g_records[i]), c.records[i].value) << c.name << " #" << i;
        }
    }
}

TEST_F(ZWindowGLEventTest, KeyRecordsCarryTheVirtualKeyAndModifiers) {
    // A key record carries the portable key (6 here) together with the virtual key, the modifier
    // bits and a zero unicode field.
    SDL_Event event = key(SDL_KEYUP, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT);
    window.dispatchEvent(&event);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].virtualKey, 60);
    EXPECT_EQ(g_records[0].key, 6);
    EXPECT_NE(g_records[0].modifiers & (1u << 17), 0u);  // shift
    EXPECT_EQ(g_records[0].unicode, 0);
}

// A 0.5 wheel step is stored as 500, and space reaches ZInput as portable key 4.
TEST_F(ZWindowGLEventTest, EventsUpdateTheInputState) {
    SDL_Event press = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1);
    SDL_Event keyDown = key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    SDL_Event scroll = wheel(0.5f);
    window.dispatchEvent(&press);
    window.dispatchEvent(&keyDown);
    window.dispatchEvent(&scroll);
    EXPECT_TRUE(ZInput::getLeftButtonState());
    EXPECT_TRUE(ZInput::isPressed(4));
    EXPECT_EQ(ZInput::getWheelValue(), 500);

    SDL_Event release = mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1);
    SDL_Event keyUp = key(SDL_KEYUP, SDL_SCANCODE_SPACE);
    window.dispatchEvent(&release);
    window.dispatchEvent(&keyUp);
    EXPECT_FALSE(ZInput::getLeftButtonState());
    EXPECT_FALSE(ZInput::isPressed(4));
}

// The return value of dispatchEvent is false for a plain key and true for the same key with the
// left command modifier and for mouse motion. Motion still produces its mouse-move record.
TEST_F(ZWindowGLEventTest, OnlyKeysWithTheCommandKeyGoOnToTheApplication) {
    SDL_Event plain = key(SDL_KEYDOWN, SDL_SCANCODE_Q);
    SDL_Event command = key(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LGUI);
    SDL_Event motion;
    memset(&motion, 0, sizeof(motion));
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(window.dispatchEvent(&plain));
    EXPECT_TRUE(window.dispatchEvent(&command));
    EXPECT_TRUE(window.dispatchEvent(&motion));
    ASSERT_EQ(g_records.back().type, kZEventMouseMove);
}

// The plain callback receives the raw SDL_Event before any translation; this event type makes no
// ZEvent record.
TEST_F(ZWindowGLEventTest, PlainCallbackSeesTheOperatingSystemEventFirst) {
    static std::vector<Uint32> seen;
    seen.clear();
    window.setCallBack([](void* event) {
        seen.push_back(static_cast<SDL_Event*>(event)->type);
        return true;
    });
    // An event of the system's own: a user event may be the main-thread queue's wake-up, which
    // never reaches the game once another test of the program has registered it.
    SDL_Event other;
    memset(&other, 0, sizeof(other));
    other.type = SDL_CLIPBOARDUPDATE;
    window.dispatchEvent(&other);
    EXPECT_EQ(seen, std::vector<Uint32>{SDL_CLIPBOARDUPDATE});
    EXPECT_TRUE(g_records.empty());
}

TEST_F(ZWindowGLEventTest, QuitAndCloseRequestsOnlySetTheQuitFlag) {
    // The window comes from ZCore so that it is the registered window; forgetZWindow runs before
    // the delete.
    ZWindow* known = ZCore::createZWindow(eRendererOpenGL, false, false);
    SDL_Event quit;
    memset(&quit, 0, sizeof(quit));
    quit.type = SDL_QUIT;
    static_cast<ZWindowGL*>(known)->dispatchEvent(&quit);
    EXPECT_TRUE(known->isQuit());

    // Clearing the flag makes the close check below independent of the quit check above.
    known->setQuit(false);
    SDL_Event close;
    memset(&close, 0, sizeof(close));
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    static_cast<ZWindowGL*>(known)->dispatchEvent(&close);
    EXPECT_TRUE(known->isQuit());
    ZCore::forgetZWindow();
    delete known;
}

TEST_F(ZWindowGLEventTest, LosingFocusSendsEventAndReleasesEverythingAtTheNextFlip) {
    ZInput::setKeyState(25, true);
    ZInput::setMouseButton(1, true);
    // Two flips establish a measured frame time, so the reset checked after focus loss is visible.
    window.flipBackBuffer(false, false);
    window.flipBackBuffer(false, false);

    window.handleOSFocus(false);
    ASSERT_EQ(g_records.back().type, kZEventFocusLost);
    EXPECT_TRUE(ZInput::isPressed(25));  // held until the flip
    window.flipBackBuffer(false, false);
    EXPECT_FALSE(ZInput::isPressed(25));
    EXPECT_FALSE(ZInput::getLeftButtonState());
    // After the reset, the frame time falls back to 1000/60 ms, the same as before any time was
    // measured.
    EXPECT_DOUBLE_EQ(window.getFrameTime(), 1000.0 / 60.0);  // timing starts over

    window.handleOSFocus(true);
    EXPECT_EQ(g_records.back().type, kZEventFocusGained);
}

std::vector<int64_t> typesOf(const std::vector<ZEvent>& records) {
    std::vector<int64_t> types;
    for (const ZEvent& record : records) types.push_back(record.type);
    return types;
}

// In touch simulation, the right button makes nothing. A left press yields a touch in phase 0, a
// mouse down and a move; the release yields only a touch in phase 2. The mouse up waits for flips
// totalling 20 ms.
TEST_F(ZWindowGLEventTest, TouchSimulationTurnsClicksIntoTouchesWithMouseEventsBehind) {
    window.simulateTouchscreen(true);
    SDL_Event press = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1);
    SDL_Event release = mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1);
    SDL_Event right = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1);

    window.dispatchEvent(&right);
    EXPECT_TRUE(g_records.empty());

    window.dispatchEvent(&press);
    EXPECT_EQ(typesOf(g_records),
              (std::vector<int64_t>{kZEventTouch, kZEventMouseDown, kZEventMouseMove}));
    EXPECT_EQ(g_records[0].touchPhase, 0);
    EXPECT_TRUE(ZInput::getLeftButtonState());  // the simulated touch holds the button

    g_records.clear();
    window.dispatchEvent(&release);
    EXPECT_EQ(typesOf(g_records), std::vector<int64_t>{kZEventTouch});
    EXPECT_EQ(g_records[0].touchPhase, 2);
    EXPECT_FALSE(ZInput::getLeftButtonState());

    // The mouse-up follows 20 ms of flips later; the first flip measures no time.
    g_records.clear();
    // The first flip only starts the measurement, so these 100 ms do not count.
    g_now += 100;
    window.flipBackBuffer(false, false);
    EXPECT_TRUE(g_records.empty());
    g_now += 19;
    window.flipBackBuffer(false, false);
    EXPECT_TRUE(g_records.empty());
    // 19 + 1 = 20 ms reaches the delay exactly. The move that follows places the pointer at -1000,
    // -1000.
    g_now += 1;
    window.flipBackBuffer(false, false);
    EXPECT_EQ(typesOf(g_records), (std::vector<int64_t>{kZEventMouseUp, kZEventMouseMove}));
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[1].x, -1000);
    EXPECT_EQ(g_records[1].y, -1000);
}

// The pinch started by a wheel event ends at the first flip 250 ms later: 249 ms gives nothing,
// and 250 ms gives phase 2.
TEST_F(ZWindowGLEventTest, WheelScaleEndsAtAFlipAQuarterOfASecondLater) {
    SDL_Event scroll = wheel(0.5f);
    window.dispatchEvent(&scroll);
    EXPECT_EQ(typesOf(g_records), (std::vector<int64_t>{kZEventPinch, kZEventMouseWheel}));
    g_records.clear();
    g_now += 249;
    window.flipBackBuffer(false, false);
    EXPECT_TRUE(g_records.empty());
    g_now += 1;
    window.flipBackBuffer(false, false);
    ASSERT_EQ(typesOf(g_records), std::vector<int64_t>{kZEventPinch});
    EXPECT_EQ(g_records[0].gesturePhase, 2);
}

// Once the callback refuses the touch, neither the mouse down nor the move follows it.
TEST_F(ZWindowGLEventTest, RefusedTouchGetsNoMouseEvents) {
    static std::vector<int64_t> seen;
    seen.clear();
    window.setZOZCallBack([](ZEvent* event) {
        seen.push_back(event->type);
        return false;
    });
    window.simulateTouchscreen(true);
    SDL_Event press = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1);
    window.dispatchEvent(&press);
    EXPECT_EQ(seen, std::vector<int64_t>{kZEventTouch});
}

// Without its own OS window, full-screen requests succeed but the display state stays 0. The
// maximum texture width reported is 1024.
TEST(ZWindowGLTest, WithoutAWindowNothingIsFullScreenOrHidden) {
    ZWindowGL window(false, false);
    EXPECT_TRUE(window.hasFocus());
    EXPECT_TRUE(window.toggleFullScreen(false));
    EXPECT_TRUE(window.toggleFullScreen(true));  // no own window: stays windowed
    EXPECT_EQ(window.getDisplayState(), 0);
    EXPECT_TRUE(window.canDisplayMouse());
    window.setQuit(true);
    EXPECT_FALSE(window.canDisplayMouse());
    long width = 0, height = 0;
    EXPECT_TRUE(window.getMaxTextureSize(width, height));
    EXPECT_EQ(width, 1024);
    // Presetting the buffer shows that getAdapterName overwrites it with an empty string.
    char name[4] = "xyz";
    window.getAdapterName(name, sizeof(name));
    EXPECT_STREQ(name, "");
}

}  // namespace
