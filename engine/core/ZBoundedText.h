#pragma once
#include <cstddef>

// Text into fixed char buffers: always terminated, cut to fit, a null text taken as "".
class ZBoundedText {
public:
    // Copies text into the buffer of size bytes; nothing with a size of 0.
    static void copy(char* buffer, size_t size, const char* text);
    // Appends text to the terminated text already in the buffer.
    static void append(char* buffer, size_t size, const char* text);
};
