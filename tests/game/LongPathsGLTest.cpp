// The game started from, and keeping its state in, folders that the system gives with paths
// longer than 260 characters or with a ':' in them: such paths are used whole and as they are.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// What lies under root but neither on the way to one of the folders nor inside it: a folder made
// from a cut or bent path of one.
std::vector<std::string> besides(const fs::path& root, const std::vector<fs::path>& folders) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        bool known = false;
        for (const fs::path& folder : folders) {
            const std::string whole = folder.string();
            known |= whole.compare(0, path.size(), path) == 0 &&
                     (whole.size() == path.size() || whole[path.size()] == '/');
            known |= path.compare(0, whole.size() + 1, whole + "/") == 0;
        }
        if (!known) found.push_back(path);
    }
    return found;
}

void expectCleanEnd(const GameRun& run) {
    ASSERT_TRUE(run.ended) << "still running at the deadline\n" << run.log;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "status " << run.status << "\n"
        << run.log;
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
    // The engine's end is said once, before the log closes.
    const size_t cleaned = run.output.find("System: cleaned up\n");
    EXPECT_NE(cleaned, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("System: cleaned up\n", cleaned + 1), std::string::npos)
        << run.output;
    EXPECT_LT(cleaned, run.output.find("End log\n")) << run.output;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

TEST(LongPathsGLTest, TheStateIsWrittenUnderTheWholeDataHome) {
    ASSERT_TRUE(haveDisplay()) << "no display";
    const std::string pak = builtPak();
    ASSERT_FALSE(pak.empty()) << "no data.pak beside " << BRAMBLE_GAME_EXECUTABLE;
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> dataHome;
    } cases[] = {
        {"longer than 260 characters",
         [](const fs::path& root) { return fs::path(makeLongFolder(root.string(), 300)); }},
        {"with a ':' in it", [](const fs::path& root) { return root / "x" / "a:b"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outputDir;
        GameRun::prepare(dir.path(), BRAMBLE_GAME_EXECUTABLE, pak);
        const fs::path root = fs::path(dir.path()) / "data";
        const fs::path dataHome = c.dataHome(root);
        // The scene editor's override file beside the state folder: the game takes it in.
        const fs::path editor = dataHome / "Orvalle/Tinkerloom";
        fs::create_directories(editor);
        writeFile((editor / "override.ini").string(), "[config]\nstartscene=gamescreen\n");
        GameRun run = GameRun::run(dir.path(), fs::path(outputDir.path()) / "output.txt",
                                   {{"BRAMBLE_QUIT_AFTER_FRAMES", "30"}}, 120, dataHome);
        expectCleanEnd(run);

        const fs::path state = dataHome / "Orvalle/TheBrambleWay";
        EXPECT_TRUE(fs::is_regular_file(state / "settings.ini"));
        EXPECT_TRUE(fs::is_regular_file(state / "log.txt"));
        EXPECT_NE(run.log.find("Game: state path is " + state.string() + "\n"), std::string::npos)
            << run.log;
        EXPECT_FALSE(fs::exists(editor / "override.ini")) << "the override file was not taken";
        EXPECT_EQ(besides(root, {state, editor}), std::vector<std::string>{});
    }
}

// A data home the system cannot take: a name longer than a folder's name may be, or a path
// longer than the system's limit. It is named once, with the reason, and the lines that follow
// from it say nothing of files that were never there, of empty paths or of stale reasons; the
// game plays on.
TEST(LongPathsGLTest, ADataHomeTheSystemCannotTakeIsNamedOnceAndTheGamePlaysOn) {
    ASSERT_TRUE(haveDisplay()) << "no display";
    const std::string pak = builtPak();
    ASSERT_FALSE(pak.empty()) << "no data.pak beside " << BRAMBLE_GAME_EXECUTABLE;
    TempDir dir, outputDir;
    GameRun::prepare(dir.path(), BRAMBLE_GAME_EXECUTABLE, pak);
    const fs::path longName = fs::path(dir.path()) / std::string(300, 'n');
    const fs::path overLimit = fs::path(dir.path()) / std::string(4200, 'o');
    struct Case {
        const char* what;
        fs::path dataHome;
        bool namedOnce;  // else its folder's lines name it too, each with the system's reason
        std::vector<std::string> said;  // each once
    } cases[] = {
        {"a name of 300 characters",
         longName,
         false,
         {"Game: cannot make the state folder " + (longName / "Orvalle/TheBrambleWay").string() +
          ": " + longName.string() + ": File name too long, ERROR"}},
        {"a path over the system's limit",
         overLimit,
         true,
         {"Game: cannot make the state folder: the data folder " +
          overLimit.string().substr(0, 300) + "... is " +
          std::to_string(overLimit.string().size()) +
          " characters long, more than the system's limit of 4095: the settings and the log are "
          "not kept, ERROR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun run = GameRun::run(dir.path(), fs::path(outputDir.path()) / "output.txt",
                                   {{"BRAMBLE_QUIT_AFTER_FRAMES", "30"}}, 120, c.dataHome);
        ASSERT_TRUE(run.ended) << "still running at the deadline\n" << run.output;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_NE(run.output.find("Game: adjust for usable screen"), std::string::npos)
            << "the game did not play\n"
            << run.output;
        for (const std::string& line : c.said) EXPECT_EQ(countOf(run.output, line), 1u) << line;
        if (c.namedOnce) {
            EXPECT_EQ(countOf(run.output, c.dataHome.string().substr(0, 300)), 1u) << run.output;
        }
        for (const char* misleading : {"settings file", "kept aside", "no path", ": , ",
                                       "Resource temporarily unavailable", "state path is \n"})
            EXPECT_EQ(run.output.find(misleading), std::string::npos) << misleading;
        std::error_code unused;
        EXPECT_FALSE(fs::exists(c.dataHome, unused));
    }
}

TEST(LongPathsGLTest, AGameInAFolderLongerThan260CharactersStartsAndPlays) {
    ASSERT_TRUE(haveDisplay()) << "no display";
    const std::string pak = builtPak();
    ASSERT_FALSE(pak.empty()) << "no data.pak beside " << BRAMBLE_GAME_EXECUTABLE;
    TempDir dir, stateDir, outputDir;
    const fs::path folder = makeLongFolder(dir.path(), 270);
    GameRun::prepare(folder, BRAMBLE_GAME_EXECUTABLE, pak);
    GameRun run = GameRun::run(folder, fs::path(outputDir.path()) / "output.txt",
                               {{"BRAMBLE_QUIT_AFTER_FRAMES", "60"}}, 120, stateDir.path());
    expectCleanEnd(run);

    EXPECT_NE(run.log.find("Resource: added archive '" + (folder / "game/data.pak").string()),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("Game: adjust for usable screen"), std::string::npos) << run.log;
    for (const char* failure : {"missing archive", "error opening file", ", ERROR"})
        EXPECT_EQ(run.log.find(failure), std::string::npos) << failure << "\n" << run.log;
}

}  // namespace
