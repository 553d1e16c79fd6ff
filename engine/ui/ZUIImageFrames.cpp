/*
 * Implements the ZImageFrames interface by passing each call straight to the ZUIImage it names.
 * Every method hands the remaining arguments, unchanged, to that image's method of the same name.
 * Frame counts, per-frame graphics and hit masks, named visual sequences and stencil settings are
 * therefore stored by the image itself. The adapter keeps no state of its own, so one shared
 * instance serves every image.
 */
#include "ZUIImageFrames.h"

#include "ZUIImage.h"

ZUIImageFrames* ZUIImageFrames::shared() {
    // A function-local static: it is built on the first call, and every later call returns the
    // same address for the rest of the program.
    static ZUIImageFrames frames;
    return &frames;
}

// The image is dereferenced without a null check in this and every other forwarder, so callers
// must pass a live image.
long ZUIImageFrames::getFrameCount(ZUIImage* image) {
    return image->getFrameCount();
}

void ZUIImageFrames::setFrameCount(ZUIImage* image, long count) {
    image->setFrameCount(count);
}

void ZUIImageFrames::setFrameGraphic(ZUIImage* image, long frame, ZGraphic* graphic, float x1,
                                     float y1, float x2, float y2, const unsigned char* hitMask,
                                     long maskWidth, long maskHeight) {
    image->setFrameGraphic(frame, graphic, x1, y1, x2, y2, hitMask, maskWidth, maskHeight);
}

void ZUIImageFrames::addVisual(ZUIImage* image, const char* name) {
    image->addVisual(name);
}

void ZUIImageFrames::setVisualSequence(ZUIImage* image, const char* name, long first, long last,
                                       double frameDuration, bool forward, bool loop,
                                       bool pingPong) {
    image->setVisualSequence(name, first, last, frameDuration, forward, loop, pingPong);
}

void ZUIImageFrames::setGraphic(ZUIImage* image, ZGraphic* graphic, float x1, float y1, float x2,
                                float y2, const unsigned char* hitMask, long maskWidth,
                                long maskHeight) {
    image->setGraphic(graphic, x1, y1, x2, y2, hitMask, maskWidth, maskHeight);
}

void ZUIImageFrames::setAsStencilMask(ZUIImage* image, bool enable, float value, bool flag) {
    image->setAsStencilMask(enable, value, flag);
}
