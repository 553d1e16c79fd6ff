/*
 * Draws an element from frames of cached graphics, grouped into named visuals that each play a
 * range of frames. A frame holds a source rectangle of a graphic, an optional hit mask and bounds,
 * and one of several layouts: plain, tiled, nine-slice stretched, custom quads, or drawn through a
 * mask graphic. The frame setters switch layouts by clearing the flags of the others. move
 * advances the current visual's frame on its timer and sends end and trigger messages. blit draws
 * the current frame, and an optional blend frame, in a normal pass and an additive over-brightness
 * pass. Template copies reproduce frames and visuals through the same setters and take their own
 * references on cached graphics.
 */
#include "ZUIImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZBatch.h"
#include "ZManagedGraphicList.h"
#include "ZUIImageFrames.h"
#include "ZWindow.h"

namespace {

// Colour, lightness and over-brightness are kept in 0..1, so 1.5 becomes 1 and -0.2 becomes 0.
float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// An alpha-channel op that compares below eTazelAlphaOpSameAsColor is replaced by it. Colour ops
// pass through unchanged.
eTazelAlphaOp alphaOpOf(eTazelAlphaOp op) {
    return op < eTazelAlphaOpSameAsColor ? eTazelAlphaOpSameAsColor : op;
}

// The copy is owned by the image and freed with delete[] in releaseLoaded. s must not be null;
// every caller checks it first.
char* copyName(const char* s) {
    size_t n = strlen(s);
    char* c = new char[n + 1];
    memcpy(c, s, n + 1);
    return c;
}

// This can be null, and every use checks it before loading or unloading.
ZManagedGraphicList* graphicCache() {
    return ZManagedGraphicList::getGameList();
}

}  // namespace

// ---- Construction ----

ZUIImage::ZUIImage(ZUIElement* parent) : ZUIElement(parent) {
    // The graphic cache fills images through it; the first image made registers it, once, as
    // images are made on loader threads too.
    static const bool registered =
        (ZManagedGraphicList::setImageFrames(ZUIImageFrames::shared()), true);
    (void)registered;
    // isImage recognises images by this class name.
    addClass("ZUIImage");
    setBlitMatrix(false);
}

ZUIImage::ZUIImage(ZUIElement* parent, float x, float y, const char* name, const char* visualName,
                   const char* file, long threshold, bool stencil)
    : ZUIImage(parent) {
    // A null or empty visual name becomes "default".
    if (!visualName || !visualName[0]) visualName = "default";
    // One frame, then no visuals, so addVisual puts the named visual in slot 0 rather than beside
    // the unnamed one that setFrameCount creates.
    setFrameCount(1);
    setVisualCount(0);
    addVisual(visualName);
    ZManagedGraphicList* cache = graphicCache();
    if (file && file[0] && cache) {
        ZGraphic* g = cache->loadGraphic(file, true, true, true, threshold, false, nullptr, false,
                                         nullptr, false);
        if (g) {
            cache->uploadGraphic(g, false);
            setSize(g->getWidth(), g->getHeight());
            setVisualSequence(visualName, 0, 0, 0.0, true, false, false);
            setVisualCurrentFrame(visualName, 0, -1, 0.0f);
            setCurrentVisual(visualName);
            // A negative threshold gives the frame no hit mask, so checkMask then accepts every
            // point the base hit test accepts.
            const unsigned char* mask = threshold >= 0 ? cache->getHitMaskByRef(g) : nullptr;
            // Passing -1 for the mask size makes setFrameGraphic take the graphic's own size.
            setFrameGraphic(0, g, 0, 0, g->getWidth(), g->getHeight(), mask, -1, -1);
            if (stencil) {
                // Thresholds of 2 and above are lowered by one, then scaled to 0..1. For example,
                // 128 gives 127/255, about 0.498.
                float t = static_cast<float>(cache->getAlphaThresholdByRef(g));
                if (t >= 2) t -= 1;
                setAsStencilMask(true, t / 255.0f, false);
            }
            // Set only after a successful load. It records that this image holds a cache
            // reference, which releaseLoaded gives back.
            m_loadedName = copyName(file);
        }
    }
    // Runs even when nothing loaded, so the named visual is current either way.
    setCurrentVisual(visualName);
    if (name && name[0]) setName(name);
    setPosition(x, y);
}

ZUIImage::ZUIImage(ZUIElement* parent, float x, float y, const char* name, const char* visualName,
                   long frameCount, const char* file, double frameDuration, bool forward, bool loop,
                   bool pingPong)
    : ZUIImage(parent) {
    ZManagedGraphicList* cache = graphicCache();
    if (file && file[0] && visualName && cache) {
        long n = cache->loadGraphicSequence(file, frameCount, true, true, -1, false, false, false);
        // Stored even when nothing loaded. releaseLoaded reads it only while m_loadedName is set,
        // and that happens only when n is positive.
        m_loadedSequenceCount = n;
        if (n > 0) {
            cache->uploadGraphicSequence(file, n, this, visualName, frameDuration, forward, loop,
                                         pingPong);
            // The element takes the size of frame 0's source rectangle.
            if (m_frameCount > 0)
                setSize(m_frames[0].x2 - m_frames[0].x1, m_frames[0].y2 - m_frames[0].y1);
            if (m_visualCount > 0) setCurrentVisual(visualName);
            m_loadedName = copyName(file);
        }
    }
    if (name && name[0]) setName(name);
    setPosition(x, y);
}

ZUIImage::~ZUIImage() {
    // The element's bounds are detached first, so it never points at bounds the loop is about to
    // delete.
    ZUIElement::setBounds(nullptr, true);
    // The loop covers every slot, not just the counted frames, because lowering the frame count
    // keeps the higher slots and their bounds. Bounds marked keepBounds belong to someone else.
    for (long i = 0; i < static_cast<long>(m_frames.size()); i++)
        if (!m_frames[i].keepBounds) delete m_frames[i].bounds;
    m_frames.clear();
    m_visuals.clear();
    releaseLoaded();
}

ZUIImage* ZUIImage::isImage(ZUIElement* e) {
    return e && e->isOfClass("ZUIImage") ? static_cast<ZUIImage*>(e) : nullptr;
}

// ---- Colour and blending ----

void ZUIImage::setColor(float r, float g, float b, float a) {
    // m_colorSet makes blitLayer apply the colour, and makes copyFromTemplate copy it.
    m_color[0] = clamp01(r);
    m_color[1] = clamp01(g);
    m_color[2] = clamp01(b);
    m_color[3] = clamp01(a);
    m_colorSet = true;
}

void ZUIImage::getColor(float* rgba) const {
    for (int i = 0; i < 4; i++) rgba[i] = m_color[i];
}

// Lightness multiplies the RGB colour in blitLayer, so it also marks the colour as set.
void ZUIImage::setLightness(float l) {
    m_lightness = clamp01(l);
    m_colorSet = true;
}

void ZUIImage::setOverBrightness(float o) {
    // Over-brightness does not mark the colour as set. Any value above 0 turns on the second,
    // additive pass in blit.
    m_overBrightness = clamp01(o);
}

void ZUIImage::setAlphaOp(eTazelAlphaOp src, eTazelAlphaOp dst, eTazelAlphaOp alphaSrc,
                          eTazelAlphaOp alphaDst) {
    m_ops[0] = src;
    m_ops[1] = dst;
    m_ops[2] = alphaOpOf(alphaSrc);
    m_ops[3] = alphaOpOf(alphaDst);
    // Once set, blitLayer applies these ops, and template copies take them.
    m_opsSet = true;
}

void ZUIImage::setAlphaMode(long mode) {
    static const int table[][2] = {{4, 1}, {4, 5}, {1, 5}, {0, 5}, {4, 1}, {0, 9}};
    int src = 4, dst = 5;
    // Modes 0 and 2 to 5 take their source and destination pair from the table. Mode 1, and any
    // value outside 0..5, keep the pair 4, 5. The same pair is used for the alpha channel.
    if (mode >= 0 && mode <= 5 && mode != 1) {
        src = table[mode][0];
        dst = table[mode][1];
    }
    auto s = static_cast<eTazelAlphaOp>(src), d = static_cast<eTazelAlphaOp>(dst);
    setAlphaOp(s, d, s, d);
}

