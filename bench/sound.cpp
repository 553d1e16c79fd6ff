// Decoding a minute of stereo sound from memory: Ogg Vorbis through ZSound's reader and through
// vorbisfile alone, MP3 through the background music's decoder and through libmpg123 alone.
// Prints each figure and, last, the lower of the two library / own throughput ratios (target: at
// least 0.95). The sound is made here, with the sound tests' encoders.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "SoundTestSupport.h"
#include "ZBackgroundMusic.h"
#include "ZMp3Decoder.h"
#include "ZSound.h"
#include "ZSoundGrowableArray.h"

namespace {

const int kRate = 44100;
const int kSeconds = 60;
// 44100 × 60 = 2,646,000 stereo frames, each two 16-bit samples or 4 bytes. Every benchmark below
// reports kFrames × 4 = 10,584,000 bytes per iteration, counted from this constant rather than
// from what the decoder produced, so each pair's figures share one yardstick.
const size_t kFrames = static_cast<size_t>(kRate) * kSeconds;

// Two voices a fifth apart with a slow tremolo and some noise, like music more than a test tone.
std::vector<int16_t> makeMusic() {
    // Samples are interleaved: frame i keeps its left sample at 2*i and its right sample at 2*i+1.
    std::vector<int16_t> samples(kFrames * 2);
    // A fixed seed makes the same noise, and so the same encoded files, on every run, which keeps
    // figures comparable between runs.
    unsigned state = 99;
    for (size_t i = 0; i < kFrames; i++) {
        double t = static_cast<double>(i) / kRate;
        // The gain swings between 0.2 and 1.0, one full cycle every two seconds (0.5 Hz).
        double tremolo = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
        // A linear congruential step; bits 16 to 23 of the state give a byte from 0 to 255, which
        // the next line maps into [-0.5, 0.5].
        state = state * 1103515245u + 12345u;
        double noise = ((state >> 16) & 0xFF) / 255.0 - 0.5;
        double left = std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 330 * t);
        double right = std::sin(2 * M_PI * 277 * t) + 0.5 * std::sin(2 * M_PI * 415 * t);
        // Worst case: 0.3 × 1.0 × 1.5 + 0.02 × 0.5 = 0.46, and 0.46 × 32767 ≈ 15073, well inside
        // int16, so the cast cannot overflow.
        samples[2 * i] = static_cast<int16_t>(32767 * (0.3 * tremolo * left + 0.02 * noise));
        samples[2 * i + 1] = static_cast<int16_t>(32767 * (0.3 * tremolo * right + 0.02 * noise));
    }
    return samples;
}

struct Files {
    std::string ogg;
    std::string mp3;
};

const Files& files() {
    // A function-local static, so the minute is generated and encoded once, on the first call, and
    // shared by every benchmark after that; main calls files() before the runs so that encoding is
    // outside all timings.
    static Files made = [] {
        std::vector<int16_t> music = makeMusic();
        return Files{SoundTest::oggFile(music, 2, kRate, 0.4f),
                     SoundTest::mp3File(music, 2, kRate)};
    }();
    return made;
}

// Views the string's bytes as unsigned char without copying them; the pointer stays valid as long
// as the string, which for files() is the whole program.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

void BM_OggZSound(benchmark::State& state) {
    const std::string& file = files().ogg;
    for (auto _ : state) {
        // A fresh array each iteration puts its growth and allocation inside the measurement.
        ZSoundGrowableArray pcm;
        long format = 0, rate = 0;
        if (!ZSound::decodeOgg(bytes(file), file.size(), format, rate, pcm))
            state.SkipWithError("decode failed");
        // Keeps the decoded output observable, so the decode cannot be optimized away.
        benchmark::DoNotOptimize(pcm.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * 4));
}

// vorbisfile alone: its own memory reader, into a buffer sized from the stream's length.
struct Memory {
    // Borrowed pointer to the encoded file; the Memory value only tracks a cursor over it.
    const std::string* file;
    size_t position;
};

