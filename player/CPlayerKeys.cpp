/*
 * Moves sprites along their keyframe tracks and drives their brushes, elements, particles and
 * lifetime each frame. interpolateKey blends the two stored keys around the sprite state's time
 * along a straight, circular or bezier anchor path, and interpolateBrushFrame replays every key's
 * brush animation up to that key to find the frame to show. updateSprite runs in a fixed order for
 * each sprite and frame: first-update settings, forced visibility, the clock, the actions of a
 * newly reached key, the element following the interpolated key, and the removal of a finished
 * temporary copy. A removal made while m_deferredDeleteDepth is above zero is queued and only
 * discarded by endDeferredSpriteDeletes. playSpriteKeys and playSpriteTime set the time and target
 * that the clock then follows, and the per-key anchor offsets held on the state are grown on
 * demand by growKeyAnchorOffsets.
 */
#include <cmath>
#include <cstring>
#include <new>

#include "CEmitter.h"
#include "CGame.h"
#include "CPlayer.h"
#include "CSceneState.h"
#include "CSpriteState.h"
#include "CUIEmitter.h"
#include "ZCore.h"
#include "ZMath.h"
#include "ZMatrix.h"
#include "ZSound.h"
#include "ZUIImage.h"
#include "ZVideo.h"

namespace {

// A sprite with this id and no brush is placed exactly at its anchor; every other brushless sprite
// is shifted up and left by 20.
constexpr unsigned long kTinySpriteId = 0xFFFFFFFFul;

// u is not clamped here: u = 0 gives a, u = 1 gives b, and values outside that range extrapolate.
float lerp(float a, float b, float u) {
    return a + u * (b - a);
}

ZVector2 lerp(const ZVector2& a, const ZVector2& b, float u) {
    return {lerp(a.x, b.x, u), lerp(a.y, b.y, u)};
}

// The track ends at the last key's time, so the searches below rely on key times ascending; a
// sprite without keys has length 0.
float trackLength(const CSprite* sprite) {
    return sprite->keyCount > 0 ? sprite->keys[sprite->keyCount - 1].time : 0.0f;
}

// The time on the track that the keys are looked up with: a looping track wraps, one whose
// length is not positive stays at 0.
double wrappedTime(const CSprite* sprite, double t) {
    if (!sprite->loopKeys) return t;
    double length = trackLength(sprite);
    if (length <= 0) return 0;
    // fmod keeps the sign of t, so the negative case is moved up by one length: with a length of
    // 1000, 2500 becomes 500 and -200 becomes 800.
    double w = std::fmod(t, length);
    return w < 0 ? w + length : w;
}

// Maps s in [0, 1] onto [0, 1]. With both flags the curve is a cosine S-shape (0.5 stays 0.5);
// ease-in alone starts slowly (0.5 gives about 0.293); ease-out alone starts fast (0.5 gives about
// 0.707); with neither, s is returned unchanged.
float easeCurve(bool in, bool out, float s) {
    if (in && out) return (1.0f - std::cos(s * ZMath::kPiF)) / 2.0f;
    if (in) return 1.0f - std::sin((1.0f - s) * ZMath::kPiF / 2.0f);
    if (out) return std::sin(s * ZMath::kPiF / 2.0f);
    return s;
}

// A non-looping track is eased over its whole length; a looping one is eased separately in each
// half, so every pass starts and ends the curve at the loop point. With length 1000 and both
// flags, t = 250 gives s = 0.25, easeCurve(0.5) = 0.5, halved to 0.25, so 250.
double easedTime(const CSprite* sprite, double t) {
    if (!sprite->easeIn && !sprite->easeOut) return t;
    double length = trackLength(sprite);
    float s = length > 0 ? static_cast<float>(t / length) : 0.0f;
    if (!sprite->loopKeys) return easeCurve(sprite->easeIn, sprite->easeOut, s) * length;
    if (s < 0.5f) return easeCurve(sprite->easeIn, sprite->easeOut, 2 * s) / 2 * length;
    return (easeCurve(sprite->easeIn, sprite->easeOut, 2 * s - 1) / 2 + 0.5f) * length;
}

// Per-key offsets live on the state and may cover fewer entries than the sprite has keys; any key
// outside the array, or no state, reads as no offset.
ZVector2 keyAnchorOffset(const CSpriteState* state, long key) {
    if (!state || !state->keyAnchorOffsets || key < 0 || key >= state->keyAnchorOffsetCount)
        return {0, 0};
    return state->keyAnchorOffsets[key];
}

// The anchor and the key rectangle move together, while the control points ctrl1 and ctrl2 stay
// where they are.
void moveKey(CSpriteKey& key, const ZVector2& by) {
    key.anchor = add(key.anchor, by);
    key.rectX1 += by.x;
    key.rectY1 += by.y;
    key.rectX2 += by.x;
    key.rectY2 += by.y;
}

// Frames per second of a key's brush animation; a negative key rate stands for the brush's.
float keyFrameRate(const _CBrush* brush, const CSpriteKey& key) {
    return key.brushAnimRate < 0 ? brush->animRate : key.brushAnimRate;
}

// x modulo range, never negative; a range that is not positive has no frames to run over.
double wrapCount(double x, double range) {
    if (!(range > 0) || !std::isfinite(x)) return 0;
    // fmod keeps the sign of x, so -1 in a range of 4 becomes 3.
    double w = std::fmod(x, range);
    return w < 0 ? w + range : w;
}

// A frame position turned round for an animation that changes direction: its fractional part f
// becomes 1 - f, so the new run starts in the frame the old one showed.
double turnedFraction(double p) {
    // For example 3.25 becomes 3.75: the frame stays 3, and a run in the other direction starts
    // from the point it left off.
    double whole = std::floor(p);
    return whole + (1 - (p - whole));
}

}  // namespace

// A negative index or one beyond the scene's brush table gives no brush; updateSprite logs only
// the out-of-range case.
_CBrush* CPlayer::getSpriteBrush(const CSprite* sprite) {
    const CScene* scene = sprite->scene;
    if (!scene || !scene->brushes || sprite->brushIndex < 0 ||
        sprite->brushIndex >= scene->brushCount)
        return nullptr;
    return &scene->brushes[sprite->brushIndex];
}

// Screen y is negated before the inverse absolute matrix is applied and negated back afterwards,
// because the matrix space and screen space count y in opposite directions.
ZVector2 CPlayer::screenToElement(ZUIElement* element, const ZVector2& screen) {
    ZMatrix inverse = element->getAbsMatrix().inverse();
    ZVector2 p = inverse.transform2(ZVector2{screen.x, -screen.y});
    return {p.x, -p.y};
}

