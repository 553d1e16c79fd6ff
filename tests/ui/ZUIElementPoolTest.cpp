#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "UITreeFixture.h"
#include "ZUIElementPool.h"

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif
#ifdef POOL_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % ZUIElementPool::kRecordAlign == 0;
}

// Fills every record with its own byte and checks them all afterwards: records that overlapped,
// or that crossed into memory the pool does not own, would show another record's byte.
void fillAndCheck(const std::vector<void*>& records, size_t size) {
    for (size_t i = 0; i < records.size(); i++) memset(records[i], int(i % 251), size);
    for (size_t i = 0; i < records.size(); i++) {
        const unsigned char* bytes = static_cast<const unsigned char*>(records[i]);
        for (size_t b = 0; b < size; b++)
            ASSERT_EQ(bytes[b], i % 251) << "record " << i << " byte " << b;
    }
}

// The tests of the blocks run on a pool of their own: the element records' pool takes every
// record from the heap in the sanitizer builds that run the tests.
TEST(ZUIElementPoolTest, RecordsAreAlignedAndApartAcrossBlocks) {
    ZUIElementPool pool;
    // An element's size that is not a multiple of the alignment, enough of them for three blocks.
    const size_t size = 1944;
    const size_t count = 3 * ZUIElementPool::kBlockBytes / 1984;
    std::vector<void*> records;
    for (size_t i = 0; i < count; i++) {
        records.push_back(pool.allocate(size));
        ASSERT_NE(records.back(), nullptr);
        ASSERT_TRUE(aligned(records.back()));
    }
    EXPECT_GE(pool.getBlocks(), 3);
    fillAndCheck(records, size);
    for (void* r : records) pool.release(r, size);
    EXPECT_EQ(pool.getLiveRecords(), 0);
    EXPECT_EQ(pool.getBlocks(), 0);
}

TEST(ZUIElementPoolTest, AFreedRecordServesTheSameRoundedSizeOnly) {
    ZUIElementPool pool;
    void* keep = pool.allocate(100);  // holds the blocks while the rest come and go
    void* a = pool.allocate(1944);
    pool.release(a, 1944);
    void* other = pool.allocate(3000);
    EXPECT_NE(other, a) << "a record of another size took the freed one";
    void* same = pool.allocate(1950);  // rounds to the same 1984 bytes
    EXPECT_EQ(same, a);
    pool.release(other, 3000);
    pool.release(same, 1950);
    pool.release(keep, 100);
    EXPECT_EQ(pool.getBlocks(), 0);
}

TEST(ZUIElementPoolTest, LargeRecordsComeFromTheHeap) {
    ZUIElementPool pool;
    const size_t size = ZUIElementPool::kLargestPooled + 1;
    void* p = pool.allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    memset(p, 7, size);
    EXPECT_EQ(pool.getBlocks(), 0);
    EXPECT_EQ(pool.getLiveRecords(), 0);
    pool.release(p, size);
    pool.release(nullptr, 10);
}

TEST(ZUIElementPoolTest, ThreadsAllocateAndReleaseSideBySide) {
    ZUIElementPool pool;
    const int kThreads = 4, kRounds = 200, kPerRound = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &pool] {
            size_t size = 200 + 700 * t;
            for (int round = 0; round < kRounds; round++) {
                std::vector<void*> records;
                for (int i = 0; i < kPerRound; i++) records.push_back(pool.allocate(size));
                fillAndCheck(records, size);
                for (void* r : records) pool.release(r, size);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pool.getLiveRecords(), 0);
}

// Records in blocks must not hide a use after delete, nor a read past the record.
TEST(ZUIElementPoolTest, TheAddressSanitizerSeesReleasedRecordsAndTheirPadding) {
#ifdef POOL_TEST_ASAN
    ZUIElementPool pool;
    void* keep = pool.allocate(64);
    char* record = static_cast<char*>(pool.allocate(100));
    EXPECT_DEATH(
        {
            volatile char c = record[100];
            (void)c;
        },
        "use-after-poison");
    pool.release(record, 100);
    EXPECT_DEATH(
        {
            volatile char c = record[0];
            (void)c;
        },
        "use-after-poison");
    pool.release(keep, 64);
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

// A pointer kept to a deleted element reads whatever element was made next in its place, the
// fault that the deferred release guards walks against; the sanitizer must report it.
TEST_F(UITreeFixture, AStaleElementReadAfterAnotherElementWasMadeIsReported) {
#ifdef POOL_TEST_ASAN
    struct Case {
        const char* name;
        bool deferred;
    };
    for (const Case& c : {Case{"released at once", false}, Case{"released after a walk", true}}) {
        ZUIElement* stale = new ZUIElement(root());
        if (c.deferred) {
            ZUIElement::beginUpdateNoFootprint();
            delete stale;
            ZUIElement::endUpdate();
        } else {
            delete stale;
        }
        ZUIElement* fresh = new ZUIElement(root());
        EXPECT_DEATH(
            {
                volatile long layer = stale->getLayer();
                (void)layer;
            },
            "heap-use-after-free")
            << c.name;
        delete fresh;
    }
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

#ifdef POOL_TEST_ASAN
// Makes an element record that holds a buffer, and forgets it.
__attribute__((noinline)) void loseARecordHoldingABuffer(size_t bufferBytes) {
    void** record = static_cast<void**>(ZUIElement::operator new(sizeof(ZUIElement)));
    record[0] = malloc(bufferBytes);
    memset(record[0], 1, bufferBytes);
}

// The leak check scans the stack it runs on, where the calls that made the record may have left
// copies of its pointers: clear that stretch first.
__attribute__((noinline)) void clearTheStackBelow() {
    volatile char scratch[32 << 10];
    for (size_t i = 0; i < sizeof(scratch); i++) scratch[i] = 0;
}
#endif

TEST(ZUIElementPoolTest, ALostElementRecordHoldingABufferIsReportedAsALeak) {
#ifdef POOL_TEST_ASAN
    const size_t bufferBytes = 777;
    std::string report = "Direct leak of " + std::to_string(sizeof(ZUIElement)) +
                         " byte.*Indirect leak of " + std::to_string(bufferBytes) + " byte";
    // In a child process: the leak check ends it with its report.
    EXPECT_DEATH(
        {
            loseARecordHoldingABuffer(bufferBytes);
            clearTheStackBelow();
            __lsan_do_leak_check();
        },
        report);
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

// Elements of every size go through the pool, and a tree deleted under a hold gives its records
// back only when the hold ends.
TEST_F(UITreeFixture, ElementRecordsReturnToThePoolWhenTheirReleaseIsNoLongerDeferred) {
    ZUIElementPool& pool = ZUIElementPool::getElementPool();
    long before = pool.getLiveRecords();
    ZUIElement* parent = new ZUIElement(root());
    for (int i = 0; i < 10; i++) new ZUIElement(parent);
    EXPECT_EQ(pool.getLiveRecords(), before + 11);
    {
        ZUIElement::beginUpdateNoFootprint();
        delete parent;
        EXPECT_EQ(pool.getLiveRecords(), before + 11);
        ZUIElement::endUpdate();
    }
    EXPECT_EQ(pool.getLiveRecords(), before);
}

}  // namespace
