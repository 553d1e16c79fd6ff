/*
 * Turns AIFF, AIFF-C and CAF files held in memory into unsigned 8-bit or signed 16-bit
 * little-endian PCM, appended to a growable array. decodeCaf picks the AIFF walk or the CAF walk
 * from the first twelve bytes. Each walk reads chunk headers, keeps the format given by the common
 * or description chunk, and hands the sample bytes to appendSamples, appendFloatSamples or
 * decodeIma4. A refusal goes through ZSoundRefusal and ends the decode with false. The CAF walk
 * writes the caller's format only once a file is accepted, while the AIFF walk fills it as soon as
 * its common chunk passes.
 */
#include "ZCafDecoder.h"

#include <cmath>
#include <cstring>

#include "ZCore.h"
#include "ZSoundBytes.h"

using namespace ZSoundBytes;

namespace {

// Decoding state of one IMA ADPCM channel, carried from packet to packet; started stays false
// until a packet header has set predictor and index.
struct ImaChannel {
    int32_t predictor = 0;
    int32_t index = 0;
    bool started = false;
};

// Decodes one 4-bit code. The step for the current index is scaled by the code's three low bits:
// step/8 always, plus step, step/2 and step/4 for bits 4, 2 and 1. The result is added to the
// predictor, or subtracted when bit 8 is set, and the predictor is clamped to 16 bits. The index
// is clamped into 0-88 before the lookup because the previous code's change may have left it
// outside that range.
inline int16_t imaSample(ImaChannel& channel, unsigned nibble) {
    if (channel.index < 0) channel.index = 0;
    if (channel.index > 88) channel.index = 88;
    int step = kImaSteps[channel.index];
    channel.index += kImaIndexChanges[nibble];
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    int predictor = (nibble & 8) ? channel.predictor - diff : channel.predictor + diff;
    if (predictor > 32767) predictor = 32767;
    if (predictor < -32768) predictor = -32768;
    channel.predictor = predictor;
    return static_cast<int16_t>(predictor);
}

// The rate of an 80-bit IEEE extended number; 0 for zero, infinity for the largest exponent.
double extendedToDouble(const unsigned char* p) {
    bool negative = (p[0] & 0x80) != 0;
    int exponent = static_cast<int>(be16(p) & 0x7FFF);
    uint32_t high = be32(p + 2), low = be32(p + 6);
    if (exponent == 0 && high == 0 && low == 0) return 0.0;
    if (exponent == 0x7FFF) return HUGE_VAL;
    // The mantissa's top word is worth high times 2^(exponent - 16383 - 31). For 44100 Hz the
    // exponent is 16398 and high is 44100 * 65536, so the first term is 44100 * 65536 * 2^-16 =
    // 44100, with low 0.
    double value = std::ldexp(static_cast<double>(high), exponent - 16383 - 31) +
                   std::ldexp(static_cast<double>(low), exponent - 16383 - 63);
    return negative ? -value : value;
}

// count samples of width bytes (1 to 4) as OpenAL's samples: 8-bit ones unsigned (flipping the
// sign bit of signed ones), wider ones as their two most significant bytes, little-endian.
void appendSamples(const unsigned char* in, uint64_t count, uint32_t width, bool bigEndian,
                   bool signed8, ZSoundGrowableArray& pcm) {
    if (count == 0) return;
    if (width == 1) {
        // 8-bit samples stay one byte each; XOR with 0x80 moves a signed byte into the unsigned
        // range, so -1 (0xFF) becomes 0x7F.
        unsigned char* out = pcm.extend(count);
        if (!out) return;
        unsigned char flip = signed8 ? 0x80 : 0;
        for (uint64_t i = 0; i < count; i++) out[i] = in[i] ^ flip;
        return;
    }
    // 16-bit little-endian samples are already in the output layout and are copied as one block.
    if (width == 2 && !bigEndian) {
        pcm.append(in, count * 2);
        return;
    }
    unsigned char* out = pcm.extend(count * 2);
    if (!out) return;
    // Keeps the two most significant bytes of each sample, low byte first: big-endian 24-bit 12 34
    // 56 gives 34 12, and little-endian 56 34 12 gives in[1], in[2], which is 34 12 as well.
    for (uint64_t i = 0; i < count; i++, in += width, out += 2) {
        if (bigEndian) {
            out[0] = in[1];
            out[1] = in[0];
        } else {
            out[0] = in[width - 2];
            out[1] = in[width - 1];
        }
    }
}

// How the samples of an AIFF or AIFF-C file are stored; AIFF's own are big-endian integers,
// signed, 8-bit ones too.
struct AiffEncoding {
    bool isFloat = false;
    bool bigEndian = true;
    // Read only for 8-bit samples: false makes appendSamples leave their bytes unchanged.
    bool signed8 = true;
    // Bytes per float sample, 4 for fl32 and 8 for fl64; used only when isFloat is set.
    uint32_t floatWidth = 0;
};

// The encoding of an AIFF-C compression type that holds plain PCM; false for compressed sound.
bool aiffcEncoding(const unsigned char* type, uint32_t bits, AiffEncoding& encoding) {
    // NONE and twos keep AIFF's own big-endian signed samples; sowt is their little-endian form.
    if (tagIs(type, "NONE") || tagIs(type, "twos")) return true;
    if (tagIs(type, "sowt")) {
        encoding.bigEndian = false;
        return true;
    }
    // Unsigned 8-bit samples.
    if (tagIs(type, "raw ") && bits == 8) {
        encoding.signed8 = false;
        return true;
    }
    if (tagIs(type, "fl32") || tagIs(type, "fl64")) {
        encoding.isFloat = true;
        // The third character tells fl32 from fl64.
        encoding.floatWidth = type[2] == '3' ? 4 : 8;
        return true;
    }
    // Any other type, and raw at a depth other than 8, makes the caller refuse the file with this
    // code.
    return false;
}

// A four-character code for a log line: other bytes than printable ASCII become '?'.
struct FourCC {
    char text[5];
    explicit FourCC(const unsigned char* p) {
        // The code comes straight from the file, so it is made printable before it goes into a
        // message.
        for (int i = 0; i < 4; i++) text[i] = p[i] >= 0x20 && p[i] <= 0x7E ? p[i] : '?';
        text[4] = 0;
    }
};

// The chunk ids read by the AIFF walk, null-terminated, passed to nextChunk.
const char* const kAiffKnownIds[] = {"COMM", "SSND", nullptr};

}  // namespace

