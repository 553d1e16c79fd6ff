/*
 * Declares the abstract picture that each renderer implements, with two helpers of its interface:
 * an enum of blend factors and the callback that a back-buffer grab calls for each pixel. Callers
 * reach every operation through ZGraphic's pure virtual methods, while a renderer keeps the
 * picture's textures, atlas placement, render-target context and drawing state behind them. A
 * typical life is a load, possibly split into a decode on one thread and an upload on the main
 * thread, then settings of blending, blit colour, filtering and wrapping, then any number of
 * blits. freePicture or the destructor gives the picture up.
 */
#pragma once

#include <cstdint>

#include "ZGraphicSpliceStruct.h"
#include "ZObjectListable.h"

class ZImage;
class ZMatrix;

// Blend factors of the public interface; the renderer maps each to its OpenGL factor.
enum eTazelAlphaOp {
    eTazelAlphaOpSameAsColor = -1,  // an alpha factor that takes the colour factor's value
    // Values 0 to 10 index the OpenGL renderer's factor table in this order; an out-of-range value
    // becomes GL_SRC_ALPHA as a source factor and GL_ONE as a destination factor there.
    eTazelAlphaOpZero = 0,
    eTazelAlphaOpOne = 1,
    eTazelAlphaOpDstColor = 2,
    eTazelAlphaOpOneMinusDstColor = 3,
    eTazelAlphaOpSrcAlpha = 4,
    eTazelAlphaOpOneMinusSrcAlpha = 5,
    eTazelAlphaOpDstAlpha = 6,
    eTazelAlphaOpOneMinusDstAlpha = 7,
    eTazelAlphaOpSrcAlphaSaturate = 8,
    eTazelAlphaOpSrcColor = 9,
    eTazelAlphaOpOneMinusSrcColor = 10,
};

// Called for every pixel of a back-buffer grab, x and y from the top left; may change r, g, b.
typedef void (*ZGraphicGrabCallback)(long x, long y, int* r, int* g, int* b);

// The engine's picture: an image held in one or more textures with the state needed to draw it.
// Made only through ZCore::createZGraphic. Loading takes a phase: 0 decodes and uploads, 1 only
// decodes (any thread), 2 uploads what phase 1 decoded (main thread). Drawing coordinates are
// game pixels with y downwards; source rectangles are picture pixels.
class ZGraphic : public ZObjectListable {
public:
    // The base destructor is virtual, so deleting a renderer's graphic through this type runs its
    // own destructor, which in the OpenGL renderer also unlinks the graphics that draw from it as
    // an atlas.
    ~ZGraphic() override = default;

    // The OpenGL renderer packs the bytes as c1 in bits 16-23, c2 in bits 8-15 and c3 in bits 0-7,
    // and hands that key to pixel preparation on later uploads; disabling stores 0.
    virtual void setColorKey(bool enable, unsigned char c1, unsigned char c2,
                             unsigned char c3) = 0;
    virtual void setTextureColorPriority(bool priority) = 0;
    virtual void setTextureWrapUsage(bool wrap) = 0;
    virtual void generateMipMaps(bool generate) = 0;
    // Returns the atlas the picture is drawn from, or else the one it waits to be copied into, or
    // null.
    virtual ZGraphic* getAtlas() = 0;
    // With an atlas and a size of at least 1x1 the graphic becomes a view of an already built
    // atlas at x, y. Otherwise the placement is kept, and the next upload copies the pixels into
    // the atlas while it still holds pixels to upload; a null atlas clears any placement.
    virtual void setInAtlas(ZGraphic* atlas, long x, long y, long width, long height) = 0;
    // Phase 2 reads neither path nor data: it uploads what phase 1 decoded into this same graphic.
    // Any phase outside 0 to 2 fails at once.
    virtual bool loadPicture(const char* path, bool trueColor, bool alpha, bool splice, long phase,
                             ZGraphicSpliceStruct* splices) = 0;
    virtual bool loadPictureFromPtr(const char* name, const unsigned char* data,
                                    unsigned long size, bool trueColor, bool alpha, bool splice,
                                    long phase, ZGraphicSpliceStruct* splices) = 0;
    virtual bool loadPictureWithMask(const char* colorPath, const char* maskPath, bool trueColor,
                                     bool splice, long phase, ZGraphicSpliceStruct* splices) = 0;
    virtual bool loadPictureWithMaskFromPtr(const char* colorName, const unsigned char* colorData,
                                            unsigned long colorSize, const char* maskName,
                                            const unsigned char* maskData, unsigned long maskSize,
                                            bool trueColor, bool splice, long phase,
                                            ZGraphicSpliceStruct* splices) = 0;
    // The array stays the caller's; pollArray uploads it again.
    virtual bool makePictureFromArray(uint32_t* pixels, long width, long height, bool trueColor,
                                      bool alpha, bool splice, ZGraphicSpliceStruct* splices) = 0;
    // Uploads the array given to makePictureFromArray again with the splice layout of the last
    // upload; after takePicture it does nothing.
    virtual void pollArray() = 0;
    // Allocates zeroed pixels of the texture size the atlas needs; nothing is made in GL until
    // finalizeAtlas uploads them once and hands the new texture to every graphic placed in it.
    virtual bool makeAtlas(long width, long height, bool border) = 0;
    virtual bool finalizeAtlas() = 0;
    // Deletes textures not shared with an atlas, a render target's context and buffer, decoded
    // images and atlas pixels; the drawing settings stay.
    virtual void freePicture() = 0;
    // Drops this graphic's picture (its textures, its place in an atlas) and takes the one that
    // source decoded in phase 1, leaving source empty; the drawing settings stay this graphic's.
    // So a picture can change under the pointers that others hold. False when source is not of
    // this renderer.
    virtual bool takePicture(ZGraphic* source) = 0;

