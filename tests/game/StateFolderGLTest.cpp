// The game at the edges of its state folder, started as a player starts it: a settings file it
// cannot use, a folder, a log or a save it cannot write, and a second copy on the same folder.
// None of these may lose what the player kept, or pass without a word.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CPlayerSettings.h"
#include "GameRun.h"
#include "TempDir.h"
#include "TestProcess.h"
#include "ZStateFolder.h"

namespace {

namespace fs = std::filesystem;

// The settings file the game itself writes, with a best score and a volume the player chose.
std::string playersSettings(const fs::path& path) {
    CPlayerSettings settings;
    settings.set(CPlayerSettings::indexOf("gamedata"), "312");
    settings.set(CPlayerSettings::indexOf("musicvolume"), "40");
    settings.writeFile(path.c_str());
    return readFile(path.string());
}

std::string settingOf(const fs::path& path, const char* key) {
    CPlayerSettings settings;
    return settings.readFile(path.c_str()) ? settings.get(key) : "no file";
}

// A prepared game whose state folder lies in folder/state.
class StateFolderGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(haveDisplay()) << "no display";
        const std::string pak = builtPak();
        ASSERT_FALSE(pak.empty()) << "no data.pak beside " << BRAMBLE_GAME_EXECUTABLE;
        GameRun::prepare(dir.path(), BRAMBLE_GAME_EXECUTABLE, pak);
        fs::create_directories(state);
    }

    GameRun play(const fs::path& dataHome = {}) {
        return GameRun::run(dir.path(), fs::path(outputDir.path()) / "output.txt",
                            {{"BRAMBLE_QUIT_AFTER_FRAMES", "30"}}, 120, dataHome);
    }

    std::vector<std::string> gameCommand() const {
        return {(fs::path(dir.path()) / "game/bramble-way").string()};
    }
    std::vector<std::string> gameEnvironment(std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"HOME=" + (fs::path(dir.path()) / "home").string(),
                                 "XDG_DATA_HOME=" + (fs::path(dir.path()) / "state").string(),
                                 "ALSOFT_DRIVERS=null"});
        return more;
    }
    // Until the game's log shows its play screen.
    void waitForPlayScreen(TestProcess& game) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readFile((state / "log.txt").string()).find("Game: adjust for usable screen") ==
               std::string::npos) {
            ASSERT_FALSE(game.waitForExit(50)) << readFile(outputDir.file("first.txt"));
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << readFile((state / "log.txt").string());
        }
    }

    TempDir dir, outputDir;
    const fs::path state = fs::path(dir.path()) / "state/Orvalle/TheBrambleWay";
    const fs::path settings = state / "settings.ini";
};

// Either is moved aside whole, said on standard error and in the log, and the game plays with
// what the file still held; the settings it saves on the way out go to a new settings.ini.
TEST_F(StateFolderGLTest, ASettingsFileThatCannotBeUsedIsKeptAsideNamedAndNotLost) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> make;  // the bytes to find kept, or ""
        const char* problem;
        const char* bestScore;  // in the settings saved at the end
    } cases[] = {
        {"its last byte cut",
         [](const fs::path& path) {
             std::string bytes = playersSettings(path);
             bytes.pop_back();
             writeFile(path.string(), bytes);
             return bytes;
         },
         "is damaged (", "312"},
        {"a folder in its place",
         [](const fs::path& path) {
             fs::create_directories(path);
             writeFile((path / "inside").string(), "kept");
             return std::string();
         },
         "cannot be read (Is a directory)", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(state);
        fs::create_directories(state);
        const std::string before = c.make(settings);
        GameRun run = play();
        ASSERT_TRUE(run.ended) << "still running at the deadline\n" << run.log;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;

        const std::string said = "Game: the settings file " + settings.string() + " " + c.problem;
        const std::string keptAs = "it is kept as " + settings.string() + ".bad";
        for (const std::string* where : {&run.log, &run.output}) {
            EXPECT_NE(where->find(said), std::string::npos) << *where;
            EXPECT_NE(where->find(keptAs), std::string::npos) << *where;
        }
        if (before.empty()) {
            EXPECT_EQ(readFile((settings.string() + ".bad/inside")), "kept");
        } else {
            EXPECT_EQ(readFile(settings.string() + ".bad"), before);
        }
        EXPECT_EQ(settingOf(settings, "gamedata"), c.bestScore);
    }
}

