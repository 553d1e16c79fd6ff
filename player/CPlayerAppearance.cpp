/*
 * Computes how sprites look and where they sit, and records appearance changes so the scene can
 * redo them. applySpriteColor combines a sprite's own colour and lightness with the scene fade and
 * its ancestors' values. It stores the result in the sprite state and pushes it to the image,
 * rich-text or video element. The brush, text and text-label apply methods each make the change
 * through the matching cmd method and then append a scene command. The rect helpers and the click
 * test read a key's geometry plus the state's offsets. The drop test matches a sprite's user-event
 * names against a dropped name.
 */
#include <strings.h>
#include <cstring>

#include "CPlayer.h"
#include "CSceneState.h"
#include "CSpriteState.h"
#include "ZUIImage.h"
#include "ZUIRichText.h"
#include "ZUIVideo.h"

namespace {

// A sprite with this id and no brush gets a 1x1 bounding box at its anchor instead of the 40x40
// box centred on it.
constexpr unsigned long kTinySpriteId = 0xFFFFFFFFul;
// Type codes written into the scene command records appended below.
constexpr long kCommandBrush = 3;
constexpr long kCommandText = 6;
constexpr long kCommandTextLabel = 15;

}  // namespace

// Example: an overlay sprite with alpha 1, alpha factor 0.5 and a fade counter at 0.5 ends with
// alpha 0.25 before its ancestors multiply in their own values.
void CPlayer::applySpriteColor(CSprite* sprite) {
    if (!sprite || !sprite->state || !sprite->sceneState) return;
    CSpriteState* state = sprite->state;
    CSceneState* sceneState = sprite->sceneState;
    float c[4];
    for (long i = 0; i < 4; i++) c[i] = state->color[i] * state->colorFactors[i];
    float l = state->lightness * state->lightnessFactor;

    // The main scene darkens through a switch; the overlays fade out instead.
    float fade = sceneState->fadeCounter.getCurrentValue();
    // Fade goes into lightness only for a layer-0 scene, and only when fadeTime is non-negative. A
    // sprite with no scene or on any other layer fades by alpha whatever fadeTime is.
    if (sprite->scene && sprite->scene->layer == 0) {
        if (sceneState->fadeTime >= 0) l *= fade;
    } else {
        c[3] *= fade;
    }

    // A dragged sprite takes nothing from its parents. Otherwise each ancestor multiplies in its
    // colour times its factors and its plain lightness, without its lightnessFactor. The walk
    // stops after the first ancestor that is itself dragged, so ancestors above it are ignored.
    if (!state->dragging) {
        for (CSprite* parent = sprite->parent; parent; parent = parent->parent) {
            CSpriteState* ps = parent->state;
            // An ancestor without state ends the method before anything is stored, so the previous
            // effective values stay.
            if (!ps) return;
            for (long i = 0; i < 4; i++) c[i] *= ps->color[i] * ps->colorFactors[i];
            l *= ps->lightness;
            if (ps->dragging) break;
        }
    }
    // Stored before the element and brush checks, so a sprite without either still gets its
    // effective values.
    for (long i = 0; i < 4; i++) state->effectiveColor[i] = c[i];
    state->effectiveLightness = l;

    if (!sprite->element || !getSpriteBrush(sprite)) return;
    if (ZUIImage* image = sprite->image) {
        image->setColor(c[0], c[1], c[2], c[3]);
        // Lightness above 1 is split between the two calls: l = 1.5 gives lightness 1 and
        // over-brightness 0.5, while l = 0.8 gives 0.8 and 0.
        image->setLightness(l <= 1 ? l : 1);
        image->setOverBrightness(l <= 1 ? 0 : l - 1);
    }
    // Rich text gets lightness multiplied into RGB and alpha left alone: c = (1, 1, 1, 1) with l =
    // 0.5 gives (0.5, 0.5, 0.5, 1). Video gets l unclamped.
    if (ZUIRichText* text = ZUIRichText::isRichText(sprite->element))
        text->setTextMultiplierColor(c[0] * l, c[1] * l, c[2] * l, c[3]);
    if (ZUIVideo* video = sprite->video) {
        video->setColor(c[0], c[1], c[2], c[3]);
        video->setLightness(l);
    }
}

