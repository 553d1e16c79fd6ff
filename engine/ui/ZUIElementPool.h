#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

// Where element records live: side by side in blocks of 2 MiB, each on a cache line, so that a
// walk over thousands of elements touches no more lines and pages than the records fill, whatever
// else the heap holds. A freed record is reused only for one of the same rounded size. Safe to
// call from any thread.
class ZUIElementPool {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;
    static constexpr size_t kRecordAlign = 64;
    // Larger records come from the general heap: few of them exist, and they would waste blocks.
    static constexpr size_t kLargestPooled = 64 << 10;

    // With eachFromHeap, every record is a heap block of its own, of exactly the size asked for.
    explicit ZUIElementPool(bool eachFromHeap = false);
    // Gives the blocks back: every record must have been released before.
    ~ZUIElementPool();
    ZUIElementPool(const ZUIElementPool&) = delete;
    ZUIElementPool& operator=(const ZUIElementPool&) = delete;

    // The pool of the element records. Under the address, leak and thread sanitizers it takes
    // each record from the heap: in a block, a stale pointer would read the next element made in
    // the record's place unreported, and a lost record would stay reachable through the block.
    static ZUIElementPool& getElementPool();

    // size bytes, aligned to kRecordAlign; nullptr only when memory is exhausted.
    void* allocate(size_t size);
    // Takes back a record allocate returned for the same size; nullptr is ignored. Once no record
    // is left, the blocks go back to the system.
    void release(void* p, size_t size);

    // What the pool holds, for tests: records handed out and not given back (large ones only when
    // each record comes from the heap), and blocks.
    long getLiveRecords();
    long getBlocks();

private:
    static constexpr size_t kClasses = kLargestPooled / kRecordAlign + 1;

    bool addBlock();
    void releaseBlocks();

    const bool m_eachFromHeap;
    std::mutex m_lock;
    std::vector<void*> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Free records by rounded size, kept apart from the records so that a freed one can be
    // poisoned whole for the address sanitizer.
    std::vector<void*> m_free[kClasses];
    long m_live = 0;
};
