// Samples and streams on OpenAL's null device: what OpenAL is told and what the sounds report.
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoggedMessages.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZMiscTools.h"
#include "ZSound.h"
#include "ZSysThread.h"

using namespace SoundTest;

// While set, the sound device refuses the data of every buffer: alBufferData is wrapped at link
// time (tests/CMakeLists.txt), and OpenAL is then given a format it does not know.
std::atomic<bool> g_refuseBufferData{false};

namespace {
// Every device the engine opens (with whether the test's own thread opened it) and closes, seen
// through wrappers of alcOpenDevice and alcCloseDevice.
struct DeviceCall {
    ALCdevice* device;
    bool onTestThread;
};
std::mutex g_deviceCallsLock;
std::vector<DeviceCall> g_openedDevices;
std::vector<ALCdevice*> g_closedDevices;
const std::thread::id g_testThread = std::this_thread::get_id();
}  // namespace

extern "C" {
void __real_alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size,
                         ALsizei frequency);
void __wrap_alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size,
                         ALsizei frequency) {
    __real_alBufferData(buffer, g_refuseBufferData ? 0 : format, data, size, frequency);
}
ALCdevice* __real_alcOpenDevice(const ALCchar* name);
ALCdevice* __wrap_alcOpenDevice(const ALCchar* name) {
    ALCdevice* device = __real_alcOpenDevice(name);
    std::lock_guard<std::mutex> lock(g_deviceCallsLock);
    g_openedDevices.push_back({device, std::this_thread::get_id() == g_testThread});
    return device;
}
ALCboolean __real_alcCloseDevice(ALCdevice* device);
ALCboolean __wrap_alcCloseDevice(ALCdevice* device) {
    {
        std::lock_guard<std::mutex> lock(g_deviceCallsLock);
        g_closedDevices.push_back(device);
    }
    return __real_alcCloseDevice(device);
}
}

