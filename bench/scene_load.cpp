// A generated scene of 500 sprites over 8 atlas pictures of 1024 x 1024 (and a background), loaded,
// uploaded and inserted 20 times on the real window. Each time is split into the loader thread's
// part (from the load's start until its pictures are decoded, while frames keep running) and the
// main thread's part (upload, insertion and the first frame that shows the scene). The main
// thread's part is measured against raw OpenGL doing the same work from the same decoded pixels:
// the nine textures made with glTexImage2D in the formats the renderer uses, the background and
// the 499 sprites drawn from client arrays with a texture bind each, and the flip. The runs of
// the two alternate. Prints the medians and, last, the ratio of the main thread's part to the raw
// path's, the median of the runs' own ratios (target: at most 1.2). Run it on a display, e.g.
// under xvfb-run.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "BenchWindow.h"
#include "CPlayer.h"
#include "ZGLExtensions.h"
#include "ZGraphicGL.h"
#include "ZImage.h"
#include "ZManagedGraphicList.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZSysThread.h"
#include "ZUIElement.h"
#include "ZWindowGL.h"

namespace {

const int kWidth = 768;
const int kHeight = 1024;
const long kSprites = 500;
const long kAtlases = 8;
const long kAtlasSize = 1024;
const long kRuns = 20;

typedef std::chrono::steady_clock Clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The player on the benchmark's window, without the game's start.
class BenchPlayer : public CPlayer {
public:
    explicit BenchPlayer(ZWindow* window) {
        m_window = window;
        setBaseIndex(ZUIElement::getRootElement()->getChildrenCount());
        char folder[PATH_MAX];
        m_graphics->setPrefix(
            ZMiscTools::makeFilePathInBuffer("data/graphics", folder, sizeof(folder)));
    }
    ~BenchPlayer() override {
        unloadGame();
        m_window = nullptr;
    }
    void abortOnFile(const char* path) override {
        printf("bench_scene_load: file %s missing\n", path);
        failed = true;
    }
    bool failed = false;
};

// A picture whose pixels vary, so that its encoding is of a usual size.
std::string picture(long size, uint32_t seed, long format) {
    uint32_t* pixels = new uint32_t[static_cast<size_t>(size * size)];
    for (long y = 0; y < size; y++)
        for (long x = 0; x < size; x++)
            pixels[y * size + x] = 0xFF000000u | ((x * 7 + seed) & 0xff) |
                                   (((y * 5 + seed * 3) & 0xff) << 8) |
                                   ((((x ^ y) + seed) & 0xff) << 16);
    ZImage image;
    image.setPixels(size, size, false, pixels, false, true);
    unsigned char* data = nullptr;
    unsigned long bytes = 0;
    std::string out;
    if (image.encodeImage(format, data, bytes, 90))
        out.assign(reinterpret_cast<char*>(data), bytes);
    delete[] data;
    return out;
}

std::string sceneText() {
    std::string text = "[scene]\nwidth=768\nheight=1024\nbrushes=benchbrushes\n";
    text +=
        "[sprite1]\nbrush=1\nid=1\nname=back\nkey1rectx2=768\nkey1recty2=1024\n"
        "key1color=FFFFFFFF\natlas1srcx2=1024\natlas1srcy2=1024\n";
    char section[400];
    for (long i = 1; i < kSprites; i++) {
        long atlas = 1 + i % kAtlases;
        long x = (i * 64) % kAtlasSize, y = ((i * 64) / kAtlasSize * 64) % kAtlasSize;
        snprintf(section, sizeof(section),
                 "[sprite%ld]\nbrush=2\nid=%lx\nname=s%ld\nkey1anchorx=%ld\nkey1anchory=%ld\n"
                 "key1color=FFFFFFFF\natlas1index=%ld\natlas1srcx1=%ld\natlas1srcy1=%ld\n"
                 "atlas1srcx2=%ld\natlas1srcy2=%ld\n",
                 i + 1, i + 1, i, (i * 37) % kWidth, (i * 53) % kHeight, atlas, x, y, x + 64,
                 y + 64);
        text += section;
    }
    return text;
}

bool writeArchive(const std::string& path, std::vector<std::string>& pictures) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"data/scenes/bench.ini", sceneText()},
        {"data/brushes/benchbrushes.ini",
         "[brush1]\nid=1\nmode=stretched\ntexsrcx2=1024\ntexsrcy2=1024\nstretchx1=0\n"
         "stretchy1=0\nstretchx2=1024\nstretchy2=1024\n"
         "[brush2]\nid=2\ntexsrcx2=64\ntexsrcy2=64\ntexpivotx=32\ntexpivoty=32\n"},
        {"data/graphics/scene_bench_background.jpg", picture(kAtlasSize, 99, ZImageFormatJpg)},
    };
    for (long i = 1; i <= kAtlases; i++)
        files.push_back({"data/graphics/scene_bench_atlas" + std::to_string(i) + ".bmp",
                         picture(kAtlasSize, static_cast<uint32_t>(i * 11), ZImageFormatBmp)});
    for (size_t i = 2; i < files.size(); i++) pictures.push_back(files[i].second);
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [name, bytes] : files) {
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        ok =
            ok && !bytes.empty() &&
            zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) ==
                ZIP_OK &&
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The scene's sprites as the player places them: brush 2 is 64 x 64 with its pivot at the middle.
struct RawSprite {
    long atlas;
    float x, y, u, v;
};

