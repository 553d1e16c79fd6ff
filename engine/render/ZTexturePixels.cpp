#include "ZTexturePixels.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kColorBits = 0x00FFFFFFu;

bool keyed(const ZTexturePixels::Source& source, uint32_t pixel) {
    return source.colorKeyEnabled && (pixel & kColorBits) == source.colorKey;
}

// The pixels x in [from, to) of row y of the picture, to out[x]; the row and the columns must
// have neighbours on every side. The neighbour is picked without branches, lowest priority
// first so that the higher ones overwrite it, which lets the compiler vectorise the row. The
// order is the one of ZTexturePixels::preparePixel. Runs of pixels inside a shape or far from
// one, most of a picture, skip the search.
template <bool kMask, bool kKey>
void prepareInner(const ZTexturePixels::Source& source, long y, long from, long to,
                  uint32_t* __restrict out) {
    const long width = source.width;
    const uint32_t* __restrict up = source.pixels + (y - 1) * width;
    const uint32_t* __restrict mid = up + width;
    const uint32_t* __restrict down = mid + width;
    const uint32_t* __restrict maskUp = kMask ? source.mask + (y - 1) * width : nullptr;
    const uint32_t* __restrict maskMid = kMask ? maskUp + width : nullptr;
    const uint32_t* __restrict maskDown = kMask ? maskMid + width : nullptr;
    const uint32_t colorKey = source.colorKey;
    // All ones when the pixel at x of the row is opaque, else zero.
    auto opaque = [colorKey](const uint32_t* pixels, const uint32_t* mask, long x) -> uint32_t {
        const uint32_t pixel = pixels[x];
        uint32_t alpha = kMask ? (mask[x] >> 8) & 0xFF : pixel >> 24;
        bool result = alpha != 0;
        if (kKey) result = result & ((pixel & kColorBits) != colorKey);
        return 0u - static_cast<uint32_t>(result);
    };
    auto own = [&](long x) {
        return kMask ? (mid[x] & kColorBits) | (((maskMid[x] >> 8) & 0xFF) << 24) : mid[x];
    };
    auto take = [](uint32_t& value, uint32_t candidate, uint32_t opaqueBits) {
        value = (value & ~opaqueBits) | (candidate & opaqueBits);
    };
    auto prepare = [&](long x) {
        uint32_t value = mid[x];
        take(value, mid[x + 1], opaque(mid, maskMid, x + 1));
        take(value, mid[x - 1], opaque(mid, maskMid, x - 1));
        take(value, down[x + 1], opaque(down, maskDown, x + 1));
        take(value, down[x - 1], opaque(down, maskDown, x - 1));
        take(value, up[x + 1], opaque(up, maskUp, x + 1));
        take(value, up[x - 1], opaque(up, maskUp, x - 1));
        take(value, up[x], opaque(up, maskUp, x));
        take(value, down[x], opaque(down, maskDown, x));
        value &= kColorBits;
        take(value, own(x), opaque(mid, maskMid, x));
        return value;
    };
    constexpr long kRun = 16;
    long x = from;
    for (; x + kRun <= to; x += kRun) {
        uint32_t opaqueCount = 0, opaqueNear = 0;
        for (long k = 0; k < kRun; k++) opaqueCount += opaque(mid, maskMid, x + k) & 1;
        // Without mask or key the alpha bytes tell, and or-ing whole words is cheaper.
        for (long k = -1; k <= kRun; k++)
            opaqueNear |= kMask || kKey ? opaque(up, maskUp, x + k) | opaque(mid, maskMid, x + k) |
                                              opaque(down, maskDown, x + k)
                                        : (up[x + k] | mid[x + k] | down[x + k]) >> 24;
        if (opaqueCount == kRun) {
            for (long k = 0; k < kRun; k++) out[x + k] = own(x + k);
        } else if (!opaqueNear) {
            for (long k = 0; k < kRun; k++) out[x + k] = mid[x + k] & kColorBits;
        } else {
            for (long k = 0; k < kRun; k++) out[x + k] = prepare(x + k);
        }
    }
    for (; x < to; x++) out[x] = prepare(x);
}

}  // namespace

