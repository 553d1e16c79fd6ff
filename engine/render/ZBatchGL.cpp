/*
 * Queues textured quads, triangles and lines from one graphic in client-side arrays and draws each
 * run with a single glDrawArrays, and holds a separate 3D vertex array, optionally mirrored in a
 * buffer object, for triangle meshes. A caller allocates the arrays, calls beginBatch with a
 * graphic, issues draw and blit calls that reserve slots and write positions (y flipped against
 * the window height), texture coordinates and colours, then calls endBatch, which binds the
 * texture and submits the queue. A full queue or a change of primitive kind flushes by itself. All
 * batches share a static list and window pointer; setup and cleanup bracket each GL context, and
 * ZGraphicGL's bound-batch and colour flags track the client state these draws change.
 */
#include "ZBatchGL.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "ZCore.h"
#include "ZGLExtensions.h"
#include "ZGraphicGL.h"
#include "ZGraphicHelper.h"
#include "ZMatrix.h"
#include "ZPixelShaderGL.h"
#include "ZWindowGL.h"

// Every live batch, so cleanup can free each one's arrays and buffer object when the context goes.
ZList<ZBatchGL> ZBatchGL::g_lGlBatches;
// Null while no context exists; the code below makes no GL call while it is null.
ZWindowGL* ZBatchGL::g_lpZWindow = nullptr;

namespace {

// Scales degrees to radians for std::cos and std::sin in blitAlphaRectFx.
const float kDegreesToRadians = 3.1415927f / 180.0f;

// Vertex counts go to GL as GLsizei and the 3D array's size as bytes: keep both in range.
const long kMaxVertices = INT_MAX / 8;

// Dividing by such a number and multiplying by its reciprocal round alike.
bool isPowerOfTwo(float value) {
    // frexp returns a mantissa in [0.5, 1), and exactly 0.5 only for powers of two: 256 gives 0.5
    // with exponent 9, 300 gives about 0.586. Negative values give -0.5 and fail, and the isnormal
    // checks turn away zero, infinity and values whose reciprocal would not be a normal float.
    int exponent = 0;
    return std::isnormal(value) && std::isnormal(1.0f / value) &&
           std::frexp(value, &exponent) == 0.5f;
}

// A draw offset into the bound vertex buffer object.
const void* bufferOffset(uintptr_t bytes) {
    // With a buffer object bound to GL_ARRAY_BUFFER, GL reads the pointer argument of the
    // gl*Pointer calls as a byte offset into that buffer.
    return reinterpret_cast<const void*>(bytes);
}

}  // namespace

// Each batch is on the shared list from birth to destruction.
ZBatchGL::ZBatchGL() {
    g_lGlBatches.addToTail(this);
}

ZBatchGL::~ZBatchGL() {
    // Frees first, so a batch still bound as the current one is unbound before it leaves the list.
    freeBuffer();
    g_lGlBatches.remove(this);
}

// ---- Buffers ----

bool ZBatchGL::allocateBuffer(long count) {
    // Each primitive takes six vertex slots, so the count is held to kMaxVertices / 6 to keep
    // count * 6 within kMaxVertices.
    if (count <= 0 || count > kMaxVertices / 6) {
        ZCore::logMessage("OpenGL: batch of %ld primitives refused, ERROR", count);
        return false;
    }
    return allocateVertexBuffer(count * 6, 1);
}

