/*
 * Forwards the window's rendering needs to the GL graphic, batch, pixel shader and text classes,
 * which keep their state in statics shared by every instance. setup hands the window to the
 * graphic, batch and shader classes in turn, and the release methods call their cleanups, with
 * batches cleaned before graphics. Back-buffer saving goes through a ZImage that is resampled
 * before writing. The software pointer is drawn through a one-quad batch that this object owns,
 * with a plain stretched blit when no buffer can be had.
 */
#include "ZWindowRendererGL.h"

#include "ZBatchGL.h"
#include "ZCore.h"
#include "ZGraphicGL.h"
#include "ZImage.h"
#include "ZPixelShaderGL.h"
#include "ZText.h"

void ZWindowRendererGL::setup(ZWindowGL* window) {
    ZGraphicGL::setup(window);
    ZBatchGL::setup(window);
    ZPixelShaderGL::setup(window);
}

void ZWindowRendererGL::releaseTextFaces() {
    ZText::cleanup();
}

void ZWindowRendererGL::releaseGraphics() {
    ZBatchGL::cleanup();
    ZGraphicGL::cleanup();
}

void ZWindowRendererGL::releaseShaders() {
    ZPixelShaderGL::cleanup();
}

void ZWindowRendererGL::buffersFlipped() {
    ZGraphicGL::buffersFlipped();
    ZBatchGL::buffersFlipped();
}

float ZWindowRendererGL::getWindowHeight() {
    return ZGraphicGL::g_fCurWindowHeight;
}

void ZWindowRendererGL::setWindowHeight(float height) {
    ZGraphicGL::g_fCurWindowHeight = height;
}

void ZWindowRendererGL::drawStatelessRect(float x1, float y1, float x2, float y2, float r, float g,
                                          float b, float alpha) {
    ZGraphicGL::drawStatelessRect(x1, y1, x2, y2, r, g, b, alpha);
}

// Answers by trying it: a throwaway graphic tries to make a render target of that size and is
// deleted either way. A null graphic from createZGraphic counts as a failure.
bool ZWindowRendererGL::canMakeRenderTarget(long width, long height) {
    ZGraphic* probe = ZCore::createZGraphic();
    bool made = probe && probe->makeRenderTarget(width, height, true, true, false);
    delete probe;
    return made;
}

uint32_t* ZWindowRendererGL::readBackBuffer(long x, long y, long width, long height) {
    return ZGraphicGL::readBackBuffer(x, y, width, height, nullptr);
}

bool ZWindowRendererGL::writeBackBuffer(uint32_t* pixels, long width, long height, long outWidth,
                                        long outHeight, long format, const char* path) {
    // The pixels are set into a local image and resampled to outWidth by outHeight before being
    // written in the given format.
    ZImage image;
    image.setPixels(width, height, false, pixels, false, true);
    image.resampleImage(outWidth, outHeight, 0);
    return ZGraphicGL::writeImageFile(image, format, path, "saveBackBuffer");
}

// A null shader clears the active one. Any other is taken to be a ZPixelShaderGL without a check.
void ZWindowRendererGL::setPixelShader(ZPixelShader* shader) {
    if (!shader)
        ZPixelShaderGL::clearPixelShader();
    else
        static_cast<ZPixelShaderGL*>(shader)->setPixelShader();
}

bool ZWindowRendererGL::setPixelShaderParam(ZPixelShader* shader, long index, float* values) {
    // The game may delete the shader it set; a deleted one is forgotten, never called.
    for (ZPixelShaderGL* live : ZPixelShaderGL::g_lGlPixelShaders) {
        // Only the pointer values are compared, so a shader that is not in the live list is never
        // dereferenced and the result is false.
        if (static_cast<ZPixelShader*>(live) == shader) {
            live->setPixelShaderParam(index, values);
            return true;
        }
    }
    return false;
}

void ZWindowRendererGL::setActiveShaderId(long id) {
    ZPixelShaderGL::g_nActiveShaderId = id;
}

// The caller owns the returned graphic and gives it back through releaseGraphic. If the PNG bytes
// fail to load, the graphic is deleted here and null is returned.
ZGraphic* ZWindowRendererGL::loadSoftPointer(const unsigned char* png, unsigned long size) {
    ZGraphic* graphic = ZCore::createZGraphic();
    if (!graphic) return nullptr;
    graphic->setTextureQuality(true);
    if (graphic->loadPictureFromPtr(".png", png, size, true, true, false, 0, nullptr))
        return graphic;
    delete graphic;
    return nullptr;
}

void ZWindowRendererGL::drawSoftPointer(ZGraphic* pointer, float left, float top, float scale) {
    // The arrow's tip is the image's top-left pixel.
    float width = pointer->getWidth();
    float height = pointer->getHeight();
    // For example, a 32 by 32 pointer at (100, 50) with scale 1.5 covers (100, 50) to (148, 98).
    float right = left + width * scale, bottom = top + height * scale;
    // A batch of one quad draws the arrow as the sprites are drawn. Drawn on its own it needed
    // a drawing state of its own, which a software driver builds on the first frame at the cost
    // of several milliseconds of the start.
    if (!m_pointerBatch) m_pointerBatch = new ZBatchGL();
    // A positive capacity means the one-quad buffer is already there, so allocation is tried only
    // once it is missing. If allocation fails, the stretched blit below draws the pointer instead.
    if (m_pointerBatch->getCapacity() > 0 || m_pointerBatch->allocateBuffer(1)) {
        m_pointerBatch->beginBatch(pointer);
        // Source corners (0,0), (w,0), (w,h), (0,h) map in the same order to the destination
        // corners top-left, top-right, bottom-right and bottom-left, with no rotation.
        m_pointerBatch->blitArbitraryQuad(0, 0, width, 0, width, height, 0, height, left, top,
                                          right, top, right, bottom, left, bottom, 1.0f);
        m_pointerBatch->endBatch();
        return;
    }
    pointer->stretchAlphaRect(0, 0, width, height, left, top, right, bottom, 1.0f, 0.0f, false,
                              false, 0.0f, 0.0f);
}

// Counterpart of loadSoftPointer, which created the graphic with createZGraphic.
void ZWindowRendererGL::releaseGraphic(ZGraphic* graphic) {
    delete graphic;
}
