#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "ZCore.h"
#include "ZWindowGL.h"

namespace {

// Mean milliseconds between flips over a number of empty frames.
double meanFlipInterval(ZWindowGL* window, int frames) {
    window->flipBackBuffer(false, true);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) window->flipBackBuffer(false, true);
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

// Xvfb's driver refuses a swap interval: the frame loop must not then run unpaced.
TEST(ZWindowGLPacingTest, VerticalSyncAskedButRefusedIsPacedToTheRefresh) {
    ZWindowGL* window = nullptr;
    bool created = false;
    std::vector<std::string> log = loggedMessages([&] {
        window = static_cast<ZWindowGL*>(ZCore::createZWindow(eRendererOpenGL, false, false));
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

    // Synced by the display or paced here: either way near the refresh, not thousands a second.
    const double period = 1000.0 / static_cast<double>(window->getDesktopDisplayFrequency());
    EXPECT_GT(meanFlipInterval(window, 30), period * 0.9);
    EXPECT_NEAR(window->getFrameTime(), period, period * 0.5);

    if (pacedLines == 1) {
        // Unlimited is still unlimited.
        window->setMaxFrameRate(-1);
        EXPECT_LT(meanFlipInterval(window, 30), period * 0.5);
        // And a rate of the game's own is kept.
        window->setMaxFrameRate(20);
        EXPECT_NEAR(meanFlipInterval(window, 10), 50.0, 10.0);
    }
    // A window that is quitting has no next frame to wait for.
    window->setMaxFrameRate(20);
    window->setQuit(true);
    EXPECT_LT(meanFlipInterval(window, 10), 25.0);
    ZCore::forgetZWindow();
    delete window;
}

}  // namespace
