// The benchmark programs' reporter: a run's ratio is measured in rounds that run the benchmarks
// again, and --benchmark_out still holds every benchmark of the run, each once.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "TempDir.h"

namespace {

void spin(benchmark::State& state, int steps) {
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < steps; i++) benchmark::DoNotOptimize(sum += i);
    }
}
void BM_Own(benchmark::State& state) {
    spin(state, 100);
}
void BM_Library(benchmark::State& state) {
    spin(state, 120);
}
void BM_Alone(benchmark::State& state) {
    spin(state, 80);
}
BENCHMARK(BM_Own);
BENCHMARK(BM_Library);
BENCHMARK(BM_Alone);

// The lines of the file that name the benchmark as the format writes a name.
int linesNaming(const std::string& file, const std::string& prefix) {
    std::istringstream lines(file);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) count++;
    }
    return count;
}

TEST(RatioReporterTest, TheOutputFileHoldsEveryBenchmarkOfTheRunOnce) {
    struct Case {
        const char* format;
        const char* namePrefix;
        char last;  // the file's last character but line ends, when the format closes it
    };
    for (const Case& c :
         {Case{"json", "\"name\": \"", '}'}, Case{"csv", "\"", 0}, Case{"console", "", 0}}) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::string path = dir.file("out");
        std::vector<std::string> flags = {"bench_test", "--benchmark_out=" + path,
                                          "--benchmark_out_format=" + std::string(c.format)};
        std::vector<char*> pointers;
        for (std::string& flag : flags) pointers.push_back(&flag[0]);
        pointers.push_back(nullptr);
        int argc = static_cast<int>(flags.size());
        char** argv = pointers.data();
        RatioReporter reporter(argc, argv, "0.001");
        benchmark::Initialize(&argc, argv);
        ASSERT_EQ(argc, 1);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The rounds run BM_Own and BM_Library again, one at a time.
        EXPECT_GT(reporter.printRatio("Own / library", "BM_Own", "BM_Library"), 0);

        const std::string file = readFile(path);
        for (const char* name : {"BM_Own", "BM_Library", "BM_Alone"})
            EXPECT_EQ(linesNaming(file, c.namePrefix + std::string(name)), 1) << name << "\n"
                                                                              << file;
        if (c.last) {
            size_t last = file.find_last_not_of('\n');
            ASSERT_NE(last, std::string::npos);
            EXPECT_EQ(file[last], c.last) << "not closed";
        }
    }
}

}  // namespace
