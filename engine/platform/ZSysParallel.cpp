#include "ZSysParallel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZCore.h"
#include "ZSysThread.h"

namespace {

// The helper threads that the runs of a bounded thread may still add, shared with the helpers
// working for it, so that runs nested in their jobs draw on the same threads.
struct Budget {
    std::atomic<long> spare{0};

    long take(long wanted) {
        long have = spare.load();
        while (have > 0) {
            long taken = std::min(have, wanted);
            if (spare.compare_exchange_weak(have, have - taken)) return taken;
        }
        return 0;
    }
};

thread_local std::unique_ptr<Budget> t_ownBudget;
thread_local Budget* t_budget = nullptr;

struct Work {
    const std::function<void(long)>* job;
    long count;
    // The caller's: helpers work on its behalf.
    bool logMuted;
    std::string* logCapture;
    Budget* budget;
    std::atomic<long> next{0};
};

void takeJobs(void* data, long) {
    Work* work = static_cast<Work*>(data);
    ZCore::muteLogOnThisThread(work->logMuted);
    ZCore::captureLogOnThisThread(work->logCapture);
    t_budget = work->budget;
    for (long i = work->next.fetch_add(1); i < work->count; i = work->next.fetch_add(1))
        (*work->job)(i);
}

}  // namespace

void ZSysParallel::run(long count, const std::function<void(long)>& job, long maxThreads) {
    if (count <= 0) return;
    long cores = static_cast<long>(std::thread::hardware_concurrency());
    long threads = maxThreads > 0 ? maxThreads : std::max(cores, 1L);
    threads = std::min(threads, count);
    Work work;
    work.job = &job;
    work.count = count;
    work.logMuted = ZCore::isLogMutedOnThisThread();
    work.logCapture = ZCore::getLogCaptureOnThisThread();
    work.budget = t_budget;
    long helperCount = work.budget ? work.budget->take(threads - 1) : threads - 1;
    std::vector<std::unique_ptr<ZSysThread>> helpers;
    for (long i = 0; i < helperCount; i++)
        helpers.push_back(std::make_unique<ZSysThread>(takeJobs, &work, 0, 0));
    takeJobs(&work, 0);
    // A helper that could not start takes no job; the caller's loop has taken them all.
    for (auto& helper : helpers) helper->waitForCompletion();
    if (work.budget) work.budget->spare += helperCount;
}

void ZSysParallel::limitThreadsOnThisThread(long threads) {
    if (threads <= 0) {
        t_budget = nullptr;
        t_ownBudget.reset();
        return;
    }
    t_ownBudget = std::make_unique<Budget>();
    t_ownBudget->spare = threads - 1;
    t_budget = t_ownBudget.get();
}
