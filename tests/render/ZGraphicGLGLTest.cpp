/*
 * Exercises ZGraphicGL against a live GL window. Results are checked in one of two ways: by
 * reading a texture's own pixels back with glGetTexImage, or by drawing to the window and reading
 * the framebuffer. The fixture opens a fresh window for each test and owns every graphic a test
 * makes. It always releases those graphics before it resets the window. The tests cover texture
 * sizing and target choice, internal formats, colour keys and the bleeding of colour into
 * transparent pixels, masks, two-phase loading, spliced pictures, every blit entry point, atlases
 * and the lock that guards their links, the render-target stack, back-buffer grabs and saved
 * pictures.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "ImageCodecTestSupport.h"
#include "LoggedMessages.h"
#include "PixelWords.h"
#include "TempDir.h"
#include "ZGLExtensions.h"
#include "ZGraphicGL.h"
#include "ZImage.h"
#include "ZMatrix.h"
#include "ZWindowGL.h"

// The graphic against a real window: uploads, atlases, render targets, back-buffer grabs and
// saved pictures, each checked through the texture's own pixels or what drawing shows.
namespace {

// Colours packed by rgba for comparison with texture and screen words; kClear is zero in every
// channel, alpha included, which is what a freshly cleared target holds.
const uint32_t kRed = rgba(255, 0, 0);
const uint32_t kGreen = rgba(0, 255, 0);
const uint32_t kBlue = rgba(0, 0, 255);
const uint32_t kWhite = rgba(255, 255, 255);
const uint32_t kBlack = rgba(0, 0, 0);
const uint32_t kMagenta = rgba(255, 0, 255);
const uint32_t kClear = 0;

// A picture of four quadrants, so that position and orientation both show.
std::vector<uint32_t> quadrants(long width, long height) {
    // Right and bottom start at half the size, rounded down. With width 5, columns 2 to 4 count as
    // right, so an odd side gives the right or bottom half the extra column or row.
    std::vector<uint32_t> pixels(width * height);
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) {
            bool right = x >= width / 2, bottom = y >= height / 2;
            pixels[y * width + x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    return pixels;
}

// Wraps a pixel vector and its size as a GLPicture so it can be compared with what readFramebuffer
// or readPngPicture returns.
GLPicture pictureOf(const std::vector<uint32_t>& pixels, long width, long height) {
    GLPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = pixels;
    return picture;
}

// Fixture that opens a 320 x 240 window before each test. Graphics made through make() stay alive
// until TearDown or the next open().
class ZGraphicGLDisplayTest : public ::testing::Test {
protected:
    static constexpr long kWidth = 320;
    static constexpr long kHeight = 240;

    void SetUp() override { open(kWidth, kHeight); }

    // Graphics are cleared first so none outlives the window they were made in. The explicit
    // reset() destroys the old window before the new one is built; reset(new ...) alone would
    // construct the new window while the old still existed.
    void open(long width, long height) {
        graphics.clear();
        window.reset();
        window.reset(new GLTestWindow(width, height));
        ASSERT_TRUE(window->isOpen());
        // Tests that expect kBlack where nothing was drawn rely on this clear.
        window->clear(0, 0, 0);
    }

    void TearDown() override {
        graphics.clear();
        window.reset();
    }

    // The returned pointer is owned by the graphics vector and stays valid until TearDown or
    // open() clears it.
    ZGraphicGL* make() {
        graphics.emplace_back(new ZGraphicGL());
        return graphics.back().get();
    }

    // Encodes the pixels as PNG and loads them in one go (phase 0). EXPECT rather than ASSERT lets
    // the graphic be returned even when loading fails, so callers get a pointer in every case.
    ZGraphicGL* load(const std::vector<uint32_t>& pixels, long width, long height, bool alpha,
                     bool askAlpha = true, bool trueColor = false) {
        ZGraphicGL* graphic = make();
        Bytes png = pngOf(pixels, width, height, alpha);
        EXPECT_TRUE(graphic->loadPictureFromPtr("picture.png", png.data(), png.size(), trueColor,
                                                askAlpha, false, 0, nullptr));
        return graphic;
    }

    // The texture's own pixels, rows from the top of the picture.
    std::vector<uint32_t> texturePixels(ZGraphicGL* graphic, long index = 0) {
        // Sizes come from the texture, not the picture, so rows in the result are texture-wide;
        // callers index them as y * textureWidth + x.
        long width = static_cast<long>(graphic->getTextureWidth(index));
        long height = static_cast<long>(graphic->getTextureHeight(index));
        std::vector<uint32_t> pixels(width * height);
        GLenum target = graphic->getTextureTarget(index);
        glBindTexture(target, graphic->getTextureName(index));
        // Rows are read with no padding, so the vector's size of width * height words is enough.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Bound behind the renderer's back.
        ZGraphicGL::resetCaches();
        ZGraphicGL::resetClientState();
        return pixels;
    }

    // Reads a rectangle in the coordinates drawing uses, with y running down from the top of the
    // window; the window height is passed for that conversion.
    GLPicture screen(long x, long y, long width, long height) {
        return readFramebuffer(x, y, width, height, window->window()->getWindowHeight());
    }

    std::unique_ptr<GLTestWindow> window;
    std::vector<std::unique_ptr<ZGraphicGL>> graphics;
};

// ---- Uploads ----

TEST_F(ZGraphicGLDisplayTest, PicturesGetPowerOfTwoTexturesOfTheRightTarget) {
    // Rectangle textures must be available; otherwise no case in the table could expect
    // GL_TEXTURE_RECTANGLE_ARB.
    ASSERT_TRUE(window->window()->getRectangleTexCap());
    // Each case gives a picture size, the mip-map and wrap settings, and the texture size and
    // target expected. Sides round up to powers of two: 300 x 200 gives 512 x 256 and 1 x 100
    // gives 1 x 128. The 200 x 200 case gets a 2D texture even with no flags. With mip-maps or
    // wrap, the 300 x 200 picture becomes a square 2D texture of 512, the larger rounded side.
    struct Case {
        long width, height;
        bool mipmaps, wrap;
        long textureWidth, textureHeight;
        GLenum target;
    } cases[] = {
        {300, 200, false, false, 512, 256, GL_TEXTURE_RECTANGLE_ARB},
        {200, 200, false, false, 256, 256, GL_TEXTURE_2D},
        {1, 100, false, false, 1, 128, GL_TEXTURE_RECTANGLE_ARB},
        // Rectangle textures can neither mip-map nor wrap.
        {300, 200, true, false, 512, 512, GL_TEXTURE_2D},
        {300, 200, false, true, 512, 512, GL_TEXTURE_2D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.mipmaps ? " mipmaps" : "") + (c.wrap ? " wrap" : ""));
        // Cleared per case so the previous case's blit cannot pass for this one.
        window->clear(0, 0, 0);
        ZGraphicGL* graphic = make();
        graphic->generateMipMaps(c.mipmaps);
        graphic->setTextureWrapUsage(c.wrap);
        std::vector<uint32_t> pixels = quadrants(c.width, c.height);
        Bytes png = pngOf(pixels, c.width, c.height, false);
        ASSERT_TRUE(graphic->loadPictureFromPtr("p.png", png.data(), png.size(), false, false,
                                                false, 0, nullptr));
        EXPECT_EQ(graphic->getTextureCount(), 1);
        EXPECT_EQ(graphic->getWidth(), c.width);
        EXPECT_EQ(graphic->getHeight(), c.height);
        EXPECT_EQ(graphic->getSurfaceWidth(), c.textureWidth);
        EXPECT_EQ(graphic->getSurfaceHeight(), c.textureHeight);
        EXPECT_EQ(graphic->getTextureTarget(0), c.target);
        // Any GL error left by the upload fails the case, even when the pixels match.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Decoded pixels are not kept once uploaded.
        EXPECT_EQ(graphic->getColorImage()->getPixels(), nullptr);

        // Only the part that fits in the 320 x 240 window can be read back. The expected pixels
        // are copied row by row with the picture's own stride, c.width, as the source.
        long w = std::min(c.width, kWidth), h = std::min(c.height, kHeight);
        graphic->blitRect(0, 0, w, h, 0, 0, false, false);
        std::vector<uint32_t> expected(w * h);
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) expected[y * w + x] = pixels[y * c.width + x];
        EXPECT_TRUE(picturesMatch(screen(0, 0, w, h), pictureOf(expected, w, h)));
    }
}

// trueColor selects the sized formats GL_RGB8 and GL_RGBA8. Asking for alpha on an opaque picture
// still gives GL_RGB. Setting a colour key forces an alpha format. hasAlpha must agree with the
// format in every case.
TEST_F(ZGraphicGLDisplayTest, InternalFormatFollowsAlphaAndTrueColour) {
    struct Case {
        const char* name;
        bool pictureAlpha, askAlpha, trueColor, colorKey;
        GLint format;
    } cases[] = {
        {"opaque picture asked with alpha", false, true, false, false, GL_RGB},
        {"opaque picture, true colour", false, false, true, false, GL_RGB8},
        {"picture with alpha", true, true, false, false, GL_RGBA},
        {"picture with alpha, true colour", true, true, true, false, GL_RGBA8},
        // A colour key makes transparency out of an opaque picture.
        {"opaque picture with a colour key", false, true, false, true, GL_RGBA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZGraphicGL* graphic = make();
        if (c.colorKey) graphic->setColorKey(true, 255, 0, 255);
        // The picture with alpha uses pixels at alpha 128, so its PNG carries an alpha channel.
        std::vector<uint32_t> pixels(16 * 16, c.pictureAlpha ? rgba(10, 20, 30, 128) : kRed);
        Bytes png = pngOf(pixels, 16, 16, c.pictureAlpha);
        ASSERT_TRUE(graphic->loadPictureFromPtr("p.png", png.data(), png.size(), c.trueColor,
                                                c.askAlpha, false, 0, nullptr));
        EXPECT_EQ(graphic->getTextureFormat(0), c.format);
        EXPECT_EQ(graphic->hasAlpha(), c.format == GL_RGBA || c.format == GL_RGBA8);
    }
}

TEST_F(ZGraphicGLDisplayTest, ColourKeyMakesItsPixelsTransparent) {
    // A magenta band across the middle of a red picture.
    std::vector<uint32_t> pixels(8 * 6, kRed);
    // Row 3 of the 8 x 6 picture is entirely magenta, the colour the key is set to below.
    for (long x = 0; x < 8; x++) pixels[3 * 8 + x] = kMagenta;
    ZGraphicGL* graphic = make();
    graphic->setColorKey(true, 255, 0, 255);
    Bytes png = pngOf(pixels, 8, 6, false);
    ASSERT_TRUE(graphic->loadPictureFromPtr("p.png", png.data(), png.size(), false, true, false, 0,
                                            nullptr));

    std::vector<uint32_t> texture = texturePixels(graphic);
    long textureWidth = static_cast<long>(graphic->getTextureWidth(0));
    // Keyed pixels lose their alpha and take the red of the row above.
    EXPECT_EQ(texture[3 * textureWidth + 4], rgba(255, 0, 0, 0));
    EXPECT_EQ(texture[2 * textureWidth + 4], kRed);

    // A green background makes the keyed band show through as green when blitAlphaRect blends the
    // picture.
    window->clear(0, 1, 0);
    graphic->blitAlphaRect(0, 0, 8, 6, 10, 10, false, false);
    GLPicture shown = screen(10, 10, 8, 6);
    std::vector<uint32_t> expected(8 * 6, kRed);
    // Every row is red except row 3, which must show the green background.
    for (long x = 0; x < 8; x++) expected[3 * 8 + x] = kGreen;
    EXPECT_TRUE(picturesMatch(shown, pictureOf(expected, 8, 6)));
}

TEST_F(ZGraphicGLDisplayTest, TransparentPixelsTakeTheColourOfOpaqueNeighbours) {
    // Blue row above, red row below the transparent middle row; its right part has no opaque
    // neighbour at all.
    const long w = 6, h = 5;
    // Pixels start out transparent. Only columns 0 to 2 of rows 1 and 3 are opaque.
    std::vector<uint32_t> pixels(w * h, kClear);
    for (long x = 0; x < 3; x++) {
        pixels[1 * w + x] = kBlue;
        pixels[3 * w + x] = kRed;
    }
    // Pixel (5, 2) is transparent with colour (1, 2, 3). Nothing around it is opaque, so the
    // upload must leave it exactly as it is.
    pixels[2 * w + 5] = rgba(1, 2, 3, 0);
    ZGraphicGL* graphic = load(pixels, w, h, true);
    std::vector<uint32_t> texture = texturePixels(graphic);
    long tw = static_cast<long>(graphic->getTextureWidth(0));
    // Pixel (1, 2) has blue above and red below; the expectation makes red, the pixel below, win.
    // Pixel (1, 0) has only blue below it. Pixel (3, 2) has nothing opaque straight above or
    // below, and takes blue from (2, 1) rather than red from (2, 3). Each pixel keeps alpha 0.
    EXPECT_EQ(texture[2 * tw + 1], rgba(255, 0, 0, 0)) << "the pixel below wins";
    EXPECT_EQ(texture[0 * tw + 1], rgba(0, 0, 255, 0)) << "only a pixel below";
    EXPECT_EQ(texture[2 * tw + 3], rgba(0, 0, 255, 0)) << "above-left";
    EXPECT_EQ(texture[2 * tw + 5], rgba(1, 2, 3, 0)) << "no neighbour: kept as it is";
    // Opaque pixels are left unchanged by the spreading.
    EXPECT_EQ(texture[1 * tw + 1], kBlue);
}

// The colour picture is all red and the mask decides the alpha. White gives 255, black gives 0,
// and a mask pixel with only green at 128 gives 128. The red colour is kept even where the alpha
// is 0.
TEST_F(ZGraphicGLDisplayTest, MaskGivesTheAlpha) {
    const long w = 4, h = 2;
    std::vector<uint32_t> color(w * h, kRed);
    std::vector<uint32_t> mask = {kWhite, kBlack, rgba(0, 128, 0), kWhite,
                                  kWhite, kWhite, kWhite,          kWhite};
    Bytes colorPng = pngOf(color, w, h, false);
    Bytes maskPng = pngOf(mask, w, h, false);
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->loadPictureWithMaskFromPtr("c.png", colorPng.data(), colorPng.size(),
                                                    "m.png", maskPng.data(), maskPng.size(), false,
                                                    false, 0, nullptr));
    EXPECT_TRUE(graphic->hasAlpha());
    std::vector<uint32_t> texture = texturePixels(graphic);
    long tw = static_cast<long>(graphic->getTextureWidth(0));
    EXPECT_EQ(texture[0], kRed);
    EXPECT_EQ(texture[1], rgba(255, 0, 0, 0));
    EXPECT_EQ(texture[2], rgba(255, 0, 0, 128));
    // Pixel (1, 1), whose mask pixel is white, sits at texture index tw + 1 because rows are
    // texture-wide.
    EXPECT_EQ(texture[tw + 1], kRed);
}

TEST_F(ZGraphicGLDisplayTest, LoadingPhases) {
    std::vector<uint32_t> pixels = quadrants(20, 10);
    Bytes png = pngOf(pixels, 20, 10, false);

    // Phase 1 decodes only; phase 2 uploads what it decoded.
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->loadPictureFromPtr("p.png", png.data(), png.size(), false, false, false, 1,
                                            nullptr));
    EXPECT_EQ(graphic->getTextureCount(), 0);
    // After phase 1 the decoded pixels are still held and the size is known, but no texture exists
    // yet.
    EXPECT_NE(graphic->getColorImage()->getPixels(), nullptr);
    EXPECT_EQ(graphic->getWidth(), 20);
    // A null source with phase 2 uploads the pixels kept from phase 1 and then drops them, as the
    // next two checks show.
    ASSERT_TRUE(graphic->loadPicture(nullptr, false, false, false, 2, nullptr));
    EXPECT_EQ(graphic->getTextureCount(), 1);
    EXPECT_EQ(graphic->getColorImage()->getPixels(), nullptr);
    graphic->blitRect(0, 0, 20, 10, 0, 0, false, false);
    EXPECT_TRUE(picturesMatch(screen(0, 0, 20, 10), pictureOf(pixels, 20, 10)));

    // Phase 3 is refused and leaves the graphic as it was.
    uint32_t name = graphic->getTextureName(0);
    EXPECT_FALSE(graphic->loadPictureFromPtr("p.png", png.data(), png.size(), false, false, false,
                                             3, nullptr));
    EXPECT_EQ(graphic->getTextureName(0), name);
    EXPECT_EQ(graphic->getWidth(), 20);

    // Phase 2 without a phase 1: one 1 x 1 black texture.
    ZGraphicGL* empty = make();
    // With nothing decoded, phase 2 still yields one texture, of 1 x 1, holding opaque black.
    ASSERT_TRUE(empty->loadPicture(nullptr, false, true, false, 2, nullptr));
    ASSERT_EQ(empty->getTextureCount(), 1);
    EXPECT_EQ(empty->getSurfaceWidth(), 1);
    EXPECT_EQ(empty->getSurfaceHeight(), 1);
    EXPECT_EQ(texturePixels(empty)[0], kBlack);
}

// A picture decoded in phase 1 (as loader threads do) and uploaded in phase 2 gets the very
// texture a load in one go gives, whatever changed between the two phases.
TEST_F(ZGraphicGLDisplayTest, DecodedThenUploadedMatchesLoadedAtOnce) {
    // The 13 x 7 case leaves padding in its 16 x 8 texture, so the comparison also covers texels
    // beyond the picture. The two keyed cases set the key on the split graphic either before phase
    // 1 or between the phases, while the graphic loaded at once always has the key.
    struct Case {
        const char* name;
        long width, height;
        bool keyBefore, keyBetween;
    };
    const Case cases[] = {
        {"picture that fills its texture", 16, 8, false, false},
        {"picture smaller than its texture", 13, 7, false, false},
        {"colour key set before decoding", 16, 8, true, false},
        {"colour key set between the phases", 16, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opaque, keyed and transparent pixels from a fixed seed; a transparent pixel whose
        // only opaque neighbours are keyed shows whether the key was honoured.
        std::vector<uint32_t> pixels(c.width * c.height);
        // A fixed linear congruential sequence makes the same pixels on every run. Bits 16 and up
        // of each step choose the kind: 0 keeps only the low 24 colour bits with a zero top byte,
        // 1 is keyed magenta, and 2 or 3 is the colour with the top byte set to 0xFF.
        uint32_t seed = 12345;
        for (uint32_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            uint32_t kind = (seed >> 16) % 4;
            uint32_t colour = (seed >> 8) & 0xFFFFFFu;
            p = kind == 0 ? colour : kind == 1 ? rgba(255, 0, 255) : colour | 0xFF000000u;
        }
        // A 3 x 3 magenta block at columns and rows 1 to 3, so the centre's eight neighbours are
        // all keyed.
        for (long y = 1; y <= 3; y++)
            for (long x = 1; x <= 3; x++) pixels[y * c.width + x] = rgba(255, 0, 255);
        pixels[2 * c.width + 2] = rgba(9, 8, 7, 0);
        Bytes png = pngOf(pixels, c.width, c.height, true);

        ZGraphicGL* atOnce = make();
        if (c.keyBefore || c.keyBetween) atOnce->setColorKey(true, 255, 0, 255);
        ASSERT_TRUE(atOnce->loadPictureFromPtr("p.png", png.data(), png.size(), false, true, false,
                                               0, nullptr));
        ZGraphicGL* apart = make();
        if (c.keyBefore) apart->setColorKey(true, 255, 0, 255);
        ASSERT_TRUE(apart->loadPictureFromPtr("p.png", png.data(), png.size(), false, true, false,
                                              1, nullptr));
        if (c.keyBetween) apart->setColorKey(true, 255, 0, 255);
        ASSERT_TRUE(apart->loadPicture(nullptr, false, true, false, 2, nullptr));
        // Whole textures are compared, padding included, so every texel must come out the same
        // along both paths.
        EXPECT_EQ(texturePixels(apart), texturePixels(atOnce));
    }
}

TEST_F(ZGraphicGLDisplayTest, PollArrayRefreshesTheSameTexture) {
    std::vector<uint32_t> pixels(16 * 8, kRed);
    ZGraphicGL* graphic = make();
    // The graphic is made from the caller's array, which must stay alive for pollArray to read it
    // again.
    ASSERT_TRUE(graphic->makePictureFromArray(pixels.data(), 16, 8, false, false, false, nullptr));
    uint32_t name = graphic->getTextureName(0);
    // The array changes only after the texture was made, so blue can reach the screen only through
    // pollArray.
    std::fill(pixels.begin(), pixels.end(), kBlue);
    graphic->pollArray();
    // Each poll refreshes the existing texture in place instead of replacing it, so the name stays
    // the same after either call.
    EXPECT_EQ(graphic->getTextureName(0), name);
    graphic->pollArray();
    EXPECT_EQ(graphic->getTextureName(0), name);
    graphic->blitRect(0, 0, 16, 8, 5, 5, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(5, 5, 16, 8), kBlue));
}

TEST_F(ZGraphicGLDisplayTest, SplicedPictureDrawsEveryPieceFromItsTexture) {
    // Two pieces side by side in two textures.
    const long w = 40, h = 20;
    std::vector<uint32_t> pixels = quadrants(w, h);
    // Two 20 x 20 pieces of the 40 x 20 picture, the second with 1 in the field that the texture
    // count and the checks show selects texture 1; a zeroed third entry follows them.
    ZGraphicSpliceStruct splices[3] = {{0, 0, 20, 20, 0, 0, 0}, {20, 0, 40, 20, 1, 0, 0}, {}};
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->makePictureFromArray(pixels.data(), w, h, false, false, true, splices));
    ASSERT_TRUE(graphic->isSpliced());
    EXPECT_EQ(graphic->getTextureCount(), 2);
    for (long t = 0; t < 2; t++) {
        // Although each piece is 20 x 20, its texture is 64 x 64.
        EXPECT_EQ(graphic->getTextureWidth(t), 64) << "no side below 64";
        EXPECT_EQ(graphic->getTextureHeight(t), 64);
    }
    graphic->blitRect(0, 0, w, h, 3, 4, false, false);
    EXPECT_TRUE(picturesMatch(screen(3, 4, w, h), pictureOf(pixels, w, h)));

    // Mirrored, every piece lands mirrored.
    window->clear(0, 0, 0);
    // With both mirror flags set, pixel (x, y) of the result is pixel (w - 1 - x, h - 1 - y) of
    // the source. The pieces must also swap sides, which is what the mirrored expectation checks
    // across the seam.
    graphic->blitRect(0, 0, w, h, 3, 4, true, true);
    std::vector<uint32_t> mirrored(w * h);
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) mirrored[y * w + x] = pixels[(h - 1 - y) * w + (w - 1 - x)];
    EXPECT_TRUE(picturesMatch(screen(3, 4, w, h), pictureOf(mirrored, w, h)));

    // The quad path clips its triangles per piece.
    window->clear(0, 0, 0);
    // Source corners (0, 0), (w, 0), (w, h), (0, h) map onto the same-sized rectangle at (3, 4),
    // so the picture must appear unchanged across both pieces.
    graphic->blitArbitraryQuad(0, 0, w, 0, w, h, 0, h, 3, 4, 3 + w, 4, 3 + w, 4 + h, 3, 4 + h, 1);
    EXPECT_TRUE(picturesMatch(screen(3, 4, w, h), pictureOf(pixels, w, h)));
}

TEST_F(ZGraphicGLDisplayTest, DegenerateQuadOfASplicedPictureDrawsNothing) {
    std::vector<uint32_t> pixels(40 * 20, kRed);
    ZGraphicSpliceStruct splices[3] = {{0, 0, 20, 20, 0, 0, 0}, {20, 0, 40, 20, 1, 0, 0}, {}};
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->makePictureFromArray(pixels.data(), 40, 20, false, false, true, splices));
    // All four source corners on one line: no map from source to destination exists.
    graphic->blitArbitraryQuad(0, 0, 10, 0, 20, 0, 30, 0, 0, 0, 40, 0, 40, 20, 0, 20, 1);
    EXPECT_TRUE(pictureIsUniform(screen(0, 0, 50, 30), kBlack));
}

// ---- Drawing ----

TEST_F(ZGraphicGLDisplayTest, EveryBlitOfTheWholePictureLandsAlike) {
    // Every case draws the whole 16 x 8 picture at (20, 30) with no rotation, zoom 1 and alpha 1,
    // so each must give the same pixels. The cases marked flipped set both mirror flags and must
    // match the picture turned end for end.
    const long w = 16, h = 8;
    const float x = 20, y = 30;
    std::vector<uint32_t> pixels = quadrants(w, h);
    std::vector<uint32_t> mirrored(w * h);
    for (long row = 0; row < h; row++)
        for (long column = 0; column < w; column++)
            mirrored[row * w + column] = pixels[(h - 1 - row) * w + (w - 1 - column)];
    // Drawing through the identity matrix must match the plain blits. The flipped matrix case
    // passes nullptr and must also leave the placement alone.
    ZMatrix identity;
    struct Case {
        const char* name;
        bool flipped;
        std::function<void(ZGraphicGL*)> draw;
    } cases[] = {
        {"blitRect", false, [&](ZGraphicGL* g) { g->blitRect(0, 0, w, h, x, y, false, false); }},
        {"blitRectF", false, [&](ZGraphicGL* g) { g->blitRectF(0, 0, w, h, x, y, false, false); }},
        {"blitAlphaRect", false,
         [&](ZGraphicGL* g) { g->blitAlphaRect(0, 0, w, h, x, y, false, false); }},
        {"blitRectFx", false,
         [&](ZGraphicGL* g) { g->blitRectFx(0, 0, w, h, x, y, 0, 1, false, false, 0, 0); }},
        {"blitAlphaRectFxF", false,
         [&](ZGraphicGL* g) {
             g->blitAlphaRectFxF(0, 0, w, h, x, y, 0, 1, 1, false, false, 3, -2);
         }},
        {"stretchAlphaRect", false,
         [&](ZGraphicGL* g) {
             g->stretchAlphaRect(0, 0, w, h, x, y, x + w, y + h, 1, 0, false, false, 0, 0);
         }},
        {"blitArbitraryQuad", false,
         [&](ZGraphicGL* g) {
             g->blitArbitraryQuad(0, 0, w, 0, w, h, 0, h, x, y, x + w, y, x + w, y + h, x, y + h,
                                  1);
         }},
        {"blitAlphaRectMatrixF", false,
         [&](ZGraphicGL* g) {
             g->blitAlphaRectMatrixF(0, 0, w, h, x, y, x + w, y + h, &identity, 0, 1, 1, 0, 0, 1,
                                     false, false, 0, 0);
         }},
        {"blitRect flipped", true,
         [&](ZGraphicGL* g) { g->blitRect(0, 0, w, h, x, y, true, true); }},
        {"blitAlphaRectFx flipped", true,
         [&](ZGraphicGL* g) { g->blitAlphaRectFx(0, 0, w, h, x, y, 0, 1, 1, true, true, 0, 0); }},
        {"stretchAlphaRect flipped", true,
         [&](ZGraphicGL* g) {
             g->stretchAlphaRect(0, 0, w, h, x, y, x + w, y + h, 1, 0, true, true, 0, 0);
         }},
        {"blitAlphaRectMatrixF flipped", true,
         [&](ZGraphicGL* g) {
             g->blitAlphaRectMatrixF(0, 0, w, h, x, y, x + w, y + h, nullptr, 0, 1, 1, 0, 0, 1,
                                     true, true, 0, 0);
         }},
    };
    // Once from a rectangle texture, once from a 2D one.
    ZGraphicGL* rectangle = make();
    ZGraphicGL* square = make();
    square->setTextureWrapUsage(true);
    for (ZGraphicGL* graphic : {rectangle, square})
        ASSERT_TRUE(
            graphic->makePictureFromArray(pixels.data(), w, h, false, false, false, nullptr));
    ASSERT_EQ(rectangle->getTextureTarget(0), static_cast<GLenum>(GL_TEXTURE_RECTANGLE_ARB));
    ASSERT_EQ(square->getTextureTarget(0), static_cast<GLenum>(GL_TEXTURE_2D));
    for (ZGraphicGL* graphic : {rectangle, square})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (graphic == square ? " (2D)" : " (rectangle)"));
            window->clear(0, 0, 0);
            c.draw(graphic);
            EXPECT_TRUE(
                picturesMatch(screen(x, y, w, h), pictureOf(c.flipped ? mirrored : pixels, w, h)));
            // The two rows just above the destination must stay black, which fails if a path draws
            // one row too high or flips y.
            EXPECT_TRUE(pictureIsUniform(screen(x, y - 2, w, 2), kBlack)) << "nothing above";
        }
}

TEST_F(ZGraphicGLDisplayTest, RotatedZoomedAndFadedBlits) {
    // Quadrants of 16 x 16: red at top left, green top right, blue bottom left, white bottom
    // right.
    std::vector<uint32_t> pixels = quadrants(16, 16);
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->makePictureFromArray(pixels.data(), 16, 16, false, false, false, nullptr));
    // A quarter turn counter-clockwise about the centre.
    graphic->blitRectFx(0, 0, 16, 16, 40, 40, 90, 1, false, false, 0, 0);
    // A quarter turn counter-clockwise moves green from top right to top left, white to top right,
    // red to bottom left and blue to bottom right; each is sampled at the middle of its new
    // quadrant.
    GLPicture turned = screen(40, 40, 16, 16);
    EXPECT_EQ(turned.at(4, 4), kGreen);
    EXPECT_EQ(turned.at(12, 4), kWhite);
    EXPECT_EQ(turned.at(4, 12), kRed);
    EXPECT_EQ(turned.at(12, 12), kBlue);

    // Twice the size about the centre.
    window->clear(0, 0, 0);
    // The centre stays at (48, 48) and the 32 x 32 result spans 32 to 63, so it is read from (32,
    // 32); the red and white corners must be where the unzoomed picture had them.
    graphic->blitRectFx(0, 0, 16, 16, 40, 40, 0, 2, false, false, 0, 0);
    GLPicture zoomed = screen(32, 32, 32, 32);
    EXPECT_EQ(zoomed.at(1, 1), kRed);
    EXPECT_EQ(zoomed.at(30, 30), kWhite);

    // Nothing at zoom 0 or alpha 0; half alpha blends an opaque picture.
    window->clear(0, 0, 0);
    // Zoom 0 in the first call and alpha 0 in the second must both leave a 40 x 40 area around the
    // destination black.
    graphic->blitRectFx(0, 0, 16, 16, 40, 40, 0, 0, false, false, 0, 0);
    graphic->blitAlphaRectFx(0, 0, 16, 16, 40, 40, 0, 1, 0, false, false, 0, 0);
    EXPECT_TRUE(pictureIsUniform(screen(30, 30, 40, 40), kBlack));
    // Opaque red at half alpha over black gives about 128 in red, with an allowance of 1.
    graphic->blitAlphaRectFx(0, 0, 16, 16, 40, 40, 0, 1, 0.5f, false, false, 0, 0);
    EXPECT_TRUE(pictureIsUniform(screen(40, 40, 8, 8), rgba(128, 0, 0), 1));
}

TEST_F(ZGraphicGLDisplayTest, BlitColourAndAlphaBlending) {
    // White at alpha 128 over a grey near 128 blends to about 0.5 * 255 + 0.5 * 128, roughly 191,
    // hence the allowance of 2.
    std::vector<uint32_t> pixels(8 * 8, rgba(255, 255, 255, 128));
    ZGraphicGL* graphic = make();
    ASSERT_TRUE(graphic->makePictureFromArray(pixels.data(), 8, 8, false, true, false, nullptr));
    window->clear(0.5f, 0.5f, 0.5f);
    graphic->blitAlphaRect(0, 0, 8, 8, 0, 0, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(0, 0, 8, 8), rgba(191, 191, 191), 2));
    // Unblended, the picture replaces what is there; the blit colour tints it.
    graphic->setBlitColor(1, 0, 0, 1);
    // blitRect does not blend, so alpha 128 has no effect here, and the colour (1, 0, 0, 1)
    // multiplies white down to pure red.
    graphic->blitRect(0, 0, 8, 8, 10, 0, false, false);
    GLPicture tinted = screen(10, 0, 8, 8);
    EXPECT_EQ(channel(tinted.at(0, 0), 0), 255u);
    EXPECT_EQ(channel(tinted.at(0, 0), 1), 0u);
    EXPECT_EQ(channel(tinted.at(0, 0), 2), 0u);
    // Additive blending.
    graphic->setBlitColor(1, 1, 1, 1);
    // The source is weighted by its alpha and the destination by one: about 128 + 128 saturates to
    // 255 in each channel, giving white.
    graphic->setAlphaOp(eTazelAlphaOpSrcAlpha, eTazelAlphaOpOne, eTazelAlphaOpSameAsColor,
                        eTazelAlphaOpSameAsColor);
    window->clear(0.5f, 0.5f, 0.5f);
    graphic->blitAlphaRect(0, 0, 8, 8, 0, 0, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(0, 0, 8, 8), kWhite, 2));
}

TEST_F(ZGraphicGLDisplayTest, UntexturedPrimitives) {
    ZGraphicGL* pen = make();
    window->clear(0, 0, 0);
    // drawRect spans x 10 to 19 and y 10 to 14, so the right and bottom edges are exclusive; row
    // 15 must still be black.
    pen->drawRect(10, 10, 20, 15, 1, 0, 0, 1);
    EXPECT_TRUE(pictureIsUniform(screen(10, 10, 10, 5), kRed));
    EXPECT_TRUE(pictureIsUniform(screen(10, 15, 10, 1), kBlack));
    pen->drawArbitraryQuad(30, 10, 40, 10, 40, 20, 30, 20, 0, 1, 0, 1);
    EXPECT_TRUE(pictureIsUniform(screen(30, 10, 10, 10), kGreen));
    // With alpha 0 the rectangle leaves the screen untouched.
    pen->drawRect(50, 10, 60, 20, 1, 1, 1, 0);  // invisible: nothing is drawn
    EXPECT_TRUE(pictureIsUniform(screen(50, 10, 10, 10), kBlack));
    // Line and point coordinates sit at pixel centres (x.5) so exactly pixel row 10 and pixel (90,
    // 10) are hit.
    pen->drawLine(70, 10.5f, 80, 10.5f, 0, 0, 1, 1);
    EXPECT_EQ(screen(75, 10, 1, 1).at(0, 0), kBlue);
    pen->plotPixel(90.5f, 10.5f, 1, 1, 1, 1);
    EXPECT_EQ(screen(90, 10, 1, 1).at(0, 0), kWhite);
    // Static drawing needs no graphic instance and still draws in the same coordinates.
    ZGraphicGL::drawStatelessRect(100, 10, 110, 20, 1, 0, 1, 1);
    EXPECT_TRUE(pictureIsUniform(screen(100, 10, 10, 10), kMagenta));

    // One colour per corner; four transparent corners draw nothing.
    pen->drawGradient(10, 30, 50, 30, 50, 70, 10, 70, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1,
                      1);
    GLPicture gradient = screen(10, 30, 40, 40);
    EXPECT_TRUE(picturesMatch(screen(10, 30, 1, 1), pictureOf({kRed}, 1, 1), 16));
    EXPECT_TRUE(picturesMatch(screen(49, 30, 1, 1), pictureOf({kGreen}, 1, 1), 16));
    EXPECT_TRUE(picturesMatch(screen(49, 69, 1, 1), pictureOf({kBlue}, 1, 1), 16));
    EXPECT_TRUE(picturesMatch(screen(10, 69, 1, 1), pictureOf({kWhite}, 1, 1), 16));
    window->clear(0, 0, 0);
    // The same corners, all at alpha 0, must leave the cleared area black.
    pen->drawGradient(10, 30, 50, 30, 50, 70, 10, 70, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1,
                      0);
    EXPECT_TRUE(pictureIsUniform(screen(10, 30, 40, 40), kBlack));
    (void)gradient;
}

TEST_F(ZGraphicGLDisplayTest, MaskedBlitTakesAlphaFromTheMask) {
    // Masked blits combine two textures, so multitexture support is required.
    ASSERT_TRUE(window->window()->hasMultitextureSupport());
    std::vector<uint32_t> pixels(16 * 16, kRed);
    std::vector<uint32_t> maskPixels(16 * 16, kWhite);
    // The right half of the mask (columns 8 to 15) is fully transparent; the left half stays
    // opaque white.
    for (long y = 0; y < 16; y++)
        for (long x = 8; x < 16; x++) maskPixels[y * 16 + x] = kClear;
    ZGraphicGL* picture = make();
    ZGraphicGL* mask = make();
    ASSERT_TRUE(picture->makePictureFromArray(pixels.data(), 16, 16, false, false, false, nullptr));
    ASSERT_TRUE(mask->makePictureFromArray(maskPixels.data(), 16, 16, false, true, false, nullptr));
    window->clear(0, 1, 0);
    // Source 16 x 16 goes to the box from (10, 10) to (26, 26). Columns 10 to 17 take red, where
    // the mask is opaque, and columns 18 to 25 keep the green background.
    picture->blitAlphaRectMaskedF(0, 0, 16, 16, mask, 0, 0, 16, 16, 10, 10, 26, 26, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(10, 10, 8, 16), kRed));
    EXPECT_TRUE(pictureIsUniform(screen(18, 10, 8, 16), kGreen));
    // With a null mask the call draws nothing, and the area stays green.
    picture->blitAlphaRectMaskedF(0, 0, 16, 16, nullptr, 0, 0, 16, 16, 40, 10, 56, 26, false,
                                  false);
    EXPECT_TRUE(pictureIsUniform(screen(40, 10, 16, 16), kGreen)) << "no mask: nothing drawn";
    // Drawing goes on normally afterwards.
    picture->blitRect(0, 0, 16, 16, 60, 10, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(60, 10, 16, 16), kRed));
}

// ---- Atlases ----

TEST_F(ZGraphicGLDisplayTest, GraphicsDrawFromTheirAtlas) {
    ZGraphicGL* atlas = make();
    // The atlas surface keeps the exact size asked for, 64 x 32; no rounding is applied.
    ASSERT_TRUE(atlas->makeAtlas(64, 32, false));
    EXPECT_TRUE(atlas->isAtlas());
    EXPECT_EQ(atlas->getSurfaceWidth(), 64);
    EXPECT_EQ(atlas->getSurfaceHeight(), 32);
    EXPECT_FALSE(make()->finalizeAtlas()) << "not an atlas";

    std::vector<uint32_t> first = quadrants(16, 16);
    std::vector<uint32_t> second(8 * 8, kRed);
    ZGraphicGL* a = make();
    ZGraphicGL* b = make();
    // A zero size places a graphic whose picture is loaded later into the atlas at that offset; a
    // is at (0, 0) and b at (32, 8).
    a->setInAtlas(atlas, 0, 0, 0, 0);
    b->setInAtlas(atlas, 32, 8, 0, 0);
    EXPECT_EQ(a->getAtlas(), atlas);
    Bytes firstPng = pngOf(first, 16, 16, false);
    ASSERT_TRUE(a->loadPictureFromPtr("a.png", firstPng.data(), firstPng.size(), false, false,
                                      false, 0, nullptr));
    ASSERT_TRUE(b->makePictureFromArray(second.data(), 8, 8, false, false, false, nullptr));
    // Until the atlas is built, uploading again writes into its pixels again.
    std::fill(second.begin(), second.end(), kMagenta);
    // The atlas is not yet finalized, so polling b writes magenta over the red it copied in; the
    // blit below must show magenta.
    b->pollArray();
    // Finalizing succeeds once; a second call returns false.
    ASSERT_TRUE(atlas->finalizeAtlas());
    EXPECT_FALSE(atlas->finalizeAtlas()) << "already finalized";

    // After the build, both graphics draw from the atlas's single texture and keep their offsets
    // within it.
    EXPECT_EQ(a->getTextureName(0), atlas->getTextureName(0));
    EXPECT_EQ(b->getTextureName(0), atlas->getTextureName(0));
    EXPECT_EQ(b->getAtlasOffsetX(), 32);
    EXPECT_EQ(b->getAtlasOffsetY(), 8);

    a->blitRect(0, 0, 16, 16, 0, 0, false, false);
    b->blitRect(0, 0, 8, 8, 20, 0, false, false);
    EXPECT_TRUE(picturesMatch(screen(0, 0, 16, 16), pictureOf(first, 16, 16)));
    EXPECT_TRUE(pictureIsUniform(screen(20, 0, 8, 8), kMagenta));

    // A view of the built atlas at once.
    ZGraphicGL* view = make();
    // A nonzero size makes a view of the built atlas at once. (8, 8) of size 8 is the bottom-right
    // quadrant of a's 16 x 16 picture at (0, 0), which is white.
    view->setInAtlas(atlas, 8, 8, 8, 8);
    EXPECT_EQ(view->getTextureName(0), atlas->getTextureName(0));
    EXPECT_EQ(view->getWidth(), 8);
    view->blitRect(0, 0, 8, 8, 40, 0, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(40, 0, 8, 8), kWhite));

    // Freeing a graphic that lives in the atlas leaves the atlas's texture alone.
    a->freePicture();
    EXPECT_EQ(glIsTexture(atlas->getTextureName(0)), GL_TRUE);
    window->clear(0, 0, 0);
    b->blitRect(0, 0, 8, 8, 20, 0, false, false);
    EXPECT_TRUE(pictureIsUniform(screen(20, 0, 8, 8), kMagenta));
}

// A loader thread drops the pictures it decoded while the main thread places graphics in atlases
// and takes them out again: every graphic deleted reads all live graphics' atlas links, so each
// step's writes of them must be ordered with that read by the graphics lock. The two threads take
// turns through relaxed flags, which order nothing for ThreadSanitizer: a link written outside
// the lock is reported at the deletion that follows, whatever the timing.
TEST_F(ZGraphicGLDisplayTest, AtlasLinksChangeUnderTheLockThatAGraphicDeletedElsewhereTakes) {
    std::vector<uint32_t> pixels = quadrants(8, 8);
    Bytes png = pngOf(pixels, 8, 8, false);
    ZGraphicGL* atlas = make();
    ASSERT_TRUE(atlas->makeAtlas(32, 32, false));
    ZGraphicGL* built = make();
    ASSERT_TRUE(built->makeAtlas(16, 16, false));
    ASSERT_TRUE(built->finalizeAtlas());
    ZGraphicGL* subject = make();
    ZGraphicGL* other = make();
    // other has its own picture, for takePicture to hand over in the last step.
    ASSERT_TRUE(other->makePictureFromArray(pixels.data(), 8, 8, false, false, false, nullptr));

    // Each step pairs a change to subject with the atlas that subject->getAtlas() must report
    // afterwards, nullptr meaning none.
    struct Step {
        const char* what;
        std::function<void()> change;
        ZGraphic* atlas;  // the subject's afterwards
    };
    const Step steps[] = {
        {"placed in an atlas to be built", [&] { subject->setInAtlas(atlas, 4, 4, 0, 0); }, atlas},
        {"its pixels copied into the atlas",
         [&] { subject->makePictureFromArray(pixels.data(), 8, 8, false, false, false, nullptr); },
         atlas},
        {"the atlas built", [&] { atlas->finalizeAtlas(); }, atlas},
        {"a view of a built atlas", [&] { subject->setInAtlas(built, 0, 0, 8, 8); }, built},
        {"scaled", [&] { subject->setUVScale(2, 2, false); }, built},
        {"given textures of its own",
         [&] {
             subject->loadPictureFromPtr("own.png", png.data(), png.size(), false, false, false, 0,
                                         nullptr);
         },
         nullptr},
        {"placed again, then freed",
         [&] {
             subject->setInAtlas(built, 8, 8, 8, 8);
             subject->freePicture();
         },
         nullptr},
        {"to be placed, then given another's picture",
         [&] {
             subject->setInAtlas(atlas, 0, 0, 0, 0);
             subject->takePicture(other);
         },
         nullptr},
    };
    // The step count follows from the table's size, so adding a step needs no other edit.
    const int count = static_cast<int>(sizeof(steps) / sizeof(steps[0]));

    std::atomic<int> changed{0}, swept{0};
    // The loader waits for the main thread to finish step n, decodes one picture in phase 1 and
    // deletes it, then reports step n done. The deletion therefore always follows that step's
    // change.
    std::thread loader([&] {
        for (int step = 1; step <= count; step++) {
            while (changed.load(std::memory_order_relaxed) < step) std::this_thread::yield();
            // A picture decoded off the main thread and dropped, as a failed font page is.
            ZGraphicGL* dropped = new ZGraphicGL();
            dropped->loadPictureFromPtr("dropped.png", png.data(), png.size(), false, false, false,
                                        1, nullptr);
            delete dropped;
            swept.store(step, std::memory_order_relaxed);
        }
    });
    // The main thread changes subject, checks its atlas link, signals the loader, then waits for
    // the deletion before the next step. The two threads thus strictly alternate.
    for (int step = 1; step <= count; step++) {
        const Step& s = steps[step - 1];
        s.change();
        EXPECT_EQ(subject->getAtlas(), s.atlas) << s.what;
        changed.store(step, std::memory_order_relaxed);
        while (swept.load(std::memory_order_relaxed) < step) std::this_thread::yield();
    }
    loader.join();
}

// ---- Render targets ----

class ZGraphicGLTargetTest : public ZGraphicGLDisplayTest {
protected:
    // Draws the target's picture to the screen at (x, y) and reads it back.
    GLPicture shown(ZGraphicGL* target, long x, long y, long width, long height) {
        // blitRect does not blend, so transparent black in the target shows black over this blue
        // clear rather than blue.
        window->clear(0, 0, 1);
        target->blitRect(0, 0, width, height, x, y, false, false);
        return screen(x, y, width, height);
    }
};

TEST_F(ZGraphicGLTargetTest, TargetSizes) {
    ZGraphicGL* target = make();
    // A 100 x 60 target rounds to a 128 x 64 rectangle texture, while getWidth keeps the 100 asked
    // for.
    ASSERT_TRUE(target->makeRenderTarget(100, 60, false, true, false));
    EXPECT_EQ(target->getSurfaceWidth(), 128);
    EXPECT_EQ(target->getSurfaceHeight(), 64);
    EXPECT_EQ(target->getTextureTarget(0), static_cast<GLenum>(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(target->getWidth(), 100);
    EXPECT_FALSE(target->isRenderTargetLost());

    // Wrapping needs a 2D texture.
    ZGraphicGL* wrapped = make();
    wrapped->setTextureWrapUsage(true);
    // With wrap use the texture is 2D and square at 128, the larger rounded side.
    ASSERT_TRUE(wrapped->makeRenderTarget(100, 60, false, true, false));
    EXPECT_EQ(wrapped->getTextureTarget(0), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(wrapped->getSurfaceWidth(), 128);
    EXPECT_EQ(wrapped->getSurfaceHeight(), 128);
}

TEST_F(ZGraphicGLTargetTest, FirstBeginClearsLaterBeginsKeepUntilCleared) {
    ZGraphicGL* target = make();
    ASSERT_TRUE(target->makeRenderTarget(64, 32, false, true, false));
    ZGraphicGL* pen = make();

    // The first begin clears the whole target to transparent black before the red rectangle over x
    // 0 to 31 is drawn.
    target->beginRenderToTarget();
    pen->drawRect(0, 0, 32, 32, 1, 0, 0, 1);
    target->endRenderToTarget();
    std::vector<uint32_t> texture = texturePixels(target);
    EXPECT_EQ(texture[0], kRed);
    // Index 40 is row 0, column 40 of the 64-wide texture, outside the red rectangle.
    EXPECT_EQ(texture[40], kClear) << "cleared to transparent black";

    // The target's y runs downwards like the screen's.
    GLPicture picture = shown(target, 10, 10, 64, 32);
    EXPECT_EQ(picture.at(0, 0), kRed);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(channel(picture.at(40, 0), c), 0u) << "transparent black, drawn unblended";

    // A second begin keeps what the target holds: red stays, and green fills x 32 to 63.
    target->beginRenderToTarget();
    pen->drawRect(32, 0, 64, 32, 0, 1, 0, 1);
    target->endRenderToTarget();
    texture = texturePixels(target);
    EXPECT_EQ(texture[0], kRed) << "kept";
    EXPECT_EQ(texture[40], kGreen);

    // clearRenderTarget makes the next begin clear again, so both sampled texels are back to zero.
    target->clearRenderTarget();
    target->beginRenderToTarget();
    target->endRenderToTarget();
    texture = texturePixels(target);
    EXPECT_EQ(texture[0], kClear);
    EXPECT_EQ(texture[40], kClear);

    // Drawing goes back to the window afterwards.
    window->clear(0, 0, 0);
    pen->drawRect(0, 0, 10, 10, 1, 1, 1, 1);
    EXPECT_TRUE(pictureIsUniform(screen(0, 0, 10, 10), kWhite));
    // After end, drawing goes back to the window and the window no longer reports an active
    // target.
    EXPECT_FALSE(window->window()->isRenderTargetActive());
}

TEST_F(ZGraphicGLTargetTest, NestedTargetsReturnToTheOuterOne) {
    ZGraphicGL* outer = make();
    ZGraphicGL* inner = make();
    ASSERT_TRUE(outer->makeRenderTarget(32, 32, false, true, false));
    ASSERT_TRUE(inner->makeRenderTarget(32, 32, false, true, false));
    ZGraphicGL* pen = make();

    // g_lpCurRenderTarget[0] is the target being drawn into, and [1] the one below it. The inner
    // begin pushes, and its end restores the outer target.
    outer->beginRenderToTarget();
    pen->drawRect(0, 0, 16, 32, 1, 0, 0, 1);
    inner->beginRenderToTarget();
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], inner);
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[1], outer);
    pen->drawRect(0, 0, 32, 32, 0, 1, 0, 1);
    inner->endRenderToTarget();
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], outer);
    pen->drawRect(16, 0, 32, 32, 0, 0, 1, 1);
    outer->endRenderToTarget();
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], nullptr);

    // Outer keeps its left red half through the inner target's full green fill, and gets blue at x
    // 20 from the draw after the inner end.
    std::vector<uint32_t> outerPixels = texturePixels(outer);
    EXPECT_EQ(outerPixels[0], kRed) << "kept across the inner target";
    EXPECT_EQ(outerPixels[20], kBlue);
    EXPECT_TRUE(pictureIsUniform(shown(inner, 0, 0, 32, 32), kGreen));
}

TEST_F(ZGraphicGLTargetTest, FrameEndEndsForgottenTargetsOncePerTarget) {
    ZGraphicGL* a = make();
    ZGraphicGL* b = make();
    ASSERT_TRUE(a->makeRenderTarget(32, 32, false, true, false));
    ASSERT_TRUE(b->makeRenderTarget(32, 32, false, true, false));
    a->beginRenderToTarget();
    b->beginRenderToTarget();
    // buffersFlipped ends every target still begun and logs one message for each, two here. It
    // also restores the window as the drawing surface, with its height of 240.
    std::vector<std::string> messages = loggedMessages([] { ZGraphicGL::buffersFlipped(); });
    long missing = std::count(messages.begin(), messages.end(),
                              std::string("OpenGL: missing endRenderToTarget"));
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], nullptr);
    EXPECT_FALSE(window->window()->isRenderTargetActive());
    EXPECT_EQ(ZGraphicGL::g_fCurWindowHeight, kHeight);
}

TEST_F(ZGraphicGLTargetTest, TargetFreedWhileDrawnIntoEndsCleanly) {
    ZGraphicGL* outer = make();
    ZGraphicGL* inner = make();
    ASSERT_TRUE(outer->makeRenderTarget(32, 32, false, true, false));
    ASSERT_TRUE(inner->makeRenderTarget(32, 32, false, true, false));
    ZGraphicGL* pen = make();
    outer->beginRenderToTarget();
    inner->beginRenderToTarget();
    // Freeing a target while it is drawn into removes it from the stack, so its endRenderToTarget
    // has nothing to end and the outer target is current again.
    inner->freePicture();
    inner->endRenderToTarget();  // nothing left to end
    // Drawing continues into the outer target.
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], outer);
    pen->drawRect(0, 0, 32, 32, 0, 1, 0, 1);
    outer->freePicture();
    // Once the outer target is also freed, nothing remains begun, so the frame end logs nothing.
    std::vector<std::string> messages = loggedMessages([] { ZGraphicGL::buffersFlipped(); });
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(window->window()->isRenderTargetActive());

    // And the window is drawn into again.
    window->clear(0, 0, 0);
    pen->drawRect(0, 0, 10, 10, 1, 1, 1, 1);
    EXPECT_TRUE(pictureIsUniform(screen(0, 0, 10, 10), kWhite));
}

TEST_F(ZGraphicGLTargetTest, DeletedTargetLeavesTheStack) {
    ZGraphicGL* outer = make();
    ASSERT_TRUE(outer->makeRenderTarget(32, 32, false, true, false));
    ZGraphicGL* inner = new ZGraphicGL();
    ASSERT_TRUE(inner->makeRenderTarget(32, 32, false, true, false));
    outer->beginRenderToTarget();
    inner->beginRenderToTarget();
    // Deleting a begun target takes it off the stack as well, leaving the outer one current.
    delete inner;
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], outer);
    outer->endRenderToTarget();
    EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[0], nullptr);
    // Called with the stack empty, so the frame end has nothing left to end.
    ZGraphicGL::buffersFlipped();
}

TEST_F(ZGraphicGLTargetTest, FifthBeginDropsTheOldest) {
    ZGraphicGL* targets[5];
    for (ZGraphicGL*& target : targets) {
        target = make();
        ASSERT_TRUE(target->makeRenderTarget(16, 16, false, true, false));
        target->beginRenderToTarget();
    }
    // After five begins the stack holds targets 4 down to 1 from the top, up to
    // kRenderTargetStackSize. The frame end reports four, so targets[0], the oldest, is neither
    // kept nor reported.
    for (long i = 0; i < ZGraphicGL::kRenderTargetStackSize; i++)
        EXPECT_EQ(ZGraphicGL::g_lpCurRenderTarget[i], targets[4 - i]);
    std::vector<std::string> messages = loggedMessages([] { ZGraphicGL::buffersFlipped(); });
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         std::string("OpenGL: missing endRenderToTarget")),
              4);
    EXPECT_FALSE(window->window()->isRenderTargetActive());
}

// ---- Back buffer and saved pictures ----

TEST_F(ZGraphicGLDisplayTest, GrabbedBackBufferHasTheScreensTopRowFirst) {
    // An odd width: rows of three-byte pixels are not padded when read.
    open(101, 50);
    // Red over the top 10 rows and blue over the bottom 10; the middle keeps the black clear.
    ZGraphicGL* pen = make();
    pen->drawRect(0, 0, 101, 10, 1, 0, 0, 1);
    pen->drawRect(0, 40, 101, 50, 0, 0, 1, 1);
    ZGraphicGL* grab = make();
    ASSERT_TRUE(grab->grabBackBuffer(nullptr, false, nullptr));
    EXPECT_EQ(grab->getWidth(), 101);
    EXPECT_EQ(grab->getHeight(), 50);
    EXPECT_FALSE(grab->hasAlpha());
    // A grab of the back buffer has no alpha and is stored as GL_RGB8.
    EXPECT_EQ(grab->getTextureFormat(0), GL_RGB8);
    std::vector<uint32_t> texture = texturePixels(grab);
    long tw = static_cast<long>(grab->getTextureWidth(0));
    // Texture row 0 is the screen's top row: red at both ends of it, black in the middle at (50,
    // 25), and blue at the last pixel of row 49.
    EXPECT_EQ(texture[0], kRed);
    EXPECT_EQ(texture[100], kRed);
    EXPECT_EQ(texture[25 * tw + 50], kBlack);
    EXPECT_EQ(texture[49 * tw + 100], kBlue);
}

TEST_F(ZGraphicGLDisplayTest, GrabCallbackSeesEveryPixelFromTheTopLeft) {
    ZGraphicGL* pen = make();
    pen->drawRect(0, 0, kWidth, 1, 1, 0, 0, 1);
    // A lambda passed as a plain function pointer cannot capture, so its counters are statics
    // reset here before each run.
    static long calls, redAtTop;
    calls = redAtTop = 0;
    ZGraphicGL* grab = make();
    // The callback gets each pixel's position and pointers to its red, green and blue values,
    // which it may change before the upload. The checks show it is called once per window pixel
    // and that y 0 is the top row drawn red.
    ASSERT_TRUE(grab->grabBackBuffer(
        [](long, long y, int* r, int* g, int* b) {
            calls++;
            if (y == 0 && *r == 255) redAtTop++;
            // Swap red and green.
            std::swap(*r, *g);
            (void)b;
        },
        false, nullptr));
    EXPECT_EQ(calls, kWidth * kHeight);
    EXPECT_EQ(redAtTop, kWidth);
    // Swapping red into green inside the callback must reach the texture, turning the top-left
    // pixel green.
    EXPECT_EQ(texturePixels(grab)[0], kGreen);
}

TEST_F(ZGraphicGLDisplayTest, SavedPictureRoundTrips) {
    TempDir folder;
    const long w = 30, h = 20;
    std::vector<uint32_t> pixels = quadrants(w, h);
    // One pixel at partial alpha 40, so the saved PNG must carry alpha through the round trip.
    pixels[5] = rgba(10, 20, 30, 40);
    ZGraphicGL* graphic = load(pixels, w, h, true);
    std::string path = folder.file("saved.png");
    ASSERT_TRUE(graphic->savePicture(path.c_str(), ZImageFormatPng));

    GLPicture saved;
    ASSERT_TRUE(readPngPicture(path, saved));
    ASSERT_EQ(saved.width, w);
    ASSERT_EQ(saved.height, h);
    EXPECT_TRUE(picturesMatch(saved, pictureOf(pixels, w, h)));
}

TEST_F(ZGraphicGLDisplayTest, SavedPictureOfAnAtlasGraphicIsItsOwnRectangle) {
    TempDir folder;
    ZGraphicGL* atlas = make();
    // a fills the atlas's top-left 16 x 16 in red, and b's 8 x 8 quadrants sit at (20, 24), clear
    // of a.
    ASSERT_TRUE(atlas->makeAtlas(64, 64, false));
    std::vector<uint32_t> corner(16 * 16, kRed);
    std::vector<uint32_t> inside = quadrants(8, 8);
    ZGraphicGL* a = make();
    ZGraphicGL* b = make();
    a->setInAtlas(atlas, 0, 0, 0, 0);
    b->setInAtlas(atlas, 20, 24, 0, 0);
    ASSERT_TRUE(a->makePictureFromArray(corner.data(), 16, 16, false, false, false, nullptr));
    ASSERT_TRUE(b->makePictureFromArray(inside.data(), 8, 8, false, false, false, nullptr));
    ASSERT_TRUE(atlas->finalizeAtlas());

    std::string path = folder.file("b.png");
    ASSERT_TRUE(b->savePicture(path.c_str(), ZImageFormatPng));
    GLPicture saved;
    ASSERT_TRUE(readPngPicture(path, saved));
    ASSERT_EQ(saved.width, 8);
    // Only the first 64 words, 8 rows of 8, are compared with b's picture; the saved height is not
    // asserted.
    std::vector<uint32_t> decoded(saved.pixels.begin(), saved.pixels.begin() + 64);
    EXPECT_TRUE(picturesMatch(pictureOf(decoded, 8, 8), pictureOf(inside, 8, 8)));
}

TEST_F(ZGraphicGLDisplayTest, SavedPictureOfARenderTarget) {
    TempDir folder;
    ZGraphicGL* target = make();
    // Red is drawn over the top 5 of 10 rows; the bottom stays at the begin's transparent clear.
    ASSERT_TRUE(target->makeRenderTarget(20, 10, false, true, false));
    ZGraphicGL* pen = make();
    target->beginRenderToTarget();
    pen->drawRect(0, 0, 20, 5, 1, 0, 0, 1);
    target->endRenderToTarget();
    std::string path = folder.file("target.png");
    ASSERT_TRUE(target->savePicture(path.c_str(), ZImageFormatPng));
    GLPicture saved;
    ASSERT_TRUE(readPngPicture(path, saved));
    ASSERT_EQ(saved.width, 20);
    ASSERT_EQ(saved.height, 10);
    // Rows are saved top first, so (0, 0) is red and the bottom row (0, 9) is transparent black.
    EXPECT_EQ(saved.at(0, 0), kRed) << "top row first";
    EXPECT_EQ(saved.at(0, 9), kClear);
}

TEST_F(ZGraphicGLDisplayTest, SavePictureFailures) {
    TempDir folder;
    ZGraphicGL* graphic = load(std::vector<uint32_t>(4, kRed), 2, 2, false);
    std::string path = folder.file("never.xyz");
    bool saved = true;
    // Format 77 is not a format the graphic can encode, so the save fails, logs the format number,
    // and leaves no file at the path.
    std::vector<std::string> messages =
        loggedMessages([&] { saved = graphic->savePicture(path.c_str(), 77); });
    EXPECT_FALSE(saved);
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "OpenGL: failed to encode image in format 77 for savePicture"),
              messages.end());
    EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);

    // A path through a folder that does not exist cannot be written, so the save fails.
    std::string unwritable = folder.file("missing-folder/picture.png");
    EXPECT_FALSE(graphic->savePicture(unwritable.c_str(), ZImageFormatPng));
}

}  // namespace
