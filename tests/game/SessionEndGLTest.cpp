#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPlayerSettings.h"
#include "GameWindowOnDisplay.h"
#include "TempDir.h"
#include "TestProcess.h"
#include "TestWindowManager.h"
#include "TestXServer.h"

// The game in a real window on an X server of the test's own, managed by openbox, when its
// desktop session ends: SIGTERM or SIGHUP while the display stays; SIGTERM while the window
// manager and the server end at the same moment, as at a logout; the server killed in the middle
// of play. Before that the player mutes the sound: the game saves the toggle at once but the
// three volumes it sets with it only when it ends, so they show whether the end saved what a quit
// keeps.
namespace {

// Limits after which a wait fails instead of going on; generous for a sanitized build on a
// busy machine. The game's start includes loading the play screen.
const int kStartLimitMs = 180000;
const int kStepLimitMs = 60000;
// The end of the session to the end of the game: the game must not outlive it for long (a
// sanitized build's leak check at exit included).
const int kEndLimitMs = 20000;

enum class Ending {
    kTerminate,         // SIGTERM to the game alone
    kHangUp,            // SIGHUP to the game alone
    kSessionEnds,       // SIGTERM to the game, the window manager and the server at once
    kServerDiesInPlay,  // the server killed while a game is being played
};

struct EndingCase {
    const char* name;
    Ending ending;
    int rounds;
    bool displayLost;  // the game finds its display gone and must say so
};

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;  // the game's window may vanish while it is being read
}

