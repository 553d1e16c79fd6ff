#pragma once

#include "CCollisionShape.h"
#include "CEmitterBehavior.h"
#include "ZGraphic.h"

class ZTextFace;
class ZVideo;

// How a brush's texture fills its sprite's rectangle. Brush files name the modes by words.
enum class eBrushMode : long {
    kPlain = 0,
    kStretched = 1,
    kTile = 2,
    kHSlide = 3,
    kVSlide = 4,
    kStretchedSides = 5,
    kReverseTile = 6,
};

// What a sprite looks like: a texture region, a frame strip, a font, a video or an emitter. Owns
// its collision shape slots; font and video are set and released by the scene's loading.
struct _CBrush {
    static constexpr long kShapesPerFrame = 10;

    unsigned long id;
    char name[100];
    char textureName[100];
    eBrushMode mode;
    long fontHeight;
    long fontBaseline;
    bool transparent;
    bool video;
    bool loopVideo;
    bool noAutoplayVideo;
    bool alwaysTrue;
    eTazelAlphaOp srcAlphaOp;
    eTazelAlphaOp dstAlphaOp;
    float texSrcX1, texSrcY1, texSrcX2, texSrcY2;
    float pivotX, pivotY;
    float stretchX1, stretchY1, stretchX2, stretchY2;
    float animRate;
    unsigned long animFlags;
    long frameCount;                             // at least 1
    CCollisionShape (*shapes)[kShapesPerFrame];  // frameCount tables of ten
    long particleCount;
    long emitterPeriod;
    float emitterSpeedMul;
    unsigned long flags;
    int emissionShape;
    float enableRadius;
    float emitMinRadius, emitMaxRadius, emitMinRadius2, emitMaxRadius2;
    CEmitterBehavior behavior;
    double videoStartTime;  // -1 none
    ZTextFace* font;
    ZVideo* videoPlayer;

    // Frees the shape tables and leaves the record cleared.
    void release();
};
