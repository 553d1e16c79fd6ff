// A scene's video sprite drawn by the player on a real window: through the shared YUV pixel shader
// where the window runs fragment programs, converted on the processor where it does not. Every
// open video runs a decode thread.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SoundTestSupport.h"
#include "VideoFileSupport.h"
#include "../video/VideoTestSupport.h"
#include "CScene.h"
#include "GLTestWindow.h"
#include "PixelWords.h"
#include "PlayerFixture.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZUIElement.h"
#include "ZVideo.h"
#include "ZWindowGL.h"

namespace {

const long kSize = 128;
const uint32_t kColour = 0x3080C0;

// What the player made of a scene with one video sprite of one colour, 32 by 24, centred on
// (64, 64).
struct DrawnVideo {
    // Empty when the scene played and its video showed a frame.
    std::string failure;
    bool windowHasShaders = false;
    // The middle pixel of the video's frame as it was stored for upload, and of the sprite on
    // the screen.
    uint32_t stored = 0;
    uint32_t screen = 0;
};

// A zip archive of the files (name in the archive, bytes), as the game's data is packed.
bool writeArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool written = true;
    for (const auto& [name, bytes] : files) {
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        written =
            written &&
            zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

// Plays the scene in layer 0 of a player on a window of its own, shows its video's first frame
// and draws it.
void drawSceneOnWindow(const std::string& name, DrawnVideo& result) {
    GLTestWindow window(kSize, kSize);
    if (!window.isOpen()) {
        result.failure = "no window";
        return;
    }
    result.windowHasShaders = window.window()->hasPixelShaderSupport();
    ZUIElement::initialize(window.window());
    TestPlayer player(window.window());
    CScene* scene = player.playScene(name.c_str(), 0);
    CSprite* sprite = scene ? scene->findSprite(1) : nullptr;
    ZVideo* video = scene && scene->brushCount > 0 ? scene->brushes[0].videoPlayer : nullptr;
    if (!sprite || !sprite->video || !video) {
        result.failure = "the scene did not play its video sprite";
    } else {
        // The sprite's first update starts the video, whose first frame is due at once; all
        // its frames are of one colour.
        player.move(0);
        if (video->isVideoPaused()) {
            result.failure = "the video was not started";
        } else if (!SoundTest::waitFor(
                       [&] {
                           video->readFrame();
                           return video->isVideoAvailable();
                       },
                       5000)) {
            result.failure = "no frame shown";
        } else {
            result.stored = VideoTest::shownPixel(*video, 16, 12);
            player.blit();
            result.screen = readFramebuffer(64, 64, 1, 1, kSize).at(0, 0);
        }
    }
}

DrawnVideo drawVideoSprite(const std::string& name, unsigned long brushId) {
    DrawnVideo result;
    ZMiscTools::initMiscTools();
    ZResource::initialize();
    ZCore::setRenderFactories(nullptr, nullptr);

    char id[32];
    snprintf(id, sizeof(id), "%lx", brushId);
    VideoFile::Layout layout;
    layout.frames = 4;
    layout.colours = {kColour};
    TempDir folder;
    std::string archive = folder.file("data.pak");
    if (!writeArchive(
            archive,
            {{"data/videos/video_" + std::string(id) + ".ogv", VideoFile::make(layout)},
             {"data/brushes/" + name + ".ini",
              "[brush1]\nid=" + std::string(id) +
                  "\nvideo=1\ntexsrcx2=32\ntexsrcy2=24\ntexpivotx=16\ntexpivoty=12\n"},
             {"data/scenes/" + name + ".ini",
              "[scene]\nbrushes=" + name + "\n[sprite1]\nbrush=" + std::string(id) +
                  "\nid=1\nname=film\nkey1anchorx=64\nkey1anchory=64\nkey1color=ffffffff\n"}}) ||
        ZResource::addArchive(archive.c_str(), 0, nullptr) != 0) {
        result.failure = "no archive";
    } else {
        drawSceneOnWindow(name, result);
    }
    ZResource::cleanup();
    return result;
}

// U, V, Y and an opaque alpha, as the frames are stored for the shader.
uint32_t shaderWordOf(uint32_t rgb) {
    unsigned char y, u, v;
    VideoFile::rgbToYuv((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, y, u, v);
    return rgba(u, v, y);
}

TEST(CPlayerVideoGLTest, AVideoSpriteStoresItsFramesForTheYUVShaderAndDrawsThroughIt) {
    DrawnVideo drawn = drawVideoSprite("videoshader", 0x51);
    ASSERT_EQ(drawn.failure, "");
    ASSERT_TRUE(drawn.windowHasShaders) << "this renderer runs no fragment programs";
    EXPECT_TRUE(VideoTest::nearPixel(drawn.stored, shaderWordOf(kColour), 2));
    EXPECT_TRUE(VideoTest::nearPixel(drawn.screen, VideoFile::rgbaOf(kColour), 10));
}

// Fragment programs are taken out of the driver's extensions before the process's first context:
// that needs a process of its own.
TEST(CPlayerVideoGLDeathTest, WithoutFragmentProgramsTheFramesAreConvertedOnTheProcessor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program", 1);
            DrawnVideo drawn = drawVideoSprite("videocpu", 0x52);
            uint32_t colour = VideoFile::rgbaOf(kColour);
            bool stored = VideoTest::nearPixel(drawn.stored, colour, 2);
            bool screen = VideoTest::nearPixel(drawn.screen, colour, 10);
            fprintf(stderr, "failure '%s', shaders %d, stored %s, screen %s\n",
                    drawn.failure.c_str(), drawn.windowHasShaders,
                    describePixel(drawn.stored).c_str(), describePixel(drawn.screen).c_str());
            exit(drawn.failure.empty() && !drawn.windowHasShaders && stored && screen ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