    // The OpenGL renderer ignores the third parameter. A target is its own GL context and buffer,
    // and its texture takes the buffer's image when drawing into it ends.
    virtual bool makeRenderTarget(long width, long height, bool unused, bool alpha,
                                  bool depth) = 0;
    virtual void clearRenderTarget() = 0;
    // Begin and end nest: an end hands drawing back to the target begun before it, or to the
    // window. A begin left unended is ended when the buffers are flipped.
    virtual void beginRenderToTarget() = 0;
    virtual void endRenderToTarget() = 0;
    virtual bool isRenderTargetLost() = 0;
    // Replaces the picture with the window's current back buffer, read as opaque true colour and
    // resampled to the window size when the game area is scaled.
    virtual bool grabBackBuffer(ZGraphicGrabCallback callback, bool splice,
                                ZGraphicSpliceStruct* splices) = 0;

    // The picture's size, multiplied by the UV scale when setUVScale asked for scaleSize; the
    // surface sizes are texture slot 0's allocated size, which may be larger than the picture.
    virtual float getWidth() = 0;
    virtual float getHeight() = 0;
    virtual float getSurfaceWidth() = 0;
    virtual float getSurfaceHeight() = 0;
    virtual bool getTextureQuality() = 0;
    virtual void setTextureQuality(bool smooth) = 0;

    // Modes 0 and 4 give (source alpha, one), 1 (source alpha, one minus source alpha), 2 (one,
    // one minus source alpha), 3 (zero, one minus source alpha) and 5 (zero, source colour); any
    // other mode keeps the colour factors. Every mode also makes the alpha factors equal to the
    // colour ones.
    virtual void setAlphaMode(long mode) = 0;
    virtual eTazelAlphaOp getSrcAlphaOp() = 0;
    virtual eTazelAlphaOp getDstAlphaOp() = 0;
    virtual eTazelAlphaOp getAlphaSrcAlphaOp() = 0;
    virtual eTazelAlphaOp getAlphaDstAlphaOp() = 0;
    // An alpha factor of eTazelAlphaOpSameAsColor takes the matching colour factor; the alpha pair
    // only differs in GL where separate blending is available.
    virtual void setAlphaOp(eTazelAlphaOp source, eTazelAlphaOp destination,
                            eTazelAlphaOp alphaSource, eTazelAlphaOp alphaDestination) = 0;
    // 0 clamp, 1 repeat, 2 mirrored repeat.
    virtual long getTextureWrappingMode() = 0;
    // Values other than 0, 1 and 2 leave the mode as it is. Rectangle textures clamp whatever the
    // mode.
    virtual void allowTextureWrap(long mode) = 0;
    virtual void getBlitColor(float* rgba) = 0;
    // Each component is clamped to 0..1, NaN becoming 0; a colour whose components are all 1
    // counts as no colour and draws as plain white.
    virtual void setBlitColor(float r, float g, float b, float a) = 0;
    virtual float getUScale() = 0;
    virtual float getVScale() = 0;
    // Scales how source coordinates map onto the texture; an atlas offset is rescaled with it, so
    // 128 at scale 2 becomes 64 at scale 1.
    virtual void setUVScale(float u, float v, bool scaleSize) = 0;

