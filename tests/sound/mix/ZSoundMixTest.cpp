// What the mix sounds like: OpenAL's wave-file device writes everything it plays to a file, which
// the tests read back once the device is closed.
#include <AL/al.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "TempDir.h"
#include "ZMiscTools.h"
#include "ZSound.h"

using namespace SoundTest;

namespace {

const int kRate = 44100;

// One wave device for the process: OpenAL reads its configuration once, at its first use, so
// this runs before anything opens a device. The mix is mono 16-bit, unshaped.
const std::string& mixFile() {
    static TempDir dir;
    static std::string path = [] {
        std::string file = dir.file("mix.wav");
        writeFile(dir.file("alsoft.conf"),
                  "drivers=wave\nchannels=mono\nsample-type=int16\nfrequency=44100\n"
                  "output-limiter=false\ndither=false\n[wave]\nfile=" +
                      file + "\n");
        setenv("ALSOFT_CONF", dir.file("alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        return file;
    }();
    return path;
}

// Closes the device, which completes the file, and returns its samples.
std::vector<int16_t> closeAndReadMix() {
    ZMiscTools::stopBackgroundMusic();
    ZSound::cleanup();
    std::string file = readFile(mixFile());
    size_t data = file.find("data");
    if (data == std::string::npos || data + 8 > file.size()) return {};
    return samplesOf(reinterpret_cast<const unsigned char*>(file.data()) + data + 8,
                     file.size() - data - 8);
}

// The part of the mix between the first and the last sample louder than threshold.
std::vector<int16_t> heard(const std::vector<int16_t>& mix, int threshold = 500) {
    auto loud = [threshold](int16_t s) { return std::abs(s) > threshold; };
    auto first = std::find_if(mix.begin(), mix.end(), loud);
    if (first == mix.end()) return {};
    auto last = std::find_if(mix.rbegin(), mix.rend(), loud).base();
    return std::vector<int16_t>(first, last);
}

// The quietest 5-millisecond window's RMS: a gap in the sound shows as a quiet window.
double quietestWindow(const std::vector<int16_t>& samples) {
    const size_t window = kRate / 200;
    double quietest = 1e9;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; i++) sum += double(samples[i]) * samples[i];
        quietest = std::min(quietest, std::sqrt(sum / window));
    }
    return quietest;
}

ALint stateOf(uint32_t voice) {
    ALint state = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state;
}

class ZSoundMixTest : public ::testing::Test {
protected:
    void SetUp() override { mixFile(); }
    void TearDown() override {
        ZSound::setGlobalVolumes(100, 100);
        ZMiscTools::stopBackgroundMusic();
        ZSound::cleanup();
    }
};

TEST_F(ZSoundMixTest, SamplePlaysItsToneAtItsLevel) {
    const std::string wav = wavFile(1, kRate, 16, bytesOf(sine(440, kRate, 0.6, 16000)));
    struct Case {
        int volume, sampleGlobal;
        double level;
    };
    for (const Case& c :
         {Case{100, 100, 16000}, Case{50, 100, 8000}, Case{100, 50, 8000}, Case{50, 50, 4000}}) {
        SCOPED_TRACE(c.volume * 1000 + c.sampleGlobal);
        {
            ZSound::setGlobalVolumes(100, c.sampleGlobal);
            ZSound sound;
            ASSERT_TRUE(sound.loadSampleFromPtr(wav.data(), wav.size(), 0, c.volume, false, 1));
            sound.playSample(false, false);
            // It started: it plays, or has played out already when the test was held up.
            ALint state = AL_INITIAL;
            alGetSourcei(sound.getVoiceName(0), AL_SOURCE_STATE, &state);
            ASSERT_TRUE(state == AL_PLAYING || state == AL_STOPPED) << state;
            ASSERT_TRUE(waitFor([&] { return !sound.isPlaying(); }, 15000));
        }
        std::vector<int16_t> tone = heard(closeAndReadMix(), static_cast<int>(c.level / 4));
        EXPECT_NEAR(tone.size(), 0.6 * kRate, 0.01 * kRate);
        EXPECT_NEAR(peakFrequency(tone, 1, kRate, 100, 2000, 5), 440, 5);
        EXPECT_NEAR(toneAmplitude(tone, 1, 0, 440, kRate), c.level, c.level * 0.02);
    }
}

// A sine for a custom stream: 16-bit mono, restarted by start.
struct SineProducer {
    std::vector<int16_t> samples;
    size_t next = 0;