// getAbsPosition takes a point relative to the element's own position, so that position is
// subtracted from the sprite-space point first.
ZVector2 CPlayer::spriteToScreen(ZUIElement* element, const ZVector2& p) {
    ZVector2 out{};
    element->getAbsPosition(p.x - element->getPositionX(), p.y - element->getPositionY(), out.x,
                            out.y);
    return out;
}

// The result starts as a copy of the earlier key, so fields that are not blended here (flags,
// clickability, brush frame settings and the like) come from that key. An index of -1 marks a
// hidden key or a sprite with no keys.
CSpriteKey CPlayer::interpolateKey(CSprite* sprite) {
    CSpriteKey result{};
    result.index = -1;
    if (!sprite || sprite->keyCount <= 0 || !sprite->keys) return result;
    CSpriteState* state = sprite->state;
    const long last = sprite->keyCount - 1;
    const CSpriteKey* keys = sprite->keys;
    // For path types 3 and 4 a key's anchor is the centre of a circle and ctrl1 the point on it,
    // so a key shown on its own uses ctrl1 as its anchor.
    const bool circle = sprite->anchorPathType == 3 || sprite->anchorPathType == 4;
    // Without a state the time counts as 0, and the branch below then shows the first key hidden.
    double t = wrappedTime(sprite, state ? state->time : 0);

    auto endKey = [&](long k, bool invisible) {
        result = keys[k];
        result.index = invisible ? -1 : k;
        if (invisible) result.a = 0;
        if (circle) result.anchor = keys[k].ctrl1;
        moveKey(result, keyAnchorOffset(state, k));
    };
    // A time that is not a number counts as before the track.
    if (!(t >= keys[0].time) || !state || state->playMode == eSpritePlayMode::kStopped) {
        // Key 0 is shown with alpha 0 and index -1, so interpolateBrushFrame runs no key and the
        // brush frame comes out as 0.
        endKey(0, true);
    } else if (last == 0 || !(t < keys[last].time)) {
        endKey(last, false);
    } else {
        // Easing is applied before the segment search, so it changes which pair of keys is used as
        // well as the blend between them.
        t = easedTime(sprite, t);
        // The search stops at last - 1, so i + 1 is always a valid key. With key times 0, 100 and
        // 300 and t = 150, i ends at 1 and u = 0.25.
        long i = 0;
        while (i < last - 1 && !(keys[i + 1].time > t)) i++;
        const CSpriteKey& a = keys[i];
        const CSpriteKey& b = keys[i + 1];
        // Two keys at the same time give u = 0 instead of dividing by zero; a NaN u is caught by
        // the next line and becomes 0.
        float u = b.time != a.time ? static_cast<float>((t - a.time) / (b.time - a.time)) : 0.0f;
        if (!(u > 0)) u = 0;
        if (u > 1) u = 1;
        result = a;
        result.index = i;
        ZVector2 anchorA = add(a.anchor, keyAnchorOffset(state, i));
        ZVector2 anchorB = add(b.anchor, keyAnchorOffset(state, i + 1));
        result.angle = lerp(a.angle, b.angle, u);
        // The bezier path is used only when it has at least one segment per gap between keys, as
        // updateSpriteBezier builds it; otherwise the anchor moves in a straight line.
        bool bezier = (sprite->anchorPathType == 1 || sprite->anchorPathType == 2) &&
                      sprite->anchorPath.getSegmentCount() >= last;
        if (circle) {
            ZVector2 da = subtract(a.ctrl1, a.anchor), db = subtract(b.ctrl1, b.anchor);
            float angleA = std::atan2(da.y, da.x), angleB = std::atan2(db.y, db.x);
            // Type 3 lifts the end angle by a full turn whenever it is not above the start angle;
            // type 4 always lowers it by a full turn.
            if (sprite->anchorPathType == 3) {
                if (angleA >= angleB) angleB += 2 * ZMath::kPiF;
            } else {
                angleB -= 2 * ZMath::kPiF;
            }
            float angle = lerp(angleA, angleB, u);
            // The squared radii are blended and then rooted, and fmax keeps rounding from reaching
            // sqrt with a negative. With ra = 100, rb = 400 and u = 0.5 the radius is sqrt(250),
            // about 15.8, rather than 15.
            float ra = da.x * da.x + da.y * da.y, rb = db.x * db.x + db.y * db.y;
            float radius = std::sqrt(std::fmax(0.0f, lerp(ra, rb, u)));
            ZVector2 centre = lerp(anchorA, anchorB, u);
            result.anchor = {centre.x + radius * std::cos(angle),
                             centre.y + radius * std::sin(angle)};
        } else if (bezier) {
            // Segment i starts after the cumulative length of the segments before it (0 for the
            // first), and u is spread over distance along the curve. Type 1 also turns the key by
            // the path's tangent, converted to degrees; type 2 keeps the blended angle.
            float la = i > 0 ? sprite->anchorPath.getLengthFromSegment(i) : 0.0f;
            float lb = sprite->anchorPath.getLengthFromSegment(i + 1);
            ZVector2 tangent{};
            long segment = 0;
            sprite->anchorPath.computeFromLength(la + (lb - la) * u, result.anchor, tangent,
                                                 segment);
            if (sprite->anchorPathType == 1)
                result.angle += std::atan2(tangent.y, tangent.x) * 180.0f / ZMath::kPiF;
        } else {
            result.anchor = lerp(anchorA, anchorB, u);
        }
        // The rectangle keeps its place around the anchor, whatever path the anchor takes.
        result.rectX1 = result.anchor.x + lerp(a.rectX1 - a.anchor.x, b.rectX1 - b.anchor.x, u);
        result.rectY1 = result.anchor.y + lerp(a.rectY1 - a.anchor.y, b.rectY1 - b.anchor.y, u);
        result.rectX2 = result.anchor.x + lerp(a.rectX2 - a.anchor.x, b.rectX2 - b.anchor.x, u);
        result.rectY2 = result.anchor.y + lerp(a.rectY2 - a.anchor.y, b.rectY2 - b.anchor.y, u);
        // The four corner offsets are blended one by one, for applyQuadOffsets to use.
        for (long q = 0; q < 4; q++)
            result.quadOffsets[q] = lerp(a.quadOffsets[q], b.quadOffsets[q], u);
        result.scaleX = lerp(a.scaleX, b.scaleX, u);
        result.scaleY = lerp(a.scaleY, b.scaleY, u);
        result.shearX = lerp(a.shearX, b.shearX, u);
        result.shearY = lerp(a.shearY, b.shearY, u);
        result.r = lerp(a.r, b.r, u);
        result.g = lerp(a.g, b.g, u);
        result.b = lerp(a.b, b.b, u);
        result.a = lerp(a.a, b.a, u);
        result.lightness = lerp(a.lightness, b.lightness, u);
    }
    // The result is a value: it must not share the stored key's action texts.
    result.actionType[0] = result.actionType[1] = 0;
    result.actionParam[0] = result.actionParam[1] = nullptr;
    return result;
}

