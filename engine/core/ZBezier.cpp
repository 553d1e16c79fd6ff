/*
 * Holds a path of cubic Bezier segments and turns a travelled length into a segment, parameter,
 * position and tangent. createArcLengthTables fills each segment's table with cumulative path
 * lengths at evenly spaced parameters, using adaptive quadrature of the speed, the square root of
 * a degree-4 polynomial in t. getWeightFromLength searches those tables and interpolates linearly,
 * and computeCubic evaluates the point by repeated linear interpolation. Length queries return
 * zero or false until the tables are built. setSegments without skipTables, loadFromFile and
 * createArcLengthTables all build them.
 */
#include "ZBezier.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "ZSvgLoader.h"

namespace {

const int kLast = ZBezierSegment::kTableSize - 1;  // table entry of t = 1
// An absolute tolerance in path units. computeArcLength rescales it to the coordinates it
// integrates in.
const float kTolerance = 0.0005f;

// Where the absolute tolerance lies below the float precision of the integrand (long or huge
// segments), halves that agree to this fraction of the whole interval's estimate are accepted.
const float kRelativeTolerance = 32.0f * FLT_EPSILON;
// A backstop: 2^-32 of a segment's parameter range is far below anything a float position shows.
const long kMaxDepth = 32;

// Nodes on the positive half of [-1, 1] with their weights. doIntegrate uses each node at plus and
// minus its offset.
const float kAbscissas[5] = {0.1488743390f, 0.4333953941f, 0.6794095683f, 0.8650633667f,
                             0.9739065285f};
const float kWeights[5] = {0.2955242247f, 0.2692667193f, 0.2190863625f, 0.1494513492f,
                           0.0666713443f};

// Lengths stay finite and non-negative, so that differences of table entries are never NaN.
float saturate(float length) {
    // Infinity becomes FLT_MAX. NaN fails both comparisons and becomes 0.
    if (length > FLT_MAX) return FLT_MAX;
    return length >= 0.0f ? length : 0.0f;
}

// sqrt of the squared speed; rounding can push a true zero slightly below it.
float speed(const ZBezierPolynomial* poly, float t) {
    float squared = ZBezier::evaluatePolynomial(poly, t);
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

float dot(ZVector2 a, ZVector2 b) {
    return a.x * b.x + a.y * b.y;
}

void makePolynomial(const ZBezierSegment& s, ZBezierPolynomial& poly) {
    // B'(t) = 3a t^2 + 2b t + c, from the differences of neighbouring points: the same
    // coefficients, without the cancellation of large coordinates far from the origin.
    ZVector2 d0 = subtract(s.p1, s.p0);
    ZVector2 d1 = subtract(s.p2, s.p1);
    ZVector2 d2 = subtract(s.p3, s.p2);
    ZVector2 a = add(subtract(d2, scale(d1, 2.0f)), d0);
    ZVector2 b = scale(subtract(d1, d0), 3.0f);
    ZVector2 c = scale(d0, 3.0f);
    // |B'(t)|^2 = 9(a·a)t^4 + 12(a·b)t^3 + (4 b·b + 6 a·c)t^2 + 4(b·c)t + c·c. The coefficients
    // are stored with c[k] belonging to t^k.
    poly.c[4] = 9.0f * dot(a, a);
    poly.c[3] = 12.0f * dot(a, b);
    poly.c[2] = 4.0f * dot(b, b) + 6.0f * dot(a, c);
    poly.c[1] = 4.0f * dot(b, c);
    poly.c[0] = dot(c, c);
    poly.degree = 4;
}

// A double beyond the float range becomes an infinity rather than undefined behaviour.
float toFloat(double value) {
    // NaN is neither above nor below the range and passes through unchanged.
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

ZBezier::ZBezier() {}

ZBezier::~ZBezier() {
    freeBezier();
}

void ZBezier::freeBezier() {
    delete[] m_segments;
    m_segments = nullptr;
    m_segmentCount = 0;
}

void ZBezier::setSegments(long count, const ZVector2* points, bool skipTables) {
    // A negative count or null points gives an empty path.
    if (count < 0 || !points) count = 0;
    // Storage is reallocated only when the count changes. If allocation fails, the count stays 0.
    if (count != m_segmentCount) {
        freeBezier();
        if (count > 0) {
            m_segments = new (std::nothrow) ZBezierSegment[count]();
            if (m_segments) m_segmentCount = count;
        }
    }
    // The tables are marked stale even for an equal count, since the points change below.
    m_tablesBuilt = false;
    for (long i = 0; i < m_segmentCount; i++) {
        ZBezierSegment& s = m_segments[i];
        // Neighbouring segments share a point: point 3i + 3 ends segment i and starts segment i +
        // 1. So 2 segments read 7 points.
        s.p0 = points[3 * i];
        s.p1 = points[3 * i + 1];
        s.p2 = points[3 * i + 2];
        s.p3 = points[3 * i + 3];
    }
    if (!skipTables) createArcLengthTables();
}

ZBezierSegment ZBezier::getSegment(long i) const {
    if (i < 0 || i >= m_segmentCount) return ZBezierSegment{};
    return m_segments[i];
}

float ZBezier::getTotalLength() const {
    if (m_segmentCount <= 0 || !m_tablesBuilt) return 0.0f;
    // The tables are cumulative across segments, so the last entry of the last segment is the
    // whole path's length.
    return m_segments[m_segmentCount - 1].lengthTable[kLast];
}

float ZBezier::getLengthFromSegment(long i) const {
    if (!m_tablesBuilt || i < 1 || i > m_segmentCount) return 0.0f;
    // The end of segment i - 1 equals the start of segment i, so i = count gives the total length.
    return m_segments[i - 1].lengthTable[kLast];
}

bool ZBezier::getWeightFromLength(float length, long& segment, float& weight) const {
    segment = 0;
    weight = 0.0f;
    if (m_segmentCount <= 0 || !m_tablesBuilt) return false;

    float total = getTotalLength();
    // NaN or a negative length becomes 0, then the value is clamped to the total.
    if (!(length >= 0.0f)) length = 0.0f;
    if (length > total) length = total;

    long first = 0;
    long last = m_segmentCount - 1;
    // One halving step narrows the scan. With 5 segments, half is 2: segments 0 to 1 are scanned
    // if segment 1 already reaches the length, otherwise segments 2 to 4.
    if (m_segmentCount >= 2) {
        long half = m_segmentCount / 2;
        if (m_segments[half - 1].lengthTable[kLast] >= length) {
            last = half - 1;
        } else {
            first = half;
        }
    }
    for (long s = first; s <= last; s++) {
        const float* table = m_segments[s].lengthTable;
        // The first segment whose end reaches the length wins, since tables never decrease.
        if (!(table[kLast] >= length)) continue;

        // The block of ten entries, by a three-level choice.
        int block;
        // Each of the eight blocks covers ten entries, and the last block runs from 70 to kLast.
        // For example, with table[40] > length ≥ table[20], table[30] picks block 2 or 3.
        if (table[40] > length) {
            if (table[20] > length) {
                block = table[10] > length ? 0 : 1;
            } else {
                block = table[30] > length ? 2 : 3;
            }
        } else if (table[60] > length) {
            block = table[50] > length ? 4 : 5;
        } else {
            block = table[70] > length ? 6 : 7;
        }
        int begin = block * 10;
        int end = block == 7 ? kLast : begin + 9;
        int k = end;
        // Finds the first step in the block whose upper entry passes the length. When none does, k
        // stays at the block's end.
        for (int i = begin; i < end; i++) {
            if (table[i + 1] > length) {
                k = i;
                break;
            }
        }

        // For example, k = 25 with the length halfway between table[25] and table[26] gives (25 +
        // 0.5) / kLast.
        weight = static_cast<float>(k) / kLast;
        // A zero-length step skips interpolation rather than dividing by zero.
        if (k < kLast && table[k] != table[k + 1]) {
            float fraction = (length - table[k]) / (table[k + 1] - table[k]);
            if (fraction < 0.0f) fraction = 0.0f;
            if (fraction > 1.0f) fraction = 1.0f;
            weight += fraction / kLast;
        }
        if (weight > 1.0f) weight = 1.0f;
        segment = s;
        return true;
    }
    return false;
}

void ZBezier::computeFromLength(float length, ZVector2& position, ZVector2& tangent,
                                long& segment) const {
    float weight = 0.0f;
    if (!getWeightFromLength(length, segment, weight)) {
        // The same fallback as computeFromWeight uses for a bad segment.
        position = {0.0f, 0.0f};
        tangent = {1.0f, 1.0f};
        segment = 0;
        return;
    }
    computeFromWeight(segment, weight, position, tangent);
}

void ZBezier::computeFromWeight(long segment, float t, ZVector2& position,
                                ZVector2& tangent) const {
    if (segment < 0 || segment >= m_segmentCount) {
        position = {0.0f, 0.0f};
        tangent = {1.0f, 1.0f};
        return;
    }
    const ZBezierSegment& s = m_segments[segment];
    computeCubic(position, tangent, s.p0, s.p1, s.p2, s.p3, t);
}

void ZBezier::computeCubic(ZVector2& position, ZVector2& tangent, const ZVector2& p0,
                           const ZVector2& p1, const ZVector2& p2, const ZVector2& p3, float t) {
    // Three levels of linear interpolation between the control points. The last level gives the
    // point at t.
    ZVector2 q0, q1, q2, r0, r1;
    computeLinear(q0, p0, p1, t);
    computeLinear(q1, p1, p2, t);
    computeLinear(q2, p2, p3, t);
    computeLinear(r0, q0, q1, t);
    computeLinear(r1, q1, q2, t);
    computeLinear(position, r0, r1, t);
    tangent = subtract(r0, r1);
}

void ZBezier::computeLinear(ZVector2& position, const ZVector2& a, const ZVector2& b, float t) {
    position = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float ZBezier::computeArcLength(long segment, float t0, float t1) const {
    if (segment < 0 || segment >= m_segmentCount) return 0.0f;
    // NaN bounds give 0. Swapping reversed bounds keeps the result non-negative.
    if (std::isnan(t0) || std::isnan(t1)) return 0.0f;
    if (t1 < t0) std::swap(t0, t1);

    // Integrated at a power-of-two scale that puts the largest coordinate in [0.5, 1): exact,
    // and the squared speed then neither overflows for huge paths nor underflows for tiny ones.
    ZBezierSegment scaled = m_segments[segment];
    ZVector2* points[4] = {&scaled.p0, &scaled.p1, &scaled.p2, &scaled.p3};
    float largest = 0.0f;
    for (ZVector2* p : points)
        largest = std::fmax(largest, std::fmax(std::fabs(p->x), std::fabs(p->y)));
    int exponent = 0;
    // frexp writes largest as m·2^e with m in [0.5, 1). Largest 1000 gives exponent 10, so
    // coordinates are divided by 1024. Zero or non-finite coordinates leave them unscaled.
    if (largest > 0.0f && std::isfinite(largest)) std::frexp(largest, &exponent);
    for (ZVector2* p : points) *p = {std::ldexp(p->x, -exponent), std::ldexp(p->y, -exponent)};

    ZBezierPolynomial poly;
    makePolynomial(scaled, poly);
    ZBezierInterval whole = {t0, t1, 0.0f};
    whole.length = doIntegrate(&poly, &whole);
    // The absolute tolerance moves into scaled units, so exponent 10 gives 0.0005 / 1024. The
    // relative term takes over for long paths.
    float tolerance =
        std::fmax(std::ldexp(kTolerance, -exponent), kRelativeTolerance * whole.length);
    float length = subdivide(&whole, &poly, 0.0f, tolerance);
    // Length scales linearly with the coordinates, so 2^exponent restores path units.
    return saturate(std::ldexp(length, exponent));
}

void ZBezier::createArcLengthTables() {
    float base = 0.0f;
    for (long s = 0; s < m_segmentCount; s++) {
        ZBezierSegment& seg = m_segments[s];
        // Integrating from 0 to 0 gives 0, so the first entry equals the end of the previous
        // segment.
        float previous = computeArcLength(s, 0.0f, 0.0f);
        seg.lengthTable[0] = saturate(base + previous);
        ZVector2 previousPoint, tangent;
        computeCubic(previousPoint, tangent, seg.p0, seg.p1, seg.p2, seg.p3, 0.0f);
        for (int k = 1; k <= kLast; k++) {
            float t = static_cast<float>(k) / kLast;
            // Each entry is integrated from t = 0 on its own, so errors of earlier entries are not
            // summed in.
            float length = computeArcLength(s, 0.0f, t);
            ZVector2 point;
            computeCubic(point, tangent, seg.p0, seg.p1, seg.p2, seg.p3, t);
            ZVector2 chordVector = subtract(point, previousPoint);
            float chord = std::hypot(chordVector.x, chordVector.y);
            // The table never advances by less than the chord.
            float step = length - previous;
            // A shortfall against the straight chord raises base, and the raise carries into every
            // later entry and segment. A step of 0.9 over a chord of 1.0 adds 0.1.
            if (step < chord) base = saturate(base + (chord - step));
            seg.lengthTable[k] = saturate(base + length);
            previous = length;
            previousPoint = point;
        }
        base = seg.lengthTable[kLast];
    }
    m_tablesBuilt = true;
}

bool ZBezier::loadFromFile(const char* path) {
    // Clearing first means any failure below leaves an empty path.
    freeBezier();
    m_tablesBuilt = false;
    ZTiXmlDocument document;
    if (!loadSvg(path, &document)) return false;
    TiXmlElement* svg = document.FirstChildElement("svg");
    // Only the first path element directly under the root svg element is read.
    TiXmlElement* element = svg ? svg->FirstChildElement("path") : nullptr;
    const char* data = element ? element->Attribute("d") : nullptr;
    if (!data || !parseSvgPathData(data)) return false;
    createArcLengthTables();
    return true;
}

bool ZBezier::loadSvg(const char* path, ZTiXmlDocument* document) {
    return ZSvgLoader::loadDocument(path, document);
}

bool ZBezier::parseSvgPathData(const char* data) {
    freeBezier();
    m_tablesBuilt = false;
    if (!data) return false;
    long count = 0;
    // Two passes over the data: the first only counts, the second fills the array. A count that
    // differs between them frees the array.
    if (!ZSvgLoader::scanPathData(data, nullptr, count)) return false;
    // Path data with no segments is success with an empty path.
    if (count == 0) return true;
    m_segments = new (std::nothrow) ZBezierSegment[count]();
    if (!m_segments) return false;
    m_segmentCount = count;
    long filled = 0;
    if (!ZSvgLoader::scanPathData(data, m_segments, filled) || filled != count) {
        freeBezier();
        return false;
    }
    return true;
}

void ZBezier::skipSvgWhitespace(const char*& p) {
    ZSvgLoader::skipWhitespace(p);
}

float ZBezier::parseSvgNumber(const char*& p) {
    return ZSvgLoader::parseNumber(p);
}

float ZBezier::evaluatePolynomial(const ZBezierPolynomial* poly, float t) {
    // Summed in double: near a stationary point the terms cancel, and their float rounding
    // would come out of the square root as a length.
    double sum = 0.0;
    double power = 1.0;
    for (int k = 0; k <= 4; k++) {
        sum += static_cast<double>(poly->c[k]) * power;
        power *= t;
    }
    return toFloat(sum);
}

float ZBezier::doIntegrate(const ZBezierPolynomial* poly, const ZBezierInterval* interval) {
    // Each end is halved before adding, which keeps the sum from overflowing for large parameters.
    float middle = interval->t0 * 0.5f + interval->t1 * 0.5f;
    float half = interval->t1 * 0.5f - interval->t0 * 0.5f;
    // An empty interval, also where the integrand overflows (0 * inf).
    if (half == 0.0f) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < 5; i++) {
        float offset = half * kAbscissas[i];
        // The nodes sit symmetrically about the middle. Multiplying by half maps the rule from
        // [-1, 1] onto the interval.
        sum += kWeights[i] * (speed(poly, middle + offset) + speed(poly, middle - offset));
    }
    return sum * half;
}

float ZBezier::subdivide(const ZBezierInterval* interval, const ZBezierPolynomial* poly,
                         float total, float tolerance, long depth) {
    float middle = interval->t0 * 0.5f + interval->t1 * 0.5f;
    ZBezierInterval left = {interval->t0, middle, 0.0f};
    ZBezierInterval right = {middle, interval->t1, 0.0f};
    left.length = doIntegrate(poly, &left);
    right.length = doIntegrate(poly, &right);
    float halves = left.length + right.length;

    // Halving stops when the midpoint meets an end, once float precision is used up, or at the
    // depth limit.
    bool canHalve = middle > interval->t0 && middle < interval->t1 && depth < kMaxDepth;
    // An estimate that is non-finite, or agrees with the parent's within tolerance, is added to
    // the running total. saturate then clamps an infinity.
    if (!canHalve || !std::isfinite(halves) || std::fabs(interval->length - halves) <= tolerance)
        return saturate(total + halves);
    // The total runs through the left half's recursion and then the right half's, so the pieces
    // add up in order along the interval.
    float afterLeft = subdivide(&left, poly, total, tolerance, depth + 1);
    return subdivide(&right, poly, afterLeft, tolerance, depth + 1);
}