void ZUIImage::setQuadSubdivisions(long n) {
    // Clamped to 0..5. With 0 the quad is drawn whole, and larger values cut it into sub-quads in
    // blitSubQuads.
    m_quadSubdivisions = std::max(0L, std::min(5L, n));
}

// ---- Frames ----

void ZUIImage::resetFrame(ZUIImageFrame& f) {
    // This does not delete bounds; callers detach or delete them first.
    f = ZUIImageFrame();
}

void ZUIImage::setFrameCount(long n) {
    // A negative count is ignored. The array only grows, so lowering the count keeps the higher
    // slots for a later, larger count.
    if (n < 0) return;
    if (n > static_cast<long>(m_frames.size())) m_frames.resize(n);
    for (long i = m_frameCount; i < n; i++) {
        // Slots below the array's size may hold a frame of an earlier, larger count; the
        // element must not keep bounds that go with it.
        ZUIBounds* old = m_frames[i].bounds;
        if (old && ZUIElement::getBounds() == old) ZUIElement::setBounds(nullptr, true);
        if (!m_frames[i].keepBounds) delete old;
        resetFrame(m_frames[i]);
    }
    m_frameCount = n;
    // The first frames given to an image with no visual get an unnamed visual 0 that spans them
    // all, starting at frame 0.
    if (n > 0 && m_visualCount == 0) {
        setVisualCount(1);
        ZUIImageVisual& v = m_visuals[0];
        v.firstFrame = 0;
        v.lastFrame = n - 1;
        v.currentFrame = 0;
        v.blendFrame = -1;
        v.blendWeight = 0;
    }
}

ZUIImageFrame* ZUIImage::frameAt(long frame) {
    // A negative index returns null, so every frame setter ignores it. A higher index grows the
    // count: setting frame 3 on a one-frame image makes four frames.
    if (frame < 0) return nullptr;
    if (frame >= m_frameCount) setFrameCount(frame + 1);
    return &m_frames[frame];
}

bool ZUIImage::getFrameData(long frame, ZUIImageFrame* out) const {
    // Copies the frame out, or returns false when the index is outside the counted frames.
    if (!out || frame < 0 || frame >= m_frameCount) return false;
    *out = m_frames[frame];
    return true;
}

void ZUIImage::setFrameGraphic(long frame, ZGraphic* g, float x1, float y1, float x2, float y2,
                               const unsigned char* hitMask, long maskWidth, long maskHeight) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->graphic = g;
    f->x1 = x1;
    f->y1 = y1;
    f->x2 = x2;
    f->y2 = y2;
    // The mask is not owned. Its width and height are needed to index its bits in checkMask.
    f->hitMask = hitMask;
    // A mask the size of its graphic keeps the size it has now: a graphic reloaded in place may
    // grow, and its old mask must not be read with the new picture's rows.
    if (hitMask && g && maskWidth < 0 && g->getWidth() > 0 && g->getHeight() > 0) {
        maskWidth = static_cast<long>(g->getWidth());
        maskHeight = static_cast<long>(g->getHeight());
    }
    f->hitMaskWidth = maskWidth;
    f->hitMaskHeight = maskHeight;
    // Unless the quads were customised, the source quad is the frame rectangle and the destination
    // quad is its size at the origin. The anchor is the rectangle's centre: for x from 10 to 50,
    // the anchor's x is 30.
    if (!f->customQuads) {
        float w = x2 - x1, h = y2 - y1;
        const float sq[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
        const float dq[8] = {0, 0, w, 0, w, h, 0, h};
        memcpy(f->srcQuad, sq, sizeof sq);
        memcpy(f->dstQuad, dq, sizeof dq);
        f->srcAnchor = {x1 + w / 2, y1 + h / 2};
        f->srcCenter = {0, 0};
    }
}

long ZUIImage::appendFrameGraphic(ZGraphic* g, float x1, float y1, float x2, float y2,
                                  const unsigned char* hitMask, long maskWidth, long maskHeight) {
    // The index is the current count, so frameAt grows the frames by one.
    long index = m_frameCount;
    setFrameGraphic(index, g, x1, y1, x2, y2, hitMask, maskWidth, maskHeight);
    return index;
}

void ZUIImage::setFrameOffset(long frame, const ZVector2& offset) {
    if (ZUIImageFrame* f = frameAt(frame)) f->offset = offset;
}

// Each layout setter that calls this turns off drawing through a mask graphic.
static void clearMask(ZUIImageFrame* f) {
    f->maskGraphic = nullptr;
    f->maskX1 = f->maskY1 = f->maskX2 = f->maskY2 = 0;
}

void ZUIImage::setFrameTiling(long frame, bool tile, bool fromFarCorner) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->tile = tile;
    f->tileFromFarCorner = fromFarCorner;
    // Tiling clears stretching and custom quads but keeps flipping.
    f->stretchX = f->stretchY = f->keepMiddleSize = f->customQuads = false;
    clearMask(f);
}

void ZUIImage::setFrameStretching(long frame, bool stretchX, float left, float right, bool stretchY,
                                  float top, float bottom, bool keepMiddleSize) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->stretchX = stretchX;
    f->stretchLeft = left;
    f->stretchRight = right;
    f->stretchY = stretchY;
    f->stretchTop = top;
    f->stretchBottom = bottom;
    f->keepMiddleSize = keepMiddleSize;
    // Unlike tiling, stretching also clears flipping, which copyTemplateFrames relies on when it
    // sets flipping afterwards.
    f->tile = f->tileFromFarCorner = f->flipX = f->flipY = f->customQuads = false;
    clearMask(f);
}

void ZUIImage::setFrameFlipping(long frame, bool flipX, bool flipY) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->flipX = flipX;
    f->flipY = flipY;
}

void ZUIImage::setFrameSrcCoord(long frame, float x1, float y1, float x2, float y2, float x3,
                                float y3, float x4, float y4) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    const float q[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    memcpy(f->srcQuad, q, sizeof q);
    // The destination quad follows the source quad, moved to the frame's origin, unless it was set
    // on its own. For example, with x1 = 10 and y1 = 20, the source corner (10, 20) becomes the
    // destination corner (0, 0).
    f->customQuads = f->customSrcQuad = true;
    if (!f->customDstQuad)
        for (int i = 0; i < 8; i += 2) {
            f->dstQuad[i] = q[i] - f->x1;
            f->dstQuad[i + 1] = q[i + 1] - f->y1;
        }
    f->tile = f->tileFromFarCorner = f->stretchX = f->stretchY = f->keepMiddleSize = false;
    clearMask(f);
}

void ZUIImage::setFrameDstQuad(long frame, float x1, float y1, float x2, float y2, float x3,
                               float y3, float x4, float y4) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    const float q[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    memcpy(f->dstQuad, q, sizeof q);
    f->customQuads = f->customDstQuad = true;
    // The mirror of setFrameSrcCoord: the source quad follows the destination quad, moved by the
    // frame's origin, unless it was set on its own.
    if (!f->customSrcQuad)
        for (int i = 0; i < 8; i += 2) {
            f->srcQuad[i] = q[i] + f->x1;
            f->srcQuad[i + 1] = q[i + 1] + f->y1;
        }
    clearMask(f);
}

void ZUIImage::setFrameSrcAnchor(long frame, float x, float y) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->srcAnchor = {x, y};
    // Any anchor, centre, scale or angle turns on the custom-quad path in blitLayer.
    // normalizedAnchor chooses which anchor drawQuad reads.
    f->customQuads = true;
    f->normalizedAnchor = false;
}

void ZUIImage::setNormalizedFrameSrcAnchor(long frame, float x, float y) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->normalizedSrcAnchor = {x, y};
    // The normalized anchor is a fraction of the graphic's size, which drawQuad multiplies out at
    // draw time.
    f->customQuads = f->normalizedAnchor = true;
}

