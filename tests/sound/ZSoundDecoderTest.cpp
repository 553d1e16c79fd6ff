// The sound file decoders on memory: WAV, AIFF, CAF (linear PCM and IMA ADPCM) and Ogg Vorbis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "ZCafDecoder.h"
#include "ZSound.h"
#include "ZSoundBytes.h"
#include "ZWavDecoder.h"

using namespace SoundTest;
using namespace std::string_literals;

namespace {

// Format codes that the WAV and Ogg decoders report, named by channel count and sample width.
// decodeAsSample maps them back to channels and bits.
const long kMono8 = 0x1100, kMono16 = 0x1101, kStereo8 = 0x1102, kStereo16 = 0x1103;

// A byte view of the string's own storage, which is valid only while the string lives unchanged.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Copies the decoded bytes into a string so they can be compared, zero bytes included.
std::string pcmOf(const ZSoundGrowableArray& pcm) {
    return std::string(reinterpret_cast<const char*>(pcm.data), pcm.size);
}

// Two lowercase hex digits per byte, e.g. "\x12\x34" becomes "1234", so a mismatch prints
// readably.
std::string hex(const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// format, rate and pcm are checked only when ok is true. For an accepted file, why must be empty.
struct WavCase {
    const char* what;
    std::string file;
    bool ok;
    long format;
    long rate;
    std::string pcm;
    // Why a refused file is refused.
    std::string why;
};

// Every case runs with a refusal object, so an accepted file must also leave its refusal text
// empty.
void checkWavCases(const std::vector<WavCase>& cases) {
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZSoundGrowableArray pcm;
        long format = 0, rate = 0;
        ZSoundRefusal refusal;
        bool ok = ZWavDecoder::decode(bytes(c.file), c.file.size(), format, rate, pcm, &refusal);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(refusal.text(), c.why);
        // A refused file's outputs are not checked, only its result and refusal text.
        if (!c.ok) continue;
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(hex(pcmOf(pcm)), hex(c.pcm));
    }
}

TEST(ZWavDecoderTest, DecodesWhatTheChunksSayAndRefusesHostileFiles) {
    // Three little-endian 16-bit samples, six bytes, reused by many cases.
    const std::string s16 = le16(0x1234) + le16(0xFEDC) + le16(7);
    // A mono 22050 Hz 16-bit fmt chunk, for cases that build the rest of the file by hand.
    const std::string fmt16 = riffChunk("fmt ", wavFormat(1, 22050, 16));
    // Wider samples keep their two upper bytes: 24-bit 01 02 03 gives 02 03. Bytes short of a
    // whole sample or frame are dropped, so 5 bytes of 24-bit give one sample and 6 bytes of
    // 16-bit stereo give one frame.
    const std::vector<WavCase> cases = {
        {"16-bit mono", wavFile(1, 22050, 16, s16), true, kMono16, 22050, s16, ""},
        {"8-bit stereo", wavFile(2, 8000, 8, "\x01\x80\xff\x7f"), true, kStereo8, 8000,
         "\x01\x80\xff\x7f", ""},
        {"24-bit keeps the upper two bytes of each sample",
         wavFile(1, 44100, 24, "\x01\x02\x03\x04\x05\x06\x07\x08\x09"), true, kMono16, 44100,
         "\x02\x03\x05\x06\x08\x09", ""},
        {"32-bit keeps the upper two bytes",
         wavFile(1, 44100, 32, "\x01\x02\x03\x04\x05\x06\x07\x08"), true, kMono16, 44100,
         "\x03\x04\x07\x08", ""},
        {"a partial 24-bit sample is dropped", wavFile(1, 44100, 24, "\x01\x02\x03\x04\x05"), true,
         kMono16, 44100, "\x02\x03", ""},
        {"a partial stereo frame is dropped", wavFile(2, 44100, 16, s16), true, kStereo16, 44100,
         s16.substr(0, 4), ""},
        {"fmt without data", wavFile(fmt16), true, kMono16, 22050, "", ""},
        {"an empty data chunk", wavFile(1, 22050, 16, ""), true, kMono16, 22050, "", ""},
        {"the RIFF size past the file reads to its end",
         wavFile(fmt16 + riffChunk("data", s16, 1000), 5000), true, kMono16, 22050, s16, ""},
        {"the data size past the RIFF size is cut there",
         wavFile(fmt16 + riffChunk("data", s16 + "\x11\x22", 6), 4 + fmt16.size() + 8 + 4), true,
         kMono16, 22050, s16.substr(0, 4), ""},
        {"fmt after data",
         wavFile(riffChunk("data", "\x01\x02\x03") + riffChunk("fmt ", wavFormat(1, 8000, 24))),
         true, kMono16, 8000, "\x02\x03", ""},
        {"a RIFF size below 12", wavFile(fmt16, 11), false, 0, 0, "",
         "is a WAV file too short to hold sound"},
        {"no RIFF tag", "RIFX" + wavFile(fmt16).substr(4), false, 0, 0, "",
         "is not a RIFF WAVE file"},
        {"no WAVE tag", wavFile(fmt16).replace(8, 4, "AVI "), false, 0, 0, "",
         "is not a RIFF WAVE file"},
        {"a fmt chunk shorter than 16 bytes",
         wavFile(riffChunk("fmt ", wavFormat(1, 22050, 16).substr(0, 14)) + riffChunk("data", s16)),
         false, 0, 0, "", "has a WAV format chunk cut short"},
        {"a fmt chunk cut by the end of the file", wavFile(fmt16).substr(0, 12 + 8 + 10), false, 0,
         0, "", "has a WAV format chunk cut short"},
        {"no fmt chunk", wavFile(riffChunk("data", s16)), false, 0, 0, "",
         "has no WAV format chunk"},
        {"no channels", wavFile(0, 22050, 16, s16), false, 0, 0, "",
         "has 0 channels (1 or 2 can be played)"},
        {"three channels", wavFile(3, 22050, 16, s16), false, 0, 0, "",
         "has 3 channels (1 or 2 can be played)"},
        {"rate 0", wavFile(1, 0, 16, s16), false, 0, 0, "", "has a sample rate of 0"},
        {"0 bits", wavFile(1, 22050, 0, s16), false, 0, 0, "",
         "has 0 bits per sample (1 to 32 can be played)"},
        {"40 bits", wavFile(1, 22050, 40, s16), false, 0, 0, "",
         "has 40 bits per sample (1 to 32 can be played)"},
        {"a chunk size that wraps 32 bits back to the header",
         wavFile(riffChunk("junk", "", 0xFFFFFFF0u) + fmt16 + riffChunk("data", s16), 0xFFFFFFFFu),
         false, 0, 0, "", "has no WAV format chunk"},
    };
    // The data-size-past-RIFF case's RIFF size covers the WAVE tag, the fmt chunk, the data header
    // and 4 bytes, so only two samples are read. In the wrapping case, the junk chunk's huge size
    // keeps the fmt chunk after it from being found, and the refusal shows the walk did not loop
    // back to the header.
    checkWavCases(cases);
}

// Each float's bit pattern as four little-endian bytes, as a float WAV holds them.
std::string floats(const std::vector<float>& values) {
    std::string out;
    for (float v : values) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof(bits));
        out += le32(bits);
    }
    return out;
}

// Low 32 bits first, which gives an eight-byte little-endian double.
std::string doubles(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof(bits));
        out += le32(static_cast<uint32_t>(bits)) + le32(static_cast<uint32_t>(bits >> 32));
    }
    return out;
}

// The expected decoder output for a list of 16-bit values.
std::string samples16(const std::vector<int16_t>& values) {
    return bytesOf(values);
}

