// Decodes the input as an Ogg Vorbis file, whole as a sample load does, then as a stream does:
// packet by packet through the memory callbacks, rewinding once at the end.
#include <cstddef>
#include <cstdint>

#include "ZOggDecoder.h"
#include "ZSound.h"
#include "ZSoundGrowableArray.h"
#include "ZSoundMemorySource.h"
#include "ZSoundRefusal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZSoundGrowableArray pcm;
    long format = 0, rate = 0;
    bool whole = ZSound::decodeOgg(data, size, format, rate, pcm);
    if (whole && pcm.size % (format == 0x1103 ? 4 : 2) != 0) __builtin_trap();

    ZSoundMemorySource memory;
    memory.set(data, size);
    ZOggDecoder decoder;
    ZSoundRefusal refusal;
    if (!decoder.open(&memory, &refusal)) {
        // Every refusal says why.
        if (!refusal.isSet()) __builtin_trap();
        return 0;
    }
    const long frame = decoder.getChannels() * 2;
    static unsigned char packet[4096];
    for (int pass = 0; pass < 2; pass++) {
        for (int reads = 0; reads < 4096; reads++) {
            // Rooms of every size, as the ends of stream packets leave them.
            long room = 2 + (reads * 1234) % static_cast<long>(sizeof(packet) - 1);
            long n = decoder.read(packet, room);
            if (n > room || (n > 0 && n % frame != 0)) __builtin_trap();
            if (n == 0 || (n < 0 && room >= frame)) break;
        }
        decoder.rewind();
    }
    return 0;
}
