/*
 * Gives ZPrimitive, a single hit shape tagged by type, its setters, point and shape tests, mapping
 * and debug drawing. Each setter frees any polygon buffer before switching type, so through the
 * setters points is non-null only for a polygon. setPoly and transform reuse a buffer of the same
 * count through reservePoints. contains and intersects dispatch on type. transform writes the
 * mapped shape into another primitive by way of mapPoint and mapRect, and blit outlines the shape
 * with the element tree's shared box graphic and batch.
 */
#include "ZPrimitive.h"

#include <cmath>
#include <utility>

#include "ZBatch.h"
#include "ZCircle.h"
#include "ZGraphic.h"
#include "ZMatrix.h"
#include "ZPolygon.h"
#include "ZRing.h"
#include "ZUIElement.h"

namespace {

const float kCircleStep = 0.17453294f;
const float kFullTurn = 6.2831855f;

// Value types for the shape helpers, built from the primitive's own fields; polygonOf hands over
// the count and the points pointer.
ZCircle circleOf(const ZPrimitive& p) {
    return {p.circleX, p.circleY, p.circleRadius};
}

ZRing ringOf(const ZPrimitive& p) {
    return {p.ringX, p.ringY, p.ringOuterRadius, p.ringInnerRadius};
}

ZPolygon polygonOf(const ZPrimitive& p) {
    return {static_cast<long>(p.pointCount), p.points};
}

float distance(float x1, float y1, float x2, float y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// The matrices of the tree work with y pointing up. The tree's matrices are affine, where the
// division by w (1) changes nothing and is left out.
ZVector2 mapPoint(const ZMatrix& m, float x, float y) {
    // On the fast path a matrix that only translates by (5, 3) maps (1, 2) to (1 + 5, -(-2 + 3)) =
    // (6, -1): a move up in the tree's space is a move to smaller y here.
    if (m.m[3] == 0 && m.m[7] == 0 && m.m[15] == 1)
        return {x * m.m[0] + -y * m.m[4] + m.m[12], -(x * m.m[1] + -y * m.m[5] + m.m[13])};
    // Other matrices go through the full transform, with y flipped the same way on the way in and
    // out.
    ZVector2 out = m.transform2(ZVector2{x, -y});
    return {out.x, -out.y};
}

// Line segments round a circle, added to the open batch.
void circleLines(ZBatch* batch, float cx, float cy, float radius, float r, float g, float b,
                 float a) {
    // The last segment ends at the first step past kFullTurn, where cos and sin come back round,
    // so the outline closes even when the step does not divide the turn.
    for (float angle = 0; angle < kFullTurn; angle += kCircleStep) {
        float next = angle + kCircleStep;
        batch->drawLine(cx + radius * std::cos(angle), cy + radius * std::sin(angle),
                        cx + radius * std::cos(next), cy + radius * std::sin(next), r, g, b, a);
    }
}

}  // namespace

void ZPrimitive::freePoints() {
    delete[] points;
    points = nullptr;
    pointCount = 0;
}

// Negative counts act as zero, and a count of 0 leaves points null. A changed count frees first
// and allocates afresh, so the old points are gone; an equal count keeps buffer and contents,
// which every caller then overwrites.
void ZPrimitive::reservePoints(int64_t count) {
    if (count < 0) count = 0;
    if (points && pointCount == count) return;
    freePoints();
    if (count > 0) points = new ZVector2[count];
    pointCount = count;
}

void ZPrimitive::setRect(float x1, float y1, float x2, float y2) {
    freePoints();
    type = ZPrimitiveRect;
    rect = {x1, y1, x2, y2};
}

void ZPrimitive::setCircle(float x, float y, float radius) {
    freePoints();
    type = ZPrimitiveCircle;
    circleX = x;
    circleY = y;
    circleRadius = radius;
}

void ZPrimitive::setRing(float x, float y, float outerRadius, float innerRadius) {
    freePoints();
    type = ZPrimitiveRing;
    ringX = x;
    ringY = y;
    ringOuterRadius = outerRadius;
    ringInnerRadius = innerRadius;
}

void ZPrimitive::setInfinity() {
    freePoints();
    type = ZPrimitiveInfinity;
}

void ZPrimitive::setNone() {
    freePoints();
    type = ZPrimitiveNone;
}

void ZPrimitive::setPoly(int64_t count, const ZVector2* source) {
    if (type != ZPrimitivePoly) freePoints();
    type = ZPrimitivePoly;
    // A null source forces the count to 0, so the copy loop reads nothing.
    if (!source) count = 0;
    reservePoints(count);
    for (int64_t i = 0; i < pointCount; i++) points[i] = source[i];
}

bool ZPrimitive::contains(const ZVector2& p) const {
    switch (type) {
        case ZPrimitiveRect:
            // Half-open: the x1 and y1 edges are inside, x2 and y2 outside, so two rectangles
            // sharing an edge never both hold a point on it.
            return rect.x1 <= p.x && p.x < rect.x2 && rect.y1 <= p.y && p.y < rect.y2;
        case ZPrimitiveCircle:
            return circleOf(*this).holdsOffset(p.x - circleX, p.y - circleY);
        case ZPrimitiveRing: {
            float dx = p.x - ringX, dy = p.y - ringY;
            // Squared distance against squared radii avoids a square root, both bounds inclusive:
            // inner 2 and outer 4 at the origin hold (3, 0), as 9 lies in [4, 16].
            float d2 = dx * dx + dy * dy;
            return ringInnerRadius * ringInnerRadius <= d2 &&
                   d2 <= ringOuterRadius * ringOuterRadius;
        }
        case ZPrimitivePoly:
            return polygonOf(*this).contains(p);
        case ZPrimitiveInfinity:
            return true;
        default:
            return false;
    }
}

bool ZPrimitive::intersects(const ZPrimitive& other) const {
    // Infinity is tested before None, so Infinity against None counts as intersecting.
    if (type == ZPrimitiveInfinity || other.type == ZPrimitiveInfinity) return true;
    if (type == ZPrimitiveNone || other.type == ZPrimitiveNone) return false;
    // Every pair is symmetric: order the two so that a.type <= b.type.
    const ZPrimitive* a = this;
    const ZPrimitive* b = &other;
    if (a->type > b->type) std::swap(a, b);
    // Types run 0 to 5, so a.type * 8 + b.type gives each ordered pair its own key. With None and
    // Infinity handled above, the ten cases cover every pair of the four finite shapes, so only a
    // type outside the enum reaches default.
    switch (a->type * 8 + b->type) {
        case ZPrimitiveRect * 8 + ZPrimitiveRect:
            // Edges that only touch do not count, in line with the half-open edges of contains.
            return !(b->rect.x1 >= a->rect.x2 || b->rect.y1 >= a->rect.y2 ||
                     a->rect.x1 >= b->rect.x2 || a->rect.y1 >= b->rect.y2);
        case ZPrimitiveRect * 8 + ZPrimitiveCircle:
            return circleOf(*b).intersects(a->rect);
        case ZPrimitiveRect * 8 + ZPrimitiveRing:
            return ringOf(*b).intersects(a->rect);
        case ZPrimitiveRect * 8 + ZPrimitivePoly:
            return polygonOf(*b).intersects(a->rect);
        case ZPrimitiveCircle * 8 + ZPrimitiveCircle: {
            float sum = a->circleRadius + b->circleRadius;
            float dx = a->circleX - b->circleX, dy = a->circleY - b->circleY;
            // Strict, so tangent circles do not intersect.
            return sum * sum > dx * dx + dy * dy;
        }
        case ZPrimitiveCircle * 8 + ZPrimitiveRing: {
            float d = distance(a->circleX, a->circleY, b->ringX, b->ringY);
            // The circle must reach past the hole (d + radius > inner) and come within the outer
            // rim (radius + outer > d); a circle wholly inside the hole fails the first test.
            return d + a->circleRadius > b->ringInnerRadius &&
                   a->circleRadius + b->ringOuterRadius > d;
        }
        case ZPrimitiveCircle * 8 + ZPrimitivePoly:
            return polygonOf(*b).intersects(circleOf(*a));
        case ZPrimitiveRing * 8 + ZPrimitiveRing: {
            // The first ring is this one, as the pair is asymmetric in its radii.
            const ZPrimitive& first = *this;
            const ZPrimitive& second = other;
            // With both centred, a first ring of inner 5 and outer 6 against a second of inner 0
            // and outer 1 tests 0 + 1 > 5, false; swapped, it tests 6 > 0 and 7 > 0, true.
            float d = distance(first.ringX, first.ringY, second.ringX, second.ringY);
            return d + second.ringOuterRadius > first.ringInnerRadius &&
                   first.ringOuterRadius + second.ringOuterRadius > d;
        }
        case ZPrimitiveRing * 8 + ZPrimitivePoly:
            return polygonOf(*b).intersects(ringOf(*a));
        case ZPrimitivePoly * 8 + ZPrimitivePoly:
            return polygonOf(*a).intersects(polygonOf(*b));
        default:
            return false;
    }
}

void ZPrimitive::mapRect(const ZRectangle& rect, const ZMatrix& matrix, ZVector2 corners[4]) {
    const float* m = matrix.m;
    if (m[3] == 0 && m[7] == 0 && m[15] == 1) {
        // The corners share their products: the same sums as mapPoint's, computed once.
        float ax1 = rect.x1 * m[0], ax2 = rect.x2 * m[0];
        float bx1 = rect.x1 * m[1], bx2 = rect.x2 * m[1];
        float ay1 = -rect.y1 * m[4], ay2 = -rect.y2 * m[4];
        float by1 = -rect.y1 * m[5], by2 = -rect.y2 * m[5];
        corners[0] = {ax1 + ay1 + m[12], -(bx1 + by1 + m[13])};
        corners[1] = {ax2 + ay1 + m[12], -(bx2 + by1 + m[13])};
        corners[2] = {ax2 + ay2 + m[12], -(bx2 + by2 + m[13])};
        corners[3] = {ax1 + ay2 + m[12], -(bx1 + by2 + m[13])};
        return;
    }
    corners[0] = mapPoint(matrix, rect.x1, rect.y1);
    corners[1] = mapPoint(matrix, rect.x2, rect.y1);
    corners[2] = mapPoint(matrix, rect.x2, rect.y2);
    corners[3] = mapPoint(matrix, rect.x1, rect.y2);
}

void ZPrimitive::transform(const ZMatrix& matrix, ZPrimitive& out) const {
    switch (type) {
        case ZPrimitiveRect: {
            // A rectangle comes out as a four-point polygon, which stays exact under rotation or
            // skew.
            if (out.type != ZPrimitivePoly) out.freePoints();
            out.type = ZPrimitivePoly;
            out.reservePoints(4);
            mapRect(rect, matrix, out.points);
            break;
        }
        case ZPrimitiveCircle: {
            ZVector2 c = mapPoint(matrix, circleX, circleY);
            // The radius is measured along +x only: with a scale of 2 in x and 1 in y, radius 3
            // becomes 6, and the result is still a circle.
            ZVector2 e = mapPoint(matrix, circleX + circleRadius, circleY);
            out.setCircle(c.x, c.y, distance(c.x, c.y, e.x, e.y));
            break;
        }
        case ZPrimitiveRing: {
            ZVector2 c = mapPoint(matrix, ringX, ringY);
            ZVector2 outer = mapPoint(matrix, ringX + ringOuterRadius, ringY);
            // Both radii are measured the same way, along +x from the mapped centre.
            ZVector2 inner = mapPoint(matrix, ringX + ringInnerRadius, ringY);
            out.setRing(c.x, c.y, distance(c.x, c.y, outer.x, outer.y),
                        distance(c.x, c.y, inner.x, inner.y));
            break;
        }
        case ZPrimitivePoly: {
            if (out.type != ZPrimitivePoly) out.freePoints();
            out.type = ZPrimitivePoly;
            // An out already holding a polygon of this count keeps its buffer.
            out.reservePoints(pointCount);
            for (int64_t i = 0; i < pointCount; i++)
                out.points[i] = mapPoint(matrix, points[i].x, points[i].y);
            break;
        }
        case ZPrimitiveInfinity:
            out.setInfinity();
            break;
        default:
            out.setNone();
            break;
    }
}

void ZPrimitive::blit(float r, float g, float b, float a) const {
    // Without the box graphic nothing is drawn; circles and rings also need the batch, while a
    // rectangle draws straight on the box.
    ZGraphic* box = ZUIElement::getBoxGraphic();
    ZBatch* batch = ZUIElement::getBatch();
    if (!box) return;
    switch (type) {
        case ZPrimitiveRect:
            box->drawLine(rect.x1, rect.y1, rect.x2, rect.y1, r, g, b, a);
            box->drawLine(rect.x2, rect.y1, rect.x2, rect.y2, r, g, b, a);
            box->drawLine(rect.x2, rect.y2, rect.x1, rect.y2, r, g, b, a);
            box->drawLine(rect.x1, rect.y2, rect.x1, rect.y1, r, g, b, a);
            break;
        case ZPrimitiveCircle:
            if (!batch) return;
            batch->beginBatch(box);
            circleLines(batch, circleX, circleY, circleRadius, r, g, b, a);
            batch->endBatch();
            break;
        case ZPrimitiveRing:
            if (!batch) return;
            batch->beginBatch(box);
            // The inner circle is drawn at half the colour, alpha unchanged, to tell it from the
            // outer one.
            circleLines(batch, ringX, ringY, ringInnerRadius, r * 0.5f, g * 0.5f, b * 0.5f, a);
            circleLines(batch, ringX, ringY, ringOuterRadius, r, g, b, a);
            batch->endBatch();
            break;
        case ZPrimitivePoly:
            if (pointCount <= 0) return;
            // For polygons the batch is optional; lines go to the box graphic either way.
            if (batch) batch->beginBatch(box);
            for (int64_t i = 0; i < pointCount; i++) {
                const ZVector2& p = points[i];
                // Wrapping the index closes the outline back to the first point; a single point
                // draws a zero-length line to itself.
                const ZVector2& q = points[(i + 1) % pointCount];
                box->drawLine(p.x, p.y, q.x, q.y, r, g, b, a);
            }
            if (batch) batch->endBatch();
            break;
        default:
            break;
    }
}
