#pragma once
#include <cstddef>

// Where element records live. The general heap scatters records of two kilobytes over as many
// pages, and a walk over thousands of elements then pays an address-translation miss for nearly
// every one; here records lie side by side in blocks of 2 MiB, which the kernel is asked to back
// with huge pages from the second block on. Records start on a cache line, and a freed record is
// reused only for one of the same rounded size. Safe to call from any thread.
class ZUIElementPool {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;
    static constexpr size_t kRecordAlign = 64;
    // Larger records come from the general heap: few of them exist, and they would waste blocks.
    static constexpr size_t kLargestPooled = 64 << 10;

    // size bytes, aligned to kRecordAlign; nullptr only when memory is exhausted.
    static void* allocate(size_t size);
    // Takes back a record allocate returned for the same size; nullptr is ignored. Once no record
    // is left, the blocks go back to the system.
    static void release(void* p, size_t size);

    // What the pool holds, for tests: records handed out and not given back, and blocks.
    static long getLiveRecords();
    static long getBlocks();
};