bool ZBatchGL::allocateVertexBuffer(long count, long kind) {
    // Kind 2 makes the 3D array; kinds 0 and 1 both make the 2D position, texture-coordinate and
    // colour arrays.
    if (kind < 0 || kind > 2 || count <= 0 || count > kMaxVertices) {
        ZCore::logMessage("OpenGL: batch buffer of %ld vertices of kind %ld refused, ERROR", count,
                          kind);
        return false;
    }
    // The new arrays are made before the old ones go, so a failure leaves the batch as it was.
    float* positions = nullptr;
    float* textureCoordinates = nullptr;
    float* colors = nullptr;
    float* vertices3d = nullptr;
    bool made;
    if (kind == 2) {
        // The value-initialising () zeroes each array, so unwritten slots read as 0.
        vertices3d = new (std::nothrow) float[count * k3dStride]();
        made = vertices3d != nullptr;
    } else {
        positions = new (std::nothrow) float[count * kTriangleStride]();
        textureCoordinates = new (std::nothrow) float[count * 2]();
        colors = new (std::nothrow) float[count * 4]();
        // A partial success frees what was made below and keeps the old arrays.
        made = positions && textureCoordinates && colors;
    }
    if (!made) {
        delete[] positions;
        delete[] textureCoordinates;
        delete[] colors;
        delete[] vertices3d;
        ZCore::logMessage("OpenGL: out of memory for a batch of %ld vertices, ERROR", count);
        return false;
    }

    // Only now is the old state dropped, including any queued vertices and the lock flag.
    freeBuffer();
    m_capacity = count;
    m_positions = positions;
    m_textureCoordinates = textureCoordinates;
    m_colors = colors;
    m_vertices3d = vertices3d;
    // A buffer object is made only for the 3D array and only when the window offers them; failing
    // that, the client array is drawn from directly.
    if (kind == 2 && g_lpZWindow && g_lpZWindow->hasVertexBufferObjects() &&
        ZGLExtensions::genBuffers) {
        GLuint name = 0;
        ZGLExtensions::genBuffers(1, &name);
        // A name of 0 leaves m_bufferObject at kNoBuffer.
        if (name != 0) m_bufferObject = name;
    }
    return true;
}

void ZBatchGL::freeBuffer() {
    // Runs before the arrays are deleted, so GL never holds pointers into freed memory.
    releaseClientArrays();
    if (m_bufferObject != kNoBuffer) {
        // Without a window the context is gone, and the name with it.
        if (g_lpZWindow && ZGLExtensions::deleteBuffers) {
            GLuint name = m_bufferObject;
            ZGLExtensions::deleteBuffers(1, &name);
        }
        m_bufferObject = kNoBuffer;
    }
    // Every array pointer may be null here, since delete[] of null does nothing.
    delete[] m_positions;
    delete[] m_textureCoordinates;
    delete[] m_colors;
    delete[] m_vertices3d;
    m_positions = nullptr;
    m_textureCoordinates = nullptr;
    m_colors = nullptr;
    m_vertices3d = nullptr;
    m_capacity = 0;
    // Resetting the counts keeps endBatch from drawing out of arrays that no longer exist.
    dropQueued();
    m_inBatch = false;
    m_locked3d = false;
}

void ZBatchGL::releaseClientArrays() {
    // Only the batch that last pointed GL's client arrays at itself has anything to undo.
    if (ZGraphicGL::g_lpCurBoundBatch != this) return;
    // GL would otherwise keep reading the freed arrays at the next draw, and a later batch
    // made at this address would believe its arrays already bound.
    if (g_lpZWindow) ZGraphicGL::unbindBatch();
    ZGraphicGL::g_lpCurBoundBatch = nullptr;
}

void ZBatchGL::setup(ZWindowGL* window) {
    // Called once the new context is current; allocateVertexBuffer and the draws reach GL only
    // after this.
    g_lpZWindow = window;
}

void ZBatchGL::cleanup() {
    // Arrays are freed here too, so every batch has to be allocated again in the new context
    // before it can queue.
    for (ZBatchGL* batch : g_lGlBatches) batch->freeBuffer();
    // The context goes with the window: nothing may reach GL until the next setup.
    g_lpZWindow = nullptr;
}

// ---- Batching ----

void ZBatchGL::beginBatch(ZGraphic* graphic) {
    // A batch with no 2D arrays (never allocated, or allocated with kind 2) can't queue, so it
    // never enters a batch.
    if (!graphic || !m_positions) return;
    ZGraphicGL* next = static_cast<ZGraphicGL*>(graphic);

    GLenum target = GL_TEXTURE_2D;
    float textureWidth = 1.0f;
    float textureHeight = 1.0f;
    // A graphic with no texture keeps the unit divisors, and endBatch will refuse to draw it
    // anyway.
    if (next->getTextureCount() > 0) {
        target = next->getTextureTarget(0);
        textureWidth = next->getTextureWidth(0);
        textureHeight = next->getTextureHeight(0);
    }
    if (target == GL_TEXTURE_RECTANGLE_ARB) {
        // Rectangle textures take texel coordinates.
        m_uDivisor = next->getUScale();
        m_vDivisor = next->getVScale();
    } else {
        // A 2D texture takes normalised coordinates: with width 256 and a u scale of 1, source x
        // 64 becomes 64 / 256 = 0.25.
        m_uDivisor = textureWidth * next->getUScale();
        m_vDivisor = textureHeight * next->getVScale();
    }
    // The reciprocals are only used when exact, so a non-power-of-two divisor such as 300 is
    // divided by instead.
    m_uReciprocal = 1.0f / m_uDivisor;
    m_vReciprocal = 1.0f / m_vDivisor;
    m_exactReciprocals = isPowerOfTwo(m_uDivisor) && isPowerOfTwo(m_vDivisor);

    // Graphics of one atlas share its texture, so what is queued can be drawn with the next.
    // Graphics in no atlas share nothing.
    bool sameAtlas = false;
    if (m_inBatch && m_graphic) {
        ZGraphic* atlas = next->getAtlas();
        // Keeping the queue is only possible because the shared atlas texture is what endBatch
        // will bind for the next graphic as well.
        sameAtlas = atlas && atlas == m_graphic->getAtlas();
    }
    if (!sameAtlas) dropQueued();
    m_graphic = next;
    m_inBatch = true;
}

