/*
 * Checks ZTexturePixels::preparePixel and prepareRect, which turn a source picture into prepared
 * pixels. Opaque pixels are kept, taking the mask's second byte as alpha when a mask is set. A
 * transparent pixel takes the colour of its first opaque neighbour in a fixed order, with its
 * alpha cleared. Small hand-made neighbourhoods pin that order, the colour key, the mask and the
 * rectangle's offset and clipping. A random test then compares prepareRect against referencePixel,
 * which checks each neighbour on its own. Every test builds its Source through sourceOf, which
 * points at a vector's storage, so the vector must outlive the Source and stay unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PixelWords.h"
#include "ZTexturePixels.h"

namespace {

// Opaque test colours, used as neighbours that lend their colour, so each case shows which
// neighbour won.
const uint32_t kRed = rgba(255, 0, 0);
const uint32_t kGreen = rgba(0, 255, 0);
const uint32_t kBlue = rgba(0, 0, 255);
const uint32_t kYellow = rgba(255, 255, 0);
const uint32_t kCyan = rgba(0, 255, 255);
const uint32_t kGrey = rgba(128, 128, 128);
const uint32_t kWhite = rgba(255, 255, 255);
const uint32_t kMagenta = rgba(255, 0, 255);
// Transparent, with a colour of its own that must not survive when a neighbour is opaque.
const uint32_t kHole = rgba(9, 9, 9, 0);

// Clears the top byte, where the alpha sits, and keeps the 24 colour bits. This is the value
// expected for a transparent pixel that took a neighbour's colour, e.g. transparent(kRed) is
// kRed's colour with alpha 0.
uint32_t transparent(uint32_t pixel) {
    return pixel & 0x00FFFFFFu;
}

// The Source stores only pixels.data(). Reassigning the vector can move its storage, which is why
// the colour key test rebuilds the Source after giving `pixels` new contents.
ZTexturePixels::Source sourceOf(const std::vector<uint32_t>& pixels, long width, long height) {
    ZTexturePixels::Source source;
    source.pixels = pixels.data();
    source.width = width;
    source.height = height;
    source.alpha = true;
    return source;
}

// The centre of a 3 x 3 neighbourhood is transparent; which neighbour lends it its colour.
TEST(ZTexturePixelsTest, TransparentPixelTakesTheFirstOpaqueNeighbourInOrder) {
    // The nine pixels are row-major, so indices 0 to 2 are the row above, 3 to 5 the middle row
    // and 6 to 8 the row below. The pixel under test is index 4, at (1, 1).
    const uint32_t o = kHole;
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        uint32_t expected;
    } cases[] = {
        {"above", {o, kRed, o, o, o, o, o, o, o}, transparent(kRed)},
        {"above-left before above-right", {kBlue, o, kGreen, o, o, o, o, o, o}, transparent(kBlue)},
        {"above-right", {o, o, kGreen, o, o, o, o, o, o}, transparent(kGreen)},
        {"above before its diagonals", {kBlue, kRed, kGreen, o, o, o, o, o, o}, transparent(kRed)},
        {"below wins over above", {o, kBlue, o, o, o, o, o, kRed, o}, transparent(kRed)},
        {"below wins over above-left", {kBlue, o, o, o, o, o, o, kRed, o}, transparent(kRed)},
        {"below-left before below-right",
         {o, o, o, o, o, o, kYellow, o, kCyan},
         transparent(kYellow)},
        {"below-right", {o, o, o, o, o, o, o, o, kCyan}, transparent(kCyan)},
        {"a diagonal above before the ones below",
         {o, o, kGreen, o, o, o, kYellow, o, o},
         transparent(kGreen)},
        {"below-left before the sides",
         {o, o, o, kGrey, o, kWhite, kYellow, o, o},
         transparent(kYellow)},
        {"left before right", {o, o, o, kGrey, o, kWhite, o, o, o}, transparent(kGrey)},
        {"right", {o, o, o, o, o, kWhite, o, o, o}, transparent(kWhite)},
        {"no opaque neighbour", {o, o, o, o, o, o, o, o, o}, kHole},
        {"half-transparent neighbours count as opaque",
         {o, rgba(1, 2, 3, 1), o, o, o, o, o, o, o},
         rgba(1, 2, 3, 0)},
    };
    // Each case runs on its own fresh 3 x 3 Source, and SCOPED_TRACE puts the case name on any
    // failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZTexturePixels::Source source = sourceOf(c.pixels, 3, 3);
        EXPECT_EQ(ZTexturePixels::preparePixel(source, 1, 1), c.expected);
    }
}

// Opaque pixels come back unchanged, partial alpha such as 7 included. With alpha off, every pixel
// is copied, even the one whose alpha is 0.
TEST(ZTexturePixelsTest, OpaquePixelsAndPicturesWithoutAlphaAreCopied) {
    std::vector<uint32_t> pixels = {kRed, rgba(1, 2, 3, 0), rgba(4, 5, 6, 7), kBlue};
    ZTexturePixels::Source source = sourceOf(pixels, 2, 2);
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 0), kRed);
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 1), rgba(4, 5, 6, 7));
    source.alpha = false;
    // For a picture 2 wide, i % 2 and i / 2 turn index i back into (x, y).
    for (long i = 0; i < 4; i++)
        EXPECT_EQ(ZTexturePixels::preparePixel(source, i % 2, i / 2), pixels[i]);
}

// 2 x 2 picture: magenta at (0, 0), (0, 1) and (1, 1), red at (1, 0), with magenta as the key.
TEST(ZTexturePixelsTest, ColourKeyMakesPixelsTransparent) {
    // The key compares the low 24 bits: (c1 << 16 | c2 << 8 | c3).
    std::vector<uint32_t> pixels = {kMagenta, kRed, kMagenta, kMagenta};
    ZTexturePixels::Source source = sourceOf(pixels, 2, 2);
    source.colorKeyEnabled = true;
    source.colorKey = transparent(kMagenta);
    // For (0, 0), the neighbour below, (0, 1), and the one below-right, (1, 1), are keyed, and the
    // rest lie outside the picture. That leaves red on the right.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 0), transparent(kRed)) << "right";
    // Red does not match the key, and its alpha is full, so it is copied unchanged.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 1, 0), kRed);
    // A keyed neighbour does not lend its colour: the key colour must not bleed into edges.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 1, 1), transparent(kRed)) << "above";
    // For (0, 1), nothing lies below, and the pixel above is keyed. The next in order, above-right
    // at (1, 0), is red.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 1), transparent(kRed)) << "above-right";
    pixels = {kMagenta, kMagenta};
    // The assignment to `pixels` may have moved the vector's storage, so the Source must be built
    // again before use.
    source = sourceOf(pixels, 2, 1);
    source.colorKeyEnabled = true;
    source.colorKey = transparent(kMagenta);
    // Both pixels are keyed, so neither has an opaque neighbour. The pixel keeps its own colour
    // with its alpha cleared.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 0), transparent(kMagenta));
    // Disabled, the same value does nothing.
    source.colorKeyEnabled = false;
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 0), kMagenta);
}

// The mask's green bytes are 200, 0, 0 and 255, so (0, 0) and (1, 1) count as opaque and (1, 0)
// and (0, 1) as transparent.
TEST(ZTexturePixelsTest, MaskGivesAlphaFromItsSecondByte) {
    std::vector<uint32_t> pixels = {kRed, kBlue, kGreen, rgba(1, 2, 3, 0)};
    // Only the mask's green byte counts.
    std::vector<uint32_t> mask = {rgba(0, 200, 0, 0), rgba(255, 0, 255, 255), rgba(0, 0, 0, 0),
                                  rgba(0, 255, 0, 0)};
    ZTexturePixels::Source source = sourceOf(pixels, 2, 2);
    source.mask = mask.data();
    // The alpha 200 comes from the mask, and the colour from red.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 0), rgba(255, 0, 0, 200));
    // Transparent by the mask: the colour of an opaque neighbour (judged on the mask).
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 1, 0), transparent(rgba(1, 2, 3)));
    // For (0, 1), nothing lies below, and the pixel above, (0, 0), has a mask byte of 200, so red
    // is lent.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 0, 1), transparent(kRed));
    // The colour's own zero alpha is ignored.
    EXPECT_EQ(ZTexturePixels::preparePixel(source, 1, 1), rgba(1, 2, 3, 255));
}

// Argument order is source, x1, y1, x2, y2 (half-open), buffer, buffer width, buffer height, then
// the destination of (x1, y1) in the buffer.
TEST(ZTexturePixelsTest, RectangleLandsAtItsOffsetAndLooksOutsideItForNeighbours) {
    // 4 x 2 picture; the top row is transparent except its last pixel, the bottom row opaque.
    std::vector<uint32_t> pixels = {kHole, kHole, kHole, kRed, kBlue, kGreen, kYellow, kCyan};
    ZTexturePixels::Source source = sourceOf(pixels, 4, 2);
    // Fill value that marks every buffer pixel prepareRect must leave alone.
    std::vector<uint32_t> buffer(5 * 3, 0xDEADBEEFu);
    // Only the top row's middle two pixels, to (2, 1).
    ZTexturePixels::prepareRect(source, 1, 0, 3, 1, buffer.data(), 5, 3, 2, 1);
    std::vector<uint32_t> expected(5 * 3, 0xDEADBEEFu);
    // Buffer index is row * buffer width + column, so (2, 1) in the 5-wide buffer is 1 * 5 + 2 =
    // 7.
    expected[1 * 5 + 2] = transparent(kGreen);   // from below, outside the rectangle
    expected[1 * 5 + 3] = transparent(kYellow);  // below wins over the right neighbour
    EXPECT_EQ(buffer, expected);
}

// Every pixel here is opaque, so each written pixel is a plain copy, and the tables show only
// where the pixels land.
TEST(ZTexturePixelsTest, RectanglesReachingOutsideArePartlyCopied) {
    std::vector<uint32_t> pixels(3 * 3);
    // Distinct values rgba(i, i, i), so each buffer pixel shows which picture index it came from.
    for (long i = 0; i < 9; i++) pixels[i] = rgba(i, i, i);
    ZTexturePixels::Source source = sourceOf(pixels, 3, 3);
    struct Case {
        const char* name;
        // x1..x2 and y1..y2 are half-open, and (x1, y1) maps to (destX, destY) even when it lies
        // outside the picture.
        long x1, y1, x2, y2, destX, destY;
        std::vector<long> written;  // buffer index -> picture index, -1 untouched
    } cases[] = {
        {"past the picture", -1, -1, 5, 5, 0, 0, {-1, -1, -1, -1, 0, 1, -1, 3, 4}},
        {"past the buffer", 0, 0, 3, 3, 1, 1, {-1, -1, -1, -1, 0, 1, -1, 3, 4}},
        {"before the buffer", 0, 0, 3, 3, -2, -1, {5, -1, -1, 8, -1, -1, -1, -1, -1}},
        {"empty", 2, 2, 1, 1, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    // In "past the picture", x1 = -1, so picture (0, 0) lands at buffer (1, 1), index 4. In
    // "before the buffer", the offset (-2, -1) leaves only picture column 2 inside: (2, 1) lands
    // at buffer index 0 and (2, 2) at index 3. The "empty" case has x2 < x1, so nothing is
    // written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> buffer(3 * 3, 0xDEADBEEFu);
        ZTexturePixels::prepareRect(source, c.x1, c.y1, c.x2, c.y2, buffer.data(), 3, 3, c.destX,
                                    c.destY);
        for (long i = 0; i < 9; i++)
            EXPECT_EQ(buffer[i], c.written[i] < 0 ? 0xDEADBEEFu : pixels[c.written[i]])
                << "buffer pixel " << i;
    }
}

// The prepared pixel worked out one neighbour at a time, each with its own bounds check: what
// the row pass must match everywhere, the picture's border included.
bool referenceOpaque(const ZTexturePixels::Source& source, long x, long y) {
    // Outside the picture nothing is opaque. The key is tested before the mask, so a keyed pixel
    // is transparent whatever its mask byte. With a mask, only its second byte decides; without
    // one, the pixel's top byte does.
    if (x < 0 || y < 0 || x >= source.width || y >= source.height) return false;
    uint32_t pixel = source.pixels[y * source.width + x];
    if (source.colorKeyEnabled && transparent(pixel) == source.colorKey) return false;
    if (source.mask) return channel(source.mask[y * source.width + x], 1) != 0;
    return channel(pixel, 3) != 0;
}

// The reference that prepareRect must match: with alpha off, a copy. An opaque pixel is copied,
// or, with a mask, takes its colour bits plus the mask's second byte as alpha. Otherwise it takes
// the first opaque neighbour's colour with alpha 0, or its own colour with alpha 0 when no
// neighbour is opaque.
uint32_t referencePixel(const ZTexturePixels::Source& source, long x, long y) {
    uint32_t pixel = source.pixels[y * source.width + x];
    if (!source.alpha) return pixel;
    if (referenceOpaque(source, x, y)) {
        if (!source.mask) return pixel;
        return transparent(pixel) |
               static_cast<uint32_t>(channel(source.mask[y * source.width + x], 1)) << 24;
    }
    // Straight below first, then above, its left and right, the diagonals below, the sides.
    const long order[][2] = {{0, 1}, {0, -1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}};
    for (const auto& d : order)
        if (referenceOpaque(source, x + d[0], y + d[1]))
            return transparent(source.pixels[(y + d[1]) * source.width + x + d[0]]);
    return transparent(pixel);
}

// Random pictures of every kind, through rectangles that reach every edge of the picture and of
// the buffer, against the pixel-by-pixel reference.
TEST(ZTexturePixelsTest, RectanglesMatchThePixelByPixelReference) {
    // The same random picture is read in each of these five ways.
    enum Kind { Plain, Keyed, Masked, MaskedAndKeyed, NoAlpha };
    const char* kindNames[] = {"plain", "keyed", "masked", "masked and keyed", "no alpha"};
    // Single rows and columns, and rows long enough for runs of opaque or empty pixels.
    const long sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 3}, {9, 4}, {17, 13}, {58, 9}};
    struct Rect {
        const char* name;
        // Offsets from the picture's right and bottom edges where `fromEnd` says so.
        long x1, y1, x2, y2;
        // When true, x2 and y2 are added to the picture's width and height, so 0 means the edge
        // and -1 one pixel short of it.
        bool fromEnd;
        // bufferMargin is added to both picture sizes to give the buffer's size. A negative margin
        // makes the buffer smaller than the picture, so writes must stop at its edge.
        long bufferMargin, destX, destY;
    } rects[] = {
        {"whole picture", 0, 0, 0, 0, true, 0, 0, 0},
        {"whole picture into a larger buffer", 0, 0, 0, 0, true, 3, 2, 1},
        {"inner part", 1, 1, -1, -1, true, 0, 0, 0},
        {"right and bottom edges", 1, 1, 0, 0, true, 0, 1, 1},
        {"past the picture", -2, -3, 4, 2, true, 2, 0, 0},
        {"before the buffer", 0, 0, 0, 0, true, 0, -2, -1},
        {"past the buffer", 0, 0, 0, 0, true, -1, 1, 2},
        {"single pixel", 1, 0, 2, 1, false, 0, 0, 0},
    };
    // The key is also one of the five colours, so keyed pixels turn up often.
    const uint32_t key = 0x00123456u;
    // Fixed seed, so every run builds the same pictures and a failure can be repeated.
    std::mt19937 random(20261212);
    // Few colours, so that the key and equal neighbours come up often.
    const uint32_t colours[] = {key, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00ABCDEFu};
    // Zero alpha in three of seven draws. The value 1 checks that the smallest non-zero alpha
    // already counts as opaque.
    const unsigned alphas[] = {0, 0, 0, 1, 128, 255, 255};
    for (const auto& size : sizes) {
        const long width = size[0], height = size[1];
        // Scattered alphas; boxes on an empty background; boxes on a background of the key
        // colour, which is transparent whatever its alpha.
        for (int round = 0; round < 12; round++) {
            // Twelve rounds, four of each style: 0 scattered, 1 boxes on an empty background, 2
            // boxes on a key-coloured background.
            const int style = round % 3;
            struct Box {
                long x1, y1, x2, y2;
            };
            // Three boxes, each at least 1 x 1. A box may reach past the right or bottom edge,
            // which does no harm because `inside` only tests whether a pixel is in it.
            auto boxes = [&] {
                std::vector<Box> result;
                for (int i = 0; i < 3; i++) {
                    long x = static_cast<long>(random() % width);
                    long y = static_cast<long>(random() % height);
                    long w = static_cast<long>(random() % width);
                    long h = static_cast<long>(random() % height);
                    result.push_back({x, y, x + 1 + w, y + 1 + h});
                }
                return result;
            };
            auto inside = [](const std::vector<Box>& in, long x, long y) {
                for (const Box& b : in)
                    if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
                return false;
            };
            // Separate boxes for alpha and for the mask, so the mask's opaque areas differ from
            // the colours' own.
            const std::vector<Box> shapes = boxes(), maskShapes = boxes();
            std::vector<uint32_t> pixels(width * height), mask(width * height);
            for (long y = 0; y < height; y++)
                for (long x = 0; x < width; x++) {
                    // Every pixel draws its colour, alpha and mask alpha in the same order,
                    // whatever the style, which keeps the random sequence the same from run to
                    // run.
                    uint32_t colour = colours[random() % 5];
                    unsigned alpha = alphas[random() % 7], maskAlpha = alphas[random() % 7];
                    // Inside a box, alpha is raised to at least 1. Outside, style 1 makes the
                    // pixel transparent, and style 2 gives it the key colour but keeps its random
                    // alpha. The mask byte follows maskShapes in the same way.
                    if (style != 0) {
                        if (inside(shapes, x, y))
                            alpha = std::max(alpha, 1u);
                        else if (style == 1)
                            alpha = 0;
                        else
                            colour = key;
                        maskAlpha = inside(maskShapes, x, y) ? std::max(maskAlpha, 1u) : 0;
                    }
                    pixels[y * width + x] = colour | alpha << 24;
                    // Random bits fill every byte except the second, which holds maskAlpha. Only
                    // that byte may affect the result.
                    mask[y * width + x] = (random() & 0xFFFF00FFu) | maskAlpha << 8;
                }
            for (int kind = Plain; kind <= NoAlpha; kind++) {
                ZTexturePixels::Source source = sourceOf(pixels, width, height);
                // For NoAlpha, only the alpha flag is off. The key and mask settings stay at their
                // defaults.
                source.alpha = kind != NoAlpha;
                source.colorKeyEnabled = kind == Keyed || kind == MaskedAndKeyed;
                source.colorKey = key;
                if (kind == Masked || kind == MaskedAndKeyed) source.mask = mask.data();
                for (const Rect& r : rects) {
                    SCOPED_TRACE(std::string(kindNames[kind]) + ", " + r.name + ", " +
                                 std::to_string(width) + "x" + std::to_string(height) + ", round " +
                                 std::to_string(round));
                    // With fromEnd, "inner part" on a 9 x 4 picture becomes x 1..8 and y 1..3,
                    // that is pixels 1 to 7 and 1 to 2.
                    long x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
                    if (r.fromEnd) {
                        x2 += width;
                        y2 += height;
                    }
                    const long bufferWidth = width + r.bufferMargin;
                    const long bufferHeight = height + r.bufferMargin;
                    // The expected buffer starts as the same fill, and only pixels inside both the
                    // picture and the buffer are then replaced.
                    std::vector<uint32_t> buffer(bufferWidth * bufferHeight, 0xDEADBEEFu);
                    std::vector<uint32_t> expected = buffer;
                    for (long y = std::max(y1, 0L); y < std::min(y2, height); y++)
                        for (long x = std::max(x1, 0L); x < std::min(x2, width); x++) {
                            // The rectangle's corner (x1, y1) lands at (destX, destY), so with x1
                            // = -2 and destX = 0, picture column 0 lands at buffer column 2.
                            const long bx = x - x1 + r.destX, by = y - y1 + r.destY;
                            if (bx >= 0 && by >= 0 && bx < bufferWidth && by < bufferHeight)
                                expected[by * bufferWidth + bx] = referencePixel(source, x, y);
                        }
                    ZTexturePixels::prepareRect(source, x1, y1, x2, y2, buffer.data(), bufferWidth,
                                                bufferHeight, r.destX, r.destY);
                    // ASSERT_EQ ends the whole test at the first wrong pixel rather than reporting
                    // thousands. Pixels are compared as describePixel strings, so the failure
                    // shows both values in that form.
                    for (long i = 0; i < bufferWidth * bufferHeight; i++)
                        ASSERT_EQ(describePixel(buffer[i]), describePixel(expected[i]))
                            << "buffer pixel (" << i % bufferWidth << ", " << i / bufferWidth
                            << ")";
                }
            }
        }
    }
}

TEST(ZTexturePixelsTest, NoPixelsWritesNothing) {
    // A Source given only a size, with pixels, mask and flags left as the type's defaults. The 2 x
    // 2 buffer filled with 7 must come back unchanged.
    ZTexturePixels::Source source;
    source.width = 4;
    source.height = 4;
    std::vector<uint32_t> buffer(4, 7);
    ZTexturePixels::prepareRect(source, 0, 0, 4, 4, buffer.data(), 2, 2, 0, 0);
    EXPECT_EQ(buffer, std::vector<uint32_t>(4, 7));
}

}  // namespace
