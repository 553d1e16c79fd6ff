/*
 * Hands out memory for element records, each aligned to 64 bytes. Records up to kLargestPooled
 * bytes, after rounding, are carved in order from 2 MiB blocks and reused through one free list
 * per rounded size. Larger records, and every record when the pool was made with eachFromHeap,
 * come straight from the heap at their exact size. A single mutex guards the blocks, the free
 * lists and the live count. When the count of pooled live records falls back to zero, all blocks
 * are returned.
 */
#include "ZUIElementPool.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>

// Builds under a sanitizer that watches heap blocks (see getElementPool).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ELEMENT_RECORDS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer) || \
    __has_feature(thread_sanitizer)
#define ELEMENT_RECORDS_FROM_HEAP 1
#endif
#endif
#ifndef ELEMENT_RECORDS_FROM_HEAP
#define ELEMENT_RECORDS_FROM_HEAP 0
#endif

namespace {

// Rounds up to a whole number of 64-byte lines, and gives 0 one line. For example, 100 becomes
// (100 + 63) / 64 * 64 = 128, which is size class 2.
size_t roundedSize(size_t size) {
    size_t align = ZUIElementPool::kRecordAlign;
    return size == 0 ? align : (size + align - 1) / align * align;
}

}  // namespace

// The choice is fixed for the pool's life, so allocate and release always take the same path for a
// given size.
ZUIElementPool::ZUIElementPool(bool eachFromHeap) : m_eachFromHeap(eachFromHeap) {}

ZUIElementPool::~ZUIElementPool() {
    releaseBlocks();
}

ZUIElementPool& ZUIElementPool::getElementPool() {
    // Never destroyed: records may be released by static destructors that run after it would be.
    static ZUIElementPool* pool = new ZUIElementPool(ELEMENT_RECORDS_FROM_HEAP != 0);
    return *pool;
}

// Blocks come from the general heap, so that leak checkers still see the pointers that live
// records hold.
bool ZUIElementPool::addBlock() {
    // 2 MiB is a multiple of the alignment, as aligned_alloc requires. The whole block starts
    // poisoned, and allocate unpoisons each record as it hands it out.
    void* block = std::aligned_alloc(kRecordAlign, kBlockBytes);
    if (!block) return false;
    ASAN_POISON_MEMORY_REGION(block, kBlockBytes);
    m_blocks.push_back(block);
    // Any space left at the end of the previous block stays unused until releaseBlocks.
    m_next = static_cast<char*>(block);
    m_end = m_next + kBlockBytes;
    return true;
}

void ZUIElementPool::releaseBlocks() {
    for (void* block : m_blocks) {
        ASAN_UNPOISON_MEMORY_REGION(block, kBlockBytes);
        std::free(block);
    }
    m_blocks.clear();
    // Swapping with an empty vector frees each list's storage, not just its contents.
    for (std::vector<void*>& list : m_free) std::vector<void*>().swap(list);
    // With null cursors, the next pooled allocate finds no room and adds a block.
    m_next = m_end = nullptr;
}

void* ZUIElementPool::allocate(size_t size) {
    size_t rounded = roundedSize(size);
    // The path depends only on the rounded size and the mode, so release must be given the same
    // size to free the record the same way.
    if (m_eachFromHeap || rounded > kLargestPooled) {
        // The exact size, so that the address sanitizer reports a read past the record.
        void* record = nullptr;
        if (posix_memalign(&record, kRecordAlign, size == 0 ? 1 : size) != 0) return nullptr;
        if (m_eachFromHeap) {
            std::lock_guard<std::mutex> guard(m_lock);
            // Large records in pooled mode are not counted, so getLiveRecords leaves them out.
            m_live++;
        }
        return record;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The class index is the rounded size in lines: a request for 100 bytes uses list 2.
    std::vector<void*>& list = m_free[rounded / kRecordAlign];
    void* record;
    if (!list.empty()) {
        record = list.back();
        list.pop_back();
    } else {
        // A null m_next and m_end give a difference of 0, so the first call always adds a block.
        if (static_cast<size_t>(m_end - m_next) < rounded && !addBlock()) return nullptr;
        record = m_next;
        m_next += rounded;
    }
    // Only the requested bytes are unpoisoned, so the padding up to the rounded size stays
    // poisoned.
    ASAN_UNPOISON_MEMORY_REGION(record, size);
    m_live++;
    return record;
}

void ZUIElementPool::release(void* record, size_t size) {
    if (!record) return;
    size_t rounded = roundedSize(size);
    if (m_eachFromHeap || rounded > kLargestPooled) {
        std::free(record);
        if (m_eachFromHeap) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_live--;
        }
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The whole rounded record is poisoned, padding included, until it is handed out again.
    ASAN_POISON_MEMORY_REGION(record, rounded);
    // When the last pooled record comes back, the blocks and every free list go with it. This
    // means no free list ever points into a freed block.
    if (--m_live == 0) {
        releaseBlocks();
        return;
    }
    m_free[rounded / kRecordAlign].push_back(record);
}

long ZUIElementPool::getLiveRecords() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_live;
}

long ZUIElementPool::getBlocks() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<long>(m_blocks.size());
}