namespace {

float gainOf(uint32_t voice) {
    float gain = -1;
    alGetSourcef(voice, AL_GAIN, &gain);
    return gain;
}

ALint stateOf(uint32_t voice) {
    ALint state = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state;
}

ALint bufferValue(uint32_t buffer, ALenum what) {
    ALint value = -1;
    alGetBufferi(buffer, what, &value);
    return value;
}

std::string toneWav(double seconds, int rate = 22050) {
    return wavFile(1, rate, 16, bytesOf(sine(440, rate, seconds, 10000)));
}

std::string toneOgg(double seconds, int channels = 1, int rate = 22050, int serial = 1234) {
    return oggFile(sine(440, rate, seconds, 10000, channels), channels, rate, 0.5f, serial);
}

bool loadWav(ZSound& sound, const std::string& file, int volume, bool loop, short voices) {
    return sound.loadSampleFromPtr(file.data(), file.size(), 0, volume, loop, voices);
}

class ZSoundTest : public ::testing::Test {
protected:
    void TearDown() override {
        ZSound::resume();
        ZSound::disableSounds(false);
        ZSound::setGlobalVolumes(100, 100);
        ZSound::cleanup();
    }
};

TEST_F(ZSoundTest, SamplesGetTheirVoicesUpToSixteen) {
    ASSERT_TRUE(ZSound::isSoundDeviceAvailable());
    const std::pair<short, long> cases[] = {{1, 1}, {3, 3}, {16, 16}, {17, 16}, {0, 0}, {-2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ZSound sound;
        // Looping: a tenth of a second can be over before the test looks on a busy machine.
        ASSERT_TRUE(loadWav(sound, toneWav(0.1), 100, true, c.first));
        EXPECT_TRUE(sound.isLoaded());
        EXPECT_FALSE(sound.isStream());
        EXPECT_EQ(sound.getVoiceCount(), c.second);
        for (long v = 0; v < ZSound::kMaxVoices; v++) {
            bool exists = sound.getVoiceName(v) != ZSound::kNoName;
            EXPECT_EQ(exists, v < c.second) << v;
            if (exists) {
                EXPECT_EQ(alIsSource(sound.getVoiceName(v)), AL_TRUE);
            }
        }
        // Without a voice the sample plays nothing, and says so.
        sound.playSample(false, false);
        EXPECT_EQ(sound.isPlaying(), c.second > 0);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_F(ZSoundTest, AnEarlierOpenALErrorFailsNoLoad) {
    ASSERT_TRUE(ZSound::isSoundDeviceAvailable());
    std::string wav = toneWav(0.1);
    std::string ogg = toneOgg(0.1);
    ZSound sample, stream;
    // Errors stay until read: each of these leaves one behind.
    alSourcePlay(0x7FFFFFF0u);
    ASSERT_TRUE(loadWav(sample, wav, 100, false, 2));
    EXPECT_TRUE(sample.isLoaded());
    EXPECT_EQ(sample.getVoiceCount(), 2);
    alSourcePlay(0x7FFFFFF0u);
    ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
    EXPECT_TRUE(stream.isLoaded());
    EXPECT_EQ(stream.getVoiceCount(), 1);
}

TEST_F(ZSoundTest, EveryFormatLoadsIntoOneBuffer) {
    TempDir dir;
    const std::string pcm = bytesOf(sine(440, 11025, 0.1, 8000));
    struct Case {
        const char* name;
        std::string file;
        ALint bits, channels, frequency, size;
    };
    const std::vector<Case> cases = {
        {"tone.wav", wavFile(1, 11025, 16, pcm), 16, 1, 11025, static_cast<ALint>(pcm.size())},
        {"tone.ogg", toneOgg(0.25, 2, 22050), 16, 2, 22050, 5513 * 4},
        {"tone.CAF",
         cafFile(cafChunk("desc", cafDescription(8000, "lpcm", 2, 2, 1, 1, 16)) +
                 cafChunk("data", cafData(pcm))),
         16, 1, 8000, static_cast<ALint>(pcm.size())},
        {"tone.aiff", aiffFile(2, 16000, 8, std::string(100, '\x10')), 8, 2, 16000, 100},
        // Floats play as 16-bit samples.
        {"float.wav", readFile(soundFixture("f32-stereo.wav")), 16, 2, 8000, 240 * 4},
        {"float.AIFC", readFile(soundFixture("fl32-stereo.aifc")), 16, 2, 8000, 240 * 4},
        // Chained streams play in the first one's layout.
        {"chained.ogg", toneOgg(0.25, 1, 22050, 1) + toneOgg(0.25, 2, 22050, 2), 16, 1, 22050,
         (5513 + 5513) * 2},
        {"chained-stereo.ogg",
         toneOgg(0.25, 2, 22050, 1) + toneOgg(0.2, 1, 22050, 2) + toneOgg(0.1, 2, 22050, 3), 16, 2,
         22050, (5513 + 4410 + 2205) * 4},
        // No data: the buffer has nothing to say but its size.
        {"empty.wav", wavFile(1, 11025, 16, ""), -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.file);
        ZSound sound;
        ASSERT_TRUE(sound.loadSample(dir.file(c.name).c_str(), 100, false, 1));
        ASSERT_TRUE(sound.isLoaded());
        uint32_t buffer = sound.getBufferName(0);
        EXPECT_EQ(bufferValue(buffer, AL_SIZE), c.size);
        if (c.size == 0) continue;
        EXPECT_EQ(bufferValue(buffer, AL_BITS), c.bits);
        EXPECT_EQ(bufferValue(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(bufferValue(buffer, AL_FREQUENCY), c.frequency);
        EXPECT_EQ(sound.getBufferName(1), ZSound::kNoName);
    }
}

TEST_F(ZSoundTest, FailedLoadsLeaveTheSoundFreedAndSayWhichFileAndWhy) {
    TempDir dir;
    writeFile(dir.file("song.mp3"), "ID3");
    writeFile(dir.file("bad.wav"), "RIFF");
    writeFile(dir.file("wav.ogg"), toneWav(0.1));
    const std::string wav = toneWav(0.1);
    struct Case {
        std::string name;
        // The whole log line of the refusal; "" for none.
        std::string line;
    };
    const std::vector<Case> cases = {
        // A missing file is the file system's to report, and the caller may try another name.
        {dir.file("missing.wav"), ""},
        {dir.file("song.mp3"), "Sound: '" + dir.file("song.mp3") +
                                   "' is named as no sound format that can be played (WAV, Ogg "
                                   "Vorbis, CAF, AIFF), ERROR"},
        {dir.file("bad.wav"),
         "Sound: '" + dir.file("bad.wav") + "' is not a RIFF WAVE file, ERROR"},
        {dir.file("wav.ogg"),
         "Sound: '" + dir.file("wav.ogg") + "' is not an Ogg Vorbis file, ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZSound sound;
        ASSERT_TRUE(loadWav(sound, wav, 100, false, 2));
        std::vector<std::string> lines =
            loggedMessages([&] { EXPECT_FALSE(sound.loadSample(c.name.c_str(), 100, false, 2)); });
        // A missing file leaves the sound as it was; a file that fails to decode frees it.
        EXPECT_EQ(sound.isLoaded(), c.line.empty());
        std::vector<std::string> soundLines;
        for (const std::string& line : lines)
            if (line.rfind("Sound: '", 0) == 0) soundLines.push_back(line);
        EXPECT_EQ(soundLines,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    // From memory there is no name to log: the reason waits for the caller.
    ZSound sound;
    EXPECT_FALSE(sound.loadSampleFromPtr(wav.data(), wav.size(), 7, 100, false, 1));
    EXPECT_FALSE(sound.loadSampleFromPtr(wav.data(), wav.size(), 1, 100, false, 1));
    EXPECT_STREQ(sound.getRefusal().text(), "is not an Ogg Vorbis file");
    EXPECT_FALSE(sound.isLoaded());
    ASSERT_TRUE(loadWav(sound, wav, 100, false, 1));
    EXPECT_FALSE(sound.getRefusal().isSet());

    ZSound stream;
    std::vector<std::string> lines =
        loggedMessages([&] { EXPECT_FALSE(stream.loadStream(dir.file("wav.ogg").c_str())); });
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Sound: '" + dir.file("wav.ogg") + "' is not an Ogg Vorbis file, ERROR"),
              lines.end());
}

TEST_F(ZSoundTest, ToolFilesThatCannotPlayAreRefusedWithTheirReason) {
    ASSERT_TRUE(haveSox()) << "the tests need sox (Debian package sox)";
    TempDir dir;
    const std::string tone = " synth 0.03 sine 440";
    auto sox = [&](const std::string& name, const std::string& options) {
        return toolFile(dir.file(name), "sox -n -r 8000 " + options + " OUT" + tone);
    };
    auto patched = [](std::string file, size_t at, const std::string& bytes) {
        return file.replace(at, bytes.size(), bytes);
    };
    const std::string wav = sox("tone.wav", "-c 1 -b 16");
    const std::string aiff = sox("tone.aiff", "-c 1 -b 16");
    const std::string caf = sox("tone.caf", "-c 1 -b 16");
    const std::string threeAiff = sox("three.aiff", "-c 3 -b 16");
    const size_t wavFormatBody = wav.find("fmt ") + 8, aiffCommonBody = aiff.find("COMM") + 8;
    const size_t aiffSoundBody = aiff.find("SSND") + 8;
    // sox cannot go back on a pipe to write the data chunk's size: it leaves the chunk with its
    // edit count alone.
    const std::string pipeCaf = toolFile(
        dir.file("pipe.caf"), "sox -n -r 8000 -c 1 -b 16 -t caf -" + tone + " | cat > OUT");
    struct Case {
        std::string name;
        std::string file;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"ulaw.wav", sox("ulaw.wav", "-c 1 -e u-law"),
         "is WAV compressed as mu-law (format 0x0007), which cannot be played"},
        {"alaw.wav", sox("alaw.wav", "-c 1 -e a-law"),
         "is WAV compressed as A-law (format 0x0006), which cannot be played"},
        {"ima.wav", sox("ima.wav", "-c 1 -e ima-adpcm"),
         "is WAV compressed as IMA ADPCM (format 0x0011), which cannot be played"},
        {"ms.wav", sox("ms.wav", "-c 1 -e ms-adpcm"),
         "is WAV compressed as Microsoft ADPCM (format 0x0002), which cannot be played"},
        {"gsm.wav", sox("gsm.wav", "-c 1 -e gsm-full-rate"),
         "is WAV compressed as GSM 6.10 (format 0x0031), which cannot be played"},
        {"mp3.wav", readFile(soundFixture("mp3.wav")),
         "is WAV compressed as MP3 (format 0x0055), which cannot be played"},
        {"three.wav", sox("three.wav", "-c 3 -b 16"), "has 3 channels (1 or 2 can be played)"},
        {"three.aiff", threeAiff, "has 3 channels (1 or 2 can be played)"},
        {"three.aifc", sox("three.aifc", "-c 3 -b 16"), "has 3 channels (1 or 2 can be played)"},
        {"three.caf", sox("three.caf", "-c 3 -b 16"), "has 3 channels (1 or 2 can be played)"},
        {"ulaw.aifc", readFile(soundFixture("ulaw.aifc")),
         "is AIFF-C compressed as 'ulaw', which cannot be played"},
        {"alaw.aifc", readFile(soundFixture("alaw.aifc")),
         "is AIFF-C compressed as 'alaw', which cannot be played"},
        {"ima4.aifc", readFile(soundFixture("ima4.aifc")),
         "is AIFF-C compressed as 'ima4', which cannot be played"},
        {"float.caf", sox("float.caf", "-c 1 -e floating-point -b 32"),
         "has floating-point CAF samples, which cannot be played"},
        {"rate0.wav", patched(wav, wavFormatBody + 4, le32(0)), "has a sample rate of 0"},
        {"rate0.aiff", patched(aiff, aiffCommonBody + 8, std::string(10, '\0')),
         "has a sample rate of 0"},
        {"cut.wav", wav.substr(0, wavFormatBody + 10), "has a WAV format chunk cut short"},
        {"cut.aiff", aiff.substr(0, aiffCommonBody + 10), "has an AIFF common chunk cut short"},
        {"cut.caf", caf.substr(0, caf.find("desc") + 12 + 20),
         "has a CAF description chunk cut short"},
        {"header.wav", wav.substr(0, 16), "is a WAV file too short to hold sound"},
        {"pipe.caf", pipeCaf, "has a CAF data chunk that holds no sample"},
        {"ssnd.aiff", patched(aiff, aiffSoundBody, be32(0x10000)),
         "has an AIFF ssnd chunk out of bounds, comment size is 0x10000"},
        {"twelve-bit-three.aiff", patched(threeAiff, aiffCommonBody + 6, be16(12)),
         "has 3 channels (1 or 2 can be played)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        writeFile(dir.file(c.name), c.file);
        ZSound sound;
        std::vector<std::string> lines = loggedMessages(
            [&] { EXPECT_FALSE(sound.loadSample(dir.file(c.name).c_str(), 100, false, 1)); });
        EXPECT_FALSE(sound.isLoaded());
        // One line, naming the file: the decoders only give their reason.
        const std::string refusal = "Sound: '" + dir.file(c.name) + "' " + c.why + ", ERROR";
        EXPECT_EQ(lines, std::vector<std::string>{refusal});
    }
}

TEST_F(ZSoundTest, StreamThreadAndSamplesSayWhyOggFilesCannotPlay) {
    TempDir dir;
    const std::string mono = toneOgg(0.1, 1, 22050, 1);
    // A byte changed in a page of sound in the middle: the page fails its checksum. Noise fills
    // pages faster than a tone.
    std::vector<int16_t> noise(4 * 22050);
    uint32_t seed = 1;
    for (int16_t& sample : noise) {
        seed = seed * 1103515245u + 12345u;
        sample = static_cast<int16_t>((seed >> 16) % 16001) - 8000;
    }
    std::vector<std::string> pages;
    size_t headerPages = 0;
    ASSERT_TRUE(
        oggPages(noise, 1, 22050, 0.5f, 1, [&](const std::string& page, int64_t, bool header) {
            pages.push_back(page);
            if (header) headerPages++;
        }));
    ASSERT_GE(pages.size(), headerPages + 3);
    std::string& middle = pages[(headerPages + pages.size()) / 2];
    middle[middle.size() - 10] ^= 0x55;
    std::string damaged;
    for (const std::string& page : pages) damaged += page;
    // A chain whose second stream lost its page of setup headers to a changed byte.
    std::string damagedChain = mono;
    int headerPage = 0;
    ASSERT_TRUE(oggPages(sine(440, 22050, 0.1, 8000), 1, 22050, 0.5f, 2,
                         [&](const std::string& page, int64_t, bool header) {
                             std::string copy = page;
                             if (header && headerPage++ == 1) copy[copy.size() / 2] ^= 0x55;
                             damagedChain += copy;
                         }));
    struct Case {
        std::string name;
        std::string file;
        std::string reason;
        // A stream meets damage in the middle only as it plays.
        bool streamLoads;
    };
    const std::vector<Case> cases = {
        {"opus-opusenc.ogg", readFile(soundFixture("opus-opusenc.ogg")),
         "is Ogg Opus, which cannot be played", false},
        {"opus-ffmpeg.ogg", readFile(soundFixture("opus-ffmpeg.ogg")),
         "is Ogg Opus, which cannot be played", false},
        {"speex-ffmpeg.ogg", readFile(soundFixture("speex-ffmpeg.ogg")),
         "has no Vorbis stream (it holds Speex)", false},
        {"flac-ffmpeg.ogg", readFile(soundFixture("flac-ffmpeg.ogg")),
         "has no Vorbis stream (it holds FLAC)", false},
        {"theora-ffmpeg.ogg", readFile(soundFixture("theora-ffmpeg.ogg")),
         "has no Vorbis stream (it holds Theora)", false},
        {"six.ogg", oggFile(sine(440, 22050, 0.1, 8000, 6), 6, 22050),
         "has 6 channels (1 or 2 can be played)", false},
        {"chained-three.ogg", mono + oggFile(sine(440, 22050, 0.1, 8000, 3), 3, 22050, 0.5f, 2),
         "has 3 channels in chained stream 2 (1 or 2 can be played)", false},
        {"chained-rates.ogg", mono + toneOgg(0.1, 1, 22050, 2) + toneOgg(0.1, 2, 44100, 3),
         "changes its sample rate from 22050 Hz to 44100 Hz in chained stream 3, which cannot be "
         "played",
         false},
        {"chained-opus.ogg", mono + readFile(soundFixture("opus-ffmpeg.ogg")),
         "has a chained stream of Opus instead of Vorbis", false},
        {"cut.ogg", mono.substr(0, 100), "has damaged or incomplete Ogg Vorbis headers", false},
        {"chained-damaged.ogg", damagedChain, "has damaged Ogg Vorbis headers in chained stream 2",
         false},
        {"damaged.ogg", damaged, "has damaged Ogg Vorbis data", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), 50u);
        const std::string path = dir.file(c.name);
        writeFile(path, c.file);
        const std::string line = "Sound: '" + path + "' " + c.reason + ", ERROR";
        auto refusals = [](const std::vector<std::string>& lines) {
            std::vector<std::string> found;
            for (const std::string& l : lines)
                if (l.rfind("Sound: '", 0) == 0) found.push_back(l);
            return found;
        };
        ZSound sample;
        std::vector<std::string> lines =
            loggedMessages([&] { EXPECT_FALSE(sample.loadSample(path.c_str(), 100, false, 1)); });
        EXPECT_EQ(refusals(lines), std::vector<std::string>{line});
        EXPECT_FALSE(sample.isLoaded());

        ZSound stream;
        lines = loggedMessages([&] { EXPECT_EQ(stream.loadStream(path.c_str()), c.streamLoads); });
        EXPECT_EQ(refusals(lines),
                  c.streamLoads ? std::vector<std::string>{} : std::vector<std::string>{line});
        EXPECT_EQ(stream.isLoaded(), c.streamLoads);
    }
}

TEST_F(ZSoundTest, ASampleTheSoundDeviceRefusesIsNoLoadedSound) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"tone.wav", toneWav(0.1), "16-bit mono sound of 4410 bytes at 22050 Hz"},
        {"tone.ogg", toneOgg(0.1, 2, 11025), "16-bit stereo sound of 4412 bytes at 11025 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeFile(path, c.file);
        ZSound sound;
        g_refuseBufferData = true;
        std::vector<std::string> lines =
            loggedMessages([&] { EXPECT_FALSE(sound.loadSample(path.c_str(), 100, false, 2)); });
        g_refuseBufferData = false;
        const std::string line =
            "Sound: '" + path + "' was refused by the sound device as " + c.offered + ", ERROR";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        EXPECT_FALSE(sound.isLoaded());
        EXPECT_EQ(sound.getVoiceCount(), 0);
        EXPECT_EQ(sound.getBufferName(0), ZSound::kNoName);
        // The same file on a device that takes it.
        ASSERT_TRUE(sound.loadSample(path.c_str(), 100, false, 2));
        EXPECT_GT(bufferValue(sound.getBufferName(0), AL_SIZE), 0);
    }
}

TEST_F(ZSoundTest, GainIsTheVolumeTimesItsGlobalVolume) {
    ZSound::setGlobalVolumes(30, 80);
    ZSound sample;
    ASSERT_TRUE(loadWav(sample, toneWav(0.5), 50, false, 2));
    // At load the volume alone counts.
    EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(1)), 0.5f);
    sample.playSample(false, false);
    EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(0)), 0.4f);
    EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(1)), 0.4f);

    ZSound stream;
    std::string ogg = toneOgg(0.5);
    ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
    stream.setVolume(50);
    EXPECT_FLOAT_EQ(gainOf(stream.getVoiceName(0)), 0.15f);

    const std::pair<long, float> volumes[] = {{150, 1.0f}, {-5, 0.0f}, {100, 0.8f}, {7, 0.05f}};
    for (const auto& v : volumes) {
        sample.setVolume(v.first);
        EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(0)), v.second) << v.first;
        EXPECT_EQ(sample.getVolume(), v.first);
    }
    ZSound::setGlobalVolumes(100, 100);
    sample.setVolume(150);
    EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(1)), 1.0f);
    ZSound::setGlobalVolumes(-100, 100);
    EXPECT_FLOAT_EQ(gainOf(stream.getVoiceName(0)), 0.0f);
    EXPECT_FLOAT_EQ(gainOf(sample.getVoiceName(0)), 1.0f);
    EXPECT_FLOAT_EQ(ZSound::volumeToGain(250), 1.0f);
    EXPECT_FLOAT_EQ(ZSound::volumeToGain(-3), 0.0f);
}

