// bench_startup: the time from process start until the game has flipped its first 2 frames and
// ended (bramble-way with BRAMBLE_QUIT_AFTER_FRAMES=2, its data.pak beside it), against the bare
// SDL2 + OpenGL program bench_startup_bare that opens the same window and flips 2 frames, and
// against LÖVE (the `love` on the PATH) running startup_love/main.lua, which loads what the
// start screen loads (its atlases, the system font at the four text sizes, the ingame song
// streaming) and quits after its second frame. Its files are laid out from data.pak by
// startup_love/prepare.py before any timing. The programs take turns, 10 rounds of a run each;
// the ratios are the medians of the rounds' own ratios. Needs a display.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchProgramFolder.h"
#include "BenchTiming.h"

extern char** environ;

namespace {

const int kRuns = 10;

// The path of an executable `name` on the PATH, or "" when there is none.
std::string findOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Runs the command to its end; its exit status, or -1 when it could not run or was killed. Its
// standard output goes to standard error, which keeps this program's output to its figures
// (LÖVE prints there that it found no sound device).
int run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Milliseconds from spawning the command to its exit; -1 when it fails.
double timeRun(const std::vector<std::string>& command) {
    auto start = std::chrono::steady_clock::now();
    if (run(command) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Contender {
    std::vector<std::string> command;
    std::vector<double> times;
};

}  // namespace

int main() {
    std::string folder = benchProgramFolder();
    char home[] = "/tmp/bench-startup-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("XDG_DATA_HOME", home, 1);
    setenv("BRAMBLE_QUIT_AFTER_FRAMES", "2", 1);

    Contender bare{{folder + "/bench_startup_bare"}, {}};
    Contender game{{folder + "/bramble-way"}, {}};
    Contender love;
    std::string lovePath = findOnPath("love");
    bool loveFailed = false;
    if (!lovePath.empty()) {
        std::string program = std::string(home) + "/love";
        std::string python = findOnPath("python3");
        if (python.empty() || run({python, folder + "/startup_love/prepare.py",
                                   folder + "/data.pak", folder + "/startup_love", program}) != 0) {
            fprintf(stderr, "bench_startup: cannot lay out the love program's files in %s\n",
                    program.c_str());
            loveFailed = true;
        } else {
            love.command = {lovePath, program};
        }
    }

    // Taking turns spreads the machine's changing load over all three alike.
    for (int round = 0; round < kRuns; round++) {
        for (Contender* contender : {&bare, &game, &love}) {
            if (contender->command.empty()) continue;
            double time = timeRun(contender->command);
            if (time >= 0) {
                contender->times.push_back(time);
                continue;
            }
            fprintf(stderr, "bench_startup: %s failed\n", contender->command[0].c_str());
            if (contender != &love) return 1;
            loveFailed = true;
            love.command.clear();
        }
    }

    double bareMedian = median(bare.times);
    double gameMedian = median(game.times);
    printf("bare SDL2 + OpenGL, window and 2 frames: %.1f ms (median of %d)\n", bareMedian, kRuns);
    printf("bramble-way, start scene and 2 frames:   %.1f ms (median of %d)\n", gameMedian, kRuns);
    if (lovePath.empty()) {
        printf("love not installed, ratio to love not measured\n");
    } else if (loveFailed) {
        printf("love failed, ratio to love not measured\n");
    } else {
        double loveMedian = median(love.times);
        printf("love, same data and 2 frames:            %.1f ms (median of %d)\n", loveMedian,
               kRuns);
        printf("ratio (game / love): %.2f (median of the rounds' ratios)\n",
               medianRatio(game.times, love.times));
    }
    printf("ratio (game / bare): %.2f (median of the rounds' ratios)\n",
           medianRatio(game.times, bare.times));
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return loveFailed ? 1 : 0;
}