    virtual void plotPixel(float x, float y, float r, float g, float b, float a) = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2, float r, float g, float b,
                          float a) = 0;
    virtual void drawRect(float x1, float y1, float x2, float y2, float r, float g, float b,
                          float a) = 0;
    virtual void drawArbitraryQuad(float x1, float y1, float x2, float y2, float x3, float y3,
                                   float x4, float y4, float r, float g, float b, float a) = 0;
    // One colour per corner, in the corners' order.
    virtual void drawGradient(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                              float y4, float r1, float g1, float b1, float a1, float r2, float g2,
                              float b2, float a2, float r3, float g3, float b3, float a3, float r4,
                              float g4, float b4, float a4) = 0;
    // Drawn without blending: the picture's alpha is ignored, while a blit colour still tints it.
    virtual void blitRect(float x1, float y1, float x2, float y2, short dx, short dy, bool flipX,
                          bool flipY) = 0;
    virtual void blitRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                            float angle, float zoom, bool flipX, bool flipY, float centerX,
                            float centerY) = 0;
    // The Alpha variants blend with the graphic's factors; in the Fx forms alpha multiplies the
    // blit colour's alpha, and an alpha of 0 or less draws nothing.
    virtual void blitAlphaRect(float x1, float y1, float x2, float y2, short dx, short dy,
                               bool flipX, bool flipY) = 0;
    virtual void blitAlphaRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                 float angle, float zoom, float alpha, bool flipX, bool flipY,
                                 float centerX, float centerY) = 0;
    // Corners in the order top-left, top-right, bottom-right, bottom-left.
    virtual void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3,
                                   float sy3, float sx4, float sy4, float dx1, float dy1,
                                   float dx2, float dy2, float dx3, float dy3, float dx4,
                                   float dy4, float alpha) = 0;
    // Maps the source rectangle onto the destination one, rotated about its centre shifted by
    // centerX, centerY; there is no zoom, only texture slot 0 is read, and alpha of 0 or less
    // draws nothing.
    virtual void stretchAlphaRect(float x1, float y1, float x2, float y2, float dx1, float dy1,
                                  float dx2, float dy2, float alpha, float angle, bool flipX,
                                  bool flipY, float centerX, float centerY) = 0;
    virtual void blitRectF(float x1, float y1, float x2, float y2, float dx, float dy, bool flipX,
                           bool flipY) = 0;
    virtual void blitRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                             float angle, float zoom, bool flipX, bool flipY, float centerX,
                             float centerY) = 0;
    virtual void blitAlphaRectF(float x1, float y1, float x2, float y2, float dx, float dy,
                                bool flipX, bool flipY) = 0;
    virtual void blitAlphaRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                                  float angle, float zoom, float alpha, bool flipX, bool flipY,
                                  float centerX, float centerY) = 0;
    // Needs multitexturing: the picture's colour is drawn with its alpha multiplied by the mask's,
    // each read from its own texture slot 0 without UV scale or atlas offset.
    virtual void blitAlphaRectMaskedF(float x1, float y1, float x2, float y2, ZGraphic* mask,
                                      float mx1, float my1, float mx2, float my2, float dx1,
                                      float dy1, float dx2, float dy2, bool flipX,
                                      bool flipY) = 0;
    // The helper turns the matrix and the transform into four source and four destination corners,
    // which are drawn as an arbitrary quad, so splices are honoured.
    virtual void blitAlphaRectMatrixF(float x1, float y1, float x2, float y2, float dx1,
                                      float dy1, float dx2, float dy2, ZMatrix* matrix,
                                      float angle, float scaleX, float scaleY, float shearX,
                                      float shearY, float alpha, bool flipX, bool flipY,
                                      float centerX, float centerY) = 0;
    // Reads the textures back, a spliced picture splice by splice and an atlas view from its own
    // rectangle, into a picture-sized image, encodes it in the given format and writes it to path.
    virtual bool savePicture(const char* path, long format) = 0;
    // The divisor for 3D texture coordinates: texture slot 0's width for a 2D texture, and 1 for a
    // rectangle texture, whose coordinates are already in pixels.
    virtual float get3dUDivider() = 0;
    virtual float get3dVDivider() = 0;
    virtual bool isSpliced() = 0;
    virtual ZImage* getColorImage() = 0;
    virtual ZImage* getAlphaImage() = 0;
    // The Spliced variants take the spliced path directly; a picture without splices draws nothing
    // through them.
    virtual void blitSplicedRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                   float angle, float zoom, bool flipX, bool flipY, float centerX,
                                   float centerY) = 0;
    virtual void blitSplicedAlphaRectFx(float x1, float y1, float x2, float y2, short dx, short dy,
                                        float angle, float zoom, float alpha, bool flipX,
                                        bool flipY, float centerX, float centerY) = 0;
    virtual void blitSplicedRectFxF(float x1, float y1, float x2, float y2, float dx, float dy,
                                    float angle, float zoom, bool flipX, bool flipY,
                                    float centerX, float centerY) = 0;
    virtual void blitSplicedAlphaRectFxF(float x1, float y1, float x2, float y2, float dx,
                                         float dy, float angle, float zoom, float alpha,
                                         bool flipX, bool flipY, float centerX,
                                         float centerY) = 0;
};