std::vector<RawSprite> rawSprites() {
    std::vector<RawSprite> out;
    for (long i = 1; i < kSprites; i++) {
        long x = (i * 64) % kAtlasSize, y = ((i * 64) / kAtlasSize * 64) % kAtlasSize;
        out.push_back({1 + i % kAtlases, static_cast<float>((i * 37) % kWidth - 32),
                       static_cast<float>((i * 53) % kHeight - 32), static_cast<float>(x),
                       static_cast<float>(y)});
    }
    return out;
}

// The decoded pixels of the background and the atlases, for the raw path.
struct RawPictures {
    std::vector<ZImage> images = std::vector<ZImage>(kAtlases + 1);
    bool decode(const std::vector<std::string>& files) {
        for (size_t i = 0; i < files.size() && i < images.size(); i++)
            if (!images[i].decodeImage(i == 0 ? ZImageFormatJpg : ZImageFormatBmp,
                                       reinterpret_cast<const unsigned char*>(files[i].data()),
                                       files[i].size()))
                return false;
        return true;
    }
};

// One quad of the client arrays: top-down rectangle on the window, source rectangle on a
// 1024 x 1024 texture.
void rawQuad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2) {
    const float h = static_cast<float>(kHeight), s = 1.0f / kAtlasSize;
    const float positions[12] = {x1, h - y1, 0, x2, h - y1, 0, x2, h - y2, 0, x1, h - y2, 0};
    const float uvs[8] = {u1 * s, v1 * s, u2 * s, v1 * s, u2 * s, v2 * s, u1 * s, v2 * s};
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_QUADS, 0, 4);
}

// What the main thread's part comes to in raw OpenGL: the textures made, the scene drawn once
// and flipped, timed in milliseconds; the textures go again after the timing.
double rawRun(ZWindowGL* window, const RawPictures& pictures,
              const std::vector<RawSprite>& sprites) {
    Clock::time_point start = Clock::now();
    window->setWorldView(0, 0, 0, 1, true);
    GLuint textures[kAtlases + 1];
    glGenTextures(kAtlases + 1, textures);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (long i = 0; i <= kAtlases; i++) {
        const ZImage& image = pictures.images[i];
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, image.hasAlphaChannel() ? GL_RGBA8 : GL_RGB8,
                     static_cast<GLsizei>(image.getImageWidth()),
                     static_cast<GLsizei>(image.getImageHeight()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.getPixels());
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    rawQuad(0, 0, kWidth, kHeight, 0, 0, kAtlasSize, kAtlasSize);
    for (const RawSprite& s : sprites) {
        glBindTexture(GL_TEXTURE_2D, textures[s.atlas]);
        rawQuad(s.x, s.y, s.x + 64, s.y + 64, s.u, s.v, s.u + 64, s.v + 64);
    }
    // Behind the renderer's back: give it its own arrays and state again.
    ZGraphicGL::resetClientState();
    ZGraphicGL::resetCaches();
    window->flipBackBuffer(false, true);
    double ms = msSince(start);
    glDeleteTextures(kAtlases + 1, textures);
    return ms;
}

}  // namespace