bool ZCafDecoder::decodeCaf(const unsigned char* data, unsigned long size,
                            ZCafDecoderFormat* format, ZSoundGrowableArray& pcm,
                            ZSoundRefusal* refusal) {
    // A missing format pointer is refused just like missing data, because an accepted file always
    // writes to it.
    if (!data || !format) return ZSoundRefusal::refuse(refusal, "holds no data");
    // FORM with an AIFF or AIFC form type goes to the AIFF walk. Anything else, short files
    // included, goes to the CAF walk, which refuses what it does not recognise.
    if (size >= 12 && tagIs(data, "FORM") && (tagIs(data + 8, "AIFF") || tagIs(data + 8, "AIFC")))
        return decodeAiff(data, size, format, pcm, refusal);
    return decodeCafChunks(data, size, format, pcm, refusal);
}

bool ZCafDecoder::decodeAiff(const unsigned char* data, uint64_t size, ZCafDecoderFormat* format,
                             ZSoundGrowableArray& pcm, ZSoundRefusal* refusal) {
    // AIFF-C adds a compression type to the common chunk; the rest is AIFF.
    const bool compressible = tagIs(data + 8, "AIFC");
    // The FORM size counts the bytes after its 8-byte header. The walk ends at that size or at the
    // end of the data, whichever comes first, and it needs at least one byte past the 12-byte
    // header.
    uint64_t end = static_cast<uint64_t>(be32(data + 4)) + 8;
    if (end > size) end = size;
    if (end < 13) return ZSoundRefusal::refuse(refusal, "is an AIFF file too short to hold sound");

    bool haveCommon = false, haveSound = false, soundOutOfBounds = false;
    uint32_t channels = 0, width = 0, bits = 0;
    AiffEncoding encoding;
    uint64_t soundStart = 0, soundLength = 0, outOfBoundsOffset = 0;
    // Each chunk has an 8-byte header of id and big-endian length; the walk stops when fewer than
    // 8 bytes remain before end.
    for (uint64_t at = 12; at + 8 <= end;) {
        const unsigned char* chunk = data + at;
        uint64_t length = be32(chunk + 4);
        uint64_t body = at + 8;
        if (tagIs(chunk, "COMM")) {
            // The AIFF common chunk is 18 bytes: channels 2, frame count 4, bits 2, rate 10.
            // AIFF-C adds a 4-byte compression type at offset 18.
            uint64_t needed = compressible ? 22 : 18;
            if (length < needed || body + needed > end)
                return ZSoundRefusal::refuse(refusal, "has an AIFF common chunk cut short");
            channels = be16(data + body);
            bits = be16(data + body + 6);
            double rate = extendedToDouble(data + body + 8);
            // A later common chunk replaces an earlier one, encoding included, so an AIFF-C type
            // from the earlier chunk does not linger.
            encoding = AiffEncoding();
            if (compressible && !aiffcEncoding(data + body + 18, bits, encoding))
                return ZSoundRefusal::refuse(refusal,
                                             "is AIFF-C compressed as '%s', which cannot be played",
                                             FourCC(data + body + 18).text);
            if (channels < 1 || channels > 2)
                return ZSoundRefusal::refuse(refusal, "has %u channels (1 or 2 can be played)",
                                             channels);
            if (!encoding.isFloat && (bits < 1 || bits > 32))
                return ZSoundRefusal::refuse(
                    refusal, "has %u bits per sample (1 to 32 can be played)", bits);
            if (!isPlayableRate(rate))
                return ZSoundRefusal::refuse(refusal, "has a sample rate of %g", rate);
            // Bytes per stored sample: 24 bits give 3, 12 bits give 2, and floats take 4 or 8.
            width = encoding.isFloat ? encoding.floatWidth : (bits + 7) / 8;
            format->channels = channels;
            // Output depth is 8 bits only for one-byte samples, since appendSamples keeps two
            // bytes of anything wider.
            format->bits = width == 1 ? 8 : 16;
            format->rate = static_cast<int64_t>(rate);
            haveCommon = true;
        } else if (tagIs(chunk, "SSND")) {
            // The offset and block-size words take 8 bytes; UINT64_MAX marks a chunk too short to
            // hold them.
            uint64_t offset = body + 8 <= end ? be32(data + body) : UINT64_MAX;
            uint64_t start = offset == UINT64_MAX ? UINT64_MAX : body + 8 + offset;
            // The offset skips bytes that belong to the chunk: the samples are what is left.
            if (length < 9 || start >= end || offset > length - 8) {
                // Another sound data chunk may still hold the samples.
                if (!soundOutOfBounds) outOfBoundsOffset = offset == UINT64_MAX ? 0 : offset;
                soundOutOfBounds = true;
            } else if (!haveSound) {
                soundStart = start;
                soundLength = length - 8 - offset;
                if (soundLength > end - start) soundLength = end - start;
                haveSound = true;
            }
        }
        at = nextChunk(data, end, body, length, kAiffKnownIds);
    }
    if (!haveCommon) return ZSoundRefusal::refuse(refusal, "has no AIFF common chunk");
    if (!haveSound && soundOutOfBounds)
        return ZSoundRefusal::refuse(refusal,
                                     "has an AIFF ssnd chunk out of bounds, comment size is 0x%lx",
                                     static_cast<unsigned long>(outOfBoundsOffset));
    if (!haveSound) return ZSoundRefusal::refuse(refusal, "has no AIFF sound data");
    // Depths between these are read as the next wider one. Said only of a file that plays: a
    // refused file has its refusal as its one line.
    if (!encoding.isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        ZCore::logMessage("AIFF: warning, unsupported %ld bits/sample", static_cast<long>(bits));
    // Whole frames only: 1001 bytes of 16-bit stereo give 250 frames, and the last byte is
    // dropped.
    uint64_t frames = soundLength / (width * channels);
    if (encoding.isFloat)
        appendFloatSamples(data + soundStart, frames * channels, width, true, pcm);
    else
        appendSamples(data + soundStart, frames * channels, width, encoding.bigEndian,
                      encoding.signed8, pcm);
    return true;
}

bool ZCafDecoder::decodeCafChunks(const unsigned char* data, uint64_t size,
                                  ZCafDecoderFormat* format, ZSoundGrowableArray& pcm,
                                  ZSoundRefusal* refusal) {
    // The CAF file header is 8 bytes: 'caff', a 16-bit version and 16-bit flags.
    if (size < 8 || !tagIs(data, "caff"))
        return ZSoundRefusal::refuse(refusal, "is neither an AIFF nor a CAF file");
    if (be16(data + 4) != 1)
        return ZSoundRefusal::refuse(refusal, "is a CAF file of version %u (1 can be read)",
                                     static_cast<unsigned>(be16(data + 4)));

    bool haveDescription = false, haveData = false, failed = false, appended = false;
    double rate = 0;
    uint32_t formatId = 0, flags = 0, framesPerPacket = 0, channels = 0, bits = 0;
    // Chunk headers are 12 bytes: a 4-byte type and a signed 64-bit size. failed ends the walk
    // after a refused data chunk, with its refusal already set.
    for (uint64_t at = 8; at + 12 <= size && !failed;) {
        const unsigned char* chunk = data + at;
        int64_t stated = static_cast<int64_t>(be64(chunk + 4));
        uint64_t body = at + 12;
        bool isData = tagIs(chunk, "data");
        // Only a data chunk may say "to the end of the file" (-1).
        if (stated < 0 && !(isData && stated == -1))
            return ZSoundRefusal::refuse(refusal, "has a CAF chunk of negative size");
        // length is what the chunk states; inFile is how much of it the data really holds, and
        // only inFile bytes are read below.
        uint64_t length = stated == -1 ? size - body : static_cast<uint64_t>(stated);
        uint64_t inFile = length < size - body ? length : size - body;

        if (tagIs(chunk, "desc")) {
            if (length < 32 || inFile < 32)
                return ZSoundRefusal::refuse(refusal, "has a CAF description chunk cut short");
            const unsigned char* d = data + body;
            // The rate is a big-endian IEEE double, so its bits are read as an integer and copied
            // into the double.
            uint64_t rateBits = be64(d);
            memcpy(&rate, &rateBits, sizeof(rate));
            formatId = be32(d + 8);
            flags = be32(d + 12);
            // The bytes-per-packet field at offset 16 is not read; ima4 packet size follows from
            // channels and frames per packet.
            framesPerPacket = be32(d + 20);
            channels = be32(d + 24);
            bits = be32(d + 28);
            // A zero bit depth is taken as 16, the depth decodeIma4 produces.
            if (bits == 0) bits = 16;
            if (channels < 1 || channels > 2)
                return ZSoundRefusal::refuse(refusal, "has %u channels (1 or 2 can be played)",
                                             channels);
            if (!isPlayableRate(rate))
                return ZSoundRefusal::refuse(refusal, "has a sample rate of %g", rate);
            haveDescription = true;
        } else if (isData) {
            if (length < 4 || inFile < 4)
                return ZSoundRefusal::refuse(refusal, "has a CAF data chunk cut short");
            // The data chunk starts with a 4-byte edit count; the samples follow it.
            const unsigned char* audio = data + body + 4;
            uint64_t audioLength = inFile - 4;
            haveData = true;
            // A data chunk before any description cannot be interpreted, so the refusal is set and
            // the walk stops.
            if (!haveDescription) {
                ZSoundRefusal::refuse(refusal, "has its CAF sound data before its description");
                failed = true;
            } else if (formatId == 0x6C70636D) {  // 'lpcm'
                if (flags & 1) {
                    ZSoundRefusal::refuse(refusal,
                                          "has floating-point CAF samples, which cannot be played");
                    failed = true;
                } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                    ZSoundRefusal::refuse(refusal,
                                          "has %u bits per CAF sample (8, 16, 24 or 32 can be "
                                          "played)",
                                          bits);
                    failed = true;
                } else {
                    uint32_t width = bits / 8;
                    uint64_t frames = audioLength / (width * channels);
                    // Flag bit 1: little-endian. 8-bit samples are signed whatever flag bit 2
                    // says: writers leave it clear on signed data.
                    appendSamples(audio, frames * channels, width, (flags & 2) == 0, true, pcm);
                    // Everything wider than 8 bits came out as 16-bit samples, and format->bits
                    // reports that.
                    if (bits != 8) bits = 16;
                    // appended records whether any chunk produced a sample; the empty-data refusal
                    // after the loop depends on it.
                    appended = appended || frames > 0;
                }
            } else if (formatId == 0x696D6134) {  // 'ima4'
                uint64_t before = pcm.size;
                if (!decodeIma4(audio, audioLength, channels, framesPerPacket, pcm)) {
                    ZSoundRefusal::refuse(
                        refusal, "has IMA ADPCM packets of %u frames, which cannot be decoded",
                        framesPerPacket);
                    failed = true;
                }
                // A stream shorter than one packet decodes to nothing without failing.
                appended = appended || pcm.size > before;
            } else {
                // The format id is split into four bytes, most significant first, for the message.
                unsigned char id[4];
                for (int i = 0; i < 4; i++)
                    id[i] = static_cast<unsigned char>(formatId >> (24 - 8 * i));
                ZSoundRefusal::refuse(refusal, "is CAF compressed as '%s', which cannot be played",
                                      FourCC(id).text);
                failed = true;
            }
        }
        // A chunk that runs past the data is the last one read.
        if (length > size - body) break;
        at = body + length;
    }
    if (failed) return false;
    // Without a description nothing says how to play what was read.
    if (!haveDescription) return ZSoundRefusal::refuse(refusal, "has no CAF description chunk");
    // A writer that could not go back to fill in its data chunk's size (sox on a pipe) leaves
    // the chunk with its edit count alone, and the samples where no chunk says.
    if (haveData && !appended)
        return ZSoundRefusal::refuse(refusal, "has a CAF data chunk that holds no sample");
    // A description alone is a silent sound.
    if (!appended) {
        // Four zero bytes stand for the silence.
        static const unsigned char kSilence[4] = {0, 0, 0, 0};
        pcm.append(kSilence, sizeof(kSilence));
    }
    format->channels = channels;
    // What was appended: 8-bit samples, or 16-bit ones (the silence of a file without data too).
    format->bits = bits == 8 ? 8 : 16;
    format->rate = static_cast<int64_t>(rate);
    return true;
}

