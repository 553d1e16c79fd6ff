#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LoggedMessages.h"
#include "TempDir.h"
#include "UnusedDisplay.h"
#include "ZDisplayConnection.h"

// SDL's video started as the game starts it, where SDL finds no display with a screen unless a
// driver is chosen by name.
namespace {

class ZDisplayConnectionVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // libwayland looks for a compositor in the runtime folder even without WAYLAND_DISPLAY.
        set("XDG_RUNTIME_DIR", runtime.path().c_str());
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        for (auto at = saved.rbegin(); at != saved.rend(); ++at) {
            if (at->second)
                setenv(at->first.c_str(), at->second->c_str(), 1);
            else
                unsetenv(at->first.c_str());
        }
    }
    // Sets the variable for this test, or takes it out with a null value.
    void set(const char* name, const char* value) {
        const char* old = getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    TempDir runtime;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct VideoCase {
    const char* name;
    std::string display;  // DISPLAY, unset when empty
    const char* wayland;  // WAYLAND_DISPLAY, unset when null
    const char* driver;   // SDL_VIDEODRIVER, unset when null
    bool starts;
    std::vector<std::string> said;
};

TEST_F(ZDisplayConnectionVideoTest, VideoStartsOnlyWithAScreenOrTheDriverTheUserChose) {
    const std::string display = unusedDisplay();
    ASSERT_FALSE(display.empty()) << "no free display number";
    const std::string refused = "System: no display to open a window on: ";
    const VideoCase cases[] = {
        {"DISPLAY unset", "", nullptr, nullptr, false, {refused + "DISPLAY is not set, ERROR"}},
        {"DISPLAY without a server",
         display,
         nullptr,
         nullptr,
         false,
         {refused + "DISPLAY=" + display + " cannot be opened, ERROR"}},
        {"no compositor either",
         display,
         "bramble-no-compositor",
         nullptr,
         false,
         {refused + "DISPLAY=" + display +
          " cannot be opened, nor WAYLAND_DISPLAY=bramble-no-compositor, ERROR"}},
        {"a screenless driver chosen", "", nullptr, "offscreen", true, {}},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        set("DISPLAY", c.display.empty() ? nullptr : c.display.c_str());
        set("WAYLAND_DISPLAY", c.wayland);
        set("SDL_VIDEODRIVER", c.driver);
        // Asked twice, as the game's start asks: a reason is said once.
        bool first = !c.starts, second = !c.starts;
        std::vector<std::string> said = loggedMessages([&] {
            first = ZDisplayConnection::startVideo();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            second = ZDisplayConnection::startVideo();
        });
        EXPECT_EQ(first, c.starts);
        EXPECT_EQ(second, c.starts);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, c.starts);
        if (c.driver && c.starts) {
            EXPECT_STREQ(SDL_GetCurrentVideoDriver(), c.driver);
        }
        EXPECT_EQ(said, c.said);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace
