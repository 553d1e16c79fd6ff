/*
 * Implements the OpenGL picture: decodes image files, prepares their pixels and uploads them into
 * one texture, several spliced textures or a shared atlas, then draws them through the
 * fixed-function pipeline from small immediate client arrays. Process-wide statics cache the bound
 * texture, blend factors and current colour so repeated draws skip GL calls; whatever changes GL
 * state behind them must reset the caches. A lock guards the list of live graphics and their atlas
 * links, since loader threads make and delete graphics. Render targets have their own context and
 * buffer and sit on a small stack, so nested targets hand drawing back in order.
 */
#include "ZGraphicGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ZCore.h"
#include "ZGraphicHelper.h"
#include "ZMatrix.h"
#include "ZPixelShaderGL.h"
#include "ZResource.h"
#include "ZSysLock.h"
#include "ZTexturePixels.h"
#include "ZTextureSize.h"
#include "ZWindowGL.h"

// Every graphic joins this list in its constructor and leaves it first thing in its destructor;
// each sweep over it (cleanup, finalizeAtlas, the destructor's unlinking) holds the graphics lock.
ZList<ZGraphicGL> ZGraphicGL::g_lGlGraphics;
ZWindowGL* ZGraphicGL::g_lpZWindow = nullptr;
// Drawing flips y as this height minus y, so game y runs downwards in GL's upward space: with 600,
// y 100 becomes 500. Inside a render target it is 0 and the flip becomes a negation.
float ZGraphicGL::g_fCurWindowHeight = 0;
// kNoTexture here also means the texture-coordinate array is disabled: bindTexture enables the
// array only when leaving this state, and resetTextureCache disables it when entering it.
uint32_t ZGraphicGL::g_nCurBoundTexId = ZGraphicGL::kNoTexture;
// -1 names no target, so the next bind enables one.
long ZGraphicGL::g_nCurTexMode = -1;
// The bound slot's divisor times the graphic's UV scale; setQuadUVs divides texture coordinates by
// these, and 1 leaves them unchanged.
float ZGraphicGL::g_fCurBoundTexWidth = 1;
float ZGraphicGL::g_fCurBoundTexHeight = 1;
// -1 matches no GL factor, so the next applyBlend always calls GL.
long ZGraphicGL::g_nCurSrcAlphaMode = -1;
long ZGraphicGL::g_nCurDstAlphaMode = -1;
long ZGraphicGL::g_nCurAlphaSrcAlphaMode = -1;
long ZGraphicGL::g_nCurAlphaDstAlphaMode = -1;
// True while GL's current colour may differ from white; while false, draws that want white skip
// glColor.
bool ZGraphicGL::g_bCurColorSet = false;
// Non-null while a batch's arrays are bound as the client arrays; immediate drawing calls
// unbindBatch first.
ZBatchGL* ZGraphicGL::g_lpCurBoundBatch = nullptr;
// Four vertices of x, y, z, with g_fUvArray holding their four u, v pairs: resetClientState points
// GL's client arrays here, and each immediate draw just refills them before glDrawArrays.
float ZGraphicGL::g_fVertexArray[12];
float ZGraphicGL::g_fUvArray[8];
// Entry 0 is the target being drawn into; deeper entries are outer targets, and entries past the
// last are null.
ZGraphicGL* ZGraphicGL::g_lpCurRenderTarget[ZGraphicGL::kRenderTargetStackSize];

namespace {

// Graphics are made and deleted on loader threads too: the list of live graphics and every
// graphic's atlas links are shared (see the header).
ZSysLock& graphicsLock() {
    // Made on first call, so it exists before any graphic is constructed, whatever the order of
    // static initialisation.
    static ZSysLock lock;
    return lock;
}

// Holds the graphics lock for its scope and releases it on every exit path, early returns
// included.
class GraphicsLockScope {
public:
    GraphicsLockScope() { graphicsLock().acquire(); }
    ~GraphicsLockScope() { graphicsLock().release(); }
    GraphicsLockScope(const GraphicsLockScope&) = delete;
    GraphicsLockScope& operator=(const GraphicsLockScope&) = delete;
};

// Indexed by eTazelAlphaOp values 0 to 10 in the same order; alphaOpOf maps a factor back by
// searching it.
constexpr GLenum kAlphaOpFactors[] = {
    GL_ZERO,
    GL_ONE,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
};
constexpr long kAlphaOpCount = sizeof(kAlphaOpFactors) / sizeof(kAlphaOpFactors[0]);

// Clamps to 0..1: 1.5 gives 1, -0.2 gives 0, and NaN fails the first comparison and gives 0.
float clampUnit(float value) {
    if (!(value >= 0)) return 0;  // NaN too
    return value > 1 ? 1 : value;
}

// A splice list ends at the first entry without width, so an all-zero entry ends it, and NaN
// coordinates end it too.
bool isTerminator(const ZGraphicSpliceStruct& splice) {
    return !(splice.x2 > splice.x1);
}

// Source-triangle determinant as the point mapping expects it.
float triangleDeterminant(float ax, float ay, float bx, float by, float cx, float cy) {
    // Twice the signed area of a, b, c: for (0,0), (1,0), (0,1) it is 1, and 0 means the three
    // points lie on one line.
    return bx * cy - by * cx + ax * (by - cy) + ay * (cx - bx);
}

// Only one texture target is on at a time; the active pixel shader follows it.
void enableTextureTarget(GLenum target) {
    // Both targets are disabled first, since enabling one leaves the other enabled.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glEnable(target);
    ZPixelShaderGL::updateTexMode(target);
}

// Hands the pixel array over without copying it; from is left empty.
void moveImage(ZImage& from, ZImage& to) {
    // to gives up its own array first; after the adoption both images would point at one array, so
    // from is emptied next.
    to.freeImage();
    to.setPixels(static_cast<unsigned long>(from.getImageWidth()),
                 static_cast<unsigned long>(from.getImageHeight()), from.hasAlphaChannel(),
                 from.getPixels(), from.isGreyscale(), from.isHiQuality());
    // Adopting null gives the array up without freeing it.
    from.setPixels(0, 0, false, nullptr, false, true);
}

bool readPictureFile(const char* path, unsigned char*& data, unsigned long& size) {
    // On success data is the loader's array, which each caller here frees with delete[]; a null
    // path fails without a read.
    if (path && ZResource::loadResource(path, data, size)) return true;
    ZCore::logMessage("OpenGL: couldn't read picture %s, ERROR", path ? path : "(null)");
    return false;
}

}  // namespace

// ---- Object ----

ZGraphicGL::ZGraphicGL() {
    // Every slot starts empty and is marked to get its filter and wrap on first bind; the graphic
    // joins the list only after its fields are set, so a sweep never sees them half made.
    clearTextureSlots(0);
    markTexturesForReapply(true, true);
    memset(m_splices, 0, sizeof(m_splices));
    GraphicsLockScope lock;
    g_lGlGraphics.addToTail(this);
}

ZGraphicGL::~ZGraphicGL() {
    // Out of the list before its fields change: other threads sweep the list's fields.
    {
        GraphicsLockScope lock;
        g_lGlGraphics.remove(this);
    }
    // Runs outside the lock; it takes the lock itself when it has an atlas link to clear.
    freePicture();
    // The array belongs to the caller of makePictureFromArray and is not freed.
    m_array = nullptr;
    GraphicsLockScope lock;
    // Nothing may keep pointing at a graphic that is gone.
    for (ZGraphicGL* graphic : g_lGlGraphics) {
        // A graphic waiting to be copied into this atlas loses its placement; one already drawing
        // from it drops the shared names and has no texture until it is uploaded again.
        if (graphic->m_pendingAtlas == this) graphic->m_pendingAtlas = nullptr;
        if (graphic->m_atlas == this) graphic->forgetAtlasTextures();
    }
    // Only a graphic once drawn into is on the stack, which belongs to the main thread: others
    // (pictures decoded and dropped by a loader thread) leave it alone.
    if (m_drawnInto) removeFromRenderTargets(this);
}

// prepareDecoded and upload's prepared path both refuse an enabled key, so the key is always
// applied at upload time from the stored value.
void ZGraphicGL::setColorKey(bool enable, unsigned char c1, unsigned char c2, unsigned char c3) {
    m_colorKeyEnabled = enable;
    m_colorKey = enable ? (static_cast<uint32_t>(c1) << 16 | static_cast<uint32_t>(c2) << 8 |
                           static_cast<uint32_t>(c3))
                        : 0;
}

ZGraphic* ZGraphicGL::getAtlas() {
    if (m_atlas) return m_atlas;
    return m_pendingAtlas;
}

// An atlas plus a size of at least 1x1 makes a view; the graphic's own textures are deleted just
// above while m_atlas still holds any old link, and deleteTexturesFrom deletes GL names only when
// no atlas is linked, so names shared with an earlier atlas survive.
void ZGraphicGL::setInAtlas(ZGraphic* atlas, long x, long y, long width, long height) {
    ZGraphicGL* page = static_cast<ZGraphicGL*>(atlas);
    if (page && width >= 1 && height >= 1) {
        // A view of an atlas that is already built.
        deleteTexturesFrom(0);
        {
            GraphicsLockScope lock;
            forgetAtlasTextures();
            m_atlas = page;
            m_pendingAtlas = nullptr;
            // The offset is stored in UV-scaled units, x times m_uScale: x 64 at scale 2 gives
            // 128. setUVScale rescales it and savePicture divides it back.
            m_atlasOffsetX = static_cast<float>(x) * m_uScale;
            m_atlasOffsetY = static_cast<float>(y) * m_vScale;
        }
        m_pictureWidth = static_cast<float>(width);
        m_pictureHeight = static_cast<float>(height);
        // The view's pixels are the atlas's.
        m_alpha = page->m_alpha;
        m_trueColor = page->m_trueColor;
        m_spliceCount = 0;
        // The view draws through the atlas's texture count and slots, and has no splices of its
        // own.
        m_textureCount = page->m_textureCount;
        // Copies names, targets, formats and sizes, and marks each slot so this graphic's own
        // filter and wrap are applied on its next bind.
        for (long i = 0; i < kMaxTextures; i++) shareTextureSlot(i, *page);
        return;
    }
    // Otherwise the placement is only noted: the next upload copies pixels into the atlas while it
    // still has pending pixels, and a null atlas clears any placement.
    GraphicsLockScope lock;
    m_pendingAtlas = page;
    m_pendingAtlasX = x;
    m_pendingAtlasY = y;
}

// A 100-pixel picture with scaleSize and a U scale of 0.5 reports 50.
float ZGraphicGL::getWidth() {
    return m_scaleSize ? m_pictureWidth * m_uScale : m_pictureWidth;
}

float ZGraphicGL::getHeight() {
    return m_scaleSize ? m_pictureHeight * m_vScale : m_pictureHeight;
}

// Texture slot 0's allocated size, which can exceed the picture when the texture is padded; it is
// 1 without a texture, as cleared slots hold 1.
float ZGraphicGL::getSurfaceWidth() {
    return m_scaleSize ? m_textureWidths[0] * m_uScale : m_textureWidths[0];
}

float ZGraphicGL::getSurfaceHeight() {
    return m_scaleSize ? m_textureHeights[0] * m_vScale : m_textureHeights[0];
}

// Only flags are set: each slot's filter reaches GL on its next bind, so a texture shared through
// an atlas takes the filter of the graphic that last bound it after a change.
void ZGraphicGL::setTextureQuality(bool smooth) {
    m_filter = smooth ? GL_LINEAR : GL_NEAREST;
    markTexturesForReapply(true, false);
}

// Maps the stored GL mode back to 1 or 2; anything else, clamping included, reads as 0.
long ZGraphicGL::getTextureWrappingMode() {
    if (m_wrapMode == GL_REPEAT) return 1;
    if (m_wrapMode == GL_MIRRORED_REPEAT) return 2;
    return 0;
}

// Any other value keeps the current mode but still marks every slot, which only costs a repeated
// parameter call on the next bind.
void ZGraphicGL::allowTextureWrap(long mode) {
    if (mode == 0)
        m_wrapMode = GL_CLAMP_TO_EDGE;
    else if (mode == 1)
        m_wrapMode = GL_REPEAT;
    else if (mode == 2)
        m_wrapMode = GL_MIRRORED_REPEAT;
    markTexturesForReapply(false, true);
}