int main() {
    const char* program = "bench_scene_load";
    if (!hasBenchDisplay(program)) return 0;
    ZMiscTools::initMiscTools();
    std::string archive = std::string(ZMiscTools::getGameFolder()) + "/bench-scene-load-" +
                          std::to_string(getpid()) + ".pak";
    std::vector<std::string> pictureFiles;
    if (!writeArchive(archive, pictureFiles)) {
        printf("%s: the scene's archive could not be written; nothing measured\n", program);
        return 0;
    }
    ZResource::addArchive(archive.c_str(), 0, nullptr);
    ZWindowGL* window = openBenchWindow(program, "bench_scene_load", kWidth, kHeight);
    if (!window) {
        unlink(archive.c_str());
        return 0;
    }
    RawPictures pictures;
    if (!pictures.decode(pictureFiles)) {
        printf("%s: the scene's pictures could not be decoded; nothing measured\n", program);
        delete window;
        ZCore::forgetZWindow();
        unlink(archive.c_str());
        return 0;
    }
    const std::vector<RawSprite> sprites = rawSprites();
    ZUIElement::initialize(window);
    std::vector<double> decode, main, whole, raw;
    {
        BenchPlayer player(window);
        for (long run = 0; run < kRuns && !player.failed; run++) {
            Clock::time_point start = Clock::now();
            CScene* scene = player.loadScene("bench");
            // Frames go on while the loader decodes.
            while (scene && scene->status.load() < 2 && !scene->loadError[0] &&
                   scene->loaderThread && !scene->loaderThread->hasCompleted()) {
                player.blit();
                window->flipBackBuffer(false, true);
            }
            double decoded = msSince(start);
            Clock::time_point mainStart = Clock::now();
            player.uploadScene(scene);
            player.insertScene(scene, 0, false);
            player.blit();
            window->flipBackBuffer(false, true);
            double mainPart = msSince(mainStart);
            decode.push_back(decoded);
            main.push_back(mainPart);
            whole.push_back(decoded + mainPart);
            player.stopScene(scene);
            player.freeScene(scene);
            delete scene;
            raw.push_back(rawRun(window, pictures, sprites));
        }
    }
    ZUIElement::cleanup();
    delete window;
    ZCore::forgetZWindow();
    unlink(archive.c_str());
    if (decode.empty()) return 0;

    double d = median(decode), m = median(main), w = median(whole), r = median(raw);
    printf("scene of %ld sprites over %ld atlases of %ldx%ld, %ld runs\n", kSprites, kAtlases,
           kAtlasSize, kAtlasSize, static_cast<long>(decode.size()));
    printf("decode on the loader thread (median): %.1f ms\n", d);
    printf("upload, insertion and first frame on the main thread (median): %.1f ms\n", m);
    printf("time to the first frame that shows it (median): %.1f ms\n", w);
    printf("main thread share of the whole: %.3fx\n", w > 0 ? m / w : 0.0);
    printf("the same textures, drawing and flip in raw OpenGL (median): %.1f ms\n", r);
    printf("main thread part / raw OpenGL: %.3fx (target <= 1.2x; median of the runs' ratios)\n",
           medianRatio(main, raw));
    return 0;
}