TEST(ZWavDecoderTest, ReadsPcmAndFloatsUnderEveryTagThatHoldsThemAndRefusesTheRest) {
    // HUGE_VAL gives positive infinity.
    const double kNaN = std::nan(""), kInf = HUGE_VAL;
    // x * 32767, rounded half away from zero and clipped; NaN is silence.
    const std::vector<double> values = {0,    0.5,  -0.5, 1,     -1,         1.5,
                                        -1.5, kNaN, kInf, -kInf, 0.4 / 32767};
    // 0.5 * 32767 = 16383.5 rounds to 16384. -1.5 clips to -32768 while -1 stays at -32767. Both
    // infinities clip, and 0.4 / 32767 scales back to 0.4, which rounds to 0.
    const std::string expected =
        samples16({0, 16384, -16384, 32767, -32767, 32767, -32768, 0, 32767, -32768, 0});
    // The same values narrowed to float. NaN and the infinities survive, and 0.4 / 32767 still
    // rounds to 0.
    std::vector<float> asFloats(values.begin(), values.end());
    // A fact chunk sits between fmt and data, so these cases also show it is skipped.
    auto withFormat = [](const std::string& fmt, const std::string& data) {
        return wavFile(riffChunk("fmt ", fmt) + riffChunk("fact", le32(1)) +
                       riffChunk("data", data));
    };
    const std::string s16 = le16(0x1234) + le16(0xFEDC);
    // The fourth wavFormat argument is the format tag, named in each refusal. Extensible stereo
    // with three floats keeps one whole frame, 0.5 and -1.5, and drops 2.0. Extensible PCM with
    // 32-bit containers and 24 valid bits still reads 32-bit samples and keeps bytes 02 03 and 05
    // 06.
    const std::vector<WavCase> cases = {
        {"32-bit floats", withFormat(wavFormat(1, 8000, 32, 3), floats(asFloats)), true, kMono16,
         8000, expected, ""},
        {"64-bit floats", withFormat(wavFormat(1, 8000, 64, 3), doubles(values)), true, kMono16,
         8000, expected, ""},
        {"extensible 32-bit floats, stereo",
         withFormat(wavExtensibleFormat(2, 8000, 32, 32, 3), floats({0.5f, -1.5f, 2.0f})), true,
         kStereo16, 8000, samples16({16384, -32768}), ""},
        {"extensible PCM: the container's bits give the width, not the valid bits",
         withFormat(wavExtensibleFormat(1, 8000, 32, 24, 1), "\x00\x01\x02\x03\x00\x04\x05\x06"s),
         true, kMono16, 8000, "\x02\x03\x05\x06", ""},
        {"extensible 16-bit PCM", withFormat(wavExtensibleFormat(1, 8000, 16, 16, 1), s16), true,
         kMono16, 8000, s16, ""},
        {"16-bit floats", withFormat(wavFormat(1, 8000, 16, 3), s16), false, 0, 0, "",
         "has 16-bit floating-point samples (32 or 64 can be played)"},
        {"IMA ADPCM", withFormat(wavFormat(1, 8000, 4, 0x11), s16), false, 0, 0, "",
         "is WAV compressed as IMA ADPCM (format 0x0011), which cannot be played"},
        {"mu-law", withFormat(wavFormat(1, 8000, 8, 7), s16), false, 0, 0, "",
         "is WAV compressed as mu-law (format 0x0007), which cannot be played"},
        {"a format without a name", withFormat(wavFormat(1, 8000, 16, 0x1234), s16), false, 0, 0,
         "", "is WAV of format 0x1234, which cannot be played"},
        {"extensible A-law", withFormat(wavExtensibleFormat(1, 8000, 8, 8, 6), s16), false, 0, 0,
         "", "is WAV compressed as A-law (format 0x0006), which cannot be played"},
        {"extensible with a GUID of another family",
         withFormat(wavExtensibleFormat(1, 8000, 16, 16, 1, std::string(14, '\x01')), s16), false,
         0, 0, "", "is WAV of an unknown extensible sub-format, which cannot be played"},
        {"an extensible fmt chunk without its sub-format",
         withFormat(wavFormat(1, 8000, 16, 0xFFFE) + le16(0), s16), false, 0, 0, "",
         "has a WAV format chunk cut short"},
    };
    // An extensible tag (0xFFFE) whose extension holds only its size, and no sub-format, counts as
    // a fmt chunk cut short.
    checkWavCases(cases);
}

// Data and RIFF sizes of 0 or 0xFFFFFFFF, as a writer that cannot seek back leaves them, mean
// "read to the end of the file".
TEST(ZWavDecoderTest, SizesLeftUnknownRunToTheEndOfTheFile) {
    const std::string s16 = le16(0x1234) + le16(0xFEDC) + le16(7);
    const std::string fmt16 = riffChunk("fmt ", wavFormat(1, 22050, 16));
    const std::string list = riffChunk("LIST", "INFO");
    const std::string fmtStereo = riffChunk("fmt ", wavFormat(2, 22050, 16));
    // The RIFF and data sizes are 0xFFFFFFFF, and the real data size sits in the ds64 chunk's
    // third and fourth words, low word first. The other ds64 words are zero.
    auto rf64 = [&](const std::string& magic, uint64_t dataSize, const std::string& data) {
        std::string ds64 = le32(0) + le32(0) + le32(static_cast<uint32_t>(dataSize)) +
                           le32(static_cast<uint32_t>(dataSize >> 32)) + le32(0) + le32(0) +
                           le32(0);
        return magic + le32(0xFFFFFFFFu) + "WAVE" + riffChunk("ds64", ds64) + fmt16 +
               riffChunk("data", data, 0xFFFFFFFFu);
    };
    // A data chunk of size 0 followed by another chunk stays empty, and does not swallow that
    // chunk. A ds64 size of 4 reads two samples, and the LIST after it is not read as sound.
    const std::vector<WavCase> cases = {
        {"data size 0", wavFile(fmt16 + riffChunk("data", s16, 0)), true, kMono16, 22050, s16, ""},
        {"data size 0xFFFFFFFF", wavFile(fmt16 + riffChunk("data", s16, 0xFFFFFFFFu)), true,
         kMono16, 22050, s16, ""},
        {"RIFF size 0", wavFile(fmt16 + riffChunk("data", s16), 0), true, kMono16, 22050, s16, ""},
        {"RIFF and data sizes 0", wavFile(fmt16 + riffChunk("data", s16, 0), 0), true, kMono16,
         22050, s16, ""},
        {"whole frames only", wavFile(fmtStereo + riffChunk("data", s16, 0xFFFFFFFFu)), true,
         kStereo16, 22050, s16.substr(0, 4), ""},
        {"an empty data chunk before another chunk stays empty",
         wavFile(fmt16 + riffChunk("data", "") + list), true, kMono16, 22050, "", ""},
        {"RF64 takes the data size from ds64", rf64("RF64", 4, s16 + list), true, kMono16, 22050,
         s16.substr(0, 4), ""},
        {"BW64 the same", rf64("BW64", 4, s16 + list), true, kMono16, 22050, s16.substr(0, 4), ""},
        {"RF64 whose ds64 was never filled in runs to the end", rf64("RF64", 0, s16), true, kMono16,
         22050, s16, ""},
        {"a ds64 data size past the file is cut at its end", rf64("RF64", 1ull << 40, s16), true,
         kMono16, 22050, s16, ""},
        {"RF64 without ds64", "RF64" + wavFile(fmt16 + riffChunk("data", s16)).substr(4), true,
         kMono16, 22050, s16, ""},
    };
    // A ds64 size of 1 << 40 is cut at the file's end, and an RF64 file without ds64 falls back to
    // the plain chunk sizes.
    checkWavCases(cases);
}