void ZBatchGL::endBatch() {
    if (!m_inBatch) return;
    m_inBatch = false;
    // Counts are copied before dropQueued, so every return below still leaves the batch empty for
    // the next begin.
    long quads = m_quadVertices;
    long triangles = m_triangleVertices;
    long lines = m_lineVertices;
    bool vertexColors = m_vertexColors;
    dropQueued();
    // At most one of the three counts is nonzero, since reserve flushes whenever another kind is
    // queued.
    if (quads + triangles + lines == 0 || !g_lpZWindow || !m_graphic) return;

    // Bound first: the arrays below are what the draw reads, whatever the binding touched. A
    // graphic without a texture draws nothing, as its own blits do.
    if (!m_graphic->bindTexture(0, true, 1.0f, true)) return;
    // Binding the texture unbound any batch's arrays, so every flush points them here again.
    ZGraphicGL::g_lpCurBoundBatch = this;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, m_textureCoordinates);
    if (vertexColors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, m_colors);
        // The vertex colours leave GL's current colour undefined.
        ZGraphicGL::g_bCurColorSet = true;
    } else {
        // All white: the current colour stands in for the array, and the driver has one
        // attribute less to fetch and pass on for every vertex. The binding above may have set
        // the graphic's blit colour, which these vertices do not carry.
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
        ZGraphicGL::g_bCurColorSet = false;
    }

    // Only what beginPlainTexturing reports it began is ended after the draws.
    bool plain = ZPixelShaderGL::beginPlainTexturing(m_graphic->getTextureTarget(0));
    if (quads) {
        // All three kinds start at slot 0 of the same position array, each with its own stride.
        glVertexPointer(kQuadStride, GL_FLOAT, 0, m_positions);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quads));
    }
    if (triangles) {
        glVertexPointer(kTriangleStride, GL_FLOAT, 0, m_positions);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles));
    }
    if (lines) {
        glVertexPointer(kLineStride, GL_FLOAT, 0, m_positions);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines));
    }
    if (plain) ZPixelShaderGL::endPlainTexturing();
}

inline long ZBatchGL::reserve(long* count, long vertices) {
    // Returns the first free vertex slot for the kind whose counter is passed, or -1 when nothing
    // may be written.
    if (!m_inBatch) return -1;
    long queued = *count;
    // A sum different from this kind's count means another kind is queued, and since each kind is
    // drawn from slot 0 the two can't share the arrays, so the queue is flushed.
    if (queued + vertices > m_capacity ||
        m_quadVertices + m_triangleVertices + m_lineVertices != queued) {
        // A primitive that can never fit would be written past the arrays.
        if (vertices > m_capacity) return -1;
        // The graphic is saved because endBatch keeps it but beginBatch is what restarts queuing
        // with the same texture scale.
        ZGraphicGL* graphic = m_graphic;
        // With capacity 600 and 596 quad vertices queued, 4 more fit and get slot 596; the next 4
        // would reach 604, so the 596 are drawn and the new quad gets slot 0.
        endBatch();
        beginBatch(graphic);
        if (!m_inBatch) return -1;
        queued = 0;
    }
    *count = queued + vertices;
    // The counter already includes the new vertices, so they are drawn even if the caller writes
    // only some of them.
    return queued;
}

// Clearing m_vertexColors lets the next queue start again without a colour array.
inline void ZBatchGL::dropQueued() {
    m_quadVertices = 0;
    m_triangleVertices = 0;
    m_lineVertices = 0;
    m_vertexColors = false;
}

