/*
 * checkWideScreen gets a desktop size, the requested game size, a display state, a fixed-aspect
 * flag and an optional windowed size. It rewrites the requested size in place and sets the actual
 * drawn size, the offsets and the scaled and widescreen flags, which the tests read back. One
 * table of cases drives both the value test and a death test that compares each case's log lines
 * word for word. Other tests cover zero sizes, a return to windowed from full screen, and
 * fitsWindowed's title-bar arithmetic.
 */
#include "ZGameArea.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ZCore.h"

namespace {

// The equality and stream operators let EXPECT_EQ compare sizes and print them as WxH.
struct Size {
    long width, height;
    bool operator==(const Size& other) const {
        return width == other.width && height == other.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << "x" << size.height;
}

// One row of the table holds the inputs, then the request, actual size, offsets, flags and log
// lines expected afterwards. state is cast to eDisplayState in run; the case names pair 0 with
// windowed, 1 with a display mode and 2 with a full-screen window.
struct WideScreenCase {
    const char* name;
    Size desktop;
    Size game;  // also the requested size
    long state;
    bool fixed;
    Size windowed;  // the actual windowed size; 0 x 0 when none is set
    // Expected.
    Size out;  // the requested size afterwards
    Size actual;
    Size offset;
    bool scaled, widescreen;
    std::vector<std::string> log;
};

const char kWide1920[] = "OpenGL: desktop dimensions are 1920x1080: widescreen";
const char kCorrected810[] =
    "OpenGL: enabling 4:3 aspect correction, actual game window resized to 810x1080";
// kCorrected is the message without its size; each case appends its own.
const char kCorrected[] = "OpenGL: enabling 4:3 aspect correction, actual game window resized to ";

// Built once and returned by reference, so the value test and the death test use the same rows.
// With fixed aspect, the game is scaled to the desktop's height or width and centred, with integer
// results. 768x1024 on 1920x1080 gives width 768 * 1080 / 1024 = 810 and x offset (1920 - 810) / 2
// = 555. A 1024x768 game on 1010x768 gets height 768 * 1010 / 1024 = 757 and y offset (768 - 757)
// / 2 = 5.
const std::vector<WideScreenCase>& wideScreenCases() {
    // clang-format off
    static const std::vector<WideScreenCase> cases = {
        // name
        //  desktop       game         state fixed  windowed    out           actual        offset    scaled wide
        {"portrait game on a 16:9 display mode",
         {1920, 1080}, {768, 1024}, 1, true,  {0, 0},     {1920, 1080}, {810, 1080},  {555, 0}, true,  true,
         {kWide1920, kCorrected810}},
        {"full-screen window ignores the windowed size",
         {1920, 1080}, {768, 1024}, 2, true,  {384, 512}, {1920, 1080}, {810, 1080},  {555, 0}, true,  true,
         {kWide1920, kCorrected810}},
        {"desktop aspect 2.0 is widescreen",
         {2048, 1024}, {768, 1024}, 1, true,  {0, 0},     {2048, 1024}, {768, 1024},  {640, 0}, true,  true,
         {"OpenGL: desktop dimensions are 2048x1024: widescreen", kCorrected + std::string("768x1024")}},
        {"21:9 ultrawide scales to its height, centred",
         {3440, 1440}, {768, 1024}, 2, true,  {0, 0},     {3440, 1440}, {1080, 1440}, {1180, 0}, true, true,
         {"OpenGL: desktop dimensions are 3440x1440: widescreen", kCorrected + std::string("1080x1440")}},
        {"32:9 ultrawide scales to its height, centred",
         {5120, 1440}, {768, 1024}, 1, true,  {0, 0},     {5120, 1440}, {1080, 1440}, {2020, 0}, true, true,
         {"OpenGL: desktop dimensions are 5120x1440: widescreen", kCorrected + std::string("1080x1440")}},
        {"desktop aspect just below 2.0 is widescreen",
         {2046, 1024}, {768, 1024}, 1, true,  {0, 0},     {2046, 1024}, {768, 1024},  {639, 0}, true,  true,
         {"OpenGL: desktop dimensions are 2046x1024: widescreen", kCorrected + std::string("768x1024")}},
        {"equal aspect scales without bars",
         {2048, 1536}, {1024, 768}, 2, true,  {0, 0},     {2048, 1536}, {2048, 1536}, {0, 0},   true,  true,
         {"OpenGL: desktop dimensions are 2048x1536: widescreen", kCorrected + std::string("2048x1536")}},
        {"less than 1 % narrower gets bars above and below",
         {1020, 768},  {1024, 768}, 1, true,  {0, 0},     {1020, 768},  {1020, 765},  {0, 1},   true,  false,
         {"OpenGL: desktop dimensions are 1020x768: narrow", kCorrected + std::string("1020x765")}},
        {"a larger desktop less than 1 % narrower scales to its width, centred",
         {1040, 1400}, {768, 1024}, 2, true,  {0, 0},     {1040, 1400}, {1040, 1386}, {0, 7},   true,  false,
         {"OpenGL: desktop dimensions are 1040x1400: narrow", kCorrected + std::string("1040x1386")}},
        {"a desktop of the game's own size draws it as it is",
         {768, 1024},  {768, 1024}, 1, true,  {0, 0},     {768, 1024},  {768, 1024},  {0, 0},   true,  true,
         {"OpenGL: desktop dimensions are 768x1024: widescreen", kCorrected + std::string("768x1024")}},
        {"more than 0.01 narrower gets bars above and below",
         {1010, 768},  {1024, 768}, 1, true,  {0, 0},     {1010, 768},  {1010, 757},  {0, 5},   true,  false,
         {"OpenGL: desktop dimensions are 1010x768: narrow", kCorrected + std::string("1010x757")}},
        {"portrait game on a portrait desktop",
         {1080, 1920}, {768, 1024}, 2, true,  {0, 0},     {1080, 1920}, {1080, 1440}, {0, 240}, true,  false,
         {"OpenGL: desktop dimensions are 1080x1920: narrow", kCorrected + std::string("1080x1440")}},
        {"desktop aspect 0.5 scales to its width, centred",
         {540, 1080},  {768, 1024}, 2, true,  {0, 0},     {540, 1080},  {540, 720},   {0, 180}, true,  false,
         {"OpenGL: desktop dimensions are 540x1080: narrow", kCorrected + std::string("540x720")}},
        {"32:9 on its side scales to its width, centred",
         {1440, 5120}, {768, 1024}, 2, true,  {0, 0},     {1440, 5120}, {1440, 1920}, {0, 1600}, true, false,
         {"OpenGL: desktop dimensions are 1440x5120: narrow", kCorrected + std::string("1440x1920")}},
        {"windowed with an actual size",
         {1920, 1080}, {768, 1024}, 0, true,  {384, 512}, {384, 512},   {384, 512},   {0, 0},   true,  true,
         {"OpenGL: actual game window: 384 x 512"}},
        {"windowed without an actual size",
         {1920, 1080}, {768, 1024}, 0, true,  {0, 0},     {768, 1024},  {768, 1024},  {0, 0},   false, true,
         {}},
        {"full-screen window without fixed aspect stretches",
         {1920, 1080}, {768, 1024}, 2, false, {0, 0},     {768, 1024},  {1920, 1080}, {0, 0},   false, true,
         {"OpenGL: actual game window: 1920 x 1080"}},
        {"display mode without fixed aspect keeps the game size",
         {1920, 1080}, {768, 1024}, 1, false, {0, 0},     {768, 1024},  {768, 1024},  {0, 0},   false, true,
         {"OpenGL: actual game window: 768 x 1024"}},
    };
    // clang-format on
    return cases;
}

// Resets the area to the game size, then passes a copy of it as the request that checkWideScreen
// rewrites; a windowed width of 0 means no windowed size was set.
Size run(ZGameArea& area, const WideScreenCase& c) {
    area.reset(c.game.width, c.game.height);
    Size request = c.game;
    bool windowedSet = c.windowed.width > 0;
    area.checkWideScreen(c.desktop.width, c.desktop.height, request.width, request.height,
                         static_cast<eDisplayState>(c.state), c.fixed, windowedSet,
                         c.windowed.width, c.windowed.height);
    return request;
}

TEST(ZGameAreaTest, CheckWideScreenFitsTheGameToTheDesktop) {
    for (const WideScreenCase& c : wideScreenCases()) {
        // A fresh area per case, so nothing from one case reaches the next.
        ZGameArea area;
        EXPECT_EQ(run(area, c), c.out) << c.name;
        EXPECT_EQ((Size{area.getActualWidth(), area.getActualHeight()}), c.actual) << c.name;
        EXPECT_EQ((Size{area.getXOffset(), area.getYOffset()}), c.offset) << c.name;
        EXPECT_EQ(area.isScaled(), c.scaled) << c.name;
        // In the table's rows, widescreen follows whether the desktop's aspect is at least the
        // game's: 768x1024 on a desktop of its own size is widescreen, on 1040x1400 it is narrow.
        EXPECT_EQ(area.isWidescreen(), c.widescreen) << c.name;
        // In every case the game size itself stays as reset.
        EXPECT_EQ((Size{area.getGameWidth(), area.getGameHeight()}), c.game) << c.name;
    }
}

// Toggling back to windowed recomputes the area from a full-screen one: no bar or scaling of
// the letterboxed picture may survive.
TEST(ZGameAreaTest, RecomputingForWindowedDropsTheLetterbox) {
    ZGameArea area;
    area.reset(768, 1024);
    long width = 768, height = 1024;
    area.checkWideScreen(1920, 1080, width, height, eDisplayState::kFullScreenMode, true, false, 0,
                         0);
    // These are the inputs of the first table row, so the letterbox is in place before the toggle.
    ASSERT_EQ(area.getXOffset(), 555);

    // The first call rewrote the request to the desktop size, so it is set back before the
    // windowed call.
    width = 768;
    height = 1024;
    area.checkWideScreen(1920, 1080, width, height, eDisplayState::kWindowed, true, false, 0, 0);
    EXPECT_EQ(area.getActualWidth(), 768);
    EXPECT_EQ(area.getActualHeight(), 1024);
    EXPECT_EQ(area.getXOffset(), 0);
    EXPECT_EQ(area.getYOffset(), 0);
    EXPECT_FALSE(area.isScaled());
    EXPECT_EQ(width, 768);
    EXPECT_EQ(height, 1024);
}

TEST(ZGameAreaTest, EmptySizesLeaveTheGameSizeAlone) {
    // Each row is desktop width, desktop height, game width, game height; a zero in either pair
    // must leave the request and the actual size at the game size, neither scaled nor widescreen.
    const long sizes[][4] = {{0, 0, 768, 1024}, {1920, 1080, 0, 1024}, {1920, 1080, 768, 0}};
    for (const auto& size : sizes) {
        ZGameArea area;
        area.reset(size[2], size[3]);
        long width = size[2], height = size[3];
        area.checkWideScreen(size[0], size[1], width, height, eDisplayState::kFullScreenMode, true,
                             false, 0, 0);
        EXPECT_EQ(width, size[2]);
        EXPECT_EQ(height, size[3]);
        EXPECT_EQ(area.getActualWidth(), size[2]);
        EXPECT_EQ(area.getActualHeight(), size[3]);
        EXPECT_FALSE(area.isScaled());
        EXPECT_FALSE(area.isWidescreen());
    }
}

TEST(ZGameAreaTest, WindowedModeFitsWithItsTitleBar) {
    struct Case {
        long width, height, desktopWidth, desktopHeight, titleBar;
        bool fits;
    };
    const Case cases[] = {
        {768, 1024, 1920, 1080, 28, true},   // 1052 high
        {768, 1024, 1920, 1051, 28, false},  // the title bar pushes it over
        {768, 1024, 1920, 1052, 28, true},   // exactly fits
        {768, 1024, 1920, 1024, 0, true},    //
        {1920, 600, 1920, 1080, 28, true},   // exactly as wide
        {1921, 600, 1920, 1080, 28, false},  // too wide
        {768, 1024, 1366, 768, 28, false},   // too tall in any case
        {0, 600, 1920, 1080, 28, false},     // no window to make
        {800, -1, 1920, 1080, 28, false},    //
    };
    // Arguments are the desktop size, then the window size, then the title-bar height. A window
    // fits when it is no wider than the desktop and its height plus the title bar is no more than
    // the desktop's, so 1024 + 28 = 1052 fits 1052 but not 1051; zero or negative sizes do not
    // fit.
    for (const Case& c : cases)
        EXPECT_EQ(
            ZGameArea::fitsWindowed(c.desktopWidth, c.desktopHeight, c.width, c.height, c.titleBar),
            c.fits)
            << c.width << "x" << c.height << " on " << c.desktopWidth << "x" << c.desktopHeight;
}

// The log is process-wide: the cases run in a child process, one marker line before each, and
// the parent reads back what each case wrote.
class ZGameAreaLogDeathTest : public ::testing::Test {
protected:
    // Threadsafe style runs the death test by re-executing the test binary, so the child starts as
    // a fresh process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // The child writes the log file here, and the parent reads it after the child exits.
    TempDir dir{"BRAMBLE_TEST_DEATH_DIR"};
};

TEST_F(ZGameAreaLogDeathTest, EachCaseLogsItsLinesWordForWord) {
    std::string path = dir.file("log.txt");
    const std::vector<WideScreenCase>& cases = wideScreenCases();
    // The child writes a marker before each case and one after the last, then leaves with
    // _exit(0), which skips destructors and atexit handlers; the parent checks only for exit code
    // 0.
    EXPECT_EXIT(
        {
            ZCore::enableLog(path.c_str(), "G", "V", false);
            for (size_t i = 0; i < cases.size(); i++) {
                ZCore::logMessage("Test: case %zu", i);
                ZGameArea area;
                run(area, cases[i]);
            }
            ZCore::logMessage("Test: end");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::vector<std::vector<std::string>> logged;
    std::stringstream in(readFile(path));
    bool inCase = false;
    for (std::string line; std::getline(in, line);) {
        // The first 10 characters of each line are dropped before comparing, and lines of 10
        // characters or fewer become empty.
        std::string message = line.size() > 10 ? line.substr(10) : "";
        // rfind at position 0 is a starts-with test. Lines before the first marker are skipped
        // because inCase is still false, and lines after the end marker are skipped too.
        if (message.rfind("Test: case ", 0) == 0) {
            logged.emplace_back();
            inCase = true;
        } else if (message == "Test: end") {
            inCase = false;
        } else if (inCase) {
            logged.back().push_back(message);
        }
    }
    // One group per case, so a missing or extra marker fails here before the line-by-line
    // comparison.
    ASSERT_EQ(logged.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(logged[i], cases[i].log) << cases[i].name;
}

}  // namespace