// Chunks of odd size are followed, in WAV, by a pad byte. Writers that leave it out are read too,
// so the decoder must find the next chunk either way.
TEST(ZWavDecoderTest, OddChunksAreFollowedByTheirPadByteOrByTheirNextChunk) {
    const std::string s16 = le16(0x1234) + le16(0xFEDC) + le16(7);
    const std::string fmt16 = riffChunk("fmt ", wavFormat(1, 22050, 16));
    const std::string data = riffChunk("data", s16);
    // Body "INFOx" is five bytes, an odd size.
    const std::string odd = riffChunk("LIST", "INFOx");
    // 65 8-bit samples: the data chunk's size begins with the byte 'A'.
    const std::string fmt8 = riffChunk("fmt ", wavFormat(1, 8000, 8));
    // 65 bytes, so the data chunk's size begins with 0x41, 'A'. Just past the odd LIST chunk, the
    // position one byte later reads "ataA", four letters, yet only the unpadded position holds the
    // data chunk.
    const std::string u8(65, '\x90');
    const std::vector<WavCase> cases = {
        {"padded, before fmt", wavFile(odd + "\0"s + fmt16 + data), true, kMono16, 22050, s16, ""},
        {"padded, between fmt and data", wavFile(fmt16 + odd + "\0"s + data), true, kMono16, 22050,
         s16, ""},
        {"unpadded, before fmt", wavFile(odd + fmt16 + data), true, kMono16, 22050, s16, ""},
        {"unpadded, between fmt and data", wavFile(fmt16 + odd + data), true, kMono16, 22050, s16,
         ""},
        {"unpadded, where the padded position reads as an id too",
         wavFile(fmt8 + odd + riffChunk("data", u8)), true, kMono8, 8000, u8, ""},
        {"a pad byte that is not zero", wavFile(fmt16 + odd + "x" + data), true, kMono16, 22050,
         s16, ""},
    };
    checkWavCases(cases);
}

// channels, rate and bits are checked only for an accepted file.
struct CafCase {
    const char* what;
    std::string file;
    bool ok;
    int64_t channels, rate, bits;
    std::string pcm;
    // The one line the decoder logs, or null when it logs none: a refused file is told of in
    // one line, by the caller that knows its name.
    const char* logged;
    // Why a refused file is refused.
    std::string why;
};

// loggedMessages collects the lines logged while decodeCaf runs. They must be exactly the one
// expected line, or none.
void checkCafCases(const std::vector<CafCase>& cases) {
    for (const CafCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZSoundGrowableArray pcm;
        ZCafDecoderFormat format;
        ZSoundRefusal refusal;
        // Set inside the lambda, because loggedMessages returns only the logged lines.
        bool ok = false;
        std::vector<std::string> lines = loggedMessages([&] {
            ok = ZCafDecoder::decodeCaf(bytes(c.file), c.file.size(), &format, pcm, &refusal);
        });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(refusal.text(), c.why);
        EXPECT_EQ(lines,
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        if (!c.ok) continue;
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.rate, c.rate);
        EXPECT_EQ(format.bits, c.bits);
        EXPECT_EQ(hex(pcmOf(pcm)), hex(c.pcm));
    }
}

// AIFF samples are big-endian and come out little-endian, so 12 34 becomes 34 12.
TEST(ZCafDecoderTest, AiffSamplesBecomeOpenALSamples) {
    const std::string comm16 = aiffChunk("COMM", aiffCommon(1, 2, 16, extended(22050)));
    // SSND starts with an offset word, then a second word, and the samples follow after the
    // offset.
    const std::string ssnd = aiffChunk("SSND", be32(0) + be32(0) + "\x12\x34\xfe\xdc");
    auto withRate = [&](const std::string& rate) {
        return aiffFile(aiffChunk("COMM", aiffCommon(1, 2, 16, rate)) + ssnd);
    };
    // 8-bit signed samples get 128 added: 00, 7f, 80 and ff become 80, ff, 00 and 7f. A 12-bit
    // file logs a warning and is read as 16-bit, but with three channels only the refusal remains
    // and no warning is logged. 24-bit stereo keeps one whole frame, 02 01 05 04, and drops the
    // seventh byte.
    const std::vector<CafCase> cases = {
        {"16-bit big-endian", aiffFile(comm16 + ssnd), true, 1, 22050, 16, "\x34\x12\xdc\xfe",
         nullptr, ""},
        {"8-bit signed samples become unsigned", aiffFile(2, 11025, 8, "\x00\x7f\x80\xff"s), true,
         2, 11025, 8, "\x80\xff\x00\x7f"s, nullptr, ""},
        {"12-bit samples are read as 16-bit ones, with a warning",
         aiffFile(1, 8000, 12, "\x12\x30\xfe\xd0"), true, 1, 8000, 16, "\x30\x12\xd0\xfe",
         "AIFF: warning, unsupported 12 bits/sample", ""},
        {"12 bits and three channels: the refusal alone",
         aiffFile(3, 8000, 12, "\x12\x30\xfe\xd0\x00\x10"), false, 0, 0, 0, "", nullptr,
         "has 3 channels (1 or 2 can be played)"},
        {"24-bit keeps the two most significant bytes",
         aiffFile(2, 48000, 24, "\x01\x02\x03\x04\x05\x06\x07"), true, 2, 48000, 16,
         "\x02\x01\x05\x04", nullptr, ""},
        {"32-bit keeps the two most significant bytes", aiffFile(1, 96000, 32, "\x01\x02\x03\x04"),
         true, 1, 96000, 16, "\x02\x01", nullptr, ""},
        {"the sound data starts after its offset",
         aiffFile(comm16 + aiffChunk("SSND", be32(2) + be32(0) + "xx\x12\x34\xfe\xdc")), true, 1,
         22050, 16, "\x34\x12\xdc\xfe", nullptr, ""},
        {"sound data before COMM", aiffFile(ssnd + comm16), true, 1, 22050, 16, "\x34\x12\xdc\xfe",
         nullptr, ""},
        {"sound data cut by the end of the file",
         aiffFile(comm16 + ssnd).substr(0, 12 + 26 + 8 + 8 + 3), true, 1, 22050, 16, "\x34\x12",
         nullptr, ""},
        {"an offset outside the file",
         aiffFile(comm16 + aiffChunk("SSND", be32(0x100) + be32(0) + "\x12\x34")), false, 0, 0, 0,
         "", nullptr, "has an AIFF ssnd chunk out of bounds, comment size is 0x100"},
        {"an offset outside the file, then good sound data",
         aiffFile(comm16 + aiffChunk("SSND", be32(0x100) + be32(0) + "\x12\x34") + ssnd), true, 1,
         22050, 16, "\x34\x12\xdc\xfe", nullptr, ""},
        {"no sound data", aiffFile(comm16), false, 0, 0, 0, "", nullptr, "has no AIFF sound data"},
        {"no COMM", aiffFile(ssnd), false, 0, 0, 0, "", nullptr, "has no AIFF common chunk"},
        {"a form size below 5", aiffFile(comm16 + ssnd, 4), false, 0, 0, 0, "", nullptr,
         "is an AIFF file too short to hold sound"},
        {"a COMM chunk shorter than 18 bytes",
         aiffFile(aiffChunk("COMM", aiffCommon(1, 2, 16, extended(22050)).substr(0, 16)) + ssnd),
         false, 0, 0, 0, "", nullptr, "has an AIFF common chunk cut short"},
        {"three channels", aiffFile(3, 22050, 16, "\x12\x34\x56\x78\x9a\xbc"), false, 0, 0, 0, "",
         nullptr, "has 3 channels (1 or 2 can be played)"},
        {"no channels", aiffFile(aiffChunk("COMM", aiffCommon(0, 2, 16, extended(22050))) + ssnd),
         false, 0, 0, 0, "", nullptr, "has 0 channels (1 or 2 can be played)"},
        {"rate 0", withRate(std::string(10, '\0')), false, 0, 0, 0, "", nullptr,
         "has a sample rate of 0"},
        {"an infinite or NaN rate", withRate("\x7f\xff" + be64(0xC000000000000000ull)), false, 0, 0,
         0, "", nullptr, "has a sample rate of inf"},
        {"a negative rate", withRate(extended(-22050)), false, 0, 0, 0, "", nullptr,
         "has a sample rate of -22050"},
        {"a rate below 1", withRate(extended(0.25)), false, 0, 0, 0, "", nullptr,
         "has a sample rate of 0.25"},
        {"0 bits", aiffFile(aiffChunk("COMM", aiffCommon(1, 2, 0, extended(22050))) + ssnd), false,
         0, 0, 0, "", nullptr, "has 0 bits per sample (1 to 32 can be played)"},
    };
    // The cut file keeps the 12-byte form header, the 26-byte COMM chunk, the 16 bytes of SSND
    // header and offsets, and 3 sample bytes, so one whole sample, 34 12, is left. An SSND whose
    // offset lies outside the file is refused on its own, but is passed over when a good SSND
    // follows. Rates of 0, infinity, negative or below 1 are all refused.
    checkCafCases(cases);
}