TEST_F(ZSoundTest, SamplesTakeFreeVoicesThenRestartTheFirst) {
    ZSound sound;
    ASSERT_TRUE(loadWav(sound, toneWav(3), 100, true, 2));
    uint32_t first = sound.getVoiceName(0), second = sound.getVoiceName(1);
    sound.playSample(true, false);
    EXPECT_EQ(stateOf(first), AL_PLAYING);
    EXPECT_EQ(stateOf(second), AL_INITIAL);
    ALint looping = -1;
    alGetSourcei(first, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);

    // The load's loop flag when not overridden.
    sound.playSample(false, false);
    EXPECT_EQ(stateOf(second), AL_PLAYING);
    alGetSourcei(second, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);

    float before = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            alGetSourcef(first, AL_SEC_OFFSET, &before);
            return before > 0.05f;
        },
        5000));
    sound.playSample(false, false);
    float after = 1;
    alGetSourcef(first, AL_SEC_OFFSET, &after);
    EXPECT_LT(after, before);
    EXPECT_EQ(stateOf(first), AL_PLAYING);

    sound.stopSample();
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_EQ(stateOf(first), AL_STOPPED);
    EXPECT_EQ(stateOf(second), AL_STOPPED);
}

TEST_F(ZSoundTest, PitchReachesEveryVoice) {
    ZSound sound;
    sound.setPitch(1.5f);
    ASSERT_TRUE(loadWav(sound, toneWav(0.1), 100, false, 2));
    float pitch = 0;
    // Stored before the load, applied once set on a loaded sound.
    alGetSourcef(sound.getVoiceName(1), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.0f);
    sound.setPitch(2.0f);
    alGetSourcef(sound.getVoiceName(1), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 2.0f);
    ASSERT_TRUE(loadWav(sound, toneWav(0.1), 100, false, 2));
    alGetSourcef(sound.getVoiceName(0), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 2.0f);
    sound.setPitch(1.0f);
    alGetSourcef(sound.getVoiceName(0), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.0f);
}

