/*
 * Inflates a zlib or raw deflate stream into a buffer that starts at a claimed size and doubles up
 * to a hard limit. One loop grows the buffer when it is full, feeds zlib input and output in
 * 32-bit-sized pieces, and classifies how the stream stopped. The caller owns the output buffer in
 * every outcome.
 */
#include "ZInflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

ZInflater::End ZInflater::inflate(const unsigned char* in, uint64_t inLength, int windowBits,
                                  uint64_t firstCapacity, uint64_t limit, unsigned char*& out,
                                  uint64_t& outLength, uint64_t& consumed) {
    out = nullptr;
    outLength = 0;
    consumed = 0;
    if (inLength == 0) return eEarly;
    z_stream z = {};
    if (inflateInit2(&z, windowBits) != Z_OK) return eNoMemory;
    uint64_t capacity = std::min(firstCapacity, limit);
    // The extra byte holds the NUL written after the decoded bytes.
    out = new (std::nothrow) unsigned char[capacity + 1];
    // Unless the stream ends or memory runs out, the result stays eCorrupt; this covers bad data
    // and a buffer full at the limit.
    End end = out ? eCorrupt : eNoMemory;
    uint64_t inLeft = inLength;
    z.next_in = const_cast<unsigned char*>(in);
    while (out) {
        if (outLength == capacity) {
            // At the limit with the buffer full, the stream wants more than may be produced.
            if (capacity == limit) break;
            uint64_t grown = std::min(capacity * 2, limit);
            unsigned char* bigger = new (std::nothrow) unsigned char[grown + 1];
            if (!bigger) {
                end = eNoMemory;
                break;
            }
            std::memcpy(bigger, out, outLength);
            delete[] out;
            out = bigger;
            capacity = grown;
        }
        // zlib counts in 32 bits; larger buffers go through in pieces.
        if (z.avail_in == 0) {
            z.avail_in = static_cast<uInt>(std::min<uint64_t>(inLeft, UINT_MAX));
            inLeft -= z.avail_in;
        }
        uInt room = static_cast<uInt>(std::min<uint64_t>(capacity - outLength, UINT_MAX));
        z.next_out = out + outLength;
        z.avail_out = room;
        int result = ::inflate(&z, Z_NO_FLUSH);
        // What zlib wrote is the room offered minus what it left unused.
        outLength += room - z.avail_out;
        if (result == Z_STREAM_END) {
            end = eWhole;
            break;
        }
        if (result == Z_OK) continue;
        // Without progress and with room to write, the input has run out.
        if (result == Z_BUF_ERROR && z.avail_in == 0 && inLeft == 0) end = eEarly;
        if (result == Z_MEM_ERROR) end = eNoMemory;
        break;
    }
    // Input handed to zlib minus what it left unread: with inLength 10, inLeft 0 and avail_in 3,
    // consumed is 7.
    consumed = inLength - inLeft - z.avail_in;
    inflateEnd(&z);
    if (out) out[outLength] = 0;
    return end;
}
