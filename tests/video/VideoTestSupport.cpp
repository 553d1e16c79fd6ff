/*
 * Helpers for video tests that drive ZVideo from a hand-set clock instead of real time.
 * ManualClock gives ZVideo a static read function with itself as the user pointer, so a test
 * changes now and the video sees that time; showFrameAt then polls readFrame until the wanted
 * frame is shown. writeVideo, openOnClock and openAlphaPair write generated files into a temporary
 * directory and open them, while nearPixel and shownPixel read and compare the resulting pixels.
 */
#include "VideoTestSupport.h"

#include <cstdlib>

#include "SoundTestSupport.h"
#include "PixelWords.h"
#include "TempDir.h"
#include "ZVideo.h"

namespace VideoTest {

int64_t ManualClock::read(void* user) {
    // The user pointer is the ManualClock passed in attach; now is loaded atomically.
    return static_cast<ManualClock*>(user)->now.load();
}

void ManualClock::attach(ZVideo& video) {
    video.setClockSource(read, this);
}

bool showFrameAt(ZVideo& video, ManualClock& clock, int64_t ms, uint64_t frame,
                 int timeoutMilliseconds) {
    // The clock is set once before polling; each poll calls readFrame, and the result is false if
    // the frame is not shown within the timeout.
    clock.now = ms;
    return SoundTest::waitFor(
        [&]() {
            video.readFrame();
            return video.isVideoAvailable() && video.getFrame() == frame;
        },
        timeoutMilliseconds);
}

int64_t inFrame(const VideoFile::Layout& layout, long index) {
    // A frame lasts 1000 * den / num ms, and a time a third into it keeps clear of both frame
    // edges: at 30/1, 33.33 ms * 2.333 for index 2 truncates to 77 ms.
    double frameMs = 1000.0 * layout.fpsDenominator / layout.fpsNumerator;
    return static_cast<int64_t>(frameMs * (static_cast<double>(index) + 1.0 / 3.0));
}

std::string writeVideo(const TempDir& dir, const std::string& name,
                       const VideoFile::Layout& layout) {
    std::string path = dir.file(name);
    writeFile(path, VideoFile::make(layout));
    return path;
}

bool openOnClock(const TempDir& dir, const std::string& name, const VideoFile::Layout& layout,
                 ZVideo& video, ManualClock& clock, bool loop) {
    std::string path = writeVideo(dir, name, layout);
    clock.attach(video);
    return video.openVideo(path.c_str(), true, nullptr, nullptr, loop, false, -1);
}

::testing::AssertionResult nearPixel(uint32_t actual, uint32_t expected, int tolerance) {
    // Only channels 0 to 2 are compared; a difference above the tolerance in any one fails,
    // describing both pixels.
    for (int k = 0; k < 3; k++)
        if (std::abs(static_cast<int>(channel(actual, k)) -
                     static_cast<int>(channel(expected, k))) > tolerance)
            return ::testing::AssertionFailure() << describePixel(actual) << " is not within "
                                                 << tolerance << " of " << describePixel(expected);
    return ::testing::AssertionSuccess();
}

bool openAlphaPair(const TempDir& dir, const std::vector<uint32_t>& colours,
                   const std::vector<uint32_t>& greys, ZVideo& alpha, ZVideo& video,
                   ManualClock& clock, VideoFile::Layout& layout) {
    // Both layouts start from the defaults with one frame per colour; the grey layout copies the
    // colour one and swaps only its colours, so both videos share size and frame count.
    layout = VideoFile::Layout();
    layout.frames = static_cast<long>(colours.size());
    layout.colours = colours;
    VideoFile::Layout grey = layout;
    grey.colours = greys;
    std::string colourPath = writeVideo(dir, "pic.ogv", layout);
    std::string alphaPath = writeVideo(dir, "pic_a.ogv", grey);
    // Only the colour video reads the clock; the alpha video is opened first and passed to it, and
    // if that open fails the colour video is not opened.
    clock.attach(video);
    return alpha.openVideo(alphaPath.c_str(), true, nullptr, nullptr, false, false, 0) &&
           video.openVideo(colourPath.c_str(), true, &alpha, nullptr, false, false, 0);
}

uint32_t shownPixel(ZVideo& video, long x, long y) {
    const uint32_t* pixels = video.getShownPixels();
    // Without a shown frame this returns 0; otherwise rows are getFrameWidth pixels long, so (x,
    // y) lies at y * width + x.
    if (!pixels) return 0;
    return pixels[y * static_cast<long>(video.getFrameWidth()) + x];
}

}  // namespace VideoTest