TEST_F(ZSoundTest, SuspendPausesWhatPlaysAndResumeUndoesExactlyThat) {
    ZSound playing, pausedByGame, idle;
    // Looping, so that nothing ends on its own while the test looks.
    ASSERT_TRUE(loadWav(playing, toneWav(3), 100, true, 2));
    ASSERT_TRUE(loadWav(pausedByGame, toneWav(3), 100, true, 1));
    ASSERT_TRUE(loadWav(idle, toneWav(3), 100, true, 1));
    playing.playSample(false, false);
    playing.playSample(false, false);
    pausedByGame.playSample(false, false);
    pausedByGame.pause(true);
    EXPECT_TRUE(pausedByGame.isPaused());
    EXPECT_EQ(stateOf(pausedByGame.getVoiceName(0)), AL_PAUSED);

    ZSound::suspend();
    EXPECT_FALSE(playing.isPlaying());
    EXPECT_EQ(stateOf(playing.getVoiceName(0)), AL_PAUSED);
    EXPECT_EQ(stateOf(playing.getVoiceName(1)), AL_PAUSED);
    // While suspended nothing starts, stops or unpauses.
    idle.playSample(false, false);
    EXPECT_EQ(stateOf(idle.getVoiceName(0)), AL_INITIAL);
    pausedByGame.pause(false);
    playing.stopSample();
    EXPECT_EQ(stateOf(playing.getVoiceName(0)), AL_PAUSED);

    ZSound::resume();
    EXPECT_TRUE(playing.isPlaying());
    EXPECT_EQ(stateOf(playing.getVoiceName(1)), AL_PLAYING);
    EXPECT_TRUE(pausedByGame.isPaused());
    EXPECT_EQ(stateOf(pausedByGame.getVoiceName(0)), AL_PAUSED);
    EXPECT_EQ(stateOf(idle.getVoiceName(0)), AL_INITIAL);
    pausedByGame.pause(false);
    EXPECT_TRUE(pausedByGame.isPlaying());
}