    static void start(void* user) { static_cast<SineProducer*>(user)->next = 0; }
    static unsigned long read(void* user, unsigned char* buffer, unsigned long bytes) {
        SineProducer* self = static_cast<SineProducer*>(user);
        size_t count = std::min(bytes / 2, self->samples.size() - self->next);
        memcpy(buffer, self->samples.data() + self->next, count * 2);
        self->next += count;
        return static_cast<unsigned long>(count * 2);
    }
};

TEST_F(ZSoundMixTest, StreamThreadPlaysStreamsWholeWithoutGaps) {
    const double seconds = 2.5;
    std::vector<int16_t> source = sine(440, kRate, seconds, 12000);
    const std::string ogg = oggFile(source, 1, kRate);
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "read callback" : "Ogg Vorbis");
        SineProducer producer{source};
        {
            ZSound stream;
            if (custom) {
                ASSERT_TRUE(stream.initStream(1, 16, kRate, SineProducer::start, SineProducer::read,
                                              &producer, 32768));
            } else {
                ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
            }
            stream.setVolume(50);
            stream.playStream(false);
            ASSERT_TRUE(waitFor([&] { return !stream.isPlaying(); }, 20000));
        }
        std::vector<int16_t> tone = heard(closeAndReadMix());
        // The whole stream, to its last packet, at half its level.
        EXPECT_NEAR(tone.size(), seconds * kRate, 0.01 * kRate);
        EXPECT_NEAR(toneAmplitude(tone, 1, 0, 440, kRate), 6000, 6000 * 0.03);
        EXPECT_GT(quietestWindow(tone), 6000 / std::sqrt(2.0) * 0.8);
    }
}

// A stream's turn that finds the voice still playing, so that it counted the voice's buffers
// while the voice played, held until the voice has run dry. Only the stream thread produces or
// queues on a playing voice: a start does both before it plays.
struct DryHold {
    uint32_t voice = 0;
    std::atomic<bool> caught{false};
    std::atomic<bool> ranDry{false};

    // Holds the first call that finds the voice playing; whether this one was held.
    bool holdOnce() {
        if (caught || stateOf(voice) != AL_PLAYING) return false;
        caught = true;
        ranDry = waitFor([this] { return stateOf(voice) == AL_STOPPED; }, 20000);
        return true;
    }
};

// The hold that the voice's queue calls wait in, while a test sets one: alSourceQueueBuffers is
// wrapped at link time (tests/CMakeLists.txt).
std::atomic<DryHold*> g_queueHold{nullptr};

}  // namespace

extern "C" {
void __real_alSourceQueueBuffers(ALuint source, ALsizei count, const ALuint* buffers);
void __wrap_alSourceQueueBuffers(ALuint source, ALsizei count, const ALuint* buffers) {
    DryHold* hold = g_queueHold;
    if (hold && source == hold->voice) hold->holdOnce();
    __real_alSourceQueueBuffers(source, count, buffers);
}
}

namespace {

// Sets the queue calls' hold for a scope.
struct QueueHold {
    explicit QueueHold(DryHold* hold) { g_queueHold = hold; }
    ~QueueHold() { g_queueHold = nullptr; }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;
};

// A custom stream whose samples never come near silence, so that a repeat or a loss shifts them,
// in whole packets. Its turn is held in the read of a packet, which is then short and the last,
// or at a packet's queue call, after which two more packets end it.
struct DryTurnProducer {
    DryTurnProducer(DryHold& hold, bool holdInRead) : hold(hold), holdInRead(holdInRead) {}

