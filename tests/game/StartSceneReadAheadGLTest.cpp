// The game reads its start scene while it makes its window. Started on the build's data.pak with
// one thing changed in it, the game must log what that reading found exactly once, as the plain
// load of the scene would, or nothing of it when that reading is dropped, and end as it should.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"
#include "PakEntries.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

const char kScene[] = "data/scenes/gamescreen.ini";

// The key of the section in the scene file gets the value.
void setSceneKey(std::string& text, const std::string& section, const std::string& key,
                 const std::string& value) {
    size_t head = text.find("[" + section + "]\n");
    size_t end = head == std::string::npos ? head : text.find("\n[", head + 1);
    size_t at = head == std::string::npos ? head : text.find("\n" + key + "=", head);
    ASSERT_LT(at, end) << section << " " << key;
    at += key.size() + 2;
    text.replace(at, text.find('\n', at) - at, value);
}

// Two atlas numbers out of range, each reported by the scene's reading.
void editScene(std::string& text) {
    setSceneKey(text, "sprite2", "atlas1index", "5000");
    setSceneKey(text, "sprite6", "atlas1index", "-3");
}

// The log lines holding the text, whole.
std::vector<std::string> linesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

long indexOfLine(const std::string& log, const std::string& text) {
    size_t at = log.find(text);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

struct Case {
    const char* what;
    PakChanges changes;
    std::vector<std::pair<std::string, std::string>> environment;
    int status;                       // the exit status
    std::vector<std::string> boxes;   // the titles of the boxes it shows
    std::vector<std::string> once;    // texts each on exactly one line, in this order
    std::vector<std::string> absent;  // texts on no line
};

const char kGameName[] = "The Bramble Way";
const char kAtlasLine[] =
    "Scene: atlas 5000 of frame 1 in section 'sprite2' out of range, none taken";
const char kSecondAtlasLine[] =
    "Scene: atlas -3 of frame 1 in section 'sprite6' out of range, none taken";

TEST(StartSceneReadAheadGLTest, WhatTheStartSceneReadingLogsReachesTheLogOnceOrNotAtAll) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    XCloseDisplay(display);
    const std::string executable = BRAMBLE_GAME_EXECUTABLE;
    const std::string builtPak = (fs::path(executable).parent_path() / "data.pak").string();

    const Case cases[] = {
        {"atlas numbers out of range in the start scene",
         {{kScene, editScene}},
         {{"BRAMBLE_QUIT_AFTER_FRAMES", "30"}},
         0,
         {},
         {kAtlasLine, kSecondAtlasLine, "Game: adjust for usable screen", "End log"},
         {}},
        {"a byte flipped in a font page of the start scene",
         {{"data/graphics/font_54_2.jem",
           [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x5A; }}},
         {},
         1,
         {kGameName},
         {"JEM: lzma decompression error", "Text: page 1 of the font",
          "Game: error opening file: "},
         {"Game: adjust for usable screen"}},
        {"an atlas of the start scene missing",
         {{"data/graphics/scene_gamescreen_atlas6.bmp", nullptr}},
         {},
         1,
         {kGameName},
         {"scene_gamescreen_atlas6.bmp, ERROR", "scene_gamescreen_atlas6.jpg, ERROR",
          "Scene: picture 'scene_gamescreen_atlas6.bmp' of scene 'gamescreen' missing, ERROR",
          "Game: error opening file: scene_gamescreen_atlas6.bmp"},
         {"Game: adjust for usable screen"}},
        // The string table is read after the window, while the scene may still be read.
        {"the string table missing",
         {{kScene, editScene}, {"data/game/english.txt", nullptr}},
         {},
         1,
         {kGameName},
         {"Game: error opening file: "},
         {kAtlasLine, kSecondAtlasLine}},
        {"a window that cannot be made",
         {{kScene, editScene}},
         {{"SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1"}},
         100,
         {kGameName},
         {"System: message box 'The Bramble Way': Couldn't create game window", "End log"},
         {kAtlasLine, kSecondAtlasLine}},
    };

    const std::regex stamped("^\\d\\d:\\d\\d:\\d\\d: .*$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PakEntry> entries = entriesOfPak(builtPak, c.changes);
        ASSERT_FALSE(entries.empty()) << "cannot read " << builtPak;
        TempDir dir, outputDir;
        GameRun::prepare(dir.path(), executable, zipOfEntries(entries));
        GameRun run =
            GameRun::run(dir.path(), fs::path(outputDir.path()) / "output.txt", c.environment, 120);
        ASSERT_TRUE(run.ended) << "still running after 120 s\n" << run.log;

        EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, c.status) << run.log;
        for (const char* report : {"Sanitizer", "runtime error:"})
            EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
        EXPECT_EQ(run.boxes, c.boxes);

        long previous = -1;
        for (const std::string& text : c.once) {
            std::vector<std::string> lines = linesWith(run.log, text);
            EXPECT_EQ(lines.size(), 1u) << text << "\n" << run.log;
            long at = indexOfLine(run.log, text);
            EXPECT_GT(at, previous) << text << " out of order\n" << run.log;
            previous = std::max(previous, at);
        }
        for (const std::string& text : c.absent)
            EXPECT_TRUE(linesWith(run.log, text).empty()) << text << "\n" << run.log;
        std::istringstream in(run.log);
        for (std::string line; std::getline(in, line);)
            EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
}

}  // namespace
