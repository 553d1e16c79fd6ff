#pragma once

#include <functional>

// Runs independent jobs side by side: loading work (decoding pictures, font pages) that would
// otherwise leave the other cores idle while one thread works through a list.
class ZSysParallel {
public:
    // Calls job(i) once for each i in [0, count), on the calling thread and at most
    // maxThreads - 1 helper threads (0: as many as the machine has cores), and returns when
    // every call has returned. Jobs must not depend on each other's order. Helpers log as the
    // calling thread does (muted, kept by its capture or written).
    static void run(long count, const std::function<void(long)>& job, long maxThreads = 0);
};
