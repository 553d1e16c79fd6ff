/*
 * Each case fills a 12-byte buffer with 'x', passes a smaller size, and checks both the resulting
 * string and that every byte from size onward is still 'x'. copy keeps at most size - 1 characters
 * plus the terminator and treats null text as empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZBoundedText.h"

// Fixed buffers filled from text of any length: always terminated, never written past their end.
namespace {

TEST(ZBoundedTextTest, CopyCutsToTheBufferAndAlwaysTerminates) {
    struct Case {
        const char* text;
        size_t size;
        std::string expected;
    } cases[] = {
        {"abc", 8, "abc"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefgh", 8, "abcdefg"},
        {"abcdefghij", 4, "abc"},
        {"", 4, ""},
        {nullptr, 4, ""},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[12];
        memset(buffer, 'x', sizeof(buffer));
        ZBoundedText::copy(buffer, c.size, c.text);
        EXPECT_EQ(std::string(buffer), c.expected) << (c.text ? c.text : "null") << " " << c.size;
        for (size_t i = c.size; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], 'x') << i;
    }
    char untouched = 'x';
    // With size 0 there is no room even for the terminator, so the byte stays as it was.
    ZBoundedText::copy(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'x');
}

TEST(ZBoundedTextTest, AppendFillsWhatIsLeftAndStopsAtAFullBuffer) {
    struct Case {
        const char *start, *text;
        size_t size;
        std::string expected;
    } cases[] = {
        {"ab", "cd", 8, "abcd"},        {"ab", "cdefghij", 8, "abcdefg"},
        {"abcdefg", "h", 8, "abcdefg"}, {"ab", nullptr, 8, "ab"},
        {"", "abc", 3, "ab"},
    };
    // Size 3 with an empty start keeps "ab"; a start already filling 7 of 8 bytes takes nothing
    // more.
    for (const Case& c : cases) {
        char buffer[12];
        memset(buffer, 'x', sizeof(buffer));
        strcpy(buffer, c.start);
        ZBoundedText::append(buffer, c.size, c.text);
        EXPECT_EQ(std::string(buffer), c.expected)
            << c.start << " + " << (c.text ? c.text : "null");
        for (size_t i = c.size; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], 'x') << i;
    }
}

}  // namespace
