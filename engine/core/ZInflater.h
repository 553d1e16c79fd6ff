#pragma once

#include <cstdint>

// Inflates a deflate stream whose size a file only claims: the claim sizes the first buffer, the
// buffer grows as the stream needs it, never past a limit, and the stream must end by itself.
class ZInflater {
public:
    enum End {
        eWhole,     // the stream ended
        eEarly,     // the input ran out before the stream's end
        eCorrupt,   // bad data, or more output than the limit
        eNoMemory,  // no buffer for the output, or none for zlib
    };

    // windowBits as zlib's inflateInit2 takes them (15: zlib stream, -15: raw deflate). out is
    // new[]'d with a NUL after the outLength bytes decoded, whatever the end (null when no buffer
    // could be had); consumed is how much of the input the stream took.
    static End inflate(const unsigned char* in, uint64_t inLength, int windowBits,
                       uint64_t firstCapacity, uint64_t limit, unsigned char*& out,
                       uint64_t& outLength, uint64_t& consumed);
};
