// The video player without a display: header parsing, playback on a clock the test moves,
// loops, seeks, alpha pairing and the sound track on OpenAL's null device. Every open video runs
// a decode thread.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "PixelWords.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "VideoFileSupport.h"
#include "VideoTestSupport.h"
#include "ZSound.h"
#include "ZVideo.h"

using VideoFile::Layout;
using VideoTest::inFrame;
using VideoTest::ManualClock;
using VideoTest::showFrameAt;
using VideoTest::shownPixel;

namespace {

bool near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int k = 0; k < 3; k++)
        if (std::abs(static_cast<int>(channel(actual, k)) -
                     static_cast<int>(channel(expected, k))) > tolerance)
            return false;
    return true;
}

::testing::AssertionResult pixelNear(uint32_t actual, uint32_t expected, int tolerance = 8) {
    if (near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describePixel(actual) << " is not within " << tolerance
                                         << " of " << describePixel(expected);
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// The comment header of the Theora stream made unreadable on a page whose checksum still holds.
std::string withBadTheoraComment(std::string data) {
    size_t at = data.find("\x81theora");
    if (at == std::string::npos) return data;
    // The vendor string's length (little-endian, after the 7-byte packet type) becomes huge.
    data[at + 7] = data[at + 8] = data[at + 9] = static_cast<char>(0xFF);
    data[at + 10] = 0x7F;
    size_t page = data.rfind("OggS", at);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&data[page]);
    long segments = bytes[26];
    long body = 0;
    for (long i = 0; i < segments; i++) body += bytes[27 + i];
    ogg_page og;
    og.header = bytes;
    og.header_len = 27 + segments;
    og.body = bytes + og.header_len;
    og.body_len = body;
    ogg_page_checksum_set(&og);
    return data;
}

// A stream on the null device that keeps, in order, what the video hands it to play.
class TappedSound : public ZSound {
public:
    ~TappedSound() override { haltStream(); }

    bool initStream(long channels, long bits, long rate, ZSoundStreamStartCallback start,
                    ZSoundStreamReadCallback read, void* user, long packetBytes) override {
        m_start = start;
        m_read = read;
        m_user = user;
        return ZSound::initStream(channels, bits, rate, start ? restart : nullptr, tap, this,
                                  packetBytes);
    }

    std::vector<int16_t> handed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pcm;
    }

private:
    static void restart(void* user) {
        TappedSound* self = static_cast<TappedSound*>(user);
        self->m_start(self->m_user);
    }
    static unsigned long tap(void* user, unsigned char* buffer, unsigned long bytes) {
        TappedSound* self = static_cast<TappedSound*>(user);
        unsigned long written = self->m_read(self->m_user, buffer, bytes);
        std::vector<int16_t> samples = SoundTest::samplesOf(buffer, std::min(written, bytes));
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_pcm.insert(self->m_pcm.end(), samples.begin(), samples.end());
        return written;
    }

    ZSoundStreamStartCallback m_start = nullptr;
    ZSoundStreamReadCallback m_read = nullptr;
    void* m_user = nullptr;
    std::mutex m_mutex;
    std::vector<int16_t> m_pcm;
};

// A stream without a device: nothing pulls the sound track but the test.
class PulledSound : public ZSoundBase {
public:
    bool loadSample(const char*, int, bool, short) override { return false; }
    void playStream(bool) override {
        m_started = true;
        if (m_start) m_start(m_user);
    }
    void stopStream() override {}
    bool initStream(long, long, long, ZSoundStreamStartCallback start,
                    ZSoundStreamReadCallback read, void* user, long) override {
        m_start = start;
        m_read = read;
        m_user = user;
        return true;
    }
    void pause(bool) override {}
    void haltStream() override {}

    // values 16-bit values of the track; written says how many bytes of them the video had.
    std::vector<int16_t> pull(size_t values, unsigned long& written) {
        std::vector<unsigned char> bytes(values * 2);
        written = m_read(m_user, bytes.data(), static_cast<unsigned long>(bytes.size()));
        return SoundTest::samplesOf(bytes.data(), bytes.size());
    }

    bool isStarted() const { return m_started; }

private:
    bool m_started = false;
    ZSoundStreamStartCallback m_start = nullptr;
    ZSoundStreamReadCallback m_read = nullptr;
    void* m_user = nullptr;
};