bool ZCafDecoder::decodeIma4(const unsigned char* audio, uint64_t length, long channels,
                             uint64_t framesPerPacket, ZSoundGrowableArray& pcm) {
    // Two codes per byte need an even frame count.
    if (channels < 1 || channels > 2 || framesPerPacket == 0 || framesPerPacket % 2 != 0)
        return false;
    // With 64 frames per packet, a channel takes 2 + 32 = 34 bytes, a stereo packet 68 bytes, and
    // its output 64 * 2 * 2 = 256 bytes.
    uint64_t channelBytes = 2 + framesPerPacket / 2;
    uint64_t packetBytes = channelBytes * static_cast<uint64_t>(channels);
    uint64_t packets = length / packetBytes;
    uint64_t outBytes = framesPerPacket * static_cast<uint64_t>(channels) * 2;
    // Trailing bytes short of a whole packet are ignored.
    if (packets == 0) return true;
    pcm.reserve(packets * outBytes);

    ImaChannel state[2];
    for (uint64_t p = 0; p < packets; p++, audio += packetBytes) {
        unsigned char* out = pcm.extend(outBytes);
        if (!out) continue;
        for (long c = 0; c < channels; c++) {
            const unsigned char* in = audio + static_cast<uint64_t>(c) * channelBytes;
            ImaChannel& channel = state[c];
            // The header's top nine bits are the predictor, kept in place as a signed 16-bit
            // value; its low seven bits are the step index.
            int32_t predictor = static_cast<int16_t>(be16(in) & 0xFF80);
            int32_t index = in[1] & 0x7F;
            // A running channel keeps its own state unless the header has moved far from it.
            int32_t distance = channel.predictor - predictor;
            if (!channel.started || distance > 127 || distance < -127) {
                channel.predictor = predictor;
                channel.index = index;
                channel.started = true;
            }
            // Channel c's samples start c * 2 bytes into the frame and advance by a whole frame,
            // which interleaves the channels.
            unsigned char* sample = out + c * 2;
            uint64_t stride = static_cast<uint64_t>(channels) * 2;
            for (uint64_t i = 0; i < framesPerPacket / 2; i++) {
                unsigned char byte = in[2 + i];
                // The low nibble holds the earlier of the two samples.
                int16_t first = imaSample(channel, byte & 0x0F);
                int16_t second = imaSample(channel, byte >> 4);
                sample[0] = static_cast<unsigned char>(first & 0xFF);
                sample[1] = static_cast<unsigned char>((first >> 8) & 0xFF);
                sample += stride;
                sample[0] = static_cast<unsigned char>(second & 0xFF);
                sample[1] = static_cast<unsigned char>((second >> 8) & 0xFF);
                sample += stride;
            }
        }
    }
    return true;
}
