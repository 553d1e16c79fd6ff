/*
 * Tests the upload side of ZManagedGraphicList against a real GL window: single textures, colour
 * files with separate alpha files, the general atlas, sequence pages and decoding on a second
 * thread. Each test writes picture files into a temporary directory that the cache uses as its
 * prefix, then loads them by bare name. It uploads them, draws them at (4, 4) on a black window
 * and reads the framebuffer back. The result is compared with the written pixels at a tolerance of
 * 2. liveGraphics() counts living graphic objects, so the tests can check that atlas and sequence
 * pages are created and freed along with their graphics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "ManagedGraphicListTestSupport.h"
#include "PixelWords.h"
#include "TempDir.h"
#include "ZGraphicGL.h"
#include "ZImage.h"
#include "ZManagedGraphicList.h"
#include "ZResource.h"
#include "ZSysThread.h"
#include "ZWindowGL.h"

// The graphic cache's upload half against a real window: single uploads, colour-plus-alpha
// pairs, the general atlas, sequence pages and a decode on a loader thread, each checked by what
// drawing shows.
namespace {

// Wraps a pixel vector and its size as a GLPicture, so expected pixels can be compared with what
// readFramebuffer returns.
GLPicture pictureOf(const std::vector<uint32_t>& pixels, long width, long height) {
    GLPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = pixels;
    return picture;
}

// Each test gets a fresh window, temporary directory and cache; the window size bounds every draw
// and read-back position used below.
class ZManagedGraphicListGLTest : public ::testing::Test {
protected:
    static constexpr long kWidth = 320;
    static constexpr long kHeight = 240;

    // Runs once for the whole suite, before any fixture is built.
    static void SetUpTestSuite() { ZResource::initialize(); }

    void SetUp() override {
        window.reset(new GLTestWindow(kWidth, kHeight));
        // A failure here stops the test before any GL call is made on a missing window.
        ASSERT_TRUE(window->isOpen());
        // Bare names given to loadGraphic then resolve inside the temporary directory that write()
        // fills.
        cache.setPrefix(dir.path().c_str());
    }

    void TearDown() override {
        // The cache is emptied while the window, and with it the GL context, still exists; freeing
        // after the reset would release textures with no context.
        cache.freeAll();
        window.reset();
    }

    // A picture file of seeded opaque pixels; returns the pixels.
    std::vector<uint32_t> write(const std::string& name, long width, long height, uint32_t seed) {
        // The pixels are returned so a test can later compare what is drawn against exactly what
        // was written.
        std::vector<uint32_t> pixels = seededPixels(width, height, seed, false);
        EXPECT_TRUE(writePicture(dir.file(name), width, height, pixels, false, ZImageFormatPng));
        return pixels;
    }

    ZGraphic* load(const std::string& name) {
        // The same argument list is used throughout; only the name varies here, and the colour
        // extension stays nullptr, so no separate alpha file is read.
        return cache.loadGraphic(name.c_str(), true, true, false, -1, false, nullptr, false,
                                 nullptr, false);
    }

    // The graphic drawn unblended at (x, y) on black, as it shows.
    GLPicture drawn(ZGraphic* graphic, long x = 4, long y = 4) {
        // Clearing first keeps leftovers of an earlier draw out of the rectangle that is read
        // back.
        window->clear(0, 0, 0);
        long w = static_cast<long>(graphic->getWidth());
        long h = static_cast<long>(graphic->getHeight());
        // The source rectangle is the whole graphic, so the read-back area is exactly width by
        // height at (x, y).
        graphic->blitRect(0, 0, static_cast<float>(w), static_cast<float>(h), static_cast<short>(x),
                          static_cast<short>(y), false, false);
        return readFramebuffer(x, y, w, h, kHeight);
    }

    std::unique_ptr<GLTestWindow> window;
    TempDir dir;
    ZManagedGraphicList cache;
};

TEST_F(ZManagedGraphicListGLTest, UploadMakesTheTexturesOnceFromTheDecodedPictures) {
    // A colour file with a separate alpha file is drawn with that alpha.
    std::vector<uint32_t> colours = seededPixels(8, 4, 7, false);
    // Columns 4 to 7 of each 8-pixel row are shown and columns 0 to 3 hidden; for example i = 13
    // gives column 5, shown, while i = 10 gives column 2, hidden. Hidden pixels are expected to
    // come out black after blending over the black clear.
    std::vector<uint32_t> mask(32), blended(32);
    for (long i = 0; i < 32; i++) {
        bool shown = (i % 8) >= 4;
        mask[i] = shown ? rgba(255, 255, 255) : rgba(0, 0, 0);
        blended[i] = shown ? colours[i] : rgba(0, 0, 0);
    }
    ASSERT_TRUE(writePicture(dir.file("pair.bmp"), 8, 4, colours, false, ZImageFormatBmp));
    ASSERT_TRUE(writePicture(dir.file("pair_a.png"), 8, 4, mask, false, ZImageFormatPng));
    std::vector<uint32_t> plain = write("plain.png", 8, 4, 3);

    struct Case {
        const char* name;
        const char* colorExtension;
        std::vector<uint32_t> shown;
    } cases[] = {
        {"plain.png", nullptr, plain},
        {"pair.png", ".bmp", blended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZGraphic* graphic = cache.loadGraphic(c.name, true, true, false, -1, false, nullptr, false,
                                              c.colorExtension, false);
        ASSERT_NE(graphic, nullptr);
        ZGraphicGL* gl = static_cast<ZGraphicGL*>(graphic);
        // Loading only decodes; no texture exists until uploadGraphic.
        EXPECT_EQ(gl->getTextureCount(), 0);
        cache.uploadGraphic(graphic, false);
        ASSERT_EQ(gl->getTextureCount(), 1);
        uint32_t texture = gl->getTextureName(0);
        // Only once: the decoded pictures are gone after the first.
        cache.uploadGraphic(graphic, false);
        // A second upload makes no new texture: the name stays the same as after the first.
        EXPECT_EQ(gl->getTextureName(0), texture);
        window->clear(0, 0, 0);
        graphic->blitAlphaRect(0, 0, 8, 4, 4, 4, false, false);
        EXPECT_TRUE(
            picturesMatch(readFramebuffer(4, 4, 8, 4, kHeight), pictureOf(c.shown, 8, 4), 2));
    }
}

TEST_F(ZManagedGraphicListGLTest, AtlasPagesHoldEveryPlacedGraphicAndAreSizedToTheirContent) {
    // Twelve sizes, each at most 48 on both sides, so all fit the atlas limit given to beginAtlas;
    // together they need more than one 128 by 128 page.
    const long sizes[][2] = {{32, 32}, {20, 40}, {48, 48}, {10, 10}, {40, 12}, {48, 8},
                             {16, 30}, {33, 17}, {8, 48},  {25, 25}, {48, 20}, {12, 44}};
    std::map<ZGraphic*, std::vector<uint32_t>> pictures;
    std::vector<ZGraphic*> placed;
    cache.beginAtlas(128, 128, 48, 48);
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++) {
        std::string name = "part" + std::to_string(i) + ".png";
        std::vector<uint32_t> pixels = write(name, sizes[i][0], sizes[i][1], 100 + i);
        ZGraphic* graphic = load(name);
        ASSERT_NE(graphic, nullptr);
        cache.uploadGraphic(graphic, false);
        pictures[graphic] = pixels;
        placed.push_back(graphic);
    }
    // Too large for the atlas, or asked to be spliced: uploaded on their own.
    std::vector<uint32_t> large = write("large.png", 60, 20, 5);
    std::vector<uint32_t> spliced = write("spliced.png", 16, 16, 6);
    ZGraphic* largeGraphic = load("large.png");
    ZGraphic* splicedGraphic = load("spliced.png");
    cache.uploadGraphic(largeGraphic, false);
    cache.uploadGraphic(splicedGraphic, true);
    EXPECT_EQ(largeGraphic->getAtlas(), nullptr);
    EXPECT_EQ(splicedGraphic->getAtlas(), nullptr);
    EXPECT_TRUE(picturesMatch(drawn(largeGraphic), pictureOf(large, 60, 20), 2));
    EXPECT_TRUE(picturesMatch(drawn(splicedGraphic), pictureOf(spliced, 16, 16), 2));
    // Placed graphics get their atlas page only when the atlas is closed; the checks on pages
    // below come after this.
    cache.endAtlas();

    std::map<ZGraphic*, std::pair<float, float>> extents;
    for (ZGraphic* graphic : placed) {
        ZGraphicGL* gl = static_cast<ZGraphicGL*>(graphic);
        ZGraphic* page = graphic->getAtlas();
        ASSERT_NE(page, nullptr);
        // Each graphic lies in a node 8 pixels wider and taller than itself.
        std::pair<float, float>& extent = extents[page];
        // The right and bottom extents reached on each page; for example a 32 by 32 graphic at
        // offset (40, 0) reaches 80 across and 40 down.
        extent.first = std::max(extent.first, gl->getAtlasOffsetX() + gl->getWidth() + 8);
        extent.second = std::max(extent.second, gl->getAtlasOffsetY() + gl->getHeight() + 8);
        // A placed graphic draws from its page's texture, not one of its own.
        EXPECT_EQ(gl->getTextureName(0), static_cast<ZGraphicGL*>(page)->getTextureName(0));
        EXPECT_TRUE(picturesMatch(drawn(graphic),
                                  pictureOf(pictures[graphic], static_cast<long>(gl->getWidth()),
                                            static_cast<long>(gl->getHeight())),
                                  2));
    }
    // At least two pages prove the packer moves on to a new page when one is full.
    EXPECT_GE(extents.size(), 2u);
    for (const auto& page : extents) {
        // Pages are trimmed to their content: each page's size equals the furthest extent that any
        // of its graphics reaches.
        EXPECT_EQ(page.first->getWidth(), page.second.first);
        EXPECT_EQ(page.first->getHeight(), page.second.second);
    }
    // The pages are in the cache now, but never reported.
    std::vector<CachedGraphic> reported = cachedGraphics(cache);
    // Only the twelve placed graphics plus the large and spliced ones are listed; the pages are
    // counted out.
    EXPECT_EQ(reported.size(), placed.size() + 2);
    for (const CachedGraphic& entry : reported) EXPECT_NE(entry.name, "__atlas__@@");
    EXPECT_EQ(cache.getGraphicByName("__atlas__@@"), nullptr);
    // Neither a case-changed name nor the page pointer unloads a page, as the first graphic still
    // draws correctly afterwards.
    cache.unloadGraphicByName("__ATLAS__@@");
    cache.unloadGraphicByRef(placed[0]->getAtlas());
    EXPECT_TRUE(picturesMatch(drawn(placed[0]), pictureOf(pictures[placed[0]], 32, 32), 2));
}

TEST_F(ZManagedGraphicListGLTest, UnloadingThePageLastGraphicFreesThePage) {
    std::vector<uint32_t> first = write("first.png", 24, 24, 11);
    std::vector<uint32_t> second = write("second.png", 24, 24, 12);
    cache.beginAtlas(256, 256, 64, 64);
    ZGraphic* a = load("first.png");
    ZGraphic* b = load("second.png");
    // A name differing only in case finds the same entry, giving "second.png" two loads to undo.
    ASSERT_NE(load("Second.png"), nullptr);
    cache.uploadGraphic(a, false);
    cache.uploadGraphic(b, false);
    cache.endAtlas();
    ASSERT_NE(a->getAtlas(), nullptr);
    ASSERT_EQ(a->getAtlas(), b->getAtlas());
    long live = liveGraphics();

    // Only the graphic goes; the page stays because b still lies in it.
    cache.unloadGraphicByRef(a);
    EXPECT_EQ(liveGraphics(), live - 1);
    EXPECT_TRUE(picturesMatch(drawn(b), pictureOf(second, 24, 24), 2));
    // The first of two unloads by name only drops a reference, so nothing is freed and b still
    // draws.
    cache.unloadGraphicByName("second.png");
    EXPECT_EQ(liveGraphics(), live - 1);
    EXPECT_TRUE(picturesMatch(drawn(b), pictureOf(second, 24, 24), 2));
    cache.unloadGraphicByName("second.png");
    // The graphic and its page.
    EXPECT_EQ(liveGraphics(), live - 3);
    EXPECT_TRUE(cachedGraphics(cache).empty());
}

TEST_F(ZManagedGraphicListGLTest, GraphicsLeavingAnAtlasLeaveNothingBehindInItsPages) {
    std::vector<uint32_t> kept = write("kept.png", 24, 24, 21);
    write("gone.png", 24, 24, 22);
    // Counted after writing but before any load, so only graphics made by the cache count against
    // it.
    long baseline = liveGraphics();
    cache.beginAtlas(256, 256, 64, 64);
    ZGraphic* gone = load("gone.png");
    ZGraphic* graphic = load("kept.png");
    cache.uploadGraphic(gone, false);
    cache.uploadGraphic(graphic, false);
    // Unloaded while the atlas is open: its page's tree must not lead to it when the page is
    // filled.
    cache.unloadGraphicByRef(gone);
    cache.endAtlas();
    ASSERT_NE(graphic->getAtlas(), nullptr);
    EXPECT_TRUE(picturesMatch(drawn(graphic), pictureOf(kept, 24, 24), 2));
    // Two living objects: the kept graphic and one page; the unloaded graphic left nothing in the
    // page.
    EXPECT_EQ(liveGraphics(), baseline + 2);
    // The page follows its last graphic in the list; a walk that unloads it must not step on
    // the page that goes with it.
    std::vector<std::string> names;
    struct Walk {
        ZManagedGraphicList* cache;
        std::vector<std::string>* names;
    } walk{&cache, &names};
    cache.forEach(
        [](void* user, const char* name, long, ZGraphic* g) {
            Walk* w = static_cast<Walk*>(user);
            w->names->push_back(name);
            w->cache->unloadGraphicByRef(g);
        },
        &walk);
    // The page is never handed to the callback, only the one real graphic.
    EXPECT_EQ(names, std::vector<std::string>{"kept.png"});
    // Back to the baseline: unloading the page's last graphic during the walk freed the page too.
    EXPECT_EQ(liveGraphics(), baseline);
}

TEST_F(ZManagedGraphicListGLTest, ColourAndAlphaPairKeepsItsAlphaInAnAtlasPage) {
    std::vector<uint32_t> colours = seededPixels(8, 8, 31, false);
    std::vector<uint32_t> mask(64), blended(64);
    for (long i = 0; i < 64; i++) {
        // Rows 4 to 7 of the 8 by 8 picture are shown; for example i = 37 is row 4, shown, while i
        // = 20 is row 2, hidden.
        bool shown = (i / 8) >= 4;
        mask[i] = shown ? rgba(255, 255, 255) : rgba(0, 0, 0);
        blended[i] = shown ? colours[i] : rgba(0, 0, 0);
    }
    ASSERT_TRUE(writePicture(dir.file("pair.bmp"), 8, 8, colours, false, ZImageFormatBmp));
    ASSERT_TRUE(writePicture(dir.file("pair_a.png"), 8, 8, mask, false, ZImageFormatPng));
    // The 8 by 8 pair is well under the 32 by 32 limit, so it lands in a page and the test shows
    // the alpha file's mask survives packing.
    cache.beginAtlas(64, 64, 32, 32);
    ZGraphic* graphic =
        cache.loadGraphic("pair.png", true, true, false, -1, false, nullptr, false, ".bmp", false);
    ASSERT_NE(graphic, nullptr);
    cache.uploadGraphic(graphic, false);
    cache.endAtlas();
    ASSERT_NE(graphic->getAtlas(), nullptr);
    window->clear(0, 0, 0);
    graphic->blitAlphaRect(0, 0, 8, 8, 4, 4, false, false);
    EXPECT_TRUE(picturesMatch(readFramebuffer(4, 4, 8, 8, kHeight), pictureOf(blended, 8, 8), 2));
}

TEST_F(ZManagedGraphicListGLTest, ReloadShowsTheNewPictureToEveryHolder) {
    enum Place { kOwnTexture, kAtlasPage, kSequencePage };
    struct Case {
        const char* what;
        Place place;
    } cases[] = {
        {"on a texture of its own", kOwnTexture},
        {"in an atlas page shared with another graphic", kAtlasPage},
        {"alone in a sequence page", kSequencePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long baseline = liveGraphics();
        // Written again on every case, so each case starts from the 8 by 4 picture whatever an
        // earlier case overwrote.
        std::vector<uint32_t> before = write("hero.png", 8, 4, 1);
        std::vector<uint32_t> neighbour = write("neighbour.png", 8, 8, 2);
        // Two holders, each with the pointer it was given.
        ZGraphic* first = nullptr;
        if (c.place == kSequencePage) {
            // A sequence of one frame loads just "hero.png" and reports one loaded.
            ASSERT_EQ(cache.loadGraphicSequence("hero.png", 1, true, true, -1, false, false, false),
                      1);
            first = cache.getGraphicByName("hero.png");
        } else {
            first = load("hero.png");
        }
        ZGraphic* second = load("hero.png");
        ASSERT_NE(first, nullptr);
        // The second load returns the same object, counting a second reference to the entry.
        ASSERT_EQ(second, first);
        ZGraphic* other = nullptr;
        if (c.place == kOwnTexture) {
            cache.uploadGraphic(first, false);
        } else if (c.place == kAtlasPage) {
            cache.beginAtlas(64, 64, 32, 32);
            other = load("neighbour.png");
            cache.uploadGraphic(other, false);
            cache.uploadGraphic(first, false);
            cache.endAtlas();
            ASSERT_EQ(first->getAtlas(), other->getAtlas());
        } else {
            cache.uploadGraphicSequence("hero.png", 1, nullptr, nullptr, 0, true, false, false);
        }
        // Only the own-texture case stays out of a page.
        EXPECT_EQ(first->getAtlas() != nullptr, c.place != kOwnTexture);
        EXPECT_TRUE(picturesMatch(drawn(first), pictureOf(before, 8, 4), 2));
        long live = liveGraphics();

        // The file now holds a 12 by 6 picture, which the reload must pick up.
        std::vector<uint32_t> after = write("hero.png", 12, 6, 3);
        // Same arguments as load() except the sixth, which is true here and makes the call read
        // the file again.
        ZGraphic* reloaded = cache.loadGraphic("hero.png", true, true, false, -1, true, nullptr,
                                               false, nullptr, false);
        EXPECT_EQ(reloaded, first);
        // Reloading keeps both references and returns the same pointer, so holders of the old
        // pointer see the new picture.
        EXPECT_EQ(cachedCount(cache, "hero.png"), 2);
        // It left its page; a page it was the last graphic of went with it.
        EXPECT_EQ(first->getAtlas(), nullptr);
        // Only the sequence page, whose one frame left it, is freed; the atlas page keeps its
        // neighbour.
        EXPECT_EQ(liveGraphics(), live - (c.place == kSequencePage ? 1 : 0));
        cache.uploadGraphic(reloaded, false);
        for (ZGraphic* holder : {first, second}) {
            EXPECT_EQ(holder->getWidth(), 12);
            EXPECT_TRUE(picturesMatch(drawn(holder), pictureOf(after, 12, 6), 2));
        }
        if (other) {
            // The neighbour stays in the page it shared and still draws its own pixels.
            EXPECT_NE(other->getAtlas(), nullptr);
            EXPECT_TRUE(picturesMatch(drawn(other), pictureOf(neighbour, 8, 8), 2));
            cache.unloadGraphicByRef(other);
        }
        cache.unloadGraphicByRef(first);
        // One reference remains after this unload, so the second holder still draws.
        EXPECT_TRUE(picturesMatch(drawn(second), pictureOf(after, 12, 6), 2));
        cache.unloadGraphicByName("hero.png");
        EXPECT_TRUE(cachedGraphics(cache).empty());
        // All graphics and pages of this case are gone before the next one begins.
        EXPECT_EQ(liveGraphics(), baseline);
    }
}

// Frames of a numbered sequence, each of one colour of its own.
struct SequenceFrame {
    // Size of the frame picture that is written.
    long width, height;
    // The page it lands in (frames of one letter share a page), or 0 for a texture of its own,
    // and its place there.
    char page;
    // Expected atlas offset of the frame in its page; ignored when page is 0.
    long x, y;
};

TEST_F(ZManagedGraphicListGLTest, SequencePagesStackFramesShortestFirstOnShelvesOfTwoPixelGaps) {
    struct Case {
        const char* what;
        std::vector<SequenceFrame> frames;  // in name order: seq.png, seq2.png, ...
        long uploadedBefore;                // index of a frame uploaded on its own first, or -1
    } cases[] = {
        {"shortest first", {{30, 40, 'A', 66, 2}, {30, 10, 'A', 2, 2}, {30, 20, 'A', 34, 2}}, -1},
        {"equal heights keep the name order",
         {{20, 10, 'A', 2, 2}, {20, 10, 'A', 24, 2}, {20, 10, 'A', 46, 2}},
         -1},
        {"five of 100 x 50 on a shelf, the sixth on the next",
         {{100, 50, 'A', 2, 2},
          {100, 50, 'A', 104, 2},
          {100, 50, 'A', 206, 2},
          {100, 50, 'A', 308, 2},
          {100, 50, 'A', 410, 2},
          {100, 50, 'A', 2, 54}},
         -1},
        {"509 wide is packed, 510 wide has its own texture",
         {{509, 4, 'A', 2, 2}, {510, 4, 0, 0, 0}},
         -1},
        {"509 tall is packed, 510 tall has its own texture",
         {{4, 510, 0, 0, 0}, {4, 509, 'A', 2, 2}},
         -1},
        {"a lone frame too large leaves no page", {{510, 4, 0, 0, 0}}, -1},
        {"frames reach the right and bottom edges; the next starts a page",
         {{300, 254, 'A', 2, 2},
          {208, 254, 'A', 304, 2},
          {300, 254, 'A', 2, 258},
          {208, 254, 'A', 304, 258},
          {10, 254, 'B', 2, 2}},
         -1},
        {"a frame that no longer fits under the last shelf starts a page",
         {{500, 200, 'A', 2, 2}, {500, 200, 'A', 2, 204}, {500, 200, 'B', 2, 2}},
         -1},
        {"a frame uploaded before is not packed again",
         {{20, 10, 'A', 2, 2}, {20, 10, 0, 0, 0}, {20, 10, 'A', 24, 2}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long baseline = liveGraphics();
        std::vector<std::string> names;
        std::vector<uint32_t> colours;
        for (size_t i = 0; i < c.frames.size(); i++) {
            names.push_back(i == 0 ? "seq.png" : "seq" + std::to_string(i + 1) + ".png");
            // Each frame gets a different colour, so a neighbouring frame overlapping it would
            // show in the corner checks.
            colours.push_back(rgba(40 + 50 * i, 250 - 30 * i, 90 + 20 * i));
            const SequenceFrame& f = c.frames[i];
            ASSERT_TRUE(writePicture(dir.file(names[i]), f.width, f.height,
                                     filledPixels(f.width, f.height, colours[i]), false,
                                     ZImageFormatPng));
        }
        long count = static_cast<long>(c.frames.size());
        ASSERT_EQ(cache.loadGraphicSequence("seq.png", count, true, true, -1, false, false, false),
                  count);
        // Uploads that one frame on its own before the sequence upload, for the last case.
        if (c.uploadedBefore >= 0)
            cache.uploadGraphic(cache.getGraphicByName(names[c.uploadedBefore].c_str()), false);
        cache.uploadGraphicSequence("seq.png", count, nullptr, nullptr, 0, true, false, false);

        std::map<char, ZGraphic*> pages;
        for (size_t i = 0; i < c.frames.size(); i++) {
            SCOPED_TRACE(names[i]);
            const SequenceFrame& f = c.frames[i];
            ZGraphicGL* frame = static_cast<ZGraphicGL*>(cache.getGraphicByName(names[i].c_str()));
            ASSERT_NE(frame, nullptr);
            if (!f.page) {
                EXPECT_EQ(frame->getAtlas(), nullptr);
            } else {
                ASSERT_NE(frame->getAtlas(), nullptr);
                ZGraphic*& page = pages[f.page];
                if (!page) page = frame->getAtlas();
                EXPECT_EQ(frame->getAtlas(), page);
                // Every sequence page is 512 by 512 whatever its frames fill, unlike the trimmed
                // general atlas pages.
                EXPECT_EQ(page->getWidth(), 512);
                EXPECT_EQ(page->getHeight(), 512);
                EXPECT_EQ(frame->getAtlasOffsetX(), f.x);
                EXPECT_EQ(frame->getAtlasOffsetY(), f.y);
            }
            // Both far corners show the frame's own colour: nothing overlaps it and it is whole.
            long corner = std::min(4L, std::min(f.width, f.height));
            for (const std::pair<long, long>& at :
                 {std::make_pair(0L, 0L), std::make_pair(f.width - corner, f.height - corner)}) {
                window->clear(0, 0, 0);
                frame->blitRect(static_cast<float>(at.first), static_cast<float>(at.second),
                                static_cast<float>(at.first + corner),
                                static_cast<float>(at.second + corner), 4, 4, false, false);
                EXPECT_TRUE(pictureIsUniform(readFramebuffer(4, 4, corner, corner, kHeight),
                                             colours[i], 2));
            }
        }
        std::set<ZGraphic*> distinct;
        for (const auto& page : pages) distinct.insert(page.second);
        // Different letters must map to different pages.
        EXPECT_EQ(distinct.size(), pages.size());
        // The pages are cache entries of their own that nobody sees.
        EXPECT_EQ(liveGraphics(), baseline + count + static_cast<long>(pages.size()));
        EXPECT_EQ(cachedGraphics(cache).size(), c.frames.size());
        // The last frame of a page takes the page with it.
        cache.unloadGraphicSequence("seq.png", count);
        EXPECT_TRUE(cachedGraphics(cache).empty());
        EXPECT_EQ(liveGraphics(), baseline);
        // Clears the cache between cases so each starts empty.
        cache.freeAll();
    }
}

// Decoding on a loader thread while the main thread loads, uploads and draws others.
struct LoaderWork {
    // graphics is filled only by the loader thread; the main thread reads it only after waiting
    // for that thread.
    ZManagedGraphicList* cache;
    std::vector<std::string> names;
    std::vector<ZGraphic*> graphics;
};

void loaderMain(void* user, long) {
    LoaderWork* work = static_cast<LoaderWork*>(user);
    // The fifth argument is 0 here, where the main thread's load() passes -1.
    for (const std::string& name : work->names)
        work->graphics.push_back(work->cache->loadGraphic(name.c_str(), true, true, false, 0, false,
                                                          nullptr, false, nullptr, false));
}

TEST_F(ZManagedGraphicListGLTest, LoaderThreadDecodesWhileTheMainThreadUploads) {
    const long kCount = 24;
    std::vector<std::vector<uint32_t>> threadPixels, mainPixels;
    LoaderWork work{&cache, {}, {}};
    for (long i = 0; i < kCount; i++) {
        work.names.push_back("loader" + std::to_string(i) + ".png");
        threadPixels.push_back(write(work.names.back(), 16, 12, 300 + i));
        mainPixels.push_back(write("main" + std::to_string(i) + ".png", 12, 16, 400 + i));
    }
    std::vector<ZGraphic*> mainGraphics;
    {
        // The thread starts on construction and runs loaderMain while the loop below loads,
        // uploads and draws on the main thread.
        ZSysThread loader(loaderMain, &work, 0, 0);
        for (long i = 0; i < kCount; i++) {
            ZGraphic* graphic = load("main" + std::to_string(i) + ".png");
            ASSERT_NE(graphic, nullptr);
            cache.uploadGraphic(graphic, false);
            mainGraphics.push_back(graphic);
            EXPECT_TRUE(picturesMatch(drawn(graphic), pictureOf(mainPixels[i], 12, 16), 2));
        }
        // Waited on before the loader object goes out of scope and before its results are read.
        loader.waitForCompletion();
    }
    ASSERT_EQ(work.graphics.size(), static_cast<size_t>(kCount));
    for (long i = 0; i < kCount; i++) {
        ZGraphic* graphic = work.graphics[i];
        ASSERT_NE(graphic, nullptr);
        // Graphics decoded on the loader thread still have a hit mask.
        EXPECT_NE(cache.getHitMaskByRef(graphic), nullptr);
        // Textures for graphics decoded on the loader thread are made here, on the main thread
        // that owns the window.
        cache.uploadGraphic(graphic, false);
        EXPECT_TRUE(picturesMatch(drawn(graphic), pictureOf(threadPixels[i], 16, 12), 2));
    }
    // Every one of the 24 loader and 24 main graphics remains a listed cache entry.
    EXPECT_EQ(cachedGraphics(cache).size(), static_cast<size_t>(2 * kCount));
}

}  // namespace
