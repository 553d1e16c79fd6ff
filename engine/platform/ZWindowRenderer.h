#pragma once

#include <cstdint>

class ZGraphic;
class ZPixelShader;
class ZWindowGL;

// What the OpenGL window and the input need of the renderer and the text above them: the
// renderer's state in each context the window makes, and the few things the window draws or
// reads itself. The application frame registers the one implementation (ZCore).
class ZWindowRenderer {
public:
    virtual ~ZWindowRenderer() = default;

    // A new context is current: the renderer's objects set up their state in it.
    virtual void setup(ZWindowGL* window) = 0;
    // The context is about to go: text faces first, then graphics and batches; shaders go on
    // their own while the context still exists.
    virtual void releaseTextFaces() = 0;
    virtual void releaseGraphics() = 0;
    virtual void releaseShaders() = 0;
    virtual void buffersFlipped() = 0;

    // The height drawing flips its top-down coordinates against.
    virtual float getWindowHeight() = 0;
    virtual void setWindowHeight(float height) = 0;
    virtual void drawStatelessRect(float x1, float y1, float x2, float y2, float r, float g,
                                   float b, float alpha) = 0;
    // Whether a graphic can be made a render target of that size (the window's requirement).
    virtual bool canMakeRenderTarget(long width, long height) = 0;
    // The area of the back buffer as pixels (malloc'ed), or null.
    virtual uint32_t* readBackBuffer(long x, long y, long width, long height) = 0;
    // Takes the pixels read, scales them to the output size and writes the file.
    virtual bool writeBackBuffer(uint32_t* pixels, long width, long height, long outWidth,
                                 long outHeight, long format, const char* path) = 0;

    // Null clears the shader.
    virtual void setPixelShader(ZPixelShader* shader) = 0;
    // False when the shader has been deleted meanwhile.
    virtual bool setPixelShaderParam(ZPixelShader* shader, long index, float* values) = 0;
    // The fragment program a context switch bound, or -1.
    virtual void setActiveShaderId(long id) = 0;

    // The soft pointer's picture (PNG bytes), uploaded into the current context; null on failure.
    virtual ZGraphic* loadSoftPointer(const unsigned char* png, unsigned long size) = 0;
    virtual void drawSoftPointer(ZGraphic* pointer, float left, float top, float scale) = 0;
    virtual void releaseGraphic(ZGraphic* graphic) = 0;
};