// The tone's level in frames [from, to) of the first channel: the RMS of a sine of the test
// files' amplitude is 16384 / sqrt(2).
double rmsOf(const std::vector<int16_t>& pcm, int channels, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += std::pow(pcm[i * channels], 2);
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

const double kToneRms = 16384 / std::sqrt(2.0);

// The first frame at or after from that is not silent, or the frame count when there is none.
size_t soundAfter(const std::vector<int16_t>& pcm, int channels, size_t from) {
    for (size_t i = from * channels; i < pcm.size(); i++)
        if (pcm[i] != 0) return i / channels;
    return pcm.size() / channels;
}

// The first count loops of a looping track in pcm: each loop's track of trackFrames whole from
// its start at a multiple of loopFrames, then exact silence up to the next loop.
void expectLoops(const std::vector<int16_t>& pcm, int channels, int rate, size_t loopFrames,
                 size_t trackFrames, size_t count) {
    const size_t window = static_cast<size_t>(rate / 50);
    for (size_t k = 0; k < count; k++) {
        SCOPED_TRACE(testing::Message() << "loop " << k);
        size_t start = k * loopFrames;
        ASSERT_LE((start + trackFrames) * channels, pcm.size());
        EXPECT_NEAR(rmsOf(pcm, channels, start, start + window), kToneRms, kToneRms * 0.1);
        EXPECT_NEAR(rmsOf(pcm, channels, start + trackFrames - window, start + trackFrames),
                    kToneRms, kToneRms * 0.1);
        if (k + 1 < count) {
            EXPECT_GE(soundAfter(pcm, channels, start + trackFrames), start + loopFrames);
        }
    }
}

class ZVideoThreadTest : public ::testing::Test {
protected:
    void TearDown() override { ZSound::cleanup(); }

    std::string write(const std::string& name, const Layout& layout) {
        return VideoTest::writeVideo(m_dir, name, layout);
    }

    TempDir m_dir;
};

TEST_F(ZVideoThreadTest, HeadersGiveTheStreamsAndThePictureSize) {
    struct Case {
        const char* name;
        Layout layout;
        bool withSound;
        float width, height;
        bool picture, sound;
        uint64_t frames;
        double seconds;
    };
    Layout plain;
    Layout offset;
    offset.width = 33, offset.height = 19, offset.offsetX = 3, offset.offsetY = 5;
    offset.pixelFormat = 2, offset.frames = 6;
    Layout full;
    full.width = 17, full.height = 9, full.offsetX = 1, full.offsetY = 7, full.pixelFormat = 3;
    full.fpsNumerator = 2, full.frames = 4;
    Layout slow;
    slow.fpsNumerator = 1, slow.frames = 3, slow.channels = 2;
    Layout soundOnly;
    soundOnly.frames = 0, soundOnly.channels = 1, soundOnly.soundSeconds = 0.5;
    const Case cases[] = {
        {"4:2:0 at 10 fps", plain, false, 32, 24, true, false, 10, 1.0},
        {"4:2:2 at an odd offset", offset, false, 33, 19, true, false, 6, 0.6},
        {"4:4:4 at 2 fps", full, false, 17, 9, true, false, 4, 2.0},
        {"stereo at 1 fps", slow, true, 32, 24, true, true, 3, 3.0},
        {"the sound track is left alone without a sound", slow, false, 32, 24, true, false, 3, 3.0},
        {"sound only", soundOnly, true, 0, 0, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("video.ogv", c.layout);
        ZSound sound;
        ZVideo video;
        std::vector<std::string> log = loggedMessages([&]() {
            ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, c.withSound ? &sound : nullptr,
                                        false, true, -1));
        });
        EXPECT_EQ(video.getFrameWidth(), c.width);
        EXPECT_EQ(video.getFrameHeight(), c.height);
        EXPECT_EQ(video.hasPicture(), c.picture);
        EXPECT_EQ(video.hasSound(), c.sound);
        EXPECT_EQ(video.getTotalFrames(), c.frames);
        EXPECT_NEAR(video.getTotalTime(), c.seconds, 1e-9);
        EXPECT_EQ(contains(log, "no video stream found, WARNING"), !c.picture);
        EXPECT_EQ(video.getZGraphic(), nullptr) << "no graphic without a renderer";
    }
}