// An AIFF-C file at 8000 Hz: its COMM chunk ends with the four-character compression type and the
// length-prefixed name "name", after an FVER chunk.
std::string aifcFile(int channels, int bits, const char* type, const std::string& samples) {
    std::string comm = aiffCommon(channels, 2, bits, extended(8000)) + type + "\x04name"s;
    return aiffFile(aiffChunk("FVER", be32(0xA2805140)) + aiffChunk("COMM", comm) +
                        aiffChunk("SSND", be32(0) + be32(0) + samples),
                    -1, "AIFC");
}

// Each float as four big-endian bytes, as AIFF-C fl32 holds them.
std::string bigEndianFloats(const std::vector<float>& values) {
    std::string out;
    for (float v : values) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof(bits));
        out += be32(bits);
    }
    return out;
}

// Each double as eight big-endian bytes, for fl64.
std::string bigEndianDoubles(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof(bits));
        out += be64(bits);
    }
    return out;
}

TEST(ZCafDecoderTest, AiffcOfPlainPcmAndFloatsIsReadAndCompressedSoundRefused) {
    const double kNaN = std::nan("");
    const std::vector<double> values = {0.5, -1.5, kNaN, -1};
    // 0.5 gives 16384, -1.5 clips to -32768, NaN gives 0 and -1 gives -32767, the same scaling as
    // WAV floats.
    const std::string expected = samples16({16384, -32768, 0, -32767});
    // 'sowt' is little-endian, so its bytes stay as they are, and its 24-bit sample 01 02 03 keeps
    // 02 03. 'raw ' 8-bit is already unsigned and is copied unchanged. fl64 reads 8-byte doubles
    // even though COMM says 32 bits.
    const std::vector<CafCase> cases = {
        {"NONE, 16-bit", aifcFile(1, 16, "NONE", "\x12\x34\xfe\xdc"), true, 1, 8000, 16,
         "\x34\x12\xdc\xfe", nullptr, ""},
        {"twos, 24-bit stereo", aifcFile(2, 24, "twos", "\x01\x02\x03\x04\x05\x06"), true, 2, 8000,
         16, "\x02\x01\x05\x04", nullptr, ""},
        {"NONE, 8-bit signed", aifcFile(1, 8, "NONE", "\x00\x7f\x80"s), true, 1, 8000, 8,
         "\x80\xff\x00"s, nullptr, ""},
        {"sowt, 16-bit little-endian", aifcFile(1, 16, "sowt", "\x12\x34\xfe\xdc"), true, 1, 8000,
         16, "\x12\x34\xfe\xdc", nullptr, ""},
        {"sowt, 24-bit little-endian", aifcFile(1, 24, "sowt", "\x01\x02\x03"), true, 1, 8000, 16,
         "\x02\x03", nullptr, ""},
        {"raw, 8-bit unsigned", aifcFile(1, 8, "raw ", "\x00\x7f\x80"s), true, 1, 8000, 8,
         "\x00\x7f\x80"s, nullptr, ""},
        {"fl32", aifcFile(1, 32, "fl32", bigEndianFloats({0.5f, -1.5f, NAN, -1.0f})), true, 1, 8000,
         16, expected, nullptr, ""},
        {"fl64, the width from the type", aifcFile(1, 32, "fl64", bigEndianDoubles(values)), true,
         1, 8000, 16, expected, nullptr, ""},
        {"ulaw", aifcFile(1, 16, "ulaw", "\x12\x34"), false, 0, 0, 0, "", nullptr,
         "is AIFF-C compressed as 'ulaw', which cannot be played"},
        {"ima4", aifcFile(1, 16, "ima4", "\x12\x34"), false, 0, 0, 0, "", nullptr,
         "is AIFF-C compressed as 'ima4', which cannot be played"},
        {"raw of 16 bits", aifcFile(1, 16, "raw ", "\x12\x34"), false, 0, 0, 0, "", nullptr,
         "is AIFF-C compressed as 'raw ', which cannot be played"},
        {"a type that is no text", aifcFile(1, 16, "\x01\x02\x03\x04", "\x12\x34"), false, 0, 0, 0,
         "", nullptr,
         "is AIFF-C compressed as '????"
         "', which cannot be played"},
        {"a COMM chunk without its compression type",
         aiffFile(aiffChunk("COMM", aiffCommon(1, 2, 16, extended(8000))) +
                      aiffChunk("SSND", be32(0) + be32(0) + "\x12\x34"),
                  -1, "AIFC"),
         false, 0, 0, 0, "", nullptr, "has an AIFF common chunk cut short"},
    };
    checkCafCases(cases);
}

// The NAME chunk holds 3 bytes, an odd size. Both its padded and unpadded forms must lead to the
// next chunk.
TEST(ZCafDecoderTest, AiffOddChunksAreFollowedByTheirPadByteOrByTheirNextChunk) {
    const std::string comm16 = aiffChunk("COMM", aiffCommon(1, 2, 16, extended(22050)));
    const std::string ssnd = aiffChunk("SSND", be32(0) + be32(0) + "\x12\x34\xfe\xdc");
    const std::string name = aiffChunk("NAME", "abc");
    const std::string pcm = "\x34\x12\xdc\xfe";
    const std::vector<CafCase> cases = {
        {"padded, before COMM", aiffFile(name + "\0"s + comm16 + ssnd), true, 1, 22050, 16, pcm,
         nullptr, ""},
        {"padded, between COMM and SSND", aiffFile(comm16 + name + "\0"s + ssnd), true, 1, 22050,
         16, pcm, nullptr, ""},
        {"unpadded, before COMM", aiffFile(name + comm16 + ssnd), true, 1, 22050, 16, pcm, nullptr,
         ""},
        {"unpadded, between COMM and SSND", aiffFile(comm16 + name + ssnd), true, 1, 22050, 16, pcm,
         nullptr, ""},
        {"AIFF-C, padded",
         aiffFile(name + "\0"s + comm16.substr(0, 4) + be32(22) + comm16.substr(8) + "NONE" + ssnd,
                  -1, "AIFC"),
         true, 1, 22050, 16, pcm, nullptr, ""},
    };
    checkCafCases(cases);
}