// Offsets are rescaled under the lock, since loader threads write them: 128 at an old scale of 2
// becomes 64 at a new scale of 1, and a zero old scale leaves the offset unchanged.
void ZGraphicGL::setUVScale(float u, float v, bool scaleSize) {
    {
        GraphicsLockScope lock;
        if (m_uScale != 0) m_atlasOffsetX = m_atlasOffsetX / m_uScale * u;
        if (m_vScale != 0) m_atlasOffsetY = m_atlasOffsetY / m_vScale * v;
    }
    m_uScale = u;
    m_vScale = v;
    m_scaleSize = scaleSize;
    // The bound size of the texture coordinates carries the scale.
    if (g_nCurBoundTexId != kNoTexture) resetTextureCache();
}

float ZGraphicGL::get3dUDivider() {
    return uDivisor(0);
}

float ZGraphicGL::get3dVDivider() {
    return vDivisor(0);
}

// A 2D texture takes coordinates in 0..1, so pixel coordinates are divided by its width; a
// rectangle texture takes them in pixels, so the divisor is 1.
float ZGraphicGL::uDivisor(long i) const {
    return m_textureTargets[i] == GL_TEXTURE_2D ? m_textureWidths[i] : 1.0f;
}

float ZGraphicGL::vDivisor(long i) const {
    return m_textureTargets[i] == GL_TEXTURE_2D ? m_textureHeights[i] : 1.0f;
}

// Sets flags only; bindTexture applies and clears them slot by slot.
void ZGraphicGL::markTexturesForReapply(bool filter, bool wrap) {
    for (long i = 0; i < kMaxTextures; i++) {
        if (filter) m_reapplyFilter[i] = true;
        if (wrap) m_reapplyWrap[i] = true;
    }
}

// The page keeps ownership: callers link m_atlas as well, which keeps deleteTexturesFrom from
// deleting the shared names.
void ZGraphicGL::shareTextureSlot(long i, const ZGraphicGL& page) {
    m_textureNames[i] = page.m_textureNames[i];
    m_textureTargets[i] = page.m_textureTargets[i];
    m_textureFormats[i] = page.m_textureFormats[i];
    m_textureWidths[i] = page.m_textureWidths[i];
    m_textureHeights[i] = page.m_textureHeights[i];
    m_reapplyFilter[i] = true;
    m_reapplyWrap[i] = true;
}

// ---- Blend factors and blit colour ----

GLenum ZGraphicGL::sourceFactor(long op) {
    // An out-of-range op, such as -1 or 11, becomes GL_SRC_ALPHA.
    return op >= 0 && op < kAlphaOpCount ? kAlphaOpFactors[op] : GL_SRC_ALPHA;
}

// Out of range falls back to GL_ONE here, so an unknown pair of ops gives (source alpha, one).
GLenum ZGraphicGL::destinationFactor(long op) {
    return op >= 0 && op < kAlphaOpCount ? kAlphaOpFactors[op] : GL_ONE;
}

// The first table entry equal to the factor wins; a factor outside the table reads as
// eTazelAlphaOpSrcAlpha.
eTazelAlphaOp ZGraphicGL::alphaOpOf(GLenum factor) {
    for (long op = 0; op < kAlphaOpCount; op++)
        if (kAlphaOpFactors[op] == factor) return static_cast<eTazelAlphaOp>(op);
    return eTazelAlphaOpSrcAlpha;
}

void ZGraphicGL::setAlphaOp(eTazelAlphaOp source, eTazelAlphaOp destination,
                            eTazelAlphaOp alphaSource, eTazelAlphaOp alphaDestination) {
    m_srcFactor = sourceFactor(source);
    m_dstFactor = destinationFactor(destination);
    // A negative alpha op, eTazelAlphaOpSameAsColor, takes the colour op before mapping, so it
    // also inherits that op's fallback.
    m_alphaSrcFactor = sourceFactor(alphaSource < 0 ? source : alphaSource);
    m_alphaDstFactor = destinationFactor(alphaDestination < 0 ? destination : alphaDestination);
}

void ZGraphicGL::setAlphaMode(long mode) {
    switch (mode) {
        case 0:
        case 4:
            m_srcFactor = GL_SRC_ALPHA;
            m_dstFactor = GL_ONE;
            break;
        case 1:
            m_srcFactor = GL_SRC_ALPHA;
            m_dstFactor = GL_ONE_MINUS_SRC_ALPHA;
            break;
        case 2:
            m_srcFactor = GL_ONE;
            m_dstFactor = GL_ONE_MINUS_SRC_ALPHA;
            break;
        case 3:
            m_srcFactor = GL_ZERO;
            m_dstFactor = GL_ONE_MINUS_SRC_ALPHA;
            break;
        case 5:
            m_srcFactor = GL_ZERO;
            m_dstFactor = GL_SRC_COLOR;
            break;
        default:
            break;
    }
    // Every mode, known or not, makes the alpha factors equal to the colour factors, so even an
    // unknown mode undoes a separate alpha pair set by setAlphaOp.
    m_alphaSrcFactor = m_srcFactor;
    m_alphaDstFactor = m_dstFactor;
}

eTazelAlphaOp ZGraphicGL::getSrcAlphaOp() {
    return alphaOpOf(m_srcFactor);
}

eTazelAlphaOp ZGraphicGL::getDstAlphaOp() {
    return alphaOpOf(m_dstFactor);
}

eTazelAlphaOp ZGraphicGL::getAlphaSrcAlphaOp() {
    return alphaOpOf(m_alphaSrcFactor);
}

eTazelAlphaOp ZGraphicGL::getAlphaDstAlphaOp() {
    return alphaOpOf(m_alphaDstFactor);
}

void ZGraphicGL::getBlitColor(float* rgba) {
    // A null destination is ignored.
    if (!rgba) return;
    for (int i = 0; i < 4; i++) rgba[i] = m_blitColor[i];
}

void ZGraphicGL::setBlitColor(float r, float g, float b, float a) {
    m_blitColor[0] = clampUnit(r);
    m_blitColor[1] = clampUnit(g);
    m_blitColor[2] = clampUnit(b);
    m_blitColor[3] = clampUnit(a);
    // Set when any clamped component is below 1: (1, 1, 1, 2) clamps to white and leaves it unset,
    // so binding draws with plain white.
    m_blitColorSet =
        m_blitColor[0] < 1 || m_blitColor[1] < 1 || m_blitColor[2] < 1 || m_blitColor[3] < 1;
}

void ZGraphicGL::applyBlendFactors() {
    applyBlend(m_srcFactor, m_dstFactor, m_alphaSrcFactor, m_alphaDstFactor);
}

void ZGraphicGL::applyBlend(GLenum src, GLenum dst, GLenum alphaSrc, GLenum alphaDst) {
    // Skips GL when all four factors match the cache; the cache only holds while nothing else
    // changes the blend function, which is why it is reset after context switches.
    if (g_nCurSrcAlphaMode == static_cast<long>(src) &&
        g_nCurDstAlphaMode == static_cast<long>(dst) &&
        g_nCurAlphaSrcAlphaMode == static_cast<long>(alphaSrc) &&
        g_nCurAlphaDstAlphaMode == static_cast<long>(alphaDst))
        return;
    g_nCurSrcAlphaMode = src;
    g_nCurDstAlphaMode = dst;
    g_nCurAlphaSrcAlphaMode = alphaSrc;
    g_nCurAlphaDstAlphaMode = alphaDst;
    // A separate alpha pair is sent only when it differs and the extension exists; otherwise the
    // colour pair governs alpha too.
    if ((alphaSrc == src && alphaDst == dst) || !ZGLExtensions::blendFuncSeparate)
        glBlendFunc(src, dst);
    else
        ZGLExtensions::blendFuncSeparate(src, dst, alphaSrc, alphaDst);
}

// ---- Process-wide state ----

void ZGraphicGL::setup(ZWindowGL* window) {
    // Caches and the target stack are cleared before the window check, so setup with a null window
    // only forgets state.
    g_lpZWindow = window;
    resetCaches();
    for (long i = 0; i < kRenderTargetStackSize; i++) g_lpCurRenderTarget[i] = nullptr;
    if (!window) return;
    g_fCurWindowHeight = static_cast<float>(window->getWindowHeight());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    // Brings GL's client state in line with the freshly reset caches.
    resetClientState();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void ZGraphicGL::cleanup() {
    {
        GraphicsLockScope lock;
        // Each picture is freed while the window is still set, so its textures and render targets
        // are destroyed through GL.
        for (ZGraphicGL* graphic : g_lGlGraphics) graphic->freePicture();
    }
    for (long i = 0; i < kRenderTargetStackSize; i++) g_lpCurRenderTarget[i] = nullptr;
    resetCaches();
    // The context goes next: nothing may reach GL through this window any more.
    g_lpZWindow = nullptr;
}

void ZGraphicGL::resetCaches() {
    // The client arrays may still be a batch's: they go back to the immediate arrays before the
    // cache forgets which batch had them.
    unbindBatch();
    g_nCurSrcAlphaMode = -1;
    g_nCurDstAlphaMode = -1;
    g_nCurAlphaSrcAlphaMode = -1;
    g_nCurAlphaDstAlphaMode = -1;
    g_nCurBoundTexId = kNoTexture;
    g_nCurTexMode = -1;
    g_fCurBoundTexWidth = 1.0f;
    g_fCurBoundTexHeight = 1.0f;
    g_bCurColorSet = false;
    g_lpCurBoundBatch = nullptr;
}

void ZGraphicGL::resetTextureCache() {
    // After this GL has no target enabled and no texture-coordinate array, so the next bindTexture
    // enables both; without a window only the cache is reset.
    g_nCurBoundTexId = kNoTexture;
    g_nCurTexMode = -1;
    g_fCurBoundTexWidth = 1.0f;
    g_fCurBoundTexHeight = 1.0f;
    if (!g_lpZWindow) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void ZGraphicGL::resetClientState() {
    // Sets up what immediate drawing assumes: no texture, vertex array on, no colour or
    // texture-coordinate array, no fragment program, arrays pointing at the immediate buffers,
    // colour white.
    if (!g_lpZWindow) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    if (ZGLExtensions::bindBuffer) ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (g_lpZWindow->hasPixelShaderSupport()) {
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        ZPixelShaderGL::forgetActiveProgram();
    }
    glVertexPointer(3, GL_FLOAT, 0, g_fVertexArray);
    glTexCoordPointer(2, GL_FLOAT, 0, g_fUvArray);
    glColor4f(1, 1, 1, 1);
}

void ZGraphicGL::unbindBatch() {
    // Does nothing unless a batch is recorded; the colour array is switched off because immediate
    // draws use the current colour.
    if (!g_lpCurBoundBatch) return;
    g_lpCurBoundBatch = nullptr;
    if (!g_lpZWindow) return;
    // A batch may have drawn from a vertex buffer: the immediate arrays are client memory.
    if (ZGLExtensions::bindBuffer) ZGLExtensions::bindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, g_fVertexArray);
    glTexCoordPointer(2, GL_FLOAT, 0, g_fUvArray);
}

void ZGraphicGL::unbindTexture() {
    // Goes to GL only when the cache says a texture or target may still be enabled.
    if (g_nCurBoundTexId == kNoTexture && g_nCurTexMode == -1) return;
    resetTextureCache();
}

// The z of every blit; 0 without a window.
float ZGraphicGL::blitDepth() {
    return g_lpZWindow ? g_lpZWindow->getBlitDepth() : 0.0f;
}

void* ZGraphicGL::enterMainContext() {
    // Returns the context that was current so leaveMainContext can restore it; the main context is
    // made current only when it is not already.
    if (!g_lpZWindow) return nullptr;
    void* previous = g_lpZWindow->getBackBufferRenderContext();
    void* main = g_lpZWindow->getMainGLContext();
    if (previous != main) g_lpZWindow->makeGLContextCurrent(main);
    return previous;
}

void ZGraphicGL::leaveMainContext(void* previous) {
    // Restores only a non-null context other than the main one; null, as when there was no window
    // or the context was destroyed meanwhile, leaves the main context current.
    if (!g_lpZWindow) return;
    if (previous && previous != g_lpZWindow->getMainGLContext())
        g_lpZWindow->makeGLContextCurrent(previous);
}

// ---- Texture binding ----

GLint ZGraphicGL::minifyingFilter(GLenum target) const {
    // Rectangle textures have no mip-map levels.
    if (!m_mipmapsInEffect || target != GL_TEXTURE_2D) return static_cast<GLint>(m_filter);
    // With mip-maps, nearest becomes GL_LINEAR_MIPMAP_NEAREST and linear GL_LINEAR_MIPMAP_LINEAR;
    // the magnifying filter stays m_filter.
    return m_filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
}

GLenum ZGraphicGL::wrapModeFor(GLenum target) const {
    // Rectangle textures can only clamp; anything else is an error that sticks in GL.
    return target == GL_TEXTURE_2D ? m_wrapMode : GL_CLAMP_TO_EDGE;
}

void ZGraphicGL::applyTextureParameters(GLenum target) {
    applyFilter(target);
    applyWrap(target);
}

// The level-of-detail bias is only written when the window asks for a nonzero one.
void ZGraphicGL::applyFilter(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minifyingFilter(target));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(m_filter));
    float bias = g_lpZWindow ? g_lpZWindow->getMipMapBias() : 0.0f;
    if (bias != 0) glTexParameterf(target, GL_TEXTURE_LOD_BIAS, bias);
}

