#pragma once

// What the benchmark programs share: a reporter that keeps each benchmark's time, so that a
// program can print its own code's throughput against the bare library's once all have run.
#include <benchmark/benchmark.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchTiming.h"

// Prints as usual and keeps the time per iteration of each benchmark: the median of its
// repetitions when there are several.
//
// A ratio read off one run of each side swings with whatever the machine did meanwhile (a
// frequency step, a neighbour's burst), so a ratio is measured in rounds of its own: each round
// runs the two sides one right after the other, in turns at going first, and the ratio printed is
// the median of the rounds' ratios. A burst falls on both sides of a round, or on few rounds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    static constexpr int kRounds = 9;

    // Takes the command line before benchmark::Initialize takes the library's flags out of it.
    // Colours only a terminal, unless --benchmark_color says otherwise. argc and argv come back
    // with "--benchmark_min_time=<runTime>" (the seconds of each run, in a round too) in front of
    // the given flags, so that a --benchmark_min_time of the command line (or
    // BENCHMARK_MIN_TIME) wins; the benchmarks must then not set their own.
    RatioReporter(int& argc, char**& argv, const char* runTime)
        : ConsoleReporter(outputOptions(argc, argv)) {
        m_minTime = std::string("--benchmark_min_time=") + runTime;
        m_program = argc > 0 ? argv[0] : "benchmark";
        m_arguments.assign(argv, argv + argc);
        if (!getenv("BENCHMARK_MIN_TIME"))
            m_arguments.insert(m_arguments.begin() + (argc > 0 ? 1 : 0), &m_minTime[0]);
        m_arguments.push_back(nullptr);
        argc = static_cast<int>(m_arguments.size()) - 1;
        argv = m_arguments.data();
    }

    bool ReportContext(const Context& context) override {
        // The rounds run the benchmarks again: the machine is described once.
        if (m_contextShown) return true;
        m_contextShown = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        if (!m_inRound) ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The other aggregates (mean, deviation, variation) are no times to compare.
            bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !isMedian) continue;
            if (m_inRound) {
                // A round's run: its one time, or the median of its repetitions.
                if (isMedian || m_roundTime == 0) m_roundTime = perIteration;
                continue;
            }
            Times& times = m_times[run.run_name.function_name];
            (isMedian ? times.median : times.runs).push_back(perIteration);
        }
    }

    // Prints "<label> throughput: <ratio>x", the library's time over the own code's in kRounds
    // rounds, and returns it; or prints "not measured" and returns 0 when either benchmark did
    // not run (an error, or left out by --benchmark_filter).
    double printRatio(const std::string& label, const std::string& own,
                      const std::string& library) {
        double ratio = 0;
        if (seconds(own) > 0 && seconds(library) > 0) ratio = roundsRatio(own, library);
        if (ratio > 0)
            printf("%s throughput: %.3fx (median of %d rounds)\n", label.c_str(), ratio, kRounds);
        else
            printf("%s throughput: not measured\n", label.c_str());
        return ratio;
    }

    // Seconds per iteration of the benchmark, 0 when it did not run.
    double seconds(const std::string& name) const {
        auto found = m_times.find(name);
        if (found == m_times.end()) return 0;
        // The library's median when it reported one (it may report nothing else), else the
        // median of the runs seen.
        const std::vector<double>& medians = found->second.median;
        return median(medians.empty() ? found->second.runs : medians);
    }

private:
    // The median of the rounds' library / own ratios, 0 when a run failed.
    double roundsRatio(const std::string& own, const std::string& library) {
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; round++) {
            bool ownFirst = round % 2 == 0;
            double first = timeOfOneRun(ownFirst ? own : library);
            double second = timeOfOneRun(ownFirst ? library : own);
            double ownTime = ownFirst ? first : second, libraryTime = ownFirst ? second : first;
            if (ownTime <= 0 || libraryTime <= 0) return 0;
            ratios.push_back(libraryTime / ownTime);
        }
        return median(ratios);
    }

    // Seconds per iteration of one more run of the benchmark, 0 when it failed.
    double timeOfOneRun(const std::string& name) {
        writeNoMoreToTheOutputFile();
        m_inRound = true;
        m_roundTime = 0;
        benchmark::RunSpecifiedBenchmarks(this, "^" + name + "(/|$)");
        m_inRound = false;
        return m_roundTime;
    }

    // Each run opens --benchmark_out (or BENCHMARK_OUT) anew and empties it, so the rounds would
    // leave only their last benchmark there. The first run wrote each benchmark to the file once;
    // the rounds write to no file.
    void writeNoMoreToTheOutputFile() {
        if (m_outputFileWritten) return;
        m_outputFileWritten = true;
        char noFile[] = "--benchmark_out=";
        char* arguments[] = {&m_program[0], noFile, nullptr};
        int count = 2;
        // This second reading of the flags adds --benchmark_context's pairs again, and the
        // library says on std::cerr that each is there already.
        std::streambuf* errors = std::cerr.rdbuf(nullptr);
        benchmark::Initialize(&count, arguments);
        std::cerr.rdbuf(errors);
    }

    struct Times {
        std::vector<double> runs;
        std::vector<double> median;
    };

    // Counters in columns; colour codes only for a terminal that shows them, as the library's own
    // console does: --benchmark_color (or BENCHMARK_COLOR) is "auto", true or false.
    static OutputOptions outputOptions(int argc, char** argv) {
        const char* fromEnvironment = getenv("BENCHMARK_COLOR");
        std::string value = fromEnvironment ? fromEnvironment : "auto";
        const char kFlag[] = "--benchmark_color";
        for (int i = 1; i < argc; i++) {
            if (strcmp(argv[i], kFlag) == 0)
                value = "true";
            else if (strncmp(argv[i], kFlag, sizeof(kFlag) - 1) == 0 &&
                     argv[i][sizeof(kFlag) - 1] == '=')
                value = argv[i] + sizeof(kFlag);
        }
        bool color;
        if (strcasecmp(value.c_str(), "auto") == 0) {
            const char* term = getenv("TERM");
            color = isatty(fileno(stdout)) && term && *term && strcmp(term, "dumb") != 0;
        } else {
            color = false;
            for (const char* truth : {"1", "t", "true", "y", "yes", "on"})
                color = color || strcasecmp(value.c_str(), truth) == 0;
        }
        return color ? OO_ColorTabular : OO_Tabular;
    }

    std::map<std::string, Times> m_times;
    bool m_contextShown = false;
    bool m_inRound = false;
    bool m_outputFileWritten = false;
    double m_roundTime = 0;
    std::string m_minTime;
    std::string m_program;
    std::vector<char*> m_arguments;
};
