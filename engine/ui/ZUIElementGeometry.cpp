// The element tree: geometry setters and tweens, footprints, spatial buckets and collisions.
#include "ZUIElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_map>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZInput.h"
#include "ZMath.h"
#include "ZScript.h"
#include "ZUIElementWalk.h"
#include "ZWindow.h"

using namespace zuitree;

namespace {

// Cell coordinates beyond this no longer convert exactly to integers.
constexpr double kLargestCell = 9.0e15;
// The limit rounds down to this float and no float lies between them: a float cell is under
// the limit exactly when it is at most this, a test that needs no conversion to double.
constexpr float kLargestFloatCell = static_cast<float>(kLargestCell);
// Compilation stops here if the conversion to float had rounded up, since a float equal to
// kLargestFloatCell could then lie above the exact-integer limit and the test in cellOf would let
// it through.
static_assert(kLargestFloatCell < kLargestCell, "the limit must round down");

// The inequalities are strict, so rectangles that only share an edge do not overlap: a {0,0,10,10}
// and b {10,0,20,10} fail on 10 < 10. Any NaN coordinate makes a comparison false, so such a
// rectangle overlaps nothing.
bool overlaps(const ZRectangle& a, const ZRectangle& b) {
    return b.x1 < a.x2 && b.y1 < a.y2 && a.x1 < b.x2 && a.y1 < b.y2;
}

// collide uses this to skip rectangles with an infinite or NaN corner, which could name no cell.
bool isFiniteRect(const ZRectangle& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// Enlarges r in place to the bounding box of r and by. updateFootprint uses it to widen each
// ancestor's tree rectangle.
void growRect(ZRectangle& r, const ZRectangle& by) {
    r.x1 = std::min(r.x1, by.x1);
    r.y1 = std::min(r.y1, by.y1);
    r.x2 = std::max(r.x2, by.x2);
    r.y2 = std::max(r.y2, by.y2);
}

// The cell of a coordinate at a cell size, false when it is too large to be an integer.
// The cell sizes are powers of two, so multiplying by the reciprocal divides exactly.
bool cellOf(float v, float size, int64_t& cell) {
    // For v = 130 and size 64, c is 2.03125 and the cell is 2. Because the cast truncates toward
    // zero, every v from -63 to 63 lands in cell 0.
    float c = v * (1.0f / size);
    // The test is negated so that NaN also fails it: NaN <= x is false. Infinities fail because
    // they exceed the limit.
    if (!(std::fabs(c) <= kLargestFloatCell)) return false;
    cell = static_cast<int64_t>(c);  // truncates toward zero
    return true;
}

bool isIdentity(const ZMatrix& m) {
    static const ZMatrix identity;
    return std::memcmp(m.m, identity.m, sizeof(m.m)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geometry setters and tweens

void ZUIElement::markDirty() {
    // Both flags are raised because the next footprint pass must rebuild this element's local
    // matrix and revisit its subtree. The global flag asks for the moused-over element to be found
    // again, since the element's place on screen may have moved.
    m_subtreeDirty = m_matrixDirty = true;
    g_bRefreshMousedOverElem = true;
    markPending();
}

void ZUIElement::markPending() {
    m_pending = true;
    // The walk stops at the first ancestor that is already pending. It relies on that ancestor's
    // own ancestors being pending as well, which keeps repeated calls short.
    for (ZUIElement* a = m_parent; a && !a->m_pending; a = a->m_parent) a->m_pending = true;
}

void ZUIElement::setPosition(float x, float y) {
    // An unchanged value returns without marking anything. NaN never compares equal, so setting
    // NaN always marks the element dirty.
    if (x == m_x && y == m_y) return;
    m_x = x;
    m_y = y;
    markDirty();
}

void ZUIElement::setPositionOffset(float x, float y) {
    if (x == m_offsetX && y == m_offsetY) return;
    m_offsetX = x;
    m_offsetY = y;
    markDirty();
}

void ZUIElement::setSize(float width, float height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    markDirty();
    // The mapped shape of the last footprint is of the old size until the next footprint.
    if (m_elemScrShapeStale) mapElemShape();
    // The shape mapped on the line above used the old local rectangle. Only after that is the
    // local rectangle replaced with one of the new size.
    m_elemBounds.setRect(0, 0, width, height);
    // A normalized center follows the size: with a fraction of 0.5 and a width of 200, m_centerX
    // becomes 100.
    if (m_centerNormalized) {
        m_centerX = m_normCenterX * width;
        m_centerY = m_normCenterY * height;
    }
    // An anchor that was never set stays in the middle: for a size of 200 by 50 it becomes (100,
    // 25). An anchor set in absolute units is left alone.
    if (!m_anchorSet) {
        m_anchorX = 0.5f * width;
        m_anchorY = 0.5f * height;
    } else if (m_anchorNormalized) {
        m_anchorX = m_normAnchorX * width;
        m_anchorY = m_normAnchorY * height;
    }
    // The parent is told only after all of this element's fields hold the new size.
    if (m_parent) m_parent->handleChildUpdate();
}

void ZUIElement::setCenter(float x, float y) {
    // Switching from a normalized center to an absolute one always goes through. It also clears
    // m_centerNormalized, so later setSize calls stop rescaling the center.
    if (!m_centerNormalized && x == m_centerX && y == m_centerY) return;
    m_centerX = x;
    m_centerY = y;
    m_centerNormalized = false;
    markDirty();
}

void ZUIElement::setNormalizedCenter(float nx, float ny) {
    if (m_centerNormalized && nx == m_normCenterX && ny == m_normCenterY) return;
    m_normCenterX = nx;
    m_normCenterY = ny;
    // The fractions are kept so that setSize can recompute the center. The absolute value is
    // filled in now from the current size.
    m_centerX = nx * m_width;
    m_centerY = ny * m_height;
    m_centerNormalized = true;
    markDirty();
}

void ZUIElement::setAnchor(float x, float y) {
    // After this call m_anchorSet is true and not normalized, so setSize no longer moves the
    // anchor.
    if (m_anchorSet && !m_anchorNormalized && x == m_anchorX && y == m_anchorY) return;
    m_anchorX = x;
    m_anchorY = y;
    m_anchorSet = true;
    m_anchorNormalized = false;
    markDirty();
}

void ZUIElement::setNormalizedAnchor(float nx, float ny) {
    if (m_anchorSet && m_anchorNormalized && nx == m_normAnchorX && ny == m_normAnchorY) return;
    m_normAnchorX = nx;
    m_normAnchorY = ny;
    m_anchorX = nx * m_width;
    m_anchorY = ny * m_height;
    m_anchorSet = m_anchorNormalized = true;
    markDirty();
}

void ZUIElement::setBlend(float blend) {
    // The blend is clamped to [0,1]: 1.5 becomes 1 and -0.2 becomes 0. NaN becomes 0, because
    // std::max returns its first argument when the comparison is false.
    blend = std::min(1.0f, std::max(0.0f, blend));
    if (blend != m_blend) markPending();
    // The footprint passes skip elements whose absolute blend is 0, so one that becomes visible
    // may hold a stale footprint and is marked dirty. One that fades out only needs the
    // moused-over element found again. The comparisons use the old m_blend, which is why it is
    // stored last.
    if (m_blend <= 0 && blend > 0) {
        markDirty();
    } else if (m_blend > 0 && blend <= 0) {
        g_bRefreshMousedOverElem = true;
    }
    m_blend = blend;
}

void ZUIElement::setVisibility(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    markDirty();
}

void ZUIElement::setDispatchInputIfInvisible(bool dispatch) {
    // The flag takes part in deciding whether footprints are kept for an invisible element, so
    // changing it marks the element dirty.
    if (dispatch == m_dispatchIfInvisible) return;
    m_dispatchIfInvisible = dispatch;
    markDirty();
}

void ZUIElement::setScale(float scale) {
    if (scale == m_scaleX && scale == m_scaleY) return;
    m_scaleX = m_scaleY = scale;
    markDirty();
}

void ZUIElement::setScaleXY(float sx, float sy) {
    if (sx == m_scaleX && sy == m_scaleY) return;
    m_scaleX = sx;
    m_scaleY = sy;
    markDirty();
}

void ZUIElement::setScaleToDimensions(float width, float height) {
    // A width of 100 and a target of 250 give a scale of 2.5. A zero or negative size gives a
    // scale of 0 instead of dividing by it.
    setScaleXY(m_width > 0 ? width / m_width : 0, m_height > 0 ? height / m_height : 0);
}

void ZUIElement::setScaleToMaxDimension(float dimension) {
    // The longer side is fitted: a 200 by 100 element with a dimension of 50 gets a scale of 0.25.
    // A square element uses its height.
    if (m_width <= 0 || m_height <= 0)
        setScale(0);
    else if (m_width > m_height)
        setScale(dimension / m_width);
    else
        setScale(dimension / m_height);
}

void ZUIElement::setZAngle(float angle) {
    if (angle == m_angle) return;
    m_angle = angle;
    markDirty();
}

void ZUIElement::setShear(float sx, float sy) {
    if (sx == m_shearX && sy == m_shearY) return;
    m_shearX = sx;
    m_shearY = sy;
    markDirty();
}

void ZUIElement::setMatrix(const ZMatrix& m) {
    // The matrix and its identity flag are always stored. The element is marked dirty only if the
    // bytes differ.
    bool same = std::memcmp(m.m, m_userMatrix.m, sizeof(m.m)) == 0;
    m_userMatrix = m;
    m_userMatrixIdentity = isIdentity(m);
    if (!same) markDirty();
}

void ZUIElement::freeze(bool frozen) {
    // The element is marked only on a real toggle. m_frozen is assigned afterwards, so a repeated
    // call changes nothing else. The footprint passes return early at a frozen element.
    if (frozen != m_frozen) {
        m_subtreeDirty = m_matrixDirty = true;
        markPending();
        structureChanged();
    }
    m_frozen = frozen;
}

// These index m_tweens, one counter per animated scalar.
enum {
    kTweenX,
    kTweenY,
    kTweenBlend,
    kTweenScaleX,
    kTweenScaleY,
    kTweenAngle,
    kTweenShearX,
    kTweenShearY
};
// These are the bits of m_animating, one per group. X and Y of a group share one bit.
enum : uint64_t {
    kAnimPosition = 1,
    kAnimBlend = 2,
    kAnimScale = 4,
    kAnimAngle = 8,
    kAnimShear = 16,
};

void ZUIElement::animatePosition(float fromX, float fromY, float toX, float toY, double holdOff,
                                 double duration, ZCounterFunction fn) {
    // Both axes share kAnimPosition, so runTweens keeps the group running until both counters have
    // completed.
    m_tweens[kTweenX].startCounter(fromX, toX, holdOff, duration, fn);
    m_tweens[kTweenY].startCounter(fromY, toY, holdOff, duration, fn);
    m_animating |= kAnimPosition;
    wakeMoves();
}

void ZUIElement::animatePositionTo(float toX, float toY, double holdOff, double duration,
                                   ZCounterFunction fn) {
    // The start is the element's current position. Retargeting a running animation therefore
    // continues from where the element stands now.
    animatePosition(m_x, m_y, toX, toY, holdOff, duration, fn);
}

void ZUIElement::animateBlend(float from, float to, double holdOff, double duration,
                              ZCounterFunction fn) {
    m_tweens[kTweenBlend].startCounter(from, to, holdOff, duration, fn);
    m_animating |= kAnimBlend;
    wakeMoves();
}

void ZUIElement::animateBlendTo(float to, double holdOff, double duration, ZCounterFunction fn) {
    animateBlend(m_blend, to, holdOff, duration, fn);
}

void ZUIElement::animateScale(float from, float to, double holdOff, double duration,
                              ZCounterFunction fn) {
    // The same start value is given to both axes, so the scale stays uniform throughout.
    animateScaleXY(from, from, to, to, holdOff, duration, fn);
}

void ZUIElement::animateScaleTo(float to, double holdOff, double duration, ZCounterFunction fn) {
    animateScaleXY(m_scaleX, m_scaleY, to, to, holdOff, duration, fn);
}

void ZUIElement::animateScaleXY(float fromX, float fromY, float toX, float toY, double holdOff,
                                double duration, ZCounterFunction fn) {
    m_tweens[kTweenScaleX].startCounter(fromX, toX, holdOff, duration, fn);
    m_tweens[kTweenScaleY].startCounter(fromY, toY, holdOff, duration, fn);
    m_animating |= kAnimScale;
    wakeMoves();
}

void ZUIElement::animateScaleXYTo(float toX, float toY, double holdOff, double duration,
                                  ZCounterFunction fn) {
    animateScaleXY(m_scaleX, m_scaleY, toX, toY, holdOff, duration, fn);
}

void ZUIElement::animateZAngle(float from, float to, double holdOff, double duration,
                               ZCounterFunction fn) {
    m_tweens[kTweenAngle].startCounter(from, to, holdOff, duration, fn);
    m_animating |= kAnimAngle;
    wakeMoves();
}

void ZUIElement::animateZAngleTo(float to, double holdOff, double duration, ZCounterFunction fn) {
    animateZAngle(m_angle, to, holdOff, duration, fn);
}

void ZUIElement::animateShear(float fromX, float fromY, float toX, float toY, double holdOff,
                              double duration, ZCounterFunction fn) {
    m_tweens[kTweenShearX].startCounter(fromX, toX, holdOff, duration, fn);
    m_tweens[kTweenShearY].startCounter(fromY, toY, holdOff, duration, fn);
    m_animating |= kAnimShear;
    wakeMoves();
}

void ZUIElement::animateShearTo(float toX, float toY, double holdOff, double duration,
                                ZCounterFunction fn) {
    animateShear(m_shearX, m_shearY, toX, toY, holdOff, duration, fn);
}

void ZUIElement::runTweens() {
    // The starting mask is kept so that the done notification fires only in the call that clears
    // the last bit.
    uint64_t before = m_animating;
    // Without a window dt is 0, and no counter advances.
    double dt = g_lpZWindow ? g_lpZWindow->getFrameTime() : 0;
    // Every counter is moved, including those of groups that are not animating.
    for (ZCounter& tween : m_tweens) tween.move(dt);
    // Each setter may run a subclass's code that deletes the element.
    if (m_animating & kAnimPosition) {
        setPosition(m_tweens[kTweenX].getCurrentValue(), m_tweens[kTweenY].getCurrentValue());
        if (isDestroyed(this)) return;
        // A group's bit is cleared only after its final value has been applied. The end value is
        // therefore always set in the same frame that the group finishes.
        if (m_tweens[kTweenX].isCompleted() && m_tweens[kTweenY].isCompleted())
            m_animating &= ~kAnimPosition;
    }
    if (m_animating & kAnimBlend) {
        setBlend(m_tweens[kTweenBlend].getCurrentValue());
        if (isDestroyed(this)) return;
        if (m_tweens[kTweenBlend].isCompleted()) m_animating &= ~kAnimBlend;
    }
    if (m_animating & kAnimScale) {
        setScaleXY(m_tweens[kTweenScaleX].getCurrentValue(),
                   m_tweens[kTweenScaleY].getCurrentValue());
        if (isDestroyed(this)) return;
        if (m_tweens[kTweenScaleX].isCompleted() && m_tweens[kTweenScaleY].isCompleted())
            m_animating &= ~kAnimScale;
    }
    if (m_animating & kAnimAngle) {
        setZAngle(m_tweens[kTweenAngle].getCurrentValue());
        if (isDestroyed(this)) return;
        if (m_tweens[kTweenAngle].isCompleted()) m_animating &= ~kAnimAngle;
    }
    if (m_animating & kAnimShear) {
        setShear(m_tweens[kTweenShearX].getCurrentValue(),
                 m_tweens[kTweenShearY].getCurrentValue());
        if (isDestroyed(this)) return;
        if (m_tweens[kTweenShearX].isCompleted() && m_tweens[kTweenShearY].isCompleted())
            m_animating &= ~kAnimShear;
    }
    // onDoneAnimating runs before the message. The element may be destroyed in between, which is
    // why it is checked again.
    if (before != 0 && m_animating == 0) {
        g_bRefreshMousedOverElem = true;
        onDoneAnimating();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgDoneAnimating, 0, 0, 0, 0, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Footprints

void ZUIElement::buildLocalMatrix() {
    // The pivot is the sum of anchor and center, in element coordinates.
    float pivotX = m_anchorX + m_centerX, pivotY = m_anchorY + m_centerY;
    // Y enters with its sign flipped, and pivotY likewise below, so the matrix works with y
    // opposite to the element's coordinates.
    float tx = m_x + pivotX - m_offsetX, ty = -(m_y + pivotY - m_offsetY);
    // The flag records that the local matrix is a pure translation. updateFootprint reads it to
    // pick the cheaper product.
    m_localTranslationOnly = m_scaleX == 1 && m_scaleY == 1 && m_angle == 0 && m_shearX == 0 &&
                             m_shearY == 0 && m_userMatrixIdentity;
    if (m_localTranslationOnly) {
        // The two translations of the pivot, summed as applyTranslation2d sums them.
        static const ZMatrix identity;
        m_localMatrix = identity;
        // The pivot cancels out of the translation. For x = 10, y = 20, an anchor of (50, 25),
        // center 0 and offset 0, tx is 60 and ty is -45. This gives m[12] = 10 and m[13] = -20.
        m_localMatrix.m[12] = -pivotX + tx;
        m_localMatrix.m[13] = pivotY + ty;
    } else {
        // The pieces are composed in a fixed order: the translation, then scale, rotation and
        // shear when they are not neutral, and finally the inverse pivot translation. Rotation,
        // scale and shear therefore act about the pivot.
        ZMatrix local = ZMatrix::applyTranslation2d(tx, ty, m_userMatrix);
        if (m_scaleX != 1 || m_scaleY != 1)
            local = ZMatrix::applyScaling2d(m_scaleX, m_scaleY, local);
        if (m_angle != 0)
            local =
                ZMatrix::applyRotationZ(static_cast<float>(m_angle * ZMath::kPi / 180.0), local);
        if (m_shearX != 0 || m_shearY != 0)
            local = ZMatrix::applyShear2d(m_shearX, m_shearY, local);
        m_localMatrix = ZMatrix::applyTranslation2d(-pivotX, pivotY, local);
    }
}

void ZUIElement::updateFootprint(const ZMatrix* parentAbs) {
    // Every setter of what the local matrix is made of marks the matrix dirty: without the mark
    // only the parent's matrix changed, and the local one stands.
    if (m_matrixDirty) buildLocalMatrix();
    bool translationOnly = m_localTranslationOnly;
    // With the user's bounds in place the element's own shape is not placed again: what it
    // keeps is the last placing, by the matrix about to be replaced.
    if (m_userBounds && m_elemScrShapeStale) mapElemShape();

    if (m_parent) {
        // Callers walking the tree pass the parent's matrix directly. Otherwise the parent's
        // stored matrix is read.
        const ZMatrix& base = parentAbs ? *parentAbs : m_parent->m_absMatrix;
        // A parent's offset shifts all of its children. The shift is applied to the parent's
        // matrix, with y negated as in buildLocalMatrix.
        if (m_parent->m_offsetX != 0 || m_parent->m_offsetY != 0) {
            ZMatrix shifted =
                ZMatrix::applyTranslation2d(m_parent->m_offsetX, -m_parent->m_offsetY, base);
            m_absMatrix = m_localMatrix * shifted;
        } else {
            // multiplyTranslation is used only when the local matrix is a pure translation.
            m_absMatrix = translationOnly ? ZMatrix::multiplyTranslation(m_localMatrix, base)
                                          : m_localMatrix * base;
        }
    } else {
        m_absMatrix = m_localMatrix;
    }
    m_matrixDirty = false;
    // The inverse is not rebuilt here. toLocal rebuilds it on first use after this point.
    m_inverseDirty = true;
    // The children's absolute matrices were made from the old one: a child read later must not
    // find its parent clean and keep its own. The new stamp tells them so.
    m_matrixStamp = ++g_nMatrixStamp;
    // This records which version of the parent's matrix the new absolute matrix was built from.
    m_parentMatrixStamp = m_parent ? m_parent->m_matrixStamp : 0;

    // The rectangle stays in registers: read back from the fields it would come in halves that
    // the store buffer cannot forward.
    ZRectangle box = m_absRect;
    if (!m_userBounds) {
        // The element's own shape is its rectangle. Only collisions read the mapped shape, so it
        // is mapped when one asks (hitBounds), from the same corners as this box.
        ZVector2 corners[4];
        ZPrimitive::mapRect({0, 0, m_width, m_height}, m_absMatrix, corners);
        box = ZPrimitive::boxOf(corners, 4);
        m_elemScrShapeStale = true;
    } else if (m_userBounds->getType() == ZPrimitiveInfinity) {
        // An infinite shape takes the root's rectangle. Without a root, the previous rectangle is
        // kept.
        if (g_lpRootElem) box = g_lpRootElem->m_absRect;
    } else {
        m_userBounds->transform(m_absMatrix);
        box = m_userBounds->getScrShape().getBoundingBox();
    }
    // The tree rectangle restarts from the element's own box. Each ancestor's tree rectangle is
    // only widened here, never shrunk.
    m_absRect = box;
    m_treeRect = box;
    for (ZUIElement* a = m_parent; a; a = a->m_parent) growRect(a->m_treeRect, box);

    if (m_elementSpaceClipping) {
        // Only two corners of the clip are mapped. Under rotation or shear, the screen clip is the
        // box spanned by these two points, not the mapped shape.
        ZVector2 a = mapPoint(m_absMatrix, m_elemClip[0], m_elemClip[1]);
        ZVector2 b = mapPoint(m_absMatrix, m_elemClip[2], m_elemClip[3]);
        m_screenClip[0] = a.x;
        m_screenClip[1] = a.y;
        m_screenClip[2] = b.x;
        m_screenClip[3] = b.y;
    }
    placeInBucket(bucketForRect(box));
}

long ZUIElement::bucketForRect(const ZRectangle& r) {
    // Cells of the first level; a coordinate that names one there names one on every level, and
    // one that is not finite names none.
    int64_t x1, y1, x2, y2;
    // The right and bottom edges are taken minus 1. A rectangle from 0 to 64 therefore stays in
    // cell 0 instead of reaching into cell 1.
    if (!cellOf(r.x1, 64, x1) || !cellOf(r.y1, 64, y1) || !cellOf(r.x2 - 1, 64, x2) ||
        !cellOf(r.y2 - 1, 64, y2))
        return kOverflowBucket;
    // The OR of all four cells is negative exactly when any cell is negative, so this branch
    // handles only cells that are all 0 or more.
    if ((x1 | y1 | x2 | y2) >= 0) {
        // Halving a cell that is not negative drops its lowest bit: the cells meet at the level
        // above the highest bit in which they differ, found without a branch per level.
        uint64_t differ = static_cast<uint64_t>((x1 ^ x2) | (y1 ^ y2));
        // Example: cells x1 = 1 and x2 = 2 give differ = 3, so the level is 2. There both cells
        // shift to 0, while at level 1 they would still be 0 and 1.
        int level = differ ? 64 - __builtin_clzll(differ) : 0;
        // Five levels exist, with grids of 32, 16, 8, 4 and 2 cells per side and cell sizes of 64
        // to 1024. Rectangles that meet at no level go to the overflow bucket.
        if (level >= 5) return kOverflowBucket;
        int64_t mask = (int64_t(1) << (5 - level)) - 1;
        // Cells wrap modulo the grid width, so far-apart regions share buckets. A level-2 cell (9,
        // 1) lands at offset[2] + 8 + 1.
        return g_nBucketOffset[level] + (((y1 >> level) & mask) << (5 - level)) +
               ((x1 >> level) & mask);
    }
    for (long level = 0; level < 5; level++) {
        if (x1 == x2 && y1 == y2) {
            int64_t mask = (int64_t(1) << (5 - level)) - 1;
            // Masking a negative cell wraps it in two's complement: -1 & 31 is 31.
            return g_nBucketOffset[level] + ((y1 & mask) << (5 - level)) + (x1 & mask);
        }
        // Truncating a truncated quotient by 2 gives the quotient by the doubled size, truncated.
        x1 /= 2;
        y1 /= 2;
        x2 /= 2;
        y2 /= 2;
    }
    return kOverflowBucket;
}

void ZUIElement::unlinkFromBucket() {
    // If the element has no neighbour, the bucket's head or tail is cleared only when it is this
    // element. An element that is in no list leaves the bucket untouched.
    if (m_prevInBucket)
        m_prevInBucket->m_nextInBucket = m_nextInBucket;
    else if (g_lpFirstInSpatialHash[m_bucket] == this)
        g_lpFirstInSpatialHash[m_bucket] = m_nextInBucket;
    if (m_nextInBucket)
        m_nextInBucket->m_prevInBucket = m_prevInBucket;
    else if (g_lpLastInSpatialHash[m_bucket] == this)
        g_lpLastInSpatialHash[m_bucket] = m_prevInBucket;
    m_prevInBucket = m_nextInBucket = nullptr;
}

void ZUIElement::placeInBucket(long bucket) {
    // Staying in the same bucket keeps the element's place in the list.
    if (bucket == m_bucket) return;
    unlinkFromBucket();
    m_bucket = bucket;
    // The element is appended at the bucket's tail.
    m_prevInBucket = g_lpLastInSpatialHash[bucket];
    m_nextInBucket = nullptr;
    if (m_prevInBucket)
        m_prevInBucket->m_nextInBucket = this;
    else
        g_lpFirstInSpatialHash[bucket] = this;
    g_lpLastInSpatialHash[bucket] = this;
}

void ZUIElement::copyUpdateFootprintSubTree(bool changed, float parentBlend,
                                            const ZMatrix* parentAbs, bool footprints) {
    // A frozen element returns before it is linked, so neither it nor its subtree appears in the
    // parent's snapshot list.
    if (m_frozen) return;
    m_snapFirst = m_snapLast = nullptr;
    m_snapParent = m_parent;
    m_snapPrev = nullptr;
    m_snapNext = nullptr;
    if (m_parent) {
        // Each child is pushed onto the front of its parent's list. The last child in m_children
        // therefore becomes m_snapFirst.
        m_snapNext = m_parent->m_snapFirst;
        if (m_snapNext)
            m_snapNext->m_snapPrev = this;
        else
            m_parent->m_snapLast = this;
        m_parent->m_snapFirst = this;
    }
    bool childChanged = false;
    // With footprints false only the snapshot links are rebuilt. Blends, matrices and pending
    // marks stay as they were.
    if (footprints) {
        m_absBlend = parentBlend * m_blend;
        if (m_subtreeDirty || changed) {
            // An element that is fully faded, hidden without input dispatch, or empty and not a
            // container keeps its dirty mark. Its children are not told to change, and it stays
            // pending.
            if (m_absBlend > 0 && (m_visible || m_dispatchIfInvisible) &&
                ((m_width > 0 && m_height > 0) || m_container)) {
                // The footprint is recomputed only if an ancestor's changed or the element's own
                // matrix is stale.
                if (changed || matrixStale()) updateFootprint(parentAbs);
                m_subtreeDirty = false;
                childChanged = true;
            }
        }
    }
    bool pending = false;
    // Unlike updateFootprintSubTree, every child is visited, because the snapshot links of all of
    // them must be rebuilt.
    for (ZUIElement* child : m_children) {
        child->copyUpdateFootprintSubTree(childChanged, m_absBlend, &m_absMatrix, footprints);
        pending = pending || child->m_pending;
    }
    if (footprints) m_pending = m_subtreeDirty || pending;
}

void ZUIElement::updateFootprintSubTree(bool changed, float parentBlend, const ZMatrix* parentAbs,
                                        bool skipFrozen) {
    if (skipFrozen && m_frozen) return;
    float absBlend = parentBlend * m_blend;
    // A changed absolute blend must reach every child, even those with no marks.
    bool blendChanged = absBlend != m_absBlend;
    m_absBlend = absBlend;
    bool childChanged = false;
    if (m_subtreeDirty || changed) {
        if (m_absBlend > 0 && (m_visible || m_dispatchIfInvisible) &&
            ((m_width > 0 && m_height > 0) || m_container)) {
            // Elements that fail the test above keep their dirty mark and get no footprint, just
            // as in copyUpdateFootprintSubTree.
            if (changed || matrixStale()) updateFootprint(parentAbs);
            m_subtreeDirty = false;
            childChanged = true;
        }
    }
    // Subtrees without marks, whose blends and matrices stand, have nothing to update.
    bool pending = false;
    for (ZUIElement* child : m_children) {
        if (childChanged || blendChanged || child->m_pending)
            child->updateFootprintSubTree(childChanged, m_absBlend, &m_absMatrix, skipFrozen);
        pending = pending || child->m_pending;
    }
    // The pending mark stays set while this element or any child still has work, so the next pass
    // descends here again.
    m_pending = m_subtreeDirty || pending;
}

void ZUIElement::mapElemShape() {
    // The shape is mapped with the current absolute matrix. Callers must therefore map it before
    // that matrix is replaced, as setSize and updateFootprint do.
    m_elemBounds.transform(m_absMatrix);
    m_elemScrShapeStale = false;
}

const ZUIBounds* ZUIElement::hitBounds() {
    // User bounds are mapped in updateFootprint itself, so they need no lazy step.
    if (m_userBounds) return m_userBounds;
    if (m_elemScrShapeStale) mapElemShape();
    return &m_elemBounds;
}

bool ZUIElement::updateFootprintAndParent() {
    // Ancestors are brought up to date first, root down, so each staleness check sees a current
    // parent. The cost grows with the depth of the tree.
    if (m_parent) m_parent->updateFootprintAndParent();
    // Unlike the tree passes, this ignores blend, visibility and size. It updates any stale
    // element. The result is true only if this element was recomputed.
    if (!matrixStale()) return false;
    updateFootprint(m_parent ? &m_parent->m_absMatrix : nullptr);
    return true;
}

const ZMatrix& ZUIElement::getAbsMatrix() {
    updateFootprintAndParent();
    return m_absMatrix;
}

const ZMatrix& ZUIElement::getLocalMatrix() {
    updateFootprintAndParent();
    return m_localMatrix;
}

const ZRectangle& ZUIElement::getAbsBoundingRect() {
    updateFootprintAndParent();
    return m_absRect;
}

const ZRectangle& ZUIElement::getAbsTreeBoundingRect() {
    updateFootprintAndParent();
    return m_treeRect;
}

void ZUIElement::getAbsPosition(float x, float y, float& outX, float& outY) {
    updateFootprintAndParent();
    ZVector2 p = mapPoint(m_absMatrix, x, y);
    outX = p.x;
    outY = p.y;
}

void ZUIElement::toLocal(float x, float y, float& lx, float& ly) {
    // toLocal does not bring the matrix up to date. It inverts the absolute matrix as it stands
    // and caches the inverse until updateFootprint marks it dirty.
    if (m_inverseDirty) {
        m_invAbsMatrix = m_absMatrix.inverse();
        m_inverseDirty = false;
    }
    ZVector2 p = mapPoint(m_invAbsMatrix, x, y);
    lx = p.x;
    ly = p.y;
}

// ---------------------------------------------------------------------------------------------
// Collisions

void ZUIElement::collide() {
    Hold hold;
    // The rectangle is copied once, so handlers that move this element do not change the cells
    // searched.
    const ZRectangle r = m_absRect;
    // A rectangle of no finite extent matches no cell; one wider than a grid visits each cell
    // of it once, as cells repeat over the plane.
    if (!isFiniteRect(r) || !(m_width > 0 && m_height > 0)) return;
    // The visitor returns false only when this element was destroyed, which ends the whole search.
    // The next element is taken before the handlers run.
    auto visit = [&](long bucket) -> bool {
        for (ZUIElement* o = g_lpFirstInSpatialHash[bucket]; o;) {
            ZUIElement* next = o->m_nextInBucket;
            if (o != this && o->m_absBlend > 0 && (o->m_visible || o->m_dispatchIfInvisible) &&
                overlaps(r, o->m_absRect) && hitBounds()->scrIntersects(o->hitBounds())) {
                onCollisionWith(o);
                if (isDestroyed(this)) return false;
                sendMessage(kZUIMsgCollision, 0, 0, 0, 0, nullptr, o);
                if (isDestroyed(this)) return false;
                // The handlers may have moved or deleted the rest of this bucket.
                if (next && isDestroyed(next)) return true;
            }
            o = next;
        }
        return true;
    };
    // An element sits in the bucket of the level where its cells meet, so every level must be
    // searched, and the overflow bucket last.
    for (long level = 0; level < 5; level++) {
        float size = static_cast<float>(64 << level);
        int64_t grid = int64_t(1) << (5 - level), mask = grid - 1;
        int64_t x1, y1, x2, y2;
        // Too far out to name a cell: the rectangle covers every cell of the grid.
        if (!cellOf(r.x1, size, x1) || !cellOf(r.x2, size, x2)) {
            x1 = 0;
            x2 = grid - 1;
        }
        if (!cellOf(r.y1, size, y1) || !cellOf(r.y2, size, y2)) {
            y1 = 0;
            y2 = grid - 1;
        }
        // The range is clamped to one grid width, so wrapped cells are not visited twice. At level
        // 4 the grid is 2 wide, and cells 0 to 5 become 0 to 1.
        x2 = std::min(x2, x1 + grid - 1);
        y2 = std::min(y2, y1 + grid - 1);
        for (int64_t cy = y1; cy <= y2; cy++)
            for (int64_t cx = x1; cx <= x2; cx++)
                if (!visit(g_nBucketOffset[level] + ((cy & mask) << (5 - level)) + (cx & mask)))
                    return;
    }
    visit(kOverflowBucket);
}

bool ZUIElement::collidesWithElement(ZUIElement* other) {
    // Both elements are updated before testing. Unlike collide, blend and visibility are not
    // checked here.
    if (!other) return false;
    updateFootprintAndParent();
    other->updateFootprintAndParent();
    if (!overlaps(m_absRect, other->m_absRect)) return false;
    return hitBounds()->scrIntersects(other->hitBounds());
}
