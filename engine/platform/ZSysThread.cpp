/*
 * Wraps a POSIX thread that runs one function once and keeps a process-wide count of threads
 * started and not yet joined. The constructor counts the thread and starts it. threadMain runs the
 * function and then sets the completed flag. waitForCompletion joins once and uncounts, so the
 * count drops at the join, not when the function returns.
 */
#include "ZSysThread.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

#include "ZCore.h"

namespace {

std::atomic<long> g_liveThreads{0};

}  // namespace

ZSysThread::ZSysThread(ZSysThreadFunction function, void* userData, long parameter, long priority)
    : m_thread(),
      m_function(function),
      m_userData(userData),
      m_parameter(parameter),
      m_completed(false),
      m_joinable(false) {
    // Counted before it can run, so that the count never misses a thread that runs.
    g_liveThreads.fetch_add(1);
    if (pthread_create(&m_thread, nullptr, threadMain, this) != 0) {
        g_liveThreads.fetch_sub(1);
        // Nothing will ever run: report it done so that pollers and joins do not wait forever.
        ZCore::logMessage("System: couldn't create thread, ERROR");
        m_completed.store(true, std::memory_order_release);
        return;
    }
    m_joinable = true;
    setThreadPriority(priority);
}

ZSysThread::~ZSysThread() {
    waitForCompletion();
}

void* ZSysThread::threadMain(void* self) {
    ZSysThread* thread = static_cast<ZSysThread*>(self);
    if (thread->m_function) thread->m_function(thread->m_userData, thread->m_parameter);
    // The release store pairs with the acquire load in hasCompleted, so a poller that sees true
    // also sees everything the function wrote.
    thread->m_completed.store(true, std::memory_order_release);
    return nullptr;
}

void ZSysThread::waitForCompletion() {
    // Later calls, and calls after a failed start, return at once, so the destructor's join costs
    // nothing after an explicit one.
    if (!m_joinable) return;
    pthread_join(m_thread, nullptr);
    m_joinable = false;
    g_liveThreads.fetch_sub(1);
}

long ZSysThread::getLiveCount() {
    return g_liveThreads.load();
}

void ZSysThread::setThreadPriority(long level) {
    int priority;
    switch (level) {
        case -1:
            priority = 10;
            break;
        case 0:
            priority = 50;
            break;
        case 1:
            priority = 99;
            break;
        default:
            return;
    }
    // A joined handle is no longer valid.
    if (!m_joinable) return;

    int policy;
    struct sched_param param;
    if (pthread_getschedparam(m_thread, &policy, &param) != 0) return;
    param.sched_priority = priority;
    pthread_setschedparam(m_thread, policy, &param);
}

void ZSysThread::sleep(long milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    struct timespec rest;
    rest.tv_sec = milliseconds / 1000;
    rest.tv_nsec = (milliseconds % 1000) * 1000000L;
    // Example: 1500 ms sleeps 1 s plus 500000000 ns. A signal that interrupts the sleep resumes it
    // with the time left, which nanosleep writes back into rest.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