TEST_F(ZVideoThreadTest, FilesThatCannotPlayFail) {
    Layout layout;
    std::string good = VideoFile::make(layout);
    struct Case {
        const char* name;
        std::string file;
        std::string data;
        long format;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", "missing.ogv", "", -1, nullptr},
        {"another extension", "video.avi", good, -1, nullptr},
        {"another format", "video.ogv", good, 1, nullptr},
        {"empty file", "empty.ogv", "", -1, "end of file while searching for codec headers, ERROR"},
        {"cut in the headers", "cut.ogv", good.substr(0, 120), -1,
         "end of file while searching for codec headers, ERROR"},
        {"no Ogg pages", "noise.ogg", std::string(9000, '\x5A'), -1,
         "end of file while searching for codec headers, ERROR"},
        {"bad comment header", "bad.ogv", withBadTheoraComment(good), -1,
         "error parsing Theora stream headers; corrupt stream?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir.file(c.file);
        if (strcmp(c.file.c_str(), "missing.ogv") != 0) writeFile(path, c.data);
        for (bool preload : {true, false}) {
            ZVideo video;
            std::vector<std::string> log = loggedMessages([&]() {
                EXPECT_FALSE(video.openVideo(path.c_str(), preload, nullptr, nullptr, false, false,
                                             c.format));
            });
            if (c.message) {
                EXPECT_TRUE(contains(log, c.message)) << preload;
            }
            EXPECT_FALSE(video.isOpened());
            EXPECT_EQ(video.getFrameWidth(), 0);
        }
    }
    ZVideo video;
    EXPECT_FALSE(video.openVideoFromPointer(reinterpret_cast<const unsigned char*>(good.data()),
                                            good.size(), -1, nullptr, nullptr, false, false));
    EXPECT_TRUE(video.openVideoFromPointer(reinterpret_cast<const unsigned char*>(good.data()),
                                           good.size(), 0, nullptr, nullptr, false, false));
    EXPECT_STREQ(video.getName(), "buffer");
}

TEST_F(ZVideoThreadTest, DetectFormat) {
    const std::pair<const char*, long> cases[] = {{"a.ogv", 0},  {"A.OGG", 0}, {"a.ogv.txt", -1},
                                                  {"a.mp4", -1}, {"ogv", -1},  {nullptr, -1}};
    for (const auto& c : cases) EXPECT_EQ(ZVideo::detectFormat(c.first), c.second) << c.first;
}

TEST_F(ZVideoThreadTest, FramesShowInTheirOwnTimeToTheEnd) {
    struct Case {
        const char* name;
        Layout layout;
    };
    Layout plain;
    plain.frames = 7;
    Layout offset;
    offset.width = 35, offset.height = 21, offset.offsetX = 5, offset.offsetY = 3;
    offset.frames = 5;
    offset.colours = {0xFFFF00, 0x00FFFF, 0x202020, 0xFFFFFF};
    Layout chroma422 = offset;
    chroma422.pixelFormat = 2;
    Layout chroma444 = offset;
    chroma444.pixelFormat = 3, chroma444.offsetX = 1, chroma444.offsetY = 9;
    const Case cases[] = {{"4:2:0", plain},
                          {"4:2:0 odd size and offset", offset},
                          {"4:2:2", chroma422},
                          {"4:4:4", chroma444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout& layout = c.layout;
        std::string path = write("play.ogv", layout);
        ZVideo video;
        ManualClock clock;
        clock.attach(video);
        ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, nullptr, false, false, 0));
        long w = static_cast<long>(video.getFrameWidth()),
             h = static_cast<long>(video.getFrameHeight());
        for (long k = 0; k < layout.frames; k++) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, k), static_cast<uint64_t>(k)));
            uint32_t expected = VideoFile::rgbaOf(VideoFile::colourOf(layout, k));
            // The corners and the centre: the picture's region, not the frame's padding.
            for (auto xy :
                 {std::make_pair(0L, 0L), {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}})
                EXPECT_TRUE(pixelNear(shownPixel(video, xy.first, xy.second), expected))
                    << xy.first << "," << xy.second;
            EXPECT_EQ(channel(shownPixel(video, w / 2, h / 2), 3), 255u);
            // The next frame is not due yet, and the end never comes before the last frame.
            for (int i = 0; i < 20; i++) video.readFrame();
            EXPECT_EQ(video.getFrame(), static_cast<uint64_t>(k));
            if (k + 1 < layout.frames) {
                EXPECT_FALSE(video.isEndReached());
                continue;
            }
            // After it the end comes without the clock moving, once the decoder has found the
            // end of the data: it may still be on its way there when the last frame shows.
            EXPECT_TRUE(SoundTest::waitFor(
                [&]() {
                    video.readFrame();
                    return video.isEndReached();
                },
                5000));
            EXPECT_EQ(video.getFrame(), static_cast<uint64_t>(k));
        }
        clock.now = inFrame(layout, layout.frames + 1);
        EXPECT_TRUE(SoundTest::waitFor(
            [&]() {
                video.readFrame();
                return video.isEndReached();
            },
            5000));
        EXPECT_EQ(video.getFrame(), static_cast<uint64_t>(layout.frames - 1));
        EXPECT_EQ(video.getDecodedFrames(), layout.frames);
        EXPECT_EQ(video.getDroppedFrames(), 0);
    }
}

TEST_F(ZVideoThreadTest, LateFramesAreDroppedAndLowerThePostProcessing) {
    Layout layout;
    layout.frames = 30;
    std::string path = write("late.ogv", layout);
    ZVideo video;
    ManualClock clock;
    clock.attach(video);
    ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, nullptr, false, false, 0));
    long level = video.getPostProcessingLevel();
    ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 0), 0));
    // Far ahead: the frames decoded from now on are late, all but the last.
    ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 29), 29));
    EXPECT_GT(video.getDroppedFrames(), 0);
    EXPECT_EQ(video.getDecodedFrames(), 30);
    if (level > 0) {
        EXPECT_LT(video.getPostProcessingLevel(), level);
    }
}