void ZUIImage::setFrameSrcCenter(long frame, float x, float y) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->srcCenter = {x, y};
    // The centre is added to the anchor in drawQuad to give the pivot for scaling and rotation.
    f->customQuads = true;
    f->normalizedCenter = false;
}

void ZUIImage::setNormalizedFrameSrcCenter(long frame, float x, float y) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->normalizedSrcCenter = {x, y};
    f->customQuads = f->normalizedCenter = true;
}

// Scales the source quad about the pivot in drawQuad; 1 on both axes leaves it unscaled.
void ZUIImage::setFrameSrcScaleXY(long frame, float sx, float sy) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->srcScaleX = sx;
    f->srcScaleY = sy;
    f->customQuads = true;
}

// Rotates the source quad about the pivot, in degrees, which drawQuad converts to radians.
void ZUIImage::setFrameSrcZAngle(long frame, float degrees) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->srcZAngle = degrees;
    f->customQuads = true;
}

void ZUIImage::setFrameOpaqueRect(long frame, bool opaque, float x1, float y1, float x2, float y2) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    // The opaque rectangle is the part that blitOpaque draws and that blitTransparent draws
    // around, in the frame's source coordinates.
    f->opaque = opaque;
    f->opaqueX1 = x1;
    f->opaqueY1 = y1;
    f->opaqueX2 = x2;
    f->opaqueY2 = y2;
    clearMask(f);
}

void ZUIImage::setFrameMaskGraphic(long frame, ZGraphic* mask, float x1, float y1, float x2,
                                   float y2) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    f->maskGraphic = mask;
    f->maskX1 = x1;
    f->maskY1 = y1;
    f->maskX2 = x2;
    f->maskY2 = y2;
    f->tile = f->tileFromFarCorner = f->stretchX = f->stretchY = f->keepMiddleSize = false;
    // A mask graphic clears tiling, stretching and custom quads. It also means blitLayer never
    // batches this frame.
    f->customQuads = f->customSrcQuad = f->customDstQuad = false;
}

void ZUIImage::setFrameBounds(long frame, ZUIBounds* bounds, bool keep) {
    ZUIImageFrame* f = frameAt(frame);
    if (!f) return;
    // Giving the same pointer again neither detaches nor deletes it. A different one releases the
    // old bounds: they are detached from the element first, then deleted unless kept.
    if (f->bounds != bounds) {
        if (f->bounds && ZUIElement::getBounds() == f->bounds) ZUIElement::setBounds(nullptr, true);
        if (!f->keepBounds) delete f->bounds;
    }
    f->bounds = bounds;
    f->keepBounds = keep;
    const ZUIImageFrame* c = currentFrame();
    // The element takes the current frame's bounds, or frame 0's when no frame is current. Frame 0
    // exists because frameAt made at least one frame.
    ZUIElement::setBounds(c ? c->bounds : m_frames[0].bounds, true);
}

void ZUIImage::makeSingleVisual(long visualCount) {
    setFrameCount(1);
    // setFrameCount never lowers the count, so it is forced to 1 here. The higher slots are kept
    // as they are.
    m_frameCount = 1;
    setVisualCount(visualCount);
    if (visualCount > 0) initVisual(0);
    // This lands in the first unused slot, or a new one, so the caller clears the visual count
    // first to make it slot 0.
    addVisual("default");
    setVisualSequence("default", 0, 0, 0.0, true, false, false);
    setVisualCurrentFrame("default", 0, -1, 0.0f);
    setCurrentVisual("default");
}

void ZUIImage::setGraphic(ZGraphic* g, float x1, float y1, float x2, float y2,
                          const unsigned char* hitMask, long maskWidth, long maskHeight) {
    // The one slot is reset first, so "default" lands in it rather than in a second slot.
    m_visualCount = 0;
    makeSingleVisual(1);
    m_visualCount = 1;
    setFrameGraphic(0, g, x1, y1, x2, y2, hitMask, maskWidth, maskHeight);
}

void ZUIImage::setStretching(bool stretchX, float left, float right, bool stretchY, float top,
                             float bottom) {
    // With a visual count of 0, addVisual appends "default" as the only visual.
    m_visualCount = 0;
    makeSingleVisual(0);
    ZUIImageFrame& f = m_frames[0];
    f.stretchX = stretchX;
    f.stretchLeft = left;
    f.stretchRight = right;
    f.stretchY = stretchY;
    f.stretchTop = top;
    f.stretchBottom = bottom;
    f.keepMiddleSize = false;
    f.tile = f.tileFromFarCorner = f.flipX = f.flipY = f.customQuads = false;
    clearMask(&f);
}

ZUIBounds* ZUIImage::getBounds() {
    // At least one frame is made so that frame 0 exists. The bounds returned are frame 0's, not
    // the current frame's.
    if (m_frameCount == 0) setFrameCount(1);
    return m_frames[0].bounds;
}

void ZUIImage::setBounds(ZUIBounds* bounds, bool keep) {
    setFrameBounds(0, bounds, keep);
}

// ---- Visuals ----

ZUIImageVisual* ZUIImage::visualAt(long index) const {
    // Returns null for an index outside the counted visuals. The const_cast lets const getters and
    // setters share one lookup.
    if (index < 0 || index >= m_visualCount) return nullptr;
    return const_cast<ZUIImageVisual*>(&m_visuals[index]);
}

const ZUIImageFrame* ZUIImage::currentFrame() const {
    ZUIImageVisual* v = visualAt(m_currentVisual);
    // Null when there is no current visual, or when its frame is outside the counted frames.
    if (!v || v->currentFrame < 0 || v->currentFrame >= m_frameCount) return nullptr;
    return &m_frames[v->currentFrame];
}

void ZUIImage::setVisualCount(long n) {
    if (n < 0) return;
    if (n > static_cast<long>(m_visuals.size())) m_visuals.resize(n);
    // Like setFrameCount, this grows storage only and resets just the slots that newly come into
    // the count.
    for (long i = m_visualCount; i < n; i++) m_visuals[i] = ZUIImageVisual();
    m_visualCount = n;
}

void ZUIImage::initVisual(long index) {
    if (index >= 0 && index < m_visualCount) m_visuals[index] = ZUIImageVisual();
}

static void nameVisual(ZUIImageVisual& v, const char* name) {
    // Names too long for the field are cut to fit.
    strncpy(v.name, name ? name : "", sizeof v.name - 1);
    v.name[sizeof v.name - 1] = 0;
    v.used = true;
}

void ZUIImage::addVisual(const char* name) {
    // An unused slot is reused before the count grows. Names are not checked for duplicates, and
    // lookups find the first match.
    for (long i = 0; i < m_visualCount; i++)
        if (!m_visuals[i].used) {
            m_visuals[i] = ZUIImageVisual();
            nameVisual(m_visuals[i], name);
            return;
        }
    setVisualCount(m_visualCount + 1);
    nameVisual(m_visuals[m_visualCount - 1], name);
}

long ZUIImage::getVisualIndex(const char* name) const {
    // A null name means the current visual.
    if (!name) return m_currentVisual;
    char cut[100];
    // The name is cut to 99 characters before it is compared with each used visual.
    strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    for (long i = 0; i < m_visualCount; i++)
        if (m_visuals[i].used && strcmp(m_visuals[i].name, cut) == 0) return i;
    return -1;
}

long ZUIImage::getOrCreateVisualIndex(const char* name) {
    // A null name gives the current visual, with any value below -1 turned into -1.
    if (!name) return m_currentVisual < -1 ? -1 : m_currentVisual;
    long i = getVisualIndex(name);
    if (i >= 0) return i;
    for (i = 0; i < m_visualCount; i++)
        if (!m_visuals[i].used) {
            nameVisual(m_visuals[i], name);
            return i;
        }
    setVisualCount(m_visualCount + 1);
    nameVisual(m_visuals[m_visualCount - 1], name);
    return m_visualCount - 1;
}