// Replays the brush animation key by key, from key 0 up to the given key's index. Each key runs
// from its own time to the next key's time, and the last one runs up to now, so the frame carried
// into a key depends on every earlier key. The result is negative when the final run goes
// backwards; callers take its absolute value.
float CPlayer::interpolateBrushFrame(CSprite* sprite, CSpriteKey* key) {
    if (!sprite || !key || !sprite->keys) return 0;
    _CBrush* brush = getSpriteBrush(sprite);
    if (!brush) return 0;
    // An index past the keys is clamped to the last key; an index of -1 runs no key and yields 0.
    long upTo = key->index < sprite->keyCount ? key->index : sprite->keyCount - 1;
    double now = sprite->state ? sprite->state->time : 0;
    // Only with both flags is the replay limited to the current pass of a looping track; otherwise
    // the animation keeps counting across passes.
    if (sprite->loopKeys && sprite->wrapAnim) now = wrappedTime(sprite, now);
    double p = 0;
    bool reverse = false;
    for (long k = 0; k <= upTo; k++) {
        const CSpriteKey& kk = sprite->keys[k];
        float rate = keyFrameRate(brush, kk);
        double end = k < upTo ? sprite->keys[k + 1].time : now;
        // A rate of 0 or less (the brush default) holds the frame.
        double e = rate > 0 ? rate * (end - kk.time) / 1000.0 : 0.0;
        // A negative start frame means the run continues from where the previous key left the
        // animation.
        double lo = kk.minBrushFrame, hi = kk.maxBrushFrame, start = kk.startBrushFrame;
        // A maximum below the minimum collapses the range to the single minimum frame.
        if (hi < lo) hi = lo;
        switch (kk.brushAnimMode) {
            case 1: {
                double from;
                if (start >= 0) {
                    // Counting down from start + 0.999 keeps the start frame on screen until a
                    // whole frame has elapsed, because floor(start + 0.999) is start.
                    from = start + 0.999;
                } else if (k == 0) {
                    from = hi + 0.999;
                } else {
                    from = p;
                    // After a forward run the position is mirrored within its frame, so the
                    // backward run begins in the frame that was showing.
                    if (!reverse) from = turnedFraction(p) - 0.001;
                }
                // Example: lo = 2, hi = 5, from = 5.999, e = 1.5 gives 2 + wrapCount(2.499, 4) =
                // 4.499, which shows frame 4.
                p = lo + wrapCount(from - e - lo, hi - lo + 1);
                reverse = true;
                break;
            }
            case 2: {
                double count;
                // Ping-pong: a backward run that follows an earlier key counts down, while any
                // other run counts up.
                if (reverse && k > 0) {
                    count = (start >= 0 ? start + 0.999 : p) - e;
                } else {
                    double from = start >= 0 ? start : (k == 0 ? lo : p);
                    count = from + e;
                }
                // The count wraps over twice the span, and the part above hi is mirrored back
                // down. With lo = 0 and hi = 4, a value of 5.5 turns: p = 4.999 - 1.5 = 3.499, or
                // 4 - 1.5 = 2.5 with blended frames.
                double value = lo + wrapCount(count - lo, 2 * (hi - lo));
                bool turned = sprite->blendFrames ? value > hi : value >= hi + 1;
                if (turned) {
                    p = sprite->blendFrames ? hi - (value - hi) : (hi + 0.999) - (value - hi);
                    reverse = true;
                } else {
                    p = value;
                    reverse = false;
                }
                // The result is kept in [lo, hi + 0.999], so the frame shown never leaves the
                // key's range.
                if (p < lo) p = lo;
                if (p > hi + 0.999) p = hi + 0.999;
                break;
            }
            default: {
                double from;
                if (start >= 0) {
                    from = start;
                } else if (k == 0) {
                    from = lo;
                } else {
                    from = p;
                    // After a backward run the position is mirrored within its frame, with a nudge
                    // of 0.001, before counting forwards.
                    if (reverse) from = turnedFraction(p) + 0.001;
                }
                // Example: lo = 0, hi = 3, from = 2, e = 3 gives wrapCount(5, 4) = 1, which shows
                // frame 1.
                p = lo + wrapCount(e + from - lo, hi - lo + 1);
                reverse = false;
                break;
            }
        }
    }
    // The sign carries the final run's direction; the magnitude is the frame position.
    return static_cast<float>(reverse ? -p : p);
}

// Gives the magnitude of the frame at the state's current time, or 0 without a state or a brush.
float CPlayer::getSpriteBrushFrame(CSprite* sprite) {
    if (!sprite || !sprite->state || !getSpriteBrush(sprite)) return 0;
    CSpriteKey key = interpolateKey(sprite);
    return std::fabs(interpolateBrushFrame(sprite, &key));
}

float CPlayer::getSpriteBrushAnimRate(CSprite* sprite) {
    if (!sprite) return 0;
    _CBrush* brush = getSpriteBrush(sprite);
    return brush ? brush->animRate : 0;
}

// Uses the whole-track form of the easing: a looping sprite is not split into halves here as it is
// in easedTime.
float CPlayer::amortizeProgress(CSprite* sprite, float progress) {
    if (!sprite) return progress;
    return easeCurve(sprite->easeIn, sprite->easeOut, progress);
}

namespace {

// The key at a time: searched upwards, or from the end while playing down to an earlier target.
long keyAtTime(const CSprite* sprite, double t, bool downward) {
    // Negative times are looked up as 0.
    if (t < 0) t = 0;
    t = wrappedTime(sprite, t);
    const long last = sprite->keyCount - 1;
    const CSpriteKey* keys = sprite->keys;
    if (!keys || last < 0) return -1;
    // An upward search finds the last key at or before t; a downward search finds the first key at
    // or after t. With key times 0, 100 and 300 and t = 150, the upward search gives 1 and the
    // downward search gives 2.
    if (!downward) {
        for (long i = 0; i <= last; i++)
            if (keys[i].time <= t && (i == last || t < keys[i + 1].time)) return i;
        return -1;
    }
    for (long j = last; j >= 0; j--)
        if (keys[j].time >= t && (j == 0 || t > keys[j - 1].time)) return j;
    return -1;
}

// A time as the whole number the scene handlers are told, kept within the range of one.
uint64_t wholeTime(double t) {
    // NaN fails the first test and becomes the lower bound. The value passes through a signed
    // 64-bit integer, so a target of -1 (no target) arrives as the all-ones value.
    if (!(t > -9.2e18)) t = -9.2e18;
    if (t > 9.2e18) t = 9.2e18;
    return static_cast<uint64_t>(static_cast<int64_t>(t));
}

bool playsDownward(const CSpriteState* state) {
    // A negative target time means there is no target, so the track is searched upwards.
    return state->targetTime >= 0 && state->targetTime < state->time;
}

}  // namespace

