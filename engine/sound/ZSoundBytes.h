#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZSoundGrowableArray.h"

// Multi-byte fields of sound files, read byte by byte: little-endian in WAV, big-endian in AIFF
// and CAF.
namespace ZSoundBytes {

inline uint32_t le16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

inline uint32_t be16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]);
}

inline uint32_t be32(const unsigned char* p) {
    return be16(p) << 16 | be16(p + 2);
}

inline uint64_t be64(const unsigned char* p) {
    return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4);
}

inline uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p + 4)) << 32 | le32(p);
}

inline bool tagIs(const unsigned char* p, const char* tag) {
    return p[0] == static_cast<unsigned char>(tag[0]) &&
           p[1] == static_cast<unsigned char>(tag[1]) &&
           p[2] == static_cast<unsigned char>(tag[2]) && p[3] == static_cast<unsigned char>(tag[3]);
}

// Four printable ASCII characters, as every RIFF and IFF chunk id is.
inline bool isChunkId(const unsigned char* p) {
    for (int i = 0; i < 4; i++)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

// Where the chunk after one whose body of length bytes starts at body begins, in a RIFF or IFF
// file whose chunks end at end. An odd body is followed by a pad byte. Some writers forget it:
// their next chunk is taken unpadded when only that position holds a plausible id, or when both
// do and only the unpadded one is among the ids the reader looks for (known, null-terminated).
inline uint64_t nextChunk(const unsigned char* data, uint64_t end, uint64_t body, uint64_t length,
                          const char* const* known) {
    uint64_t unpadded = body + length;
    if (length % 2 == 0) return unpadded;
    uint64_t padded = unpadded + 1;
    if (unpadded + 8 > end || !isChunkId(data + unpadded)) return padded;
    if (padded + 8 > end || !isChunkId(data + padded)) return unpadded;
    auto isKnown = [&](const unsigned char* id) {
        for (const char* const* k = known; k && *k; k++)
            if (tagIs(id, *k)) return true;
        return false;
    };
    return isKnown(data + unpadded) && !isKnown(data + padded) ? unpadded : padded;
}

// An IEEE float of 4 or 8 bytes in either byte order.
inline double floatAt(const unsigned char* p, uint32_t width, bool bigEndian) {
    if (width == 4) {
        uint32_t bits = bigEndian ? be32(p) : le32(p);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    uint64_t bits = bigEndian ? be64(p) : le64(p);
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A float sample (full scale -1 to 1) as a 16-bit one: scaled, rounded and clipped; NaN is silence.
inline int16_t floatToSample(double value) {
    if (std::isnan(value)) return 0;
    double scaled = value * 32767.0;
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    return static_cast<int16_t>(std::lround(scaled));
}

// Appends count float samples of width bytes (4 or 8) to pcm as 16-bit little-endian ones.
inline void appendFloatSamples(const unsigned char* in, uint64_t count, uint32_t width,
                               bool bigEndian, ZSoundGrowableArray& pcm) {
    if (count == 0) return;
    unsigned char* out = pcm.extend(count * 2);
    if (!out) return;
    for (uint64_t i = 0; i < count; i++, in += width, out += 2) {
        uint16_t sample = static_cast<uint16_t>(floatToSample(floatAt(in, width, bigEndian)));
        out[0] = static_cast<unsigned char>(sample & 0xFF);
        out[1] = static_cast<unsigned char>(sample >> 8);
    }
}

// Rates are played as 32-bit integers; anything else is no rate a sound can have.
inline bool isPlayableRate(double rate) {
    return rate >= 1.0 && rate <= 2147483647.0;
}

// IMA ADPCM's step sizes and the index change of each 4-bit code.
inline constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int kImaIndexChanges[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                             -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace ZSoundBytes