// Nothing the game fails to write passes silently: the path and the system's reason reach
// standard error, with the lines logged before, and the game plays on to its normal end. Root
// writes whatever the modes say, so each failure is one the system gives everybody.
TEST_F(StateFolderGLTest, FailuresToKeepTheStateAreSaidAndTheGamePlaysOn) {
    const fs::path plain = fs::path(dir.path()) / "plain";
    writeFile(plain.string(), "a file where a folder should be");
    const fs::path blocked = plain / "data";
    const fs::path blockedState = blocked / "Orvalle/TheBrambleWay";
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path dataHome;
        std::vector<std::string> said;
    } cases[] = {
        {"a data home through a file",
         [] {},
         blocked,
         {"Game: state path is " + blockedState.string() + "\n",
          "Game: cannot make the state folder " + blockedState.string() + ": " + blocked.string() +
              ": Not a directory, ERROR",
          "System: cannot open the log " + (blockedState / "log.txt").string() + ": ",
          "Game: cannot save the settings to " + (blockedState / "settings.ini").string() +
              ": Not a directory, ERROR"}},
        {"a folder where the log goes",
         [&] { fs::create_directories(state / "log.txt"); },
         {},
         {"Game: state path is " + state.string() + "\n", "System: cannot open the log " +
                                                              (state / "log.txt").string() +
                                                              ": Is a directory, ERROR"}},
        {"a folder where the settings are written",
         [&] { fs::create_directories(state / "settings.ini.tmp"); },
         {},
         {"Game: cannot save the settings to " + settings.string() + ": Is a directory, ERROR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(state);
        fs::create_directories(state);
        c.make();
        GameRun run = play(c.dataHome);
        ASSERT_TRUE(run.ended) << "still running at the deadline\n" << run.output;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_NE(run.output.find("Game: adjust for usable screen"), std::string::npos)
            << "the game did not play\n"
            << run.output;
        for (const std::string& line : c.said) {
            size_t first = run.output.find(line);
            EXPECT_NE(first, std::string::npos) << line << "\n" << run.output;
            // Said once, however often the game tried.
            EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(plain));
}

// One copy owns the state folder. A second one on it says so and ends, writing nothing there,
// while the first plays on and keeps its state; once the first has ended, a copy starts again.
TEST_F(StateFolderGLTest, ASecondCopyOnTheSameFolderSaysSoAndWritesNothing) {
    TestProcess first(gameCommand(), gameEnvironment(), -1,
                      (fs::path(outputDir.path()) / "first.txt").string());
    ASSERT_TRUE(first.started());
    // The first copy owns the folder from before its window opens; its play screen shows it
    // got through its whole start.
    ASSERT_NO_FATAL_FAILURE(waitForPlayScreen(first));

    auto snapshot = [&] {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(state))
            files.push_back(
                entry.path().filename().string() + "=" +
                (entry.path().filename() == "log.txt" ? "" : readFile(entry.path().string())));
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = snapshot();
    const std::string firstLog = readFile((state / "log.txt").string());

    GameRun second = play();
    ASSERT_TRUE(second.ended) << second.output;
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 100)
        << "status " << second.status << "\n"
        << second.output;
    // Started from a menu there is no terminal: the player is told in a box.
    EXPECT_EQ(second.boxes, std::vector<std::string>{"The Bramble Way"}) << second.output;
    EXPECT_NE(second.output.find("Game: another copy of the game is using the state folder " +
                                 state.string() + ": this copy does not start, ERROR"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(snapshot(), before);
    // Its log is the first copy's alone: the second wrote no line into it.
    const std::string log = readFile((state / "log.txt").string());
    EXPECT_EQ(log.compare(0, firstLog.size(), firstLog), 0);
    EXPECT_EQ(log.find("another copy"), std::string::npos) << log;

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit(60000)) << "the first copy did not end";
    EXPECT_TRUE(WIFEXITED(first.status()) && WEXITSTATUS(first.status()) == 0);
    EXPECT_NE(readFile((state / "log.txt").string()).find(": End log\n"), std::string::npos);

    GameRun again = play();
    ASSERT_TRUE(again.ended) << again.output;
    EXPECT_TRUE(WIFEXITED(again.status) && WEXITSTATUS(again.status) == 0) << again.output;
}

// The files the game keeps open (its log, its data, its state folder's lock) are not handed to
// the programs it starts: a browser a click opens must not hold them for its lifetime.
TEST_F(StateFolderGLTest, TheGamesOwnFilesAreNotHandedToTheProgramsItStarts) {
    TestProcess game(gameCommand(), gameEnvironment(), -1,
                     (fs::path(outputDir.path()) / "first.txt").string());
    ASSERT_TRUE(game.started());
    ASSERT_NO_FATAL_FAILURE(waitForPlayScreen(game));

    const std::string process = "/proc/" + std::to_string(game.pid());
    std::vector<std::string> seen;
    for (const fs::directory_entry& entry : fs::directory_iterator(process + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || (target.rfind(dir.path(), 0) != 0)) continue;
        const std::string name = fs::path(target).filename().string();
        seen.push_back(name);
        // "flags:" is octal; O_CLOEXEC is 02000000.
        std::string info = readFile(process + "/fdinfo/" + entry.path().filename().string());
        size_t at = info.find("flags:");
        ASSERT_NE(at, std::string::npos) << info;
        unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
        EXPECT_TRUE(flags & 02000000) << target << " is handed on";
    }
    std::sort(seen.begin(), seen.end());
    for (const char* name : {ZStateFolder::kLockName, "data.pak", "log.txt"})
        EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), std::string(name)))
            << name << " is not open";
    game.signal(SIGTERM);
    ASSERT_TRUE(game.waitForExit(60000)) << "the game did not end";
}

