/*
 * Declares a stateless ZImageFrames implementation whose overrides each take the target ZUIImage
 * first and mirror that image's own method and parameters. shared() hands out one process-wide
 * instance.
 */
#pragma once

#include "ZImageFrames.h"

// The graphic cache's way into ZUIImage; every image registers it when it is made.
class ZUIImageFrames : public ZImageFrames {
public:
    // Returns the same object on every call; nothing here stops other instances from being made,
    // but none is needed since the class holds no data.
    static ZUIImageFrames* shared();

    long getFrameCount(ZUIImage* image) override;
    void setFrameCount(ZUIImage* image, long count) override;
    void setFrameGraphic(ZUIImage* image, long frame, ZGraphic* graphic, float x1, float y1,
                         float x2, float y2, const unsigned char* hitMask, long maskWidth,
                         long maskHeight) override;
    void addVisual(ZUIImage* image, const char* name) override;
    void setVisualSequence(ZUIImage* image, const char* name, long first, long last,
                           double frameDuration, bool forward, bool loop, bool pingPong) override;
    void setGraphic(ZUIImage* image, ZGraphic* graphic, float x1, float y1, float x2, float y2,
                    const unsigned char* hitMask, long maskWidth, long maskHeight) override;
    void setAsStencilMask(ZUIImage* image, bool enable, float value, bool flag) override;
};