void ZGraphicGL::applyWrap(GLenum target) {
    GLint wrap = static_cast<GLint>(wrapModeFor(target));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
}

// Returns false, binding nothing, without a window, for an index outside the picture's textures or
// for an empty slot, and callers then skip the draw; before binding, any batch is unbound because
// its arrays replace the immediate ones.
bool ZGraphicGL::bindTexture(long index, bool blending, float alpha, bool forceBlending) {
    if (!g_lpZWindow || index < 0 || index >= m_textureCount || index >= kMaxTextures ||
        m_textureNames[index] == kNoTexture)
        return false;
    unbindBatch();
    uint32_t name = m_textureNames[index];
    GLenum target = m_textureTargets[index];
    // GL calls are skipped when this name is already bound; the divisors are recomputed only when
    // the name changes, which is why setUVScale resets the texture cache.
    if (name != g_nCurBoundTexId) {
        if (g_nCurBoundTexId == kNoTexture) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        g_nCurBoundTexId = name;
        if (static_cast<long>(target) != g_nCurTexMode) {
            g_nCurTexMode = target;
            enableTextureTarget(target);
        }
        glBindTexture(target, name);
        g_fCurBoundTexWidth = uDivisor(index) * m_uScale;
        g_fCurBoundTexHeight = vDivisor(index) * m_vScale;
    }
    // Filter and wrap live in the texture, so a slot flagged by a setting change or a new texture
    // is reapplied once and the flag cleared.
    if (m_reapplyFilter[index]) {
        m_reapplyFilter[index] = false;
        applyFilter(target);
    }
    if (m_reapplyWrap[index]) {
        m_reapplyWrap[index] = false;
        applyWrap(target);
    }

    // Without blending alpha is ignored: the picture is drawn with the blit colour if one is set,
    // else white, and glColor is sent only when the cache says the colour changed.
    if (!blending) {
        glDisable(GL_BLEND);
        if (m_blitColorSet) {
            glColor4fv(m_blitColor);
            g_bCurColorSet = true;
        } else if (g_bCurColorSet) {
            g_bCurColorSet = false;
            glColor4f(1, 1, 1, 1);
        }
        return true;
    }

    // Only the standard alpha blend can be replaced by drawing without blending.
    bool defaultFactors = m_srcFactor == GL_SRC_ALPHA && m_dstFactor == GL_ONE_MINUS_SRC_ALPHA &&
                          m_alphaSrcFactor == GL_SRC_ALPHA &&
                          m_alphaDstFactor == GL_ONE_MINUS_SRC_ALPHA;
    // Skipping blending changes nothing when the picture has no alpha, the blit alpha times alpha
    // is at least 1 and the factors are standard: alpha 1 on an RGB picture turns blending off,
    // while alpha 0.5 keeps it. forceBlending keeps it on.
    bool opaque = !forceBlending && !m_alpha && m_blitColor[3] * alpha >= 1 && defaultFactors;
    // 3D drawing always draws without blending.
    if (g_lpZWindow->get3dFlag() || opaque)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    applyBlendFactors();
    // The blit colour's alpha is multiplied by alpha, so 0.5 and 0.5 send 0.25; without a blit
    // colour, white with alpha is sent when alpha is below 1.
    if (m_blitColorSet) {
        glColor4f(m_blitColor[0], m_blitColor[1], m_blitColor[2], m_blitColor[3] * alpha);
        g_bCurColorSet = true;
    } else if (alpha < 1) {
        glColor4f(1, 1, 1, alpha);
        g_bCurColorSet = true;
    } else if (g_bCurColorSet) {
        g_bCurColorSet = false;
        glColor4f(1, 1, 1, 1);
    }
    return true;
}

// ---- Loading ----

bool ZGraphicGL::decodeInto(ZImage& image, const char* name, const unsigned char* data,
                            unsigned long size) {
    // Missing or empty data fails before decoding.
    if (!data || size == 0) return false;
    return image.decodeImage(ZImage::detectFormat(name ? name : ""), data, size);
}

bool ZGraphicGL::loadPicture(const char* path, bool trueColor, bool alpha, bool splice, long phase,
                             ZGraphicSpliceStruct* splices) {
    // Phase 2 uploads what an earlier phase 1 decoded into this graphic, so no file is read.
    if (phase < 0 || phase > 2) return false;
    if (phase == 2)
        return loadPictureFromPtr(path, nullptr, 0, trueColor, alpha, splice, 2, splices);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!readPictureFile(path, data, size)) return false;
    bool result = loadPictureFromPtr(path, data, size, trueColor, alpha, splice, phase, splices);
    // The file's bytes are freed whatever the result; later phases work from the decoded images.
    delete[] data;
    return result;
}

bool ZGraphicGL::loadPictureFromPtr(const char* name, const unsigned char* data, unsigned long size,
                                    bool trueColor, bool alpha, bool splice, long phase,
                                    ZGraphicSpliceStruct* splices) {
    if (phase < 0 || phase > 2) return false;
    if (phase != 2) {
        // Phases 0 and 1 start from an empty graphic; a failed decode leaves it empty and returns
        // false.
        freePicture();
        if (!decodeInto(m_colorImage, name, data, size)) {
            m_colorImage.freeImage();
            return false;
        }
        keepDecoded(trueColor, alpha);
        // Phase 1 stops after decoding and preparing, before any upload; phase 2 continues below
        // from the kept images.
        if (phase == 1) {
            prepareDecoded();
            return true;
        }
    }
    // Alpha is dropped when neither image has an alpha channel and no colour key is enabled, so
    // such a picture uploads as RGB even when alpha was asked for.
    if (!m_colorImage.hasAlphaChannel() && !m_alphaImage.hasAlphaChannel() && !m_colorKeyEnabled) {
        m_alpha = false;
        alpha = false;
    }
    // uploadDecoded frees both images and the prepared pixels whether or not the upload succeeds.
    return uploadDecoded(m_alphaImage.getPixels(), trueColor, alpha, splice, splices);
}

bool ZGraphicGL::loadPictureWithMask(const char* colorPath, const char* maskPath, bool trueColor,
                                     bool splice, long phase, ZGraphicSpliceStruct* splices) {
    if (phase < 0 || phase > 2) return false;
    if (phase == 2)
        return loadPictureWithMaskFromPtr(colorPath, nullptr, 0, maskPath, nullptr, 0, trueColor,
                                          splice, 2, splices);
    unsigned char* colorData = nullptr;
    unsigned long colorSize = 0;
    if (!readPictureFile(colorPath, colorData, colorSize)) return false;
    unsigned char* maskData = nullptr;
    unsigned long maskSize = 0;
    // The colour file's bytes are freed before failing on the mask.
    if (!readPictureFile(maskPath, maskData, maskSize)) {
        delete[] colorData;
        return false;
    }
    bool result = loadPictureWithMaskFromPtr(colorPath, colorData, colorSize, maskPath, maskData,
                                             maskSize, trueColor, splice, phase, splices);
    delete[] colorData;
    delete[] maskData;
    return result;
}

bool ZGraphicGL::loadPictureWithMaskFromPtr(const char* colorName, const unsigned char* colorData,
                                            unsigned long colorSize, const char* maskName,
                                            const unsigned char* maskData, unsigned long maskSize,
                                            bool trueColor, bool splice, long phase,
                                            ZGraphicSpliceStruct* splices) {
    if (phase < 0 || phase > 2) return false;
    if (phase != 2) {
        freePicture();
        if (!decodeInto(m_colorImage, colorName, colorData, colorSize)) {
            m_colorImage.freeImage();
            return false;
        }
        // A failed mask frees the colour image too, so nothing is left half loaded.
        if (!decodeInto(m_alphaImage, maskName, maskData, maskSize)) {
            m_colorImage.freeImage();
            m_alphaImage.freeImage();
            return false;
        }
        // The mask is read pixel for pixel beside the picture.
        if (m_alphaImage.getImageWidth() != m_colorImage.getImageWidth() ||
            m_alphaImage.getImageHeight() != m_colorImage.getImageHeight()) {
            ZCore::logMessage("OpenGL: mask %s is %ldx%ld, picture %s is %ldx%ld, ERROR",
                              maskName ? maskName : "", m_alphaImage.getImageWidth(),
                              m_alphaImage.getImageHeight(), colorName ? colorName : "",
                              m_colorImage.getImageWidth(), m_colorImage.getImageHeight());
            m_colorImage.freeImage();
            m_alphaImage.freeImage();
            return false;
        }
        // A masked picture always has alpha.
        keepDecoded(trueColor, true);
        // Phase 1 returns without prepareDecoded: a masked picture is prepared at upload, where
        // the mask is combined.
        if (phase == 1) return true;
    }
    const uint32_t* mask = m_alphaImage.getPixels();
    // A mask that went missing since decoding (a size that no longer matches) is not read.
    if (m_alphaImage.getImageWidth() != m_colorImage.getImageWidth() ||
        m_alphaImage.getImageHeight() != m_colorImage.getImageHeight())
        mask = nullptr;
    // Uploads with m_alpha, which keepDecoded set to true when decoding.
    return uploadDecoded(mask, trueColor, m_alpha, splice, splices);
}

// A picture decoded now and uploaded later (often decoded on a loader thread) gets its texture's
// pixels made here, so that the upload on the main thread only copies them. Only a picture
// whose alpha is its own is prepared; the upload uses the result while nothing (a colour key, a
// mask) asks for other pixels.
void ZGraphicGL::prepareDecoded() {
    // Any earlier preparation is dropped first, so a skipped or failed preparation leaves none and
    // the upload prepares at its own time.
    m_prepared.reset();
    const uint32_t* pixels = m_colorImage.getPixels();
    long width = m_colorImage.getImageWidth(), height = m_colorImage.getImageHeight();
    // A picture without alpha or without its own alpha channel, a keyed picture and an empty image
    // are not prepared.
    if (!pixels || !m_alpha || m_colorKeyEnabled || !m_colorImage.hasAlphaChannel() || width <= 0 ||
        height <= 0)
        return;
    // Allocation failure is not an error: the upload then prepares the pixels itself.
    m_prepared.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!m_prepared) return;
    ZTexturePixels::Source source;
    source.pixels = pixels;
    source.width = width;
    source.height = height;
    source.alpha = true;
    ZTexturePixels::prepareRect(source, 0, 0, width, height, m_prepared.get(), width, height, 0, 0);
}

// Records the flags and the picture size from the colour image; upload later picks the texture
// format from them.
void ZGraphicGL::keepDecoded(bool trueColor, bool alpha) {
    m_trueColor = trueColor;
    m_alpha = alpha;
    m_pictureWidth = static_cast<float>(m_colorImage.getImageWidth());
    m_pictureHeight = static_cast<float>(m_colorImage.getImageHeight());
}