TEST_F(ZVideoThreadTest, ALoopingVideoWrapsToItsFirstFrame) {
    Layout layout;
    layout.frames = 4;
    std::string path = write("loop.ogv", layout);
    ZVideo video;
    ManualClock clock;
    clock.attach(video);
    ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, nullptr, true, false, 0));
    for (long k = 0; k < 4; k++) ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, k), k));
    // Past the end the next loop's frames come; the clock goes back by the video's length.
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        int64_t base = round * 400;
        ASSERT_TRUE(showFrameAt(video, clock, base + inFrame(layout, 0), 0));
        EXPECT_TRUE(pixelNear(shownPixel(video, 5, 5), VideoFile::rgbaOf(0xFF0000)));
        EXPECT_LT(video.getTime(), 0.1);
        for (long k = 1; k < 4; k++)
            ASSERT_TRUE(showFrameAt(video, clock, base + inFrame(layout, k), k));
    }
    EXPECT_FALSE(video.isEndReached());
    EXPECT_EQ(video.getDroppedFrames(), 0);
}

TEST_F(ZVideoThreadTest, SeeksLandOnKeyFrames) {
    Layout layout;
    layout.frames = 20;
    layout.keyframeInterval = 8;
    layout.colours.clear();
    for (uint32_t i = 0; i < 20; i++) layout.colours.push_back(0x800000 + (i * 12 << 8));
    layout.stillTexture = true;
    std::string path = write("seek.ogv", layout);
    {
        ZVideo unindexed;
        ASSERT_TRUE(unindexed.openVideo(path.c_str(), true, nullptr, nullptr, false, false, 0));
        EXPECT_EQ(unindexed.getTotalTime(), 0);
        EXPECT_TRUE(unindexed.getTimeIndex().empty());
        unindexed.seekToTime(0.5);
        EXPECT_TRUE(unindexed.getFrameIndex().empty());
    }
    // From memory and block by block from the file.
    for (bool preload : {true, false}) {
        SCOPED_TRACE(preload ? "preloaded" : "from the file");
        ZVideo video;
        ManualClock clock;
        clock.attach(video);
        ASSERT_TRUE(video.openVideo(path.c_str(), preload, nullptr, nullptr, false, true, 0));
        std::vector<unsigned long> frames;
        for (const auto& entry : video.getFrameIndex()) frames.push_back(entry.first);
        EXPECT_EQ(frames, (std::vector<unsigned long>{0, 8, 16}));
        std::vector<double> times;
        for (const auto& entry : video.getTimeIndex()) times.push_back(entry.first);
        ASSERT_EQ(times.size(), 3u);
        EXPECT_NEAR(times[1], 0.9, 1e-9);
        EXPECT_EQ(video.getTotalFrames(), 20u);
        EXPECT_NEAR(video.getTotalTime(), 2.0, 1e-9);

        ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 0), 0));
        video.seekToTime(5.0);
        ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 1), 1))
            << "a seek past the end does nothing";

        // A paused video shows the frame after a seek, then no other.
        video.pauseTime();
        video.seekToTime(0.85);
        ASSERT_TRUE(showFrameAt(video, clock, clock.now + 5, 8));
        EXPECT_TRUE(
            pixelNear(shownPixel(video, 3, 3), VideoFile::rgbaOf(VideoFile::colourOf(layout, 8))));
        clock.now += 1000;
        for (int i = 0; i < 30; i++) video.readFrame();
        EXPECT_EQ(video.getFrame(), 8u);
        EXPECT_TRUE(video.isVideoPaused());
        video.resumeTime();
        EXPECT_NEAR(video.getTime(), 0.9, 1e-9);
        // A third into the next frame: at its end that frame would be late, and dropped, had the
        // decoder handed it over only after the clock got there.
        ASSERT_TRUE(showFrameAt(video, clock, clock.now + 33, 9));

        video.seekToFrame(9);
        ASSERT_TRUE(showFrameAt(video, clock, clock.now, 16));
        EXPECT_TRUE(
            pixelNear(shownPixel(video, 3, 3), VideoFile::rgbaOf(VideoFile::colourOf(layout, 16))));
        ASSERT_TRUE(showFrameAt(video, clock, clock.now + 33, 17));

        video.rewind();
        EXPECT_EQ(video.getFrame(), 0u);
        EXPECT_TRUE(SoundTest::waitFor(
            [&]() {
                video.readFrame();
                return near(shownPixel(video, 3, 3),
                            VideoFile::rgbaOf(VideoFile::colourOf(layout, 0)), 8);
            },
            5000));
        EXPECT_EQ(video.getFrame(), 0u);
    }
}