// Polls the condition until it holds, the game has ended or the limit has passed.
bool waitFor(TestProcess& game, int limitMs, const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        if (game.waitForExit(0)) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// One desktop session: an X server with openbox, and the game on it with a fresh state folder.
class DesktopSession {
public:
    std::string state() const { return home.path() + "/Orvalle/TheBrambleWay"; }
    std::string log() const { return readFile(state() + "/log.txt"); }
    bool logHas(const char* line) const { return log().find(line) != std::string::npos; }
    bool readSettings(CPlayerSettings& settings) const {
        return settings.readFile((state() + "/settings.ini").c_str());
    }

    // The game's window up and its play screen laid out.
    ::testing::AssertionResult start() {
        if (!server.ready()) return ::testing::AssertionFailure() << "no X server";
        manager = std::make_unique<TestWindowManager>(server.display());
        if (!manager->ready()) return ::testing::AssertionFailure() << "no window manager";
        game =
            std::make_unique<TestProcess>(std::vector<std::string>{BRAMBLE_GAME_EXECUTABLE},
                                          std::vector<std::string>{"DISPLAY=" + server.display(),
                                                                   "XDG_DATA_HOME=" + home.path()});
        if (!waitFor(*game, kStartLimitMs,
                     [this] { return logHas(": Game: adjust for usable screen"); }))
            return ::testing::AssertionFailure() << "no play screen\n" << log();
        // Presses count once the start screen shows: its jukebox button is a sign of it.
        if (!waitFor(*game, kStepLimitMs, [this] { return jukeboxShows(true); }))
            return ::testing::AssertionFailure() << "no start screen\n" << log();
        return ::testing::AssertionSuccess();
    }

    // A press on the sound toggle: the toggle reaches settings.ini at once, the volumes not yet.
    ::testing::AssertionResult muteTheSound() {
        if (!click(384, 50)) return ::testing::AssertionFailure() << "no click on the toggle";
        CPlayerSettings settings;
        if (!waitFor(*game, kStepLimitMs, [&] {
                return readSettings(settings) && strcmp(settings.get("gamedata6"), "1") == 0;
            }))
            return ::testing::AssertionFailure() << "the toggle was not saved\n" << log();
        if (strcmp(settings.get("musicvolume"), "0") == 0)
            return ::testing::AssertionFailure() << "the volumes were saved with the toggle";
        return ::testing::AssertionSuccess();
    }

    // A tap in the open sky starts a game: the start screen's jukebox button goes.
    ::testing::AssertionResult startPlaying() {
        if (!click(384, 230)) return ::testing::AssertionFailure() << "no click in the sky";
        if (!waitFor(*game, kStepLimitMs, [this] { return jukeboxShows(false); }))
            return ::testing::AssertionFailure() << "no game started\n" << log();
        return ::testing::AssertionSuccess();
    }

    void end(Ending ending) {
        switch (ending) {
            case Ending::kTerminate:
                game->signal(SIGTERM);
                break;
            case Ending::kHangUp:
                game->signal(SIGHUP);
                break;
            case Ending::kSessionEnds:
                // The game is held still while the session ends, so that whatever it does next,
                // its SIGTERM and the dead connection are both there: the order of a logout at
                // its worst for the game.
                ASSERT_TRUE(game->stop());
                game->signal(SIGTERM);
                manager->process().signal(SIGTERM);
                server.process().signal(SIGTERM);
                ASSERT_TRUE(server.process().waitForExit(kStepLimitMs)) << "the server stays";
                ASSERT_TRUE(manager->process().waitForExit(kStepLimitMs)) << "openbox stays";
                game->signal(SIGCONT);
                break;
            case Ending::kServerDiesInPlay:
                server.process().signal(SIGKILL);
                break;
        }
    }

    TestXServer server;
    std::unique_ptr<TestWindowManager> manager;
    TempDir home;
    std::unique_ptr<TestProcess> game;

private:
    // Whether the start screen's jukebox button shows, or shows no longer: read off the window,
    // so that neither answer comes from a window that cannot be read.
    bool jukeboxShows(bool shown) {
        long colour = pixel(610, 740);
        return colour >= 0 && nearColour(static_cast<unsigned long>(colour), 0xB88AF4, 16) == shown;
    }

    // Reads the window through a connection of the test's own, closed again at once: the
    // server is ended later, and Xlib would end the test over a connection still open.
    template <typename Work>
    bool onDisplay(Work work) {
        Display* display = XOpenDisplay(server.display().c_str());
        if (!display) return false;
        auto previous = XSetErrorHandler(ignoreXErrors);
        XWindowAttributes attributes;
        Window window = findGameWindow(display, DefaultRootWindow(display));
        bool done = window && XGetWindowAttributes(display, window, &attributes) &&
                    attributes.map_state == IsViewable &&
                    work(display, window, DesignPlacement(attributes.width, attributes.height));
        XSetErrorHandler(previous);
        XCloseDisplay(display);
        return done;
    }

    // The colour (0xRRGGBB) at a place of the design, -1 when it cannot be read.
    long pixel(float x, float y) {
        long colour = -1;
        onDisplay([&](Display* display, Window window, const DesignPlacement& design) {
            XImage* image = XGetImage(display, window, design.windowX(x), design.windowY(y), 1, 1,
                                      AllPlanes, ZPixmap);
            if (!image) return false;
            colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
            XDestroyImage(image);
            return true;
        });
        return colour;
    }

    // A press and release of the left button at a place of the design, through the X server's
    // test input as a player's mouse would.
    bool click(float x, float y) {
        std::vector<std::string> command;
        if (!onDisplay([&](Display*, Window window, const DesignPlacement& design) {
                command = {"xdotool",
                           "mousemove",
                           "--window",
                           std::to_string(window),
                           std::to_string(design.windowX(x)),
                           std::to_string(design.windowY(y)),
                           "click",
                           "1"};
                return true;
            }))
            return false;
        TestProcess xdotool(command, {"DISPLAY=" + server.display()});
        return xdotool.waitForExit(kStepLimitMs) && WIFEXITED(xdotool.status()) &&
               WEXITSTATUS(xdotool.status()) == 0;
    }
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionEndGLTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(SessionEndGLTest, TheGameEndsAndKeepsItsSettings) {
    const EndingCase& c = GetParam();
    for (int round = 1; round <= c.rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        DesktopSession session;
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.muteTheSound());
        if (c.ending == Ending::kServerDiesInPlay) {
            ASSERT_TRUE(session.startPlaying());
        }
        session.end(c.ending);
        if (HasFatalFailure()) return;

        ASSERT_TRUE(session.game->waitForExit(kEndLimitMs))
            << "still running " << kEndLimitMs << " ms after the session ended\n"
            << session.log();
        int status = session.game->status();
        std::string log = session.log();
        std::string lost = ": System: the connection to display " + session.server.display() +
                           " was lost, ERROR\n";
        if (c.displayLost) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << describeStatus(status);
            EXPECT_NE(log.find(lost), std::string::npos) << log;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describeStatus(status);
            EXPECT_EQ(log.find(" was lost, ERROR"), std::string::npos) << log;
        }
        const std::string closed = ": End log\n";
        EXPECT_TRUE(log.size() > closed.size() &&
                    log.compare(log.size() - closed.size(), closed.size(), closed) == 0)
            << "the log is not closed\n"
            << log;

        CPlayerSettings settings;
        ASSERT_TRUE(session.readSettings(settings));
        EXPECT_STREQ(settings.get("gamedata6"), "1");
        for (const char* volume : {"musicvolume", "sfxvolume", "ambientvolume"})
            EXPECT_STREQ(settings.get(volume), "0") << volume;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SessionEndGLTest,
    ::testing::Values(EndingCase{"Terminate", Ending::kTerminate, 1, false},
                      EndingCase{"HangUp", Ending::kHangUp, 1, false},
                      EndingCase{"SessionEnds", Ending::kSessionEnds, 3, true},
                      EndingCase{"ServerDiesInPlay", Ending::kServerDiesInPlay, 1, true}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