TEST_F(ZSoundTest, DisabledSamplesDoNotPlay) {
    ZSound sound;
    // Looping, so that it still plays when the test looks.
    ASSERT_TRUE(loadWav(sound, toneWav(1), 100, true, 1));
    ZSound::disableSounds(true);
    sound.playSample(false, false);
    EXPECT_FALSE(sound.isPlaying());
    ZSound::disableSounds(false);
    sound.playSample(false, false);
    EXPECT_TRUE(sound.isPlaying());
}

// A custom stream's producer: a fixed number of bytes of a constant, counted.
struct Producer {
    std::atomic<long> left{0};
    std::atomic<int> starts{0};
    std::atomic<int> reads{0};
    long total = 0;

    static void start(void* user) {
        Producer* self = static_cast<Producer*>(user);
        self->starts++;
        self->left = self->total;
    }
    static unsigned long read(void* user, unsigned char* buffer, unsigned long bytes) {
        Producer* self = static_cast<Producer*>(user);
        self->reads++;
        long n = std::min<long>(static_cast<long>(bytes), self->left.load());
        memset(buffer, 0x90, static_cast<size_t>(n));
        self->left -= n;
        return static_cast<unsigned long>(n);
    }
};

TEST_F(ZSoundTest, StreamThreadPlaysAStreamToItsEndAndMovesItBack) {
    ZSound stream;
    // Two seconds: more than the two packets that a start produces.
    std::string ogg = toneOgg(2);
    ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
    EXPECT_TRUE(stream.isStream());
    EXPECT_EQ(stream.getVoiceCount(), 1);
    EXPECT_FALSE(stream.isPlaying());

    // The mixer held while the test looks at a stream it just started: on a busy machine the
    // stream could have played out before.
    ASSERT_TRUE(holdMixing(true));
    stream.playStream(false);
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_TRUE(stream.isStreamPlaying());
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 1);
    ASSERT_TRUE(holdMixing(false));
    ASSERT_TRUE(waitFor([&] { return !stream.isPlaying(); }, 10000));
    EXPECT_FALSE(stream.isStreamPlaying());
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
    EXPECT_NEAR(stream.getStreamTime(), 2, 0.01);
    EXPECT_FALSE(stream.hasStreamLooped());
    ALint queued = -1;
    alGetSourcei(stream.getVoiceName(0), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);

    // Stopped streams start over: the start produces two packets (1.49 s), and while the mixer
    // is held no buffer comes back for the stream thread to fill.
    ASSERT_TRUE(holdMixing(true));
    stream.playStream(false);
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_LT(stream.getStreamTime(), 1.6);
    stream.stopStream();
    EXPECT_FALSE(stream.isPlaying());
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
    EXPECT_TRUE(holdMixing(false));
}

// With the mixer held: waits until the stream thread has refilled every buffer the voice had
// played and is through with its turn, after which it leaves the stream alone. Whether it got
// there.
bool streamThreadCaughtUp(ZSound& stream) {
    bool refilled = waitFor(
        [&] {
            ALint played = -1;
            alGetSourcei(stream.getVoiceName(0), AL_BUFFERS_PROCESSED, &played);
            return played == 0;
        },
        10000);
    // Takes the stream lock, which a turn under way holds.
    ZSound::getPlayingStreamCount();
    return refilled;
}

TEST_F(ZSoundTest, StreamThreadLoopsALoopingStream) {
    struct Case {
        double seconds;
        int channels, rate;
    };
    // Shorter than one packet, and more than six.
    for (const Case& c : {Case{0.2, 1, 22050}, Case{1.2, 2, 44100}}) {
        SCOPED_TRACE(c.seconds);
        ZSound stream;
        std::string ogg = toneOgg(c.seconds, c.channels, c.rate);
        ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
        stream.playStream(true);
        ASSERT_TRUE(waitFor([&] { return stream.hasStreamLooped(); }, 10000));
        // The short one wraps at every packet: with the mixer held and the stream thread through
        // with what it played, nothing wraps again, and a read clears what came since the last.
        ASSERT_TRUE(holdMixing(true));
        ASSERT_TRUE(streamThreadCaughtUp(stream));
        stream.hasStreamLooped();
        EXPECT_FALSE(stream.hasStreamLooped());
        EXPECT_TRUE(stream.isPlaying());
        stream.stopStream();
        // The time restarted at the wrap.
        EXPECT_LT(stream.getStreamTime(), c.seconds);
        EXPECT_TRUE(holdMixing(false));
    }
}

