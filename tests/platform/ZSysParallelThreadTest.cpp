/*
 * Checks ZSysParallel::run: each index from 0 up to the count is handed to the job exactly once,
 * and every call has ended when run returns. With at most one thread, all calls run on the caller.
 * With two threads, two jobs run at the same time. Lines logged by helper threads, including those
 * of nested runs, land in the log capture of the thread that started the outer run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZCore.h"
#include "ZSysParallel.h"

namespace {

TEST(ZSysParallelThreadTest, EveryJobRunsOnceAndAllEndBeforeTheReturn) {
    struct Case {
        long count, maxThreads;
    };
    // The cases include no jobs, a limit of 0, and a limit larger than the job count (3 jobs, 8
    // threads).
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {100, 0}, {5, 1}, {5, 3}, {3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " jobs, at most " << c.maxThreads);
        // There is one slot beyond the last job, and it must stay 0, so no call may receive the
        // count itself; for {0, 0} the single slot stays 0 because no job runs.
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count) + 1);
        ZSysParallel::run(
            c.count, [&](long i) { runs[static_cast<size_t>(i)].fetch_add(1); }, c.maxThreads);
        for (long i = 0; i < c.count; i++) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
        EXPECT_EQ(runs[static_cast<size_t>(c.count)].load(), 0);
    }
}

TEST(ZSysParallelThreadTest, OneThreadRunsEverythingOnTheCaller) {
    // The set has no lock, so inserting into it from a helper thread would race; the test relies
    // on every call coming from the caller.
    std::set<std::thread::id> threads;
    ZSysParallel::run(
        6, [&](long) { threads.insert(std::this_thread::get_id()); }, 1);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Two jobs that each wait for the other can only end if they run side by side.
TEST(ZSysParallelThreadTest, JobsRunSideBySide) {
    std::mutex mutex;
    std::condition_variable arrived;
    long present = 0;
    // Starts true and is cleared only when a job times out waiting for its partner.
    bool bothMet = true;
    ZSysParallel::run(
        2,
        [&](long) {
            std::unique_lock<std::mutex> lock(mutex);
            present++;
            arrived.notify_all();
            // The limit only turns a hang into a failure.
            if (!arrived.wait_for(lock, std::chrono::seconds(30), [&] { return present == 2; }))
                bothMet = false;
        },
        2);
    EXPECT_TRUE(bothMet);
}

// Helpers log as the thread that started the run: into its capture, nested runs' helpers too.
TEST(ZSysParallelThreadTest, HelpersLogIntoTheCaptureOfTheCaller) {
    std::string kept;
    std::thread([&] {
        ZCore::captureLogOnThisThread(&kept);
        ZSysParallel::run(
            4,
            [](long i) {
                ZSysParallel::run(
                    4, [i](long j) { ZCore::logMessage("Test: job %ld.%ld", i, j); }, 4);
            },
            4);
    }).join();
    for (long i = 0; i < 4; i++)
        for (long j = 0; j < 4; j++) {
            std::string line = "Test: job " + std::to_string(i) + "." + std::to_string(j) + "\n";
            size_t at = kept.find(line);
            EXPECT_NE(at, std::string::npos) << line << kept;
            // Searching again from one past the first hit shows each line was logged once, and the
            // count of 16 newlines below shows nothing else was logged.
            EXPECT_EQ(kept.find(line, at + 1), std::string::npos) << line << kept;
        }
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 16) << kept;
}

}  // namespace