// The desc lambda gives one frame per packet of channels * bits / 8 bytes. Per the case names,
// flag 2 is little-endian, 1 is floating point and 4 is signed.
TEST(ZCafDecoderTest, CafLinearPcmBecomesOpenALSamples) {
    auto desc = [](uint32_t flags, uint32_t bits, uint32_t channels = 1, double rate = 44100,
                   const char* id = "lpcm") {
        return cafChunk("desc",
                        cafDescription(rate, id, flags, channels * bits / 8, 1, channels, bits));
    };
    // cafData puts the edit count before the samples, as the cases for a data chunk of its edit
    // count alone show.
    const std::string data = cafChunk("data", cafData("\x12\x34\x56\x78"));
    // 24-bit big-endian 01 02 03 keeps 02 01 and drops the trailing 04. 32-bit little-endian
    // stereo keeps the upper two bytes of each sample. 8-bit samples are made unsigned whether or
    // not the signed flag is set. Bits 0 is read as 16.
    const std::vector<CafCase> cases = {
        {"16-bit big-endian", cafFile(desc(0, 16) + data), true, 1, 44100, 16, "\x34\x12\x78\x56",
         nullptr, ""},
        {"16-bit little-endian", cafFile(desc(2, 16) + data), true, 1, 44100, 16,
         "\x12\x34\x56\x78", nullptr, ""},
        {"24-bit big-endian", cafFile(desc(0, 24) + cafChunk("data", cafData("\x01\x02\x03\x04"))),
         true, 1, 44100, 16, "\x02\x01", nullptr, ""},
        {"32-bit little-endian, stereo",
         cafFile(desc(2, 32, 2) + cafChunk("data", cafData("\x01\x02\x03\x04\x05\x06\x07\x08"))),
         true, 2, 44100, 16, "\x03\x04\x07\x08", nullptr, ""},
        {"8-bit signed", cafFile(desc(4, 8) + cafChunk("data", cafData("\x00\x7f\x80"s))), true, 1,
         44100, 8, "\x80\xff\x00"s, nullptr, ""},
        {"8-bit samples are signed without the signed flag too",
         cafFile(desc(0, 8) + cafChunk("data", cafData("\x00\x7f\x80"s))), true, 1, 44100, 8,
         "\x80\xff\x00"s, nullptr, ""},
        {"bits 0 means 16", cafFile(desc(2, 0) + data), true, 1, 44100, 16, "\x12\x34\x56\x78",
         nullptr, ""},
        {"a data chunk of size -1 reads to the end",
         cafFile(desc(2, 16) + cafChunk("data", cafData("\x12\x34\x56\x78\x9a"), -1)), true, 1,
         44100, 16, "\x12\x34\x56\x78", nullptr, ""},
        {"desc without data gives four zero bytes", cafFile(desc(2, 16)), true, 1, 44100, 16,
         std::string(4, '\0'), nullptr, ""},
        {"data past the end of the file is cut",
         cafFile(desc(2, 16) + cafChunk("data", cafData("\x12\x34\x56"), 100)), true, 1, 44100, 16,
         "\x12\x34", nullptr, ""},
        {"floating point", cafFile(desc(1, 32) + data), false, 0, 0, 0, "", nullptr,
         "has floating-point CAF samples, which cannot be played"},
        {"12 bits", cafFile(desc(0, 12) + data), false, 0, 0, 0, "", nullptr,
         "has 12 bits per CAF sample (8, 16, 24 or 32 can be played)"},
        {"an unknown format", cafFile(desc(0, 16, 1, 44100, "alac") + data), false, 0, 0, 0, "",
         nullptr, "is CAF compressed as 'alac', which cannot be played"},
        {"data before desc", cafFile(data + desc(0, 16)), false, 0, 0, 0, "", nullptr,
         "has its CAF sound data before its description"},
        {"a data chunk of its edit count alone",
         cafFile(desc(2, 16) + cafChunk("data", cafData(""))), false, 0, 0, 0, "", nullptr,
         "has a CAF data chunk that holds no sample"},
        {"a data chunk of less than a frame",
         cafFile(desc(2, 16, 2) + cafChunk("data", cafData("\x12\x34\x56"))), false, 0, 0, 0, "",
         nullptr, "has a CAF data chunk that holds no sample"},
        {"a data chunk of size -1 with nothing after its edit count",
         cafFile(desc(2, 16) + cafChunk("data", cafData(""), -1)), false, 0, 0, 0, "", nullptr,
         "has a CAF data chunk that holds no sample"},
        {"no desc", cafFile(data), false, 0, 0, 0, "", nullptr,
         "has its CAF sound data before its description"},
        {"no chunks", cafFile(""), false, 0, 0, 0, "", nullptr, "has no CAF description chunk"},
        {"a negative chunk size", cafFile(desc(0, 16) + cafChunk("free", "", -5) + data), false, 0,
         0, 0, "", nullptr, "has a CAF chunk of negative size"},
        {"size -1 on another chunk than data",
         cafFile(cafChunk("free", "", -1) + desc(0, 16) + data), false, 0, 0, 0, "", nullptr,
         "has a CAF chunk of negative size"},
        {"three channels", cafFile(desc(0, 16, 3) + data), false, 0, 0, 0, "", nullptr,
         "has 3 channels (1 or 2 can be played)"},
        {"no channels", cafFile(desc(0, 16, 0) + data), false, 0, 0, 0, "", nullptr,
         "has 0 channels (1 or 2 can be played)"},
        {"a NaN rate", cafFile(desc(0, 16, 1, std::nan("")) + data), false, 0, 0, 0, "", nullptr,
         "has a sample rate of nan"},
        {"a rate above 32 bits", cafFile(desc(0, 16, 1, 1e12) + data), false, 0, 0, 0, "", nullptr,
         "has a sample rate of 1e+12"},
        {"a desc chunk shorter than 32 bytes",
         cafFile(cafChunk("desc", cafDescription(44100, "lpcm", 0, 2, 1, 1, 16).substr(0, 28)) +
                 data),
         false, 0, 0, 0, "", nullptr, "has a CAF description chunk cut short"},
        {"version 2", cafFile(desc(0, 16) + data).replace(4, 2, be16(2)), false, 0, 0, 0, "",
         nullptr, "is a CAF file of version 2 (1 can be read)"},
        {"neither AIFF nor CAF", "FORM" + be32(100) + "8SVX", false, 0, 0, 0, "", nullptr,
         "is neither an AIFF nor a CAF file"},
        {"a data chunk too short for its edit count",
         cafFile(desc(0, 16) + cafChunk("data", "\0\0"s)), false, 0, 0, 0, "", nullptr,
         "has a CAF data chunk cut short"},
    };
    // A data size of -1 reads to the file's end: 5 bytes give two 16-bit samples. A declared size
    // past the end keeps only the whole samples there. A data chunk with no whole frame is
    // refused, and size -1 is allowed only on the data chunk.
    checkCafCases(cases);
}

// A packet is 34 bytes per channel: a 2-byte header and 32 bytes holding 64 four-bit codes. frames
// sets the frames per packet.
std::string imaCaf(const std::string& packets, uint32_t channels, uint32_t frames = 64) {
    return cafFile(
        cafChunk("desc", cafDescription(22050, "ima4", 0, 34 * channels, frames, channels, 0)) +
        cafChunk("data", cafData(packets)));
}

TEST(ZCafDecoderTest, Ima4PacketsDecodeToTheSignalTheyWereMadeFrom) {
    for (int channels = 1; channels <= 2; channels++) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> source = sine(440, 22050, 0.1, 12000, channels);
        // Whole packets of 64 frames.
        source.resize(source.size() / (64 * channels) * (64 * channels));
        std::string file = imaCaf(imaPackets(source, channels), channels);
        ZSoundGrowableArray pcm;
        ZCafDecoderFormat format;
        ASSERT_TRUE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm));
        EXPECT_EQ(format.channels, channels);
        EXPECT_EQ(format.bits, 16);
        EXPECT_EQ(format.rate, 22050);
        std::vector<int16_t> decoded = samplesOf(pcm.data, pcm.size);
        ASSERT_EQ(decoded.size(), source.size());
        double error = 0;
        // Mean absolute error, then the amplitude of the last channel at 440 Hz, must both show
        // the sine survived the round trip.
        for (size_t i = 0; i < source.size(); i++) error += std::abs(decoded[i] - source[i]);
        // The first samples climb from 0; after that ADPCM follows a sine closely.
        EXPECT_LT(error / source.size(), 400.0);
        EXPECT_NEAR(toneAmplitude(decoded, channels, channels - 1, 440, 22050), 12000, 600);
    }
}

