#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UITreeFixture.h"
#include "ZUIElementPool.h"

// Each test runs in a process of its own, so the pool starts empty.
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

TEST(ZUIElementPoolTest, RecordsAreAlignedAndApartAcrossBlocks) {
    ASSERT_EQ(ZUIElementPool::getLiveRecords(), 0);
    // An element's size that is not a multiple of the alignment, enough of them for three blocks.
    const size_t size = 1944;
    const size_t count = 3 * ZUIElementPool::kBlockBytes / 1984;
    std::vector<void*> records;
    for (size_t i = 0; i < count; i++) {
        records.push_back(ZUIElementPool::allocate(size));
        ASSERT_NE(records.back(), nullptr);
        ASSERT_TRUE(aligned(records.back()));
    }
    EXPECT_GE(ZUIElementPool::getBlocks(), 3);
    fillAndCheck(records, size);
    for (void* r : records) ZUIElementPool::release(r, size);
    EXPECT_EQ(ZUIElementPool::getLiveRecords(), 0);
    EXPECT_EQ(ZUIElementPool::getBlocks(), 0);
}

// The kernel's flags of the mapping that holds p ("hg": huge pages asked for), "" if none does.
std::string mappingFlags(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    while (std::getline(smaps, line)) {
        unsigned long start, end;
        char dash;
        std::istringstream range(line);
        if (line.find(':') > line.find(' ') && range >> std::hex >> start >> dash >> end &&
            dash == '-')
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

// A huge page costs its whole zeroing, and maybe a compaction, at its first touch: a small tree
// (the game's screens) must not pay that stall on the thread that makes its first element.
TEST(ZUIElementPoolTest, HugePagesAreAskedForOnceTheRecordsOutgrowABlock) {
    ASSERT_EQ(ZUIElementPool::getLiveRecords(), 0);
    const size_t size = 1944;
    std::vector<void*> records{ZUIElementPool::allocate(size)};
    std::string flags = mappingFlags(records[0]);
    ASSERT_NE(flags, "") << "no mapping found in /proc/self/smaps";
    EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
    while (ZUIElementPool::getBlocks() < 2) records.push_back(ZUIElementPool::allocate(size));
    EXPECT_NE(mappingFlags(records.front()).find(" hg "), std::string::npos) << "first block";
    EXPECT_NE(mappingFlags(records.back()).find(" hg "), std::string::npos) << "second block";
    for (void* r : records) ZUIElementPool::release(r, size);
}

TEST(ZUIElementPoolTest, AFreedRecordServesTheSameRoundedSizeOnly) {
    void* keep = ZUIElementPool::allocate(100);  // holds the blocks while the rest come and go
    void* a = ZUIElementPool::allocate(1944);
    ZUIElementPool::release(a, 1944);
    void* other = ZUIElementPool::allocate(3000);
    EXPECT_NE(other, a) << "a record of another size took the freed one";
    void* same = ZUIElementPool::allocate(1950);  // rounds to the same 1984 bytes
    EXPECT_EQ(same, a);
    ZUIElementPool::release(other, 3000);
    ZUIElementPool::release(same, 1950);
    ZUIElementPool::release(keep, 100);
    EXPECT_EQ(ZUIElementPool::getBlocks(), 0);
}

TEST(ZUIElementPoolTest, LargeRecordsComeFromTheHeap) {
    const size_t size = ZUIElementPool::kLargestPooled + 1;
    void* p = ZUIElementPool::allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    memset(p, 7, size);
    EXPECT_EQ(ZUIElementPool::getBlocks(), 0);
    EXPECT_EQ(ZUIElementPool::getLiveRecords(), 0);
    ZUIElementPool::release(p, size);
    ZUIElementPool::release(nullptr, 10);
}

TEST(ZUIElementPoolTest, ThreadsAllocateAndReleaseSideBySide) {
    const int kThreads = 4, kRounds = 200, kPerRound = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            size_t size = 200 + 700 * t;
            for (int round = 0; round < kRounds; round++) {
                std::vector<void*> records;
                for (int i = 0; i < kPerRound; i++)
                    records.push_back(ZUIElementPool::allocate(size));
                fillAndCheck(records, size);
                for (void* r : records) ZUIElementPool::release(r, size);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ZUIElementPool::getLiveRecords(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// Records off the general heap must not hide a use after delete, nor a read past the record.
TEST(ZUIElementPoolTest, TheAddressSanitizerSeesReleasedRecordsAndTheirPadding) {
    void* keep = ZUIElementPool::allocate(64);
    char* record = static_cast<char*>(ZUIElementPool::allocate(100));
    EXPECT_DEATH(
        {
            volatile char c = record[100];
            (void)c;
        },
        "use-after-poison");
    ZUIElementPool::release(record, 100);
    EXPECT_DEATH(
        {
            volatile char c = record[0];
            (void)c;
        },
        "use-after-poison");
    ZUIElementPool::release(keep, 64);
}
#endif

// Elements of every size go through the pool, and a tree deleted under a hold gives its records
// back only when the hold ends.
TEST_F(UITreeFixture, ElementRecordsReturnToThePoolWhenTheirReleaseIsNoLongerDeferred) {
    long before = ZUIElementPool::getLiveRecords();
    ZUIElement* parent = new ZUIElement(root());
    for (int i = 0; i < 10; i++) new ZUIElement(parent);
    EXPECT_EQ(ZUIElementPool::getLiveRecords(), before + 11);
    {
        ZUIElement::beginUpdateNoFootprint();
        delete parent;
        EXPECT_EQ(ZUIElementPool::getLiveRecords(), before + 11);
        ZUIElement::endUpdate();
    }
    EXPECT_EQ(ZUIElementPool::getLiveRecords(), before);
}

}  // namespace
