/*
 * ZWindowRenderer for OpenGL. Most methods reach static state in the GL graphic, batch, shader and
 * text classes, so all instances share it. Only the soft pointer batch belongs to an instance.
 */
#pragma once

#include "ZWindowRenderer.h"

class ZBatchGL;

// The OpenGL renderer and the text faces as the GL window needs them.
class ZWindowRendererGL : public ZWindowRenderer {
public:
    void setup(ZWindowGL* window) override;
    void releaseTextFaces() override;
    void releaseGraphics() override;
    void releaseShaders() override;
    void buffersFlipped() override;

    float getWindowHeight() override;
    void setWindowHeight(float height) override;
    void drawStatelessRect(float x1, float y1, float x2, float y2, float r, float g, float b,
                           float alpha) override;
    // Tested by actually making a target of that size on a temporary graphic.
    bool canMakeRenderTarget(long width, long height) override;
    uint32_t* readBackBuffer(long x, long y, long width, long height) override;
    bool writeBackBuffer(uint32_t* pixels, long width, long height, long outWidth, long outHeight,
                         long format, const char* path) override;

    void setPixelShader(ZPixelShader* shader) override;
    bool setPixelShaderParam(ZPixelShader* shader, long index, float* values) override;
    void setActiveShaderId(long id) override;

    // Null when the PNG fails to load. Otherwise the caller owns the graphic and returns it
    // through releaseGraphic.
    ZGraphic* loadSoftPointer(const unsigned char* png, unsigned long size) override;
    void drawSoftPointer(ZGraphic* pointer, float left, float top, float scale) override;
    void releaseGraphic(ZGraphic* graphic) override;

private:
    // Made at the first pointer drawn; its arrays go with each window (ZBatchGL::cleanup).
    ZBatchGL* m_pointerBatch = nullptr;
};