// An unknown name creates an empty visual and makes it current.
void ZUIImage::setCurrentVisual(const char* name) {
    m_currentVisual = getOrCreateVisualIndex(name);
}

const char* ZUIImage::getCurrentVisual() const {
    ZUIImageVisual* v = visualAt(m_currentVisual);
    return v && v->used ? v->name : nullptr;
}

void ZUIImage::removeVisual(const char* name) {
    if (ZUIImageVisual* v = visualAt(getVisualIndex(name))) {
        // The slot stays in the count, and addVisual or getOrCreateVisualIndex can reuse it.
        v->used = false;
        v->name[0] = 0;
    }
}

void ZUIImage::setVisualSequence(const char* name, long first, long last, double frameDuration,
                                 bool forward, bool loop, bool pingPong) {
    ZUIImageVisual* v = visualAt(getOrCreateVisualIndex(name));
    if (!v) return;
    v->firstFrame = first;
    v->lastFrame = last;
    // The current frame is placed only if the visual has none yet: at the first frame going
    // forward, at the last going backward.
    if (v->currentFrame < 0) v->currentFrame = forward ? first : last;
    v->frameDuration = frameDuration;
    v->forward = forward;
    v->loop = loop;
    v->pingPong = pingPong;
    // Setting a sequence always stops the visual's animation.
    v->timeLeft = -1.0;
}

void ZUIImage::setVisualCurrentFrame(const char* name, long frame, long blendFrame,
                                     float blendWeight) {
    ZUIImageVisual* v = visualAt(getOrCreateVisualIndex(name));
    if (!v) return;
    // The frame is clamped into the sequence: with first 2 and last 5, frame 9 becomes 5. The
    // blend frame is not clamped.
    if (frame < v->firstFrame) frame = v->firstFrame;
    if (frame > v->lastFrame) frame = v->lastFrame;
    v->currentFrame = frame;
    v->blendFrame = blendFrame;
    v->blendWeight = blendWeight;
    // A running animation restarts its timer on the new frame.
    if (v->timeLeft >= 0) v->timeLeft = v->frameDuration;
}

void ZUIImage::setVisualTriggerFrame(const char* name, long frame) {
    ZUIImageVisual* v = visualAt(getOrCreateVisualIndex(name));
    if (!v) return;
    if (frame < v->firstFrame) frame = v->firstFrame;
    if (frame > v->lastFrame) frame = v->lastFrame;
    // Clamped like the current frame. move flags the trigger when playback steps onto it.
    v->triggerFrame = frame;
}

void ZUIImage::startVisualAnim(const char* name) {
    long i = getVisualIndex(name);
    ZUIImageVisual* v = visualAt(i);
    if (!v) return;
    // The visual becomes current even when it does not start. A running one keeps its timer, which
    // is not restarted.
    m_currentVisual = i;
    // A visual without a positive duration would never leave its frame: it is not started.
    if (v->timeLeft < 0 && v->frameDuration > 0) v->timeLeft = v->frameDuration;
}

void ZUIImage::stopVisualAnim(const char* name) {
    if (ZUIImageVisual* v = visualAt(getVisualIndex(name))) v->timeLeft = -1.0;
}

bool ZUIImage::isVisualAnimating(const char* name) const {
    ZUIImageVisual* v = visualAt(getVisualIndex(name));
    return v && v->timeLeft >= 0;
}

bool ZUIImage::isVisualTriggerFrameReached(const char* name) {
    ZUIImageVisual* v = visualAt(getVisualIndex(name));
    if (!v) return false;
    // Reading clears the flag, so each reach is reported once.
    bool reached = v->triggerReached;
    v->triggerReached = false;
    return reached;
}

long ZUIImage::getVisualCurrentFrame(const char* name) const {
    ZUIImageVisual* v = visualAt(getVisualIndex(name));
    // An unknown name gives 0, the same as a visual on frame 0.
    return v ? v->currentFrame : 0;
}

long ZUIImage::getVisualTriggerFrame(const char* name) const {
    ZUIImageVisual* v = visualAt(getVisualIndex(name));
    return v ? v->triggerFrame : 0;
}

bool ZUIImage::getVisualData(const char* name, ZUIImageVisual* out) const {
    ZUIImageVisual* v = visualAt(getVisualIndex(name));
    if (!v || !out) return false;
    *out = *v;
    return true;
}

// ---- Per-frame update ----

void ZUIImage::updateElementBounds() {
    // Each frame can carry its own bounds, and the element follows the current one.
    if (const ZUIImageFrame* f = currentFrame()) ZUIElement::setBounds(f->bounds, true);
}

void ZUIImage::move() {
    // A negative timeLeft means the visual is stopped. A missing window counts as no time passing.
    if (m_visualCount < 1) return;
    long index = m_currentVisual;
    ZUIImageVisual* v = visualAt(index);
    if (v && v->timeLeft >= 0) {
        ZWindow* w = getZWindow();
        v->timeLeft -= w ? w->getFrameTime() : 0.0;
        if (v->timeLeft <= 0) {
            if (v->frameDuration <= 0) {
                // Nothing would ever bring the time back above 0: stop on this frame.
                v->timeLeft = -1.0;
            } else {
                // One step however many durations passed, the remainder kept in one modulo.
                double t = std::fmod(v->timeLeft, v->frameDuration);
                v->timeLeft = t + v->frameDuration;
                // Rounding can leave fmod at minus the duration, which would make the sum 0. One
                // more duration keeps the timer above 0.
                if (v->timeLeft <= 0) v->timeLeft += v->frameDuration;
                long c = v->currentFrame;
                bool ended = false;
                // At the last frame: without looping the animation ends, with looping it goes back
                // to the first frame, and with ping-pong it turns round, if there is a frame to
                // turn to. A single-frame ping-pong stays where it is.
                if (v->forward) {
                    if (c < v->lastFrame)
                        v->currentFrame = c + 1;
                    else if (!v->loop)
                        ended = true;
                    else if (!v->pingPong)
                        v->currentFrame = v->firstFrame;
                    else if (v->firstFrame < c) {
                        v->forward = false;
                        v->currentFrame = c - 1;
                    }
                } else {
                    if (c > v->firstFrame)
                        v->currentFrame = c - 1;
                    else if (!v->loop)
                        ended = true;
                    else if (!v->pingPong)
                        v->currentFrame = v->lastFrame;
                    else if (c < v->lastFrame) {
                        v->forward = true;
                        v->currentFrame = c + 1;
                    }
                }
                if (ended) {
                    // Stopping before the hook lets the hook start this or another visual again.
                    // The index passed is the visual that ended.
                    v->timeLeft = -1.0;
                    onAnimEnded(index);
                    // The hook may have changed the visuals.
                    const char* n = getCurrentVisual();
                    sendMessage(kMsgAnimEnded, 0, 0, 0, 0, n ? n : "", nullptr);
                } else if (v->triggerFrame >= 0 && v->currentFrame != c &&
                           v->currentFrame == v->triggerFrame) {
                    v->triggerReached = true;
                    onFrameReached(index);
                    const char* n = getCurrentVisual();
                    sendMessage(kMsgFrameReached, 0, 0, 0, 0, n ? n : "", nullptr);
                }
            }
        }
    }
    // Bounds follow the current frame on every move, whether or not the visual is animating.
    if (m_frameCount > 0) updateElementBounds();
}

// ---- Hit test ----

bool ZUIImage::onHit(float x, float y) {
    // The mask can only narrow the base hit test, never widen it.
    return ZUIElement::onHit(x, y) && checkMask(x, y);
}