// Nothing happens when either sprite has no brush, the scenes differ or the brush ids already
// match.
void CPlayer::applySpriteBrush(CSprite* sprite, CSprite* source, bool keepAnchor) {
    if (!sprite || !source || !sprite->state) return;
    _CBrush* oldBrush = getSpriteBrush(sprite);
    _CBrush* newBrush = getSpriteBrush(source);
    if (!oldBrush || !newBrush || sprite->scene != source->scene ||
        sprite->brushId == source->brushId)
        return;
    // Pivot positions measured from each brush's left and top texture edges.
    float oldX = oldBrush->pivotX - oldBrush->texSrcX1,
          oldY = oldBrush->pivotY - oldBrush->texSrcY1;
    float newX = newBrush->pivotX - newBrush->texSrcX1,
          newY = newBrush->pivotY - newBrush->texSrcY1;
    CScene* scene = sprite->scene;
    // Moved first, so that the update that ends the swap already places the new element.
    if (keepAnchor) {
        CSpriteState* state = sprite->state;
        state->anchorOffset.x += state->pivotOffset.x + newX - oldX;
        state->anchorOffset.y += state->pivotOffset.y + newY - oldY;
    }
    // The record keeps both sprite ids, and replay looks the source up again in the same scene.
    cmdApplySpriteBrush(sprite, source);
    addSceneCommand(scene, kCommandBrush, static_cast<long>(sprite->id),
                    static_cast<long>(source->id), 0, 0, 0, nullptr, 0, 0, nullptr, nullptr,
                    nullptr);
}

// With replace, earlier text and text-label records of this sprite are dropped first, so replay
// ends with only this one. Without replace, the records pile up and replay applies them in order.
// A null text is recorded as empty.
void CPlayer::applySpriteText(CSprite* sprite, const char* text, bool replace) {
    if (!sprite || !sprite->state || !ZUIRichText::isRichText(sprite->element)) return;
    long id = static_cast<long>(sprite->id);
    if (replace) {
        removeSceneCommandsOfType(sprite->scene, id, kCommandText);
        removeSceneCommandsOfType(sprite->scene, id, kCommandTextLabel);
    }
    cmdApplySpriteText(sprite, text);
    addSceneCommand(sprite->scene, kCommandText, id, 0, 0, 0, 0, text ? text : "", 0, 0, nullptr,
                    nullptr, nullptr);
}

// Null arguments are recorded as empty texts. Each text is cut to the record's field size by
// addSceneCommand.
void CPlayer::applySpriteTextLabel(CSprite* sprite, const char* label, const char* a1, bool replace,
                                   const char* a2, const char* a3) {
    if (!sprite || !sprite->state || !ZUIRichText::isRichText(sprite->element)) return;
    if (!label) label = "";
    long id = static_cast<long>(sprite->id);
    if (replace) {
        removeSceneCommandsOfType(sprite->scene, id, kCommandText);
        removeSceneCommandsOfType(sprite->scene, id, kCommandTextLabel);
    }
    cmdApplySpriteTextLabel(sprite, label, a1, a2, a3);
    addSceneCommand(sprite->scene, kCommandTextLabel, id, 0, 0, 0, 0, label, 0, 0, a1 ? a1 : "",
                    a2 ? a2 : "", a3 ? a3 : "");
}

// Returns an empty rectangle for a null sprite, a missing state or a key outside [0, keyCount).
// The corners are the key's rect shifted by anchorOffset and by separate top-left and bottom-right
// offsets. With screen set and an element present, they are mapped through spriteToScreen.
ZRectangle CPlayer::getSpriteRect(CSprite* sprite, long key, bool screen) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return ZRectangle{};
    const CSpriteState* state = sprite->state;
    const CSpriteKey& k = sprite->keys[key];
    ZVector2 a{k.rectX1 + state->anchorOffset.x + state->rectOffsetTopLeft.x,
               k.rectY1 + state->anchorOffset.y + state->rectOffsetTopLeft.y};
    ZVector2 b{k.rectX2 + state->anchorOffset.x + state->rectOffsetBottomRight.x,
               k.rectY2 + state->anchorOffset.y + state->rectOffsetBottomRight.y};
    if (screen && sprite->element) {
        a = spriteToScreen(sprite->element, a);
        b = spriteToScreen(sprite->element, b);
    }
    return ZRectangle{a.x, a.y, b.x, b.y};
}

