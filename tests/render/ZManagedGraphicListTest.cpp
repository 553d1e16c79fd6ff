/*
 * Tests for ZManagedGraphicList, a cache that hands out one shared, reference-counted graphic per
 * name, whatever the case of the name. Graphics are read from files under the cache's prefix
 * folder, and each may carry a hit mask with one bit per pixel. The tests also cover reload in
 * place, unloading, loads from several threads, numbered sequences and atlas placement. The suite
 * first selects the OpenGL renderer once. Each test then points the cache at a fresh temporary
 * folder and records the count of live graphics, and TearDown frees the whole cache and expects
 * that count again, so any graphic a test leaks fails it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoggedMessages.h"
#include "ManagedGraphicListTestSupport.h"
#include "PixelWords.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZGraphicGL.h"
#include "ZImage.h"
#include "ZManagedGraphicList.h"
#include "ZResource.h"
#include "ZUIImage.h"
#include "ZWindow.h"

// The graphic cache's decoding half and its bookkeeping, without a window: nothing here may
// reach OpenGL.
namespace {

// Fill colour for pictures whose pixels a test does not inspect.
const uint32_t kOpaque = rgba(200, 100, 50);

// The factories make OpenGL objects once an OpenGL window has been asked for; this one is never
// opened.
void selectOpenGLRenderer() {
    // Only the renderer choice is wanted here, so the window is dropped from the core and deleted
    // without ever being opened.
    ZWindow* window = ZCore::createZWindow(eRendererOpenGL, false, false);
    ZCore::forgetZWindow();
    delete window;
}

// True when any logged message contains part as a substring; an empty list gives false.
bool contains(const std::vector<std::string>& messages, const std::string& part) {
    for (const std::string& message : messages)
        if (message.find(part) != std::string::npos) return true;
    return false;
}

class ZManagedGraphicListTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so resources and the renderer are in place before the first
    // test's SetUp.
    static void SetUpTestSuite() {
        ZResource::initialize();
        selectOpenGLRenderer();
    }

    void SetUp() override {
        ZGraphicGL::setup(nullptr);
        // The baseline is taken after setup, so TearDown compares against the state the test
        // started from.
        baseline = liveGraphics();
        cache.setPrefix(dir.path().c_str());
    }

    void TearDown() override {
        // freeAll ignores reference counts, so the comparison that follows catches only graphics
        // the cache no longer knows of.
        cache.freeAll();
        EXPECT_EQ(liveGraphics(), baseline);
    }

    // ASSERT_TRUE inside a void helper returns only from the helper, and the calling test goes on
    // after a failed write.
    void write(const std::string& name, long width, long height, uint32_t pixel = kOpaque,
               bool alpha = false, long format = ZImageFormatPng) {
        ASSERT_TRUE(writePicture(dir.file(name), width, height, filledPixels(width, height, pixel),
                                 alpha, format));
    }

    // Only threshold, reload and alpha vary between tests. A threshold of -1 makes no hit mask, as
    // the threshold tests show.
    ZGraphic* load(const char* name, long threshold = -1, bool reload = false, bool alpha = true) {
        return cache.loadGraphic(name, true, alpha, false, threshold, reload, nullptr, false,
                                 nullptr, false);
    }

    TempDir dir;
    ZManagedGraphicList cache;
    long baseline = 0;
};

TEST_F(ZManagedGraphicListTest, NamesDifferingInCaseShareOneEntry) {
    write("Door.PNG", 4, 4);
    // The disk finds the file under a name in another case; every case names the one entry.
    ZGraphic* first = load("door.png");
    ASSERT_NE(first, nullptr);
    // Each load adds a reference to the one entry, which keeps the name it was first loaded under.
    EXPECT_EQ(load("Door.PNG"), first);
    EXPECT_EQ(load("DOOR.png"), first);
    std::vector<CachedGraphic> entries = cachedGraphics(cache);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "door.png");
    EXPECT_EQ(entries[0].count, 3);
    // Later loads do not read the file again.
    std::remove(dir.file("Door.PNG").c_str());
    EXPECT_EQ(load("dOOr.pNg"), first);
    EXPECT_EQ(cache.getGraphicByName("DOOR.PNG"), first);
    // Four loads so far; getGraphicByName looks up without adding a reference.
    EXPECT_EQ(cachedCount(cache, "door.png"), 4);
}

TEST_F(ZManagedGraphicListTest, SecondPrefixLeavesTheFirstInForce) {
    TempDir first, second;
    ASSERT_TRUE(writePicture(first.file("a.png"), 2, 2, filledPixels(2, 2, kOpaque), false,
                             ZImageFormatPng));
    ASSERT_TRUE(writePicture(second.file("b.png"), 2, 2, filledPixels(2, 2, kOpaque), false,
                             ZImageFormatPng));
    ZManagedGraphicList other;
    other.setPrefix(first.path().c_str());
    // The second setPrefix is ignored: the first folder stays in force, so b.png, which exists
    // only in the second folder, fails to load.
    other.setPrefix(second.path().c_str());
    EXPECT_EQ(other.getPrefix(), first.path());
    EXPECT_NE(
        other.loadGraphic("a.png", true, true, false, -1, false, nullptr, false, nullptr, false),
        nullptr);
    EXPECT_EQ(
        other.loadGraphic("b.png", true, true, false, -1, false, nullptr, false, nullptr, false),
        nullptr);
    other.freeAll();
}

TEST_F(ZManagedGraphicListTest, MissingPictureFallsBackOnAColourFileAndAnAlphaFile) {
    // The alpha file's grey level is what hits: its right half only, where the colour file is
    // opaque everywhere.
    std::vector<uint32_t> halves = {rgba(0, 0, 0),       rgba(0, 0, 0),      rgba(255, 255, 255),
                                    rgba(255, 255, 255), rgba(0, 0, 0),      rgba(0, 0, 0),
                                    rgba(255, 255, 255), rgba(255, 255, 255)};
    struct File {
        const char* name;
        long format;
        bool alphaFile;
    };
    // A null alphaSuffix or colorExtension leaves the default, which the first cases show to be
    // "_a.png" and ".jpg". loads says whether the pair is expected to stand in for the requested
    // file.
    struct Case {
        const char* name;
        bool alpha;
        const char* alphaSuffix;
        const char* colorExtension;
        std::vector<File> files;
        bool loads;
    } cases[] = {
        {"door.png",
         true,
         nullptr,
         nullptr,
         {{"door.jpg", ZImageFormatJpg, false}, {"door_a.png", ZImageFormatPng, true}},
         true},
        {"Door.TGA",
         true,
         nullptr,
         nullptr,
         {{"Door.jpg", ZImageFormatJpg, false}, {"Door_a.png", ZImageFormatPng, true}},
         true},
        {"door.bmp",
         true,
         "_m.tga",
         ".png",
         {{"door.png", ZImageFormatPng, false}, {"door_m.tga", ZImageFormatTga, true}},
         true},
        {"door.png",
         false,
         nullptr,
         nullptr,
         {{"door.jpg", ZImageFormatJpg, false}, {"door_a.png", ZImageFormatPng, true}},
         false},
        {"door.gif",
         true,
         nullptr,
         nullptr,
         {{"door.jpg", ZImageFormatJpg, false}, {"door_a.png", ZImageFormatPng, true}},
         false},
        {"door.png", true, nullptr, nullptr, {{"door.jpg", ZImageFormatJpg, false}}, false},
        {"door.png", true, nullptr, nullptr, {{"door_a.png", ZImageFormatPng, true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.alpha ? " with alpha" : " without alpha") +
                     ", files " + std::to_string(c.files.size()));
        TempDir folder;
        for (const File& file : c.files)
            ASSERT_TRUE(writePicture(folder.file(file.name), 4, 2,
                                     file.alphaFile ? halves : filledPixels(4, 2, kOpaque), false,
                                     file.format));
        // A fresh list per case, so no entry carries over from an earlier case's folder.
        ZManagedGraphicList pairs;
        pairs.setPrefix(folder.path().c_str());
        // The threshold of 128 is tested against the alpha file's grey level.
        ZGraphic* graphic = pairs.loadGraphic(c.name, true, c.alpha, false, 128, false,
                                              c.alphaSuffix, false, c.colorExtension, false);
        EXPECT_EQ(graphic != nullptr, c.loads);
        if (graphic) {
            EXPECT_EQ(graphic->getWidth(), 4);
            EXPECT_EQ(graphic->getHeight(), 2);
            const unsigned char* mask = pairs.getHitMaskByName(c.name);
            ASSERT_NE(mask, nullptr);
            // Pixels 2, 3, 6 and 7 are white, which is at or above 128, so bits 2, 3, 6 and 7 are
            // set: 0x04 + 0x08 + 0x40 + 0x80 = 0xCC.
            EXPECT_EQ(mask[0], 0xCC);
        } else {
            // A load that fails leaves no entry behind.
            EXPECT_TRUE(cachedGraphics(pairs).empty());
        }
        pairs.freeAll();
    }
}

TEST_F(ZManagedGraphicListTest, HitMaskHasOneBitPerPixelFromTheTestedByte) {
    // shift selects the byte of each pixel that is tested: 24 gives alpha and 8 gives green. A
    // pixel hits when that byte is at or above the threshold. Bits go lowest first in row order,
    // with no padding at row ends.
    struct Case {
        const char* what;
        long width, height;
        std::vector<uint32_t> pixels;
        long threshold, shift;
        std::vector<unsigned char> mask;  // empty: none
    } cases[] = {
        {"no threshold", 2, 1, {rgba(0, 0, 0, 255), rgba(0, 0, 0, 255)}, -1, 24, {}},
        {"no pixels", 0, 0, {}, 0, 24, {}},
        {"threshold 0 hits even clear pixels", 3, 1, {0, 0, 0}, 0, 24, {0x07}},
        {"ten pixels: a second byte of two bits",
         10,
         1,
         filledPixels(10, 1, kOpaque),
         0,
         24,
         {0xFF, 0x03}},
        {"alpha at or above the threshold",
         3,
         3,
         {rgba(0, 0, 0, 0), rgba(0, 0, 0, 127), rgba(0, 0, 0, 128), rgba(0, 0, 0, 129),
          rgba(0, 0, 0, 255), rgba(0, 0, 0, 1), rgba(0, 0, 0, 200), rgba(0, 0, 0, 0),
          rgba(0, 0, 0, 128)},
         128,
         24,
         {0x5C, 0x01}},
        {"green byte of an alpha file",
         2,
         2,
         {rgba(0, 255, 0, 0), rgba(255, 0, 255, 255), rgba(0, 128, 0, 0), rgba(0, 127, 0, 255)},
         128,
         8,
         {0x05}},
        {"a threshold above 255 never hits",
         2,
         1,
         filledPixels(2, 1, 0xFFFFFFFFu),
         256,
         24,
         {0x00}},
    };
    // Traced case: in the 3 x 3 picture, alphas 128, 129, 255, 200 and 128 sit at indices 2, 3, 4,
    // 6 and 8. That gives 0x04 + 0x08 + 0x10 + 0x40 = 0x5C, and index 8 spills into bit 0 of a
    // second byte, 0x01.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZImage image;
        // An empty image is left without pixels, which gives no mask, just as a threshold of -1
        // does.
        if (!c.pixels.empty()) {
            uint32_t* pixels = new uint32_t[c.pixels.size()];
            std::copy(c.pixels.begin(), c.pixels.end(), pixels);
            image.setPixels(c.width, c.height, true, pixels, false, true);
        }
        std::unique_ptr<unsigned char[]> mask(
            ZManagedGraphicList::createHitMask(&image, c.threshold, c.shift));
        // Whether a mask exists must match the expectation. Then only as many bytes as expected
        // are compared.
        ASSERT_EQ(mask != nullptr, !c.mask.empty());
        if (mask) {
            EXPECT_EQ(std::vector<unsigned char>(mask.get(), mask.get() + c.mask.size()), c.mask);
        }
    }
}

TEST_F(ZManagedGraphicListTest, LoadKeepsTheHitMaskAndThresholdOfItsPicture) {
    std::vector<uint32_t> pixels = {rgba(1, 2, 3, 0), rgba(1, 2, 3, 255), rgba(1, 2, 3, 90),
                                    rgba(1, 2, 3, 91)};
    ASSERT_TRUE(writePicture(dir.file("masked.png"), 2, 2, pixels, true, ZImageFormatPng));
    write("plain.png", 2, 2);
    ZGraphic* masked = load("masked.png", 91);
    ZGraphic* plain = load("plain.png", -1);
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(plain, nullptr);
    const unsigned char* mask = cache.getHitMaskByName("MASKED.png");
    ASSERT_NE(mask, nullptr);
    // Alphas 0, 255, 90 and 91 against the threshold 91 hit at indices 1 and 3: 0x02 + 0x08 =
    // 0x0A.
    EXPECT_EQ(mask[0], 0x0A);
    EXPECT_EQ(cache.getHitMaskByRef(masked), mask);
    EXPECT_EQ(cache.getAlphaThresholdByName("masked.png"), 91);
    EXPECT_EQ(cache.getAlphaThresholdByRef(masked), 91);
    // A graphic loaded with -1 keeps -1 as its threshold and has no mask.
    EXPECT_EQ(cache.getHitMaskByRef(plain), nullptr);
    EXPECT_EQ(cache.getAlphaThresholdByRef(plain), -1);
    EXPECT_EQ(cache.getHitMaskByName("other.png"), nullptr);
    // An unknown name or a null reference reports 0, the same value a graphic loaded with
    // threshold 0 would report.
    EXPECT_EQ(cache.getAlphaThresholdByName("other.png"), 0);
    EXPECT_EQ(cache.getAlphaThresholdByRef(nullptr), 0);
}

TEST_F(ZManagedGraphicListTest, StencilMaskSourceNeverReachesPastTheGraphic) {
    struct Case {
        // The expected source rectangle is the graphic's size capped at 512 on each side: 600 x
        // 700 gives 512 x 512, and 600 x 100 gives 512 x 100. The expected references are traced
        // from the cases: 128 gives 127/255, 1 and 2 both give 1/255, and 0 gives 0.
        long width, height, threshold;
        bool made;
        float x2, y2, alphaReference;
    } cases[] = {
        {40, 30, 128, true, 40, 30, 127 / 255.0f},
        {600, 700, 1, true, 512, 512, 1 / 255.0f},
        {600, 100, 0, true, 512, 100, 0},
        {512, 512, 2, true, 512, 512, 1 / 255.0f},
        {16, 16, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string name = "stencil" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                           "_" + std::to_string(c.threshold) + ".png";
        SCOPED_TRACE(name);
        write(name, c.width, c.height);
        ZGraphic* graphic = load(name.c_str(), c.threshold);
        ASSERT_NE(graphic, nullptr);
        ZGraphic* found = nullptr;
        // The outputs start at -1, so a call that leaves them untouched shows up in the checks.
        ZRectangle byName = {-1, -1, -1, -1}, byRef = {-1, -1, -1, -1};
        const unsigned char* maskByName = nullptr;
        const unsigned char* maskByRef = nullptr;
        float referenceByName = -1, referenceByRef = -1;
        EXPECT_EQ(
            cache.getStencilMaskByName(name.c_str(), found, byName, maskByName, referenceByName),
            c.made);
        EXPECT_EQ(cache.getStencilMaskByRef(graphic, byRef, maskByRef, referenceByRef), c.made);
        // Without a hit mask neither call reports a stencil source, and the outputs are not
        // checked.
        if (!c.made) continue;
        EXPECT_EQ(found, graphic);
        EXPECT_EQ(maskByName, cache.getHitMaskByRef(graphic));
        EXPECT_EQ(maskByRef, maskByName);
        // The lookups by name and by reference must give the same rectangle.
        for (const ZRectangle& r : {byName, byRef}) {
            EXPECT_EQ(r.x1, 0);
            EXPECT_EQ(r.y1, 0);
            EXPECT_EQ(r.x2, c.x2);
            EXPECT_EQ(r.y2, c.y2);
        }
        EXPECT_FLOAT_EQ(referenceByName, c.alphaReference);
        EXPECT_FLOAT_EQ(referenceByRef, c.alphaReference);
    }
    ZGraphic* found = nullptr;
    ZRectangle source;
    const unsigned char* mask = nullptr;
    float reference = 0;
    EXPECT_FALSE(cache.getStencilMaskByName("missing.png", found, source, mask, reference));
}

TEST_F(ZManagedGraphicListTest, ReloadChangesThePictureUnderEveryHoldersPointer) {
    // Rows of alpha 255 over rows of alpha 0 and the other way round: the hit masks tell them
    // apart.
    auto picture = [](long width, long height, bool opaqueTop) {
        // The top half of the rows is opaque when opaqueTop holds, and the bottom half otherwise.
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        for (long y = 0; y < height; y++)
            for (long x = 0; x < width; x++)
                pixels[y * width + x] = rgba(90, 60, 30, (y < height / 2) == opaqueTop ? 255 : 0);
        return pixels;
    };
    struct Case {
        const char* what;
        long holders;
        // maskInPlace is expected only where the new picture has the old one's size. An 8 x 2
        // picture has the same 16 pixels as 4 x 4, yet still gets a new mask.
        long width, height;  // of the new file; 0 when the file is gone
        long newThreshold;
        bool maskInPlace;  // the holders' mask pointer now tests the new picture
    } cases[] = {
        {"held once", 1, 4, 4, 128, true},
        {"held three times", 3, 4, 4, 128, true},
        {"held twice, smaller", 2, 4, 2, 128, false},
        {"held twice, as many bytes in other rows", 2, 8, 2, 128, false},
        {"held twice, larger", 2, 16, 8, 128, false},
        {"held twice, no mask any more", 2, 8, 2, -1, false},
        {"file gone", 1, 0, 0, 128, false},
        {"held twice, file gone", 2, 0, 0, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            writePicture(dir.file("hero.png"), 4, 4, picture(4, 4, true), true, ZImageFormatPng));
        ZGraphic* original = nullptr;
        // Every load returns the same graphic, so original ends as the one pointer all holders
        // share.
        for (long i = 0; i < c.holders; i++) original = load("hero.png", 128);
        ASSERT_NE(original, nullptr);
        const unsigned char* heldMask = cache.getHitMaskByRef(original);
        ASSERT_NE(heldMask, nullptr);
        // In the 4 x 4 original the top two rows, pixels 0 to 7, are opaque: the first byte is
        // 0xFF and the second 0x00.
        EXPECT_EQ(heldMask[0], 0xFF);
        EXPECT_EQ(heldMask[1], 0x00);
        // An image element tests with the mask it took, as those of the element tree do.
        auto image = std::make_unique<ZUIImage>(nullptr);
        image->setFrameCount(1);
        image->addVisual("default");
        image->setVisualSequence("default", 0, 0, 0.0, true, false, false);
        image->setCurrentVisual("default");
        image->setSize(4, 4);
        image->setFrameGraphic(0, original, 0, 0, 4, 4, heldMask, -1, -1);
        EXPECT_TRUE(image->onHit(1, 0));
        EXPECT_FALSE(image->onHit(1, 3));
        // Recorded after the first loads, so the check after the reload measures only what the
        // reload adds.
        long live = liveGraphics();
        if (c.width == 0)
            std::remove(dir.file("hero.png").c_str());
        else
            ASSERT_TRUE(writePicture(dir.file("hero.png"), c.width, c.height,
                                     picture(c.width, c.height, false), true, ZImageFormatPng));
        // The last argument asks for a reload of an entry that is already cached.
        ZGraphic* reloaded = load("hero.png", c.newThreshold, true);
        // A reload adds no reference and no graphic: the holders' one changes in place.
        EXPECT_EQ(cachedCount(cache, "hero.png"), c.holders);
        EXPECT_EQ(liveGraphics(), live);
        EXPECT_EQ(cache.getGraphicByName("hero.png"), original);
        if (c.width == 0) {
            // Without a file the reload fails and leaves the old picture, with its size and mask,
            // untouched.
            EXPECT_EQ(reloaded, nullptr);
            EXPECT_EQ(original->getWidth(), 4);
            EXPECT_EQ(cache.getHitMaskByRef(original), heldMask);
        } else {
            EXPECT_EQ(reloaded, original);
            EXPECT_EQ(original->getWidth(), c.width);
            EXPECT_EQ(original->getHeight(), c.height);
            EXPECT_EQ(cache.getAlphaThresholdByRef(original), c.newThreshold);
            const unsigned char* mask = cache.getHitMaskByRef(original);
            EXPECT_EQ(mask == heldMask, c.maskInPlace);
            // The mask is null exactly when the reload's threshold is below zero.
            EXPECT_EQ(mask == nullptr, c.newThreshold < 0);
            // Bottom rows hit now, in whichever mask the cache hands out.
            if (mask) {
                long pixels = c.width * c.height;
                EXPECT_EQ(mask[0] & 1, 0);
                // Pixel 0 is top-left and lies in the clear top rows. The last pixel, index pixels
                // - 1, sits in byte (pixels - 1) / 8 at bit (pixels - 1) % 8; for 16 x 8 that is
                // byte 15, bit 7.
                EXPECT_EQ((mask[(pixels - 1) / 8] >> ((pixels - 1) % 8)) & 1, 1);
            }
        }
        // The mask the holders were given stays readable as long as the graphic is cached:
        // where it has no room for the new picture's, it still tests the old one.
        if (!c.maskInPlace) {
            EXPECT_EQ(heldMask[0], 0xFF);
            EXPECT_EQ(heldMask[1], 0x00);
        }
        // Read with the rows of the picture the mask was made for, never beyond it.
        EXPECT_EQ(image->onHit(1, 0), !c.maskInPlace);
        EXPECT_EQ(image->onHit(1, 3), c.maskInPlace);
        // The element goes first, while the graphic and mask it points at still exist.
        image.reset();
        cache.freeAll();
        EXPECT_EQ(liveGraphics(), baseline);
    }
}

TEST_F(ZManagedGraphicListTest, UnloadGivesOneReferenceBackAndTheLastDestroys) {
    write("a.png", 2, 2);
    write("b.png", 2, 2);
    ZGraphic* a = load("a.png");
    ASSERT_EQ(load("A.PNG"), a);
    ZGraphic* b = load("b.png");
    ASSERT_NE(b, nullptr);
    long loaded = liveGraphics();

    cache.unloadGraphicByName("missing.png");
    cache.unloadGraphicByRef(nullptr);
    int unknown = 0;
    // An address the cache never handed out is ignored like an unknown name.
    cache.unloadGraphicByRef(reinterpret_cast<ZGraphic*>(&unknown));
    EXPECT_EQ(cachedCount(cache, "a.png"), 2);

    cache.unloadGraphicByName("a.PNG");
    EXPECT_EQ(cachedCount(cache, "a.png"), 1);
    cache.unloadGraphicByRef(a);
    EXPECT_EQ(cache.getGraphicByName("a.png"), nullptr);
    // The second unload drops the last reference, so one graphic is destroyed.
    EXPECT_EQ(liveGraphics(), loaded - 1);
    // More unloads than loads change nothing further.
    cache.unloadGraphicByName("a.png");
    cache.unloadGraphicByRef(a);
    // The extra unloads touched neither a nor b.
    EXPECT_EQ(cachedCount(cache, "b.png"), 1);
    // A new load after the last unload reads the file again.
    ZGraphic* again = load("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(cachedCount(cache, "a.png"), 1);
}

// Pictures are decoded outside the cache's lock, so that loader threads decode side by side:
// threads that load the same names at once still share one graphic per name, each holding a
// reference, and every copy decoded in vain is gone.
TEST_F(ZManagedGraphicListTest, ConcurrentLoadsOfOneNameShareOneGraphic) {
    const int kThreads = 4;
    const char* names[] = {"one.png", "two.png", "missing.png"};
    write("one.png", 64, 64);
    write("two.png", 32, 16);
    // Each thread writes only its own row, and the array is zeroed so an unwritten slot reads as
    // null.
    ZGraphic* got[kThreads][3] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // (n + t) % 3 rotates the order, so threads start on different names. The slot is
            // indexed by the name, not by the step.
            for (int n = 0; n < 3; n++) got[t][(n + t) % 3] = load(names[(n + t) % 3]);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_NE(got[t][0], nullptr);
        EXPECT_EQ(got[t][0], got[0][0]);
        EXPECT_EQ(got[t][1], got[0][1]);
        EXPECT_EQ(got[t][2], nullptr);
    }
    // Every thread holds one reference per name that loaded.
    EXPECT_EQ(cachedCount(cache, "one.png"), kThreads);
    EXPECT_EQ(cachedCount(cache, "two.png"), kThreads);
    // Only one graphic per existing name survives. The missing name leaves none, and every
    // duplicate decoded by a racing thread is gone.
    EXPECT_EQ(liveGraphics(), baseline + 2);
}

TEST_F(ZManagedGraphicListTest, FreeAllDestroysEverythingWhateverTheCounts) {
    write("a.png", 2, 2);
    write("b.png", 3, 3);
    write("c.png", 4, 4);
    // A threshold of 0 gives a.png a hit mask as well.
    for (int i = 0; i < 3; i++) ASSERT_NE(load("a.png", 0), nullptr);
    for (int i = 0; i < 2; i++) ASSERT_NE(load("b.png"), nullptr);
    ASSERT_NE(load("c.png"), nullptr);
    EXPECT_EQ(liveGraphics(), baseline + 3);
    cache.freeAll();
    EXPECT_TRUE(cachedGraphics(cache).empty());
    // The list's own count is back at zero as well as the listing.
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(liveGraphics(), baseline);
    EXPECT_EQ(cache.getGraphicByName("a.png"), nullptr);
    // Loading after freeAll reads the file again and starts at one reference.
    EXPECT_NE(load("a.png"), nullptr);
    EXPECT_EQ(cachedCount(cache, "a.png"), 1);
}

TEST_F(ZManagedGraphicListTest, ForEachWalksInOrderOfCreationAndMayUnloadWhatItIsGiven) {
    for (const char* name : {"c.png", "a.png", "b.png"}) {
        write(name, 2, 2);
        ASSERT_NE(load(name), nullptr);
    }
    // The callback gets only a void pointer, so the cache and the list of names travel together in
    // one struct.
    struct Walk {
        ZManagedGraphicList* cache;
        std::vector<std::string> names;
    } walk{&cache, {}};
    cache.forEach(
        [](void* user, const char* name, long, ZGraphic* graphic) {
            Walk* w = static_cast<Walk*>(user);
            w->names.push_back(name);
            // Each graphic holds one reference, so this unload destroys the entry being visited,
            // and the walk must still reach the rest.
            w->cache->unloadGraphicByRef(graphic);
        },
        &walk);
    // Creation order, not name order.
    EXPECT_EQ(walk.names, (std::vector<std::string>{"c.png", "a.png", "b.png"}));
    EXPECT_TRUE(cachedGraphics(cache).empty());
}

TEST_F(ZManagedGraphicListTest, DestroyingTheCacheDeletesNoEntry) {
    write("kept.png", 2, 2);
    auto* owner = new ZManagedGraphicList();
    owner->setPrefix(dir.path().c_str());
    ZGraphic* graphic =
        owner->loadGraphic("kept.png", true, true, false, 0, false, nullptr, false, nullptr, false);
    ASSERT_NE(graphic, nullptr);
    // Taken before the delete, so the test can still reach the entry afterwards.
    ZManagedGraphic* entry = owner->head;
    delete owner;
    // The destructor left the graphic alive.
    EXPECT_EQ(liveGraphics(), baseline + 1);
    EXPECT_EQ(entry->object, graphic);
    // The graphic is freed through the entry first, because deleting the entry first would lose
    // the pointer.
    delete entry->object;
    delete entry;
}

TEST_F(ZManagedGraphicListTest, NamesAndPathsThatDoNotFitFailInsteadOfBeingCut) {
    // The folder, a '/' and the name: the system's limit of characters fits, one more does not.
    // The names reach it through folders of their own.
    const long longest = PATH_MAX - 1;
    // The folder path is 10 characters short of the limit. A '/' and the 9 characters of
    // "fffff.png" bring the full path to exactly the limit, and "oooooo.png" goes one past it.
    const std::string folder = makeLongFolder(dir.path(), static_cast<size_t>(longest) - 10);
    const std::string sub = folder.substr(dir.path().size() + 1) + "/";
    std::string fits = sub + "fffff.png";
    std::string over = sub + "oooooo.png";
    ASSERT_EQ(dir.file(fits).size(), static_cast<size_t>(longest));
    write(fits, 2, 2);
    write(over, 2, 2);
    EXPECT_NE(load(fits.c_str()), nullptr);
    const std::string limit = std::to_string(longest) + " characters";
    std::vector<std::string> messages;
    // loggedMessages collects what is logged while the lambda runs.
    messages = loggedMessages([&] { EXPECT_EQ(load(over.c_str()), nullptr); });
    EXPECT_TRUE(contains(messages, "path longer than " + limit));

    std::string longName(static_cast<size_t>(longest) + 1, 'n');
    messages = loggedMessages([&] { EXPECT_EQ(load(longName.c_str()), nullptr); });
    // A name alone longer than the limit is refused before any path is built.
    EXPECT_TRUE(contains(messages, "name longer than " + limit));
    EXPECT_EQ(cache.getGraphicByName(longName.c_str()), nullptr);
    // Looking up or unloading a name that is too long changes nothing; only the fitting graphic
    // stays cached.
    cache.unloadGraphicByName(longName.c_str());
    EXPECT_EQ(cachedGraphics(cache).size(), 1u);
}

TEST_F(ZManagedGraphicListTest, IncreaseSequenceAdvancesTheNumberBeforeTheExtension) {
    // Traced from the cases: a name with no number counts as 1, so the next is 2. A carry inserts
    // a digit and shifts the extension right, as a99 becomes a100. A carry that runs through the
    // first character fails and leaves the digits wrapped to zero.
    struct Case {
        const char* name;
        int steps;
        const char* advanced;
        bool succeeds;
    } cases[] = {
        {"walk.png", 1, "walk2.png", true},  {"a1.png", 1, "a2.png", true},
        {"a19.png", 1, "a20.png", true},     {"a9.png", 1, "a10.png", true},
        {"a99.png", 1, "a100.png", true},    {"Walk09.PNG", 1, "Walk10.PNG", true},
        {"walk.png", 9, "walk10.png", true}, {"x.y.9.png", 1, "x.y.10.png", true},
        {"9.png", 1, "0.png", false},        {"99.png", 1, "00.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[ZManagedGraphicList::kNameSize];
        snprintf(name, sizeof(name), "%s", c.name);
        // Starts at the last character before the final dot; strrchr skips the earlier dots of
        // x.y.9.png.
        long position = static_cast<long>(strrchr(name, '.') - name) - 1;
        bool succeeded = true;
        for (int i = 0; i < c.steps && succeeded; i++)
            succeeded = ZManagedGraphicList::increaseSequence(name, position);
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_STREQ(name, c.advanced);
        if (succeeded) {
            EXPECT_EQ(name[position + 1], '.');
        }
    }

    // A name that fills the buffer has no room for one more digit, but may change one.
    char name[ZManagedGraphicList::kNameSize];
    // digit is the last character before ".png" in a name that fills the buffer, terminator
    // included.
    const size_t digit = sizeof(name) - 6;
    std::string longest = std::string(digit, 'w') + "9.png";
    ASSERT_EQ(longest.size(), sizeof(name) - 1);
    snprintf(name, sizeof(name), "%s", longest.c_str());
    long position = static_cast<long>(digit);
    // 9 to 10 needs one more character, and the buffer has no room for it.
    EXPECT_FALSE(ZManagedGraphicList::increaseSequence(name, position));
    longest[digit] = '1';
    snprintf(name, sizeof(name), "%s", longest.c_str());
    // 1 to 2 keeps the length, so it succeeds even in a full buffer.
    EXPECT_TRUE(ZManagedGraphicList::increaseSequence(name, position));
    EXPECT_EQ(name[digit], '2');
}

TEST_F(ZManagedGraphicListTest, SequencesLoadUntilMissingOrAllOrNothing) {
    struct Case {
        std::vector<const char*> files;
        const char* name;
        // Traced from the cases: a count of 0 loads numbered files until the first one missing. A
        // positive count loads exactly that many or none at all. A negative count, a name with
        // nothing before its extension, or a name without an extension loads nothing.
        long count;
        long loaded;
        std::vector<const char*> cached;
    } cases[] = {
        {{"walk.png", "walk2.png", "walk3.png"},
         "walk.png",
         0,
         3,
         {"walk.png", "walk2.png", "walk3.png"}},
        {{"walk.png", "walk2.png", "walk3.png"}, "walk.png", 5, 0, {}},
        {{"walk.png", "walk2.png", "walk3.png"}, "walk.png", 2, 2, {"walk.png", "walk2.png"}},
        {{"walk.png", "walk2.png", "walk3.png"},
         "Walk.PNG",
         3,
         3,  // the disk finds the files in another case
         {"walk.png", "walk2.png", "walk3.png"}},
        {{"a8.png", "a9.png", "a10.png", "a12.png"},
         "a8.png",
         0,
         3,
         {"a8.png", "a9.png", "a10.png"}},
        {{"walk.png"}, "walk.png", -1, 0, {}},
        {{"walk"}, "walk", 0, 0, {}},
        {{".png"}, ".png", 0, 0, {}},
        {{}, "walk.png", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.count));
        TempDir folder;
        for (const char* file : c.files)
            ASSERT_TRUE(writePicture(folder.file(file), 2, 2, filledPixels(2, 2, kOpaque), false,
                                     ZImageFormatPng));
        ZManagedGraphicList frames;
        frames.setPrefix(folder.path().c_str());
        EXPECT_EQ(frames.loadGraphicSequence(c.name, c.count, true, true, -1, false, false, false),
                  c.loaded);
        std::vector<std::string> names;
        for (const CachedGraphic& entry : cachedGraphics(frames)) {
            names.push_back(entry.name);
            // Each frame in a sequence is loaded once.
            EXPECT_EQ(entry.count, 1);
        }
        EXPECT_EQ(names, std::vector<std::string>(c.cached.begin(), c.cached.end()));
        frames.freeAll();
    }
}

TEST_F(ZManagedGraphicListTest, AllOrNothingSequenceLeavesEarlierHoldersTheirReference) {
    for (const char* name : {"run.png", "run2.png"}) write(name, 2, 2);
    ZGraphic* held = load("run2.png");
    ASSERT_NE(held, nullptr);
    // run3.png is missing, so the sequence of three fails. Only the references it took itself are
    // given back, and the earlier holder keeps its own.
    EXPECT_EQ(cache.loadGraphicSequence("run.png", 3, true, true, -1, false, false, false), 0);
    EXPECT_EQ(cachedGraphics(cache).size(), 1u);
    EXPECT_EQ(cachedCount(cache, "run2.png"), 1);
    EXPECT_EQ(cache.getGraphicByName("run2.png"), held);

    // Reloaded frames gained no reference, so none is taken back from their holder.
    EXPECT_EQ(cache.loadGraphicSequence("run2.png", 2, true, true, -1, true, false, false), 0);
    EXPECT_EQ(cachedCount(cache, "run2.png"), 1);

    // This time two frames succeed, and the run2 entry gains a second reference.
    EXPECT_EQ(cache.loadGraphicSequence("run.png", 2, true, true, -1, false, false, false), 2);
    EXPECT_EQ(cachedCount(cache, "run2.png"), 2);
    // Names match in any case: run loses its only reference and is destroyed, while run2 drops
    // back to one.
    cache.unloadGraphicSequence("RUN.png", 2);
    EXPECT_EQ(cache.getGraphicByName("run.png"), nullptr);
    EXPECT_EQ(cachedCount(cache, "run2.png"), 1);
    // A count of 0, or a name with no extension, unloads nothing.
    cache.unloadGraphicSequence("run.png", 0);
    cache.unloadGraphicSequence("run", 2);
    EXPECT_EQ(cachedCount(cache, "run2.png"), 1);
}

TEST_F(ZManagedGraphicListTest, AtlasTreeLeavesAGutterUnlessANodeSpansThePage) {
    struct Case {
        const char* what;
        float pageWidth, pageHeight;
        // Traced from the cases: each placed node takes the size plus an 8-unit gutter, so 100
        // becomes 108 and 32 becomes 40. Where the gutter would cross the page edge the node is
        // trimmed to the page, so 1017 + 8 = 1025 becomes 1024. A size larger than the page is
        // refused.
        std::vector<ZRectangle> placed;  // expected nodes; x2 < x1 for a refusal
        std::vector<std::pair<float, float>> sizes;
        float atlasWidth, atlasHeight;
    } cases[] = {
        {"100 x 100 in a 1024 page", 1024, 1024, {{0, 0, 108, 108}}, {{100, 100}}, 108, 108},
        {"a row of three",
         1024,
         1024,
         {{0, 0, 40, 40}, {40, 0, 80, 40}, {80, 0, 120, 40}},
         {{32, 32}, {32, 32}, {32, 32}},
         120,
         40},
        {"the whole page", 100, 100, {{0, 0, 100, 100}}, {{100, 100}}, 100, 100},
        {"nearly the page's width", 1024, 1024, {{0, 0, 1024, 18}}, {{1017, 10}}, 1024, 18},
        {"too tall", 100, 50, {{0, 0, -1, 0}}, {{100, 60}}, 0, 0},
        {"full after one", 50, 50, {{0, 0, 50, 50}, {0, 0, -1, 0}}, {{45, 45}, {2, 2}}, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The root node covers the whole page.
        ZManagedGraphicAtlasNode root(0, 0, c.pageWidth, c.pageHeight);
        std::vector<ZManagedGraphic> entries(c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); i++) {
            ZRectangle r = {0, 0, c.sizes[i].first, c.sizes[i].second};
            ZManagedGraphicAtlasNode* node =
                ZManagedGraphicList::insertIntoAtlas(&root, r, c.pageWidth, c.pageHeight);
            const ZRectangle& expected = c.placed[i];
            if (expected.x2 < expected.x1) {
                EXPECT_EQ(node, nullptr) << i;
                continue;
            }
            ASSERT_NE(node, nullptr) << i;
            // Each placed node gets an entry of its own.
            node->entry = &entries[i];
            EXPECT_EQ(node->rect.x1, expected.x1) << i;
            EXPECT_EQ(node->rect.y1, expected.y1) << i;
            EXPECT_EQ(node->rect.x2, expected.x2) << i;
            EXPECT_EQ(node->rect.y2, expected.y2) << i;
        }
        float width = 0, height = 0;
        // The atlas size is the extent the placed nodes reach, for instance 120 x 40 for a row of
        // three 40-unit nodes.
        ZManagedGraphicList::getAtlasSize(&root, width, height);
        EXPECT_EQ(width, c.atlasWidth);
        EXPECT_EQ(height, c.atlasHeight);
    }
}

TEST_F(ZManagedGraphicListTest, GraphicsLeavingAnOpenAtlasLeaveItsPagesSound) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) write(name, 32, 32);
    cache.beginAtlas(128, 64, 48, 48);
    std::vector<ZGraphic*> graphics;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        ZGraphic* graphic = load(name);
        ASSERT_NE(graphic, nullptr);
        // Placed in a page: no texture is made until the atlas is closed.
        cache.uploadGraphic(graphic, false);
        graphics.push_back(graphic);
    }
    long placed = liveGraphics();
    // Pages are not listed while the atlas is open.
    EXPECT_EQ(cachedGraphics(cache).size(), 4u);
    cache.unloadGraphicByRef(graphics[1]);
    cache.unloadGraphicByName("d.png");
    // The two unloaded graphics are destroyed while their pages stay, because each page still
    // holds another graphic.
    EXPECT_EQ(liveGraphics(), placed - 2);
    // A page that loses its last graphic goes at once, before it ever had a texture.
    cache.unloadGraphicByRef(graphics[0]);
    cache.unloadGraphicByRef(graphics[2]);
    EXPECT_TRUE(cachedGraphics(cache).empty());
    EXPECT_EQ(liveGraphics(), baseline);
    // Graphics left in an open atlas are freed with its pages.
    ASSERT_NE(load("a.png"), nullptr);
    cache.uploadGraphic(cache.getGraphicByName("a.png"), false);
    // freeAll frees the pages of the still-open atlas with its graphics, and endAtlas then runs on
    // an emptied cache.
    cache.freeAll();
    cache.endAtlas();
}

}  // namespace
