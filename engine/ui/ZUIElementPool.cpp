#include "ZUIElementPool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Synchronous collapse into huge pages (Linux 6.1); older kernels refuse it, which costs nothing.
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;
#endif

constexpr size_t kClasses = ZUIElementPool::kLargestPooled / ZUIElementPool::kRecordAlign + 1;

size_t roundedSize(size_t size) {
    size_t align = ZUIElementPool::kRecordAlign;
    return size == 0 ? align : (size + align - 1) / align * align;
}

// Blocks come from the general heap, so that leak checkers still see the pointers that live
// records hold; the huge-page advice is only advice.
struct Pool {
    std::mutex lock;
    std::vector<void*> blocks;
    char* next = nullptr;
    char* end = nullptr;
    // Free records by rounded size, kept apart from the records so that a freed one can be
    // poisoned whole for the address sanitizer.
    std::vector<void*> free[kClasses];
    long live = 0;

    bool addBlock() {
        void* block = std::aligned_alloc(ZUIElementPool::kBlockBytes, ZUIElementPool::kBlockBytes);
        if (!block) return false;
        // A huge page is zeroed whole at its first touch, after the kernel has compacted memory
        // to find one: a stall of milliseconds on the thread that makes the element. Only a
        // tree that outgrows a block walks enough pages to earn it back, so the first block
        // starts with small pages and is collapsed into a huge one when the second is added.
        if (blocks.size() == 1) {
            madvise(blocks[0], ZUIElementPool::kBlockBytes, MADV_HUGEPAGE);
            madvise(blocks[0], ZUIElementPool::kBlockBytes, kCollapse);
        }
        if (!blocks.empty()) madvise(block, ZUIElementPool::kBlockBytes, MADV_HUGEPAGE);
        ASAN_POISON_MEMORY_REGION(block, ZUIElementPool::kBlockBytes);
        blocks.push_back(block);
        next = static_cast<char*>(block);
        end = next + ZUIElementPool::kBlockBytes;
        return true;
    }

    void releaseBlocks() {
        for (void* block : blocks) {
            ASAN_UNPOISON_MEMORY_REGION(block, ZUIElementPool::kBlockBytes);
            std::free(block);
        }
        blocks.clear();
        for (std::vector<void*>& list : free) std::vector<void*>().swap(list);
        next = end = nullptr;
    }
};

Pool& pool() {
    // Never destroyed: records may be released by static destructors that run after it would be.
    static Pool* instance = new Pool;
    return *instance;
}

}  // namespace

void* ZUIElementPool::allocate(size_t size) {
    size_t rounded = roundedSize(size);
    if (rounded > kLargestPooled) return std::aligned_alloc(kRecordAlign, rounded);
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    std::vector<void*>& list = p.free[rounded / kRecordAlign];
    void* record;
    if (!list.empty()) {
        record = list.back();
        list.pop_back();
    } else {
        if (static_cast<size_t>(p.end - p.next) < rounded && !p.addBlock()) return nullptr;
        record = p.next;
        p.next += rounded;
    }
    ASAN_UNPOISON_MEMORY_REGION(record, size);
    p.live++;
    return record;
}

void ZUIElementPool::release(void* record, size_t size) {
    if (!record) return;
    size_t rounded = roundedSize(size);
    if (rounded > kLargestPooled) {
        std::free(record);
        return;
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    ASAN_POISON_MEMORY_REGION(record, rounded);
    if (--p.live == 0) {
        p.releaseBlocks();
        return;
    }
    p.free[rounded / kRecordAlign].push_back(record);
}

long ZUIElementPool::getLiveRecords() {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.live;
}

long ZUIElementPool::getBlocks() {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return static_cast<long>(p.blocks.size());
}
