#pragma once

class ZGraphic;
class ZUIImage;

// How the graphic cache fills an image element of the UI above it with a sequence's frames or
// a stencil mask. The UI registers the one implementation (ZUIImageFrames) with the cache.
class ZImageFrames {
public:
    virtual ~ZImageFrames() = default;

    virtual long getFrameCount(ZUIImage* image) = 0;
    virtual void setFrameCount(ZUIImage* image, long count) = 0;
    virtual void setFrameGraphic(ZUIImage* image, long frame, ZGraphic* graphic, float x1, float y1,
                                 float x2, float y2, const unsigned char* hitMask, long maskWidth,
                                 long maskHeight) = 0;
    virtual void addVisual(ZUIImage* image, const char* name) = 0;
    virtual void setVisualSequence(ZUIImage* image, const char* name, long first, long last,
                                   double frameDuration, bool forward, bool loop,
                                   bool pingPong) = 0;
    virtual void setGraphic(ZUIImage* image, ZGraphic* graphic, float x1, float y1, float x2,
                            float y2, const unsigned char* hitMask, long maskWidth,
                            long maskHeight) = 0;
    virtual void setAsStencilMask(ZUIImage* image, bool enable, float value, bool flag) = 0;
};
