// bench_rest: the processor time the game's start screen costs at rest, against LOVE drawing
// the same pictures at the same places (rest_love/, beside this program; its quads were taken
// from a trace of the game's frame, its pictures are unpacked from data.pak into a temporary
// folder by rest_love/unpack.py). Both run in a 768 x 1024 window paced to 60 Hz by sleeping
// before each flip. Start-up is left out: each program runs kShort frames and then kLong frames,
// and the difference of the two runs' processor time (user + system, every thread, from wait4)
// over the difference of their wall times is its cost at rest, in processor seconds per second.
// The two alternate kRounds times; the medians are compared. Needs a display, python3 and LOVE
// (/usr/bin/love, Debian's package love).
#include <spawn.h>
#include <sys/resource.h>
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

const int kRounds = 3;
const int kShort = 300;
const int kLong = 900;
const char* const kLove = "/usr/bin/love";

struct Run {
    double cpu = -1;   // seconds of user and system time, all threads
    double wall = -1;  // seconds from spawn to exit
};

// Runs the command to its end; a failed run keeps cpu negative.
Run run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Run result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    result.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

// Processor seconds per second over the frames from kShort to kLong; -1 when a run fails.
// frames(n) gives the command line for n frames.
template <class Command>
double restCost(const char* name, Command frames) {
    Run shortRun = run(frames(kShort));
    Run longRun = run(frames(kLong));
    if (shortRun.cpu < 0 || longRun.cpu < 0 || longRun.wall <= shortRun.wall) {
        fprintf(stderr, "bench_rest: %s failed to run\n", name);
        return -1;
    }
    double cost = (longRun.cpu - shortRun.cpu) / (longRun.wall - shortRun.wall);
    printf(
        "  %-4s %4d frames %6.2f s cpu %6.2f s wall, %4d frames %6.2f s cpu %6.2f s wall: "
        "%.3f cpu s/s\n",
        name, kShort, shortRun.cpu, shortRun.wall, kLong, longRun.cpu, longRun.wall, cost);
    fflush(stdout);
    return cost;
}

}  // namespace

int main() {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_rest: needs a display (DISPLAY is not set)\n");
        return 1;
    }
    std::string folder = benchProgramFolder();
    std::string game = folder + "/bramble-way";
    std::string love = folder + "/rest_love";
    if (access(kLove, X_OK) != 0) {
        fprintf(stderr, "bench_rest: %s is missing (Debian package love)\n", kLove);
        return 1;
    }

    char home[] = "/tmp/bench-rest-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("XDG_DATA_HOME", home, 1);
    std::string pictures = std::string(home) + "/pictures";
    std::filesystem::create_directory(pictures);
    Run unpack = run({"/usr/bin/python3", love + "/unpack.py", folder + "/data.pak", pictures});
    if (unpack.cpu < 0) {
        fprintf(stderr, "bench_rest: unpacking the pictures of %s/data.pak failed\n",
                folder.c_str());
        return 1;
    }

    auto gameFrames = [&](int frames) {
        setenv("BRAMBLE_QUIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
        return std::vector<std::string>{game};
    };
    auto loveFrames = [&](int frames) {
        return std::vector<std::string>{kLove, love, std::to_string(frames), pictures};
    };
    printf("start screen at rest, frames %d to %d at 60 Hz, %d rounds:\n", kShort, kLong, kRounds);
    std::vector<double> gameCosts, loveCosts;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; round++) {
        double gameCost = restCost("game", gameFrames);
        double loveCost = restCost("love", loveFrames);
        failed = gameCost < 0 || loveCost < 0;
        gameCosts.push_back(gameCost);
        loveCosts.push_back(loveCost);
    }
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (failed) {
        printf("rest CPU game / love: not measured\n");
        return 1;
    }
    double gameCost = median(gameCosts);
    double loveCost = median(loveCosts);
    printf("game CPU s/s (median): %.3f\n", gameCost);
    printf("love CPU s/s (median): %.3f\n", loveCost);
    printf("rest CPU game / love: %.2f\n", gameCost / loveCost);
    return 0;
}