// Without a sprite or a state this gives 0 rather than the -1 that keyAtTime returns for no key.
long CPlayer::getSpriteKeyForTime(CSprite* sprite, double time) {
    if (!sprite || !sprite->state) return 0;
    return keyAtTime(sprite, time, playsDownward(sprite->state));
}

long CPlayer::getCurrentSpriteKey(CSprite* sprite) {
    if (!sprite || !sprite->state) return 0;
    return keyAtTime(sprite, sprite->state->time, playsDownward(sprite->state));
}

// A sprite whose only pointer events are drops onto it.
bool CPlayer::takesDropsOnly(const CSprite* sprite) {
    bool drop = false;
    // The loop stops at the first user event that has an action and whose names match "drop:".
    for (long i = 0; i < CSprite::kUserEvents && !drop; i++) {
        long slot = userEventSlot(i);
        const char* names = sprite->userEventNames[i];
        drop = sprite->eventActionType[slot] != 0 && names &&
               userEventNamesMatch(names, "drop:", nullptr);
    }
    if (!drop) return false;
    // Any action on one of these slots means the sprite takes other pointer events too.
    static const long pointerSlots[] = {0, 1, 2, 3, 8, 9, 10, 11};
    for (long slot : pointerSlots)
        if (sprite->eventActionType[slot] != 0) return false;
    return true;
}

// The steps of updateSprite. Each runs once per sprite and frame from its one caller below: they
// are inline, so the split costs no calls.

inline CSpriteState* CPlayer::showSettingsOnFirstUpdate(CSprite* sprite) {
    for (long i = 0; i < CSprite::kUserEvents; i++) {
        long slot = userEventSlot(i);
        const char* names = sprite->userEventNames[i];
        if (sprite->eventActionType[slot] == 0 || !names || !strstr(names, "setting:")) continue;
        _CSpriteAction action{sprite->eventActionType[slot], sprite->eventActionParam[slot]};
        executeSpriteAction(sprite, &action);
    }
    // Actions may give the sprite a fresh state (a brush swap does).
    CSpriteState* state = sprite->state;
    if (!state) return nullptr;
    if (state->isCursor) setSpriteAsCursor(sprite);
    if (state->isSecondaryCursor) setSpriteAsSecondaryCursor(sprite);
    return sprite->state;
}

inline void CPlayer::applyVisibilityOverride(const CSpriteState* state, ZUIElement* element) {
    // Only when the override is on, and only when the element currently shows the visibility the
    // override rejects, is it set to the opposite of hidden.
    if (state->visibilityOverride && element && element->getVisibility() == state->hidden)
        element->setVisibility(!state->hidden);
}

// The step is speed times frame time, and a non-finite product counts as no step. With a target
// the clock moves towards it and snaps onto it: time 900, target 1000 and step 150 land on 1000
// and set kArrived.
inline void CPlayer::advanceSpriteClock(CSprite* sprite, CSpriteState* state, const _CBrush* brush,
                                        double frameTime) {
    double step = state->speed * frameTime;
    if (!std::isfinite(step)) step = 0;
    if (state->targetTime >= 0) {
        bool down = state->time > state->targetTime;
        state->time += down ? -step : step;
        if (down ? state->time <= state->targetTime : state->time >= state->targetTime) {
            state->time = state->targetTime;
            state->playMode = eSpritePlayMode::kArrived;
        }
        return;
    }
    state->time += step;
    // Looping or keyless tracks run on without a bound; the rest stop at their end.
    if (sprite->loopKeys || sprite->keyCount <= 0) return;
    double end = trackLength(sprite);
    // A non-looping track is extended so the last key's brush animation can run through its range
    // once: frames 0 to 5 at 10 frames per second add 500 ms.
    if (brush) {
        const CSpriteKey& last = sprite->keys[sprite->keyCount - 1];
        float rate = keyFrameRate(brush, last);
        if (rate > 0 && last.maxBrushFrame > last.minBrushFrame)
            end += (last.maxBrushFrame - last.minBrushFrame) * 1000.0 / rate;
    }
    if (state->time > end) state->time = end;
}

inline bool CPlayer::runReachedKeyActions(CSprite* sprite, CSpriteState* state) {
    // The reached key's actions run only when the key changes, and a stopped sprite marked
    // noAutoplay never runs them. currentKey is updated even when the time falls on no key (-1).
    long current = keyAtTime(sprite, state->time, playsDownward(state));
    if (current == state->currentKey ||
        (state->playMode == eSpritePlayMode::kStopped && sprite->noAutoplay))
        return false;
    state->currentKey = current;
    if (current < 0 || current >= sprite->keyCount) return false;
    // The flag is saved and restored rather than cleared, so a nested call leaves an outer one
    // still marked as running.
    bool wasRunning = m_keyActionRunning;
    m_keyActionRunning = true;
    CSpriteKey& key = sprite->keys[current];
    if (key.actionType[0] != 0) {
        _CSpriteAction action{key.actionType[0], key.actionParam[0]};
        executeSpriteAction(sprite, &action);
    }
    // The first action may have moved the track: the second is that of the key now current.
    long now = sprite->state ? sprite->state->currentKey : -1;
    if (now >= 0 && now < sprite->keyCount && sprite->keys[now].actionType[1] != 0) {
        _CSpriteAction action{sprite->keys[now].actionType[1], sprite->keys[now].actionParam[1]};
        executeSpriteAction(sprite, &action);
    }
    // Returns true whenever a valid new key was reached, so the caller re-reads the state, scene
    // and brush, which the actions may have replaced.
    m_keyActionRunning = wasRunning;
    return true;
}

