/*
 * Checks the game object's life cycle and its static helpers against a TestGame, whose hooks
 * record their calls in trace and can be told to fail. initialize is expected to take a state
 * folder under XDG_DATA_HOME named by developer and game, then create the window and load. cleanup
 * and failed starts undo these steps in reverse, and a second game on a held folder is refused.
 * Frame tests install a FakeWindow directly and read its frame time and call log, while death
 * tests route alert boxes through hooks that print to stderr so EXPECT_EXIT can match message and
 * exit code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeWindow.h"
#include "TempDir.h"
#include "ZGame.h"
#include "ZMiscTools.h"
#include "ZStateFolder.h"

namespace {

// Game whose overridden hooks append their names to trace; windowFails and loadFails make the
// start steps fail, and developer and game supply the safe names that form the state folder path.
class TestGame : public ZGame {
public:
    std::string developer = "Dev";
    std::string game = "Game";
    bool windowFails = false;
    bool loadFails = false;
    FakeWindow* made = nullptr;
    std::vector<std::string> trace;

    const char* getGameName() override { return "Test Game"; }
    const char* getSafeGameName() override { return game.c_str(); }
    const char* getSafeDeveloperName() override { return developer.c_str(); }
    const char* getGameVersion() override { return "0.1"; }
    // The window made is remembered in made, so destroyGameWindow can tell whether it is handed
    // back that same one.
    ZWindow* createGameWindow() override {
        trace.push_back("createGameWindow");
        if (windowFails) return nullptr;
        made = new FakeWindow();
        return made;
    }
    bool loadGame() override {
        trace.push_back("loadGame");
        return !loadFails;
    }
    void run() override { trace.push_back("run"); }
    void unloadGame() override { trace.push_back("unloadGame"); }
    void destroyGameWindow(ZWindow* window) override {
        trace.push_back(window == made ? "destroyGameWindow made" : "destroyGameWindow other");
        // The game hands its window back here, so it is deleted and made is forgotten.
        delete window;
        made = nullptr;
    }
    void onEndFrame() override {
        if (made) made->calls.push_back("onEndFrame");
    }

    // Sets the protected window member directly, skipping initialize, so frame tests run on a
    // FakeWindow without a state folder; the game then deletes the window itself, as a later test
    // checks.
    void setWindowForTest(FakeWindow* window) {
        m_window = window;
        made = window;
    }
};

// True only when stat succeeds and reports a directory; a missing path or a plain file gives
// false.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class ZGameTest : public ::testing::Test {
protected:
    // Points the data home at the test's temporary folder, overwriting any value already set, so
    // every state folder is made under it.
    void SetUp() override { setenv("XDG_DATA_HOME", home.path().c_str(), 1); }
    TempDir home{"BRAMBLE_TEST_DEATH_DIR"};
};

TEST_F(ZGameTest, InitializeBuildsTheStateFolderThenOpensWindowAndLoads) {
    TestGame game;
    // The constructor registers the object as the global game before initialize runs.
    EXPECT_EQ(ZGame::g_lpGame, &game);
    ASSERT_TRUE(game.initialize());
    // The state folder is the data home, then the developer name, then the game name.
    EXPECT_EQ(std::string(game.getStateFolder()), home.path() + "/Dev/Game");
    EXPECT_TRUE(isFolder(home.path() + "/Dev/Game"));
    // The window is created first, and only then is the game loaded.
    EXPECT_EQ(game.trace, (std::vector<std::string>{"createGameWindow", "loadGame"}));
    EXPECT_EQ(game.getWindow(), game.made);

    game.cleanup();
    // The second cleanup finds nothing left and adds nothing to trace.
    game.cleanup();  // nothing left to clean
    // Teardown runs in reverse order of start: unload, then destroy the window that was made.
    EXPECT_EQ(game.trace, (std::vector<std::string>{"createGameWindow", "loadGame", "unloadGame",
                                                    "destroyGameWindow made"}));
    EXPECT_EQ(game.getWindow(), nullptr);
}

// Linux takes paths of 4096 bytes: a state folder past 260 characters, and one with a ':' in the
// data home, are used whole and as they are, and nothing is made beside them.
TEST_F(ZGameTest, StateFolderIsKeptWholeAndAsTheSystemGivesIt) {
    // Cases: a path past 260 characters from a 240-character data home plus a 200-character
    // developer, a ':' in the data home, and a backslash in the data home with a ':' in the
    // developer.
    struct Case {
        std::string dataHome, developer;
    } cases[] = {
        {home.path() + "/" + std::string(240, 'h'), std::string(200, 'd')},
        {home.path() + "/x/a:b", "Dev"},
        {home.path() + "/back\\slash", "D:v"},
    };
    // Each case gets its own game and data home, and cleanup frees the folder before the next
    // case.
    for (const Case& c : cases) {
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        TestGame game;
        game.developer = c.developer;
        ASSERT_TRUE(game.initialize()) << c.dataHome;
        const std::string expected = c.dataHome + "/" + c.developer + "/Game";
        EXPECT_EQ(game.getStateFolder(), expected);
        EXPECT_TRUE(isFolder(expected)) << expected;
        game.cleanup();
    }
    // Only the folders named above, each whole: no cut or bent folder beside them.
    std::vector<std::string> made;
    // Walks every folder under the temporary home; the sorted list must match the ten levels
    // exactly, so any shortened or rewritten copy of a path would show up as an extra entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        if (entry.is_directory()) made.push_back(entry.path().string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {
        home.path() + "/" + std::string(240, 'h'),
        home.path() + "/" + std::string(240, 'h') + "/" + std::string(200, 'd'),
        home.path() + "/" + std::string(240, 'h') + "/" + std::string(200, 'd') + "/Game",
        home.path() + "/back\\slash",
        home.path() + "/back\\slash/D:v",
        home.path() + "/back\\slash/D:v/Game",
        home.path() + "/x",
        home.path() + "/x/a:b",
        home.path() + "/x/a:b/Dev",
        home.path() + "/x/a:b/Dev/Game",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
}

// A data home longer than the system takes gives no state folder at all, never one at the
// root of the disk; the game still starts.
TEST_F(ZGameTest, ADataHomeLongerThanTheSystemTakesMakesNoFolderElsewhere) {
    // A single 4100-character folder name alone passes the 4096-byte path limit named above.
    setenv("XDG_DATA_HOME", (home.path() + "/" + std::string(4100, 'h')).c_str(), 1);
    TestGame game;
    // A developer name unique to this process, so a folder at the root could only have come from
    // this run.
    game.developer = "BrambleTestDeveloper" + std::to_string(getpid());
    ASSERT_TRUE(game.initialize());
    // The state folder is the empty string, yet initialize still returns true.
    EXPECT_STREQ(game.getStateFolder(), "");
    EXPECT_FALSE(isFolder("/" + game.developer));
    game.cleanup();
}

TEST_F(ZGameTest, FailedStartsLeaveNoWindow) {
    TestGame noWindow;
    noWindow.windowFails = true;
    // Without a window, initialize fails right after createGameWindow, and loadGame is never
    // called.
    EXPECT_FALSE(noWindow.initialize());
    EXPECT_EQ(noWindow.getWindow(), nullptr);
    EXPECT_EQ(noWindow.trace, (std::vector<std::string>{"createGameWindow"}));

    TestGame noData;
    noData.loadFails = true;
    EXPECT_FALSE(noData.initialize());
    EXPECT_EQ(noData.getWindow(), nullptr);
    // When loading fails, the window already made is destroyed before initialize returns false.
    EXPECT_EQ(noData.trace,
              (std::vector<std::string>{"createGameWindow", "loadGame", "destroyGameWindow made"}));
}

// Alert boxes caught by keepBox, stored as title and message joined by ": ".
std::vector<std::string> g_boxes;
long keepBox(const char* title, const char* message, const char*, const char*) {
    g_boxes.push_back(std::string(title) + ": " + message);
    return 0;
}

// One game at a time keeps a state folder: a second one on it does not start, makes no window,
// tells the player in a box, and leaves the folder to the first; once the first has cleaned up,
// or failed to start, the folder is free again.
TEST_F(ZGameTest, ASecondGameOnTheSameStateFolderDoesNotStart) {
    TestGame first;
    ASSERT_TRUE(first.initialize());
    TestGame second;
    g_boxes.clear();
    ZMiscTools::setAlertBoxHook(keepBox);
    // The second game finds the folder held: initialize returns false before any hook runs, so its
    // trace stays empty.
    EXPECT_FALSE(second.initialize());
    // The hook is removed at once, so later boxes no longer go to keepBox.
    ZMiscTools::setAlertBoxHook(nullptr);
    EXPECT_EQ(g_boxes, std::vector<std::string>{
                           "Test Game: Test Game is already running: this copy does not start."});
    EXPECT_EQ(second.trace, std::vector<std::string>{});
    EXPECT_EQ(second.getWindow(), nullptr);
    first.cleanup();
    // Once first has cleaned up, the same second object starts on the folder.
    ASSERT_TRUE(second.initialize());
    second.cleanup();

    TestGame failed;
    failed.loadFails = true;
    // A game whose load fails releases the folder on its way out, so next can start.
    EXPECT_FALSE(failed.initialize());
    TestGame next;
    EXPECT_TRUE(next.initialize());
    next.cleanup();
}

TEST_F(ZGameTest, MainRunsBetweenInitializeAndCleanup) {
    TestGame game;
    // main calls initialize, run and cleanup in turn; when the window cannot be made, neither run
    // nor the cleanup hooks are reached.
    game.main();
    EXPECT_EQ(game.trace, (std::vector<std::string>{"createGameWindow", "loadGame", "run",
                                                    "unloadGame", "destroyGameWindow made"}));
    TestGame failing;
    failing.windowFails = true;
    failing.main();
    EXPECT_EQ(failing.trace, (std::vector<std::string>{"createGameWindow"}));
}

TEST_F(ZGameTest, GamePointerFollowsTheObject) {
    {
        TestGame game;
        EXPECT_EQ(ZGame::g_lpGame, &game);
    }
    // Destruction clears the global pointer again.
    EXPECT_EQ(ZGame::g_lpGame, nullptr);
}

TEST_F(ZGameTest, DestroyingTheGameDeletesAWindowStillHeld) {
    bool destroyed = false;
    {
        TestGame game;
        FakeWindow* window = new FakeWindow();
        window->destroyed = &destroyed;
        game.setWindowForTest(window);
    }
    // A window installed without initialize is still deleted when the game is destroyed, which
    // FakeWindow reports through destroyed.
    EXPECT_TRUE(destroyed);
}

// Whole 10 ms ticks are due per frame, with at most 200 ms owed at once.
TEST_F(ZGameTest, BeginFrameCountsTicksFromTheFrameTime) {
    struct Case {
        std::vector<double> frameTimes;
        std::vector<long> ticks;
    } cases[] = {
        {{25, 25}, {2, 3}},
        {{5000, 10}, {20, 1}},
        {{4, 4, 4}, {0, 0, 1}},
        {{10}, {1}},
    };
    // Leftover time carries over: 25 ms gives 2 ticks with 5 ms kept, and the next 25 ms makes 30
    // ms and 3 ticks. 5000 ms is capped at 200 ms for 20 ticks with nothing left, so the next 10
    // ms gives exactly 1; three 4 ms frames give 0, 0, then 1 at 12 ms.
    for (const Case& c : cases) {
        TestGame game;
        FakeWindow* window = new FakeWindow();
        game.setWindowForTest(window);
        for (size_t i = 0; i < c.frameTimes.size(); i++) {
            window->frameTime = c.frameTimes[i];
            game.beginFrame();
            EXPECT_EQ(game.getTickCount(), c.ticks[i]) << "frame " << i;
            // getFrameTime is the window's own frame time, 5000 in the second case, not the capped
            // amount.
            EXPECT_DOUBLE_EQ(game.getFrameTime(), c.frameTimes[i]);
        }
        // beginFrame first has the window process its events.
        EXPECT_EQ(window->calls.front(), "processEvents");
    }
}

TEST_F(ZGameTest, FrameHooksWithoutAWindowChangeNothing) {
    TestGame game;
    game.beginFrame();
    // Without a window, each frame call returns without effect, leaving frame time and ticks at 0.
    game.endFrame(true);
    game.resetFrameLoop();
    EXPECT_EQ(game.getFrameTime(), 0);
    EXPECT_EQ(game.getTickCount(), 0);
}

TEST_F(ZGameTest, EndFrameResetsTheViewThenFlips) {
    TestGame game;
    FakeWindow* window = new FakeWindow();
    game.setWindowForTest(window);
    game.endFrame(false);
    // endFrame resets the world view, then calls onEndFrame, then flips; the false argument shows
    // up in the flip call as nowait.
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"setWorldView 0.000000 0.000000 0.000000 1.000000 keep",
                                        "onEndFrame", "flipBackBuffer nowait pump"}));

    window->calls.clear();
    window->frameTime = 25;
    game.beginFrame();
    // resetFrameLoop has the window reset its frame time and clears the game's frame time and
    // ticks, here after a 25 ms frame had given 2.
    game.resetFrameLoop();
    EXPECT_EQ(window->calls.back(), "resetFrameTime");
    EXPECT_EQ(game.getFrameTime(), 0);
    EXPECT_EQ(game.getTickCount(), 0);
}

TEST_F(ZGameTest, BuiltinStrings) {
    TestGame game;
    // Built-in texts are found by exact key; some of them are printf formats with %s.
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_REPORT_QUIT"), "Quit");
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_ERR_FILE"), "Error opening file: %s");
    EXPECT_STREQ(game.getBuiltinString("BUILTIN_REPORT_EMAIL_SUBJECT"), "%s crash report");
    EXPECT_EQ(game.getBuiltinString("builtin_report_quit"), nullptr);  // case matters
    EXPECT_EQ(game.getBuiltinString("NOT_THERE"), nullptr);
}

TEST_F(ZGameTest, EmptyStringTableAnswersNull) {
    TestGame game;
    // With no table read, lookups by key and by index give null, including index -1.
    EXPECT_EQ(game.getString("key"), nullptr);
    EXPECT_EQ(game.getStringByIndex(0), nullptr);
    EXPECT_EQ(game.getStringByIndex(-1), nullptr);
    EXPECT_EQ(game.getStringId(0), nullptr);
}

TEST(ZGameStaticTest, ComposePathJoinsPrefixAndName) {
    struct Case {
        const char* prefix;
        const char* name;
        unsigned long size;
        const char* expected;
    } cases[] = {
        {"data/graphics", "a.png", 260, "data/graphics/a.png"},
        {"data/graphics/", "a.png", 260, "data/graphics/a.png"},
        {"data\\graphics\\", "b\\c.png", 260, "data/graphics/b/c.png"},
        {"", "a.png", 260, "a.png"},
        {"data", ":x:y.png", 260, "data/x/y.png"},
        {"data", "\\x.png", 260, "data/x.png"},
        {"data", "/abs/x.png", 260, "/abs/x.png"},
        {"data", ":/abs/x.png", 260, "/abs/x.png"},
        {"data/graphics", "a.png", 8, ""},  // refused, not cut: a cut path names another file
        {"data", "name", 1, ""},
    };
    // out is filled with '#' first, so each expected string also checks the terminator. In these
    // cases backslashes and ':' become '/', and the prefix and name are joined by one separator. A
    // name starting with '\' joins without it, while "/abs/x.png" and ":/abs/x.png" stay absolute.
    // A result that does not fit the size gives an empty string.
    for (const Case& c : cases) {
        char out[260];
        memset(out, '#', sizeof(out));
        ZGame::composePath(c.prefix, c.name, out, c.size);
        EXPECT_STREQ(out, c.expected) << c.prefix << " + " << c.name;
    }
}

TEST(ZGameStaticTest, EnquoteMessageEscapesControlAndHighBytes) {
    struct Case {
        const char* src;
        unsigned long size;
        const char* expected;
    } cases[] = {
        {"plain text?&=", 64, "plain text?&="},
        {"a\nb\tc", 64, "a%0ab%09c"},
        {"\xc3\xa9\x7f", 64, "%c3%a9\x7f"},
        {"abcdef", 5, "ab"},     // each byte needs three bytes of room before the end
        {"\x01\x02", 6, "%01"},  // an escape that no longer fits is not started
        {"\x01\x02", 7, "%01%02"},
        {"abc", 3, ""},
    };
    // out is prefilled with '#', so each expected string also checks the terminator; bytes below
    // 32 and from 128 up become %xx in lowercase hex, while 0x7f and printable text pass
    // unchanged.
    for (const Case& c : cases) {
        char out[64];
        memset(out, '#', sizeof(out));
        ZGame::enquoteMessage(c.src, out, c.size);
        EXPECT_STREQ(out, c.expected) << c.src;
    }
    // A size of 0 writes nothing, not even a terminator.
    char untouched = '#';
    ZGame::enquoteMessage("abc", &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

// Fatal file errors and crashes show their message and end the process as a failure.
std::string g_alert;
// Prints the alert's four fields to stderr for the death test's regex; answers 1 when there is a
// second button and 0 otherwise.
long recordAlert(const char* title, const char* message, const char* button1, const char* button2) {
    fprintf(stderr, "alert [%s] [%s] [%s] [%s]\n", title, message, button1,
            button2 ? button2 : "-");
    return button2 ? 1 : 0;
}

class ZGameDeathTest : public ZGameTest {
protected:
    void SetUp() override {
        ZGameTest::SetUp();
        // The threadsafe style runs the death statement in a fresh run of the test binary instead
        // of a fork of the current state.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Whether the state folder is free while the box is up: the next copy may start meanwhile.
long recordAlertAndFolder(const char* title, const char* message, const char* button1,
                          const char* button2) {
    // Tries to take the running game's state folder with a second ZStateFolder; eTaken shows the
    // dying game had already given it up before the box appeared.
    ZStateFolder next;
    std::string reason;
    const bool free = ZGame::g_lpGame &&
                      next.take(ZGame::g_lpGame->getStateFolder(), reason) == ZStateFolder::eTaken;
    fprintf(stderr, "folder %s\n", free ? "free" : "held");
    return recordAlert(title, message, button1, button2);
}

TEST_F(ZGameDeathTest, AbortOnFileShowsTheFileAndFails) {
    // abortOnFile shows the built-in file error with the path and a single Quit button, then exits
    // with code 1; _exit(3) makes a failed start miss the expected code.
    EXPECT_EXIT(
        {
            ZMiscTools::setAlertBoxHook(recordAlertAndFolder);
            TestGame game;
            if (!game.initialize()) _exit(3);
            game.abortOnFile("data/missing.ini");
        },
        ::testing::ExitedWithCode(1),
        "folder free\nalert \\[Test Game\\] \\[Error opening file: data/missing.ini\\] "
        "\\[Quit\\] \\[-\\]");
}

struct CrashingGame : TestGame {
    void crash() {
        const unsigned long addresses[] = {0x1234, 0xbeef};
        const char* const symbols[] = {"first", "second"};
        // Feeds crashHandler a fault code with its text, exception data 0x10, a file and line, and
        // two stack addresses with their symbols.
        crashHandler(false, 0xC0000005, "access violation", true, 0x10, "file.cpp", 12, 2,
                     addresses, symbols);
    }
};

void crashWithReport() {
    ZMiscTools::setAlertBoxHook(recordAlert);
    CrashingGame game;
    game.crash();
}

TEST_F(ZGameDeathTest, CrashReportNamesTheFaultAndQuits) {
    // The report shows code and data as 8 hex digits, OS and renderer lines of any content, and
    // each stack entry with its symbol; it offers two buttons, and the process exits with 1.
    EXPECT_EXIT(
        crashWithReport(), ::testing::ExitedWithCode(1),
        "alert \\[Crash report\\] \\[Exception 0xc0000005 \\(access violation\\)\nException "
        "data: 0x00000010\nOS: .*\nRenderer: .*\n\nStack trace:\n0: 0x00001234 \\(first\\)\n1: "
        "0x0000beef \\(second\\)\n\\] \\[Report to developer\\] \\[Quit\\]");
}

}  // namespace