TEST_F(ZVideoThreadTest, ACutFilePlaysWhatItHoldsAndEnds) {
    Layout layout;
    // Large enough that the frames, not the headers, make most of the file.
    layout.width = 320, layout.height = 240;
    layout.frames = 20;
    layout.keyframeInterval = 8;
    layout.stillTexture = true;
    std::string data = VideoFile::make(layout);
    {
        // A copy cut in the middle of its frames.
        std::string path = m_dir.file("cut.ogv");
        writeFile(path, data.substr(0, data.size() * 6 / 10));
        ZVideo video;
        ManualClock clock;
        clock.attach(video);
        ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, nullptr, false, true, 0));
        const uint64_t total = video.getTotalFrames();
        EXPECT_LT(total, 20u);
        EXPECT_GT(total, 5u);
        // Each frame at its own time: a clock that ran ahead of the decoder would have it drop
        // frames as late, the last one too.
        for (uint64_t k = 0; k < total; k++) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, static_cast<long>(k)), k));
        }
        clock.now = inFrame(layout, static_cast<long>(total));
        EXPECT_TRUE(SoundTest::waitFor(
            [&]() {
                video.readFrame();
                return video.isEndReached();
            },
            10000));
        EXPECT_EQ(video.getFrame() + 1, total);
    }
    {
        // A file that loses its end while it plays: the seek into what is gone ends the video.
        std::string path = m_dir.file("shrinking.ogv");
        writeFile(path, data);
        ZVideo video;
        ManualClock clock;
        clock.attach(video);
        ASSERT_TRUE(video.openVideo(path.c_str(), false, nullptr, nullptr, false, true, 0));
        ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 0), 0));
        writeFile(path, data.substr(0, data.size() / 3));
        video.seekToFrame(16);
        EXPECT_TRUE(SoundTest::waitFor(
            [&]() {
                clock.now += 20;
                video.readFrame();
                return video.isEndReached();
            },
            10000));
    }
}

TEST_F(ZVideoThreadTest, AnAlphaVideoGivesThePictureItsAlpha) {
    Layout colour;
    ZVideo alpha, video;
    ManualClock clock;
    ASSERT_TRUE(VideoTest::openAlphaPair(m_dir, {0xFF0000, 0x00FF00, 0x0000FF},
                                         {0xFFFFFF, 0x000000, 0x808080}, alpha, video, clock,
                                         colour));
    EXPECT_TRUE(alpha.isAlpha());
    EXPECT_EQ(video.getAlphaVideo(), &alpha);
    const unsigned expectedAlpha[] = {255, 0, 128};
    for (long k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(showFrameAt(video, clock, inFrame(colour, k), k));
        uint32_t px = shownPixel(video, 10, 10);
        EXPECT_TRUE(pixelNear(px, VideoFile::rgbaOf(colour.colours[k])));
        EXPECT_NEAR(static_cast<int>(channel(px, 3)), static_cast<int>(expectedAlpha[k]), 6);
    }
    // The mapping: (g - 128) * scale + 128 + offset, clamped.
    alpha.setAlphaMapping(2.0f, -10.0f);
    const uint32_t* table = alpha.getAlphaTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0] >> 24, 0u);
    EXPECT_EQ(table[128] >> 24, 118u);
    EXPECT_EQ(table[160] >> 24, 182u);
    EXPECT_EQ(table[255] >> 24, 255u);
}

TEST_F(ZVideoThreadTest, AnAlphaVideoOfAnotherSizeIsRefused) {
    Layout colour;
    colour.frames = 2;
    Layout small = colour;
    small.width = 16;
    std::string colourPath = write("pic.ogv", colour);
    std::string alphaPath = write("pic_a.ogv", small);
    ZVideo alpha, video;
    ManualClock clock;
    clock.attach(video);
    ASSERT_TRUE(alpha.openVideo(alphaPath.c_str(), true, nullptr, nullptr, false, false, 0));
    std::vector<std::string> log = loggedMessages([&]() {
        ASSERT_TRUE(video.openVideo(colourPath.c_str(), true, &alpha, nullptr, false, false, 0));
    });
    EXPECT_TRUE(contains(log, "is 16x24, not 32x24; playing without it, WARNING"));
    EXPECT_EQ(video.getAlphaVideo(), nullptr);
    EXPECT_FALSE(alpha.isAlpha());
    ASSERT_TRUE(showFrameAt(video, clock, inFrame(colour, 1), 1));
    EXPECT_EQ(channel(shownPixel(video, 31, 23), 3), 255u);
}

TEST_F(ZVideoThreadTest, AudioPacketSizes) {
    struct Case {
        long channels, rate;
        uint32_t fpsNumerator, fpsDenominator;
        int64_t values;
    };
    const Case cases[] = {
        {2, 22050, 30, 1, 5880},      {2, 22050, 1, 1, 176400}, {1, 22050, 25, 1, 3528},
        {2, 8000, 30000, 1001, 2206}, {1, 8000, 60, 1, 533},    {2, 8000, 100, 1, 640},
        {1, 100, 30, 1, 512},         {2, 22050, 1, 2, 176400}, {2, 44100, 0, 1, 16384},
        {1, 44100, 1, 0, 176400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.rate << " at " << c.fpsNumerator
                                        << "/" << c.fpsDenominator);
        EXPECT_EQ(ZVideo::audioPacketSize(c.channels, c.rate, c.fpsNumerator, c.fpsDenominator),
                  c.values);
    }
    // Opened: a stereo track at 1 fps gets a packet 30 times as large as at 30 fps, and a track
    // below 1 fps opens instead of dividing by 0.
    struct Opened {
        const char* name;
        int frames, fpsNumerator, fpsDenominator;
        int64_t values;
    };
    const Opened opened[] = {{"30 fps", 30, 30, 1, 5880},
                             {"1 fps", 2, 1, 1, 176400},
                             {"half a frame a second", 1, 1, 2, 176400},
                             {"sound only", 0, 10, 1, 16384}};
    for (const Opened& o : opened) {
        SCOPED_TRACE(o.name);
        Layout layout;
        layout.frames = o.frames, layout.fpsNumerator = o.fpsNumerator;
        layout.fpsDenominator = o.fpsDenominator, layout.channels = 2;
        layout.soundSeconds = 0.5;
        std::string path = write("track.ogv", layout);
        ZSound sound;
        ZVideo video;
        ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, false, false, 0));
        ASSERT_TRUE(video.hasSound());
        EXPECT_EQ(video.getAudioPacketSize(), o.values);
        EXPECT_EQ(sound.getPacketSize(), o.values * 2);
    }
}

