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
    const Case cases[] = {{0, 0}, {1, 0}, {7, 0}, {100, 0}, {5, 1}, {5, 3}, {3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " jobs, at most " << c.maxThreads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count) + 1);
        ZSysParallel::run(
            c.count, [&](long i) { runs[static_cast<size_t>(i)].fetch_add(1); }, c.maxThreads);
        for (long i = 0; i < c.count; i++) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
        EXPECT_EQ(runs[static_cast<size_t>(c.count)].load(), 0);
    }
}

TEST(ZSysParallelThreadTest, OneThreadRunsEverythingOnTheCaller) {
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

// Jobs that wait until a number of them run at once (the first time they do, for good) and
// count the most that ever did.
class SideBySide {
public:
    explicit SideBySide(long awaited) : m_awaited(awaited) {}
    void enter() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_most = std::max(m_most, ++m_running);
        m_changed.notify_all();
        // The limit only turns a hang into a failure.
        if (!m_changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return m_reached || m_running >= m_awaited; }))
            m_missed = true;
        m_reached = true;
        m_changed.notify_all();
    }
    void leave() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running--;
    }
    long most() const { return m_most; }
    bool missed() const { return m_missed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_awaited, m_running = 0, m_most = 0;
    bool m_reached = false, m_missed = false;
};

// A bound set on a thread counts every thread of its runs, those of runs nested in their jobs
// too; lifted, the runs have the machine's cores again.
TEST(ZSysParallelThreadTest, ABoundOnAThreadHoldsForRunsNestedInItsJobs) {
    const long cores = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    const long outer = 4, inner = 6;
    struct Case {
        long bound;
        long lifted;  // a bound set before and lifted by this one's 0
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " after " << c.lifted);
        long awaited = std::min(c.bound > 0 ? c.bound : outer, cores);
        SideBySide jobs(awaited);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(outer * inner));
        // A thread of its own: the bound stays on the thread that set it.
        std::thread([&] {
            if (c.lifted) ZSysParallel::limitThreadsOnThisThread(c.lifted);
            ZSysParallel::limitThreadsOnThisThread(c.bound);
            ZSysParallel::run(outer, [&](long i) {
                ZSysParallel::run(inner, [&](long j) {
                    jobs.enter();
                    runs[static_cast<size_t>(i * inner + j)].fetch_add(1);
                    jobs.leave();
                });
            });
        }).join();
        for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_FALSE(jobs.missed()) << "never " << awaited << " jobs at once";
        if (c.bound > 0) {
            EXPECT_LE(jobs.most(), c.bound);
        }
    }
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
            EXPECT_EQ(kept.find(line, at + 1), std::string::npos) << line << kept;
        }
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 16) << kept;
}

}  // namespace