TEST_F(ZSoundTest, StreamThreadPlaysAChainedStreamWholeInItsFirstLayout) {
    struct Case {
        const char* what;
        std::string file;
        long format;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"mono, then stereo", toneOgg(0.6, 1, 22050, 1) + toneOgg(0.5, 2, 22050, 2),
         AL_FORMAT_MONO16, 1.1},
        {"stereo, then mono, then stereo",
         toneOgg(0.5, 2, 22050, 1) + toneOgg(0.6, 1, 22050, 2) + toneOgg(0.3, 2, 22050, 3),
         AL_FORMAT_STEREO16, 1.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZSound stream;
        ASSERT_TRUE(stream.loadStreamFromPtr(c.file.data(), c.file.size()));
        EXPECT_EQ(stream.getFormat(), c.format);
        EXPECT_EQ(stream.getRate(), 22050);
        stream.playStream(false);
        ASSERT_TRUE(waitFor([&] { return !stream.isPlaying(); }, 10000));
        // Every stream of the chain, each frame counted once in the first one's layout.
        EXPECT_NEAR(stream.getStreamTime(), c.seconds, 0.01);
        for (long b = 0; b < 2; b++) {
            EXPECT_EQ(bufferValue(stream.getBufferName(b), AL_CHANNELS),
                      c.format == AL_FORMAT_MONO16 ? 1 : 2);
        }

        // A loop starts over at the first stream, time and all.
        stream.playStream(true);
        ASSERT_TRUE(waitFor([&] { return stream.hasStreamLooped(); }, 10000));
        EXPECT_LT(stream.getStreamTime(), c.seconds);
        EXPECT_TRUE(stream.isPlaying());
        stream.stopStream();
    }
}

TEST_F(ZSoundTest, StreamThreadFeedsACustomStreamFromItsCallback) {
    const std::pair<long, long> formats[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.first * 100 + f.second);
        Producer producer;
        long frame = f.first * f.second / 8;
        // A quarter of a second at 8000 frames per second, in packets of 1000 frames.
        producer.total = 2000 * frame;
        ZSound stream;
        ASSERT_TRUE(stream.initStream(f.first, f.second, 8000, Producer::start, Producer::read,
                                      &producer, 1000 * frame));
        stream.playStream(false);
        EXPECT_EQ(producer.starts, 1);
        ASSERT_TRUE(waitFor([&] { return !stream.isPlaying(); }, 10000));
        EXPECT_EQ(producer.left, 0);
        EXPECT_GE(producer.reads, 3);
        // Bytes per frame are channels x bits / 8.
        EXPECT_NEAR(stream.getStreamTime(), 0.25, 1e-9);
    }
}

// A custom stream without end whose first read on the stream thread waits until the test opens
// the gate: it holds the stream thread up, stream lock and all, for as long as the test needs.
struct Blocker {
    std::mutex lock;
    std::condition_variable opened;
    const std::thread::id starter = std::this_thread::get_id();
    std::atomic<bool> waiting{false};
    bool open = false;

    static unsigned long read(void* user, unsigned char* buffer, unsigned long bytes) {
        Blocker* self = static_cast<Blocker*>(user);
        // The start's packets are produced on the thread that plays the stream.
        if (std::this_thread::get_id() != self->starter) {
            std::unique_lock<std::mutex> hold(self->lock);
            self->waiting = !self->open;
            self->opened.wait(hold, [self] { return self->open; });
            self->waiting = false;
        }
        memset(buffer, 0x90, bytes);
        return bytes;
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }
};

// Opens the gate when the test leaves, however it leaves: the streams' clean-up waits for the
// stream thread's lock.
struct BlockerRelease {
    Blocker& blocker;
    ~BlockerRelease() { blocker.release(); }
};