TEST(ZCafDecoderTest, Ima4RunningStateOutlivesHeadersCloseToIt) {
    // Packet 1: predictor 0, index 0, all nibbles 0 (the predictor stays 0).
    const std::string first = be16(0x0000) + std::string(32, '\0');
    struct Case {
        const char* what;
        uint16_t header;
        int16_t expected;  // first sample of packet 2, whose first nibble is 4
    };
    // The header's low 7 bits are the step index, 40 here, and its upper bits the predictor.
    // 0xFF80 read as a signed 16-bit value is -128.
    const Case cases[] = {
        // The running index 0 (step 7) stays: 0 + 7 + 7 / 8.
        {"a header at the running predictor keeps the running index", 0x0000 | 40, 7},
        // Taken: index 40 (step 337) from the header's predictor, + 337 + 337 / 8.
        {"a header 128 away is taken", 0x0080 | 40, 128 + 337 + 42},
        {"a header 256 away is taken", 0x0100 | 40, 256 + 337 + 42},
        {"a header 128 below is taken", 0xFF80 | 40, -128 + 337 + 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second packet, whose first code is 4 and the rest 0.
        std::string second = be16(c.header) + "\x04" + std::string(31, '\0');
        std::string file = imaCaf(first + second, 1);
        ZSoundGrowableArray pcm;
        ZCafDecoderFormat format;
        ASSERT_TRUE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm));
        std::vector<int16_t> decoded = samplesOf(pcm.data, pcm.size);
        // Two packets of 64 samples, with the first sample of the second packet at index 64.
        ASSERT_EQ(decoded.size(), 128u);
        EXPECT_EQ(decoded[0], 0);
        EXPECT_EQ(decoded[64], c.expected);
    }
}

TEST(ZCafDecoderTest, Ima4ReadsWholePacketsOfOneOrTwoChannelsOnly) {
    // One mono packet: a zero header and 32 bytes of 0x11.
    const std::string packet = be16(0) + std::string(32, '\x11');
    ZCafDecoderFormat format;
    {
        // A packet and a piece of one: the piece is not read.
        std::string file = imaCaf(packet + packet.substr(0, 10), 1);
        ZSoundGrowableArray pcm;
        ASSERT_TRUE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm));
        // One whole packet gives 64 samples of 2 bytes. The 10-byte piece after it adds nothing.
        EXPECT_EQ(pcm.size, 128u);
    }
    // Zero or three channels are refused.
    for (uint32_t channels : {0u, 3u}) {
        SCOPED_TRACE(channels);
        std::string file = imaCaf(packet + packet + packet, channels);
        ZSoundGrowableArray pcm;
        EXPECT_FALSE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm));
    }
    // Zero or 63 frames per packet are refused, even with a whole 34-byte packet.
    for (uint32_t frames : {0u, 63u}) {
        SCOPED_TRACE(frames);
        std::string file = imaCaf(packet, 1, frames);
        ZSoundGrowableArray pcm;
        EXPECT_FALSE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm));
    }
    {
        // A huge packet layout over little data makes no output of that size: its data chunk
        // holds no whole packet.
        std::string file =
            cafFile(cafChunk("desc", cafDescription(22050, "ima4", 0, 1, 0x10000000u, 1, 0)) +
                    cafChunk("data", cafData(packet)));
        ZSoundGrowableArray pcm;
        ZSoundRefusal refusal;
        // The refusal must come before any output is made, so pcm is left empty.
        EXPECT_FALSE(ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm, &refusal));
        EXPECT_STREQ(refusal.text(), "has a CAF data chunk that holds no sample");
        EXPECT_EQ(pcm.size, 0u);
    }
}

// Files the tools write, decoded as a sample load decodes them.
struct Decoded {
    // False also when the name is neither WAV, CAF nor AIFF.
    bool ok = false;
    int64_t channels = 0, rate = 0;
    // 8-bit samples as the 16-bit values they stand for.
    std::vector<int16_t> samples;
    std::string why;
};

// Picks the decoder as a sample load does, from the name's extension: 0 is WAV and 2 is CAF or
// AIFF. Other names fail the test and leave the samples empty.
Decoded decodeAsSample(const std::string& name, const std::string& file) {
    Decoded decoded;
    ZSoundGrowableArray pcm;
    ZSoundRefusal refusal;
    // Stays 16 when the name matches no decoder, so the empty pcm goes through samplesOf.
    int64_t bits = 16;
    switch (ZSound::detectFormat(name.c_str())) {
        case 0: {
            long format = 0, rate = 0;
            decoded.ok = ZWavDecoder::decode(bytes(file), file.size(), format, rate, pcm, &refusal);
            // Any code other than the two stereo ones counts as one channel, including the 0 a
            // refused WAV leaves.
            decoded.channels = format == kStereo8 || format == kStereo16 ? 2 : 1;
            decoded.rate = rate;
            bits = format == kMono8 || format == kStereo8 ? 8 : 16;
            break;
        }
        case 2: {
            ZCafDecoderFormat format;
            decoded.ok = ZCafDecoder::decodeCaf(bytes(file), file.size(), &format, pcm, &refusal);
            decoded.channels = format.channels;
            decoded.rate = format.rate;
            bits = format.bits;
            break;
        }
        default:
            ADD_FAILURE() << name << " is no WAV, CAF or AIFF name";
    }
    if (bits == 8) {
        // An unsigned 8-bit byte b becomes (b - 128) * 256, so 0x00 gives -32768 and 0xff gives
        // 32512.
        for (uint64_t i = 0; i < pcm.size; i++)
            decoded.samples.push_back(static_cast<int16_t>((pcm.data[i] - 128) * 256));
    } else {
        decoded.samples = samplesOf(pcm.data, pcm.size);
    }
    decoded.why = refusal.text();
    return decoded;
}

// The reference holds 32-bit samples. Integer samples must be its upper 16 bits exactly (the
// engine keeps the upper bits of wider samples); float ones within 1 of it rounded to 16 bits
// (the engine scales by 32767, the reference decoders by 32768).
::testing::AssertionResult matchesReference(const std::vector<int16_t>& got,
                                            const std::vector<int32_t>& reference, bool isFloat) {
    // An empty reference fails, so a tool that wrote nothing cannot pass with an empty decode.
    if (reference.empty()) return ::testing::AssertionFailure() << "the reference is empty";
    if (got.size() != reference.size())
        return ::testing::AssertionFailure()
               << got.size() << " samples where the reference has " << reference.size();
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < got.size(); i++) {
        // Integer samples must equal the reference's upper 16 bits. Float samples are rounded from
        // reference / 65536. A reference of 0x7FFFFFFF rounds to 32768, which is then clipped to
        // 32767.
        int expected = isFloat ? static_cast<int>(std::lround(reference[i] / 65536.0))
                               : static_cast<int>(reference[i] >> 16);
        if (expected > 32767) expected = 32767;
        // Counts every sample out of tolerance, and remembers the index of the first one for the
        // message.
        if (std::abs(got[i] - expected) > (isFloat ? 1 : 0) && wrong++ == 0) first = i;
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << wrong << " samples differ, the first at " << first << ": " << got[first]
           << " where the reference has " << reference[first] << " (" << (reference[first] >> 16)
           << " in 16 bits)";
}

// Files made by sox in a temporary folder, with sox's own reading of them as the reference.
class SoxFiles {
public:
    // The file that the sox command line writes to OUT.
    std::string make(const std::string& name, const std::string& command) {
        std::string file = toolFile(m_dir.file(name), command);
        // An empty result means the tool wrote no file, and the test carries on with an empty
        // file, which the decoder then refuses.
        EXPECT_FALSE(file.empty()) << command;
        return file;
    }
    std::vector<int32_t> reference(const std::string& name) {
        return soxReference(m_dir.file(name));
    }

private:
    TempDir m_dir;
};