inline float ZBatchGL::blitDepth() {
    // Without a context the depth falls back to 0.
    return g_lpZWindow ? g_lpZWindow->getBlitDepth() : 0.0f;
}

bool ZBatchGL::showsNothing(const float* colors, long colorStep) const {
    // colorStep 0 reads the same colour four times; 4 reads one colour per corner.
    for (int corner = 0; corner < 4; corner++)
        if (colors[corner * colorStep + 3] > 0) return false;
    // A fully transparent primitive is skipped only under alpha blending with no pixel shader
    // active, outside 3D mode and while no stencil is written; in any other case it is still
    // queued.
    return m_graphic->blendsByAlpha() && ZPixelShaderGL::g_nActiveShaderId == -1 && g_lpZWindow &&
           !g_lpZWindow->get3dFlag() && !g_lpZWindow->isWritingStencil();
}

inline void ZBatchGL::tint(float r, float g, float b, float a, float* rgba) const {
    // With blit colour (0.5, 0.5, 0.5, 1) set on the graphic, white (1, 1, 1, 1) becomes (0.5,
    // 0.5, 0.5, 1).
    if (m_graphic->isBlitColorSet()) {
        const float* color = m_graphic->getBlitColorValues();
        rgba[0] = r * color[0];
        rgba[1] = g * color[1];
        rgba[2] = b * color[2];
        rgba[3] = a * color[3];
    } else {
        rgba[0] = r;
        rgba[1] = g;
        rgba[2] = b;
        rgba[3] = a;
    }
}

inline void ZBatchGL::writeQuad(long first, const float* corners, const float* source,
                                const float* colors, long colorStep) {
    // Screen y runs down and GL's y runs up: with a height of 600, y 10 is written as 590.
    float height = ZGraphicGL::g_fCurWindowHeight;
    float z = blitDepth();
    float* position = m_positions + first * kQuadStride;
    for (int i = 0; i < 4; i++) {
        position[0] = corners[0];
        position[1] = height - corners[1];
        position[2] = z;
        corners += 2;
        position += kQuadStride;
    }
    writeTextureCoordinates(first, source, 4);
    writeColors(first, 4, colors, colorStep);
}

inline void ZBatchGL::writeTriangle(long first, const float* vertices, const float* source,
                                    const float* colors) {
    float* position = m_positions + first * kTriangleStride;
    // The input is already in GL space, four components (x, y, z, w) per vertex, so it is copied
    // as it stands.
    for (int i = 0; i < 12; i++) position[i] = vertices[i];
    writeTextureCoordinates(first, source, 3);
    writeColors(first, 3, colors, 4);
}

inline void ZBatchGL::writeTextureCoordinates(long first, const float* source, long points) {
    float* uv = m_textureCoordinates + first * 2;
    // Plain shapes have no source: every vertex samples texture coordinate (0, 0).
    if (!source) {
        for (long i = 0; i < points * 2; i++) uv[i] = 0.0f;
        return;
    }
    float offsetX = m_graphic->getAtlasOffsetX();
    float offsetY = m_graphic->getAtlasOffsetY();
    // The atlas offset is added before scaling: source x 32 at offset 64 over a divisor of 256
    // gives 96 / 256 = 0.375.
    if (m_exactReciprocals) {
        for (long i = 0; i < points; i++) {
            uv[i * 2] = (source[i * 2] + offsetX) * m_uReciprocal;
            uv[i * 2 + 1] = (source[i * 2 + 1] + offsetY) * m_vReciprocal;
        }
    } else {
        for (long i = 0; i < points; i++) {
            uv[i * 2] = (source[i * 2] + offsetX) / m_uDivisor;
            uv[i * 2 + 1] = (source[i * 2 + 1] + offsetY) / m_vDivisor;
        }
    }
}

