/*
 * Tests ZSysThread and ZSysLock against POSIX threads. ZSysThread runs its function once on a new
 * thread, and hasCompleted turns true only after the function returns. Its destructor waits for
 * the thread, and the live count includes a thread from its first step until it is joined. A
 * thread that fails to start counts as completed and logs an error. The tests also time sleep and
 * map priority levels onto SCHED_RR priorities. The lock is shown to be recursive and to serialise
 * threads. Gate and the probe structs pass state to thread functions through their void pointer.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ZCore.h"
#include "ZSysLock.h"
#include "ZSysThread.h"

using namespace std::chrono;

namespace {

// A one-way signal between two threads.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The predicate covers an open that happened before the wait, and spurious wakeups. Returns
    // false after the timeout rather than blocking forever, so callers can ASSERT on the result.
    bool wait(milliseconds timeout = seconds(5)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Polls hasCompleted every millisecond and gives up once the deadline has passed.
bool completesWithin(const ZSysThread& thread, milliseconds timeout) {
    const auto end = steady_clock::now() + timeout;
    while (!thread.hasCompleted()) {
        if (steady_clock::now() > end) return false;
        ZSysThread::sleep(1);
    }
    return true;
}

struct Call {
    std::atomic<int> count{0};
    void* userData = nullptr;
    long parameter = 0;
    bool onOtherThread = false;
    // Captured when the Call is built on the test thread, so recordCall can tell whether it runs
    // elsewhere.
    pthread_t caller = pthread_self();
};

void recordCall(void* userData, long parameter) {
    Call* call = static_cast<Call*>(userData);
    call->userData = userData;
    call->parameter = parameter;
    // The thread writes these fields, and the test reads them only after waitForCompletion.
    call->onOtherThread = !pthread_equal(call->caller, pthread_self());
    call->count++;
}

// Makes every thread created with default attributes ask for an impossible stack, for as long
// as the object lives.
class UnstartableThreads {
public:
    // Saves the process's default thread attributes and installs a default stack size of 2^50
    // bytes. pthread_create with null attributes then fails until the destructor restores the
    // saved defaults.
    UnstartableThreads() {
        pthread_getattr_default_np(&m_saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t(1) << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~UnstartableThreads() {
        pthread_setattr_default_np(&m_saved);
        pthread_attr_destroy(&m_saved);
    }
    // Returns true when a thread with default attributes cannot be created. Otherwise it joins the
    // thread it made and returns false, so the caller can skip.
    static bool work() {
        pthread_t thread;
        if (pthread_create(
                &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr))
            return true;
        pthread_join(thread, nullptr);
        return false;
    }

private:
    pthread_attr_t m_saved;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZSysThread

TEST(ZSysThread, RunsTheFunctionOnceOnItsOwnThreadAtEveryPriority) {
    // The parameter 4000 + priority tells the runs apart; for example, priority -1 passes 3999.
    for (long priority : {-1L, 0L, 1L, 5L}) {
        Call call;
        ZSysThread thread(recordCall, &call, 4000 + priority, priority);
        thread.waitForCompletion();
        EXPECT_TRUE(thread.hasCompleted()) << "priority " << priority;
        EXPECT_EQ(1, call.count.load()) << "priority " << priority;
        EXPECT_EQ(&call, call.userData);
        EXPECT_EQ(4000 + priority, call.parameter);
        EXPECT_TRUE(call.onOtherThread);
    }
}

TEST(ZSysThread, ReportsCompletedOnlyOnceTheFunctionHasReturned) {
    struct Gates {
        Gate entered, release;
    } gates;
    ZSysThread thread(
        [](void* data, long) {
            Gates* gates = static_cast<Gates*>(data);
            gates->entered.open();
            // Blocks until the test opens release, so hasCompleted is read while the function is
            // still running.
            gates->release.wait();
        },
        &gates, 0, 0);
    ASSERT_TRUE(gates.entered.wait());
    EXPECT_FALSE(thread.hasCompleted()) << "completed while its function still runs";
    gates.release.open();
    EXPECT_TRUE(completesWithin(thread, seconds(5)));
}

TEST(ZSysThread, DestructionWaitsForTheFunctionAndJoinsOnce) {
    std::atomic<bool> finished{false};
    {
        // The function sleeps 50 ms before setting the flag, so the flag is true after the scope
        // only if the destructor waited for it.
        ZSysThread thread(
            [](void* flag, long) {
                ZSysThread::sleep(50);
                static_cast<std::atomic<bool>*>(flag)->store(true);
            },
            &finished, 0, 0);
    }
    EXPECT_TRUE(finished.load());

    Call call;
    {
        ZSysThread thread(recordCall, &call, 0, 0);
        thread.waitForCompletion();
        // Two waits, then the destructor: the function must still have run exactly once.
        thread.waitForCompletion();
    }  // a second join of the same handle here would be undefined
    EXPECT_EQ(1, call.count.load());
}

// A box asks how many threads may still run: one that runs is among them from its first step to
// its join, and one that never started never is.
TEST(ZSysThread, ARunningThreadIsCountedFromItsFirstStepUntilItsJoin) {
    // Fifty rounds give a race in the count a chance to show. Inside the function the count must
    // be 1, and after the join it must be 0.
    for (int i = 0; i < 50; i++) {
        std::atomic<long> seen{-1};
        ZSysThread thread(
            [](void* count, long) {
                static_cast<std::atomic<long>*>(count)->store(ZSysThread::getLiveCount());
            },
            &seen, 0, 0);
        thread.waitForCompletion();
        EXPECT_EQ(seen.load(), 1) << "thread " << i;
        EXPECT_EQ(ZSysThread::getLiveCount(), 0);
    }
}

TEST(ZSysThread, ThreadThatCannotStartCountsAsCompletedAndIsNeverJoined) {
    Call call;
    {
        UnstartableThreads unstartable;
        if (!UnstartableThreads::work()) GTEST_SKIP() << "this system starts any thread";
        // The thread is created at priority 1, not the 0 used in the child below.
        ZSysThread thread(recordCall, &call, 0, 1);
        // The function never ran, yet the thread counts as completed and is not counted as live.
        EXPECT_TRUE(thread.hasCompleted());
        EXPECT_EQ(ZSysThread::getLiveCount(), 0);
        thread.waitForCompletion();
    }
    EXPECT_EQ(0, call.count.load());

    // The failure is logged: look in a child whose log goes to a file.
    TempDir dir;
    const std::string path = dir.file("log.txt");
    // The log is enabled only in the child, so the parent's log stays as it was. _exit leaves the
    // child without running exit handlers or the static destructors it inherited.
    pid_t child = fork();
    if (child == 0) {
        ZCore::enableLog(path.c_str(), "test", "1.0", false);
        {
            UnstartableThreads unstartable;
            ZSysThread thread(recordCall, &call, 0, 0);
        }
        ZCore::disableLog();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string log = readFile(path);
    // With no start line, the child's log did not go to this file, so the expected line cannot be
    // found there.
    if (log.find("Start log: test 1.0") == std::string::npos)
        GTEST_SKIP() << "the log of this process was already open";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(std::string::npos, log.find("System: couldn't create thread, ERROR\n")) << log;
}

TEST(ZSysThread, SleepWaitsTheGivenTimeAndOnlyYieldsForNoneOrLess) {
    // A thread that yields, or wakes, runs again when the scheduler says, which on a busy machine
    // can be hundreds of milliseconds later for one call, though not for every one of twenty: a
    // yield is bounded by the fastest of its calls. The upper bounds of the waits only catch a
    // wait of the call's own far beyond the given time.
    struct Case {
        // A ms of 0 or -5 only yields, checked over 20 calls by the fastest one. 30 and 1200 are
        // real waits, checked once each against a lower bound.
        long ms;
        int calls;
        milliseconds atLeast;
        milliseconds fastestBelow;
    } cases[] = {
        {0, 20, milliseconds(0), milliseconds(100)},
        {-5, 20, milliseconds(0), milliseconds(100)},
        {30, 1, milliseconds(30), seconds(5)},
        {1200, 1, milliseconds(1200), seconds(6)},
    };
    typedef std::chrono::duration<double, std::milli> Milliseconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms");
        // Starting at the maximum lets the first call set the fastest time.
        Milliseconds fastest = Milliseconds::max();
        for (int call = 0; call < c.calls; call++) {
            const auto start = steady_clock::now();
            ZSysThread::sleep(c.ms);
            // A double duration keeps fractions of a millisecond that integer milliseconds would
            // drop.
            const Milliseconds took = steady_clock::now() - start;
            EXPECT_GE(took.count(), Milliseconds(c.atLeast).count());
            fastest = std::min(fastest, took);
        }
        EXPECT_LT(fastest.count(), Milliseconds(c.fastestBelow).count());
    }
}

namespace {

// A thread that puts itself under SCHED_RR at priority 1, waits, then reads its own scheduling.
struct PriorityProbe {
    Gate ready;
    Gate go;
    bool realTime = false;
    int policy = -1;
    int priority = -1;
};

void probePriority(void* data, long) {
    PriorityProbe* probe = static_cast<PriorityProbe*>(data);
    struct sched_param param;
    param.sched_priority = 1;
    // Without permission for real-time scheduling this fails, and the test skips.
    probe->realTime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    probe->ready.open();
    probe->go.wait();
    pthread_getschedparam(pthread_self(), &probe->policy, &param);
    probe->priority = param.sched_priority;
}

}  // namespace

TEST(ZSysThread, PriorityLevelsMapTo10_50_99AndKeepThePolicy) {
    struct Case {
        long level;
        int priority;
    } cases[] = {{-1, 10}, {0, 50}, {1, 99}, {5, 1}, {2, 1}, {-2, 1}};
    for (const Case& c : cases) {
        PriorityProbe probe;
        ZSysThread thread(probePriority, &probe, 0, 5);
        ASSERT_TRUE(probe.ready.wait());
        if (!probe.realTime) {
            // Opening go before skipping lets the probe finish, so the destructor's wait does not
            // hang.
            probe.go.open();
            GTEST_SKIP() << "no permission for real-time scheduling";
        }
        // Set from the test thread while the probe waits on go. The probe reads its scheduling
        // only after go opens.
        thread.setThreadPriority(c.level);
        probe.go.open();
        thread.waitForCompletion();
        EXPECT_EQ(SCHED_RR, probe.policy) << "level " << c.level;
        EXPECT_EQ(c.priority, probe.priority) << "level " << c.level;
    }
}

// ---------------------------------------------------------------------------------------------
// ZSysLock

namespace {

struct Holder {
    ZSysLock* lock;
    Gate heldTwice, releaseOnce, releasedOnce, releaseAgain;
};

// Takes the lock twice, then releases it one level at a time. Gates between the steps let the test
// check the other thread at each level.
void holdTwice(void* data, long) {
    Holder* holder = static_cast<Holder*>(data);
    holder->lock->acquire();
    holder->lock->acquire();
    holder->heldTwice.open();
    holder->releaseOnce.wait();
    holder->lock->release();
    holder->releasedOnce.open();
    holder->releaseAgain.wait();
    holder->lock->release();
}

// Completes only once it has taken the lock, so hasCompleted shows whether the lock was free.
void takeAndLeave(void* data, long) {
    ZSysLock* lock = static_cast<ZSysLock*>(data);
    lock->acquire();
    lock->release();
}

}  // namespace

TEST(ZSysLock, StaysHeldAgainstOtherThreadsUntilEveryAcquireIsReleased) {
    ZSysLock lock;
    Holder holder;
    holder.lock = &lock;
    auto owner = std::make_unique<ZSysThread>(holdTwice, &holder, 0, 0);
    if (!holder.heldTwice.wait(seconds(2))) {
        // unique_ptr::release gives up ownership without destroying the object, so no destructor
        // waits for a thread that cannot end. The object is leaked.
        owner.release();  // stuck in its second acquire for good: never join it
        FAIL() << "the owner could not acquire the lock a second time";
    }

    ZSysThread other(takeAndLeave, &lock, 0, 0);
    // A 30 ms pause gives the other thread time to reach acquire; still not completed means it is
    // blocked.
    ZSysThread::sleep(30);
    EXPECT_FALSE(other.hasCompleted()) << "taken while held twice";

    holder.releaseOnce.open();
    ASSERT_TRUE(holder.releasedOnce.wait());
    ZSysThread::sleep(30);
    EXPECT_FALSE(other.hasCompleted()) << "taken while still held once";

    holder.releaseAgain.open();
    EXPECT_TRUE(completesWithin(other, seconds(5))) << "not free after the last release";
    owner->waitForCompletion();
}

TEST(ZSysLock, SerialisesNestedCriticalSectionsOfManyThreads) {
    struct Shared {
        ZSysLock lock;
        long counter = 0;
    } shared;
    const long kRounds = 2000;
    // The read, yield, write sequence loses increments whenever two threads are inside at once,
    // which leaves the counter short.
    auto work = [](void* data, long rounds) {
        Shared* shared = static_cast<Shared*>(data);
        for (long i = 0; i < rounds; i++) {
            shared->lock.acquire();
            shared->lock.acquire();
            long value = shared->counter;
            ZSysThread::sleep(0);  // invite another thread into the gap
            shared->counter = value + 1;
            shared->lock.release();
            shared->lock.release();
        }
    };
    {
        // Leaving this scope destroys each ZSysThread, which waits for its thread, so the counter
        // is read only after all four have finished.
        std::vector<std::unique_ptr<ZSysThread>> threads;
        for (int i = 0; i < 4; i++)
            threads.push_back(std::make_unique<ZSysThread>(work, &shared, kRounds, 0));
    }
    // 4 threads × 2000 rounds = 8000.
    EXPECT_EQ(4 * kRounds, shared.counter);
}