// Maps a coordinate of a nine-slice frame back to its source; a middle band of zero width has
// nothing to divide and maps to its left edge.
static float unstretch(float x, float size, float lo, float hi, float s1, float s2) {
    // For example, take a source from 0 to 30, a middle band from 10 to 20 and an element size of
    // 60. Then 55 maps to 25 in the right edge, 30 maps to 10 + 10 * 20 / 40 = 15 in the middle,
    // and 5 stays 5.
    if (x >= size - (s2 - hi)) return x - (size - (s2 - s1));
    if (x >= lo - s1) {
        float span = size - (s2 - hi) - (lo - s1);
        if (span <= 0) return lo - s1;
        return (hi - lo) * (x - (lo - s1)) / span + (lo - s1);
    }
    return x;
}

bool ZUIImage::checkMask(float x, float y) {
    const ZUIImageFrame* f = currentFrame();
    // With no graphic, an empty rectangle or no hit mask, every point counts as a hit.
    if (!f || !f->graphic || !(f->x2 > f->x1) || !(f->y2 > f->y1) || !f->hitMask) return true;
    // The point is in element coordinates. It is mirrored within the frame's size, then mapped
    // through any stretching, then moved into the graphic's coordinates.
    if (f->flipX) x = (f->x2 - f->x1) - x;
    if (f->flipY) y = (f->y2 - f->y1) - y;
    if (f->stretchX) x = unstretch(x, m_width, f->stretchLeft, f->stretchRight, f->x1, f->x2);
    if (f->stretchY) y = unstretch(y, m_height, f->stretchTop, f->stretchBottom, f->y1, f->y2);
    x += f->x1;
    y += f->y1;
    if (y < f->y1 || x < f->x1 || x >= f->x2 || y >= f->y2) return false;
    // A size of -1 falls back to the graphic's current size.
    long mw = f->hitMaskWidth >= 0 ? f->hitMaskWidth : static_cast<long>(f->graphic->getWidth());
    long mh = f->hitMaskHeight >= 0 ? f->hitMaskHeight : static_cast<long>(f->graphic->getHeight());
    long ix = static_cast<long>(x), iy = static_cast<long>(y);
    if (ix < 0 || iy < 0 || ix >= mw || iy >= mh) return false;
    // One bit per pixel, row by row, lowest bit first. With a width of 32, the pixel (10, 2) is
    // bit 74, which is bit 2 of byte 9.
    long i = mw * iy + ix;
    return (f->hitMask[i / 8] >> (i % 8)) & 1;
}

// ---- Template copy ----