inline bool CPlayer::followInterpolatedKey(CSprite* sprite, CSpriteState* state, _CBrush* brush,
                                           ZUIElement* element, double frameTime) {
    // The interpolated key is offset by the state before it places the element. The method returns
    // false only when the flags handler left the sprite without a state.
    CSpriteKey key = interpolateKey(sprite);
    offsetSpriteKey(sprite, state, key);
    if (!brush) {
        float margin = sprite->id == kTinySpriteId ? 0.0f : 20.0f;
        element->setPosition(key.anchor.x - margin, key.anchor.y - margin);
    } else {
        showKeyThroughBrush(sprite, state, brush, key, element, frameTime);
    }
    return updateSpriteInputAndFlags(sprite, state, key, element);
}

inline void CPlayer::offsetSpriteKey(CSprite* sprite, CSpriteState* state, CSpriteKey& key) {
    // Inside the cursor container the anchor offset is recomputed every frame so the anchor lands
    // on the pointer, less the touch drag offset in touch mode.
    if (state->inContainer && m_cursorContainer) {
        ZVector2 pointer = screenToElement(m_cursorContainer, {m_pointerX, m_pointerY});
        state->anchorOffset = subtract(pointer, key.anchor);
        if (m_touchMode) {
            ZVector2 touch{0, 0};
            CGame::getTouchDragOffset(sprite, touch);
            state->anchorOffset = subtract(state->anchorOffset, touch);
        }
    }
    moveKey(key, state->anchorOffset);
    key.rectX1 += state->rectOffsetTopLeft.x;
    key.rectY1 += state->rectOffsetTopLeft.y;
    key.rectX2 += state->rectOffsetBottomRight.x;
    key.rectY2 += state->rectOffsetBottomRight.y;
    key.angle += state->angleOffset;
    // The key's flags are recorded on the state after the offsets are applied.
    state->keyFlags = key.flags;
}

inline void CPlayer::showKeyThroughBrush(CSprite* sprite, CSpriteState* state, _CBrush* brush,
                                         CSpriteKey& key, ZUIElement* element, double frameTime) {
    ZUIImage* image = sprite->image;
    // A brush reporting no frames is treated as having one. Particle brushes skip the frame
    // setting.
    long frameCount = brush->frameCount > 0 ? brush->frameCount : 1;
    if (image && brush->particleCount <= 0) showBrushFrame(sprite, state, key, image, frameCount);
    // A text sprite is laid out in its key rectangle whatever its brush's mode, as its insertion
    // placed it.
    if ((brush->mode >= eBrushMode::kStretched && brush->mode <= eBrushMode::kReverseTile) ||
        brush->fontHeight > 0) {
        // The element is sized to the key rectangle, and its centre is set to the anchor's place
        // relative to the rectangle's middle.
        float w = key.rectX2 - key.rectX1, h = key.rectY2 - key.rectY1;
        element->setSize(w, h);
        element->setCenter(key.anchor.x - (key.rectX1 + key.rectX2) / 2,
                           key.anchor.y - (key.rectY1 + key.rectY2) / 2);
        element->setPosition(key.rectX1, key.rectY1);
    } else {
        // Elsewhere the brush pivot is put on the anchor: with pivotX 40, texSrcX1 10 and anchor x
        // 100 the element goes to x 70, plus the state's pivot offset.
        element->setPosition(
            key.anchor.x - (brush->pivotX - brush->texSrcX1) + state->pivotOffset.x,
            key.anchor.y - (brush->pivotY - brush->texSrcY1) + state->pivotOffset.y);
    }
    if (brush->mode == eBrushMode::kPlain && image && sprite->atlasRegions)
        applyQuadOffsets(sprite, key, image, element, frameCount);
    element->setScaleXY(key.scaleX * state->scaleFactorX, key.scaleY * state->scaleFactorY);
    element->setShear(key.shearX, key.shearY);
    // The key's angle is applied with its sign reversed.
    element->setZAngle(-key.angle);
    // Colour and lightness are stored on the state rather than applied to the element here.
    state->color[0] = key.r;
    state->color[1] = key.g;
    state->color[2] = key.b;
    state->color[3] = key.a;
    state->lightness = key.lightness;

    if (brush->video && brush->videoPlayer) playBrushVideo(state, brush);
    CUIEmitter* emitterElement = CUIEmitter::isUIEmitter(element);
    if (brush->particleCount > 0 && emitterElement)
        emitParticlesOnSchedule(sprite, state, brush, key, emitterElement, frameTime);
}

inline void CPlayer::showBrushFrame(CSprite* sprite, const CSpriteState* state, CSpriteKey& key,
                                    ZUIImage* image, long frameCount) {
    // Anything not below the frame count, NaN included, becomes the last frame, or frame 0 for
    // NaN: with 8 frames, 9.2 shows frame 7.
    float f = std::fabs(interpolateBrushFrame(sprite, &key));
    if (!(f < static_cast<float>(frameCount))) f = f > 0 ? frameCount - 1 : 0;
    long frame = static_cast<long>(f);
    // The state's frame offset is added after the frame is found and the sum clamped into the
    // brush, so an offset never picks a frame that does not exist.
    auto shown = [&](long n) {
        n += static_cast<long>(state->brushFrameOffset);
        if (n > frameCount - 1) n = frameCount - 1;
        return n < 0 ? 0L : n;
    };
    if (sprite->blendFrames) {
        // With blending, the second frame is the next one, wrapping to the key's minimum at its
        // maximum, and the fraction of f is the blend weight.
        long second = frame >= key.maxBrushFrame ? key.minBrushFrame : frame + 1;
        image->setVisualCurrentFrame("frames", shown(frame), shown(second),
                                     f - static_cast<float>(frame));
    } else {
        image->setVisualCurrentFrame("frames", shown(frame), -1, 0);
    }
}

inline void CPlayer::applyQuadOffsets(CSprite* sprite, const CSpriteKey& key, ZUIImage* image,
                                      ZUIElement* element, long frameCount) {
    // Once any key has used corner offsets, usesQuads stays true, so later keys with zero offsets
    // still reset the quads.
    bool quads = sprite->usesQuads;
    for (long q = 0; q < 4 && !quads; q++)
        quads = key.quadOffsets[q].x != 0 || key.quadOffsets[q].y != 0;
    if (!quads) return;
    float w = element->getWidth(), h = element->getHeight();
    const ZVector2* o = key.quadOffsets;
    // Every frame's source corners come from its atlas region, so atlasRegions needs at least
    // frameCount entries. The destination corners are the element's rectangle moved by the
    // offsets, in the order top-left, top-right, bottom-right, bottom-left.
    for (long n = 0; n < frameCount; n++) {
        const ZRectangle& r = sprite->atlasRegions[n];
        image->setFrameSrcCoord(n, r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);
        image->setFrameDstQuad(n, o[0].x, o[0].y, w + o[1].x, o[1].y, w + o[2].x, h + o[2].y,
                               o[3].x, h + o[3].y);
    }
    sprite->usesQuads = true;
}

