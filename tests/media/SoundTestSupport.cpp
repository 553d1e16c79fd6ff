/*
 * Builds sound files byte by byte for tests and measures what comes back. Integer helpers write
 * little- or big-endian bytes, and the chunk and file functions wrap them into WAVE, AIFF and CAF
 * layouts, where a negative size argument means "the real length", so tests can also declare wrong
 * sizes. Samples come from sine() and become bytes through bytesOf(), IMA ADPCM packets, or Ogg
 * Vorbis and MP3 streams encoded with libvorbis and LAME. Decoded output is checked with
 * referenceDecode(), toneAmplitude() and peakFrequency(), or against sox run as a shell command.
 */
#include "SoundTestSupport.h"

#include <AL/alc.h>
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "ZSoundBytes.h"

namespace SoundTest {

// Keeps only the low 16 bits, low byte first: 0x1234 gives the bytes 0x34, 0x12.
std::string le16(uint32_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Low half first, so 0x11223344 gives 44 33 22 11.
std::string le32(uint32_t value) {
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// High byte first: 0x1234 gives 0x12, 0x34; bits above 16 are dropped.
std::string be16(uint32_t value) {
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string be32(uint32_t value) {
    return be16(value >> 16) + be16(value & 0xFFFF);
}

// High 32 bits first, each half big-endian.
std::string be64(uint64_t value) {
    return be32(static_cast<uint32_t>(value >> 32)) + be32(static_cast<uint32_t>(value));
}

// Writes the 80-bit extended float AIFF uses for its rate: a 16-bit sign and biased exponent, then
// a 64-bit mantissa with an explicit top bit. frexp gives m·2^e with m in [0.5, 1), which equals
// (2m)·2^(e−1), hence e − 1 + 16383. For 44100, m ≈ 0.6729 and e = 16, giving the bytes 40 0E AC
// 44 00 00 00 00 00 00.
std::string extended(double value) {
    if (value == 0) return std::string(10, '\0');
    bool negative = value < 0;
    if (negative) value = -value;
    int exponent = 0;
    double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent, [0.5, 1)
    // Because m is below 1, m·2^64 fits in 64 bits and has its top bit set; the cast truncates any
    // fraction.
    uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
    uint32_t biased = static_cast<uint32_t>(exponent - 1 + 16383) | (negative ? 0x8000 : 0);
    return be16(biased) + be64(bits);
}

// A negative size writes the body's length; any other value is written as given, even if it does
// not match the body.
std::string riffChunk(const std::string& id, const std::string& body, int64_t size) {
    return id + le32(static_cast<uint32_t>(size < 0 ? body.size() : size)) + body;
}

std::string aiffChunk(const std::string& id, const std::string& body, int64_t size) {
    return id + be32(static_cast<uint32_t>(size < 0 ? body.size() : size)) + body;
}

std::string cafChunk(const std::string& type, const std::string& body) {
    return cafChunk(type, body, static_cast<int64_t>(body.size()));
}

// A CAF chunk is a four-byte type, a 64-bit big-endian size, then the body.
std::string cafChunk(const std::string& type, const std::string& body, int64_t size) {
    return type + be64(static_cast<uint64_t>(size)) + body;
}

// Block align is channels times bytes per sample rounded up, and the byte rate is rate times that.
// For 2 channels of 16 bits at 44100, block is 4 and the byte rate is 176400.
std::string wavFormat(int channels, int rate, int bits, int tag) {
    int block = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

// Appends the extensible part after tag 0xFFFE: extra size 22, valid bits, channel mask 0x4 for
// one channel and 0x3 otherwise, then the 16-bit sub-format followed by a 14-byte tail. An empty
// guidTail uses the built-in tail.
std::string wavExtensibleFormat(int channels, int rate, int bits, int validBits, int subFormat,
                                const std::string& guidTail) {
    static const char kTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
    std::string tail = guidTail.empty() ? std::string(kTail, 14) : guidTail;
    uint32_t mask = channels == 1 ? 0x4 : 0x3;
    return wavFormat(channels, rate, bits, 0xFFFE) + le16(22) + le16(validBits) + le32(mask) +
           le16(subFormat) + tail;
}

// The RIFF size counts the four bytes of "WAVE" plus the chunks, unless riffSize gives another
// value.
std::string wavFile(const std::string& chunks, int64_t riffSize) {
    uint32_t size = static_cast<uint32_t>(riffSize < 0 ? chunks.size() + 4 : riffSize);
    return "RIFF" + le32(size) + "WAVE" + chunks;
}

std::string wavFile(int channels, int rate, int bits, const std::string& data) {
    return wavFile(riffChunk("fmt ", wavFormat(channels, rate, bits)) + riffChunk("data", data));
}

// rate must already be the ten encoded bytes, as extended() makes them.
std::string aiffCommon(int channels, uint32_t frames, int bits, const std::string& rate) {
    return be16(channels) + be32(frames) + be16(bits) + rate;
}

// The FORM size counts the four-byte form type plus the chunks, unless formSize gives another
// value.
std::string aiffFile(const std::string& chunks, int64_t formSize, const std::string& formType) {
    uint32_t size = static_cast<uint32_t>(formSize < 0 ? chunks.size() + 4 : formSize);
    return "FORM" + be32(size) + formType + chunks;
}

// Frames are bytes divided by channels times bytes per sample: 400 bytes of 2-channel 16-bit audio
// make 100. The SSND body starts with a zero offset and a zero block size.
std::string aiffFile(int channels, int rate, int bits, const std::string& samples) {
    uint32_t frames = static_cast<uint32_t>(samples.size() / (channels * ((bits + 7) / 8)));
    return aiffFile(aiffChunk("COMM", aiffCommon(channels, frames, bits, extended(rate))) +
                    aiffChunk("SSND", be32(0) + be32(0) + samples));
}

// The rate goes in as the raw bits of the double, high byte first; formatId is copied unchanged,
// so it should be four bytes.
std::string cafDescription(double rate, const std::string& formatId, uint32_t flags,
                           uint32_t bytesPerPacket, uint32_t framesPerPacket, uint32_t channels,
                           uint32_t bits) {
    uint64_t rateBits;
    memcpy(&rateBits, &rate, sizeof(rate));
    return be64(rateBits) + formatId + be32(flags) + be32(bytesPerPacket) + be32(framesPerPacket) +
           be32(channels) + be32(bits);
}

// File header with version 1 and flags 0, followed by the chunks.
std::string cafFile(const std::string& chunks) {
    return std::string("caff") + be16(1) + be16(0) + chunks;
}

// The data chunk body begins with a 32-bit edit count of zero.
std::string cafData(const std::string& audio) {
    return be32(0) + audio;
}

// Frames are seconds times rate, rounded: 0.01 s at 8000 gives 80 frames, or 160 interleaved
// samples for stereo, with every channel of a frame holding the same value.
std::vector<int16_t> sine(double frequency, int rate, double seconds, double amplitude,
                          int channels) {
    size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; i++) {
        double value = amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; c++)
            samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
    }
    return samples;
}

// Each sample becomes two bytes, low byte first.
std::string bytesOf(const std::vector<int16_t>& samples) {
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) bytes += le16(static_cast<uint16_t>(s));
    return bytes;
}

// Reads little-endian 16-bit samples; an odd last byte is ignored.
std::vector<int16_t> samplesOf(const unsigned char* data, uint64_t size) {
    std::vector<int16_t> samples(size / 2);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return samples;
}

namespace {

// Per-channel encoder state carried from one nibble to the next and across packets.
struct ImaState {
    int predictor = 0;
    int index = 0;
};

// Encodes one sample as a nibble: bit 8 is the sign, and bits 4, 2 and 1 are set as the remaining
// difference reaches step, step/2 and step/4. For step 7 and difference 10, bit 4 leaves 3, bit 2
// (3 ≥ 3) leaves 0, and bit 1 stays clear, so the nibble is 6.
unsigned encodeNibble(ImaState& state, int sample) {
    int index = state.index < 0 ? 0 : state.index > 88 ? 88 : state.index;
    int step = ZSoundBytes::kImaSteps[index];
    int diff = sample - state.predictor;
    unsigned nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
    }
    if (diff >= step / 2) {
        nibble |= 2;
        diff -= step / 2;
    }
    if (diff >= step / 4) nibble |= 1;
    // The decoder's own step, so that both follow the same predictor.
    int delta = step >> 3;
    // Continuing the example, delta is 0 + 7 + 3 = 10, which is exactly the difference.
    if (nibble & 4) delta += step;
    if (nibble & 2) delta += step >> 1;
    if (nibble & 1) delta += step >> 2;
    state.predictor += (nibble & 8) ? -delta : delta;
    if (state.predictor > 32767) state.predictor = 32767;
    if (state.predictor < -32768) state.predictor = -32768;
    // This index may leave 0..88; it is clamped again on the next use.
    state.index = index + ZSoundBytes::kImaIndexChanges[nibble & 7];
    return nibble;
}

}  // namespace

// Each packet covers 64 frames of one channel: a two-byte header holding the predictor's top nine
// bits and the step index, then 32 bytes of nibbles with the earlier sample in the low nibble.
// Frames past the end are encoded as zeros, so 100 mono frames give two packets, 68 bytes in all.
std::string imaPackets(const std::vector<int16_t>& samples, int channels) {
    const size_t frames = samples.size() / channels;
    ImaState states[2];
    std::string out;
    for (size_t start = 0; start < frames; start += 64) {
        for (int c = 0; c < channels; c++) {
            ImaState& state = states[c];
            int index = state.index < 0 ? 0 : state.index > 88 ? 88 : state.index;
            out += be16((static_cast<uint16_t>(state.predictor) & 0xFF80) | index);
            for (size_t k = 0; k < 64; k += 2) {
                auto at = [&](size_t frame) {
                    return frame < frames ? samples[frame * channels + c] : 0;
                };
                unsigned low = encodeNibble(state, at(start + k));
                unsigned high = encodeNibble(state, at(start + k + 1));
                out += static_cast<char>(low | high << 4);
            }
        }
    }
    return out;
}

// Returns false and emits nothing when the encoder rejects the channels, rate or quality. The sink
// receives each page's bytes, its granule position, and whether it is a header page.
bool oggPages(const std::vector<int16_t>& samples, int channels, int rate, float quality,
              int serial, const OggPageSink& sink) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    auto emit = [&sink](const ogg_page& page, bool header) {
        std::string bytes(reinterpret_cast<const char*>(page.header), page.header_len);
        bytes.append(reinterpret_cast<const char*>(page.body), page.body_len);
        sink(bytes, ogg_page_granulepos(&page), header);
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) emit(page, true);

