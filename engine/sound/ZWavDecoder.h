#pragma once

#include <cstdint>

#include "ZSoundGrowableArray.h"
#include "ZSoundRefusal.h"

// Reads a whole RIFF WAVE file held in memory (RF64 and BW64 too): the "fmt " chunk gives
// channels (1 or 2), rate and sample format, the first "data" chunk the samples. Integer PCM and
// 32- or 64-bit floats are read, also under an extensible format; other formats are refused.
// 8-bit samples stay unsigned bytes; wider ones become 16-bit little-endian, 24- and 32-bit
// integers keeping their upper two bytes, floats scaled by 32767, rounded and clipped. Only whole
// sample frames are kept, and a data chunk that runs past the file is cut at its end; one whose
// size a streaming writer left unknown (0 or 0xFFFFFFFF) runs to the end.
class ZWavDecoder {
public:
    // True when a usable "fmt " chunk was found (even without a "data" chunk); format is the
    // OpenAL format (mono or stereo, 8 or 16 bits) of what was appended to pcm.
    // A refused file says why in refusal, when one is given.
    static bool decode(const unsigned char* data, uint64_t size, long& format, long& rate,
                       ZSoundGrowableArray& pcm, ZSoundRefusal* refusal = nullptr);

    // The OpenAL format of 8-bit or 16-bit samples of one or two channels.
    static long openALFormat(long channels, long bits);
};
