#include "ZWavDecoder.h"

#include <cstring>

#include "ZSoundBytes.h"

using namespace ZSoundBytes;

namespace {

// AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16.
const long kMono8 = 0x1100;
const long kMono16 = 0x1101;
const long kStereo8 = 0x1102;
const long kStereo16 = 0x1103;

const uint32_t kPcm = 1;
const uint32_t kFloat = 3;
const uint32_t kExtensible = 0xFFFE;
// What follows the format tag in an extensible format's sub-format GUID.
const unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A size field that says "unknown": streaming writers leave 0 or 0xFFFFFFFF, RF64 files give the
// real size in their ds64 chunk.
bool sizeUnknown(uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu;
}

// The chunk ids the walk looks for, for the pad byte that some writers forget.
const char* const kKnownIds[] = {"fmt ", "data", nullptr};

// Names of the compressed formats that common tools write into WAV files.
const char* compressionName(uint32_t tag) {
    switch (tag) {
        case 0x0002:
            return "Microsoft ADPCM";
        case 0x0006:
            return "A-law";
        case 0x0007:
            return "mu-law";
        case 0x0011:
            return "IMA ADPCM";
        case 0x0031:
            return "GSM 6.10";
        case 0x0050:
            return "MPEG audio";
        case 0x0055:
            return "MP3";
        default:
            return nullptr;
    }
}

// Integer samples of width bytes (1 to 4), kept as the 8-bit or 16-bit samples OpenAL plays.
void appendLittleEndian(const unsigned char* in, uint64_t count, uint32_t width,
                        ZSoundGrowableArray& pcm) {
    if (count == 0) return;
    if (width <= 2) {
        pcm.append(in, count * width);
        return;
    }
    unsigned char* out = pcm.extend(count * 2);
    if (!out) return;
    for (uint64_t i = 0; i < count; i++, in += width, out += 2) {
        out[0] = in[width - 2];
        out[1] = in[width - 1];
    }
}

}  // namespace

long ZWavDecoder::openALFormat(long channels, long bits) {
    if (channels == 1) return bits == 8 ? kMono8 : kMono16;
    return bits == 8 ? kStereo8 : kStereo16;
}

bool ZWavDecoder::decode(const unsigned char* data, uint64_t size, long& format, long& rate,
                         ZSoundGrowableArray& pcm, ZSoundRefusal* refusal) {
    if (!data || size < 12 ||
        !(tagIs(data, "RIFF") || tagIs(data, "RF64") || tagIs(data, "BW64")) ||
        !tagIs(data + 8, "WAVE"))
        return ZSoundRefusal::refuse(refusal, "is not a RIFF WAVE file");

    // RF64 and BW64 files give their 64-bit sizes in a "ds64" chunk first.
    uint64_t riffSize64 = 0, dataSize64 = 0;
    if (!tagIs(data, "RIFF") && size >= 20 + 16 && tagIs(data + 12, "ds64") &&
        le32(data + 16) >= 16) {
        riffSize64 = le64(data + 20);
        dataSize64 = le64(data + 28);
    }
    uint32_t riffSize = le32(data + 4);
    uint64_t end = size;
    if (!sizeUnknown(riffSize))
        end = static_cast<uint64_t>(riffSize) + 8;
    else if (riffSize64 != 0 && riffSize64 <= UINT64_MAX - 8)
        end = riffSize64 + 8;
    if (end > size) end = size;
    if (end < 20) return ZSoundRefusal::refuse(refusal, "is a WAV file too short to hold sound");

    bool haveFormat = false, haveData = false, isFloat = false;
    uint32_t channels = 0, width = 0;
    uint64_t dataStart = 0, dataLength = 0;
    for (uint64_t at = 12; at + 8 <= end;) {
        const unsigned char* chunk = data + at;
        uint64_t length = le32(chunk + 4);
        uint64_t body = at + 8;
        if (tagIs(chunk, "fmt ")) {
            if (length < 16 || body + 16 > end)
                return ZSoundRefusal::refuse(refusal, "has a WAV format chunk cut short");
            const unsigned char* fmt = data + body;
            uint32_t tag = le16(fmt);
            if (tag == kExtensible) {
                if (length < 40 || body + 40 > end)
                    return ZSoundRefusal::refuse(refusal, "has a WAV format chunk cut short");
                if (memcmp(fmt + 26, kGuidTail, sizeof(kGuidTail)) != 0)
                    return ZSoundRefusal::refuse(
                        refusal,
                        "is WAV of an unknown extensible sub-format, which cannot be played");
                tag = le16(fmt + 24);
            }
            if (tag != kPcm && tag != kFloat) {
                const char* name = compressionName(tag);
                return name ? ZSoundRefusal::refuse(
                                  refusal,
                                  "is WAV compressed as %s (format 0x%04x), which cannot be played",
                                  name, tag)
                            : ZSoundRefusal::refuse(
                                  refusal, "is WAV of format 0x%04x, which cannot be played", tag);
            }
            channels = le16(fmt + 2);
            uint32_t sampleRate = le32(fmt + 4);
            // In an extensible format too the container's bits give the width; the valid bits
            // only say how many of them carry sound.
            uint32_t bits = le16(fmt + 14);
            if (channels < 1 || channels > 2)
                return ZSoundRefusal::refuse(refusal, "has %u channels (1 or 2 can be played)",
                                             channels);
            if (!isPlayableRate(sampleRate))
                return ZSoundRefusal::refuse(refusal, "has a sample rate of %u", sampleRate);
            isFloat = tag == kFloat;
            if (isFloat && bits != 32 && bits != 64)
                return ZSoundRefusal::refuse(
                    refusal, "has %u-bit floating-point samples (32 or 64 can be played)", bits);
            if (!isFloat && (bits < 1 || bits > 32))
                return ZSoundRefusal::refuse(
                    refusal, "has %u bits per sample (1 to 32 can be played)", bits);
            width = (bits + 7) / 8;
            format = openALFormat(channels, width == 1 ? 8 : 16);
            rate = static_cast<long>(sampleRate);
            haveFormat = true;
        } else if (tagIs(chunk, "data") && !haveData) {
            uint32_t stated = static_cast<uint32_t>(length);
            if (stated == 0xFFFFFFFFu) {
                // Streamed: RF64 says how much in ds64; a pipe's writer could not say.
                length = dataSize64 != 0 ? dataSize64 : end - body;
            } else if (stated == 0) {
                // An empty chunk is followed by the next chunk or the end; anything else is the
                // sound of a writer that could not go back to fill the size in.
                bool chunkFollows = body + 8 <= end && isChunkId(data + body) &&
                                    le32(data + body + 4) <= end - body - 8;
                if (!chunkFollows) length = end - body;
            }
            dataStart = body;
            dataLength = length < end - body ? length : end - body;
            length = dataLength;
            haveData = true;
        }
        if (haveFormat && haveData) break;
        at = nextChunk(data, end, body, length, kKnownIds);
    }
    if (!haveFormat) return ZSoundRefusal::refuse(refusal, "has no WAV format chunk");

    // The "fmt " chunk may come after the data it describes.
    if (haveData) {
        uint64_t frames = dataLength / (width * channels);
        if (isFloat)
            appendFloatSamples(data + dataStart, frames * channels, width, false, pcm);
        else
            appendLittleEndian(data + dataStart, frames * channels, width, pcm);
    }
    return true;
}