    const size_t frames = samples.size() / channels;
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) emit(page, false);
            }
        }
    };
    // Audio is fed in blocks of at most 4096 frames, scaled from 16-bit samples into [-1, 1).
    for (size_t start = 0; start < frames; start += 4096) {
        size_t count = frames - start < 4096 ? frames - start : 4096;
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (size_t i = 0; i < count; i++)
            for (int c = 0; c < channels; c++)
                buffer[c][i] = samples[(start + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // A count of zero marks the end of the stream, so drain() also yields the last blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) emit(page, false);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// Concatenates all pages; an empty result means encoder setup failed.
std::string oggFile(const std::vector<int16_t>& samples, int channels, int rate, float quality,
                    int serial) {
    std::string out;
    if (!oggPages(samples, channels, rate, quality, serial,
                  [&out](const std::string& page, int64_t, bool) { out += page; }))
        return std::string();
    return out;
}

// Constant 128 kbit/s with no VBR tag, at the same input and output rate; returns empty if LAME
// rejects the settings.
std::string mp3File(const std::vector<int16_t>& samples, int channels, int rate) {
    lame_t lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return std::string();
    }
    const int frames = static_cast<int>(samples.size() / channels);
    // Sized from the frame count plus a fixed margin, leaving room for what the flush writes.
    std::vector<unsigned char> out(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    std::vector<int16_t> left(samples);
    int written;
    if (channels == 2) {
        written = lame_encode_buffer_interleaved(lame, left.data(), frames, out.data(),
                                                 static_cast<int>(out.size()));
    } else {
        // Mono passes the same buffer as both left and right channels.
        written = lame_encode_buffer(lame, left.data(), left.data(), frames, out.data(),
                                     static_cast<int>(out.size()));
    }
    // An encoding error is counted as zero bytes, so any flushed data still starts at the front.
    if (written < 0) written = 0;
    int flushed =
        lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    if (flushed > 0) written += flushed;
    lame_close(lame);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}

// Decodes Ogg Vorbis from memory as 16-bit signed little-endian samples (ov_read arguments 0, 2,
// 1). Returns false if the stream cannot be opened or a read fails; samples then keep whatever was
// decoded before the error.
bool referenceDecode(const std::string& file, std::vector<int16_t>& samples, int& channels,
                     int& rate) {
    samples.clear();
    FILE* stream = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    if (!stream) return false;
    OggVorbis_File vorbis;
    // On success the stream belongs to vorbisfile, which closes it.
    if (ov_open(stream, &vorbis, nullptr, 0) != 0) {
        fclose(stream);
        return false;
    }
    vorbis_info* info = ov_info(&vorbis, -1);
    channels = info->channels;
    rate = static_cast<int>(info->rate);
    char buffer[4096];
    bool read = true;
    for (;;) {
        int link = 0;
        long n = ov_read(&vorbis, buffer, sizeof(buffer), 0, 2, 1, &link);
        if (n == 0) break;
        if (n < 0) {
            read = false;
            break;
        }
        std::vector<int16_t> piece = samplesOf(reinterpret_cast<unsigned char*>(buffer), n);
        samples.insert(samples.end(), piece.begin(), piece.end());
    }
    ov_clear(&vorbis);
    return read;
}

// Mono becomes stereo by repeating each sample; any other input is averaged in pairs into mono,
// truncating toward zero, so 100 and 201 give 150. An odd last sample is dropped.
std::vector<int16_t> otherChannels(const std::vector<int16_t>& samples, int channels) {
    std::vector<int16_t> out;
    if (channels == 1) {
        for (int16_t s : samples) out.insert(out.end(), {s, s});
    } else {
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            out.push_back(static_cast<int16_t>((samples[i] + samples[i + 1]) / 2));
    }
    return out;
}

// Correlates one channel with a cosine and a sine at the frequency, one bin of a DFT;
// 2·|sum|/frames recovers a sinusoid's amplitude, so a 1000-amplitude tone measures close to 1000.
// Returns 0 when there are no frames.
double toneAmplitude(const std::vector<int16_t>& samples, int channels, int channel,
                     double frequency, int rate) {
    size_t frames = samples.size() / channels;
    if (frames == 0) return 0;
    double re = 0, im = 0;
    double w = 2 * M_PI * frequency / rate;
    for (size_t i = 0; i < frames; i++) {
        double s = samples[i * channels + channel];
        re += s * std::cos(w * static_cast<double>(i));
        im += s * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

// Scans channel 0 from low to high in steps of step, which must be positive; a tie keeps the lower
// frequency.
double peakFrequency(const std::vector<int16_t>& samples, int channels, int rate, double low,
                     double high, double step) {
    double best = low, bestAmplitude = -1;
    for (double f = low; f <= high; f += step) {
        double amplitude = toneAmplitude(samples, channels, 0, f, rate);
        if (amplitude > bestAmplitude) {
            bestAmplitude = amplitude;
            best = f;
        }
    }
    return best;
}

// BRAMBLE_TEST_FIXTURES sets the folder; otherwise it is relative to the working directory.
std::string soundFixture(const std::string& name) {
    const char* folder = getenv("BRAMBLE_TEST_FIXTURES");
    return std::string(folder ? folder : "tests/fixtures") + "/sound/" + name;
}

// Runs the command through the shell with its output discarded; true only for exit status 0.
bool runCommand(const std::string& command) {
    std::string line = "(" + command + ") >/dev/null 2>&1";
    return system(line.c_str()) == 0;
}

// Little-endian 32-bit samples; a trailing partial sample is dropped.
std::vector<int32_t> s32Of(const std::string& bytes) {
    std::vector<int32_t> samples(bytes.size() / 4);
    for (size_t i = 0; i < samples.size(); i++) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        samples[i] = static_cast<int32_t>(ZSoundBytes::le32(p));
    }
    return samples;
}

// The first "OUT" in the command is replaced by the quoted path, so the command must contain it.
// Returns an empty string if the command fails.
std::string toolFile(const std::string& path, std::string command) {
    command.replace(command.find("OUT"), 3, "'" + path + "'");
    if (!runCommand(command)) return std::string();
    // Read here rather than through the test folders' helpers: the sound benchmark builds this
    // file too.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts with dithering off (-D) to raw 32-bit signed little-endian samples in path.s32.
std::vector<int32_t> soxReference(const std::string& path) {
    return s32Of(
        toolFile(path + ".s32", "sox -D '" + path + "' -t raw -e signed-integer -b 32 -L OUT"));
}

bool haveSox() {
    return runCommand("sox --version");
}

// The condition is checked at least once, even with a zero timeout, and then every 5 ms until it
// holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int timeoutMilliseconds) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Pauses or resumes mixing on the current context's device through ALC_SOFT_pause_device. Returns
// false when there is no current context, the extension or its function is missing, or the call
// raises an error.
bool holdMixing(bool hold) {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return false;
    typedef void(ALC_APIENTRY * DeviceCall)(ALCdevice*);
    DeviceCall call = reinterpret_cast<DeviceCall>(
        alcGetProcAddress(device, hold ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
    if (!call) return false;
    // Clears any earlier error so that the check below reports only this call.
    alcGetError(device);
    call(device);
    return alcGetError(device) == ALC_NO_ERROR;
}

}  // namespace SoundTest
