/*
 * Builds and removes the UI elements that show scene sprites, and makes copies of sprites at run
 * time. insertSprite chooses an element from the sprite's brush: a red placeholder for an invalid
 * brush index, rich text for font brushes, or else an emitter, video, slider, display handler,
 * streamed background or plain image. setUpImageFrames then lays out its frames, flips,
 * stretching, collision bounds and frame animation. Each sprite's run-time values live in a
 * CSpriteState held by the scene state under the sprite id and made on demand by getSpriteState.
 * duplicateSprite makes copies and records a scene command so they come back on replay;
 * deleteCopiedSprite and freeSceneSpriteTree remove them children first.
 */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CGame.h"
#include "CPlayer.h"
#include "CSceneCommand.h"
#include "CUIDisplayHandler.h"
#include "CUIEmitter.h"
#include "CUIRichText.h"
#include "CUIStreamedImage.h"
#include "ZCore.h"
#include "ZIniReader.h"
#include "ZRandom.h"
#include "ZTextFace.h"
#include "ZUIBounds.h"
#include "ZUIButton.h"
#include "ZUIImage.h"
#include "ZUISlider.h"
#include "ZUIVideo.h"
#include "ZVideo.h"

namespace {

// Sprite id of the placeholder that is drawn 1 unit wide instead of 40; duplicateSprite never
// gives this id to a copy.
const unsigned long kTinyPlaceholderId = 0xFFFFFFFFul;
// Name of the single visual that every image made here plays its frames through.
const char* const kFramesVisual = "frames";

// A null scene also counts as an invalid brush.
bool validBrush(const CScene* scene, const CSprite* sprite) {
    return scene && sprite->brushIndex >= 0 && sprite->brushIndex < scene->brushCount;
}

// True when any key has a non-zero quad offset; such plain-brush sprites get subdivided quads.
bool hasQuadOffsets(const CSprite* sprite) {
    for (long k = 0; k < sprite->keyCount; k++)
        for (const ZVector2& q : sprite->keys[k].quadOffsets)
            if (q.x != 0 || q.y != 0) return true;
    return false;
}

// The mirrored coordinate of x inside [low, high] when flipped.
float mirror(float x, float low, float high, bool flip) {
    return flip ? low + high - x : x;
}

// One collision shape of a brush frame as bounds under parent, in the brush region's space,
// mirrored by the flips.
ZUIBounds* makeShapeBounds(const CCollisionShape& c, ZUIBounds* parent, float width, float height,
                           bool xFlip, bool yFlip) {
    ZUIBounds* b = new ZUIBounds(parent);
    auto mx = [&](float x) { return mirror(x, 0, width, xFlip); };
    auto my = [&](float y) { return mirror(y, 0, height, yFlip); };
    switch (c.kind) {
        case 1: {
            float x1 = mx(c.rectX1), x2 = mx(c.rectX2), y1 = my(c.rectY1), y2 = my(c.rectY2);
            b->setRect(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
            break;
        }
        case 2:
            b->setCircle(mx(c.circleX), my(c.circleY), c.circleRadius);
            break;
        case 3:
            b->setRing(mx(c.ringX), my(c.ringY), c.ringOuterRadius, c.ringInnerRadius);
            break;
        default: {
            ZVector2 points[CCollisionShape::kMaxPolyPoints];
            long count = c.polyPointCount;
            if (count < 0) count = 0;
            if (count > CCollisionShape::kMaxPolyPoints) count = CCollisionShape::kMaxPolyPoints;
            for (long p = 0; p < count; p++)
                points[p] = {mx(c.polyPoints[p].x), my(c.polyPoints[p].y)};
            b->setPoly(count, points);
            break;
        }
    }
    return b;
}

// The bounds tree of one brush frame: a root of the region's size, each shape under its parent
// slot's bounds. Slots whose parent is not made yet wait for a later pass; a slot whose parent
// never comes (or that names itself) hangs under the root.
ZUIBounds* makeFrameBounds(const _CBrush& brush, long frame, bool xFlip, bool yFlip) {
    float width = brush.texSrcX2 - brush.texSrcX1, height = brush.texSrcY2 - brush.texSrcY1;
    ZUIBounds* root = new ZUIBounds();
    root->setRect(0, 0, width, height);
    // The root is the whole brush region, in translucent white.
    root->setColor(1, 1, 1, 0.5f);
    const CCollisionShape* shapes = brush.shapes[frame];
    ZUIBounds* made[_CBrush::kShapesPerFrame] = {};
    bool progress = true;
    // Each pass builds the slots whose parent is already built. For example, if slot 0 hangs under
    // slot 2 and slot 2 is an orphan, pass 1 builds slot 2 and pass 2 builds slot 0. The loop ends
    // after a pass that builds nothing.
    while (progress) {
        progress = false;
        for (long slot = 0; slot < _CBrush::kShapesPerFrame; slot++) {
            const CCollisionShape& c = shapes[slot];
            // Kind 0 marks an empty slot.
            if (c.kind == 0 || made[slot]) continue;
            long parent = c.parentSlot;
            bool orphan = parent < 0 || parent >= _CBrush::kShapesPerFrame || parent == slot ||
                          shapes[parent].kind == 0;
            if (!orphan && !made[parent]) continue;
            made[slot] =
                makeShapeBounds(c, orphan ? root : made[parent], width, height, xFlip, yFlip);
            progress = true;
        }
    }
    // Slots left over wait on each other in a loop: they hang under the root.
    for (long slot = 0; slot < _CBrush::kShapesPerFrame; slot++)
        if (shapes[slot].kind != 0 && !made[slot])
            made[slot] = makeShapeBounds(shapes[slot], root, width, height, xFlip, yFlip);
    return root;
}

// Turns the text-key into upper case byte by byte, in place.
void upperCase(char* text) {
    for (; *text; text++) *text = static_cast<char>(toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

char* CPlayer::allocCopyString(const char* text) {
    // A null text is copied as an empty string.
    return ZIniReader::allocCopyString(text ? text : "");
}

// There is one state per sprite id in each scene state. A missing one is reset from the sprite
// before it is registered, so it is never seen half set.
CSpriteState* CPlayer::getSpriteState(CSceneState* sceneState, CSprite* sprite) {
    if (!sceneState || !sprite) return nullptr;
    if (CSpriteState* state = sceneState->findSpriteState(sprite->id)) return state;
    CSpriteState* state = new CSpriteState();
    resetSpriteState(sprite, state);
    sceneState->addSpriteState(sprite->id, state);
    return state;
}

// Owned data is released first. The play mode follows noAutoplay. Colour and lightness start from
// key 0, or white and 1 when the sprite has no keys; the effective colour and lightness start at
// 0, the emission arc covers 0 to 360, and firstUpdate is set for the next update.
void CPlayer::resetSpriteState(CSprite* sprite, CSpriteState* state) {
    if (!sprite || !state) return;
    state->releaseOwned();
    state->playMode = sprite->noAutoplay ? eSpritePlayMode::kStopped : eSpritePlayMode::kPlaying;
    state->visibilityOverride = false;
    state->hidden = false;
    state->time = 0;
    state->targetTime = -1;
    state->keyOffset = 0;
    state->currentKey = -1;
    state->scaleFactorX = state->scaleFactorY = 1;
    state->angleOffset = 0;
    state->brushFrameOffset = 0;
    state->pivotOffset = state->anchorOffset = {0, 0};
    state->rectOffsetTopLeft = state->rectOffsetBottomRight = {0, 0};
    state->dragStartAnchorOffset = {0, 0};
    state->lightnessFactor = 1;
    for (float& f : state->colorFactors) f = 1;
    state->speed = 1;
    for (int64_t& v : state->scriptValues) v = 0;
    const CSpriteKey* first = sprite->keyCount > 0 ? &sprite->keys[0] : nullptr;
    state->keyFlags = first ? first->flags : 0;
    state->reportedFlags = 0;
    state->emissionDelay = state->emissionCountdown = 0;
    state->emissionArcStart = 0;
    state->emissionArcEnd = 360;
    state->firstUpdate = true;
    state->inContainer = state->isCursor = state->isSecondaryCursor = false;
    state->dragging = state->carryMode = state->videoPaused = state->inputDisabled = false;
    state->dragStartPointer = {0, 0};
    state->dragName[0] = '\0';
    const float firstColor[4] = {first ? first->r : 1, first ? first->g : 1, first ? first->b : 1,
                                 first ? first->a : 1};
    for (int i = 0; i < 4; i++) state->color[i] = firstColor[i];
    state->lightness = first ? first->lightness : 1;
    for (float& c : state->effectiveColor) c = 0;
    state->effectiveLightness = 0;
}

void CPlayer::insertSprite(CScene* scene, CSceneState* sceneState, CSprite* sprite, long id) {
    // A sprite that already has an element is left alone, so inserting it again does nothing.
    if (!scene || !sceneState || !sprite || sprite->element) return;
    insertSpriteElement(scene, sceneState, sprite, id);
}

// The element hangs under the parent sprite's element if that exists, else under the scene
// container, else under the root element. Key 0 gives the first placement. A non-zero id replaces
// the sprite's own id in the text key, so copies show their source's text.
void CPlayer::insertSpriteElement(CScene* scene, CSceneState* sceneState, CSprite* sprite,
                                  long id) {
    CSpriteState* state = getSpriteState(sceneState, sprite);
    ZUIElement* parent =
        sprite->parent && sprite->parent->element ? sprite->parent->element : scene->container;
    if (!parent) parent = ZUIElement::getRootElement();
    char elementName[220];
    // The element name is "sprite_<scene>_<sprite>", cut to 219 characters.
    snprintf(elementName, sizeof(elementName), "sprite_%s_%s", scene->name, sprite->name);
    const CSpriteKey& first = sprite->keys[0];
    bool brushValid = validBrush(scene, sprite);
    if (sprite->brushIndex >= 0 && !brushValid)
        ZCore::logMessage(
            "Scene: sprite %lx of scene '%s' names brush %ld of %ld, placeholder taken", sprite->id,
            scene->name, sprite->brushIndex, scene->brushCount);
    _CBrush* brush = brushValid ? &scene->brushes[sprite->brushIndex] : nullptr;
    ZUIElement* element = nullptr;

    if (!brush) {
        // No brush: a red square on the anchor, so the missing brush shows.
        ZUIImage* image = new ZUIImage(parent);
        float side = sprite->id == kTinyPlaceholderId ? 1.0f : 40.0f;
        image->setSize(side, side);
        // The square is centred on the anchor: with a side of 40 and an anchor of (100, 100), its
        // top-left corner is at (80, 80).
        image->setPosition(first.anchor.x - side / 2, first.anchor.y - side / 2);
        image->setFrameCount(1);
        image->setFrameGraphic(0, m_whiteGraphic, 0, 0, side, side, nullptr, -1, -1);
        image->setColor(1, 0, 0, 1);
        image->addVisual(kFramesVisual);
        image->setCurrentVisual(kFramesVisual);
        image->setVisualSequence(kFramesVisual, 0, 0, 0, true, false, false);
        image->setVisualCurrentFrame(kFramesVisual, 0, -1, 0);
        sprite->image = image;
        element = image;
    } else if (brush->fontHeight > 0) {
        // Text is sized to key 0's rectangle and placed at its top-left corner, with the centre
        // set to the anchor relative to the rectangle's middle. For example, a rectangle from (0,
        // 0) to (100, 40) with an anchor at (10, 20) gives a centre of (-40, 0).
        CUIRichText* text = new CUIRichText(parent);
        float w = first.rectX2 - first.rectX1, h = first.rectY2 - first.rectY1;
        text->setSize(w, h);
        text->setCenter(first.anchor.x - (first.rectX1 + first.rectX2) / 2,
                        first.anchor.y - (first.rectY1 + first.rectY2) / 2);
        text->setPosition(first.rectX1, first.rectY1);
        float height = static_cast<float>(brush->fontHeight);
        float baseline = static_cast<float>(brush->fontBaseline);
        // A negative baseline in the brush means the font's own baseline is used, when there is a
        // font.
        if (baseline < 0 && brush->font) baseline = brush->font->getBaseline();
        text->setTextFont(brush->font, height, baseline);
        text->setTextFlow(sprite->textFlow);
        text->setTextVertAlignMode(sprite->textVAlign);
        text->setTextKerning(sprite->textKerning);
        text->setTextVertSpacing(sprite->textLineSpacing);
        // The text is shifted only when the brush gives its own baseline.
        if (brush->fontBaseline >= 0) text->setTextOffset(0, baseline - height);
        sprite->richText = text;
        element = text;
    } else {
        ZUIImage* image = nullptr;
        if (brush->particleCount > 0) {
            element = image = createEmitterElement(parent, brush);
        } else if (brush->video) {
            // With a video player the frames are drawn by ZUIVideo; without one, a plain image of
            // class "CUINativeVideo" stands in.
            if (brush->videoPlayer) {
                ZVideo_register();
                ZUIVideo* video = new ZUIVideo(parent);
                ZRectangle rect = {brush->texSrcX1, brush->texSrcY1, brush->texSrcX2,
                                   brush->texSrcY2};
                CGame::getVideoSpriteRect(sprite, rect);
                video->setVideoInternal(brush->videoPlayer, rect.x1, rect.y1, rect.x2, rect.y2);
                // Frames kept as U, V, Y, A are converted by the shader as they are drawn.
                if (brush->videoPlayer->storesShaderFrames())
                    video->setPixelShader(ZVideo::getPixelShader(), false);
                sprite->video = video;
                element = video;
            } else {
                image = new ZUIImage(parent);
                image->addClass("CUINativeVideo");
                image->setBlitMatrix(true);
                element = image;
            }
        } else if (brush->mode == eBrushMode::kHSlide || brush->mode == eBrushMode::kVSlide) {
            ZUISlider* slider = new ZUISlider(parent);
            slider->setSliderType(brush->mode == eBrushMode::kVSlide ? ZUISliderVertical
                                                                     : ZUISliderHorizontal);
            sprite->slider = slider;
            image = slider->getSliderButton()->getBackgroundImage();
            element = slider;
        } else if (sprite->displayHandler[0]) {
            CUIDisplayHandler* handler =
                createDisplayHandler(sprite->displayHandler, parent, scene);
            if (handler) {
                sprite->handler = handler;
                element = image = handler;
            } else {
                // If no handler is created under that name, a plain image takes its place.
                element = image = new ZUIImage(parent);
            }
        } else if (scene->streamBackground && brush->id == 1) {
            element = image = createStreamedBackground(parent, scene);
        } else {
            element = image = new ZUIImage(parent);
        }
        sprite->image = image;
        if (brush->particleCount > 0) {
            // The emitter draws particles, not frames: only its place and blend come from here.
            element->setPosition(first.anchor.x - (brush->pivotX - brush->texSrcX1),
                                 first.anchor.y - (brush->pivotY - brush->texSrcY1));
            const eTazelAlphaOp same = static_cast<eTazelAlphaOp>(-1);
            image->setAlphaOp(brush->srcAlphaOp, brush->dstAlphaOp, same, same);
        } else {
            setUpImageFrames(scene, sprite, state, image, element);
        }
        if (sprite->slider) {
            // The frames set up above stay on the button's image; the button takes the region's
            // size.
            float w = brush->texSrcX2 - brush->texSrcX1, h = brush->texSrcY2 - brush->texSrcY1;
            sprite->slider->getSliderButton()->setSize(w, h);
        }
    }

    element->setName(elementName);
    // The touch margin is set only in touch mode, and only when the default differs from 10.
    if (m_touchMode && m_defaultTouchMargin != 10.0f) element->setTouchMargin(m_defaultTouchMargin);
    if (sprite->clipChildren) element->enableClipping(true);
    if (sprite->stencil) element->setAsStencilMask(true, 0.5f, false);

    sprite->element = element;
    sprite->scene = scene;
    sprite->sceneState = sceneState;
    sprite->state = state;
    // The sibling index is recorded from the element as it stands right after creation.
    sprite->siblingIndex = element->getSiblingIndex();
    // The sprite pointer stored as user data is how removeReparentedElements maps an element back
    // to its sprite.
    element->setUserData(sprite);
    element->enableElementInput(!sprite->passThrough);
    // Stopped sprites and sprites inside a container start disabled.
    if (state->playMode == eSpritePlayMode::kStopped || state->inContainer)
        element->setState(ZUIElementStateDisabled);

    if (sprite->slider) {
        sprite->slider->setValue(1.0f);
        sprite->slider->hasValueChanged();
        state->firstUpdate = true;
    }
    if (sprite->richText) {
        char key[220];
        // Key example: baseName "intro" with id 0x1a2b gives "SCENE_INTRO_1A2B" after
        // upper-casing. A missing string shows empty text.
        snprintf(key, sizeof(key), "SCENE_%s_%lx", scene->baseName,
                 id != 0 ? static_cast<unsigned long>(id) : sprite->id);
        upperCase(key);
        const char* text = getString(key);
        sprite->richText->setText(text ? text : "");
        // Texts set at run time outlive the element: a scene inserted again shows the last one.
        for (int64_t i = 0; i < sceneState->commandCount && sceneState->commands; i++) {
            // Recorded commands whose first word is this sprite's id set its text again.
            const CSceneCommand& c = sceneState->commands[i];
            if (static_cast<long>(c.words[0]) == static_cast<long>(sprite->id))
                applyRecordedText(sprite, c);
        }
    }
}

// For plain brushes the element takes the brush region's size, and its position puts the pivot
// (plus the state's pivot offset) on the anchor. For example, a region from x 10 to 110 with pivot
// 60 and anchor 300 gives a position of 250 and a centre of 0; with xFlip and pivot 30, the pivot
// mirrors to 90 and the centre becomes 30. Other modes use key 0's rectangle.
void CPlayer::setUpImageFrames(CScene* scene, CSprite* sprite, CSpriteState* state, ZUIImage* image,
                               ZUIElement* element) {
    const _CBrush& brush = scene->brushes[sprite->brushIndex];
    const CSpriteKey& first = sprite->keys[0];
    float regionW = brush.texSrcX2 - brush.texSrcX1, regionH = brush.texSrcY2 - brush.texSrcY1;

    if (brush.mode == eBrushMode::kPlain) {
        float px = brush.pivotX + state->pivotOffset.x, py = brush.pivotY + state->pivotOffset.y;
        px = mirror(px, brush.texSrcX1, brush.texSrcX2, sprite->xFlip);
        py = mirror(py, brush.texSrcY1, brush.texSrcY2, sprite->yFlip);
        element->setSize(regionW, regionH);
        element->setCenter(px - (brush.texSrcX1 + brush.texSrcX2) / 2,
                           py - (brush.texSrcY1 + brush.texSrcY2) / 2);
        element->setPosition(
            first.anchor.x - (brush.pivotX - brush.texSrcX1) + state->pivotOffset.x,
            first.anchor.y - (brush.pivotY - brush.texSrcY1) + state->pivotOffset.y);
    } else {
        element->setSize(first.rectX2 - first.rectX1, first.rectY2 - first.rectY1);
        element->setCenter(first.anchor.x - (first.rectX1 + first.rectX2) / 2,
                           first.anchor.y - (first.rectY1 + first.rectY2) / 2);
        element->setPosition(first.rectX1, first.rectY1);
    }
    element->setScaleXY(first.scaleX * state->scaleFactorX, first.scaleY * state->scaleFactorY);
    element->setShear(first.shearX, first.shearY);
    // The key angle is negated for the element's z rotation.
    element->setZAngle(-first.angle);

    const eTazelAlphaOp same = static_cast<eTazelAlphaOp>(-1);
    if (image) image->setAlphaOp(brush.srcAlphaOp, brush.dstAlphaOp, same, same);
    if (sprite->video) sprite->video->setAlphaOp(brush.srcAlphaOp, brush.dstAlphaOp, same, same);
    // Without an image (the video case), only frame 0's collision bounds are set, on the element.
    if (!image) {
        if (brush.mode == eBrushMode::kPlain || brush.mode == eBrushMode::kHSlide ||
            brush.mode == eBrushMode::kVSlide)
            element->setBounds(makeFrameBounds(brush, 0, sprite->xFlip, sprite->yFlip), false);
        return;
    }

    image->setFrameCount(brush.frameCount);
    // Quads are used only for plain brushes that have quad offsets.
    bool quads = brush.mode == eBrushMode::kPlain && hasQuadOffsets(sprite);
    if (quads) {
        image->setQuadSubdivisions(3);
        sprite->usesQuads = true;
    }
    for (long f = 0; f < brush.frameCount; f++) {
        // Without atlas regions every frame uses an empty rectangle.
        const ZRectangle region = sprite->atlasRegions ? sprite->atlasRegions[f] : ZRectangle{};
        if (!brush.video) {
            long atlas = sprite->atlasIndexes ? sprite->atlasIndexes[f] : -1;
            // An atlas index that is missing or out of range falls back to the scene's background
            // image.
            ZGraphic* graphic = atlas >= 0 && atlas < scene->atlasCount ? scene->atlases[atlas]
                                                                        : scene->backgroundImage;
            image->setFrameGraphic(f, graphic, region.x1, region.y1, region.x2, region.y2, nullptr,
                                   -1, -1);
        }
        if (brush.mode == eBrushMode::kTile || brush.mode == eBrushMode::kReverseTile)
            image->setFrameTiling(f, true, brush.mode == eBrushMode::kReverseTile);
        if (brush.mode == eBrushMode::kStretched || brush.mode == eBrushMode::kStretchedSides) {
            bool sides = brush.mode == eBrushMode::kStretchedSides;
            // Stretch lines are given in brush-region space; they are shifted by how far this
            // frame's atlas region lies from the brush region.
            float dx = region.x1 - brush.texSrcX1, dy = region.y1 - brush.texSrcY1;
            image->setFrameStretching(f, true, brush.stretchX1 + dx, brush.stretchX2 + dx, true,
                                      brush.stretchY1 + dy, brush.stretchY2 + dy, sides);
        }
        ZVector2 offset = sprite->atlasOffsets ? sprite->atlasOffsets[f] : ZVector2{0, 0};
        float frameW = region.x2 - region.x1, frameH = region.y2 - region.y1;
        // Flipping mirrors the frame's offset inside the region: with a region width of 100, a
        // frame width of 40 and an offset of 10, the offset becomes 50.
        if (sprite->xFlip) offset.x = regionW - offset.x - frameW;
        if (sprite->yFlip) offset.y = regionH - offset.y - frameH;
        image->setFrameOffset(f, offset);
        image->setFrameFlipping(f, sprite->xFlip, sprite->yFlip);
        if (quads)
            image->setFrameSrcCoord(f, region.x1, region.y1, region.x2, region.y1, region.x2,
                                    region.y2, region.x1, region.y2);
    }
    // Each frame gets its own bounds. A slider element, which is not the image, also takes frame
    // 0's bounds.
    if (brush.mode == eBrushMode::kPlain || brush.mode == eBrushMode::kHSlide ||
        brush.mode == eBrushMode::kVSlide) {
        for (long f = 0; f < brush.frameCount; f++)
            image->setFrameBounds(f, makeFrameBounds(brush, f, sprite->xFlip, sprite->yFlip),
                                  false);
        if (element != image)
            element->setBounds(makeFrameBounds(brush, 0, sprite->xFlip, sprite->yFlip), false);
    }
    // A rate of 0 (the default) or below means no brush animation: the frames hold.
    double frameDuration = brush.animRate > 0 ? 1000.0 / brush.animRate : 0;
    image->addVisual(kFramesVisual);
    image->setCurrentVisual(kFramesVisual);
    image->setVisualSequence(kFramesVisual, 0, brush.frameCount - 1, frameDuration, true, false,
                             false);
    image->setVisualCurrentFrame(kFramesVisual, 0, -1, 0);
}

void CPlayer::postInsertSprite(CSprite* sprite) {
    // Only a fully inserted sprite with a handler is told that it has been inserted.
    if (sprite && sprite->state && sprite->scene && sprite->handler) sprite->handler->onInsert();
}

// The element is not deleted here; the sprite only forgets it and its scene links. A hovered
// element is put back to normal first, and the zoom is told to forget it before the pointers are
// cleared.
void CPlayer::removeSprite(CSprite* sprite) {
    if (!sprite || !sprite->scene || !sprite->sceneState) return;
    if (sprite->state) sprite->state->isCursor = sprite->state->isSecondaryCursor = false;
    ZUIElement* over = ZUIElement::getMousedOverElement();
    if (over && (over == sprite->image || over == sprite->richText || over == sprite->video))
        over->setState(ZUIElementStateNormal);
    if (sprite->handler) sprite->handler->onRemove();
    forgetZoomedElement(sprite->element);
    sprite->element = nullptr;
    sprite->image = nullptr;
    sprite->richText = nullptr;
    sprite->slider = nullptr;
    sprite->video = nullptr;
    sprite->handler = nullptr;
    sprite->scene = nullptr;
    sprite->sceneState = nullptr;
    sprite->state = nullptr;
}

// Children are visited first, and the next sibling is read before recursing, because deleting a
// copy can remove elements. An element whose sprite is not in this scene's list is a copy from
// another scene parked here, and it is deleted.
void CPlayer::removeReparentedElements(CScene* scene, ZUIElement* element) {
    if (!scene || !element) return;
    for (ZUIElement* child = element->getFirstChildElement(); child;) {
        ZUIElement* next = child->getNextSiblingElement();
        removeReparentedElements(scene, child);
        child = next;
    }
    CSprite* sprite = static_cast<CSprite*>(element->getUserData());
    if (!sprite || element == scene->container) return;
    // Only sprite elements carry a sprite as user data; one of another scene was parked here.
    bool ours = false;
    for (CSprite* s = scene->sprites.head; s && !ours; s = ZList<CSprite>::nextOf(s))
        ours = s == sprite;
    if (!ours) deleteCopiedSprite(sprite);
}

// The elements are disabled before they are deleted. While an action runs (m_actionDepth above 0),
// the sprite object is kept in m_spritesFreedDuringActions with its state cleared instead of being
// deleted.
void CPlayer::freeSprite(CSprite* sprite) {
    if (!sprite) return;
    unregisterSpriteForEvents(sprite);
    if (sprite->image) sprite->image->setState(ZUIElementStateDisabled);
    if (sprite->richText) sprite->richText->setState(ZUIElementStateDisabled);
    if (sprite->slider) sprite->slider->setState(ZUIElementStateDisabled);
    if (sprite->video) sprite->video->setState(ZUIElementStateDisabled);
    // Elements of child sprites go with this one: they are freed first by the tree walk, or
    // already cleared by their removal.
    forgetZoomedElement(sprite->element);
    delete sprite->element;
    sprite->element = nullptr;
    // An action may have freed its own sprite, which its callers still read.
    if (m_actionDepth > 0) {
        sprite->state = nullptr;
        m_spritesFreedDuringActions.push_back(sprite);
        return;
    }
    delete sprite;
}

// Children are freed first, and the walk restarts from the head after each child. After that the
// sprite's scene commands and state go, then its parent link, its background-sprite role, its hash
// entry and its list entry, and only then is the sprite itself freed.
void CPlayer::freeSceneSpriteTree(CScene* scene, CSceneState* sceneState, CSprite* sprite) {
    if (!scene || !sprite) return;
    for (CSprite* child = scene->sprites.head; child;) {
        CSprite* next = ZList<CSprite>::nextOf(child);
        if (child != sprite && child->parentId == sprite->id && child->parent == sprite) {
            freeSceneSpriteTree(scene, sceneState, child);
            // The walk may have freed the next sprite too: start over from the head.
            next = scene->sprites.head;
        }
        child = next;
    }
    // A copy's own record would bring it back at the scene's next replay.
    removeSceneCommands(scene, static_cast<long>(sprite->id));
    if (sceneState) {
        if (CSpriteState* state = sceneState->findSpriteState(sprite->id)) {
            sceneState->detachSpriteState(state);
            delete state;
        }
    }
    changeSpriteParentNode(sprite, nullptr);
    if (scene->backgroundSprite == sprite) scene->backgroundSprite = nullptr;
    scene->spriteTable.hashRemove(sprite);
    scene->sprites.remove(sprite);
    sprite->state = nullptr;
    freeSprite(sprite);
}

// The sprite is first unlinked from its old parent's sibling chain, fixing firstChild or lastChild
// at either end. It is then appended under the new parent unless that parent is null, the sprite
// itself, or one of the sprite's descendants; in those cases it is left without a parent. For
// example, if A is B's parent and A is moved under B, A ends up parentless.
void CPlayer::changeSpriteParentNode(CSprite* sprite, CSprite* parent) {
    if (!sprite) return;
    if (CSprite* old = sprite->parent) {
        if (sprite->prevSibling)
            sprite->prevSibling->nextSibling = sprite->nextSibling;
        else
            old->firstChild = sprite->nextSibling;
        if (sprite->nextSibling)
            sprite->nextSibling->prevSibling = sprite->prevSibling;
        else
            old->lastChild = sprite->prevSibling;
    }
    sprite->parent = nullptr;
    sprite->nextSibling = sprite->prevSibling = nullptr;
    if (!parent || parent == sprite) return;
    for (CSprite* up = parent; up; up = up->parent)
        if (up == sprite) return;  // never its own ancestor
    parent->appendChild(sprite);
}

// The emitter is sized to the brush region with its centre on the pivot. It gets infinite bounds
// instead of frame shapes.
ZUIImage* CPlayer::createEmitterElement(ZUIElement* parent, const _CBrush* brush) {
    CUIEmitter* emitter = new CUIEmitter(parent);
    float w = brush->texSrcX2 - brush->texSrcX1, h = brush->texSrcY2 - brush->texSrcY1;
    emitter->setSize(w, h);
    emitter->setCenter(brush->pivotX - (brush->texSrcX1 + brush->texSrcX2) / 2,
                       brush->pivotY - (brush->texSrcY1 + brush->texSrcY2) / 2);
    emitter->setEnableRadius(brush->enableRadius);
    emitter->setSpeedMultiplier(brush->emitterSpeedMul);
    ZUIBounds* bounds = new ZUIBounds();
    bounds->setInfinity();
    emitter->setBounds(bounds, false);
    return emitter;
}

// Low-memory devices look ahead 1 tile instead of 2. For example, baseName "forest.scene" is cut
// at its last dot to "forest" and gives "data/graphics/<skinPrefix>scene_forest_background.dat".
ZUIImage* CPlayer::createStreamedBackground(ZUIElement* parent, CScene* scene) {
    CUIStreamedImage* image = new CUIStreamedImage(parent);
    image->setLookaheadTiles(CGame::isLowMemoryDevice() ? 1 : 2);
    char base[100];
    snprintf(base, sizeof(base), "%s", scene->baseName);
    if (char* dot = strrchr(base, '.')) *dot = '\0';
    char path[260];
    snprintf(path, sizeof(path), "data/graphics/%sscene_%s_background.dat", scene->skinPrefix,
             base);
    image->setImagePath(path);
    return image;
}

void CPlayer::deleteCopiedSprite(CSprite* sprite) {
    // Only temporary and kept copies are deleted; sprites loaded from the file are ignored.
    if (!sprite || (sprite->copyKind != eSpriteCopyKind::kTemporary &&
                    sprite->copyKind != eSpriteCopyKind::kKept))
        return;
    CScene* scene = sprite->scene;
    if (!scene || !sprite->state) {
        // A copy of a scene that is not showing has no update to go through: it goes with its
        // tree at once.
        for (CScene* s = m_loadedScenes.head; s; s = ZList<CScene>::nextOf(s))
            if (s->findSprite(sprite->id) == sprite) {
                freeSceneSpriteTree(s, s->sceneState, sprite);
                return;
            }
        return;
    }
    // The last updates below run key actions, which may delete this copy or its relatives:
    // what they delete stays readable until the whole tree is gone.
    beginDeferredSpriteDeletes();
    sprite->copyKind = eSpriteCopyKind::kTemporary;
    sprite->state->playMode = eSpritePlayMode::kArrived;
    unregisterSpriteForEvents(sprite);
    _CBrush* brush = getSpriteBrush(sprite);
    if (CUIEmitter* emitter = CUIEmitter::isUIEmitter(sprite->element))
        if (brush && brush->particleCount > 0) emitter->freeEmitters();
    // Copies below it first, depth first; each walk starts over, as a deletion changes the list.
    std::vector<const CSprite*> done;
    while (true) {
        CSprite* child = nullptr;
        for (CSprite* s = scene->sprites.head; s && !child; s = ZList<CSprite>::nextOf(s))
            if (s->parent == sprite &&
                (s->copyKind == eSpriteCopyKind::kTemporary ||
                 s->copyKind == eSpriteCopyKind::kKept) &&
                std::find(done.begin(), done.end(), s) == done.end())
                child = s;
        if (!child) break;
        done.push_back(child);
        deleteCopiedSprite(child);
    }
    // Deleted meanwhile by an action, it is no longer in its scene.
    if (sprite->state && scene->findSprite(sprite->id) == sprite)
        updateSprite(sprite, 0, true, true);
    endDeferredSpriteDeletes();
}

// The copy takes the source's record for its brush's frame count, plus the given id, name and
// handler. It goes right after the source in the list and in the hash, and its element is moved
// right after the source's element when both share a parent. It returns null when the first update
// fails; the copy stays inserted in that case.
CSprite* CPlayer::cmdDuplicateSprite(CSprite* source, CSprite* parent, bool keep, unsigned long id,
                                     const char* name, long number, const char* handler) {
    if (!source || !source->scene || !source->sceneState) return nullptr;
    CScene* scene = source->scene;
    CSceneState* sceneState = source->sceneState;
    long frames = validBrush(scene, source) ? scene->brushes[source->brushIndex].frameCount : 0;
    CSprite* copy = new CSprite();
    copy->copyRecordFrom(*source, frames);
    copy->id = id;
    copy->copyKind = keep ? eSpriteCopyKind::kKept : eSpriteCopyKind::kTemporary;
    if (name && name[0]) snprintf(copy->name, sizeof(copy->name), "%s", name);
    if (handler && handler[0])
        snprintf(copy->displayHandler, sizeof(copy->displayHandler), "%s", handler);
    copy->parentId = parent ? parent->id : 0;
    if (parent) parent->appendChild(copy);
    updateSpriteBezier(copy);

    copy->state = getSpriteState(sceneState, copy);
    scene->sprites.insertAfter(copy, source);
    copy->setHashKey(static_cast<long>(copy->id));
    scene->spriteTable.hashInsert(copy);
    insertSprite(scene, sceneState, copy, static_cast<long>(source->id));
    if (copy->element && source->element &&
        copy->element->getParentElement() == source->element->getParentElement())
        copy->element->moveAfterSibling(source->element);
    postInsertSprite(copy);
    // The number is passed to the scene handlers together with the new copy and its source.
    callSceneHandlers(eSceneHandlerSpriteDuplicated, copy, nullptr, static_cast<uint64_t>(number),
                      source);
    if (!updateSprite(copy, 0, false, false)) return nullptr;
    applySpriteColor(copy);
    return copy;
}

// A random 32-bit id is drawn until it is not 0, not the placeholder id and not used by any sprite
// or state in the scene. The copy goes under the given parent, or else under the source's parent.
CSprite* CPlayer::duplicateSprite(CSprite* sprite, CSprite* parent, bool keep, const char* name,
                                  long handlerId, const char* handler) {
    if (!sprite || !sprite->scene || !sprite->sceneState) return nullptr;
    CScene* scene = sprite->scene;
    CSceneState* sceneState = sprite->sceneState;
    unsigned long id = 0;
    while (id == 0 || id == kTinyPlaceholderId || sceneState->findSpriteState(id) ||
           scene->findSprite(id))
        id = ZRandom::getRandom() & 0xFFFFFFFFul;
    CSprite* under = parent ? parent : sprite->parent;
    CSprite* copy = cmdDuplicateSprite(sprite, under, keep, id, name, handlerId, handler);
    if (!copy) return nullptr;
    // The copy comes back when the scene is read again: its replay makes it under the same
    // parent, with the same name and handler.
    addSceneCommand(scene, CSceneCommand::kDuplicate, static_cast<long>(id),
                    static_cast<long>(sprite->id), under ? static_cast<long>(under->id) : 0,
                    keep ? 1 : 0, handlerId, name && name[0] ? name : sprite->name, 0, 0,
                    handler && handler[0] ? handler : sprite->displayHandler, nullptr, nullptr);
    // Children loaded from the file come along; copies hanging below the source do not.
    for (CSprite* child = scene->sprites.head; child; child = ZList<CSprite>::nextOf(child))
        if (child != copy && child->copyKind == eSpriteCopyKind::kOriginal &&
            child->parentId == sprite->id && child->parent == sprite)
            duplicateSprite(child, copy, keep, nullptr, handlerId, handler);
    // Events are registered only after the whole subtree of copies exists.
    registerSpriteForEvents(copy);
    return copy;
}

CSprite* CPlayer::copySprite(CSprite* sprite, bool keep, const char* name, long handlerId,
                             const char* handler) {
    return duplicateSprite(sprite, nullptr, keep, name, handlerId, handler);
}

// Without screen coordinates (or without an element), the position is in anchor space: with key
// 0's anchor at (100, 50), the position (160, 80) gives an anchor offset of (60, 30). With screen
// coordinates, the shift is converted from the screen point of the anchor.
CSprite* CPlayer::copySpriteAt(CSprite* sprite, ZVector2 position, bool screen, bool keep,
                               const char* name, CSprite* parent, long handlerId,
                               const char* handler) {
    CSprite* copy = duplicateSprite(sprite, parent, keep, name, handlerId, handler);
    if (!copy || !copy->state) return copy;
    const ZVector2 anchor = copy->keys[0].anchor;
    if (!screen || !copy->element) {
        copy->state->anchorOffset = {position.x - anchor.x, position.y - anchor.y};
        return copy;
    }
    copy->state->anchorOffset =
        screenShiftToAnchorOffset(copy->element, spriteToScreen(copy->element, anchor), position);
    return copy;
}