// While every queued vertex is white nothing is written, and the draw sends no colour array;
// the first vertex of another colour writes white under those queued before it.
inline void ZBatchGL::writeColors(long first, long vertices, const float* colors, long colorStep) {
    if (!m_vertexColors) {
        bool white = true;
        // With colorStep 0 the one shared colour is checked once; otherwise each vertex's colour
        // is checked.
        for (long i = 0; white && i < (colorStep ? vertices : 1); i++) {
            const float* c = colors + i * colorStep;
            white = c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f && c[3] == 1.0f;
        }
        if (white) return;
        // Three white quads already queued (first = 12) get slots 0 to 11 filled with white before
        // the fourth quad's colour goes into slots 12 to 15.
        for (long i = 0; i < first * 4; i++) m_colors[i] = 1.0f;
        m_vertexColors = true;
    }
    float* color = m_colors + first * 4;
    for (long i = 0; i < vertices; i++) {
        color[0] = colors[0];
        color[1] = colors[1];
        color[2] = colors[2];
        color[3] = colors[3];
        colors += colorStep;
        color += 4;
    }
}

// ---- Plain shapes: untinted, texture coordinates at the texture's corner ----

void ZBatchGL::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b,
                        float a) {
    // Lines and plain shapes take the colour untinted and drop any alpha of 0 or below before
    // reserving.
    if (a <= 0) return;
    long first = reserve(&m_lineVertices, 2);
    if (first < 0) return;
    float height = ZGraphicGL::g_fCurWindowHeight;
    float z = blitDepth();
    const float points[4] = {x1, y1, x2, y2};
    for (long i = 0; i < 2; i++) {
        float* position = m_positions + (first + i) * kLineStride;
        position[0] = points[i * 2];
        position[1] = height - points[i * 2 + 1];
        position[2] = z;
    }
    // The line's two vertices take their texture coordinates from slot first, alongside the
    // positions written above.
    writeTextureCoordinates(first, nullptr, 2);
    const float color[4] = {r, g, b, a};
    writeColors(first, 2, color, 0);
}

void ZBatchGL::drawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float r,
                            float g, float b, float a) {
    if (a <= 0) return;
    long first = reserve(&m_triangleVertices, 3);
    if (first < 0) return;
    float height = ZGraphicGL::g_fCurWindowHeight;
    float z = blitDepth();
    // Flipped and given w = 1 here because writeTriangle copies GL-space vertices unchanged.
    const float vertices[12] = {x1, height - y1, z,  1,           x2, height - y2,
                                z,  1,           x3, height - y3, z,  1};
    const float colors[12] = {r, g, b, a, r, g, b, a, r, g, b, a};
    writeTriangle(first, vertices, nullptr, colors);
}

void ZBatchGL::drawRect(float x1, float y1, float x2, float y2, float r, float g, float b,
                        float a) {
    if (a <= 0) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    // Corners go clockwise on screen from the top-left, the order writeQuad and every blit here
    // use.
    const float corners[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    const float color[4] = {r, g, b, a};
    writeQuad(first, corners, nullptr, color, 0);
}

// ---- Blits ----

void ZBatchGL::blitAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy,
                             bool flipX, bool flipY) {
    // Checked before tinting because tint and showsNothing read m_graphic.
    if (!m_inBatch) return;
    float color[4];
    tint(1, 1, 1, 1, color);
    if (showsNothing(color, 0)) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    // Drawn at the source's size: a 32 x 16 source at (100, 50) covers (100, 50) to (132, 66).
    float right = dx + (sx2 - sx1);
    float bottom = dy + (sy2 - sy1);
    const float corners[8] = {dx, dy, right, dy, right, bottom, dx, bottom};
    // A flip swaps the source edges and leaves the destination corners in their order.
    float left = flipX ? sx2 : sx1, sright = flipX ? sx1 : sx2;
    float top = flipY ? sy2 : sy1, sbottom = flipY ? sy1 : sy2;
    const float source[8] = {left, top, sright, top, sright, sbottom, left, sbottom};
    writeQuad(first, corners, source, color, 0);
}

