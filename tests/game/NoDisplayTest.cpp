#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "TestProcess.h"
#include "UnusedDisplay.h"

// The game executable started where no display can be opened: DISPLAY unset, or naming a display
// where no X server runs, and no Wayland compositor. SDL would fall back on a display of its own
// with no screen, where the game's window never gets the focus and the game waits for it for good.
namespace {

// Only a game that hangs reaches it.
const int kHangLimitMs = 30000;

struct NoDisplayCase {
    const char* name;
    bool displaySet;     // else DISPLAY is unset
    bool settingsThere;  // a settings.ini that the game must leave as it is
};

// The line of the log that holds the text, empty when none does.
std::string lineWith(const std::string& log, const std::string& text) {
    size_t at = log.find(text);
    if (at == std::string::npos) return "";
    size_t start = log.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return log.substr(start, log.find('\n', at) - start);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(NoDisplayTest, TheGameSaysItHasNoDisplayAndEndsChangingNoSetting) {
    const std::string display = unusedDisplay();
    ASSERT_FALSE(display.empty()) << "no free display number";
    // The windowed choice, which the screenless display's small desktop turned into full screen,
    // in a form the game never writes: any rewrite shows.
    const std::string settings = "; the player's own\n[settings]\nfullscreen=0\nmusicvolume=35\n";
    const NoDisplayCase cases[] = {
        {"DISPLAY unset, settings kept", false, true},
        {"DISPLAY unset, no settings", false, false},
        {"DISPLAY without a server, settings kept", true, true},
        {"DISPLAY without a server, no settings", true, false},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string state = dir.file("state/Orvalle/TheBrambleWay");
        const std::string runtime = dir.file("runtime");
        // A runtime folder of its own: libwayland looks for a compositor there even without
        // WAYLAND_DISPLAY.
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        if (c.settingsThere) {
            for (const char* folder : {"state", "state/Orvalle", "state/Orvalle/TheBrambleWay"})
                ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
            writeFile(state + "/settings.ini", settings);
        }

        // Through env(1), which takes variables out of the environment.
        std::vector<std::string> command = {"env", "-u", "WAYLAND_DISPLAY", "-u",
                                            "SDL_VIDEODRIVER"};
        if (c.displaySet)
            command.push_back("DISPLAY=" + display);
        else
            command.insert(command.end(), {"-u", "DISPLAY"});
        command.push_back(BRAMBLE_GAME_EXECUTABLE);
        const std::string output = dir.file("output.txt");
        TestProcess game(command,
                         {"HOME=" + dir.path(), "XDG_DATA_HOME=" + dir.file("state"),
                          "XDG_RUNTIME_DIR=" + runtime, "ALSOFT_DRIVERS=null"},
                         -1, output, dir.path());
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(game.waitForExit(kHangLimitMs))
            << "still running after " << kHangLimitMs << " ms";
        ASSERT_TRUE(WIFEXITED(game.status())) << "wait status " << game.status();
        EXPECT_NE(WEXITSTATUS(game.status()), 0);

        const std::string said = c.displaySet ? "DISPLAY=" + display : "DISPLAY is not set";
        const std::string stderrText = readFile(output), log = readFile(state + "/log.txt");
        EXPECT_NE(stderrText.find(said), std::string::npos) << stderrText;
        EXPECT_TRUE(endsWith(lineWith(log, said), ", ERROR")) << log;
        EXPECT_EQ(stderrText.find("Sanitizer"), std::string::npos) << stderrText;

        struct stat info;
        if (c.settingsThere)
            EXPECT_EQ(readFile(state + "/settings.ini"), settings);
        else
            EXPECT_NE(stat((state + "/settings.ini").c_str(), &info), 0);
    }
}

}  // namespace