TEST_F(ZVideoThreadTest, TheSoundTrackPlaysAndDrivesTheClock) {
    ASSERT_TRUE(ZSound::isSoundDeviceAvailable());
    Layout layout;
    layout.frames = 20;
    layout.channels = 1;
    std::string path = write("sound.ogv", layout);
    ZSound sound;
    ZVideo video;
    ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, false, false, 0));
    EXPECT_EQ(video.getSoundStream(), &sound);
    EXPECT_EQ(video.getTime(), 0) << "no time before the sound reports its position";
    ASSERT_TRUE(SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return sound.isStreamPlaying() && video.getTime() > 0.3;
        },
        10000));
    // The wait read the time after its last step, which may have read one still below the
    // second frame's: a step at this time shows a frame past the first.
    video.readFrame();
    EXPECT_GT(video.getFrame(), 0u);
    ASSERT_TRUE(SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return video.isEndReached();
        },
        10000));
    EXPECT_EQ(video.getFrame(), 19u);
    video.closeVideo();
    EXPECT_FALSE(sound.isStreamPlaying());
}

TEST_F(ZVideoThreadTest, ASoundOnlyFilePlaysItsSoundToTheEnd) {
    ASSERT_TRUE(ZSound::isSoundDeviceAvailable());
    Layout layout;
    layout.frames = 0;
    layout.channels = 2;
    layout.soundSeconds = 0.6;
    std::string path = write("only.ogg", layout);
    ZSound sound;
    ZVideo video;
    ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, false, false, 0));
    EXPECT_TRUE(video.isOpened());
    ASSERT_TRUE(SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return sound.isStreamPlaying();
        },
        5000));
    ASSERT_TRUE(SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return video.isEndReached();
        },
        10000));
    EXPECT_FALSE(video.isVideoAvailable());
}

TEST_F(ZVideoThreadTest, ClosingMidPlayJoinsTheDecodeThread) {
    Layout layout;
    layout.frames = 12;
    layout.channels = 1;
    std::string path = write("close.ogv", layout);
    ZSound sound;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        auto video = std::make_unique<ZVideo>();
        ManualClock clock;
        clock.attach(*video);
        ASSERT_TRUE(
            video->openVideo(path.c_str(), round == 1, nullptr, &sound, true, round == 2, 0));
        ASSERT_TRUE(SoundTest::waitFor(
            [&]() {
                clock.now += 40;
                video->readFrame();
                return video->getFrame() >= 2;
            },
            5000));
        // Closing and reopening the same object, or deleting it while it plays.
        if (round == 0) {
            video->closeVideo();
            ASSERT_TRUE(video->openVideo(path.c_str(), true, nullptr, nullptr, true, false, 0));
        }
        video.reset();
    }
    EXPECT_FALSE(sound.isStreamPlaying());
}

TEST_F(ZVideoThreadTest, TwoVideosPlayAtOnce) {
    Layout first, second;
    first.frames = 6;
    second.frames = 6;
    second.width = 20, second.height = 12;
    second.colours = {0xFFFFFF, 0x000000};
    std::string a = write("a.ogv", first), b = write("b.ogv", second);
    ZVideo one, two;
    ManualClock clock;
    clock.attach(one);
    clock.attach(two);
    ASSERT_TRUE(one.openVideo(a.c_str(), true, nullptr, nullptr, false, false, 0));
    ASSERT_TRUE(two.openVideo(b.c_str(), false, nullptr, nullptr, false, false, 0));
    for (long k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(showFrameAt(one, clock, inFrame(first, k), k));
        ASSERT_TRUE(showFrameAt(two, clock, inFrame(first, k), k));
        EXPECT_TRUE(
            pixelNear(shownPixel(one, 1, 1), VideoFile::rgbaOf(VideoFile::colourOf(first, k))));
        EXPECT_TRUE(
            pixelNear(shownPixel(two, 19, 11), VideoFile::rgbaOf(VideoFile::colourOf(second, k))));
    }
}