// On a busy machine the stream thread can be held up for longer than the queued packets last, and
// then find in one turn that the voice ran dry, produce the last packet and meet the end of the
// data: that packet still has to play.
TEST_F(ZSoundTest, StreamThreadPlaysTheLastPacketsOfAVoiceThatRanDryWhileItWasHeldUp) {
    Blocker blocker;
    Producer producer;
    // Three packets of a tenth of a second: two queued by the start, the last by the stream thread.
    producer.total = 3 * 1600;
    ZSound holder, target;
    BlockerRelease release{blocker};
    ASSERT_TRUE(holder.initStream(1, 16, 8000, nullptr, Blocker::read, &blocker, 1600));
    ASSERT_TRUE(target.initStream(1, 16, 8000, Producer::start, Producer::read, &producer, 1600));
    const uint32_t voice = target.getVoiceName(0);
    auto sourceValue = [voice](ALenum what) {
        ALint value = -1;
        alGetSourcei(voice, what, &value);
        return value;
    };
    // With the mixer held the target's voice stays at its start. The holder's voice, stopped,
    // counts its buffers as played: the stream thread refills it, and blocks in its read.
    ASSERT_TRUE(holdMixing(true));
    holder.playStream(false);
    target.playStream(false);
    alSourceStop(holder.getVoiceName(0));
    ASSERT_TRUE(waitFor([&] { return blocker.waiting.load(); }, 10000));
    EXPECT_EQ(sourceValue(AL_BUFFERS_PROCESSED), 0);
    ASSERT_TRUE(holdMixing(false));
    // A stopped voice counts every buffer it holds as played.
    ASSERT_TRUE(waitFor(
        [&] {
            return sourceValue(AL_SOURCE_STATE) == AL_STOPPED &&
                   sourceValue(AL_BUFFERS_PROCESSED) == 2;
        },
        10000));
    EXPECT_EQ(producer.left, 1600);

    // Held, so that the last packet cannot play out before the test looks.
    ASSERT_TRUE(holdMixing(true));
    blocker.release();
    // Takes the stream lock, which the stream thread holds until its turn is over.
    ZSound::getPlayingStreamCount();
    EXPECT_EQ(producer.left, 0);
    EXPECT_NEAR(target.getStreamTime(), 0.3, 1e-9);
    EXPECT_TRUE(target.isStreamPlaying()) << "halted with its last packet unplayed";
    EXPECT_EQ(sourceValue(AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(sourceValue(AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceValue(AL_BUFFERS_PROCESSED), 0);

    ASSERT_TRUE(holdMixing(false));
    ASSERT_TRUE(waitFor([&] { return !target.isStreamPlaying(); }, 10000));
    EXPECT_EQ(sourceValue(AL_BUFFERS_QUEUED), 0);
    EXPECT_TRUE(holder.isStreamPlaying());
}

TEST_F(ZSoundTest, InitStreamRefusesWhatItCannotPlay) {
    Producer producer;
    ZSound stream;
    EXPECT_FALSE(stream.initStream(1, 16, 8000, nullptr, nullptr, &producer, 1024));
    EXPECT_FALSE(stream.initStream(1, 16, 8000, nullptr, Producer::read, &producer, 0));
    EXPECT_FALSE(stream.initStream(1, 16, 8000, nullptr, Producer::read, &producer, -4));
    EXPECT_FALSE(stream.initStream(3, 16, 8000, nullptr, Producer::read, &producer, 1024));
    EXPECT_FALSE(stream.initStream(1, 24, 8000, nullptr, Producer::read, &producer, 1024));
    EXPECT_FALSE(stream.initStream(1, 16, 0, nullptr, Producer::read, &producer, 1024));
    EXPECT_FALSE(stream.isLoaded());
    // Packets hold whole frames.
    EXPECT_TRUE(stream.initStream(2, 16, 8000, nullptr, Producer::read, &producer, 1027));
    EXPECT_EQ(stream.getPacketSize(), 1024);
    std::string wav = toneWav(0.1);
    EXPECT_FALSE(stream.loadStreamFromPtr(wav.data(), wav.size()));
    EXPECT_FALSE(stream.isLoaded());
}

TEST_F(ZSoundTest, StreamThreadLeavesPausedStreamsAlone) {
    ZSound stream;
    std::string ogg = toneOgg(3);
    ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
    // Held while it starts and pauses, so that it is still playing when paused.
    ASSERT_TRUE(holdMixing(true));
    stream.playStream(false);
    stream.pause(true);
    ASSERT_TRUE(holdMixing(false));
    EXPECT_FALSE(stream.isPlaying());
    EXPECT_TRUE(stream.isStreamPlaying());
    double time = stream.getStreamTime();
    // Paused streams do not start over either.
    stream.playStream(false);
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 1);
    // Once another stream has been refilled, the stream thread has walked the list since; with
    // its lock taken after that, the walk is over.
    ZSound other;
    ASSERT_TRUE(other.loadStreamFromPtr(ogg.data(), ogg.size()));
    other.playStream(false);
    const double started = other.getStreamTime();
    ASSERT_TRUE(waitFor([&] { return other.getStreamTime() > started; }, 5000));
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 2);
    EXPECT_EQ(stream.getStreamTime(), time);
    EXPECT_EQ(stateOf(stream.getVoiceName(0)), AL_PAUSED);
    stream.pause(false);
    EXPECT_TRUE(stream.isPlaying());
    ASSERT_TRUE(waitFor([&] { return stream.getStreamTime() > time; }, 5000));
}

TEST_F(ZSoundTest, StreamThreadSuspendAndResumeStreams) {
    ZSound stream;
    std::string ogg = toneOgg(2);
    ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
    // The mixer held throughout: a voice that ran dry while the stream thread waited its turn
    // would be stopped, not paused.
    ASSERT_TRUE(holdMixing(true));
    stream.playStream(true);
    ZSound::suspend();
    EXPECT_FALSE(stream.isPlaying());
    EXPECT_EQ(stateOf(stream.getVoiceName(0)), AL_PAUSED);
    // A stream that suspension holds is neither stopped nor linked again.
    stream.stopStream();
    stream.playStream(false);
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 1);
    EXPECT_TRUE(stream.isStreamPlaying());
    ZSound::resume();
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_EQ(stateOf(stream.getVoiceName(0)), AL_PLAYING);
    stream.stopStream();
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
    EXPECT_TRUE(holdMixing(false));
}

TEST_F(ZSoundTest, StreamThreadFreeingAStreamStopsItEvenWhileSuspended) {
    std::string ogg = toneOgg(2);
    std::string wav = toneWav(0.1);
    {
        auto stream = std::make_unique<ZSound>();
        ASSERT_TRUE(stream->loadStreamFromPtr(ogg.data(), ogg.size()));
        stream->playStream(false);
        ZSound::suspend();
        stream.reset();
        EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
        ZSound::resume();
    }
    {
        // Loading something else into it frees it too.
        ZSound stream;
        ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
        stream.playStream(false);
        ZSound::suspend();
        ASSERT_TRUE(loadWav(stream, wav, 100, false, 1));
        EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
        EXPECT_FALSE(stream.isStream());
        ZSound::resume();
    }
    {
        // What a closing video calls.
        ZSound stream;
        ASSERT_TRUE(stream.loadStreamFromPtr(ogg.data(), ogg.size()));
        stream.playStream(false);
        ZSound::suspend();
        stream.haltStream();
        EXPECT_EQ(ZSound::getPlayingStreamCount(), 0);
        EXPECT_FALSE(stream.isStreamPlaying());
        ZSound::resume();
        EXPECT_FALSE(stream.isPlaying());
    }
}

TEST_F(ZSoundTest, StreamThreadManyStreamsAtOnce) {
    std::string ogg = toneOgg(1.5);
    std::vector<std::unique_ptr<ZSound>> streams;
    for (int i = 0; i < 6; i++) {
        streams.push_back(std::make_unique<ZSound>());
        ASSERT_TRUE(streams.back()->loadStreamFromPtr(ogg.data(), ogg.size()));
    }
    // Started with the mixer held: the first could otherwise end before the last starts.
    ASSERT_TRUE(holdMixing(true));
    for (int i = 0; i < 6; i++) streams[i]->playStream(i % 2 == 0);
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 6);
    ASSERT_TRUE(holdMixing(false));
    // The non-looping ones end; the others keep going while the main thread changes volumes.
    ASSERT_TRUE(waitFor(
        [&] {
            ZSound::setGlobalVolumes(50, 100);
            for (auto& s : streams) s->setVolume(80);
            return ZSound::getPlayingStreamCount() == 3;
        },
        15000));
    for (int i = 0; i < 6; i++) EXPECT_EQ(streams[i]->isPlaying(), i % 2 == 0) << i;
    streams.erase(streams.begin());
    EXPECT_EQ(ZSound::getPlayingStreamCount(), 2);
}