// Uploads what the images hold, then frees them. A true-colour decode uploaded without
// true colour loses the flag.
bool ZGraphicGL::uploadDecoded(const uint32_t* mask, bool trueColor, bool alpha, bool splice,
                               ZGraphicSpliceStruct* splices) {
    // The true-colour flag can only be cleared here: a phase-1 decode with trueColor followed by a
    // phase-2 call without it uploads without true colour.
    if (m_trueColor && !trueColor) m_trueColor = false;
    bool uploaded = upload(m_colorImage.getPixels(), mask, m_colorImage.getImageWidth(),
                           m_colorImage.getImageHeight(), trueColor, alpha, splice, splices);
    m_colorImage.freeImage();
    m_alphaImage.freeImage();
    m_prepared.reset();
    return uploaded;
}

// The pointer is kept, not the pixels, so pollArray uploads the caller's current contents again;
// the array must stay valid while pollArray may be called.
bool ZGraphicGL::makePictureFromArray(uint32_t* pixels, long width, long height, bool trueColor,
                                      bool alpha, bool splice, ZGraphicSpliceStruct* splices) {
    if (!pixels || width <= 0 || height <= 0) return false;
    m_trueColor = trueColor;
    m_alpha = alpha;
    m_pictureWidth = static_cast<float>(width);
    m_pictureHeight = static_cast<float>(height);
    m_array = pixels;
    return upload(pixels, nullptr, width, height, trueColor, alpha, splice, splices);
}

void ZGraphicGL::pollArray() {
    if (!m_array) return;
    // One entry more than the textures, all zeroed, so the copied list always ends with a
    // terminator.
    ZGraphicSpliceStruct splices[kMaxTextures + 1];
    memset(splices, 0, sizeof(splices));
    long count = std::min(m_spliceCount, kMaxTextures);
    for (long i = 0; i < count; i++) splices[i] = m_splices[i];
    // A picture uploaded without splices uploads again without them; otherwise the same splice
    // layout is reused.
    upload(m_array, nullptr, static_cast<long>(m_pictureWidth), static_cast<long>(m_pictureHeight),
           m_trueColor, m_alpha, count != 0, splices);
}

// ---- Upload ----

bool ZGraphicGL::upload(const uint32_t* pixels, const uint32_t* mask, long width, long height,
                        bool trueColor, bool alpha, bool splice,
                        const ZGraphicSpliceStruct* splices) {
    // While the pending atlas still has pixels in memory the picture is copied into them and no
    // texture is made; the texture comes with finalizeAtlas.
    if (m_pendingAtlas && m_pendingAtlas->m_atlasPixels) {
        uploadIntoAtlas(pixels, mask, width, height, trueColor, alpha);
        return true;
    }
    if (!g_lpZWindow) {
        ZCore::logMessage("OpenGL: no window to upload a picture to, ERROR");
        return false;
    }
    // Textures are made in the main context, whichever context is current, such as a render
    // target's.
    void* previous = enterMainContext();
    {
        // A graphic that lived in an atlas gets textures of its own.
        GraphicsLockScope lock;
        forgetAtlasTextures();
        // A pending atlas whose pixels are already gone is dropped here.
        m_pendingAtlas = nullptr;
    }
    // Mip-maps take effect only for textures made by this upload.
    m_mipmapsInEffect = m_mipmapsRequested;

    bool useSplices = false;
    long count = 0;
    if (splice) {
        if (splices) {
            // The caller's list is copied up to its terminator, at most kMaxTextures entries; a
            // list whose first entry is a terminator still takes the spliced path and ends with no
            // texture.
            while (count < kMaxTextures && !isTerminator(splices[count])) {
                m_splices[count] = splices[count];
                count++;
            }
            useSplices = true;
        } else {
            // Without a list the helper cuts the picture into splices; a result of zero falls back
            // to one texture.
            count =
                ZGraphicHelper::splice(static_cast<unsigned long>(std::max(width, 0L)),
                                       static_cast<unsigned long>(std::max(height, 0L)), m_splices);
            count = std::min(count, kMaxTextures);
            useSplices = count > 0;
        }
    }

    bool rectangles = g_lpZWindow->getRectangleTexCap();
    bool mipmapsOrWrap = m_mipmapsRequested || m_wrapUsage;
    ZTexturePixels::Source source;
    source.pixels = pixels;
    // The mask is combined only for a picture with alpha.
    source.mask = mask && m_alpha ? mask : nullptr;
    // Null pixels give an empty source.
    source.width = pixels ? width : 0;
    source.height = pixels ? height : 0;
    source.alpha = m_alpha;
    source.colorKeyEnabled = m_colorKeyEnabled;
    source.colorKey = m_colorKey;

    if (!useSplices) {
        m_spliceCount = 0;
        ZTextureSize size = ZTextureSize::forPicture(width, height, rectangles, mipmapsOrWrap);
        // Slot 0 is kept so createOrRefreshTexture can update it in place when size and format
        // match; textures after it go.
        deleteTexturesFrom(1);
        m_textureCount = 1;
        // A picture that fills its texture and needs no preparing (or was prepared when it was
        // decoded) goes up as it is.
        const bool fills = pixels && size.width == width && size.height == height;
        // The phase-1 result is used only when made from these very pixels and nothing since asks
        // for a mask or a key: after phase 1 then phase 2 of a texture-sized picture, the prepared
        // copy goes straight to GL.
        const bool prepared = fills && m_prepared && pixels == m_colorImage.getPixels() &&
                              source.alpha && !source.mask && !source.colorKeyEnabled;
        if (prepared) pixels = m_prepared.get();
        const bool asItIs = fills && (prepared || !ZTexturePixels::needsPreparing(source));
        // Room that the picture leaves uncovered is transparent black.
        uint32_t* buffer = nullptr;
        // The buffer is zeroed only when the picture leaves part of the texture uncovered; a
        // filling picture overwrites every texel.
        if (!asItIs)
            buffer = fills ? new (std::nothrow) uint32_t[size.width * size.height]
                           : new (std::nothrow) uint32_t[size.width * size.height]();
        // Out of memory is logged and slot 0 is left as it was.
        if (!asItIs && !buffer) {
            ZCore::logMessage("OpenGL: out of memory for a %ldx%ld texture, ERROR", size.width,
                              size.height);
        } else {
            if (buffer)
                ZTexturePixels::prepareRect(source, 0, 0, width, height, buffer, size.width,
                                            size.height, 0, 0);
            // An atlas always gets a new texture rather than a refresh; a refreshed single texture
            // is not given parameters here, since the flags set afterwards apply them on bind.
            createOrRefreshTexture(0, size.width, size.height, size.target,
                                   buffer ? buffer : pixels, !m_isAtlas, false);
            delete[] buffer;
        }
    } else {
        // Textures needed: one past the highest in-range texture index, so splices on textures 0
        // and 1 give 2; out-of-range indexes are left out.
        m_spliceCount = count;
        long textures = 0;
        for (long i = 0; i < count; i++)
            if (m_splices[i].texture >= 0 && m_splices[i].texture < kMaxTextures)
                textures = std::max(textures, static_cast<long>(m_splices[i].texture) + 1);
        deleteTexturesFrom(textures);
        m_textureCount = textures;
        for (long t = 0; t < textures; t++) {
            long neededWidth = 0, neededHeight = 0;
            for (long i = 0; i < count; i++) {
                const ZGraphicSpliceStruct& s = m_splices[i];
                if (s.texture != t) continue;
                // Each texture must reach the farthest placed edge: a splice 200 wide from x1 0,
                // placed at x 56, needs 256.
                neededWidth = std::max(neededWidth, static_cast<long>(s.x2 - s.x1 + s.x));
                neededHeight = std::max(neededHeight, static_cast<long>(s.y2 - s.y1 + s.y));
            }
            ZTextureSize size =
                ZTextureSize::forSplices(neededWidth, neededHeight, rectangles, mipmapsOrWrap);
            // Zeroed, because splices need not cover their texture.
            uint32_t* buffer = new (std::nothrow) uint32_t[size.width * size.height]();
            if (!buffer) {
                ZCore::logMessage("OpenGL: out of memory for a %ldx%ld texture, ERROR", size.width,
                                  size.height);
                // This texture is skipped and the others still go up.
                continue;
            }
            // Each splice's source rectangle is prepared into its texture at its placement x, y.
            for (long i = 0; i < count; i++) {
                const ZGraphicSpliceStruct& s = m_splices[i];
                if (s.texture != t) continue;
                ZTexturePixels::prepareRect(
                    source, static_cast<long>(s.x1), static_cast<long>(s.y1),
                    static_cast<long>(s.x2), static_cast<long>(s.y2), buffer, size.width,
                    size.height, static_cast<long>(s.x), static_cast<long>(s.y));
            }
            // Spliced textures may be refreshed in place, and get their parameters again when they
            // are.
            createOrRefreshTexture(t, size.width, size.height, size.target, buffer, true, true);
            delete[] buffer;
        }
    }
    // Textures were bound behind the cache, so it is reset before any draw trusts it.
    resetTextureCache();
    leaveMainContext(previous);
    return true;
}