// A track that fits in one audio packet (a packet holds four frames' time of sound) never has
// the two packets waiting that start the sound otherwise: it starts on the track's last packet,
// plays it whole and then silence, and the clock starts with it.
TEST_F(ZVideoThreadTest, ATrackInOnePacketStartsTheSoundAndPlaysWhole) {
    ASSERT_TRUE(ZSound::isSoundDeviceAvailable());
    struct Case {
        const char* name;
        int fps;
        long frames;
        int channels;
        double seconds;
    };
    const Case cases[] = {
        {"1 fps with 4 s of sound", 1, 4, 2, 4.0},
        {"12 fps with 0.3 s of sound", 12, 4, 2, 0.3},
        {"30 fps with 0.1 s of sound", 30, 3, 1, 0.1},
        {"sound only, 0.1 s", 10, 0, 1, 0.1},
    };
    for (const Case& c : cases) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (loop ? ", looping" : ", once"));
            Layout layout;
            layout.fpsNumerator = c.fps, layout.frames = c.frames;
            layout.channels = c.channels, layout.soundSeconds = c.seconds;
            std::string path = write("short.ogv", layout);
            TappedSound sound;
            ZVideo video;
            ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, loop, false, 0));
            const size_t track = static_cast<size_t>(std::lround(c.seconds * layout.rate));
            const size_t packet = static_cast<size_t>(video.getAudioPacketSize() / c.channels);
            ASSERT_LE(track, packet);
            // The picture decoded before the first step (a loop's with the next loop's first two
            // frames, whose sound comes before the second): from that step on the clock runs in
            // real time, and a frame the decoder handed over after its time would be dropped as
            // late, or the picture would run a whole loop ahead of a sound still waiting.
            const int64_t decoded = c.frames + (loop && c.frames > 0 ? 2 : 0);
            ASSERT_TRUE(
                SoundTest::waitFor([&]() { return video.getDecodedFrames() >= decoded; }, 5000));
            // Every step of the main thread notes whether the picture's last frame was shown.
            bool lastShown = c.frames == 0;
            auto step = [&]() {
                video.readFrame();
                lastShown = lastShown || video.getFrame() + 1 == static_cast<uint64_t>(c.frames);
            };

            ASSERT_TRUE(SoundTest::waitFor(
                [&]() {
                    step();
                    return sound.isStreamPlaying();
                },
                5000));
            // The clock starts with the sound (a packet behind it, it would be below 0).
            EXPECT_GE(video.getTime(), 0.0);
            // The stream starts with two packets: the whole track first.
            std::vector<int16_t> pcm = sound.handed();
            ASSERT_GE(pcm.size(), 2 * packet * c.channels);
            const size_t window = static_cast<size_t>(layout.rate / 50);
            EXPECT_NEAR(rmsOf(pcm, c.channels, 0, window), kToneRms, kToneRms * 0.1);
            EXPECT_NEAR(rmsOf(pcm, c.channels, track - window, track), kToneRms, kToneRms * 0.1);
            if (!loop) {
                EXPECT_EQ(soundAfter(pcm, c.channels, track), pcm.size() / c.channels);
            } else {
                // The next loop follows in time with the picture's: a looping track starts on
                // two packets, the second the next loop's.
                const size_t loopFrames =
                    c.frames ? static_cast<size_t>(layout.rate) * c.frames / c.fps : track;
                expectLoops(pcm, c.channels, layout.rate, loopFrames, track, 2);
            }

            // The device plays the packet that holds the track and the stream asks for more.
            const double packetSeconds = static_cast<double>(packet) / layout.rate;
            EXPECT_TRUE(SoundTest::waitFor(
                [&]() {
                    step();
                    return sound.getStreamTime() > 2 * packetSeconds * (1 + 1e-9);
                },
                static_cast<int>(packetSeconds * 1000) + 5000));
            EXPECT_TRUE(sound.isStreamPlaying());

            if (!loop) {
                // To the end of the picture, with silence after the track.
                ASSERT_TRUE(SoundTest::waitFor(
                    [&]() {
                        step();
                        return video.isEndReached();
                    },
                    static_cast<int>(1000.0 * c.frames / c.fps) + 5000));
                if (c.frames > 0) {
                    EXPECT_EQ(video.getFrame(), static_cast<uint64_t>(c.frames - 1));
                }
                pcm = sound.handed();
                EXPECT_EQ(soundAfter(pcm, c.channels, track), pcm.size() / c.channels);
                continue;
            }
            // A loop never ends: the picture starts again.
            EXPECT_TRUE(SoundTest::waitFor(
                [&]() {
                    step();
                    return lastShown && video.getFrame() == 0;
                },
                static_cast<int>(2000.0 * c.frames / c.fps) + 5000));
            EXPECT_FALSE(video.isEndReached());
            EXPECT_TRUE(sound.isStreamPlaying());
        }
    }
}

