#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The game executable started on its own data.pak, as a player would start it, on the display
// the test runs on.
struct GameRun {
    bool ended = false;
    int status = 0;
    std::vector<std::string> boxes;  // the titles of the message boxes it showed
    std::string log;
    std::string output;  // the game's stdout and stderr: sanitizer reports land there

    // A copy of the executable in folder/game beside the given data.pak, a home, a working folder
    // and its state folder folder/state.
    static void prepare(const std::filesystem::path& folder, const std::string& executable,
                        const std::string& pak);
    // Starts the game prepared in the folder with the variables added to its environment and
    // waits for it to end, closing the boxes it shows; after the deadline it is killed (ended
    // stays false). Its stdout and stderr go to the output file. Its XDG_DATA_HOME is dataHome,
    // or folder/state when that is empty; the log is read from there.
    static GameRun run(const std::filesystem::path& folder, const std::filesystem::path& output,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       int deadlineSeconds = 90, const std::filesystem::path& dataHome = {});
};

// Whether a line of the log holds the text and then, at its end, the file name (the game may
// give the file's full path).
bool logHasLine(const std::string& log, const std::string& text, const std::string& file);

// Whether the display the test runs on takes connections.
bool haveDisplay();
// The data.pak the build packed beside the game executable; empty when there is none.
std::string builtPak();