TEST(ZSoundToolFilesTest, FilesOfSoxAndFfmpegDecodeAsTheirReferenceDecoderReadsThem) {
    // The whole test needs the sox command, and it stops here without it.
    ASSERT_TRUE(haveSox()) << "the tests need sox (Debian package sox)";
    struct Case {
        std::string name;
        // The sox command line that writes the file to OUT; empty for a fixture that ffmpeg
        // wrote, whose reference lies beside it.
        std::string sox;
        int64_t channels;
        bool isFloat;
    };
    const std::string tone = " synth 0.03 sine 440";
    const std::string tones = " synth 0.03 sine 440 sine 660 vol 0.9";
    // Cases with an empty sox command are fixtures, whose reference is read from the file of the
    // same name plus ".s32".
    const std::vector<Case> cases = {
        // WAV: IEEE floats (format tag 3), 24-bit PCM under the extensible format, and the
        // sizes a pipe leaves behind.
        {"sox-f32.wav", "sox -n -r 8000 -c 1 -e floating-point -b 32 OUT" + tone, 1, true},
        {"sox-f64-stereo.wav", "sox -n -r 8000 -c 2 -e floating-point -b 64 OUT" + tones, 2, true},
        {"sox-s24-stereo.wav", "sox -n -r 8000 -c 2 -b 24 OUT" + tones, 2, false},
        {"sox-pipe.wav", "sox -n -r 8000 -c 1 -b 16 -t wav -" + tone + " | cat > OUT", 1, false},
        {"f32-stereo.wav", "", 2, true},
        {"f64-mono.wav", "", 1, true},
        {"s24-mono.wav", "", 1, false},
        {"pipe.wav", "", 1, false},
        {"rf64.wav", "", 1, false},
        {"rf64-pipe.wav", "", 1, false},
        // CAF: 8-bit samples are signed, and both tools leave the signed flag clear.
        {"sox-s8.caf", "sox -n -r 8000 -c 1 -b 8 -e signed-integer OUT" + tone, 1, false},
        {"sox-s8-stereo.caf", "sox -n -r 8000 -c 2 -b 8 -e signed-integer OUT" + tones, 2, false},
        {"s8.caf", "", 1, false},
        // AIFF-C: sox writes 'NONE', 'fl32' and 'fl64'; ffmpeg 'sowt', 'raw ', 'fl32', 'fl64'.
        {"sox-s8.aifc", "sox -n -r 8000 -c 1 -b 8 OUT" + tone, 1, false},
        {"sox-s16-stereo.aifc", "sox -n -r 8000 -c 2 -b 16 OUT" + tones, 2, false},
        {"sox-s24.aifc", "sox -n -r 8000 -c 1 -b 24 OUT" + tone, 1, false},
        {"sox-s32.aifc", "sox -n -r 8000 -c 1 -b 32 OUT" + tone, 1, false},
        {"sox-fl32.aifc", "sox -n -r 8000 -c 1 -e floating-point -b 32 OUT" + tone, 1, true},
        {"sox-fl64-stereo.aifc", "sox -n -r 8000 -c 2 -e floating-point -b 64 OUT" + tones, 2,
         true},
        {"sowt.aifc", "", 1, false},
        {"raw.aifc", "", 1, false},
        {"fl32-stereo.aifc", "", 2, true},
        {"fl64.aifc", "", 1, true},
    };
    SoxFiles sox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        std::vector<int32_t> reference;
        // Fixture and reference are read from the fixture folder. Otherwise both come from sox in
        // the temporary folder.
        if (c.sox.empty()) {
            file = readFile(soundFixture(c.name));
            reference = s32Of(readFile(soundFixture(c.name + ".s32")));
        } else {
            file = sox.make(c.name, c.sox);
            reference = sox.reference(c.name);
        }
        Decoded decoded = decodeAsSample(c.name, file);
        EXPECT_TRUE(decoded.ok) << decoded.why;
        // A refused file's channels, rate and samples are not checked. Its refusal text has
        // already been printed.
        if (!decoded.ok) continue;
        EXPECT_EQ(decoded.channels, c.channels);
        // Every command and fixture here is expected at 8000 Hz.
        EXPECT_EQ(decoded.rate, 8000);
        EXPECT_TRUE(matchesReference(decoded.samples, reference, c.isFloat));
    }
}

// Overwrites the four bytes at `at` with a little-endian value.
void setLe32(std::string& file, size_t at, uint32_t value) {
    file.replace(at, 4, le32(value));
}

// The file with a chunk inserted before the first chunk of the given id, its container's size
// grown by the chunk's bytes.
std::string withChunkBefore(std::string file, const char* id, const std::string& chunk) {
    // The search starts past the 12-byte container header, so the form type is not taken for a
    // chunk id. When the id is missing, the expectation fails and the file is returned unchanged.
    size_t at = file.find(id, 12);
    EXPECT_NE(at, std::string::npos) << id;
    if (at == std::string::npos) return file;
    file.insert(at, chunk);
    const unsigned char* size = bytes(file) + 4;
    // Files starting with "FORM" hold a big-endian size and the rest a little-endian one. The size
    // at bytes 4 to 7 is grown by the inserted chunk's length.
    bool bigEndian = file.compare(0, 4, "FORM") == 0;
    uint32_t grown = (bigEndian ? ZSoundBytes::be32(size) : ZSoundBytes::le32(size)) +
                     static_cast<uint32_t>(chunk.size());
    file.replace(4, 4, bigEndian ? be32(grown) : le32(grown));
    return file;
}

TEST(ZSoundToolFilesTest, ToolFilesReadTheSameWithOddChunksAndWithSizesLeftOpen) {
    ASSERT_TRUE(haveSox()) << "the tests need sox (Debian package sox)";
    SoxFiles sox;
    const std::string wav =
        sox.make("tone.wav", "sox -n -r 8000 -c 1 -b 16 OUT synth 0.03 sine 440");
    const std::vector<int32_t> wavReference = sox.reference("tone.wav");
    const std::string aiff =
        sox.make("tone.aiff", "sox -n -r 8000 -c 1 -b 16 OUT synth 0.03 sine 440");
    const std::vector<int32_t> aiffReference = sox.reference("tone.aiff");
    const std::string aifc =
        sox.make("tone.aifc", "sox -n -r 8000 -c 1 -b 16 OUT synth 0.03 sine 440");
    const std::vector<int32_t> aifcReference = sox.reference("tone.aifc");
    const std::string rf64 = readFile(soundFixture("rf64.wav"));
    const std::vector<int32_t> rf64Reference = s32Of(readFile(soundFixture("rf64.wav.s32")));

    // Chunks of odd size, as writers that count no pad byte write them.
    const std::string list = riffChunk("LIST", "INFO" + riffChunk("INAM", "abc"));
    const std::string oddName = aiffChunk("NAME", "abc");
    // The offset of the data chunk's size field, four bytes past the first "data" in the file.
    const size_t dataSize = wav.find("data") + 4;
    struct Case {
        const char* what;
        std::string name;
        std::string file;
        const std::vector<int32_t>& reference;
    };
    // zeroDataOddEnd adds one byte past the file's end and sets the data size to 0, so the decoder
    // reads to the end and must drop that half sample to match the reference.
    std::string zeroData = wav, zeroRiff = wav, openSizes = wav, zeroDataOddEnd = wav + "\x01";
    setLe32(zeroData, dataSize, 0);
    setLe32(zeroRiff, 4, 0);
    setLe32(openSizes, 4, 0xFFFFFFFFu);
    setLe32(openSizes, dataSize, 0xFFFFFFFFu);
    setLe32(zeroDataOddEnd, dataSize, 0);
    // The same bytes as the RF64 fixture under the BW64 tag, so the RF64 reference applies.
    std::string bw64 = rf64;
    bw64.replace(0, 4, "BW64");
    const std::vector<Case> cases = {
        {"WAV, an odd chunk and its pad before fmt", "a.wav",
         withChunkBefore(wav, "fmt ", list + "\0"s), wavReference},
        {"WAV, an odd chunk without its pad before fmt", "a.wav",
         withChunkBefore(wav, "fmt ", list), wavReference},
        {"WAV, an odd chunk and its pad before data", "a.wav",
         withChunkBefore(wav, "data", list + "\0"s), wavReference},
        {"WAV, an odd chunk without its pad before data", "a.wav",
         withChunkBefore(wav, "data", list), wavReference},
        {"WAV, data size 0", "a.wav", zeroData, wavReference},
        {"WAV, RIFF size 0", "a.wav", zeroRiff, wavReference},
        {"WAV, sizes 0xFFFFFFFF", "a.wav", openSizes, wavReference},
        {"WAV, data size 0 and half a sample at the end", "a.wav", zeroDataOddEnd, wavReference},
        {"RF64 with a chunk after its data", "a.wav", rf64 + riffChunk("LIST", "INFO"),
         rf64Reference},
        {"BW64", "a.wav", bw64, rf64Reference},
        {"AIFF, an odd chunk and its pad before COMM", "a.aiff",
         withChunkBefore(aiff, "COMM", oddName + "\0"s), aiffReference},
        {"AIFF, an odd chunk without its pad before COMM", "a.aiff",
         withChunkBefore(aiff, "COMM", oddName), aiffReference},
        {"AIFF, an odd chunk and its pad before SSND", "a.aiff",
         withChunkBefore(aiff, "SSND", oddName + "\0"s), aiffReference},
        {"AIFF, an odd chunk without its pad before SSND", "a.aiff",
         withChunkBefore(aiff, "SSND", oddName), aiffReference},
        {"AIFF-C, an odd chunk and its pad before COMM", "a.aifc",
         withChunkBefore(aifc, "COMM", oddName + "\0"s), aifcReference},
        {"AIFF-C, an odd chunk without its pad before COMM", "a.aifc",
         withChunkBefore(aifc, "COMM", oddName), aifcReference},
    };
    // All of these are integer PCM, so the samples must match the reference's upper 16 bits
    // exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded decoded = decodeAsSample(c.name, c.file);
        EXPECT_TRUE(decoded.ok) << decoded.why;
        if (!decoded.ok) continue;
        EXPECT_TRUE(matchesReference(decoded.samples, c.reference, false));
    }
}