void ZBatchGL::blitAlphaRectFx(float sx1, float sy1, float sx2, float sy2, float dx, float dy,
                               float angle, float zoom, float blend, bool flipX, bool flipY,
                               float centerX, float centerY) {
    // Zero or negative zoom and blend draw nothing and are dropped before any work.
    if (!m_inBatch || blend <= 0 || zoom <= 0) return;
    float color[4];
    tint(1, 1, 1, blend, color);
    if (showsNothing(color, 0)) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    float corners[8];
    zoomedCorners(sx2 - sx1, sy2 - sy1, dx, dy, zoom, centerX, centerY, corners);
    // Corners 0 and 1 are the top-left and corner 5 is the bottom y, as zoomedCorners orders them.
    float left = corners[0], top = corners[1], right = corners[2], bottom = corners[5];
    if (angle != 0) {
        // Turned in GL space (y up), so a positive angle turns counter-clockwise on the screen;
        // the corners are then written back in drawing coordinates.
        float height = ZGraphicGL::g_fCurWindowHeight;
        float yTop = height - top;
        float yBottom = height - bottom;
        // The pivot is the rectangle's centre shifted by the zoomed centre offset; centerY is
        // subtracted because y points up in this space.
        float px = left + (right - left) / 2 + centerX * zoom;
        float py = yTop + (yBottom - yTop) / 2 - centerY * zoom;
        float radians = angle * kDegreesToRadians;
        float c = std::cos(radians);
        float s = std::sin(radians);
        for (int i = 0; i < 4; i++) {
            float x = corners[i * 2] - px;
            float y = (height - corners[i * 2 + 1]) - py;
            // At 90 degrees c is 0 and s is 1, so a corner 10 to the right of the pivot ends up 10
            // above it.
            corners[i * 2] = px + x * c - y * s;
            corners[i * 2 + 1] = height - (py + x * s + y * c);
        }
    }
    float sleft = flipX ? sx2 : sx1, sright = flipX ? sx1 : sx2;
    float stop = flipY ? sy2 : sy1, sbottom = flipY ? sy1 : sy2;
    const float source[8] = {sleft, stop, sright, stop, sright, sbottom, sleft, sbottom};
    writeQuad(first, corners, source, color, 0);
}

void ZBatchGL::blitAlphaRectMatrixF(float sx1, float sy1, float sx2, float sy2, float dx1,
                                    float dy1, float dx2, float dy2, ZMatrix* matrix, float angle,
                                    float zoomX, float zoomY, float shearX, float shearY,
                                    float blend, bool flipX, bool flipY, float centerX,
                                    float centerY) {
    if (!m_inBatch) return;
    float s[8], d[8];
    // The helper fills s and d with the four source and destination corners, which go on as an
    // arbitrary quad, so blend, tint and the empty check are applied there.
    ZGraphicHelper::matrixBlitQuad(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, matrix, angle, zoomX,
                                   zoomY, shearX, shearY, flipX, flipY, centerX, centerY, s, d);
    blitArbitraryQuad(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], d[0], d[1], d[2], d[3], d[4],
                      d[5], d[6], d[7], blend);
}

// The w x h rectangle at (dx, dy) scaled by zoom about (dx + w / 2 + centerX, dy + h / 2 +
// centerY): corners top-left, top-right, bottom-right, bottom-left.
void ZBatchGL::zoomedCorners(float w, float h, float dx, float dy, float zoom, float centerX,
                             float centerY, float* corners) {
    // The anchor is the offset of the zoom centre from the rectangle's top-left, and it stays put
    // while the size scales.
    float ax = w / 2 + centerX;
    float ay = h / 2 + centerY;
    // With w 100, h 50, (dx, dy) (10, 20), zoom 2 and no offset: the anchor is (50, 25), the
    // corners run from (-40, -5) to (160, 95), and the centre (60, 45) is where it was.
    float left = dx + ax - ax * zoom;
    float top = dy + ay - ay * zoom;
    float right = left + w * zoom;
    float bottom = top + h * zoom;
    const float result[8] = {left, top, right, top, right, bottom, left, bottom};
    for (int i = 0; i < 8; i++) corners[i] = result[i];
}

void ZBatchGL::blitFastRectFxF(float sx1, float sy1, float sx2, float sy2, float dx, float dy,
                               float zoom, float blend, float centerX, float centerY) {
    if (!m_inBatch || zoom <= 0 || blend <= 0) return;
    float color[4];
    tint(1, 1, 1, blend, color);
    if (showsNothing(color, 0)) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    float corners[8];
    zoomedCorners(sx2 - sx1, sy2 - sy1, dx, dy, zoom, centerX, centerY, corners);
    // Unlike blitAlphaRectFx, no flip or rotation is applied.
    const float source[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
    writeQuad(first, corners, source, color, 0);
}

void ZBatchGL::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3,
                                 float sx4, float sy4, float dx1, float dy1, float dx2, float dy2,
                                 float dx3, float dy3, float dx4, float dy4, float blend) {
    if (!m_inBatch) return;
    float color[4];
    // A blend of 0 or below is not rejected up front; it is dropped only through showsNothing.
    tint(1, 1, 1, blend, color);
    if (showsNothing(color, 0)) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    const float corners[8] = {dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4};
    const float source[8] = {sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4};
    writeQuad(first, corners, source, color, 0);
}