// The read callback for vorbisfile: it copies up to size*count bytes from the cursor, advances the
// cursor and returns the number of bytes copied. At the end of the file it returns 0.
size_t memoryRead(void* out, size_t size, size_t count, void* source) {
    Memory* m = static_cast<Memory*>(source);
    // Clamped to what is left. For a 1000-byte file at position 900, a 4096-byte request copies
    // 100 bytes; at position 1000 it copies 0.
    size_t n = std::min(size * count, m->file->size() - m->position);
    memcpy(out, m->file->data() + m->position, n);
    m->position += n;
    return n;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
    Memory* m = static_cast<Memory*>(source);
    // The base comes from whence. For a 1000-byte file, SEEK_END with -500 lands on 500, while
    // SEEK_CUR past the end or before the start is clamped to 1000 or 0 by the next line; the
    // callback always reports success.
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->file->size();
    ogg_int64_t target = std::max<ogg_int64_t>(
        0, std::min<ogg_int64_t>(base + offset, static_cast<ogg_int64_t>(m->file->size())));
    m->position = static_cast<size_t>(target);
    return 0;
}

long memoryTell(void* source) {
    return static_cast<long>(static_cast<Memory*>(source)->position);
}

void BM_OggLibrary(benchmark::State& state) {
    const std::string& file = files().ogg;
    // Without a close callback vorbisfile leaves the source alone; Memory lives on the stack of
    // each iteration.
    ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
    for (auto _ : state) {
        Memory memory{&file, 0};
        OggVorbis_File vf;
        // On failure vf was never set up, so the loop stops rather than clearing or reading it.
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        // ov_pcm_total with -1 gives the frame count of the whole stream; times 4 bytes per 16-bit
        // stereo frame, the buffer is sized once and never grows while decoding.
        std::vector<char> pcm(static_cast<size_t>(ov_pcm_total(&vf, -1)) * 4);
        size_t at = 0;
        int bitstream = 0;
        while (at < pcm.size()) {
            // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Each call asks
            // for at most 32768 bytes, and for less near the end of the buffer.
            long n = ov_read(&vf, pcm.data() + at,
                             static_cast<int>(std::min<size_t>(32768, pcm.size() - at)), 0, 2, 1,
                             &bitstream);
            // Zero means end of stream and a negative value means an error; either ends the
            // decode.
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * 4));
}

// The music path reads its packets of one OpenAL buffer each.
void BM_Mp3Music(benchmark::State& state) {
    const std::string& file = files().mp3;
    // The packet has the size the music path uses; it is allocated once and reused by every read.
    std::vector<unsigned char> packet(ZBackgroundMusic::kBufferBytes);
    for (auto _ : state) {
        // A new decoder each iteration puts opening the stream inside the measurement.
        ZMp3Decoder decoder;
        if (!decoder.open(bytes(file), file.size())) {
            state.SkipWithError("open failed");
            break;
        }
        while (decoder.read(packet.data(), static_cast<unsigned long>(packet.size())) > 0)
            benchmark::DoNotOptimize(packet.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * 4));
}

void BM_Mp3Library(benchmark::State& state) {
    const std::string& file = files().mp3;
    std::vector<unsigned char> packet(ZBackgroundMusic::kBufferBytes);
    // The library is initialized once, before any handle is created.
    mpg123_init();
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        // Feed mode with the whole file given in one call, so decoding runs from memory and the
        // loop never has to feed more.
        mpg123_open_feed(handle);
        mpg123_feed(handle, bytes(file), file.size());
        size_t done = 0;
        for (;;) {
            int result = mpg123_read(handle, packet.data(), packet.size(), &done);
            benchmark::DoNotOptimize(packet.data());
            // MPG123_NEW_FORMAT comes when the stream's format is first found and is not an error.
            // Once the fed bytes are used up, any other result, such as MPG123_NEED_MORE,
            // MPG123_DONE or an error, ends this file's decode.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(handle);
    }
    // The same bytes-per-iteration as the music path, so the printed ratio compares time alone.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * 4));
}

}  // namespace

BENCHMARK(BM_OggZSound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mp3Music)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mp3Library)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    RatioReporter reporter(argc, argv, "0.25");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Forces both files to be made before any timing and prints their sizes.
    const Files& f = files();
    printf("%d s of 44.1 kHz stereo: Ogg Vorbis %zu bytes, MP3 %zu bytes\n", kSeconds, f.ogg.size(),
           f.mp3.size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ogg =
        reporter.printRatio("Ogg Vorbis ZSound/vorbisfile", "BM_OggZSound", "BM_OggLibrary");
    double mp3 = reporter.printRatio("MP3 music/libmpg123", "BM_Mp3Music", "BM_Mp3Library");
    benchmark::Shutdown();
    // A ratio that is not positive is taken as not measured, so the lower ratio is printed only
    // when both pairs produced one.
    if (ogg > 0 && mp3 > 0)
        printf("lower throughput ratio: %.3fx\n", std::min(ogg, mp3));
    else
        printf("lower throughput ratio: not measured\n");
    return 0;
}
