/*
 * Splits count independent calls of one job between the calling thread and helper threads, all of
 * which take the next index from one shared atomic counter. Faster threads simply take more jobs.
 * The shared Work record lives on the caller's stack and outlives the helpers, because they are
 * joined before run returns.
 */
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

struct Work {
    const std::function<void(long)>* job;
    long count;
    // The caller's: helpers work on its behalf.
    bool logMuted;
    std::string* logCapture;
    // Each fetch_add hands out a distinct index; any value at or past count ends that thread's
    // loop.
    std::atomic<long> next{0};
};

void takeJobs(void* data, long) {
    Work* work = static_cast<Work*>(data);
    ZCore::muteLogOnThisThread(work->logMuted);
    ZCore::captureLogOnThisThread(work->logCapture);
    for (long i = work->next.fetch_add(1); i < work->count; i = work->next.fetch_add(1))
        (*work->job)(i);
}

}  // namespace

void ZSysParallel::run(long count, const std::function<void(long)>& job, long maxThreads) {
    if (count <= 0) return;
    long cores = static_cast<long>(std::thread::hardware_concurrency());
    long threads = maxThreads > 0 ? maxThreads : std::max(cores, 1L);
    // Example: count 3 on eight cores gives three threads, the caller and two helpers; maxThreads
    // 1 gives the caller alone.
    threads = std::min(threads, count);
    Work work;
    work.job = &job;
    work.count = count;
    work.logMuted = ZCore::isLogMutedOnThisThread();
    work.logCapture = ZCore::getLogCaptureOnThisThread();
    std::vector<std::unique_ptr<ZSysThread>> helpers;
    for (long i = 1; i < threads; i++)
        helpers.push_back(std::make_unique<ZSysThread>(takeJobs, &work, 0, 0));
    takeJobs(&work, 0);
    // A helper that could not start takes no job; the caller's loop has taken them all.
    for (auto& helper : helpers) helper->waitForCompletion();
}