    DryHold& hold;
    bool holdInRead;
    std::vector<int16_t> given;
    bool ended = false;
    int readsAfterHold = 0;

    static int16_t sampleAt(size_t i) { return static_cast<int16_t>(2000 + (i * 37) % 20000); }
    static unsigned long read(void* user, unsigned char* buffer, unsigned long bytes) {
        DryTurnProducer* self = static_cast<DryTurnProducer*>(user);
        // Should the turn never be caught, the stream still ends.
        if (self->ended || self->given.size() >= 200 * kRate / 10) return 0;
        size_t frames = bytes / 2;
        if (self->holdInRead && self->hold.holdOnce()) {
            frames /= 3;
            self->ended = true;
        } else if (!self->holdInRead && self->hold.caught && ++self->readsAfterHold > 2) {
            self->ended = true;
            return 0;
        }
        std::vector<int16_t> samples(frames);
        for (size_t i = 0; i < frames; i++) samples[i] = sampleAt(self->given.size() + i);
        self->given.insert(self->given.end(), samples.begin(), samples.end());
        memcpy(buffer, samples.data(), frames * 2);
        return static_cast<unsigned long>(frames * 2);
    }
};

TEST_F(ZSoundMixTest, StreamThreadPlaysEverySampleOnceWhenTheVoiceRunsDryDuringATurn) {
    struct Case {
        const char* where;
        bool inRead;
    };
    for (const Case& c : {Case{"in the last packet's read", true},
                          Case{"between a packet and its queue call", false}}) {
        SCOPED_TRACE(c.where);
        DryHold hold;
        DryTurnProducer producer(hold, c.inRead);
        {
            QueueHold atQueue(c.inRead ? nullptr : &hold);
            ZSound stream;
            // Packets of a tenth of a second.
            ASSERT_TRUE(stream.initStream(1, 16, kRate, nullptr, DryTurnProducer::read, &producer,
                                          kRate / 10 * 2));
            hold.voice = stream.getVoiceName(0);
            stream.playStream(false);
            ASSERT_TRUE(waitFor([&] { return !stream.isPlaying(); }, 60000));
        }
        // Closing the device ends the stream thread: what it wrote is seen from here on.
        std::vector<int16_t> tone = heard(closeAndReadMix());
        ASSERT_TRUE(hold.caught) << "no turn found the voice playing";
        ASSERT_TRUE(hold.ranDry);
        // The gap while the voice was dry is silence; the rest is every sample given, once, in
        // order.
        std::vector<int16_t> played;
        std::copy_if(tone.begin(), tone.end(), std::back_inserter(played),
                     [](int16_t s) { return std::abs(s) > 1000; });
        ASSERT_EQ(played.size(), producer.given.size())
            << (played.size() > producer.given.size() ? "a packet played twice"
                                                      : "a packet was lost");
        size_t differ = 0;
        for (size_t i = 0; i < played.size(); i++)
            if (std::abs(played[i] - producer.given[i]) > 1) differ++;
        EXPECT_EQ(differ, 0u);
    }
}

// The level of the frequency in the part of the mix from start to end seconds into it.
double levelBetween(const std::vector<int16_t>& mix, double start, double end, double frequency) {
    size_t first = static_cast<size_t>(start * kRate), last = static_cast<size_t>(end * kRate);
    if (last > mix.size() || first >= last) return -1;
    std::vector<int16_t> part(mix.begin() + first, mix.begin() + last);
    return toneAmplitude(part, 1, 0, frequency, kRate);
}

TEST_F(ZSoundMixTest, StreamThreadPlaysAChainedFileInOrderAndLoopsToItsFirstStream) {
    // 440 Hz in mono, then 880 Hz in stereo (averaged into the mono mix as it is).
    const std::string chained = oggFile(sine(440, kRate, 0.6, 12000), 1, kRate, 0.5f, 1) +
                                oggFile(sine(880, kRate, 0.6, 12000, 2), 2, kRate, 0.5f, 2);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "sample");
        {
            ZSound sound;
            if (stream) {
                ASSERT_TRUE(sound.loadStreamFromPtr(chained.data(), chained.size()));
                sound.playStream(true);
                // The voice plays at most two packets (0.74 s) behind what was produced: by the
                // second wrap the start of the second time round has been heard.
                for (int wraps = 0; wraps < 2; wraps++)
                    ASSERT_TRUE(waitFor([&] { return sound.hasStreamLooped(); }, 20000));
                sound.stopStream();
            } else {
                ASSERT_TRUE(
                    sound.loadSampleFromPtr(chained.data(), chained.size(), 1, 100, false, 1));
                sound.playSample(false, false);
                ASSERT_TRUE(waitFor([&] { return !sound.isPlaying(); }, 20000));
            }
        }
        std::vector<int16_t> tone = heard(closeAndReadMix());
        if (stream) {
            ASSERT_GT(tone.size(), 1.3 * kRate);
        } else {
            EXPECT_NEAR(tone.size(), 1.2 * kRate, 0.01 * kRate);
            ASSERT_GT(tone.size(), 1.15 * kRate);
        }
        // Each stream whole and in order, at its level, without a gap between them.
        EXPECT_NEAR(levelBetween(tone, 0.05, 0.55, 440), 12000, 12000 * 0.05);
        EXPECT_LT(levelBetween(tone, 0.05, 0.55, 880), 500);
        EXPECT_NEAR(levelBetween(tone, 0.65, 1.15, 880), 12000, 12000 * 0.05);
        EXPECT_LT(levelBetween(tone, 0.65, 1.15, 440), 500);
        EXPECT_GT(quietestWindow(std::vector<int16_t>(tone.begin(), tone.begin() + 1.15 * kRate)),
                  12000 / std::sqrt(2.0) * 0.8);
        if (stream) {
            // Then the first stream again.
            EXPECT_NEAR(levelBetween(tone, 1.2, 1.3, 440), 12000, 12000 * 0.1);
            EXPECT_LT(levelBetween(tone, 1.2, 1.3, 880), 1000);
        }
    }
}