// Updates the slot in place when it already holds a texture of the same size, internal format and
// target, and otherwise replaces it with a new one; the buffer is width by height RGBA bytes.
void ZGraphicGL::createOrRefreshTexture(long index, long width, long height, GLenum target,
                                        const uint32_t* buffer, bool refreshAllowed,
                                        bool parametersOnRefresh) {
    glPushMatrix();
    enableTextureTarget(target);
    // The internal format follows the picture's flags; the data sent is always RGBA bytes, and an
    // RGB texture drops their alpha.
    GLint format = m_alpha ? (m_trueColor ? GL_RGBA8 : GL_RGBA) : (m_trueColor ? GL_RGB8 : GL_RGB);
    // Rectangle textures have no mip-map levels, so generation is asked for 2D only.
    bool generateMipmaps = m_mipmapsRequested && target == GL_TEXTURE_2D;
    // Rows are read tightly packed from the buffer's start, whatever pixel-store state other code
    // left.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);

    bool refresh = refreshAllowed && m_textureNames[index] != kNoTexture &&
                   m_textureWidths[index] == static_cast<float>(width) &&
                   m_textureHeights[index] == static_cast<float>(height) &&
                   m_textureFormats[index] == format && m_textureTargets[index] == target;
    if (refresh) {
        glBindTexture(target, m_textureNames[index]);
        if (parametersOnRefresh) applyTextureParameters(target);
        // Set again before the sub-image so the refreshed image regenerates its levels.
        if (generateMipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexSubImage2D(target, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    } else {
        // The superseded texture goes (an atlas's textures were forgotten, not owned, before).
        if (m_textureNames[index] != kNoTexture) {
            GLuint old = m_textureNames[index];
            glDeleteTextures(1, &old);
        }
        m_textureWidths[index] = static_cast<float>(width);
        m_textureHeights[index] = static_cast<float>(height);
        m_textureFormats[index] = format;
        m_textureTargets[index] = target;
        GLuint name = 0;
        glGenTextures(1, &name);
        m_textureNames[index] = name;
        glBindTexture(target, name);
        applyTextureParameters(target);
        // Before the image, so that its levels are made from it.
        if (generateMipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(target, 0, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    }
    // The next bind applies this graphic's filter and wrap, whatever was set here.
    m_reapplyFilter[index] = true;
    m_reapplyWrap[index] = true;
    glPopMatrix();
}

void ZGraphicGL::deleteTexturesFrom(long first) {
    // GL names are deleted only for a graphic not linked to an atlas, which shares them, and while
    // a window exists; a bound name resets the texture cache first, so a later bind of a reused
    // name is not skipped.
    for (long i = std::max(first, 0L); i < kMaxTextures; i++) {
        if (m_textureNames[i] != kNoTexture) {
            if (m_textureNames[i] == g_nCurBoundTexId) resetTextureCache();
            // A graphic that lives in an atlas shares the atlas's texture.
            if (!m_atlas && g_lpZWindow) {
                GLuint name = m_textureNames[i];
                glDeleteTextures(1, &name);
            }
        }
    }
    clearTextureSlots(first);
}

// Slots from first on hold no texture.
void ZGraphicGL::clearTextureSlots(long first) {
    // Empty slots read as 1x1 2D textures with format -1, so divisors never divide by zero and no
    // format matches for a refresh.
    for (long i = std::max(first, 0L); i < kMaxTextures; i++) {
        m_textureNames[i] = kNoTexture;
        m_textureFormats[i] = -1;
        m_textureWidths[i] = 1.0f;
        m_textureHeights[i] = 1.0f;
        m_textureTargets[i] = GL_TEXTURE_2D;
    }
}

void ZGraphicGL::forgetAtlasTextures() {
    // Takes the lock itself and does nothing without an atlas link; only the slots are cleared, as
    // the names stay the atlas's.
    GraphicsLockScope lock;
    if (!m_atlas) return;
    clearTextureSlots(0);
    m_textureCount = 0;
    m_atlas = nullptr;
    m_atlasOffsetX = 0;
    m_atlasOffsetY = 0;
}

// Deletes its own textures while no atlas is linked, then links to the pending atlas and shares
// its slot 0, which until finalizeAtlas holds the atlas's size and target but no name, so draws
// through it are skipped.
void ZGraphicGL::uploadIntoAtlas(const uint32_t* pixels, const uint32_t* mask, long width,
                                 long height, bool trueColor, bool alpha) {
    ZGraphicGL* atlas = m_pendingAtlas;
    deleteTexturesFrom(0);
    {
        GraphicsLockScope lock;
        forgetAtlasTextures();
        m_spliceCount = 0;
        m_textureCount = 1;
        shareTextureSlot(0, *atlas);
        m_atlas = atlas;
        m_atlasOffsetX = static_cast<float>(m_pendingAtlasX);
        m_atlasOffsetY = static_cast<float>(m_pendingAtlasY);
    }
    // The placement stays pending: until the atlas is finalized, uploading again (pollArray)
    // writes into the atlas's pixels again.
    if (trueColor) atlas->m_trueColor = true;
    if (alpha) atlas->m_alpha = true;
    // An empty picture only links; nothing is copied.
    if (!pixels || width <= 0 || height <= 0) return;

    // The copy uses the atlas's padded texture size as its bounds.
    long atlasWidth = static_cast<long>(atlas->m_textureWidths[0]);
    long atlasHeight = static_cast<long>(atlas->m_textureHeights[0]);
    // The copy clips a negative position, cutting the picture's left or top part.
    ZGraphicHelper::copyRect(pixels, mask, width, height, 0, 0, width, height, atlas->m_atlasPixels,
                             atlasWidth, atlasHeight, m_pendingAtlasX, m_pendingAtlasY,
                             atlas->m_atlasBorder);
}

// ---- Atlases ----

bool ZGraphicGL::makeAtlas(long width, long height, bool border) {
    // Any old picture goes first, so even a negative size leaves the graphic empty.
    freePicture();
    if (width < 0 || height < 0) return false;
    m_trueColor = false;
    m_alpha = false;
    m_pictureWidth = static_cast<float>(width);
    m_pictureHeight = static_cast<float>(height);
    bool rectangles = g_lpZWindow && g_lpZWindow->getRectangleTexCap();
    ZTextureSize size =
        ZTextureSize::forPicture(width, height, rectangles, m_mipmapsRequested || m_wrapUsage);
    // Zeroed pixels of the padded texture size, filled by later uploads; the atlas starts without
    // alpha or true colour, which its pictures add, and slot 0 has no name until finalizeAtlas.
    m_atlasPixels = new (std::nothrow) uint32_t[size.width * size.height]();
    if (!m_atlasPixels) {
        ZCore::logMessage("OpenGL: out of memory for a %ldx%ld atlas, ERROR", size.width,
                          size.height);
        return false;
    }
    m_textureCount = 1;
    m_textureWidths[0] = static_cast<float>(size.width);
    m_textureHeights[0] = static_cast<float>(size.height);
    m_textureTargets[0] = size.target;
    // Makes upload always create a new texture rather than refresh one.
    m_isAtlas = true;
    m_atlasBorder = border;
    return true;
}

bool ZGraphicGL::finalizeAtlas() {
    // Fails unless makeAtlas ran and its pixels are still pending.
    if (!m_isAtlas || !m_atlasPixels) return false;
    long width = static_cast<long>(m_textureWidths[0]);
    long height = static_cast<long>(m_textureHeights[0]);
    // Without a window the pixels stay for a later try.
    if (!upload(m_atlasPixels, nullptr, width, height, m_trueColor, m_alpha, false, nullptr))
        return false;
    // With the pixels gone, later uploads of pictures placed here make textures of their own.
    delete[] m_atlasPixels;
    m_atlasPixels = nullptr;
    GraphicsLockScope lock;
    for (ZGraphicGL* graphic : g_lGlGraphics) {
        // Every picture placed in the atlas takes the new texture name in its slot 0.
        if (graphic->m_atlas == this) graphic->shareTextureSlot(0, *this);
    }
    return true;
}

// Works without a window: GL objects are destroyed only while one exists, and the fields are
// cleared either way.
void ZGraphicGL::freePicture() {
    bool textures = false;
    for (long i = 0; i < kMaxTextures; i++)
        if (m_textureNames[i] != kNoTexture) textures = true;
    // The graphic's own state first: one that holds nothing of OpenGL (one being decoded on a
    // loader thread, maybe while the window is being made) never reads the window.
    if ((textures || m_renderContext || m_renderBuffer) && g_lpZWindow) {
        // A target freed while it is being drawn into is ended first, so that drawing goes back
        // to the window (or the outer target).
        if (m_renderContext && g_lpCurRenderTarget[0] == this) endRenderToTarget();
        void* previous = enterMainContext();
        deleteTexturesFrom(0);
        if (m_renderBuffer) g_lpZWindow->destroyGLPBuffer(m_renderBuffer);
        if (m_renderContext) g_lpZWindow->destroyGLContext(m_renderContext);
        // A destroyed context must not be made current again.
        if (previous == m_renderContext) previous = nullptr;
        leaveMainContext(previous);
    }
    m_renderContext = nullptr;
    m_renderBuffer = nullptr;
    clearTextureSlots(0);
    m_textureCount = 0;
    m_spliceCount = 0;
    // The atlas link is cleared under the lock; a pending placement is kept.
    if (m_atlas) {
        GraphicsLockScope lock;
        m_atlas = nullptr;
        m_atlasOffsetX = 0;
        m_atlasOffsetY = 0;
    }
    delete[] m_atlasPixels;
    m_atlasPixels = nullptr;
    m_isAtlas = false;
    m_colorImage.freeImage();
    m_alphaImage.freeImage();
    m_prepared.reset();
}

// Fails for a graphic of another renderer or for itself; otherwise frees this picture and takes
// the source's decoded images, prepared pixels, flags and size.
bool ZGraphicGL::takePicture(ZGraphic* other) {
    ZGraphicGL* source = dynamic_cast<ZGraphicGL*>(other);
    if (!source || source == this) return false;
    freePicture();
    {
        // The new picture gets textures of its own when it is uploaded, wherever the old one lay.
        GraphicsLockScope lock;
        m_pendingAtlas = nullptr;
    }
    // A caller's array no longer describes the picture, so pollArray stops uploading it.
    m_array = nullptr;
    moveImage(source->m_colorImage, m_colorImage);
    moveImage(source->m_alphaImage, m_alphaImage);
    m_prepared = std::move(source->m_prepared);
    m_trueColor = source->m_trueColor;
    m_alpha = source->m_alpha;
    m_pictureWidth = source->m_pictureWidth;
    m_pictureHeight = source->m_pictureHeight;
    // Leaves the source empty; its images were already emptied by the moves.
    source->freePicture();
    return true;
}

// ---- Drawing helpers ----

void ZGraphicGL::setQuadVertices(float left, float top, float right, float bottom, bool flipX,
                                 bool flipY, float z) {
    // Vertices go top-left, top-right, bottom-left, bottom-right, the zigzag a triangle strip
    // needs; flipping swaps coordinates while texture coordinates stay, so the picture is
    // mirrored.
    if (flipX) std::swap(left, right);
    if (flipY) std::swap(top, bottom);
    float* v = g_fVertexArray;
    v[0] = left, v[1] = top, v[2] = z;
    v[3] = right, v[4] = top, v[5] = z;
    v[6] = left, v[7] = bottom, v[8] = z;
    v[9] = right, v[10] = bottom, v[11] = z;
}

void ZGraphicGL::setQuadUVs(float x1, float y1, float x2, float y2) {
    // Texture coordinates are source pixels plus the atlas offset over the bound divisor: x 32
    // with offset 0 and a divisor of 128 gives 0.25.
    float left = (x1 + m_atlasOffsetX) / g_fCurBoundTexWidth;
    float right = (x2 + m_atlasOffsetX) / g_fCurBoundTexWidth;
    float top = (y1 + m_atlasOffsetY) / g_fCurBoundTexHeight;
    float bottom = (y2 + m_atlasOffsetY) / g_fCurBoundTexHeight;
    float* uv = g_fUvArray;
    uv[0] = left, uv[1] = top;
    uv[2] = right, uv[3] = top;
    uv[4] = left, uv[5] = bottom;
    uv[6] = right, uv[7] = bottom;
}

void ZGraphicGL::drawImmediateStrip() {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// ---- Blits ----

void ZGraphicGL::drawPlain(float x1, float y1, float x2, float y2, float dx, float dy,
                           bool blending, bool flipX, bool flipY) {
    // A spliced picture goes through the spliced path at angle 0 and zoom 1.
    if (m_spliceCount != 0) {
        drawSplicedFx(x1, y1, x2, y2, dx, dy, 0, 1, blending, 1.0f, flipX, flipY, 0, 0);
        return;
    }
    if (!bindTexture(0, blending, 1.0f)) return;
    // With a window height of 600, dy 100 and a rectangle 50 high, the quad spans GL y 500 down to
    // 450.
    float top = g_fCurWindowHeight - dy;
    setQuadVertices(dx, top, dx + (x2 - x1), top - (y2 - y1), flipX, flipY, blitDepth());
    setQuadUVs(x1, y1, x2, y2);
    drawImmediateStrip();
}

void ZGraphicGL::drawFx(float x1, float y1, float x2, float y2, float dx, float dy, float angle,
                        float zoom, bool blending, float alpha, bool flipX, bool flipY,
                        float centerX, float centerY) {
    // Zoom 0, negative or NaN draws nothing, as does a blended draw with alpha 0 or less.
    if (!(zoom > 0)) return;
    if (blending && !(alpha > 0)) return;
    if (m_spliceCount != 0) {
        drawSplicedFx(x1, y1, x2, y2, dx, dy, angle, zoom, blending, alpha, flipX, flipY, centerX,
                      centerY);
        return;
    }
    // The pivot lies half the rectangle plus centerX, centerY from its top-left corner, so a
    // 100-wide rectangle with centerX 10 pivots at 60; the quad is translated there, rotated and
    // zoomed, then drawn around it.
    float hw = (x2 - x1) * 0.5f + centerX;
    float hh = (y2 - y1) * 0.5f + centerY;
    if (!bindTexture(0, blending, alpha)) return;
    glPushMatrix();
    glTranslatef(dx + hw, (g_fCurWindowHeight - dy) - hh, 0);
    glRotatef(angle, 0, 0, 1);
    glScalef(zoom, zoom, 1);
    setQuadVertices(-hw, hh, -hw + (x2 - x1), hh - (y2 - y1), flipX, flipY, blitDepth());
    setQuadUVs(x1, y1, x2, y2);
    drawImmediateStrip();
    glPopMatrix();
}

void ZGraphicGL::blitRect(float x1, float y1, float x2, float y2, short dx, short dy, bool flipX,
                          bool flipY) {
    // Unblended: bindTexture turns blending off.
    drawPlain(x1, y1, x2, y2, dx, dy, false, flipX, flipY);
}

void ZGraphicGL::blitRectF(float x1, float y1, float x2, float y2, float dx, float dy, bool flipX,
                           bool flipY) {
    drawPlain(x1, y1, x2, y2, dx, dy, false, flipX, flipY);
}

void ZGraphicGL::blitAlphaRect(float x1, float y1, float x2, float y2, short dx, short dy,
                               bool flipX, bool flipY) {
    // Blended with the graphic's factors and alpha 1.
    drawPlain(x1, y1, x2, y2, dx, dy, true, flipX, flipY);
}

void ZGraphicGL::blitAlphaRectF(float x1, float y1, float x2, float y2, float dx, float dy,
                                bool flipX, bool flipY) {
    drawPlain(x1, y1, x2, y2, dx, dy, true, flipX, flipY);
}

void ZGraphicGL::blitRectFx(float x1, float y1, float x2, float y2, short dx, short dy, float angle,
                            float zoom, bool flipX, bool flipY, float centerX, float centerY) {
    drawFx(x1, y1, x2, y2, dx, dy, angle, zoom, false, 1.0f, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                             float angle, float zoom, bool flipX, bool flipY, float centerX,
                             float centerY) {
    drawFx(x1, y1, x2, y2, dx, dy, angle, zoom, false, 1.0f, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitAlphaRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                 float angle, float zoom, float alpha, bool flipX, bool flipY,
                                 float centerX, float centerY) {
    drawFx(x1, y1, x2, y2, dx, dy, angle, zoom, true, alpha, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitAlphaRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                                  float angle, float zoom, float alpha, bool flipX, bool flipY,
                                  float centerX, float centerY) {
    drawFx(x1, y1, x2, y2, dx, dy, angle, zoom, true, alpha, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitSplicedRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                   float angle, float zoom, bool flipX, bool flipY, float centerX,
                                   float centerY) {
    // The short position goes to the float variant unchanged.
    blitSplicedRectFxF(x1, y1, x2, y2, dx, dy, angle, zoom, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitSplicedAlphaRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                        float angle, float zoom, float alpha, bool flipX,
                                        bool flipY, float centerX, float centerY) {
    blitSplicedAlphaRectFxF(x1, y1, x2, y2, dx, dy, angle, zoom, alpha, flipX, flipY, centerX,
                            centerY);
}

void ZGraphicGL::blitSplicedRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                                    float angle, float zoom, bool flipX, bool flipY, float centerX,
                                    float centerY) {
    drawSplicedFx(x1, y1, x2, y2, dx, dy, angle, zoom, false, 1.0f, flipX, flipY, centerX, centerY);
}

void ZGraphicGL::blitSplicedAlphaRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                                         float angle, float zoom, float alpha, bool flipX,
                                         bool flipY, float centerX, float centerY) {
    drawSplicedFx(x1, y1, x2, y2, dx, dy, angle, zoom, true, alpha, flipX, flipY, centerX, centerY);
}

// Draws the requested rectangle from the splices covering it, in bands: across a band each piece
// runs to its splice's right edge or the rectangle's, and the band is as tall as its shortest
// piece. marks keeps how far down each splice was drawn, so a taller piece is not drawn again. A
// left splice 256 rows high beside right splices of 100 and 156 rows: band one draws 256 rows left
// and 100 right, band two skips the left one and draws the 156.
void ZGraphicGL::drawSplicedFx(float x1, float y1, float x2, float y2, float dx, float dy,
                               float angle, float zoom, bool blending, float alpha, bool flipX,
                               bool flipY, float centerX, float centerY) {
    if (m_spliceCount == 0 || !(zoom > 0) || !g_lpZWindow) return;
    if (blending && !(alpha > 0)) return;
    // The same pivot as drawFx, from the rectangle as asked.
    float hw = (x2 - x1) * 0.5f + centerX;
    float hh = (y2 - y1) * 0.5f + centerY;
    glPushMatrix();
    glTranslatef(dx + hw, (g_fCurWindowHeight - dy) - hh, 0);
    glRotatef(angle, 0, 0, 1);
    glScalef(zoom, zoom, 1);

    // Offsets are measured from the rectangle as asked, so that a part clipped away at the
    // picture's left or top moves what is drawn by the same amount.
    const float originX = x1, originY = y1;
    const float width = x2 - x1, height = y2 - y1;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    const float z = blitDepth();
    const long count = std::min(m_spliceCount, kMaxTextures);
    float marks[kMaxTextures] = {};

    float y = y1;
    while (y < y2) {
        // Larger than any piece, so the first piece met sets the band's height.
        float step = (y2 - y1) + 1;
        float x = x1;
        while (x < x2) {
            bool contained = false;
            // After a piece the scan goes on with later splices; when none of them contains the
            // new x, the outer loop starts again from the first.
            for (long i = 0; i < count && x < x2; i++) {
                const ZGraphicSpliceStruct& s = m_splices[i];
                if (!(s.x1 <= x && x < s.x2 && s.y1 <= y && y < s.y2)) continue;
                contained = true;
                float pieceWidth = std::min(s.x2, x2) - x;
                float pieceHeight = std::min(s.y2, y2) - y;
                // Rows of this splice that an earlier band already drew.
                float skipped = std::max(0.0f, std::min(marks[i] - y, pieceHeight));
                float rows = pieceHeight - skipped;
                if (rows > 0 && pieceWidth > 0 &&
                    bindTexture(static_cast<long>(s.texture), blending, alpha)) {
                    float textureX = x - s.x1 + s.x;
                    float textureY = y + skipped - s.y1 + s.y;
                    float offsetX = x - originX;
                    float offsetY = y + skipped - originY;
                    // Flips mirror each piece's offset within the requested size: with width 100,
                    // a piece at 0 and 40 wide lands at 60, and setQuadVertices mirrors its
                    // texels.
                    if (flipX) offsetX = width - offsetX - pieceWidth;
                    if (flipY) offsetY = height - offsetY - rows;
                    float left = offsetX - hw, top = hh - offsetY;
                    setQuadVertices(left, top, left + pieceWidth, top - rows, flipX, flipY, z);
                    setQuadUVs(textureX, textureY, textureX + pieceWidth, textureY + rows);
                    drawImmediateStrip();
                    marks[i] = y + pieceHeight;
                }
                x += pieceWidth;
                step = std::min(step, pieceHeight);
            }
            // A point in no splice ends the band's row, leaving the rest of it undrawn.
            if (!contained) x = x2;
        }
        // A zero or NaN step would never advance y, so the loop stops.
        if (!(step > 0)) break;
        y += step;
    }
    glPopMatrix();
}

void ZGraphicGL::stretchAlphaRect(float x1, float y1, float x2, float y2, float dx1, float dy1,
                                  float dx2, float dy2, float alpha, float angle, bool flipX,
                                  bool flipY, float centerX, float centerY) {
    // Only texture slot 0 is drawn, spliced or not; the quad has the destination size with no
    // zoom, so the source rectangle is stretched onto it.
    if (!(alpha > 0)) return;
    float w = dx2 - dx1, h = dy2 - dy1;
    float hw = w * 0.5f + centerX, hh = h * 0.5f + centerY;
    if (!bindTexture(0, true, alpha)) return;
    glPushMatrix();
    glTranslatef(dx1 + hw, (g_fCurWindowHeight - dy1) - hh, 0);
    glRotatef(angle, 0, 0, 1);
    setQuadVertices(-hw, hh, w - hw, hh - h, flipX, flipY, blitDepth());
    setQuadUVs(x1, y1, x2, y2);
    drawImmediateStrip();
    glPopMatrix();
}

// Corners come top-left, top-right, bottom-right, bottom-left; the strip takes them as 1, 2, 4, 3
// so its two triangles cover the quad.
void ZGraphicGL::blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3,
                                   float sx4, float sy4, float dx1, float dy1, float dx2, float dy2,
                                   float dx3, float dy3, float dx4, float dy4, float alpha) {
    if (m_spliceCount != 0) {
        drawSplicedQuad(sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4, dx1, dy1, dx2, dy2, dx3, dy3, dx4,
                        dy4, alpha);
        return;
    }
    // Without a texture there is nothing to draw (GL would fill the quad untextured).
    if (!bindTexture(0, true, alpha)) return;
    float h = g_fCurWindowHeight, z = blitDepth();
    const float vertices[12] = {dx1, h - dy1, z, dx2, h - dy2, z, dx4, h - dy4, z, dx3, h - dy3, z};
    const float sources[8] = {sx1, sy1, sx2, sy2, sx4, sy4, sx3, sy3};
    memcpy(g_fVertexArray, vertices, sizeof(vertices));
    for (int i = 0; i < 4; i++) {
        g_fUvArray[i * 2] = (sources[i * 2] + m_atlasOffsetX) / g_fCurBoundTexWidth;
        g_fUvArray[i * 2 + 1] = (sources[i * 2 + 1] + m_atlasOffsetY) / g_fCurBoundTexHeight;
    }
    drawImmediateStrip();
}

void ZGraphicGL::drawSplicedQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3,
                                 float sx4, float sy4, float dx1, float dy1, float dx2, float dy2,
                                 float dx3, float dy3, float dx4, float dy4, float alpha) {
    if (!g_lpZWindow) return;
    // The helper's pieces, not the raw splices, are what gets drawn.
    ZGraphicSpliceStruct pieces[kMaxTextures];
    long count = ZGraphicHelper::getNonOverlappingSplices(
        std::min(m_spliceCount, kMaxTextures), m_splices, m_pictureWidth, m_pictureHeight, pieces);
    // The quad as two triangles, each with the affine map of its source onto its destination.
    struct Mapping {
        float s[6];
        float d[6];
        float determinant;
    };
    // Triangles 1-2-3 and 1-3-4 split the quad along the diagonal from corner 1 to corner 3.
    Mapping mappings[2] = {
        {{sx1, sy1, sx2, sy2, sx3, sy3}, {dx1, dy1, dx2, dy2, dx3, dy3}, 0},
        {{sx1, sy1, sx3, sy3, sx4, sy4}, {dx1, dy1, dx3, dy3, dx4, dy4}, 0},
    };
    for (Mapping& m : mappings)
        m.determinant = triangleDeterminant(m.s[0], m.s[1], m.s[2], m.s[3], m.s[4], m.s[5]);
    const float h = g_fCurWindowHeight, z = blitDepth();
    for (long p = 0; p < count; p++) {
        const ZGraphicSpliceStruct& piece = pieces[p];
        // Pieces no more than 1 pixel across in either direction are skipped.
        if (!(piece.x2 - piece.x1 > 1) || !(piece.y2 - piece.y1 > 1)) continue;
        for (const Mapping& m : mappings) {
            // A degenerate source triangle has no map onto its destination: nothing to draw.
            if (m.determinant == 0 || m.determinant != m.determinant) continue;
            ZGraphicHelperTriangle clipped[ZGraphicHelper::kMaxClippedTriangles];
            // The source triangle is clipped to the piece; each clipped corner is mapped to the
            // destination through the triangle's affine map, while its texture coordinate comes
            // from its place in the piece's texture.
            long triangles =
                ZGraphicHelper::clipTriangle(m.s[0], m.s[1], m.s[2], m.s[3], m.s[4], m.s[5],
                                             piece.x1, piece.y1, piece.x2, piece.y2, clipped);
            if (triangles <= 0) continue;
            if (!bindTexture(static_cast<long>(piece.texture), true, alpha)) continue;
            // The count is capped to the array's size.
            triangles = std::min(triangles, ZGraphicHelper::kMaxClippedTriangles);
            for (long t = 0; t < triangles; t++) {
                const float points[6] = {clipped[t].x1, clipped[t].y1, clipped[t].x2,
                                         clipped[t].y2, clipped[t].x3, clipped[t].y3};
                for (int k = 0; k < 3; k++) {
                    float px = points[k * 2], py = points[k * 2 + 1];
                    float outX = 0, outY = 0;
                    ZGraphicHelper::interpolateTriPoint(
                        m.determinant, m.s[0], m.s[1], m.s[2], m.s[3], m.s[4], m.s[5], px, py,
                        m.d[0], m.d[1], m.d[2], m.d[3], m.d[4], m.d[5], outX, outY);
                    g_fVertexArray[k * 3] = outX;
                    // The same y flip as every other draw.
                    g_fVertexArray[k * 3 + 1] = h - outY;
                    g_fVertexArray[k * 3 + 2] = z;
                    g_fUvArray[k * 2] =
                        (px - piece.x1 + piece.x + m_atlasOffsetX) / g_fCurBoundTexWidth;
                    g_fUvArray[k * 2 + 1] =
                        (py - piece.y1 + piece.y + m_atlasOffsetY) / g_fCurBoundTexHeight;
                }
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
        }
    }
}

void ZGraphicGL::blitAlphaRectMatrixF(float x1, float y1, float x2, float y2, float dx1, float dy1,
                                      float dx2, float dy2, ZMatrix* matrix, float angle,
                                      float scaleX, float scaleY, float shearX, float shearY,
                                      float alpha, bool flipX, bool flipY, float centerX,
                                      float centerY) {
    float s[8], d[8];
    // s and d each hold four x, y pairs, passed in order as the quad's corners.
    ZGraphicHelper::matrixBlitQuad(x1, y1, x2, y2, dx1, dy1, dx2, dy2, matrix, angle, scaleX,
                                   scaleY, shearX, shearY, flipX, flipY, centerX, centerY, s, d);
    blitArbitraryQuad(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], d[0], d[1], d[2], d[3], d[4],
                      d[5], d[6], d[7], alpha);
}

void ZGraphicGL::blitAlphaRectMaskedF(float x1, float y1, float x2, float y2, ZGraphic* mask,
                                      float mx1, float my1, float mx2, float my2, float dx1,
                                      float dy1, float dx2, float dy2, bool flipX, bool flipY) {
    ZGraphicGL* maskGraphic = static_cast<ZGraphicGL*>(mask);
    // Nothing is drawn without multitexturing and its entry points, or without a texture in slot 0
    // of both graphics.
    if (!maskGraphic || !g_lpZWindow || !g_lpZWindow->hasMultitextureSupport() ||
        !ZGLExtensions::activeTexture || !ZGLExtensions::clientActiveTexture)
        return;
    if (m_textureCount < 1 || m_textureNames[0] == kNoTexture || maskGraphic->m_textureCount < 1 ||
        maskGraphic->m_textureNames[0] == kNoTexture)
        return;
    unbindBatch();
    const GLenum target = m_textureTargets[0];
    const GLenum maskTarget = maskGraphic->m_textureTargets[0];
    // Texel divisors without scale or atlas offset.
    const float u = uDivisor(0), v = vDivisor(0);
    const float maskU = maskGraphic->uDivisor(0), maskV = maskGraphic->vDivisor(0);
    // Corners in strip order, top-left, top-right, bottom-left, bottom-right, matching
    // setQuadVertices.
    float uv[8] = {x1 / u, y1 / v, x2 / u, y1 / v, x1 / u, y2 / v, x2 / u, y2 / v};
    float maskUv[8] = {mx1 / maskU, my1 / maskV, mx2 / maskU, my1 / maskV,
                       mx1 / maskU, my2 / maskV, mx2 / maskU, my2 / maskV};
    float h = g_fCurWindowHeight;
    setQuadVertices(dx1, h - dy1, dx2, h - dy2, flipX, flipY, blitDepth());

    // The caches end up describing unit 0 as it is left.
    g_nCurBoundTexId = m_textureNames[0];
    g_nCurTexMode = target;
    g_fCurBoundTexWidth = uDivisor(0) * m_uScale;
    g_fCurBoundTexHeight = vDivisor(0) * m_vScale;
    // The source factor cache is spoiled so applyBlendFactors below always sends the blend
    // function; the colour cache is cleared because white is restored at the end.
    g_nCurSrcAlphaMode = -1;
    g_bCurColorSet = false;

    ZGLExtensions::activeTexture(GL_TEXTURE0);
    ZGLExtensions::clientActiveTexture(GL_TEXTURE0);
    enableTextureTarget(target);
    glBindTexture(target, m_textureNames[0]);
    applyTextureParameters(target);
    // Blending is always on here, whatever the picture's alpha.
    glEnable(GL_BLEND);
    applyBlendFactors();
    glColor4fv(m_blitColor);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);

    ZGLExtensions::activeTexture(GL_TEXTURE1);
    ZGLExtensions::clientActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    // Unit 1 enables only the mask's target.
    glEnable(maskTarget);
    glBindTexture(maskTarget, maskGraphic->m_textureNames[0]);
    maskGraphic->applyTextureParameters(maskTarget);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, maskUv);
    // The picture's colour, its alpha times the mask's.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);

    drawImmediateStrip();

    // Unit 1 is left disabled with the default environment; unit 0 keeps its texture and
    // coordinate array, as the caches now say, and points back at the immediate arrays.
    glDisable(maskTarget);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ZGLExtensions::activeTexture(GL_TEXTURE0);
    ZGLExtensions::clientActiveTexture(GL_TEXTURE0);
    glVertexPointer(3, GL_FLOAT, 0, g_fVertexArray);
    glTexCoordPointer(2, GL_FLOAT, 0, g_fUvArray);
    glColor4f(1, 1, 1, 1);
}

// ---- Untextured drawing ----

void ZGraphicGL::prepareUntextured(float r, float g, float b, float a) {
    // Any texture is unbound so the colour alone fills; blending is always on with the graphic's
    // factors, so alpha below 1 shows through.
    unbindBatch();
    unbindTexture();
    glEnable(GL_BLEND);
    applyBlendFactors();
    glColor4f(r, g, b, a);
    g_bCurColorSet = true;
}

void ZGraphicGL::plotPixel(float x, float y, float r, float g, float b, float a) {
    // Alpha 0, negative or NaN draws nothing.
    if (!(a > 0) || !g_lpZWindow) return;
    prepareUntextured(r, g, b, a);
    g_fVertexArray[0] = x;
    g_fVertexArray[1] = g_fCurWindowHeight - y;
    g_fVertexArray[2] = blitDepth();
    glDrawArrays(GL_POINTS, 0, 1);
}

void ZGraphicGL::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b,
                          float a) {
    if (!(a > 0) || !g_lpZWindow) return;
    prepareUntextured(r, g, b, a);
    float h = g_fCurWindowHeight, z = blitDepth();
    const float vertices[6] = {x1, h - y1, z, x2, h - y2, z};
    memcpy(g_fVertexArray, vertices, sizeof(vertices));
    glDrawArrays(GL_LINES, 0, 2);
}

void ZGraphicGL::drawRect(float x1, float y1, float x2, float y2, float r, float g, float b,
                          float a) {
    if (!(a > 0) || !g_lpZWindow) return;
    prepareUntextured(r, g, b, a);
    float h = g_fCurWindowHeight;
    setQuadVertices(x1, h - y1, x2, h - y2, false, false, blitDepth());
    drawImmediateStrip();
}

void ZGraphicGL::drawArbitraryQuad(float x1, float y1, float x2, float y2, float x3, float y3,
                                   float x4, float y4, float r, float g, float b, float a) {
    if (!(a > 0) || !g_lpZWindow) return;
    prepareUntextured(r, g, b, a);
    float h = g_fCurWindowHeight, z = blitDepth();
    const float vertices[12] = {x1, h - y1, z, x2, h - y2, z, x4, h - y4, z, x3, h - y3, z};
    memcpy(g_fVertexArray, vertices, sizeof(vertices));
    drawImmediateStrip();
}

void ZGraphicGL::drawGradient(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                              float y4, float r1, float g1, float b1, float a1, float r2, float g2,
                              float b2, float a2, float r3, float g3, float b3, float a3, float r4,
                              float g4, float b4, float a4) {
    // Drawn unless every corner's alpha is 0 or less; colours come from a per-vertex array over a
    // white base.
    if ((!(a1 > 0) && !(a2 > 0) && !(a3 > 0) && !(a4 > 0)) || !g_lpZWindow) return;
    prepareUntextured(1, 1, 1, 1);
    float h = g_fCurWindowHeight, z = blitDepth();
    const float vertices[12] = {x1, h - y1, z, x2, h - y2, z, x4, h - y4, z, x3, h - y3, z};
    memcpy(g_fVertexArray, vertices, sizeof(vertices));
    // Strip order: corners 1, 2, 4, 3.
    const float colors[16] = {r1, g1, b1, a1, r2, g2, b2, a2, r4, g4, b4, a4, r3, g3, b3, a3};
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colors);
    drawImmediateStrip();
    glDisableClientState(GL_COLOR_ARRAY);
    // The colour array is off again and GL's colour white, so the cache records no colour.
    g_bCurColorSet = false;
    glColor4f(1, 1, 1, 1);
}

void ZGraphicGL::drawStatelessRect(float x1, float y1, float x2, float y2, float r, float g,
                                   float b, float a) {
    // Ignores the graphic's blend factors and blit depth: standard alpha blending at z 0.
    if (!(a > 0) || !g_lpZWindow) return;
    unbindBatch();
    unbindTexture();
    glEnable(GL_BLEND);
    applyBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    g_bCurColorSet = true;
    float h = g_fCurWindowHeight;
    float* v = g_fVertexArray;
    v[0] = x1, v[1] = h - y1, v[2] = 0;
    v[3] = x2, v[4] = h - y1, v[5] = 0;
    v[6] = x1, v[7] = h - y2, v[8] = 0;
    v[9] = x2, v[10] = h - y2, v[11] = 0;
    drawImmediateStrip();
}

// ---- Render targets ----

void ZGraphicGL::pushRenderTarget(ZGraphicGL* target) {
    // Shifts the stack down; when it is full the deepest entry falls off.
    for (long i = kRenderTargetStackSize - 1; i > 0; i--)
        g_lpCurRenderTarget[i] = g_lpCurRenderTarget[i - 1];
    g_lpCurRenderTarget[0] = target;
}

ZGraphicGL* ZGraphicGL::popRenderTarget() {
    // Returns the top and shifts the rest up, nulling the last slot; an empty stack returns null.
    ZGraphicGL* top = g_lpCurRenderTarget[0];
    for (long i = 0; i < kRenderTargetStackSize - 1; i++)
        g_lpCurRenderTarget[i] = g_lpCurRenderTarget[i + 1];
    g_lpCurRenderTarget[kRenderTargetStackSize - 1] = nullptr;
    return top;
}

void ZGraphicGL::removeFromRenderTargets(ZGraphicGL* target) {
    // Keeps the other entries in their order and nulls the slots after them.
    long kept = 0;
    for (long i = 0; i < kRenderTargetStackSize; i++)
        if (g_lpCurRenderTarget[i] && g_lpCurRenderTarget[i] != target)
            g_lpCurRenderTarget[kept++] = g_lpCurRenderTarget[i];
    while (kept < kRenderTargetStackSize) g_lpCurRenderTarget[kept++] = nullptr;
}

bool ZGraphicGL::makeRenderTarget(long width, long height, bool unused, bool alpha, bool depth) {
    (void)unused;
    // Any old picture goes first, so a failure leaves the graphic empty.
    freePicture();
    if (!g_lpZWindow || width <= 0 || height <= 0) return false;
    void* previous = enterMainContext();
    // The buffer and its texture take the padded size; the picture size stays the one asked for.
    ZTextureSize size = ZTextureSize::forPicture(width, height, g_lpZWindow->getRectangleTexCap(),
                                                 m_mipmapsRequested || m_wrapUsage);
    GLint format = alpha ? GL_RGBA : GL_RGB;
    void* context = nullptr;
    void* buffer = nullptr;
    if (!g_lpZWindow->createGLContextAndPBuffer(size.width, size.height, alpha, depth, size.target,
                                                format, &context, &buffer)) {
        leaveMainContext(previous);
        return false;
    }
    m_renderContext = context;
    m_renderBuffer = buffer;
    m_textureCount = 1;
    m_spliceCount = 0;
    m_textureTargets[0] = size.target;
    m_textureFormats[0] = format;
    m_textureWidths[0] = static_cast<float>(size.width);
    m_textureHeights[0] = static_cast<float>(size.height);
    m_pictureWidth = static_cast<float>(width);
    m_pictureHeight = static_cast<float>(height);
    // The first begin clears the buffer.
    m_clearOnNextBegin = true;
    m_alpha = alpha;
    // Mip-maps are off for a target, so the filter below is set without mip-map levels.
    m_mipmapsInEffect = false;

    glPushMatrix();
    glLoadIdentity();
    glFlush();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    m_textureNames[0] = name;
    enableTextureTarget(size.target);
    glBindTexture(size.target, name);
    glTexParameteri(size.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(m_filter));
    glTexParameteri(size.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(m_filter));
    GLint wrap = static_cast<GLint>(wrapModeFor(size.target));
    glTexParameteri(size.target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(size.target, GL_TEXTURE_WRAP_T, wrap);
    // The buffer gives the texture its image.
    g_lpZWindow->updateGLTexture(m_renderContext, m_renderBuffer);
    glPopMatrix();
    m_reapplyFilter[0] = true;
    m_reapplyWrap[0] = true;
    // Textures were bound behind the cache.
    resetTextureCache();
    leaveMainContext(previous);
    return true;
}

void ZGraphicGL::beginRenderToTarget() {
    if (!m_renderContext || !g_lpZWindow) return;
    // Marks the graphic so its destructor removes it from the stack.
    m_drawnInto = true;
    pushRenderTarget(this);
    // Drawing queued in the current context is flushed before switching away from it.
    glFlush();
    g_lpZWindow->makeGLContextCurrent(m_renderContext);
    long width = static_cast<long>(m_textureWidths[0]);
    long height = static_cast<long>(m_textureHeights[0]);
    // The viewport covers the whole padded texture.
    g_lpZWindow->setViewSize(width, height);
    g_lpZWindow->setRenderTargetActive(true);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDisable(GL_SCISSOR_TEST);
    float clearColor[4];
    g_lpZWindow->getClearColor(clearColor);
    // A first begin clears to transparent black; the window's clear colour is put back right
    // after.
    g_lpZWindow->setClearColor(0, 0, 0, 0);
    g_lpZWindow->setWorldView(0, 0, 0, 1, m_clearOnNextBegin);
    m_clearOnNextBegin = false;
    g_lpZWindow->setClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    // Inside a target y is not flipped by the height: its projection runs downwards.
    g_fCurWindowHeight = 0;
    // The target's context has its own GL state, so the caches and client arrays are brought in
    // line with it.
    resetCaches();
    resetClientState();
}

void ZGraphicGL::restoreWindowDrawing() {
    // Requires a window; each caller checks for one first.
    ZWindowGL* window = g_lpZWindow;
    g_fCurWindowHeight = static_cast<float>(window->getWindowHeight());
    resetCaches();
    window->setViewSize(window->getWindowWidth(), window->getWindowHeight());
    window->setRenderTargetActive(false);
    window->applyGameAreaViewport(true);
    window->setWorldView(0, 0, 0, 1, false);
}

void ZGraphicGL::endRenderToTarget() {
    if (!m_renderContext || !g_lpZWindow) return;
    // Drawing into the target is flushed, then the target's texture in the main context takes the
    // buffer's image.
    glFlush();
    g_lpZWindow->makeGLContextCurrent(g_lpZWindow->getMainGLContext());
    enableTextureTarget(m_textureTargets[0]);
    glBindTexture(m_textureTargets[0], m_textureNames[0]);
    g_lpZWindow->updateGLTexture(g_lpZWindow->getMainGLContext(), m_renderBuffer);
    restoreWindowDrawing();
    // Pops this target, which is the top while begins and ends pair up.
    popRenderTarget();
    resetClientState();
    // An outer target takes the drawing back.
    if (g_lpCurRenderTarget[0]) {
        // The outer target is popped because its begin pushes it again.
        ZGraphicGL* outer = popRenderTarget();
        outer->beginRenderToTarget();
    }
}

void ZGraphicGL::buffersFlipped() {
    if (g_lpZWindow) {
        // Each pass takes one entry off the stack, so this ends.
        for (long pass = 0; pass < kRenderTargetStackSize && g_lpCurRenderTarget[0]; pass++) {
            ZGraphicGL* top = g_lpCurRenderTarget[0];
            if (!top->m_renderContext) {
                // Freed since its begin: nothing left to end.
                popRenderTarget();
                continue;
            }
            ZCore::logMessage("OpenGL: missing endRenderToTarget");
            top->endRenderToTarget();
        }
        // If the window still reports a target active, drawing is moved back to the window in the
        // main context.
        if (g_lpZWindow->isRenderTargetActive()) {
            g_lpZWindow->makeGLContextCurrent(g_lpZWindow->getMainGLContext());
            restoreWindowDrawing();
        }
    }
    // Caches and stack are cleared whether or not a window exists.
    resetCaches();
    for (long i = 0; i < kRenderTargetStackSize; i++) g_lpCurRenderTarget[i] = nullptr;
    if (!g_lpZWindow) return;
    resetTextureCache();
    glColor4f(1, 1, 1, 1);
}

// ---- Back buffer and saving ----

bool ZGraphicGL::grabBackBuffer(ZGraphicGrabCallback callback, bool splice,
                                ZGraphicSpliceStruct* splices) {
    if (!g_lpZWindow) return false;
    // Reads the window's actual size at the game area's offset; the old picture is freed even when
    // that size is empty.
    long width = g_lpZWindow->getActualWindowWidth();
    long height = g_lpZWindow->getActualWindowHeight();
    freePicture();
    if (width <= 0 || height <= 0) return false;
    void* previous = enterMainContext();
    const ZGameArea& area = g_lpZWindow->getGameArea();
    uint32_t* pixels =
        readBackBuffer(area.getXOffset(), area.getYOffset(), width, height, callback);
    if (!pixels) {
        leaveMainContext(previous);
        return false;
    }

    ZImage image;
    image.setPixels(width, height, false, pixels, false, true);
    // A scaled game area is resampled to the window's size, so the grab matches drawing
    // coordinates.
    if (area.isScaled()) {
        image.resampleImage(g_lpZWindow->getWindowWidth(), g_lpZWindow->getWindowHeight(), 0);
        width = image.getImageWidth();
        height = image.getImageHeight();
    }
    // Grabs are opaque true colour.
    m_trueColor = true;
    m_alpha = false;
    m_pictureWidth = static_cast<float>(width);
    m_pictureHeight = static_cast<float>(height);
    bool uploaded = upload(image.getPixels(), nullptr, width, height, true, false, splice, splices);
    leaveMainContext(previous);
    return uploaded;
}

uint32_t* ZGraphicGL::readBackBuffer(long x, long y, long width, long height,
                                     ZGraphicGrabCallback callback) {
    // Returns a width by height array that the caller takes, or null on allocation failure, which
    // is logged.
    unsigned char* bytes = new (std::nothrow) unsigned char[width * height * 3];
    uint32_t* pixels = new (std::nothrow) uint32_t[width * height];
    if (!bytes || !pixels) {
        delete[] bytes;
        delete[] pixels;
        ZCore::logMessage("OpenGL: out of memory for a %ldx%ld back buffer grab, ERROR", width,
                          height);
        return nullptr;
    }
    GLint alignment = 4;
    // The caller's pack alignment is saved and put back after the read.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows of three-byte pixels are not padded: an odd width must not overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    // GL's rows run upwards; the picture's first row is the top of the screen.
    for (long row = 0; row < height; row++) {
        // With height 480, output row 0 reads GL row 479.
        const unsigned char* source = bytes + (height - 1 - row) * width * 3;
        uint32_t* out = pixels + row * width;
        for (long column = 0; column < width; column++) {
            int r = source[column * 3], g = source[column * 3 + 1], b = source[column * 3 + 2];
            // The callback may change the values; each is masked to a byte, so 300 becomes 44.
            if (callback) callback(column, row, &r, &g, &b);
            // Red goes to the low byte, blue to bits 16-23 and alpha is always 0xFF: r 0x12, g
            // 0x34, b 0x56 give 0xFF563412.
            out[column] = static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
                          static_cast<uint32_t>(b & 0xFF) << 16 | 0xFF000000u;
        }
    }
    delete[] bytes;
    return pixels;
}

// Encodes, then writes the whole buffer; it counts as written only when every byte went out and
// the file closed without error, and failures are logged with the caller's name.
bool ZGraphicGL::writeImageFile(ZImage& image, long format, const char* path, const char* caller) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!image.encodeImage(format, data, size, 94)) {
        ZCore::logMessage("OpenGL: failed to encode image in format %d for %s",
                          static_cast<int>(format), caller);
        return false;
    }
    FILE* file = fopen(path, "wbe");
    bool written = false;
    if (file) {
        written = fwrite(data, 1, size, file) == size;
        written = fclose(file) == 0 && written;
    }
    delete[] data;
    if (!written) ZCore::logMessage("OpenGL: couldn't write '%s' for %s, ERROR", path, caller);
    return written;
}

bool ZGraphicGL::readTexture(long index, uint32_t* pixels) {
    // Reads texture slot index as RGBA bytes into pixels, which must hold the texture's full size.
    GLenum target = m_textureTargets[index];
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A target's buffer is read in its own context, then the main context is made current again.
    if (index == 0 && m_renderContext) {
        // A target's image lives in its buffer.
        g_lpZWindow->makeGLContextCurrent(m_renderContext);
        glFlush();
        glReadPixels(0, 0, static_cast<GLsizei>(m_textureWidths[0]),
                     static_cast<GLsizei>(m_textureHeights[0]), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glFlush();
        g_lpZWindow->makeGLContextCurrent(g_lpZWindow->getMainGLContext());
    } else {
        // Binding through bindTexture keeps the cache right; a slot that cannot be bound fails
        // with the alignment restored.
        if (!bindTexture(index, false, 1.0f)) {
            glPixelStorei(GL_PACK_ALIGNMENT, alignment);
            return false;
        }
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return true;
}

bool ZGraphicGL::savePicture(const char* path, long format) {
    if (!path) return false;
    // The unscaled picture size sets the saved image's size; any part no texture covers stays
    // zero.
    long width = static_cast<long>(m_pictureWidth);
    long height = static_cast<long>(m_pictureHeight);
    if (width <= 0 || height <= 0) {
        ZCore::logMessage("OpenGL: no picture to save to %s, ERROR", path);
        return false;
    }
    uint32_t* picture = new (std::nothrow) uint32_t[width * height]();
    if (!picture) return false;

    // Without a window or textures the zeroed picture is saved as it is.
    if (g_lpZWindow && m_textureCount > 0) {
        void* previous = enterMainContext();
        if (m_spliceCount == 0) {
            long textureWidth = static_cast<long>(m_textureWidths[0]);
            long textureHeight = static_cast<long>(m_textureHeights[0]);
            uint32_t* texture =
                m_textureNames[0] != kNoTexture && textureWidth >= 1 && textureHeight >= 1
                    ? new (std::nothrow) uint32_t[textureWidth * textureHeight]()
                    : nullptr;
            if (texture && readTexture(0, texture)) {
                // A graphic in an atlas is its own rectangle of the atlas's texture.
                long originX = static_cast<long>(m_uScale != 0 ? m_atlasOffsetX / m_uScale : 0);
                long originY = static_cast<long>(m_vScale != 0 ? m_atlasOffsetY / m_vScale : 0);
                for (long y = 0; y < height; y++) {
                    long ty = y + originY;
                    if (ty < 0 || ty >= textureHeight) continue;
                    for (long x = 0; x < width; x++) {
                        long tx = x + originX;
                        if (tx < 0 || tx >= textureWidth) continue;
                        picture[y * width + x] = texture[ty * textureWidth + tx];
                    }
                }
            }
            delete[] texture;
        } else {
            // Each texture is read once and every splice on it copied back to its place in the
            // picture, clipped to the picture's size.
            long count = std::min(m_spliceCount, kMaxTextures);
            for (long t = 0; t < m_textureCount; t++) {
                if (m_textureNames[t] == kNoTexture) continue;
                long textureWidth = static_cast<long>(m_textureWidths[t]);
                long textureHeight = static_cast<long>(m_textureHeights[t]);
                uint32_t* texture = new (std::nothrow) uint32_t[textureWidth * textureHeight]();
                if (!texture || !readTexture(t, texture)) {
                    delete[] texture;
                    continue;
                }
                for (long i = 0; i < count; i++) {
                    const ZGraphicSpliceStruct& s = m_splices[i];
                    if (s.texture != t) continue;
                    long x1 = std::max(static_cast<long>(s.x1), 0L);
                    long y1 = std::max(static_cast<long>(s.y1), 0L);
                    long x2 = std::min(static_cast<long>(s.x2), width);
                    long y2 = std::min(static_cast<long>(s.y2), height);
                    for (long y = y1; y < y2; y++) {
                        long ty = y - static_cast<long>(s.y1) + static_cast<long>(s.y);
                        if (ty < 0 || ty >= textureHeight) continue;
                        for (long x = x1; x < x2; x++) {
                            long tx = x - static_cast<long>(s.x1) + static_cast<long>(s.x);
                            if (tx < 0 || tx >= textureWidth) continue;
                            picture[y * width + x] = texture[ty * textureWidth + tx];
                        }
                    }
                }
                delete[] texture;
            }
        }
        leaveMainContext(previous);
    }

    ZImage image;
    // The image adopts the picture array and is written as a picture with alpha.
    image.setPixels(width, height, true, picture, false, true);
    return writeImageFile(image, format, path, "savePicture");
}
