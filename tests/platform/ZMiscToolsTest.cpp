/*
 * Exercises ZMiscTools' platform helpers on a Unix-like system: joining paths to the game folder,
 * user and preferences folders taken from HOME, XDG_DATA_HOME and the password entry, system text
 * and the start-up log, file and folder operations, clocks, message boxes and launching links.
 * Checks that need the engine's log run their body in a forked child through logOf, which opens a
 * private log and hands back its text and the child's exit code. The box and open hooks append to
 * one journal, which points at the fake window's call record while a window is set, so a single
 * list shows the order of window calls and hook calls. Fixtures save and restore environment
 * variables, hooks and the window so that later tests start from the defaults.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeWindow.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZMiscTools.h"

namespace {

// Takes the running binary's folder from the /proc/self/exe link and cuts it at the last slash, so
// "/build/bin/tests" gives "/build/bin". Returns an empty string when the link cannot be read.
std::string executableFolder() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length rather than
    // from the buffer alone.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) return std::string();
    std::string path(exe, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// Runs body in a forked child that logs into a file of its own, and returns the file's text. The
// child exits with body's result, so checks that need the log can also report through it. Empty
// when the process had already opened its log (enableLog opens only once).
std::string logOf(const std::function<int()>& body, int* exitCode) {
    TempDir dir;
    const std::string path = dir.file("log.txt");
    // The child gets its own copy of the engine's log state, so a log opened here does not affect
    // the parent or later tests.
    pid_t child = fork();
    if (child == 0) {
        ZCore::enableLog(path.c_str(), "test", "1.0", false);
        int result = body();
        ZCore::disableLog();
        // _exit skips atexit handlers and stdio flushing in the forked copy, so the parent's
        // buffered test output is not written a second time by the child.
        _exit(result);
    }
    // The log is read only after waitpid returns, so the child has finished writing and closed it.
    int status = 0;
    waitpid(child, &status, 0);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return readFile(path);
}

// Where the box and open hooks write down their calls: the window's own record when there is a
// window, so that one list shows the order of both.
std::vector<std::string> g_noWindowCalls;
// Starts at the no-window list; the box fixture redirects it to the fake window's record and puts
// it back in TearDown.
std::vector<std::string>* g_journal = &g_noWindowCalls;
// The value recordingBox hands back as the chosen button, set per case by the tests.
long g_hookAnswer = 0;

// Records one line per box, with "-" for a missing button: ("Title", "Body", "OK", nullptr)
// becomes "box Title|Body|OK|-".
long recordingBox(const char* title, const char* message, const char* button1,
                  const char* button2) {
    g_journal->push_back(std::string("box ") + title + "|" + message + "|" +
                         (button1 ? button1 : "-") + "|" + (button2 ? button2 : "-"));
    return g_hookAnswer;
}

void recordingOpen(const char* url) {
    g_journal->push_back(std::string("open ") + url);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths

// Not installed (no share/test_platform beside the build's bin), the resources lie beside the
// executable; the installed case is run by the unpacked-package test.
TEST(ZMiscToolsPaths, GameFolderIsTheExecutablesFolderWhenNotInstalled) {
    // Unless the game is installed, the game folder is expected to equal the test binary's own
    // folder.
    const std::string folder = executableFolder();
    EXPECT_EQ(folder, ZMiscTools::getGameFolder());
    // Setting the source twice in a row checks that repeating it changes nothing; the last value
    // set is false.
    for (bool inBundle : {true, true, false}) {
        ZMiscTools::setFileSource(inBundle);
        EXPECT_EQ(folder, ZMiscTools::getGameFolder()) << "inBundle " << inBundle;
    }
}

// Backslashes and colons become slashes and one leading separator is dropped; what is then
// absolute stays as it is, and anything else is joined to the game folder. Example: "::x" loses
// one colon, ":x" turns into "/x", and the result is game + "//x".
TEST(ZMiscToolsPaths, MakeFilePathJoinsDataPathsToTheGameFolder) {
    const std::string game = ZMiscTools::getGameFolder();
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"data/scenes/a.ini", game + "/data/scenes/a.ini"},
        {":data\\scenes\\a.ini", game + "/data/scenes/a.ini"},
        {"\\data/scenes/a.ini", game + "/data/scenes/a.ini"},
        {"a:b", game + "/a/b"},
        {"", game + "/"},
        {"::x", game + "//x"},  // only one leading separator is dropped
        {"/abs/file", "/abs/file"},
        {":/tmp/x", "/tmp/x"},
        {"\\/tmp\\x", "/tmp/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ZMiscTools::makeFilePath(c.path)) << "path '" << c.path << "'";
        // Each case also runs through the buffer form, which must return the buffer it was given
        // and fill it with the same text.
        char buffer[260];
        EXPECT_EQ(buffer, ZMiscTools::makeFilePathInBuffer(c.path, buffer, sizeof(buffer)));
        EXPECT_EQ(c.expected, buffer) << "path '" << c.path << "'";
    }
}

// The longest path is 4000 characters, which fits under PATH_MAX (4096 on Linux) with its
// terminator; one slash plus PATH_MAX characters does not fit.
TEST(ZMiscToolsPaths, MakeFilePathKeepsLongResultsWhole) {
    const std::string game = ZMiscTools::getGameFolder();
    const std::string longName(400, 'n'), longest = "/" + std::string(3999, 'p');
    EXPECT_EQ("/" + longName, ZMiscTools::makeFilePath(("/" + longName).c_str()));
    EXPECT_EQ(game + "/" + longName, ZMiscTools::makeFilePath(longName.c_str()));
    EXPECT_EQ(longest, ZMiscTools::makeFilePath(longest.c_str()));
    // Past the system's limit there is no such path: nothing rather than a cut one.
    EXPECT_STREQ("", ZMiscTools::makeFilePath(("/" + std::string(PATH_MAX, 'p')).c_str()));
}

// A result that does not fit is refused, never cut: a cut path names another file.
TEST(ZMiscToolsPaths, MakeFilePathInBufferNeverWritesPastItsSize) {
    // A size counts the terminator: "/abcdef" has 7 characters, so size 7 is refused and size 8
    // fits. Likewise the joined path needs joined.size() + 1, and the 4000-character path fits in
    // PATH_MAX but not in 4000.
    const std::string game = ZMiscTools::getGameFolder();
    const std::string joined = game + "/rel", longest = "/" + std::string(3999, 'p');
    struct Case {
        std::string path;
        unsigned long size;
        std::string expected;
    } cases[] = {
        {"/abcdef", 4, ""},
        {"/abcdef", 1, ""},
        {"/abcdef", 7, ""},
        {"/abcdef", 8, "/abcdef"},
        {"rel", 1, ""},
        {"rel", 2, ""},
        {"rel", 6, ""},
        {"rel", joined.size(), ""},
        {"rel", joined.size() + 1, joined},
        {longest, PATH_MAX, longest},
        {longest, 4000, ""},
    };
    for (const Case& c : cases) {
        // Sixteen '#' bytes beyond the given size reveal any write past the limit; a refused
        // result must still leave an empty string in the buffer.
        std::vector<char> buffer(c.size + 16, '#');
        const std::string what = c.path.substr(0, 16) + " in " + std::to_string(c.size);
        EXPECT_EQ(buffer.data(),
                  ZMiscTools::makeFilePathInBuffer(c.path.c_str(), buffer.data(), c.size));
        EXPECT_EQ(c.expected, buffer.data()) << what;
        // ASSERT stops at the first overrun byte instead of reporting every byte after it.
        for (size_t i = c.size; i < buffer.size(); i++)
            ASSERT_EQ('#', buffer[i]) << what << " wrote byte " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// User folders

class ZMiscToolsFolders : public ::testing::Test {
protected:
    // Saves both variables as optionals, so an unset variable and an empty one are restored
    // differently; each test's home lies under its own scratch root.
    void SetUp() override {
        m_home = saved("HOME");
        m_data = saved("XDG_DATA_HOME");
        tester = root.path() + "/home/tester";
    }
    // Puts the environment back so that later tests see the original HOME and XDG_DATA_HOME.
    void TearDown() override {
        restore("HOME", m_home);
        restore("XDG_DATA_HOME", m_data);
    }

    // A null value unsets the variable instead of setting it to an empty string.
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    // The preferences folder is made when missing, so every home lies in a scratch folder.
    TempDir root;
    std::string tester;

private:
    // Copies the value at once, because the pointer getenv returns may change with later setenv
    // calls.
    static std::optional<std::string> saved(const char* name) {
        const char* value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        set(name, value ? value->c_str() : nullptr);
    }

    std::optional<std::string> m_home;
    std::optional<std::string> m_data;
};

// Only an absolute XDG_DATA_HOME is used. Unset, relative or empty values all fall back to HOME +
// "/.local/share".
TEST_F(ZMiscToolsFolders, PreferencesFolderFollowsAnAbsoluteXdgDataHome) {
    const std::string xdg = root.path() + "/srv/xdg data";
    struct Case {
        const char* data;
        std::string expected;
    } cases[] = {
        {nullptr, tester + "/.local/share"},
        {xdg.c_str(), xdg},
        {"relative/xdg", tester + "/.local/share"},
        {"", tester + "/.local/share"},
    };
    set("HOME", tester.c_str());
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(c.expected, ZMiscTools::getPreferencesFolder())
            << "XDG_DATA_HOME " << (c.data ? c.data : "unset");
        // The folder must exist as a directory afterwards, even though the scratch home started
        // empty.
        struct stat info;
        EXPECT_TRUE(stat(c.expected.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            << "a missing preferences folder is made: " << c.expected;
    }
}

// With HOME unset or empty, the home comes from the password entry of the current user id.
TEST_F(ZMiscToolsFolders, UserFolderFallsBackToThePasswordEntry) {
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(nullptr, entry);
    const std::string passwdHome = entry->pw_dir;
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        set("HOME", home);
        set("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(passwdHome, ZMiscTools::getUserFolder());
    }
}

// The folders the system gives are used whole and as they are, up to its limit.
TEST_F(ZMiscToolsFolders, LongFoldersAreKeptWholeAndAsTheSystemGivesThem) {
    // The data folder holds ':' and '\', which makeFilePath would turn into slashes; folders given
    // by the system must come back unchanged.
    const std::string home = makeLongFolder(root.path(), 4000);
    const std::string data = home + "/x:y\\z";
    struct Case {
        const char* data;
        std::string expected;
    } cases[] = {
        {nullptr, home + "/.local/share"},
        {data.c_str(), data},
    };
    set("HOME", home.c_str());
    EXPECT_EQ(home, ZMiscTools::getUserFolder());
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(c.expected, ZMiscTools::getPreferencesFolder());
        struct stat info;
        EXPECT_TRUE(stat(c.expected.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    // Past the limit there is no such folder: nothing rather than a cut one.
    const std::string over = "/" + std::string(PATH_MAX, 'h');
    set("HOME", over.c_str());
    set("XDG_DATA_HOME", nullptr);
    EXPECT_STREQ("", ZMiscTools::getUserFolder());
    EXPECT_STREQ("", ZMiscTools::getPreferencesFolder());
}

// All four calls return the same pointer, so each result is valid only until the next of these
// calls.
TEST_F(ZMiscToolsFolders, ResultsShareOneBufferThatEachCallOverwrites) {
    set("HOME", tester.c_str());
    set("XDG_DATA_HOME", nullptr);

    char* path = ZMiscTools::makeFilePath("data/a.ini");
    char* home = ZMiscTools::getUserFolder();
    // makeFilePath's result has been overwritten by the home folder, because both share the same
    // buffer.
    EXPECT_EQ(path, home);
    EXPECT_EQ(tester, path);

    EXPECT_EQ(path, ZMiscTools::getPreferencesFolder());
    EXPECT_EQ(tester + "/.local/share", path);

    char* name = ZMiscTools::getUserName();
    EXPECT_EQ(path, name);
    EXPECT_STRNE("", name);
    // The gecos field may hold extra parts after commas; only the text before the first comma is
    // expected.
    EXPECT_EQ(nullptr, strchr(name, ',')) << "only the full name of the gecos field";
}

// ---------------------------------------------------------------------------------------------
// System text and the start-up log

TEST(ZMiscToolsSystem, OSVersionNamesKernelReleaseAndMachine) {
    struct utsname name;
    ASSERT_EQ(0, uname(&name));
    // Expected as "sysname release (machine)", cut to 255 characters before the comparison.
    const std::string expected =
        std::string(name.sysname) + " " + name.release + " (" + name.machine + ")";
    EXPECT_EQ(expected.substr(0, 255), ZMiscTools::getOSVersion());
}

// initMiscTools has already run before main, so calling it again must add no second "initialized"
// line. The check is skipped when enableLog had already opened this process's log and the child's
// file stays empty.
TEST(ZMiscToolsSystem, StartUpLogsOnceAndCleanUpIsLogged) {
    int exitCode = -1;
    const std::string log = logOf(
        [] {
            ZMiscTools::initMiscTools();  // already done before main: must not log again
            ZMiscTools::cleanup();
            return 0;
        },
        &exitCode);
    if (log.find("Start log: test 1.0") == std::string::npos)
        GTEST_SKIP() << "the log of this process was already open";
    EXPECT_EQ(0, exitCode);

    // The positions found here are compared below to prove the order running, build date,
    // initialized, cleaned up.
    const size_t running =
        log.find(std::string("System: running on ") + ZMiscTools::getOSVersion() + "\n");
    // The engine and this test can be compiled on either side of midnight: the date's shape
    // ("Mmm dd yyyy hh:mm:ss") is what is checked, not this file's own date.
    const size_t built = log.find("System: engine build date: ");
    if (built != std::string::npos) {
        // 27 is the length of "System: engine build date: "; the stamp runs from there to the end
        // of its line.
        const std::string stamp = log.substr(built + 27, log.find('\n', built) - built - 27);
        // __DATE__ " " __TIME__ always has the form "Mmm dd yyyy hh:mm:ss", 20 characters, so only
        // the length is compared.
        EXPECT_EQ(stamp.size(), std::string(__DATE__ " " __TIME__).size()) << stamp;
    }
    const size_t initialized = log.find("System: initialized\n");
    const size_t cleaned = log.find("System: cleaned up\n");
    ASSERT_NE(std::string::npos, running) << log;
    ASSERT_NE(std::string::npos, built) << log;
    ASSERT_NE(std::string::npos, initialized) << log;
    ASSERT_NE(std::string::npos, cleaned) << log;
    EXPECT_LT(running, built);
    EXPECT_LT(built, initialized);
    EXPECT_LT(initialized, cleaned);
    // Searching again past the first match proves that the line was written only once.
    EXPECT_EQ(std::string::npos, log.find("System: initialized\n", initialized + 1)) << log;
}

// ---------------------------------------------------------------------------------------------
// Files and folders

class ZMiscToolsFiles : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return m_dir.file(name); }
    // lstat is used so that a link is judged by itself, not by what it points to.
    bool isFolder(const std::string& name) const {
        struct stat info;
        return lstat(at(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    bool exists(const std::string& name) const {
        struct stat info;
        return lstat(at(name).c_str(), &info) == 0;
    }

    TempDir m_dir;
    // Declared after m_dir, so m_dir is built first and the reference binds to a path that already
    // exists.
    const std::string& m_root = m_dir.path();
};

// Something already at the name counts as success, even a plain file, which is left as it was; a
// missing parent fails.
TEST_F(ZMiscToolsFiles, CreateDirectoryAcceptsAnythingAlreadyThere) {
    writeFile(at("file"), "x");
    ASSERT_EQ(0, mkdir(at("folder").c_str(), 0755));
    struct Case {
        const char* name;
        bool result;
        bool folderAfter;
    } cases[] = {
        {"new", true, true},
        {"folder", true, true},
        {"file", true, false},
        {"missing/child", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ZMiscTools::createDirectory(at(c.name).c_str())) << c.name;
        EXPECT_EQ(c.folderAfter, isFolder(c.name)) << c.name;
    }
    EXPECT_EQ("x", readFile(at("file")));
    EXPECT_FALSE(ZMiscTools::createDirectory(nullptr));
}

// A rename onto an existing file fails and leaves both files untouched, so a replace needs the
// remove first.
TEST_F(ZMiscToolsFiles, RenameFileMovesButNeverReplaces) {
    writeFile(at("new.tmp"), "new");
    writeFile(at("settings.ini"), "old");

    EXPECT_FALSE(ZMiscTools::renameFile(at("new.tmp").c_str(), at("settings.ini").c_str()));
    EXPECT_EQ("new", readFile(at("new.tmp")));
    EXPECT_EQ("old", readFile(at("settings.ini")));

    // The replace sequence callers use: remove the old file, then move the new one in.
    EXPECT_TRUE(ZMiscTools::removeFile(at("settings.ini").c_str()));
    EXPECT_TRUE(ZMiscTools::renameFile(at("new.tmp").c_str(), at("settings.ini").c_str()));
    EXPECT_FALSE(exists("new.tmp"));
    EXPECT_EQ("new", readFile(at("settings.ini")));

    // A missing source fails and creates nothing at the target.
    EXPECT_FALSE(ZMiscTools::renameFile(at("missing").c_str(), at("other").c_str()));
    EXPECT_FALSE(exists("other"));
}

// The tree holds a link to a folder outside it; the removal must delete the link itself and keep
// the folder it points to.
TEST_F(ZMiscToolsFiles, RemoveDirectoryTakesContentsButDoesNotFollowLinks) {
    ASSERT_EQ(0, mkdir(at("outside").c_str(), 0755));
    writeFile(at("outside/keep.txt"), "keep");
    ASSERT_EQ(0, mkdir(at("tree").c_str(), 0755));
    ASSERT_EQ(0, mkdir(at("tree/sub").c_str(), 0755));
    writeFile(at("tree/sub/deep.txt"), "d");
    writeFile(at("tree/top.txt"), "t");
    ASSERT_EQ(0, symlink(at("outside").c_str(), at("tree/link").c_str()));

    EXPECT_TRUE(ZMiscTools::removeDirectory(at("tree").c_str()));
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ("keep", readFile(at("outside/keep.txt")));

    // A second removal fails because the tree is gone.
    EXPECT_FALSE(ZMiscTools::removeDirectory(at("tree").c_str()));
    EXPECT_FALSE(ZMiscTools::removeFile(at("missing.txt").c_str()));
}

TEST_F(ZMiscToolsFiles, FileExistsForFilesAndFolders) {
    writeFile(at("file"), "x");
    ASSERT_EQ(0, mkdir(at("folder").c_str(), 0755));
    EXPECT_TRUE(ZMiscTools::fileExists(at("file").c_str()));
    EXPECT_TRUE(ZMiscTools::fileExists(at("folder").c_str()));
    EXPECT_FALSE(ZMiscTools::fileExists(at("missing").c_str()));
    EXPECT_FALSE(ZMiscTools::fileExists(nullptr));
}

namespace {

struct Listing {
    std::vector<std::pair<std::string, bool>> calls;
    // Zero never stops the listing, because the count is at least 1 after each push.
    size_t falseAtCall = 0;  // the callback answers false on this call (1-based); 0: never
};

// Records each call and answers false once the number of calls equals falseAtCall.
bool listEntry(const char* name, bool isFolder, void* data) {
    Listing* listing = static_cast<Listing*>(data);
    listing->calls.emplace_back(name, isFolder);
    return listing->calls.size() != listing->falseAtCall;
}

}  // namespace

// "." and ".." come first and are reported as folders. A link to a folder is reported by its own
// type, so it counts as not a folder. The remaining entries go into a map because their order is
// not fixed.
TEST_F(ZMiscToolsFiles, EnumerateFolderReportsDotsFirstThenEntriesByTheirOwnType) {
    writeFile(at("file.txt"), "x");
    ASSERT_EQ(0, mkdir(at("sub").c_str(), 0755));
    ASSERT_EQ(0, symlink(at("sub").c_str(), at("link").c_str()));

    Listing listing;
    ZMiscTools::enumerateFolder(m_root.c_str(), listEntry, &listing);
    ASSERT_EQ(5u, listing.calls.size());
    EXPECT_EQ(std::make_pair(std::string("."), true), listing.calls[0]);
    EXPECT_EQ(std::make_pair(std::string(".."), true), listing.calls[1]);
    std::map<std::string, bool> entries(listing.calls.begin() + 2, listing.calls.end());
    std::map<std::string, bool> expected = {{"file.txt", false}, {"sub", true}, {"link", false}};
    EXPECT_EQ(expected, entries);
}

// Two files give four calls in total; a false answer on call n ends the listing after exactly n
// calls.
TEST_F(ZMiscToolsFiles, EnumerateFolderStopsAtTheFirstFalse) {
    writeFile(at("a"), "x");
    writeFile(at("b"), "x");
    struct Case {
        size_t falseAtCall;
        size_t calls;
    } cases[] = {
        {1, 1},  // false for "." : neither ".." nor any entry
        {2, 2},  // false for ".."
        {3, 3},  // false for the first entry
        {0, 4},
    };
    for (const Case& c : cases) {
        Listing listing;
        listing.falseAtCall = c.falseAtCall;
        ZMiscTools::enumerateFolder(m_root.c_str(), listEntry, &listing);
        EXPECT_EQ(c.calls, listing.calls.size()) << "false at call " << c.falseAtCall;
    }
}

// A missing path, a plain file and a null path must all produce no callbacks; a null callback must
// simply return.
TEST_F(ZMiscToolsFiles, EnumerateFolderThatCannotBeListedReportsNothing) {
    writeFile(at("file"), "x");
    for (const std::string& path : {at("missing"), at("file")}) {
        Listing listing;
        ZMiscTools::enumerateFolder(path.c_str(), listEntry, &listing);
        EXPECT_TRUE(listing.calls.empty()) << path;
    }
    Listing listing;
    ZMiscTools::enumerateFolder(nullptr, listEntry, &listing);
    EXPECT_TRUE(listing.calls.empty());
    ZMiscTools::enumerateFolder(m_root.c_str(), nullptr, &listing);
}

// ---------------------------------------------------------------------------------------------
// Clock and date

TEST(ZMiscToolsClock, MillisecondsFollowTheMonotonicClock) {
    // Each reading is bracketed by readings of the monotonic clock, so that however the test is
    // scheduled the engine's step lies between the inner and the outer span, give or take the
    // millisecond that each truncation may cost. The clock is only watched until it has moved on
    // far enough to show a wrong unit or a stopped clock.
    using namespace std::chrono;
    // The inner span from after1 to before2 can only be shorter than the engine's step, and the
    // outer span from before1 to after2 only longer. Example: an inner span of 50.4 ms truncates
    // to 50, so the step must be at least 49.
    const auto before1 = steady_clock::now();
    const unsigned long first = ZMiscTools::getMilliseconds();
    const auto after1 = steady_clock::now();
    // Busy-waits 50 ms so that a wrong unit or a stopped clock becomes visible.
    while (steady_clock::now() - after1 < milliseconds(50)) {
    }
    const auto before2 = steady_clock::now();
    const unsigned long second = ZMiscTools::getMilliseconds();
    const auto after2 = steady_clock::now();

    // Checked first because the subtraction below is unsigned and would wrap if the clock ran
    // backwards.
    ASSERT_GE(second, first);
    const long step = static_cast<long>(second - first);
    EXPECT_GE(step, duration_cast<milliseconds>(before2 - after1).count() - 1);
    EXPECT_LE(step, duration_cast<milliseconds>(after2 - before1).count() + 1);
}

TEST(ZMiscToolsClock, SeedValueIsMicrosecondsOfTheMonotonicClock) {
    auto microseconds = [] {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Seconds times one million plus nanoseconds divided by one thousand gives microseconds
        // from the same monotonic clock.
        return static_cast<unsigned long>(now.tv_sec) * 1000000ul +
               static_cast<unsigned long>(now.tv_nsec) / 1000ul;
    };
    const unsigned long before = microseconds();
    const unsigned long seed = ZMiscTools::getSeedValue();
    const unsigned long after = microseconds();
    EXPECT_LE(before, seed);
    EXPECT_LE(seed, after);
}

TEST(ZMiscToolsClock, PauseWaitsAndPumpsTheWindowOnlyWhenAsked) {
    using namespace std::chrono;
    FakeWindow window;
    ZMiscTools::setZWindow(&window);
    // Each pass clears the record so that any window call is tied to that pass; the bound of 29 ms
    // leaves one millisecond of slack.
    for (bool pump : {false, true}) {
        window.calls.clear();
        const auto start = steady_clock::now();
        ZMiscTools::pause(30, pump);
        EXPECT_GE(steady_clock::now() - start, milliseconds(29)) << "pump " << pump;
        EXPECT_EQ(pump, !window.calls.empty()) << "pump " << pump;
    }
    // Clears the window so later tests do not touch this stack object after it is destroyed.
    ZMiscTools::setZWindow(nullptr);
}

TEST(ZMiscToolsClock, LocalTimeIsTodaysCalendarDate) {
    // If the second changes between the two time() calls, the engine's reading could belong to
    // either second, so the attempt is repeated, up to three times.
    for (int attempt = 0; attempt < 3; attempt++) {
        const time_t before = time(nullptr);
        const ZLocalTime local = ZMiscTools::getLocalTime();
        const long year = ZMiscTools::getYear();
        if (time(nullptr) != before) continue;  // a second boundary passed: try again

        struct tm expected;
        localtime_r(&before, &expected);
        EXPECT_EQ(expected.tm_mday, local.day);
        // tm_mon counts from 0 and tm_year from 1900, while the engine gives the month from 1 and
        // the full year.
        EXPECT_EQ(expected.tm_mon + 1, local.month);
        EXPECT_EQ(expected.tm_year + 1900, local.year);
        EXPECT_EQ(expected.tm_hour, local.hour);
        EXPECT_EQ(expected.tm_min, local.minute);
        EXPECT_EQ(expected.tm_sec, local.second);
        EXPECT_EQ(local.year, year);
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}

// ---------------------------------------------------------------------------------------------
// Message boxes and launching

class ZMiscToolsBoxes : public ::testing::Test {
protected:
    // The journal points at the window's record, so hook calls interleave with window calls; the
    // hook answers 0 unless a test says otherwise.
    void SetUp() override {
        g_noWindowCalls.clear();
        g_journal = &m_window.calls;
        g_hookAnswer = 0;
        ZMiscTools::setAlertBoxHook(recordingBox);
        ZMiscTools::setOpenURLHook(recordingOpen);
    }
    // Puts back the default hooks, no window and the no-window journal for the tests that follow.
    void TearDown() override {
        ZMiscTools::setAlertBoxHook(nullptr);
        ZMiscTools::setOpenURLHook(nullptr);
        ZMiscTools::setZWindow(nullptr);
        g_journal = &g_noWindowCalls;
    }

    FakeWindow m_window;
};

// Expected order: leave full screen, pump events, show the box, pump again; messageBox offers "OK"
// only.
TEST_F(ZMiscToolsBoxes, MessageBoxLeavesFullScreenAndPumpsEventsAroundTheBox) {
    ZMiscTools::setZWindow(&m_window);
    ZMiscTools::messageBox("Title", "Body");
    const std::vector<std::string> expected = {"forceWindowed", "processEvents",
                                               "box Title|Body|OK|-", "processEvents"};
    EXPECT_EQ(expected, m_window.calls);
}

TEST_F(ZMiscToolsBoxes, BoxesWithoutAWindowStillShow) {
    // Without a window nothing is pumped, and the boxes still go to the hook.
    g_journal = &g_noWindowCalls;
    ZMiscTools::messageBox("Title", "Body");
    EXPECT_EQ(0, ZMiscTools::alertBox("Title", "Body", "Yes", "No"));
    const std::vector<std::string> expected = {"box Title|Body|OK|-", "box Title|Body|Yes|No"};
    EXPECT_EQ(expected, g_noWindowCalls);
}

// The result is 1 only when a second button exists and the hook chose 1; an answer of 1 without
// that button, or -1, gives 0.
TEST_F(ZMiscToolsBoxes, AlertBoxAnswersOneOnlyForAChosenSecondButton) {
    ZMiscTools::setZWindow(&m_window);
    struct Case {
        const char* button2;
        long chosen;
        long expected;
    } cases[] = {
        {nullptr, 0, 0}, {nullptr, 1, 0}, {"Quit", 0, 0}, {"Quit", 1, 1}, {"Quit", -1, 0},
    };
    for (const Case& c : cases) {
        m_window.calls.clear();
        g_hookAnswer = c.chosen;
        EXPECT_EQ(c.expected, ZMiscTools::alertBox("Crash", "Text", "Send", c.button2))
            << (c.button2 ? c.button2 : "no button2") << " chosen " << c.chosen;
        const std::vector<std::string> expected = {
            "forceWindowed", "processEvents",
            std::string("box Crash|Text|Send|") + (c.button2 ? c.button2 : "-"), "processEvents"};
        EXPECT_EQ(expected, m_window.calls);
    }
}

TEST_F(ZMiscToolsBoxes, DefaultBoxWithoutVideoLogsAndTakesTheFirstButton) {
    // Skipped when video is already initialized, because the default box would then have a display
    // to use.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "a display is open in this process";
    int exitCode = -1;
    const std::string log = logOf(
        [] {
            // If the recording hook were still active it would answer 1, so an exit code of 0
            // shows that clearing the hook restored the default.
            g_hookAnswer = 1;
            ZMiscTools::setAlertBoxHook(recordingBox);
            ZMiscTools::setAlertBoxHook(nullptr);  // back to the default
            return static_cast<int>(ZMiscTools::alertBox("Game", "Couldn't start", "Ok", "Quit"));
        },
        &exitCode);
    if (log.find("Start log: test 1.0") == std::string::npos)
        GTEST_SKIP() << "the log of this process was already open";
    EXPECT_EQ(0, exitCode) << "the default box must answer button1";
    EXPECT_NE(std::string::npos, log.find("System: message box 'Game': Couldn't start\n")) << log;
}

// A link goes to the desktop's opener, xdg-open; without one the log says why nothing opened.
TEST(ZMiscToolsLinks, TheDefaultOpenerHandsTheLinkToXdgOpenOrSaysItIsMissing) {
    // The fake opener writes its argument to a .tmp file and then moves it into place, so the file
    // only appears once complete. PATH is changed only inside the child, to a folder with or
    // without it.
    TempDir dir;
    const std::string opened = dir.file("opened");
    mkdir(dir.file("with").c_str(), 0755);
    mkdir(dir.file("without").c_str(), 0755);
    writeFile(dir.file("with/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" >" + opened +
                                             ".tmp && /bin/mv " + opened + ".tmp " + opened + "\n");
    chmod(dir.file("with/xdg-open").c_str(), 0755);
    const char url[] = "file:///games/bramble/web/index.html#credits";
    struct Case {
        const char* folder;
        bool handed;
    } cases[] = {{"with", true}, {"without", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = dir.file(c.folder);
        int exitCode = -1;
        const std::string log = logOf(
            [&] {
                setenv("PATH", path.c_str(), 1);
                ZMiscTools::setOpenURLHook(nullptr);
                ZMiscTools::launchURL(url, false);
                return 0;
            },
            &exitCode);
        EXPECT_EQ(exitCode, 0);
        const std::string missing = std::string("System: cannot open ") + url +
                                    ": xdg-open is not installed (xdg-utils), ERROR\n";
        EXPECT_EQ(log.find(missing) != std::string::npos, !c.handed) << log;
        if (c.handed) {
            // The opener runs detached: its file is the event waited for.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Polls every 10 ms for up to 30 seconds, since nothing signals when the detached
            // opener has finished.
            while (readFile(opened).empty() && std::chrono::steady_clock::now() < deadline)
                usleep(10000);
            EXPECT_EQ(readFile(opened), url);
        }
    }
}

// launchFile turns a path into a file URL, percent-encoding space, '#', '?' and bytes above ASCII
// in uppercase hex, e.g. byte 0xC3 becomes %C3. Unlike a box, only leaving full screen comes
// before opening, with no event pumping.
TEST_F(ZMiscToolsBoxes, LaunchingLeavesFullScreenBeforeOpening) {
    ZMiscTools::setZWindow(&m_window);
    struct Case {
        bool file;
        const char* target;
        const char* url;
    } cases[] = {
        {false, "https://example.org/page?a=1&b=2", "https://example.org/page?a=1&b=2"},
        {true, "/games/bramble/readme.txt", "file:///games/bramble/readme.txt"},
        {true, "/tmp/my notes #1?.txt", "file:///tmp/my%20notes%20%231%3F.txt"},
        {true, "/tmp/caf\xc3\xa9", "file:///tmp/caf%C3%A9"},
    };
    for (const Case& c : cases) {
        m_window.calls.clear();
        if (c.file)
            ZMiscTools::launchFile(c.target, false);
        else
            ZMiscTools::launchURL(c.target, false);
        const std::vector<std::string> expected = {"forceWindowed", std::string("open ") + c.url};
        EXPECT_EQ(expected, m_window.calls);
    }
}