void ZBatchGL::blitArbitraryQuadGradient(float sx1, float sy1, float sx2, float sy2, float sx3,
                                         float sy3, float sx4, float sy4, float dx1, float dy1,
                                         float dx2, float dy2, float dx3, float dy3, float dx4,
                                         float dy4, float r1, float g1, float b1, float a1,
                                         float r2, float g2, float b2, float a2, float r3, float g3,
                                         float b3, float a3, float r4, float g4, float b4,
                                         float a4) {
    if (!m_inBatch) return;
    float colors[16];
    // Each corner is tinted on its own, so the check below needs every corner's alpha at 0 or
    // below to skip the quad.
    tint(r1, g1, b1, a1, colors);
    tint(r2, g2, b2, a2, colors + 4);
    tint(r3, g3, b3, a3, colors + 8);
    tint(r4, g4, b4, a4, colors + 12);
    if (showsNothing(colors, 4)) return;
    long first = reserve(&m_quadVertices, 4);
    if (first < 0) return;
    const float corners[8] = {dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4};
    const float source[8] = {sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4};
    writeQuad(first, corners, source, colors, 4);
}

namespace {

// (x |w|, (H - y) |w|, (1 - z) |w|, |w|): GL divides by w again, and the texture follows the
// perspective.
void perspectiveVertex(float x, float y, float z, float w, float height, float* out) {
    // Multiplying x, y and z by the weight and passing it as w leaves the same point after GL's
    // divide, while making the texture coordinates interpolate with perspective: x 10, y 20, z
    // 0.25, w 2 at height 600 become (20, 1160, 1.5, 2), that is (10, 580, 0.75).
    float weight = std::fabs(w);
    out[0] = x * weight;
    out[1] = (height - y) * weight;
    out[2] = (1 - z) * weight;
    out[3] = weight;
}

}  // namespace

void ZBatchGL::blitPerspectiveTriangle(float sx1, float sy1, float sx2, float sy2, float sx3,
                                       float sy3, float x1, float y1, float z1, float w1, float x2,
                                       float y2, float z2, float w2, float x3, float y3, float z3,
                                       float w3) {
    float colors[12];
    // One tint serves all three corners: the first colour is copied into the other two slots.
    tint(1, 1, 1, 1, colors);
    for (int i = 4; i < 12; i++) colors[i] = colors[i - 4];
    queuePerspectiveTriangle({x1, y1, z1, w1, x2, y2, z2, w2, x3, y3, z3, w3},
                             {sx1, sy1, sx2, sy2, sx3, sy3}, colors);
}

void ZBatchGL::blitPerspectiveTriangleLit(float sx1, float sy1, float sx2, float sy2, float sx3,
                                          float sy3, float x1, float y1, float z1, float w1,
                                          float light1, float x2, float y2, float z2, float w2,
                                          float light2, float x3, float y3, float z3, float w3,
                                          float light3) {
    float colors[12];
    // Each corner's light becomes a grey colour at full alpha, then the blit colour applies.
    tint(light1, light1, light1, 1, colors);
    tint(light2, light2, light2, 1, colors + 4);
    tint(light3, light3, light3, 1, colors + 8);
    queuePerspectiveTriangle({x1, y1, z1, w1, x2, y2, z2, w2, x3, y3, z3, w3},
                             {sx1, sy1, sx2, sy2, sx3, sy3}, colors);
}

void ZBatchGL::blitPerspectiveTriangleColor(float sx1, float sy1, float sx2, float sy2, float sx3,
                                            float sy3, float x1, float y1, float z1, float w1,
                                            float r1, float g1, float b1, float x2, float y2,
                                            float z2, float w2, float r2, float g2, float b2,
                                            float x3, float y3, float z3, float w3, float r3,
                                            float g3, float b3) {
    float colors[12];
    // Alpha is fixed at 1 for each corner; only the blit colour's alpha can lower it.
    tint(r1, g1, b1, 1, colors);
    tint(r2, g2, b2, 1, colors + 4);
    tint(r3, g3, b3, 1, colors + 8);
    queuePerspectiveTriangle({x1, y1, z1, w1, x2, y2, z2, w2, x3, y3, z3, w3},
                             {sx1, sy1, sx2, sy2, sx3, sy3}, colors);
}