TEST(ZSoundOggTest, DecodesAWholeFileOfOneOrTwoChannels) {
    for (int channels = 1; channels <= 2; channels++) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> source = sine(440, 44100, 0.5, 16000, channels);
        std::string file = oggFile(source, channels, 44100);
        ZSoundGrowableArray pcm;
        long format = 0, rate = 0;
        // The format must be the 16-bit code for the source's channel count, and the sample count
        // must equal the source's.
        ASSERT_TRUE(ZSound::decodeOgg(bytes(file), file.size(), format, rate, pcm));
        EXPECT_EQ(format, channels == 1 ? kMono16 : kStereo16);
        EXPECT_EQ(rate, 44100);
        std::vector<int16_t> decoded = samplesOf(pcm.data, pcm.size);
        EXPECT_EQ(decoded.size(), source.size());
        // Channel 0's amplitude at 440 Hz, within 500 of the source's 16000.
        EXPECT_NEAR(toneAmplitude(decoded, channels, 0, 440, 44100), 16000, 500);
    }
}

// One stream of a chain: a tone on one channel, a chord of two on two, so that the averaging of
// the channels shows.
std::string chainLink(int channels, int rate, double seconds, int serial) {
    std::vector<int16_t> samples = sine(440, rate, seconds, 9000);
    if (channels == 2) {
        std::vector<int16_t> right = sine(660, rate, seconds, 7000);
        std::vector<int16_t> both;
        for (size_t i = 0; i < samples.size(); i++) both.insert(both.end(), {samples[i], right[i]});
        samples = both;
    }
    return oggFile(samples, channels, rate, 0.3f, serial);
}

// The index of the first sample that differs, or -1.
long firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(ZSoundOggTest, ChainedStreamsDecodeWholeInTheFirstStreamsLayout) {
    struct Link {
        int channels;
        double seconds;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
    };
    const std::vector<Case> cases = {
        {"mono, then stereo averaged", {{1, 0.3}, {2, 0.2}}},
        {"stereo, then mono doubled", {{2, 0.3}, {1, 0.25}}},
        {"two of one layout", {{1, 0.2}, {1, 0.15}}},
        {"stereo, mono, stereo", {{2, 0.2}, {1, 0.1}, {2, 0.15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int first = c.links[0].channels;
        std::string file;
        // The reference: vorbisfile's own decode of each stream alone, in the first's layout.
        std::vector<int16_t> expected;
        // Each link is decoded alone by the reference decoder. Per the case names, when its layout
        // differs from the first link's, otherChannels averages stereo to mono or doubles mono to
        // stereo.
        for (size_t k = 0; k < c.links.size(); k++) {
            std::string link =
                chainLink(c.links[k].channels, 22050, c.links[k].seconds, static_cast<int>(k + 1));
            file += link;
            std::vector<int16_t> alone;
            int channels = 0, rate = 0;
            ASSERT_TRUE(referenceDecode(link, alone, channels, rate));
            ASSERT_EQ(channels, c.links[k].channels);
            if (channels != first) alone = otherChannels(alone, channels);
            expected.insert(expected.end(), alone.begin(), alone.end());
        }
        ZSoundGrowableArray pcm;
        long format = 0, rate = 0;
        // The whole chain comes out as one stream in the first link's channel count and rate.
        ASSERT_TRUE(ZSound::decodeOgg(bytes(file), file.size(), format, rate, pcm));
        EXPECT_EQ(format, first == 1 ? kMono16 : kStereo16);
        EXPECT_EQ(rate, 22050);
        // The same decoder: exactly the same samples.
        std::vector<int16_t> decoded = samplesOf(pcm.data, pcm.size);
        EXPECT_EQ(decoded.size(), expected.size());
        // Not only the lengths, every sample must be equal.
        EXPECT_EQ(firstDifference(decoded, expected), -1);
    }
}

TEST(ZSoundOggTest, RefusesWhatIsNotOggVorbisOfOneOrTwoChannels) {
    std::string three = oggFile(sine(440, 22050, 0.1, 8000, 3), 3, 22050);
    // An empty encoding would make the three-channel case pass only because it is empty.
    ASSERT_FALSE(three.empty());
    std::string mono = oggFile(sine(440, 22050, 0.1, 8000), 1, 22050);
    // The chained cases start with a good mono link, so the refusal comes from the later stream
    // alone: a channel count, a rate or a codec that cannot be joined to the first.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"three channels", three},
        {"not Ogg", wavFile(1, 22050, 16, "\x01\x02")},
        {"only the first page", mono.substr(0, 58)},
        {"empty", ""},
        {"a chained stream of three channels",
         chainLink(1, 22050, 0.1, 1) + oggFile(sine(440, 22050, 0.1, 8000, 3), 3, 22050, 0.3f, 2)},
        {"a chained stream of another rate",
         chainLink(1, 22050, 0.1, 1) + chainLink(1, 44100, 0.1, 2)},
        {"a chained stream of Opus",
         chainLink(1, 22050, 0.1, 1) + readFile(soundFixture("opus-opusenc.ogg"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ZSoundGrowableArray pcm;
        long format = 0, rate = 0;
        EXPECT_FALSE(ZSound::decodeOgg(bytes(c.second), c.second.size(), format, rate, pcm));
    }
}

// 0 is WAV, 1 is Ogg, 2 is CAF, AIFF or AIFF-C, and -1 is anything else. Only the last extension
// counts, whatever its case. A dot in a folder name, as in "folder.wav/x", gives -1, as does a
// null name.
TEST(ZSoundFormatTest, FormatComesFromTheLastExtension) {
    const std::pair<const char*, long> cases[] = {
        {"a.wav", 0},      {"a.WAV", 0},         {"music.OGG", 1}, {"a.b.ogg", 1},   {"x.caf", 2},
        {"x.aif", 2},      {"x.AIFF", 2},        {"x.aifc", 2},    {"song.mp3", -1}, {"noext", -1},
        {"a.ogg.bak", -1}, {"folder.wav/x", -1}, {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ZSound::detectFormat(c.first), c.second) << c.first;
    EXPECT_EQ(ZSound::detectFormat(nullptr), -1);
}

}  // namespace