void ZUIImage::copyTemplateFrames(ZUIImage* t) {
    // Graphic and hit-mask pointers are shared with the template; bounds are not copied.
    setFrameCount(t->m_frameCount);
    for (long i = 0; i < t->m_frameCount; i++) {
        const ZUIImageFrame& s = t->m_frames[i];
        ZUIImageFrame& d = m_frames[i];
        // The custom flags are cleared so that setFrameGraphic rebuilds the default quads before
        // the template's custom ones are laid on again.
        d.flipX = d.flipY = d.customQuads = d.customSrcQuad = d.customDstQuad = false;
        setFrameGraphic(i, s.graphic, s.x1, s.y1, s.x2, s.y2, s.hitMask, s.hitMaskWidth,
                        s.hitMaskHeight);
        // The setters run in an order that survives their own clearing. Opaque rectangle comes
        // before mask graphic, mask before custom quads, and flipping after stretching, which
        // clears it.
        if (s.tile)
            setFrameTiling(i, s.tile, s.tileFromFarCorner);
        else
            setFrameStretching(i, s.stretchX, s.stretchLeft, s.stretchRight, s.stretchY,
                               s.stretchTop, s.stretchBottom, s.keepMiddleSize);
        setFrameOpaqueRect(i, s.opaque, s.opaqueX1, s.opaqueY1, s.opaqueX2, s.opaqueY2);
        if (s.maskGraphic)
            setFrameMaskGraphic(i, s.maskGraphic, s.maskX1, s.maskY1, s.maskX2, s.maskY2);
        setFrameFlipping(i, s.flipX, s.flipY);
        if (s.customQuads) {
            const float* q = s.srcQuad;
            if (s.customSrcQuad)
                setFrameSrcCoord(i, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
            if (s.normalizedAnchor)
                setNormalizedFrameSrcAnchor(i, s.normalizedSrcAnchor.x, s.normalizedSrcAnchor.y);
            else
                setFrameSrcAnchor(i, s.srcAnchor.x, s.srcAnchor.y);
            if (s.normalizedCenter)
                setNormalizedFrameSrcCenter(i, s.normalizedSrcCenter.x, s.normalizedSrcCenter.y);
            else
                setFrameSrcCenter(i, s.srcCenter.x, s.srcCenter.y);
            setFrameSrcScaleXY(i, s.srcScaleX, s.srcScaleY);
            setFrameSrcZAngle(i, s.srcZAngle);
            const float* p = s.dstQuad;
            if (s.customDstQuad) setFrameDstQuad(i, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        }
    }
}

void ZUIImage::copyTemplateVisuals(ZUIImage* t) {
    for (long i = 0; i < t->m_visualCount; i++) {
        const ZUIImageVisual& s = t->m_visuals[i];
        if (!s.used) continue;
        addVisual(s.name);
        // The sequence is set before the current and trigger frames, because both are clamped to
        // its first and last frames.
        setVisualSequence(s.name, s.firstFrame, s.lastFrame, s.frameDuration, s.forward, s.loop,
                          s.pingPong);
        setVisualCurrentFrame(s.name, s.currentFrame, s.blendFrame, s.blendWeight);
        setVisualTriggerFrame(s.name, s.triggerFrame);
    }
    const char* current = t->getCurrentVisual();
    if (current) setCurrentVisual(current);
}

void ZUIImage::releaseLoaded() {
    if (!m_loadedName) return;
    // A nonzero sequence count means the reference was taken as a sequence, so it is given back
    // the same way. The name is freed even when there is no cache.
    if (ZManagedGraphicList* cache = graphicCache()) {
        if (m_loadedSequenceCount)
            cache->unloadGraphicSequence(m_loadedName, m_loadedSequenceCount);
        else
            cache->unloadGraphicByName(m_loadedName);
    }
    delete[] m_loadedName;
    m_loadedName = nullptr;
    m_loadedSequenceCount = 0;
}

// The copy shows the template's cached graphics: it holds references of its own, so either
// may be destroyed first.
void ZUIImage::takeTemplateReferences(ZUIImage* t) {
    // The image's own reference is dropped first. After that, it holds one only if the template's
    // graphics load again by name, and for a sequence only if the full count loads.
    releaseLoaded();
    ZManagedGraphicList* cache = graphicCache();
    if (!t->m_loadedName || !cache) return;
    if (t->m_loadedSequenceCount) {
        long n = cache->loadGraphicSequence(t->m_loadedName, t->m_loadedSequenceCount, true, true,
                                            -1, false, false, false);
        if (n != t->m_loadedSequenceCount) return;
        m_loadedSequenceCount = n;
    } else if (!cache->loadGraphic(t->m_loadedName, true, true, true, -1, false, nullptr, false,
                                   nullptr, false)) {
        return;
    }
    m_loadedName = copyName(t->m_loadedName);
}

void ZUIImage::copyFromTemplate(ZUIElement* tmpl) {
    // The flags are cleared first, so that only what the template set counts as set. The base
    // class copies its part last.
    m_colorSet = m_opsSet = false;
    ZUIImage* t = isImage(tmpl);
    if (t && t != this) {
        if (t->m_colorSet) {
            setColor(t->m_color[0], t->m_color[1], t->m_color[2], t->m_color[3]);
            setLightness(t->m_lightness);
        }
        if (t->m_opsSet) setAlphaOp(t->m_ops[0], t->m_ops[1], t->m_ops[2], t->m_ops[3]);
        copyTemplateFrames(t);
        copyTemplateVisuals(t);
        takeTemplateReferences(t);
    }
    ZUIElement::copyFromTemplate(tmpl);
}

// ---- Drawing ----

namespace {

// Which pieces of a nine-slice layout to draw.
constexpr int kAllPieces = 0x1ff;
// Bit 4 is the middle piece, the only one that blitOpaque draws for a stretched frame.
constexpr int kMiddlePiece = 1 << 4;

}  // namespace

// Draws through the batch when there is one, otherwise straight on the graphic, with the same
// arguments.
void ZUIImage::drawRect(ZGraphic* g, ZBatch* batch, ZMatrix* m, float sx1, float sy1, float sx2,
                        float sy2, float dx1, float dy1, float dx2, float dy2, float blend,
                        bool flipX, bool flipY) {
    if (batch)
        batch->blitAlphaRectMatrixF(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, m, 0, 1, 1, 0, 0, blend,
                                    flipX, flipY, 0, 0);
    else
        g->blitAlphaRectMatrixF(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, m, 0, 1, 1, 0, 0, blend,
                                flipX, flipY, 0, 0);
}

void ZUIImage::drawNineSlice(const ZUIImageFrame& f, ZGraphic* g, ZBatch* batch, ZMatrix* m,
                             float x2c, float y2c, float blend, int pieces) {
    float x1 = f.x1, y1 = f.y1;
    // On a stretched axis the layout fills the element; otherwise it keeps the clipped source
    // size.
    float ew = f.stretchX ? m_width : x2c - x1;
    float eh = f.stretchY ? m_height : y2c - y1;
    float sL = x1, sR = x2c, sT = y1, sB = y2c;
    if (f.stretchX) {
        // The stretch lines are clamped into the source rectangle, and the right one is kept at or
        // after the left one.
        sL = std::max(x1, std::min(x2c, f.stretchLeft));
        sR = std::max(sL, std::max(x1, std::min(x2c, f.stretchRight)));
    }
    if (f.stretchY) {
        sT = std::max(y1, std::min(y2c, f.stretchTop));
        sB = std::max(sT, std::max(y1, std::min(y2c, f.stretchBottom)));
    }
    float dL, dT, dR, dB;
    // The corners keep their source size, and the middle takes what is left. For example, with a
    // source from 0 to 30, lines at 10 and 20 and a width of 60, the pieces map 0–10 to 0–10,
    // 10–20 to 10–50, and 20–30 to 50–60.
    if (!f.keepMiddleSize) {
        dL = sL - x1;
        dT = sT - y1;
        dR = (sR < x2c && x2c - sR < ew) ? ew - (x2c - sR) : ew;
        dB = (sB < y2c && y2c - sB < eh) ? eh - (y2c - sB) : eh;
    } else {
        // With keepMiddleSize, the middle keeps its source size. Its start is placed from
        // getCenterX plus half the element minus half the middle, floored and not below 0, and its
        // far edge is capped at the element size.
        dL = std::max(0.0f, std::floor(getCenterX() + m_width / 2 - (sR - sL) / 2));
        dT = std::max(0.0f, std::floor(getCenterY() + m_height / 2 - (sB - sT) / 2));
        dR = std::min(ew, dL + (sR - sL));
        dB = std::min(eh, dT + (sB - sT));
    }
    struct Piece {
        bool drawn;
        float s[4], d[4];
    };
    // An edge piece with zero source width or height is skipped. The middle piece is always a
    // candidate.
    const Piece table[9] = {
        {y1 < sT && x1 < sL, {x1, y1, sL, sT}, {0, 0, dL, dT}},
        {y1 < sT, {sL, y1, sR, sT}, {dL, 0, dR, dT}},
        {y1 < sT && sR < x2c, {sR, y1, x2c, sT}, {dR, 0, ew, dT}},
        {x1 < sL, {x1, sT, sL, sB}, {0, dT, dL, dB}},
        {true, {sL, sT, sR, sB}, {dL, dT, dR, dB}},
        {sR < x2c, {sR, sT, x2c, sB}, {dR, dT, ew, dB}},
        {sB < y2c && x1 < sL, {x1, sB, sL, y2c}, {0, dB, dL, eh}},
        {sB < y2c, {sL, sB, sR, y2c}, {dL, dB, dR, eh}},
        {sB < y2c && sR < x2c, {sR, sB, x2c, y2c}, {dR, dB, ew, eh}},
    };
    for (int i = 0; i < 9; i++) {
        const Piece& p = table[i];
        if (!p.drawn || !(pieces & (1 << i))) continue;
        drawRect(g, batch, m, p.s[0], p.s[1], p.s[2], p.s[3], p.d[0], p.d[1], p.d[2], p.d[3], blend,
                 false, false);
    }
}

void ZUIImage::drawTiles(const ZUIImageFrame& f, ZGraphic* g, ZBatch* batch, ZMatrix* m,
                         float blend) {
    float sw = f.x2 - f.x1, sh = f.y2 - f.y1;
    // A source with no area draws nothing, which also keeps the loops below from never ending.
    if (!(sw > 0) || !(sh > 0)) return;
    if (!f.tileFromFarCorner) {
        // Tiles run from the top-left, and the last column and row are cut to the space left. With
        // a 32-wide source and a width of 80, the tiles are 32, 32 and 16 wide. When flipped, the
        // source runs backwards from its far edge.
        for (float y = 0; y < m_height;) {
            float h = std::min(sh, m_height - y);
            for (float x = 0; x < m_width;) {
                float w = std::min(sw, m_width - x);
                float sx1 = f.x1, sx2 = f.x1 + w, sy1 = f.y1, sy2 = f.y1 + h;
                if (f.flipX) sx1 = f.x2, sx2 = f.x2 - w;
                if (f.flipY) sy1 = f.y2, sy2 = f.y2 - h;
                drawRect(g, batch, m, sx1, sy1, sx2, sy2, x, y, x + w, y + h, blend, false, false);
                x += w;
            }
            y += h;
        }
        return;
    }
    // Tiles run from the bottom-right instead, so the cut pieces fall on the top and left and take
    // the far end of the source. With a width of 80, the tiles cover 48–80, 16–48, and 0–16 from
    // source 16–32.
    float bottom = m_height;
    for (float h = std::min(sh, m_height); h > 0;) {
        float top = bottom - h;
        float right = m_width;
        for (float w = std::min(sw, m_width); w > 0;) {
            float left = right - w;
            float sx1 = f.x2 - w, sx2 = f.x2, sy1 = f.y2 - h, sy2 = f.y2;
            if (f.flipX) sx1 = f.x1 + w, sx2 = f.x1;
            if (f.flipY) sy1 = f.y1 + h, sy2 = f.y1;
            drawRect(g, batch, m, sx1, sy1, sx2, sy2, left, top, right, bottom, blend, false,
                     false);
            right = left;
            w = std::min(sw, right);
        }
        bottom = top;
        h = std::min(sh, top);
    }
}

void ZUIImage::drawQuad(const ZUIImageFrame& f, ZGraphic* g, ZBatch* batch, const ZMatrix& m,
                        float blend) {
    float gw = g->getWidth(), gh = g->getHeight();
    // A normalized anchor or centre is a fraction of the graphic's size: (0.5, 0.5) on a 64 by 32
    // graphic gives (32, 16). The pivot is the anchor plus the centre.
    ZVector2 anchor = f.normalizedAnchor
                          ? ZVector2{f.normalizedSrcAnchor.x * gw, f.normalizedSrcAnchor.y * gh}
                          : f.srcAnchor;
    ZVector2 centre = f.normalizedCenter
                          ? ZVector2{f.normalizedSrcCenter.x * gw, f.normalizedSrcCenter.y * gh}
                          : f.srcCenter;
    float px = anchor.x + centre.x, py = anchor.y + centre.y;
    ZMatrix s, t;
    // The source quad is moved so the pivot is at the origin, scaled and rotated, then moved back.
    s.translation(-px, -py, 0);
    if (f.srcScaleX != 1 || f.srcScaleY != 1) s = s * t.scaling(f.srcScaleX, f.srcScaleY, 1);
    if (f.srcZAngle != 0) s = s * t.rotationZ(f.srcZAngle * static_cast<float>(M_PI) / 180.0f);
    s = s * t.translation(px, py, 0);
    float src[8], dst[8];
    for (int i = 0; i < 8; i += 2) {
        float sx = f.srcQuad[i], sy = f.srcQuad[i + 1];
        // Flipping mirrors each source corner within the frame rectangle.
        if (f.flipX) sx = f.x2 - (sx - f.x1);
        if (f.flipY) sy = f.y2 - (sy - f.y1);
        ZVector3 p = s.transform(ZVector3{sx, sy, 0});
        src[i] = p.x;
        src[i + 1] = p.y;
        // The destination goes through the element's y-up matrix, so y is negated on the way in
        // and on the way out.
        ZVector3 d = m.transform(ZVector3{f.dstQuad[i], -f.dstQuad[i + 1], 0});
        dst[i] = d.x;
        dst[i + 1] = -d.y;
    }
    if (m_quadSubdivisions == 0) {
        if (batch)
            batch->blitArbitraryQuad(src[0], src[1], src[2], src[3], src[4], src[5], src[6], src[7],
                                     dst[0], dst[1], dst[2], dst[3], dst[4], dst[5], dst[6], dst[7],
                                     blend);
        else
            g->blitArbitraryQuad(src[0], src[1], src[2], src[3], src[4], src[5], src[6], src[7],
                                 dst[0], dst[1], dst[2], dst[3], dst[4], dst[5], dst[6], dst[7],
                                 blend);
        return;
    }
    // The subdivision count becomes the recursion limit, one less than it.
    blitSubQuads(g, batch, src, dst, blend, 0, m_quadSubdivisions - 1);
}

void ZUIImage::blitSubQuads(ZGraphic* g, ZBatch* batch, const float* src, const float* dst,
                            float blend, long depth, long limit) {
    // Corners 0..3, edge midpoints 4..7 (after corners 0, 1, 2, 3), centre 8.
    auto split = [](const float* q, float* p) {
        for (int i = 0; i < 8; i++) p[i] = q[i];
        for (int e = 0; e < 4; e++) {
            int a = e * 2, b = ((e + 1) % 4) * 2;
            // Edge e runs from corner e to corner e + 1, so point 4 is the middle of corners 0 and
            // 1, and point 7 the middle of corners 3 and 0.
            p[8 + e * 2] = (q[a] + q[b]) / 2;
            p[9 + e * 2] = (q[a + 1] + q[b + 1]) / 2;
        }
        p[16] = (q[0] + q[2] + q[4] + q[6]) / 4;
        p[17] = (q[1] + q[3] + q[5] + q[7]) / 4;
    };
    float sp[18], dp[18];
    split(src, sp);
    // The source and destination are split alike, so each sub-quad maps its own piece of the
    // picture.
    split(dst, dp);
    // Each sub-quad keeps the corner order: top-left, top-right, bottom-right, bottom-left.
    static const int quads[4][4] = {{0, 4, 8, 7}, {4, 1, 5, 8}, {8, 5, 2, 6}, {7, 8, 6, 3}};
    for (const auto& q : quads) {
        float s[8], d[8];
        for (int k = 0; k < 4; k++) {
            s[k * 2] = sp[q[k] * 2];
            s[k * 2 + 1] = sp[q[k] * 2 + 1];
            d[k * 2] = dp[q[k] * 2];
            d[k * 2 + 1] = dp[q[k] * 2 + 1];
        }
        // For example, with 3 subdivisions the limit is 2: depth 0 recurses, depth 1 draws, giving
        // 4 × 4 = 16 quads.
        if (depth + 1 < limit) {
            blitSubQuads(g, batch, s, d, blend, depth + 1, limit);
        } else if (batch) {
            batch->blitArbitraryQuad(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], d[0], d[1],
                                     d[2], d[3], d[4], d[5], d[6], d[7], blend);
        } else {
            g->blitArbitraryQuad(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], d[0], d[1], d[2],
                                 d[3], d[4], d[5], d[6], d[7], blend);
        }
    }
}

