#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "ZCore.h"
#include "ZWindowGL.h"

namespace {

// The frames' clock, moved only by the pacing's one-millisecond sleeps: the time between flips is
// then exactly the time the window waited, however long the drawing really took.
struct SteppedClock {
    long time = 1000;
    static long now(void* clock) { return static_cast<SteppedClock*>(clock)->time; }
    static void sleep(void* clock) { static_cast<SteppedClock*>(clock)->time++; }
};

// Mean milliseconds waited between flips over a number of empty frames.
double meanFlipInterval(ZWindowGL* window, const SteppedClock& clock, int frames) {
    window->flipBackBuffer(false, true);
    const long start = clock.time;
    for (int i = 0; i < frames; i++) window->flipBackBuffer(false, true);
    return static_cast<double>(clock.time - start) / frames;
}

// Xvfb's driver refuses a swap interval: the frame loop must not then run unpaced.
TEST(ZWindowGLPacingTest, VerticalSyncAskedButRefusedIsPacedToTheRefresh) {
    ZWindowGL* window = nullptr;
    bool created = false;
    SteppedClock clock;
    std::vector<std::string> log = loggedMessages([&] {
        window = static_cast<ZWindowGL*>(ZCore::createZWindow(eRendererOpenGL, false, false));
        window->setFrameClock(SteppedClock::now, SteppedClock::sleep, &clock);
        window->setMaxFrameRate(0);
        created = window->createGameWindow(64, 64, 32, true, "Bramble pacing test", 0);
        window->setMaxFrameRate(0);
        window->setMaxFrameRate(0);
    });
    ASSERT_TRUE(created);
    int pacedLines = 0;
    for (const std::string& line : log)
        if (line.find("OpenGL: swap interval 1 refused") == 0) pacedLines++;
    EXPECT_LE(pacedLines, 1);  // once, however often the interval is set again

    // Synced by the display, or paced here to its refresh, not run thousands of times a second.
    const double period = 1000.0 / static_cast<double>(window->getDesktopDisplayFrequency());
    if (pacedLines == 1) {
        EXPECT_NEAR(meanFlipInterval(window, clock, 30), period, 1.0);
        EXPECT_NEAR(window->getFrameTime(), period, 1.0);
        // Unlimited is still unlimited.
        window->setMaxFrameRate(-1);
        EXPECT_EQ(meanFlipInterval(window, clock, 30), 0.0);
        // And a rate of the game's own is kept.
        window->setMaxFrameRate(20);
        EXPECT_NEAR(meanFlipInterval(window, clock, 10), 50.0, 1.0);
    } else {
        // The display's sync waits; the window adds no wait of its own.
        EXPECT_EQ(meanFlipInterval(window, clock, 30), 0.0);
    }
    // A window that is quitting has no next frame to wait for.
    window->setMaxFrameRate(20);
    window->setQuit(true);
    EXPECT_EQ(meanFlipInterval(window, clock, 10), 0.0);
    ZCore::forgetZWindow();
    delete window;
}

}  // namespace