inline void CPlayer::playBrushVideo(const CSpriteState* state, _CBrush* brush) {
    ZVideo* video = brush->videoPlayer;
    ZSound* sound = dynamic_cast<ZSound*>(video->getSoundStream());
    if (video->hasSound() && sound) {
        // The volume setting is read on every frame and clamped to 0 to 100.
        long volume = readSettingAsLong("sfxvolume");
        sound->setVolume(volume < 0 ? 0 : (volume > 100 ? 100 : volume));
    }
    // A paused video resumes once the sprite's time reaches the brush's video start, unless
    // autoplay is off or the state paused it.
    if (!brush->noAutoplayVideo && !state->videoPaused && state->time >= brush->videoStartTime &&
        video->isVideoPaused())
        video->resumeTime();
}

inline void CPlayer::emitParticlesOnSchedule(CSprite* sprite, CSpriteState* state, _CBrush* brush,
                                             const CSpriteKey& key, CUIEmitter* element,
                                             double frameTime) {
    // Emission needs a key that emits, a sprite that is not stopped, a visible effective alpha and
    // an enabled element. The countdown then restarts at the period plus the delay; otherwise it
    // drops by the frame time. With a period of 200, no delay and 16 ms frames, the next emission
    // comes 13 frames later.
    if (key.emitParticles && state->playMode != eSpritePlayMode::kStopped &&
        state->effectiveColor[3] > 0 && state->emissionCountdown <= frameTime &&
        element->isEnabled()) {
        state->emissionCountdown = brush->emitterPeriod + state->emissionDelay;
        emitSpriteParticles(sprite, brush, element);
    } else {
        state->emissionCountdown -= frameTime;
    }
}

inline bool CPlayer::updateSpriteInputAndFlags(CSprite* sprite, CSpriteState* state,
                                               const CSpriteKey& key, ZUIElement* element) {
    // Input follows the key, the play mode and drags.
    bool disable = !key.clickable || state->dragging ||
                   state->playMode == eSpritePlayMode::kStopped ||
                   (!m_dragInProgress && takesDropsOnly(sprite));
    if (disable && element->getState() != ZUIElementStateDisabled) {
        element->setState(ZUIElementStateDisabled);
        if (m_debug) ZCore::logMessage("Game: disable %s", sprite->name);
    } else if (!disable && element->getState() == ZUIElementStateDisabled) {
        element->setState(ZUIElementStateNormal);
        if (m_debug) ZCore::logMessage("Game: enable %s", sprite->name);
    }
    // Tree input is set only when it differs from the wanted value.
    bool treeInput = !state->inputDisabled && !state->dragging;
    if (element->isTreeInputEnabled() != treeInput) element->enableTreeInput(treeInput);

    // The scene handlers hear of a change to the combined key and game flags only, with the old
    // flags passed along. The return is false when a handler removed the sprite's state.
    uint64_t flags = key.flags | sprite->gameFlags;
    if (flags == state->reportedFlags) return true;
    uint64_t old = state->reportedFlags;
    state->reportedFlags = flags;
    callSceneHandlers(eSceneHandlerNewSpriteFlags, sprite, nullptr, old, nullptr);
    return sprite->state != nullptr;
}

inline bool CPlayer::removeFinishedCopy(CSprite* sprite, CSpriteState* state, CScene* scene,
                                        bool forceDelete) {
    // A copy counts as finished when forced, when it has arrived, or when a non-looping track has
    // passed its last key. It stays while its particles run or while any sprite in the scene has
    // it as a parent.
    bool finished = forceDelete || state->playMode == eSpritePlayMode::kArrived ||
                    (!sprite->loopKeys && state->time >= trackLength(sprite));
    if (!finished || !isSpriteEmitterDone(sprite)) return false;
    for (CSprite* other : scene->sprites)
        if (other != sprite && other->parent == sprite) return false;

    if (m_debug) ZCore::logMessage("Game: %s: delete", sprite->name);
    if (sprite->element) {
        // The element goes back under the parent sprite's element, or else the scene container,
        // before the sprite leaves the scene.
        ZUIElement* parent =
            sprite->parent && sprite->parent->element ? sprite->parent->element : scene->container;
        if (parent && sprite->element->getParentElement() != parent)
            sprite->element->setParentElement(parent);
    }
    // Scene commands, owned resources, the scene state's link, the parent node, the hash entry and
    // the list entry are all removed before the sprite is freed or queued.
    removeSceneCommands(scene, static_cast<long>(sprite->id));
    CSceneState* sceneState = sprite->sceneState;
    state->releaseOwned();
    sceneState->detachSpriteState(state);
    changeSpriteParentNode(sprite, nullptr);
    scene->spriteTable.hashRemove(sprite);
    scene->sprites.remove(sprite);
    if (m_deferredDeleteDepth > 0) {
        // Out of its scene while it waits: no event may run its actions.
        unregisterSpriteForEvents(sprite);
        if (sprite->element) {
            sprite->element->setVisibility(false);
            // Out of the scene's tree, so that removing the scene meanwhile leaves it alone.
            if (ZUIElement* orphans = ZUIElement::getOrphansRootElement())
                sprite->element->setParentElement(orphans);
        }
        // The queue is emptied by endDeferredSpriteDeletes.
        m_deferredDeletes.addToTail(sprite);
    } else {
        discardSprite(sprite);
    }
    return true;
}

// Returns false only when the sprite was removed; an early stop because the state or scene is gone
// still returns true.
bool CPlayer::updateSprite(CSprite* sprite, double frameTime, bool mayDelete, bool forceDelete) {
    if (!sprite || !sprite->state || !sprite->scene || !sprite->sceneState) return true;
    CSpriteState* state = sprite->state;
    CScene* scene = sprite->scene;
    ZUIElement* element = sprite->element;

    // 1. The first update shows the current settings and takes up the cursor role.
    if (state->firstUpdate) {
        state->firstUpdate = false;
        state = showSettingsOnFirstUpdate(sprite);
        if (!state) return true;
    }

    // 2. Visibility forced by the game.
    applyVisibilityOverride(state, element);

    // 3. The clock.
    _CBrush* brush = getSpriteBrush(sprite);
    if (!brush && sprite->brushIndex >= 0 && m_debug)
        ZCore::logMessage("Game: %s: brush %ld out of range, shown as a placeholder", sprite->name,
                          sprite->brushIndex);
    if (state->playMode == eSpritePlayMode::kPlaying && !m_paused)
        advanceSpriteClock(sprite, state, brush, frameTime);

    // 4. The key the clock has reached runs its actions once.
    if (runReachedKeyActions(sprite, state)) {
        // The reached key's actions may have replaced the state, scene or brush, so they are read
        // again.
        state = sprite->state;
        if (!state || !sprite->scene) return true;
        scene = sprite->scene;
        brush = getSpriteBrush(sprite);
    }

    // 5. The element follows the interpolated key.
    element = sprite->element;
    if (element && !followInterpolatedKey(sprite, state, brush, element, frameTime)) return true;

    // 6. A finished copy goes away.
    if (!mayDelete || sprite->copyKind != eSpriteCopyKind::kTemporary) return true;
    return !removeFinishedCopy(sprite, state, scene, forceDelete);
}