ZRectangle CPlayer::getSpriteBoundingRect(CSprite* sprite, long key) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return ZRectangle{};
    const CSpriteState* state = sprite->state;
    const CSpriteKey& k = sprite->keys[key];
    ZRectangle r;
    const _CBrush* brush = getSpriteBrush(sprite);
    // No brush: a box centred on the anchor, e.g. anchor (100, 50) gives (80, 30) to (120, 70).
    if (!brush) {
        float half = sprite->id == kTinySpriteId ? 0.0f : 20.0f;
        float size = sprite->id == kTinySpriteId ? 1.0f : 40.0f;
        r = {k.anchor.x - half, k.anchor.y - half, k.anchor.x - half + size,
             k.anchor.y - half + size};
    } else if (brush->mode == eBrushMode::kPlain) {
        float x = k.anchor.x - (brush->pivotX - brush->texSrcX1 + state->pivotOffset.x);
        float y = k.anchor.y - (brush->pivotY - brush->texSrcY1 + state->pivotOffset.y);
        r = {x, y, x + brush->texSrcX2 - brush->texSrcX1, y + brush->texSrcY2 - brush->texSrcY1};
    } else {
        r = {k.rectX1, k.rectY1, k.rectX2, k.rectY2};
    }
    // anchorOffset shifts every case. Unlike getSpriteRect, the rect offsets are not added here.
    r.x1 += state->anchorOffset.x;
    r.y1 += state->anchorOffset.y;
    r.x2 += state->anchorOffset.x;
    r.y2 += state->anchorOffset.y;
    return r;
}

// True only when pickElement, at the screen position of the interpolated anchor, returns the
// sprite's own element. A sprite with a child or another element answering there is not clickable.
bool CPlayer::isSpriteClickable(CSprite* sprite) {
    if (!sprite || !sprite->state || !sprite->element) return false;
    CSpriteKey key = interpolateKey(sprite);
    ZVector2 anchor{key.anchor.x + sprite->state->anchorOffset.x,
                    key.anchor.y + sprite->state->anchorOffset.y};
    ZVector2 p = spriteToScreen(sprite->element, anchor);
    ZUIElement* root = ZUIElement::getRootElement();
    if (!root) return false;
    return ZUIElement::pickElement(root, p.x, p.y, false) == sprite->element;
}

// names is a ';'-separated list and must not be null, nor may prefix. Each entry, after leading
// blanks, must start with prefix, case-insensitively. With a name, the rest of the entry must
// equal it in length, case-insensitively; with a null name any entry with the prefix matches.
// Example: "click; drop:Key ;drop:coin" with prefix "drop:" matches name "KEY" through the trimmed
// second entry, and matches "coin" through the last.
bool CPlayer::userEventNamesMatch(const char* names, const char* prefix, const char* name) {
    size_t prefixLength = strlen(prefix);
    size_t length = name ? strlen(name) : 0;
    const char* p = names;
    while (*p) {
        while (*p == ' ') p++;
        const char* end = strchr(p, ';');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        // Blanks before a ";" do not count; after the last name they do.
        if (end)
            while (n > 0 && p[n - 1] == ' ') n--;
        if (n >= prefixLength && strncasecmp(p, prefix, prefixLength) == 0 &&
            (!name ||
             (n == prefixLength + length && strncasecmp(p + prefixLength, name, length) == 0)))
            return true;
        // The entry without a following ';' is the last one.
        if (!end) break;
        p = end + 1;
    }
    return false;
}

// A sprite accepts a drop when any user event with a non-zero action type lists "drop:" followed
// by this name.
bool CPlayer::doesSpriteAcceptDrop(CSprite* sprite, const char* name) {
    if (!sprite || !name) return false;
    for (long i = 0; i < CSprite::kUserEvents; i++) {
        const char* names = sprite->userEventNames[i];
        // Action types are indexed by slot, names by user-event index, and userEventSlot maps one
        // to the other.
        if (sprite->eventActionType[userEventSlot(i)] == 0 || !names) continue;
        if (userEventNamesMatch(names, "drop:", name)) return true;
    }
    return false;
}