static bool drawable(const ZUIImageFrame& f) {
    // A frame is drawn only with a graphic and a source rectangle of positive width and height.
    return f.graphic && f.x2 > f.x1 && f.y2 > f.y1;
}

// part: 0 the whole frame, 1 its opaque part only, 2 all but its opaque part.
void ZUIImage::blitLayer(long pass, long layer, float blend, bool opaquePart,
                         bool transparentPart) {
    // Callers have already checked the current frame, so the current visual exists here. Layer 0
    // is the current frame, and layer 1 is the blend frame.
    ZUIImageVisual* v = visualAt(m_currentVisual);
    long index = layer == 0 ? v->currentFrame : v->blendFrame;
    const ZUIImageFrame& f = m_frames[index];
    ZGraphic* g = f.graphic;
    ZMatrix m = getAbsMatrix();
    ZMatrix t;
    // The frame's offset is applied before the element's matrix, and the global destination offset
    // after it, both with y negated for the y-up matrices.
    if (f.offset.x != 0 || f.offset.y != 0) m = t.translation(f.offset.x, -f.offset.y, 0) * m;
    if (m_globalDstOffset.x != 0 || m_globalDstOffset.y != 0)
        m = m * t.translation(m_globalDstOffset.x, -m_globalDstOffset.y, 0);

    // Spliced graphics and frames with a mask graphic are drawn directly rather than through the
    // batch.
    bool batched = !g->isSpliced() && !f.maskGraphic;
    float weight = layer == 1 ? v->blendWeight : 1.0f;
    float a;
    // The alpha worked out here decides only whether the layer is drawn at all. For example, with
    // colour alpha 0.8, blend 0.5 and a blend weight of 0.25, layer 1 gets 0.1. Pass 1 scales it
    // by the over-brightness.
    if (batched)
        a = layer == 0 ? (m_colorSet ? m_color[3] * blend : 1.0f) : m_color[3] * weight * blend;
    else
        a = (layer == 0 && pass == 0 && !m_colorSet) ? 1.0f : m_color[3] * blend * weight;
    if (pass == 1) a *= m_overBrightness;
    if (a <= 0) return;

    // The over-brightness pass adds colour with the ops source alpha and one, while keeping the
    // image's own alpha ops.
    const eTazelAlphaOp additive[4] = {eTazelAlphaOpSrcAlpha, eTazelAlphaOpOne, m_ops[2], m_ops[3]};
    const eTazelAlphaOp* ops = pass == 0 ? m_ops : additive;
    bool setColour = pass == 1 || m_colorSet || layer == 1;
    float k = pass == 0 ? 1.0f : m_overBrightness;
    // RGB is darkened by lightness. Alpha carries the pass factor and the blend weight but not
    // blend, which reaches the blit calls directly.
    float colour[4] = {m_color[0] * m_lightness, m_color[1] * m_lightness, m_color[2] * m_lightness,
                       k * m_color[3] * weight};

    ZBatch* batch = nullptr;
    bool opsChanged = false;
    eTazelAlphaOp savedOps[4];
    float savedColour[4];
    if (batched) {
        batch = getBatch();
        setBatchedTextureExt(g, ops[0], ops[1], ops[2], ops[3], m_opsSet,
                             pass == 1 || m_colorSet || layer == 1);
        if (setColour) g->setBlitColor(colour[0], colour[1], colour[2], colour[3]);
    } else {
        // A direct draw ends any batched texture and resets the world matrix, because each blit
        // below is given the matrix itself. The graphic's ops and colour are saved, to be restored
        // after the draw, because template copies show the same cached graphics.
        setBatchedTexture(nullptr, eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha, false,
                          false);
        ZMatrix identity;
        if (getZWindow()) getZWindow()->setWorldMatrix(&identity);
        if (m_opsSet || (pass == 1 && m_overBrightness > 0)) {
            savedOps[0] = g->getSrcAlphaOp();
            savedOps[1] = g->getDstAlphaOp();
            savedOps[2] = g->getAlphaSrcAlphaOp();
            savedOps[3] = g->getAlphaDstAlphaOp();
            g->setAlphaOp(ops[0], ops[1], ops[2], ops[3]);
            opsChanged = true;
        }
        if (setColour) {
            g->getBlitColor(savedColour);
            g->setBlitColor(colour[0], colour[1], colour[2], colour[3]);
        }
    }

    // Without stretching, a frame larger than the element is cut to the element's size: a
    // rectangle from 0 to 100 on an element 60 wide ends at 60.
    float x2c = (!f.stretchX && f.x2 - f.x1 > m_width) ? f.x1 + m_width : f.x2;
    float y2c = (!f.stretchY && f.y2 - f.y1 > m_height) ? f.y1 + m_height : f.y2;

    if (opaquePart) {
        // For a stretched frame, only the middle piece counts as opaque. Otherwise the opaque
        // rectangle, clipped, is placed relative to the frame's origin and mirrored within the
        // clipped size when flipped; min and max keep the corners in order.
        if (f.stretchX || f.stretchY) {
            drawNineSlice(f, g, batch, &m, x2c, y2c, blend, kMiddlePiece);
        } else {
            float ox1 = f.opaqueX1, oy1 = f.opaqueY1;
            float ox2 = std::min(f.opaqueX2, x2c), oy2 = std::min(f.opaqueY2, y2c);
            float dx1 = ox1 - f.x1, dx2 = ox2 - f.x1, dy1 = oy1 - f.y1, dy2 = oy2 - f.y1;
            if (f.flipX) dx1 = (x2c - f.x1) - dx1, dx2 = (x2c - f.x1) - dx2;
            if (f.flipY) dy1 = (y2c - f.y1) - dy1, dy2 = (y2c - f.y1) - dy2;
            if (ox2 > ox1 && oy2 > oy1)
                drawRect(g, batch, &m, ox1, oy1, ox2, oy2, std::min(dx1, dx2), std::min(dy1, dy2),
                         std::max(dx1, dx2), std::max(dy1, dy2), blend, f.flipX, f.flipY);
        }
    } else if (transparentPart) {
        if (f.stretchX || f.stretchY) {
            drawNineSlice(f, g, batch, &m, x2c, y2c, blend, kAllPieces & ~kMiddlePiece);
        } else {
            float ox2 = std::min(f.opaqueX2, f.x2), oy2 = std::min(f.opaqueY2, f.y2);
            // Four bands around the opaque rectangle: the top and bottom span the full width, and
            // the left and right span the opaque rows. Any band of zero size is skipped.
            const float bands[4][4] = {{f.x1, f.y1, f.x2, f.opaqueY1},
                                       {f.x1, f.opaqueY1, f.opaqueX1, oy2},
                                       {ox2, f.opaqueY1, f.x2, oy2},
                                       {f.x1, oy2, f.x2, f.y2}};
            float w = x2c - f.x1, h = y2c - f.y1;
            for (const auto& b : bands) {
                if (!(b[2] > b[0]) || !(b[3] > b[1])) continue;
                float dx1 = b[0] - f.x1, dy1 = b[1] - f.y1;
                // A band that reaches the frame's far edge ends at the clipped size, matching the
                // whole-frame draw.
                float dx2 = b[2] == f.x2 ? w : b[2] - f.x1;
                float dy2 = b[3] == f.y2 ? h : b[3] - f.y1;
                // When flipped, the band is mirrored within the clipped size, and the swap puts
                // its corners back in order.
                if (f.flipX) std::swap(dx1 = w - dx1, dx2 = w - dx2);
                if (f.flipY) std::swap(dy1 = h - dy1, dy2 = h - dy2);
                drawRect(g, batch, &m, b[0], b[1], b[2], b[3], dx1, dy1, dx2, dy2, blend, f.flipX,
                         f.flipY);
            }
        }
    } else if (f.stretchX || f.stretchY) {
        drawNineSlice(f, g, batch, &m, x2c, y2c, blend, kAllPieces);
    } else if (f.customQuads) {
        drawQuad(f, g, batch, m, blend);
    } else if (f.tile) {
        drawTiles(f, g, batch, &m, blend);
    } else if (f.maskGraphic && !batched) {
        // The masked blit takes its placement from the world matrix, which is set to identity
        // again afterwards.
        if (ZWindow* w = getZWindow()) w->setWorldMatrix(&m);
        g->blitAlphaRectMaskedF(f.x1, f.y1, f.x2, f.y2, f.maskGraphic, f.maskX1, f.maskY1, f.maskX2,
                                f.maskY2, 0, 0, x2c - f.x1, y2c - f.y1, f.flipX, f.flipY);
        ZMatrix identity;
        if (ZWindow* w = getZWindow()) w->setWorldMatrix(&identity);
    } else {
        drawRect(g, batch, &m, f.x1, f.y1, x2c, y2c, 0, 0, x2c - f.x1, y2c - f.y1, blend, f.flipX,
                 f.flipY);
    }

    if (!batched) {
        // Only a direct draw restores the ops and colour it saved.
        if (opsChanged) g->setAlphaOp(savedOps[0], savedOps[1], savedOps[2], savedOps[3]);
        if (setColour)
            g->setBlitColor(savedColour[0], savedColour[1], savedColour[2], savedColour[3]);
    }
}