void CPlayer::emitSpriteParticles(CSprite* sprite, _CBrush* brush, CUIEmitter* element) {
    CScene* scene = sprite->scene;
    // The particle texture is the sprite's first atlas when its index is valid, and otherwise the
    // scene's background image. The origin is the same pivot point that showKeyThroughBrush places
    // on the anchor.
    long atlas = sprite->atlasIndexes ? sprite->atlasIndexes[0] : -1;
    ZGraphic* graphic = atlas >= 0 && atlas < scene->atlasCount && scene->atlases
                            ? scene->atlases[atlas]
                            : scene->backgroundImage;
    ZRectangle region = sprite->atlasRegions ? sprite->atlasRegions[0] : ZRectangle{};
    const eTazelAlphaOp ops[2] = {brush->srcAlphaOp, brush->dstAlphaOp};
    ZVector2 origin{brush->pivotX - brush->texSrcX1 + sprite->state->pivotOffset.x,
                    brush->pivotY - brush->texSrcY1 + sprite->state->pivotOffset.y};
    CEmitter* emitter =
        new CEmitter(brush->particleCount, graphic, region, ops, brush->behavior, origin);
    // The emission arc is stored in degrees and converted to radians.
    float arcStart = sprite->state->emissionArcStart * ZMath::kPiF / 180.0f;
    float arcEnd = sprite->state->emissionArcEnd * ZMath::kPiF / 180.0f;
    // Shape 1 is an ellipse with separate radii, shape 2 a rectangle; any other shape uses an
    // ellipse whose axes share the first pair of radii, which makes it a circle.
    switch (brush->emissionShape) {
        case 1:
            emitter->addParticlesFromEllipse(brush->particleCount, brush->emitMinRadius,
                                             brush->emitMinRadius2, brush->emitMaxRadius,
                                             brush->emitMaxRadius2, arcStart, arcEnd);
            break;
        case 2:
            emitter->addParticlesFromRect(brush->particleCount, brush->emitMinRadius,
                                          brush->emitMinRadius2, brush->emitMaxRadius,
                                          brush->emitMaxRadius2);
            break;
        default:
            emitter->addParticlesFromEllipse(brush->particleCount, brush->emitMinRadius,
                                             brush->emitMinRadius, brush->emitMaxRadius,
                                             brush->emitMaxRadius, arcStart, arcEnd);
            break;
    }
    // The new emitter is passed to the element and not kept here.
    element->addEmitter(emitter);
}

bool CPlayer::isSpriteEmitterDone(CSprite* sprite) {
    CUIEmitter* element = CUIEmitter::isUIEmitter(sprite->element);
    // An element that is not an emitter counts as done.
    return !element || element->hasCompleted();
}

void CPlayer::discardSprite(CSprite* sprite) {
    // The sprite is dropped from pointer tracking before its state is deleted and the sprite
    // freed.
    forgetPointerSprite(sprite);
    delete sprite->state;
    sprite->state = nullptr;
    freeSprite(sprite);
}

void CPlayer::endDeferredSpriteDeletes() {
    // Each call closes one deferral level, and the queue is emptied only when the depth reaches
    // zero. Each sprite is unlinked before it is discarded.
    if (m_deferredDeleteDepth > 0) m_deferredDeleteDepth--;
    if (m_deferredDeleteDepth > 0) return;
    while (CSprite* sprite = m_deferredDeletes.head) {
        m_deferredDeletes.remove(sprite);
        if (m_debug) ZCore::logMessage("Game: %s: deferred delete", sprite->name);
        discardSprite(sprite);
    }
}

void CPlayer::playSpriteKeys(CSprite* sprite, long from, long to, long mode) {
    if (!sprite || !sprite->state || sprite->keyCount <= 0) return;
    CSpriteState* state = sprite->state;
    const long last = sprite->keyCount - 1;
    // Key numbers are shifted by the state's key offset and clamped into the track: with an offset
    // of 2 and four keys, key 1 becomes 3 and key 5 is clamped to 3.
    auto clampKey = [&](long k) {
        long n = k + static_cast<long>(state->keyOffset);
        if (n > last) n = last;
        return n < 0 ? 0L : n;
    };
    // A negative from keeps the current time. Mode 1 marks the key as already reached, so the next
    // update normally does not rerun its actions; mode 2 clears the current key, so they run.
    if (from >= 0) {
        long k = clampKey(from);
        state->time = sprite->keys[k].time;
        if (mode == 1) state->currentKey = k;
        if (mode == 2) state->currentKey = -1;
    }
    double old = state->targetTime;
    // A negative to leaves the sprite without a target. The scene handlers hear only of a change
    // of target.
    state->targetTime = to >= 0 ? sprite->keys[clampKey(to)].time : -1;
    state->playMode = eSpritePlayMode::kPlaying;
    if (state->targetTime != old)
        callSceneHandlers(eSceneHandlerSpritePlayToTime, sprite, nullptr,
                          wholeTime(state->targetTime), nullptr);
}

void CPlayer::playSpriteTime(CSprite* sprite, double from, double to) {
    if (!sprite || !sprite->state) return;
    CSpriteState* state = sprite->state;
    if (from >= 0) state->time = from;
    double old = state->targetTime;
    // Any negative target is stored as -1, meaning no target.
    state->targetTime = to >= 0 ? to : -1;
    state->playMode = eSpritePlayMode::kPlaying;
    if (state->targetTime != old)
        callSceneHandlers(eSceneHandlerSpritePlayToTime, sprite, nullptr,
                          wholeTime(state->targetTime), nullptr);
}

void CPlayer::stopSprite(CSprite* sprite) {
    if (!sprite || !sprite->state) return;
    // The sprite stops where it is, is refreshed once with no time step and no deletion, and then
    // has its colour applied.
    sprite->state->targetTime = sprite->state->time;
    sprite->state->playMode = eSpritePlayMode::kArrived;
    if (updateSprite(sprite, 0, false, false)) applySpriteColor(sprite);
}