TEST_F(ZSoundTest, CleanupFreesEverySoundAndOpenAlOpensAgain) {
    auto sample = std::make_unique<ZSound>();
    auto stream = std::make_unique<ZSound>();
    ASSERT_TRUE(loadWav(*sample, toneWav(1), 100, false, 2));
    std::string ogg = toneOgg(1);
    ASSERT_TRUE(stream->loadStreamFromPtr(ogg.data(), ogg.size()));
    stream->playStream(true);
    std::vector<std::string> lines = loggedMessages([] { ZSound::cleanup(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sound: OpenAL released"), lines.end());
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_FALSE(stream->isLoaded());
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_EQ(sample->getVoiceCount(), 0);
    // The objects outlive the cleanup.
    stream.reset();

    lines = loggedMessages([&] {
        ZSound again;
        EXPECT_TRUE(loadWav(again, toneWav(0.1), 100, false, 1));
        EXPECT_TRUE(again.isLoaded());
    });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sound: OpenAL initialized"), lines.end());
    sample.reset();
}

// The devices opened and closed while the body ran.
struct DeviceCalls {
    std::vector<DeviceCall> opened;
    std::vector<ALCdevice*> closed;
};

DeviceCalls deviceCalls(const std::function<void()>& body) {
    {
        std::lock_guard<std::mutex> lock(g_deviceCallsLock);
        g_openedDevices.clear();
        g_closedDevices.clear();
    }
    body();
    std::lock_guard<std::mutex> lock(g_deviceCallsLock);
    return {g_openedDevices, g_closedDevices};
}

ALCdevice* currentDevice() {
    ALCcontext* context = alcGetCurrentContext();
    return context ? alcGetContextsDevice(context) : nullptr;
}

// The device opened ahead (on a thread of its own, while the game's window opens) is the very one
// the first sound plays on, and the cleanup closes it; one that no sound took is closed by the
// cleanup, and the next sound opens its own.
TEST_F(ZSoundTest, ADeviceOpenedAheadServesTheFirstSoundOrIsClosedUnused) {
    ZSound::cleanup();
    ALCdevice* played = nullptr;
    DeviceCalls calls = deviceCalls([&] {
        ZSound::openDeviceAhead();
        ZSound::openDeviceAhead();
        ZSound sound;
        EXPECT_TRUE(ZSound::isSoundDeviceAvailable());
        EXPECT_TRUE(loadWav(sound, toneWav(0.1), 100, false, 1));
        EXPECT_TRUE(sound.isLoaded());
        played = currentDevice();
    });
    ASSERT_EQ(calls.opened.size(), 1u) << "one device, opened ahead once";
    EXPECT_FALSE(calls.opened[0].onTestThread) << "the sound opened a device of its own";
    EXPECT_NE(played, nullptr);
    EXPECT_EQ(played, calls.opened[0].device);
    EXPECT_TRUE(calls.closed.empty());
    calls = deviceCalls([] { ZSound::cleanup(); });
    EXPECT_TRUE(calls.opened.empty());
    EXPECT_EQ(calls.closed, std::vector<ALCdevice*>{played});

    // Opened ahead, then no sound before the cleanup.
    calls = deviceCalls([] {
        ZSound::openDeviceAhead();
        ZSound::cleanup();
    });
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_FALSE(calls.opened[0].onTestThread);
    EXPECT_NE(calls.opened[0].device, nullptr);
    EXPECT_EQ(calls.closed, std::vector<ALCdevice*>{calls.opened[0].device}) << "left open";
    EXPECT_EQ(currentDevice(), nullptr);

    calls = deviceCalls([&] {
        ZSound again;
        EXPECT_TRUE(loadWav(again, toneWav(0.1), 100, false, 1));
        EXPECT_TRUE(again.isLoaded());
        played = currentDevice();
    });
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_TRUE(calls.opened[0].onTestThread);
    EXPECT_NE(played, nullptr);
    EXPECT_EQ(played, calls.opened[0].device);
    EXPECT_TRUE(calls.closed.empty());
}

TEST_F(ZSoundTest, FactoryMakesSounds) {
    ZSound_register();
    ZSoundBase* made = ZCore::createZSound();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<ZSound*>(made), nullptr);
    delete made;
    ZCore::registerNewZSound(nullptr);
}

// The checks of a process without a sound device; the number that failed.
int runWithoutDevice() {
    setenv("ALSOFT_DRIVERS", "no-such-device", 1);
    std::string wav = toneWav(0.1);
    std::string ogg = toneOgg(0.1);
    TempDir dir;
    writeFile(dir.file("song.mp3"), mp3File(sine(440, 22050, 0.5, 8000), 1, 22050));
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (ok) return;
        fprintf(stderr, "failed: %s\n", what);
        failures++;
    };
    std::vector<std::string> lines = loggedMessages([&] {
        ZSound sample;
        ZSound stream;
        check(!ZSound::isSoundDeviceAvailable(), "no device");
        check(loadWav(sample, wav, 100, false, 4), "a sample loads");
        check(!sample.isLoaded(), "silently");
        sample.playSample(false, false);
        check(!sample.isPlaying(), "and does not play");
        check(!loadWav(sample, "RIFF", 100, false, 1), "a bad file still fails");
        check(!stream.loadStreamFromPtr(ogg.data(), ogg.size()), "a stream fails");
        Producer producer;
        check(!stream.initStream(1, 16, 8000, nullptr, Producer::read, &producer, 64),
              "a custom stream fails");
        stream.playStream(true);
        check(!stream.isPlaying(), "nothing plays");
        ZSound::setGlobalVolumes(50, 50);
        ZSound::suspend();
        ZSound::resume();
        ZMiscTools::playBackgroundMusic(dir.file("song.mp3").c_str(), 100, true, false);
        check(!ZMiscTools::isBackgroundMusicPlaying(), "no music");
        ZSound::cleanup();
        ZSound after;
        check(!ZSound::isSoundDeviceAvailable(), "still no device");
    });
    const char* error = "Sound: couldn't open a sound device, playing without sound, ERROR";
    check(std::count(lines.begin(), lines.end(), error) == 1, "logged once");
    return failures;
}

// In a process of its own: OpenAL reads its configuration once per process.
TEST(ZSoundWithoutDeviceTest, EverySoundCallDoesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(runWithoutDevice()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