// A box that ends the game (here: no window can be made) leaves the state folder free and may be
// ended by a signal, even once the game itself is killed while it is up. The box is shown from a
// process the game forks: it must not keep the folder from the next copy.
TEST_F(StateFolderGLTest, ABoxThatEndsTheGameDoesNotKeepTheStateFolder) {
    // Processes orphaned here become this test's, so that their end can be collected.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TestProcess game(gameCommand(), gameEnvironment({"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"}),
                     -1, (fs::path(outputDir.path()) / "first.txt").string());
    ASSERT_TRUE(game.started());
    // The box's process, once the game has forked it.
    const std::string children =
        "/proc/" + std::to_string(game.pid()) + "/task/" + std::to_string(game.pid()) + "/children";
    pid_t box = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((box = static_cast<pid_t>(atol(readFile(children).c_str()))) <= 0) {
        ASSERT_FALSE(game.waitForExit(20)) << "the game ended without a box\n"
                                           << readFile(outputDir.file("first.txt"));
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << readFile(outputDir.file("first.txt"));
    }
    // Killed while its box is up: nothing of the game runs any more but the box.
    kill(game.pid(), SIGKILL);
    siginfo_t info = {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(game.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_NE(readFile(outputDir.file("first.txt"))
                  .find("System: message box 'The Bramble Way': Couldn't create game window"),
              std::string::npos);

    ASSERT_EQ(kill(box, 0), 0) << "the box is gone";
    ZStateFolder next;
    std::string reason;
    EXPECT_EQ(next.take(state.c_str(), reason), ZStateFolder::eTaken) << reason;
    next.release();

    // The signal the end of a session sends ends the box too.
    kill(box, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    const auto boxDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = waitpid(box, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < boxDeadline)
        usleep(20000);
    if (ended != box) {
        kill(box, SIGKILL);
        waitpid(box, nullptr, 0);
    }
    EXPECT_EQ(ended, box) << "the box outlived SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