// A track without a single sample: nothing to start, and the video still plays to its end or
// loops.
TEST_F(ZVideoThreadTest, ATrackWithoutSoundHoldsNothingUp) {
    struct Case {
        const char* name;
        long frames;
        bool loop;
    };
    const Case cases[] = {{"once", 3, false}, {"looping", 3, true}, {"sound only", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.frames = c.frames, layout.channels = 1, layout.soundSeconds = 0;
        std::string path = write("silent.ogv", layout);
        TappedSound sound;
        ZVideo video;
        ManualClock clock;
        clock.attach(video);
        ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, c.loop, false, 0));
        ASSERT_TRUE(video.hasSound());
        // The picture (and a loop's next first frame) decoded before the clock moves, faster
        // than the picture plays: a frame the decoder handed over after its time would be
        // dropped as late.
        const int64_t decoded = c.frames + (c.loop ? 1 : 0);
        ASSERT_TRUE(
            SoundTest::waitFor([&]() { return video.getDecodedFrames() >= decoded; }, 5000));
        bool lastShown = false;
        EXPECT_TRUE(SoundTest::waitFor(
            [&]() {
                clock.now += 20;
                video.readFrame();
                if (!c.loop) return video.isEndReached();
                lastShown = lastShown || video.getFrame() == 2;
                return lastShown && video.getFrame() == 0;
            },
            10000));
        EXPECT_EQ(video.isEndReached(), !c.loop);
        EXPECT_FALSE(sound.isStreamPlaying());
    }
}

// A looping video's track shorter than its picture waits with silence for the next loop, so that
// each loop's sound starts with the loop; a track as long as the picture runs on into the next
// loop without a gap. Nothing plays the sound here but the test, which pulls three loops of it
// once the decoder has gone through four loops of the picture.
TEST_F(ZVideoThreadTest, ALoopingTrackKeepsInStepWithThePicture) {
    struct Case {
        const char* name;
        double seconds;
    };
    const Case cases[] = {{"shorter than the picture", 0.3}, {"as long as the picture", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.fpsNumerator = 1, layout.frames = 2, layout.channels = 1;
        layout.soundSeconds = c.seconds;
        std::string path = write("loop.ogv", layout);
        PulledSound sound;
        ZVideo video;
        ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, true, false, 0));
        ASSERT_TRUE(SoundTest::waitFor([&]() { return video.getDecodedFrames() >= 8; }, 5000));
        const size_t loopFrames = 2 * static_cast<size_t>(layout.rate);
        const size_t track = static_cast<size_t>(std::lround(c.seconds * layout.rate));
        unsigned long written = 0;
        std::vector<int16_t> pcm = sound.pull(2 * loopFrames + track, written);
        ASSERT_EQ(written, pcm.size() * 2) << "all of it decoded sound";
        expectLoops(pcm, 1, layout.rate, loopFrames, track, 3);
    }
}

// A looping picture longer than the decoder runs ahead: the decoder waits for the picture after
// the track's first run, so the sound starts on that run alone, and plays silence from a dry
// queue until the next run comes. That silence counts toward the next run's wait: the next run
// still starts with the picture's next loop.
TEST_F(ZVideoThreadTest, ALoopingTrackCountsTheSilenceOfADryQueue) {
    Layout layout;
    layout.fpsNumerator = 1, layout.frames = 12, layout.channels = 1;
    layout.soundSeconds = 0.3;
    std::string path = write("long.ogv", layout);
    PulledSound sound;
    ZVideo video;
    ManualClock clock;
    clock.attach(video);
    ASSERT_TRUE(video.openVideo(path.c_str(), true, nullptr, &sound, true, false, 0));
    ASSERT_TRUE(SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return sound.isStarted();
        },
        5000));
    const size_t rate = static_cast<size_t>(layout.rate);
    const size_t track = static_cast<size_t>(std::lround(0.3 * layout.rate));
    unsigned long written = 0;
    std::vector<int16_t> pcm = sound.pull(track, written);
    ASSERT_EQ(written, track * 2);
    expectLoops(pcm, 1, layout.rate, 12 * rate, track, 1);
    // Five seconds from a dry queue (the decoder waits for frame slots: nothing more is ready).
    std::vector<int16_t> dry = sound.pull(5 * rate, written);
    EXPECT_EQ(soundAfter(dry, 1, 0), dry.size());

    // The picture moves on and the decoder wraps; once it decodes the next loop's second frame,
    // that loop's track waits in the queue.
    ASSERT_TRUE(showFrameAt(video, clock, inFrame(layout, 7), 7));
    ASSERT_TRUE(SoundTest::waitFor([&]() { return video.getDecodedFrames() >= 14; }, 5000));
    const size_t wait = 12 * rate - track - 5 * rate;
    pcm = sound.pull(wait + track, written);
    ASSERT_EQ(written, pcm.size() * 2) << "all of it from the queue";
    EXPECT_GE(soundAfter(pcm, 1, 0), wait);
    expectLoops(std::vector<int16_t>(pcm.begin() + static_cast<long>(wait), pcm.end()), 1,
                layout.rate, 12 * rate, track, 1);
}

}  // namespace
