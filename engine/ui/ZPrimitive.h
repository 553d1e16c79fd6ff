#pragma once
#include <cstdint>

#include "ZRectangle.h"
#include "ZVector2.h"

class ZMatrix;

enum ZPrimitiveType : int32_t {
    ZPrimitiveNone = 0,
    ZPrimitiveRect = 1,
    ZPrimitiveCircle = 2,
    ZPrimitiveRing = 3,
    ZPrimitivePoly = 4,
    ZPrimitiveInfinity = 5,
};

// One 2D hit shape. Only the fields of the current type mean anything; the polygon's points are
// owned and freed when the shape becomes another type.
struct ZPrimitive {
    int32_t type = ZPrimitiveNone;
    ZRectangle rect = {0, 0, 0, 0};
    float circleX = 0, circleY = 0, circleRadius = 0;
    float ringX = 0, ringY = 0, ringOuterRadius = 0, ringInnerRadius = 0;
    int64_t pointCount = 0;
    ZVector2* points = nullptr;

    ZPrimitive() = default;
    ~ZPrimitive() { freePoints(); }
    // A copy would share the owned points.
    ZPrimitive(const ZPrimitive&) = delete;
    ZPrimitive& operator=(const ZPrimitive&) = delete;

    void setRect(float x1, float y1, float x2, float y2);
    void setCircle(float x, float y, float radius);
    void setRing(float x, float y, float outerRadius, float innerRadius);
    void setInfinity();
    void setNone();
    // Copies the points; a polygon of the same count keeps its buffer.
    void setPoly(int64_t count, const ZVector2* source);

    bool contains(const ZVector2& p) const;
    bool intersects(const ZPrimitive& other) const;
    // out = this shape mapped through the matrix in the y-up space of the element tree.
    void transform(const ZMatrix& matrix, ZPrimitive& out) const;
    ZRectangle getBoundingBox() const;
    // The corners of a rectangle mapped as transform maps them, in its polygon's order.
    static void mapRect(const ZRectangle& rect, const ZMatrix& matrix, ZVector2 corners[4]);
    // The box around count points, count > 0.
    static ZRectangle boxOf(const ZVector2* points, int64_t count);
    // Debug outline with the element tree's shared box graphic and batch.
    void blit(float r, float g, float b, float a) const;

private:
    void freePoints();
    // Makes room for count points, keeping the buffer when the count is the same.
    void reservePoints(int64_t count);
};

// Inline: the footprint pass takes the box of every element it moves, and a call returns the
// rectangle through memory that the caller then reads back at a different width.
inline ZRectangle ZPrimitive::getBoundingBox() const {
    switch (type) {
        case ZPrimitiveRect:
            return rect;
        case ZPrimitiveCircle:
            return {circleX - circleRadius, circleY - circleRadius, circleX + circleRadius,
                    circleY + circleRadius};
        case ZPrimitiveRing:
            return {ringX - ringOuterRadius, ringY - ringOuterRadius, ringX + ringOuterRadius,
                    ringY + ringOuterRadius};
        case ZPrimitivePoly:
            return pointCount > 0 ? boxOf(points, pointCount) : ZRectangle{0, 0, 0, 0};
        default:
            return {0, 0, 0, 0};
    }
}

inline ZRectangle ZPrimitive::boxOf(const ZVector2* points, int64_t count) {
    ZRectangle box = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int64_t i = 1; i < count; i++) {
        const ZVector2& p = points[i];
        if (p.x < box.x1) box.x1 = p.x;
        if (p.y < box.y1) box.y1 = p.y;
        if (p.x > box.x2) box.x2 = p.x;
        if (p.y > box.y2) box.y2 = p.y;
    }
    return box;
}