void ZUIImage::blit(float blend, ZMatrix*) {
    const ZUIImageFrame* f = m_visualCount > 0 ? currentFrame() : nullptr;
    if (!f || !drawable(*f)) return;
    ZUIImageVisual* v = visualAt(m_currentVisual);
    // The blend frame is drawn over the current frame when it is a counted frame with a graphic
    // and a positive weight.
    bool blendLayer = v->blendFrame >= 0 && v->blendWeight > 0 && v->blendFrame < m_frameCount &&
                      m_frames[v->blendFrame].graphic;
    for (long pass = 0; pass < 2; pass++) {
        // The over-brightness pass adds nothing while it is 0.
        if (pass == 1 && m_overBrightness <= 0) break;
        // Each pass draws the current frame and then the blend frame. The element's absolute
        // matrix, read in blitLayer, places both.
        blitLayer(pass, 0, blend, false, false);
        if (blendLayer && drawable(m_frames[v->blendFrame]))
            blitLayer(pass, 1, blend, false, false);
    }
}

bool ZUIImage::hasOpaqueParts() {
    const ZUIImageFrame* f = m_visualCount > 0 ? currentFrame() : nullptr;
    if (!f) return false;
    ZUIImageVisual* v = visualAt(m_currentVisual);
    // Returns false whenever anything behind could show through: a blend frame, colour alpha below
    // 1, over-brightness, or a quad or tiled layout.
    if (v->blendFrame >= 0 || m_color[3] < 1.0f || m_overBrightness > 0) return false;
    if (!drawable(*f) || !f->opaque || f->customQuads || f->tile) return false;
    // On a stretched axis, an opaque rectangle that lies strictly between the two stretch lines
    // also gives false.
    if (f->stretchX && f->opaqueX1 > f->stretchLeft && f->stretchRight > f->opaqueX2) return false;
    if (f->stretchY && f->opaqueY1 > f->stretchTop && f->stretchBottom > f->opaqueY2) return false;
    return true;
}

void ZUIImage::blitOpaque(float blend, ZMatrix*) {
    const ZUIImageFrame* f = m_visualCount > 0 ? currentFrame() : nullptr;
    // These checks repeat those of hasOpaqueParts for the frame itself. Only the normal pass of
    // the current frame is drawn, limited to its opaque part.
    if (!f || !drawable(*f) || !f->opaque || f->customQuads || f->tile) return;
    blitLayer(0, 0, blend, true, false);
}

void ZUIImage::blitTransparent(float blend, ZMatrix*) {
    const ZUIImageFrame* f = m_visualCount > 0 ? currentFrame() : nullptr;
    if (!f || !drawable(*f) || !f->opaque || f->customQuads || f->tile) return;
    // Draws everything but the opaque part, in both passes, so that together with blitOpaque the
    // whole frame is covered.
    for (long pass = 0; pass < 2; pass++) {
        if (pass == 1 && m_overBrightness <= 0) break;
        blitLayer(pass, 0, blend, false, true);
    }
}