// destination: x, y, z, w of the three corners.
void ZBatchGL::queuePerspectiveTriangle(const std::array<float, 12>& destination,
                                        const std::array<float, 6>& source, const float* colors) {
    // No own in-batch check is needed: reserve returns -1 outside a batch.
    long first = reserve(&m_triangleVertices, 3);
    if (first < 0) return;
    float height = ZGraphicGL::g_fCurWindowHeight;
    float vertices[12];
    // The destination array holds x, y, z, w per corner, so corner i starts at index 4 * i.
    for (int i = 0; i < 3; i++)
        perspectiveVertex(destination[4 * i], destination[4 * i + 1], destination[4 * i + 2],
                          destination[4 * i + 3], height, vertices + 4 * i);
    writeTriangle(first, vertices, source.data(), colors);
}

// ---- 3D buffer ----

void ZBatchGL::lock3dBuffer() {
    // Locking needs the 3D array: set3dVertex writes nothing until it has been locked.
    if (m_vertices3d) m_locked3d = true;
}

void ZBatchGL::set3dVertex(long index, ZVector3 position, ZVector3 normal, ZVector2 texture) {
    // Writes while unlocked or outside the array's capacity are ignored.
    if (!m_locked3d || index < 0 || index >= m_capacity) return;
    float* vertex = m_vertices3d + index * k3dStride;
    // Each vertex is laid out as position, normal and texture coordinate, the offsets 0, 3 and 6
    // that blit3dBuffer points GL at.
    vertex[0] = position.x;
    vertex[1] = position.y;
    vertex[2] = position.z;
    vertex[3] = normal.x;
    vertex[4] = normal.y;
    vertex[5] = normal.z;
    vertex[6] = texture.x;
    vertex[7] = texture.y;
}

void ZBatchGL::unlock3dBuffer() {
    if (!m_locked3d) return;
    // The whole array is sent, written slots or not; without a buffer object the client array is
    // read at each draw instead.
    if (m_bufferObject != kNoBuffer && g_lpZWindow && ZGLExtensions::bindBuffer &&
        ZGLExtensions::bufferData) {
        ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, m_bufferObject);
        ZGLExtensions::bufferData(GL_ARRAY_BUFFER,
                                  static_cast<GLsizeiptr>(m_capacity * k3dStride * sizeof(float)),
                                  m_vertices3d, GL_STATIC_DRAW);
        // Unbinding keeps the 2D draws, which pass client pointers, from being read as offsets
        // into this buffer.
        ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    m_locked3d = false;
}

void ZBatchGL::blit3dBuffer(long first, long count, ZGraphic* graphic) {
    // A graphic without a texture draws nothing, as in endBatch.
    if (!m_vertices3d || !graphic || !g_lpZWindow) return;
    // GL would read past the array (or the buffer object) for a range outside it.
    if (first < 0 || count <= 0 || first > m_capacity - count) return;
    ZGraphicGL* source = static_cast<ZGraphicGL*>(graphic);
    if (!source->bindTexture(0, true, 1.0f, true)) return;

    bool bufferObject = m_bufferObject != kNoBuffer && ZGLExtensions::bindBuffer;
    // Marked as the bound batch so a later texture bind or freeBuffer knows these arrays are what
    // GL points at.
    ZGraphicGL::g_lpCurBoundBatch = this;
    const GLsizei stride = k3dStride * sizeof(float);
    if (bufferObject) {
        ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, m_bufferObject);
        glVertexPointer(3, GL_FLOAT, stride, bufferOffset(0));
        glNormalPointer(GL_FLOAT, stride, bufferOffset(3 * sizeof(float)));
        glTexCoordPointer(2, GL_FLOAT, stride, bufferOffset(6 * sizeof(float)));
    } else {
        glVertexPointer(3, GL_FLOAT, stride, m_vertices3d);
        glNormalPointer(GL_FLOAT, stride, m_vertices3d + 3);
        glTexCoordPointer(2, GL_FLOAT, stride, m_vertices3d + 6);
    }
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // As after vertex colours in endBatch, GL's current colour is taken as unknown.
    ZGraphicGL::g_bCurColorSet = true;
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
    // The normal and colour arrays are put back as they were set before this draw, so the 2D draws
    // that follow find no normal array enabled.
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (bufferObject) ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, 0);
}