void CPlayer::setSpriteKeyOffset(CSprite* sprite, long offset) {
    if (sprite && sprite->state) sprite->state->keyOffset = offset;
}

ZVector2 CPlayer::getSpriteAnchor(CSprite* sprite, long key, bool screen) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return {0, 0};
    // The stored key's anchor plus the sprite's anchor offset and the key's own offset, optionally
    // converted to screen space.
    ZVector2 p = add(add(sprite->keys[key].anchor, sprite->state->anchorOffset),
                     keyAnchorOffset(sprite->state, key));
    if (screen && sprite->element) p = spriteToScreen(sprite->element, p);
    return p;
}

ZVector2 CPlayer::getSpriteAnchorForTime(CSprite* sprite, double time, bool screen) {
    if (!sprite || !sprite->state) return {0, 0};
    // The state's time is set only for the interpolation and restored at once. interpolateKey
    // already adds the key offsets, so only the sprite's anchor offset is added here.
    double saved = sprite->state->time;
    sprite->state->time = time;
    CSpriteKey key = interpolateKey(sprite);
    sprite->state->time = saved;
    ZVector2 p = add(key.anchor, sprite->state->anchorOffset);
    if (screen && sprite->element) p = spriteToScreen(sprite->element, p);
    return p;
}

ZVector2 CPlayer::getSpriteScreenSpaceAnchor(CSprite* sprite, long key) {
    if (!sprite || !sprite->element) return {0, 0};
    return getSpriteAnchor(sprite, key, true);
}

void CPlayer::setSpriteAnchor(CSprite* sprite, long key, ZVector2 position, bool screen) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return;
    CSpriteState* state = sprite->state;
    if (screen && sprite->element && sprite->element->getParentElement())
        position = screenToElement(sprite->element->getParentElement(), position);
    // The stored offset is the one that makes getSpriteAnchor return the position: key anchor
    // (100, 50), sprite offset (10, 0) and target (130, 60) give (20, 10). A screen position is
    // converted through the parent element first.
    ZVector2 offset = subtract(position, add(state->anchorOffset, sprite->keys[key].anchor));
    if (growKeyAnchorOffsets(state, key + 1)) state->keyAnchorOffsets[key] = offset;
}

bool CPlayer::growKeyAnchorOffsets(CSpriteState* state, long count) {
    // An array that is already large enough is kept as it is.
    if (count <= state->keyAnchorOffsetCount && state->keyAnchorOffsets) return true;
    // Far more keys than any track has: refused rather than allocated.
    if (count > kMaxKeyAnchorOffsets) {
        if (m_debug) ZCore::logMessage("Game: key anchor offset %ld out of range", count - 1);
        return false;
    }
    // New entries start at zero, and the old entries are copied across; a failed allocation leaves
    // the old array in place and returns false.
    ZVector2* grown = new (std::nothrow) ZVector2[count]();
    if (!grown) return false;
    for (long i = 0; i < state->keyAnchorOffsetCount && state->keyAnchorOffsets; i++)
        grown[i] = state->keyAnchorOffsets[i];
    delete[] state->keyAnchorOffsets;
    state->keyAnchorOffsets = grown;
    state->keyAnchorOffsetCount = count;
    return true;
}

ZVector2 CPlayer::getSpriteKeyAnchorOffset(CSprite* sprite, long key) {
    return sprite ? keyAnchorOffset(sprite->state, key) : ZVector2{0, 0};
}

float CPlayer::getSpriteKeyAnchorOffsetX(CSprite* sprite, long key) {
    return getSpriteKeyAnchorOffset(sprite, key).x;
}

float CPlayer::getSpriteKeyAnchorOffsetY(CSprite* sprite, long key) {
    return getSpriteKeyAnchorOffset(sprite, key).y;
}

void CPlayer::setSpriteKeyAnchorOffset(CSprite* sprite, long key, ZVector2 offset) {
    if (!sprite || !sprite->state || key < 0) return;
    if (growKeyAnchorOffsets(sprite->state, key + 1)) sprite->state->keyAnchorOffsets[key] = offset;
}

void CPlayer::setSpriteKeyAnchorOffsetX(CSprite* sprite, long key, float x) {
    if (!sprite || !sprite->state || key < 0) return;
    if (growKeyAnchorOffsets(sprite->state, key + 1)) sprite->state->keyAnchorOffsets[key].x = x;
}

void CPlayer::setSpriteKeyAnchorOffsetY(CSprite* sprite, long key, float y) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return;
    if (growKeyAnchorOffsets(sprite->state, key + 1)) sprite->state->keyAnchorOffsets[key].y = y;
}

void CPlayer::setSpriteKeyAnchorOffsetCount(CSprite* sprite, long count) {
    if (sprite && sprite->state && count > 0) growKeyAnchorOffsets(sprite->state, count);
}

void CPlayer::resetSpriteAnchor(CSprite* sprite, long key) {
    if (!sprite || !sprite->state || key < 0 || key >= sprite->keyCount) return;
    CSpriteState* state = sprite->state;
    // Only an existing entry is cleared; the array is not grown.
    if (state->keyAnchorOffsets && key < state->keyAnchorOffsetCount)
        state->keyAnchorOffsets[key] = {0, 0};
}

void CPlayer::updateSpriteBezier(CSprite* sprite) {
    // The path is used only by path types 1 and 2. interpolateKey reads this path rather than the
    // keys, so it reflects key anchors and key offsets as they were at the last call.
    if (!sprite || (sprite->anchorPathType != 1 && sprite->anchorPathType != 2)) return;
    if (sprite->keyCount < 2 || !sprite->keys) return;
    const long n = sprite->keyCount;
    // The path takes the keys' own anchor offsets only: the sprite's anchor offset is added to
    // whatever the path gives, as for every other path kind, and would count twice here.
    ZVector2* points = new ZVector2[n * 3 - 2];
    long m = 0;
    for (long k = 0; k < n; k++) {
        points[m++] = add(sprite->keys[k].anchor, keyAnchorOffset(sprite->state, k));
        if (k == n - 1) break;
        points[m++] = sprite->keys[k].ctrl1;
        points[m++] = sprite->keys[k].ctrl2;
    }
    sprite->anchorPath.setSegments(n - 1, points, false);
    // The total length is kept on the sprite; the point buffer is freed once the path has been
    // set.
    sprite->pathLength = sprite->anchorPath.getTotalLength();
    delete[] points;
}