TEST_F(ZSoundMixTest, MusicThreadPlaysItsToneAtItsOwnVolume) {
    TempDir dir;
    const std::string song = dir.file("song.mp3");
    writeFile(song, mp3File(sine(440, kRate, 1.5, 16000), 1, kRate));
    for (long volume : {100L, 50L}) {
        SCOPED_TRACE(volume);
        // The global volumes and suspension of sounds leave the music alone.
        ZSound::setGlobalVolumes(20, 20);
        ZMiscTools::playBackgroundMusic(song.c_str(), volume, false, false);
        ZSound::suspend();
        ASSERT_TRUE(ZMiscTools::isBackgroundMusicPlaying());
        ASSERT_TRUE(waitFor([] { return !ZMiscTools::isBackgroundMusicPlaying(); }, 15000));
        ZSound::resume();
        std::vector<int16_t> tone = heard(closeAndReadMix(), 1000);
        EXPECT_NEAR(tone.size(), 1.5 * kRate, 0.02 * kRate);
        EXPECT_NEAR(peakFrequency(tone, 1, kRate, 100, 2000, 5), 440, 5);
        double level = 160.0 * volume;
        EXPECT_NEAR(toneAmplitude(tone, 1, 0, 440, kRate), level, level * 0.05);
        EXPECT_GT(quietestWindow(tone), level / std::sqrt(2.0) * 0.8);
    }
}

}  // namespace