bool ZTexturePixels::isOpaque(const Source& source, long x, long y) {
    if (x < 0 || y < 0 || x >= source.width || y >= source.height) return false;
    long index = y * source.width + x;
    uint32_t pixel = source.pixels[index];
    // A keyed neighbour is as transparent as the pixel itself: its colour is the one to hide.
    if (keyed(source, pixel)) return false;
    if (source.mask) return ((source.mask[index] >> 8) & 0xFF) != 0;
    return (pixel >> 24) != 0;
}

uint32_t ZTexturePixels::preparePixel(const Source& source, long x, long y) {
    long index = y * source.width + x;
    uint32_t pixel = source.pixels[index];
    if (!source.alpha) return pixel;
    if (isOpaque(source, x, y)) {
        if (!source.mask) return pixel;
        return (pixel & kColorBits) | (((source.mask[index] >> 8) & 0xFF) << 24);
    }

    // The row above first (straight up, then its left and right), overruled by the pixel below;
    // then the diagonals below, then the sides.
    long nx = 0, ny = 0;
    bool found = false;
    auto take = [&](long cx, long cy) {
        if (found || !isOpaque(source, cx, cy)) return;
        nx = cx;
        ny = cy;
        found = true;
    };
    take(x, y - 1);
    take(x - 1, y - 1);
    take(x + 1, y - 1);
    if (isOpaque(source, x, y + 1)) {
        nx = x;
        ny = y + 1;
        found = true;
    }
    take(x - 1, y + 1);
    take(x + 1, y + 1);
    take(x - 1, y);
    take(x + 1, y);
    if (!found) return pixel & kColorBits;
    return source.pixels[ny * source.width + nx] & kColorBits;
}

void ZTexturePixels::prepareRect(const Source& source, long x1, long y1, long x2, long y2,
                                 uint32_t* buffer, long bufferWidth, long bufferHeight, long destX,
                                 long destY) {
    if (!source.pixels || !buffer || source.width <= 0 || source.height <= 0) return;
    // The part of the rectangle inside the picture, then inside the buffer.
    long left = std::max(x1, 0L), top = std::max(y1, 0L);
    long right = std::min(x2, source.width), bottom = std::min(y2, source.height);
    long offsetX = destX - x1, offsetY = destY - y1;
    left = std::max(left, -offsetX);
    top = std::max(top, -offsetY);
    right = std::min(right, bufferWidth - offsetX);
    bottom = std::min(bottom, bufferHeight - offsetY);
    if (right <= left) return;
    // Pixels on the picture's border have neighbours missing and go one by one; the inner
    // ones of a row go in one pass that needs no bounds checks.
    const long innerLeft = std::max(left, 1L);
    const long innerRight = std::max(std::min(right, source.width - 1), innerLeft);
    const bool key = source.colorKeyEnabled;
    for (long y = top; y < bottom; y++) {
        uint32_t* row = buffer + (y + offsetY) * bufferWidth + offsetX;
        const uint32_t* from = source.pixels + y * source.width;
        if (!source.alpha) {
            memcpy(row + left, from + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
            continue;
        }
        if (y == 0 || y == source.height - 1) {
            for (long x = left; x < right; x++) row[x] = preparePixel(source, x, y);
            continue;
        }
        for (long x = left; x < innerLeft; x++) row[x] = preparePixel(source, x, y);
        if (!source.mask && !key)
            prepareInner<false, false>(source, y, innerLeft, innerRight, row);
        else if (!source.mask)
            prepareInner<false, true>(source, y, innerLeft, innerRight, row);
        else if (!key)
            prepareInner<true, false>(source, y, innerLeft, innerRight, row);
        else
            prepareInner<true, true>(source, y, innerLeft, innerRight, row);
        for (long x = innerRight; x < right; x++) row[x] = preparePixel(source, x, y);
    }
}

bool ZTexturePixels::needsPreparing(const Source& source) {
    return source.alpha;
}
