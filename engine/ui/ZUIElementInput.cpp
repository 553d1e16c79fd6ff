// The element tree: messages, states and the dispatch of events.
#include "ZUIElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_map>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZInput.h"
#include "ZMath.h"
#include "ZScript.h"
#include "ZUIElementWalk.h"
#include "ZWindow.h"

using namespace zuitree;

namespace {

// Mouse events carry their position in x and y; dispatchEvent drops all four of these types on a
// touchscreen and reads x and y for them when walking the tree.
bool isMouseType(int64_t type) {
    return type == kZEventMouseMove || type == kZEventMouseUp || type == kZEventMouseDown ||
           type == kZEventDoubleClick;
}

// Touch and double tap carry their position in touchX and touchY, and handleEventInternal reads
// touchPhase for both.
bool isTouchType(int64_t type) {
    return type == kZEventTouch || type == kZEventDoubleTap;
}

// A local point as the integer field of an event: saturated, and 0 for NaN.
int64_t eventCoordinate(float v) {
    // The self-comparison is false only for NaN. The limit stays below the int64_t maximum of
    // about 9.22e18, so the cast cannot overflow. Other values truncate toward zero: -3.7 becomes
    // -3 and 1e20 becomes 9e18.
    if (!(v == v)) return 0;
    const float limit = 9.0e18f;
    if (v >= limit) return static_cast<int64_t>(limit);
    if (v <= -limit) return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Messages and states

long ZUIElement::sendMessage(long type, float x, float y, long data1, long data2, const char* text,
                             ZUIElement* other) {
    // The walk starts at this element and climbs through parents. Only the nearest element with a
    // callback or a function handles the message, and the message always names this element as its
    // source. The result is the data2 that the handler leaves in the message. When nothing handles
    // it, the data2 passed in comes back unchanged.
    if (!g_bMessageCallBackSet || m_messagesDisabled) return data2;
    for (ZUIElement* e = this; e; e = e->m_parent) {
        if (!e->m_messageCallBack && !e->m_messageFunction) continue;
        ZUIMessage message = {type, this, x, y, data1, text, other, data2};
        if (e->m_messageCallBack)
            e->m_messageCallBack(&message);
        else
            e->m_messageFunction->call(&message);
        return message.data2;
    }
    return data2;
}

// A callback and a function object are never both set. The element owns the function object, so it
// is deleted here. The global flag is only ever set, never cleared, so sendMessage stops
// short-circuiting once any element has installed a handler.
void ZUIElement::setMessageCallBack(ZUIMessageCallBack callback) {
    delete m_messageFunction;
    m_messageFunction = nullptr;
    m_messageCallBack = callback;
    g_bMessageCallBackSet = true;
}

void ZUIElement::setMessageFunction(ZUIMessageFunctionBase* function) {
    m_messageCallBack = nullptr;
    // Passing in the function that is already installed keeps it alive rather than deleting what
    // is about to be stored.
    if (function != m_messageFunction) delete m_messageFunction;
    m_messageFunction = function;
    g_bMessageCallBackSet = true;
}

// Each ancestor, from the parent up, runs the hook and then gets the message from itself, so its
// own handler chain starts at that ancestor. The climb stops once an ancestor is destroyed,
// because its parent link can no longer be followed.
void ZUIElement::notifyAncestors(void (ZUIElement::*hook)(), long code) {
    for (ZUIElement* a = m_parent; a;) {
        (a->*hook)();
        if (isDestroyed(a)) return;
        a->sendMessage(code, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(a)) return;
        a = a->m_parent;
    }
}

// The range is inclusive and relies on the state order Normal < Hovered < Down that setState also
// compares against. A destroyed or null element is left alone.
void ZUIElement::setStateIf(ZUIElement* e, long lowest, long highest, ZUIElementState state) {
    if (e && !isDestroyed(e) && e->m_state >= lowest && e->m_state <= highest) e->setState(state);
}

// Capture loss is reported before the state drops to Normal. An element whose state lies outside
// Hovered..Down keeps its state. The global is cleared even if a callback destroyed the element.
void ZUIElement::releaseDown() {
    ZUIElement* e = g_lpDownElem;
    if (!e) return;
    e->handleMouseCaptureLoss();
    setStateIf(e, ZUIElementStateHovered, ZUIElementStateDown, ZUIElementStateNormal);
    g_lpDownElem = nullptr;
}

// Phase 2 is the value that dispatchEvent treats as the end of a gesture. onSwipe runs whatever
// the message returns, unlike the swipe branch of handleEventInternal.
void ZUIElement::releaseSwiped() {
    ZUIElement* e = g_lpSwipedElem;
    if (!e) return;
    e->sendMessage(kZUIMsgSwipe, 0, 0, 2, 0, nullptr, nullptr);
    if (!isDestroyed(e)) e->onSwipe(2, 0, 0);
    g_lpSwipedElem = nullptr;
}

// Only a Hovered element falls back to Normal. An element that is pressed keeps its Down state but
// stops being the hovered element.
void ZUIElement::releaseHovered() {
    ZUIElement* e = g_lpMousedOverElem;
    if (!e) return;
    setStateIf(e, ZUIElementStateHovered, ZUIElementStateHovered, ZUIElementStateNormal);
    g_lpMousedOverElem = nullptr;
}

void ZUIElement::setState(ZUIElementState state) {
    Hold hold;
    ZUIElementState old = m_state;
    // Entering Disabled drops every global role held inside this subtree, so no disabled element
    // keeps the press, the swipe or the hover. Each release runs callbacks, hence the check after
    // each one.
    if (old != ZUIElementStateDisabled && state == ZUIElementStateDisabled) {
        if (g_lpDownElem && isElementInSubtree(g_lpDownElem)) releaseDown();
        if (isDestroyed(this)) return;
        if (g_lpSwipedElem && isElementInSubtree(g_lpSwipedElem)) releaseSwiped();
        if (isDestroyed(this)) return;
        if (g_lpMousedOverElem && isElementInSubtree(g_lpMousedOverElem)) releaseHovered();
        if (isDestroyed(this)) return;
    }
    m_state = state;
    if (state == ZUIElementStateDown) wakeMoves();
    // Each step tests the state as it is now, so a hook that changes it steers the later steps.
    if (old == ZUIElementStateNormal && m_state == ZUIElementStateHovered) {
        // Only Normal to Hovered counts as mouse-over; Down to Hovered does not. The order is the
        // element's own hook, then its message, then each ancestor's roll-over.
        onMouseOver();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgMouseOver, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
        notifyAncestors(&ZUIElement::onRollOver, kZUIMsgRollOver);
        if (isDestroyed(this)) return;
    }
    // Any state below Down that enters Down fires this, including a jump straight from Normal, as
    // happens on re-entry during a drag.
    if (old < ZUIElementStateDown && m_state == ZUIElementStateDown) {
        onDown();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgDown, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
        notifyAncestors(&ZUIElement::onChildDown, kZUIMsgChildDown);
        if (isDestroyed(this)) return;
    }
    // The else branch also fires when Selected is set again on an element that is already
    // Selected, so onSelected can run twice in a row.
    if (old == ZUIElementStateSelected && m_state != ZUIElementStateSelected) {
        onDeselected();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgDeselected, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
    } else if (m_state == ZUIElementStateSelected) {
        onSelected();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgSelected, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
    }
    // Down to Normal fires this block and then the mouse-leave block below. Down to Hovered fires
    // only this one.
    if (old == ZUIElementStateDown && m_state <= ZUIElementStateHovered) {
        onUp();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgUp, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
        notifyAncestors(&ZUIElement::onChildUp, kZUIMsgChildUp);
        if (isDestroyed(this)) return;
    }
    // For example, Hovered to Normal fires leave and roll-out alone.
    if (old >= ZUIElementStateHovered && m_state <= ZUIElementStateNormal) {
        onMouseLeave();
        if (isDestroyed(this)) return;
        sendMessage(kZUIMsgMouseLeave, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(this)) return;
        notifyAncestors(&ZUIElement::onRollOut, kZUIMsgRollOut);
        if (isDestroyed(this)) return;
    }
    // Entering or leaving Disabled changes what can be picked under the pointer, so the hovered
    // element is marked for re-evaluation.
    if (m_state != old && (old == ZUIElementStateDisabled || m_state == ZUIElementStateDisabled))
        g_bRefreshMousedOverElem = true;
}

// Turning input off releases only the roles held by this exact element, not by its descendants.
// The flag is stored last, so the release callbacks still see the old value.
void ZUIElement::enableElementInput(bool enable) {
    if (m_elementInput && !enable) {
        Hold hold;
        if (g_lpDownElem == this) releaseDown();
        if (!isDestroyed(this) && g_lpSwipedElem == this) releaseSwiped();
        if (!isDestroyed(this) && g_lpMousedOverElem == this) releaseHovered();
        if (isDestroyed(this)) return;
    }
    m_elementInput = enable;
}

// As with element input, only this element is checked. Descendants that hold a role are not
// released here, even though the flag blocks the whole subtree in isPickable.
void ZUIElement::enableTreeInput(bool enable) {
    if (m_treeInput && !enable) {
        Hold hold;
        if (g_lpDownElem == this) releaseDown();
        if (!isDestroyed(this) && g_lpSwipedElem == this) releaseSwiped();
        if (!isDestroyed(this) && g_lpMousedOverElem == this) releaseHovered();
        if (isDestroyed(this)) return;
    }
    m_treeInput = enable;
}

// A refresh is requested only on a real change of the flag.
void ZUIElement::enableInputClipping(bool enable) {
    if (enable != m_inputClipping) g_bRefreshMousedOverElem = true;
    m_inputClipping = enable;
}

// The old holder loses focus first. The global is cleared only if its handler did not move focus
// elsewhere. This element then takes focus only if handleFocus(true) accepts it; otherwise no
// element is left focused, unless the old handler moved focus to a third element.
void ZUIElement::setFocus() {
    if (g_lpHasFocusElem == this) return;
    Hold hold;
    if (ZUIElement* old = g_lpHasFocusElem) {
        old->handleFocus(false);
        if (g_lpHasFocusElem == old) g_lpHasFocusElem = nullptr;
    }
    if (isDestroyed(this)) return;
    if (handleFocus(true) && !isDestroyed(this)) g_lpHasFocusElem = this;
}

// Reading clears the flag, so a second call returns false until another unhandled press reaches
// dispatchEvent.
bool ZUIElement::isLeftButtonClicked() {
    bool clicked = g_bLeftButtonClicked;
    g_bLeftButtonClicked = false;
    return clicked;
}

bool ZUIElement::isRightButtonClicked() {
    bool clicked = g_bRightButtonClicked;
    g_bRightButtonClicked = false;
    return clicked;
}

bool ZUIElement::isMiddleButtonClicked() {
    bool clicked = g_bMiddleButtonClicked;
    g_bMiddleButtonClicked = false;
    return clicked;
}

// Nothing happens without scripts or when the other element has an empty name.
void ZUIElement::onCollisionWith(ZUIElement* other) {
    if (hasScripts() && other && other->m_name[0]) callScriptStr("onCollisionWith", other->m_name);
}

// User bounds are tested first. On a touchscreen with touch margins enabled, a circle of radius
// m_touchMargin around the point must intersect the bounds; otherwise the point itself must lie
// inside them. After that, scripts may veto the hit.
bool ZUIElement::onHit(float x, float y) {
    if (m_userBounds) {
        bool touch = g_bTouchMarginEnabled && g_lpZWindow && g_lpZWindow->isTouchscreen();
        bool hit;
        if (touch) {
            ZPrimitive circle;
            circle.setCircle(x, y, m_touchMargin);
            hit = m_userBounds->elemIntersects(circle);
        } else {
            hit = m_userBounds->elemContains(ZVector2{x, y});
        }
        if (!hit) return false;
    }
    if (!hasScripts()) return true;
    struct {
        float x, y;
    } in = {x, y};
    // The result defaults to 1, so a script that leaves it alone keeps the hit. The script gets
    // two floats ("ff") and writes one integer ("i"). If no script ran the call, the hit stands.
    long result = 1;
    bool ran =
        forEachScript([&](ZScript* s) { return s->call("onHit", 2, "ff", &in, 1, "i", &result); });
    return ran ? result != 0 : true;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

bool ZUIElement::isPickable() const {
    // Containers pass with zero size. A non-container needs a positive width and height. Animation
    // blocks picking unless m_ignoreAnimatingForClicks is set.
    return m_blend > 0 && (m_visible || m_dispatchIfInvisible) && m_treeInput &&
           (m_animating == 0 || m_ignoreAnimatingForClicks) && m_state != ZUIElementStateDisabled &&
           ((m_width > 0 && m_height > 0) || m_container);
}

// This applies isPickable's test without the animation rule to every element up to the root, so
// one hidden, disabled or input-blocked ancestor makes the whole chain fail.
bool ZUIElement::isPickableChain() const {
    for (const ZUIElement* e = this; e; e = e->m_parent)
        if (!(e->m_blend > 0 && (e->m_visible || e->m_dispatchIfInvisible) && e->m_treeInput &&
              e->m_state != ZUIElementStateDisabled &&
              ((e->m_width > 0 && e->m_height > 0) || e->m_container)))
            return false;
    return true;
}

// data2 defaults to 1, so when no handler exists the query passes. A handler that returns 0 vetoes
// the hit. Destruction during either step counts as a miss.
bool ZUIElement::holdsHitQuery(ZUIElement* e, float lx, float ly) {
    if (e->sendMessage(kZUIMsgHitQuery, lx, ly, 0, 1, nullptr, nullptr) == 0) return false;
    if (isDestroyed(e)) return false;
    return e->onHit(lx, ly) && !isDestroyed(e);
}

// Every container ancestor, nearest and farthest alike, records this element.
void ZUIElement::recordCaughtInContainers() {
    for (ZUIElement* a = m_parent; a; a = a->m_parent)
        if (a->m_container) a->m_caughtElem = this;
}

// An ancestor forgets its caught element only when that element lies inside the given subtree.
void ZUIElement::forgetCaughtInAncestors(const ZUIElement* subtree) {
    for (ZUIElement* a = m_parent; a; a = a->m_parent)
        if (a->m_caughtElem && subtree->isElementInSubtree(a->m_caughtElem))
            a->m_caughtElem = nullptr;
}

// Children are tried before their parent, so the deepest element that takes the event wins, and
// the first true return ends the whole walk. Before recursing, an element must pass the tree-rect,
// clip and stencil tests, so its children cannot be reached outside them.
bool ZUIElement::dispatchPointerToSubTree(ZEvent* event, ZUIElement* e, float x, float y,
                                          bool insideContainer, bool touch) {
    if (!e->isPickable()) return false;
    ZUIElement* captured = g_captured;
    bool isCaptured = e == captured;
    // m widens the rectangle tests only when touch margins are enabled globally, while tm widens
    // the local-box tests on any touch. With a margin of 10, a tree rect spanning 0..100 accepts x
    // from -10 up to just under 110.
    float m = touch && g_bTouchMarginEnabled ? e->m_touchMargin : 0;
    float tm = touch ? e->m_touchMargin : 0;
    // A captured element under touch skips the tree-rect test, so a finger dragged off it still
    // reaches it. Under the mouse, even the captured element must lie on the path.
    if (!(touch && isCaptured)) {
        const ZRectangle& t = e->m_treeRect;
        if (!(t.x1 - m <= x && x < t.x2 + m && t.y1 - m <= y && y < t.y2 + m)) return false;
    }
    // With either clipping flag set, the screen clip replaces the absolute rectangle for every
    // clip test below.
    ZRectangle clip = e->m_absRect;
    if (e->m_screenSpaceClipping || e->m_elementSpaceClipping)
        clip = {e->m_screenClip[0], e->m_screenClip[1], e->m_screenClip[2], e->m_screenClip[3]};
    auto inClip = [&](float margin) {
        return clip.x1 - margin <= x && x < clip.x2 + margin && clip.y1 - margin <= y &&
               y < clip.y2 + margin;
    };
    // Containers and the captured element skip this early clip test, so children drawn outside a
    // container can still be reached.
    if (!isCaptured && !e->m_container && e->m_inputClipping && !inClip(m)) return false;
    float lx = 0, ly = 0;
    auto inLocal = [&](float margin) {
        return -margin <= lx && lx < e->m_width + margin && -margin <= ly &&
               ly < e->m_height + margin;
    };
    // A stencil-masked element must hold the point itself before any child is tried, so masked-out
    // parts of children never receive the event. While anything is captured, the mask is not
    // tested.
    if (e->m_stencilMask && !captured) {
        e->toLocal(x, y, lx, ly);
        if (!inLocal(tm)) return false;
        if (!holdsHitQuery(e, lx, ly)) return false;
    }
    bool inside = insideContainer || e->m_container;
    for (ZUIElement* c = e->m_snapFirst; c; c = snapNextOf(c)) {
        if (isDestroyed(c)) continue;
        if (dispatchPointerToSubTree(event, c, x, y, inside, touch)) return true;
    }
    if (isDestroyed(e)) return false;
    // Mouse: under capture only the captured element itself may go on, and otherwise the point
    // must be inside the clip with no margin, unless the element is a container. Touch without
    // capture: the clip test uses the margin. Touch with capture: only the captured element or a
    // container goes on.
    if (!touch) {
        if (captured && !isCaptured) return false;
        if (!inClip(0) && !e->m_container) return false;
    } else if (!captured) {
        if (!inClip(m) && !e->m_container) return false;
    } else if (!isCaptured && !e->m_container) {
        return false;
    }
    e->toLocal(x, y, lx, ly);
    // Bounds and the hit query run only without clipping, where the clip tests above do not
    // already stand in for them. A container first asks the hit query and skips the local box if
    // it accepts. The captured element bypasses both, so it keeps receiving moves outside itself.
    if (!e->m_screenSpaceClipping && !e->m_elementSpaceClipping) {
        bool accepted = false;
        if (e->m_container) {
            accepted = holdsHitQuery(e, lx, ly);
            if (isDestroyed(e)) return false;
        }
        if (!accepted && !isCaptured) {
            if (!inLocal(tm)) return false;
            if (!holdsHitQuery(e, lx, ly)) return false;
        }
    }
    bool moved = touch ? event->type == kZEventTouch && event->touchPhase == 1
                       : event->type == kZEventMouseMove;
    // While captured, a move that leaves the local box drops the captured element to Normal, and a
    // move back in makes it Down again. For example, dragging a pressed button out fires up and
    // leave, and dragging it back fires onDown.
    if (!e->m_ignoreReentry && captured && moved) {
        if (!inLocal(tm))
            setStateIf(captured, ZUIElementStateHovered, ZUIElementStateDown,
                       ZUIElementStateNormal);
        else
            setStateIf(captured, ZUIElementStateNormal, ZUIElementStateHovered,
                       ZUIElementStateDown);
        // Destruction during the state change ends the walk as handled.
        if (isDestroyed(e)) return true;
    }
    // A sized element without its own input marks itself in its containers, so they know what was
    // under the pointer.
    if (!e->m_elementInput && e->m_width > 0 && e->m_height > 0) e->recordCaughtInContainers();
    // The copy keeps local coordinates out of the caller's event, so sibling walks still see
    // screen positions.
    ZEvent local = *event;
    if (touch) {
        local.touchX = eventCoordinate(lx);
        local.touchY = eventCoordinate(ly);
    } else {
        local.x = eventCoordinate(lx);
        local.y = eventCoordinate(ly);
    }
    bool handled = e->handleEvent(&local);
    if (!handled && !isDestroyed(e)) handled = e->handleEventInternal(&local);
    // The first element to handle a swipe becomes the swiped element and takes the press away.
    // Until the gesture ends, dispatchEvent then answers pointer events with true without walking
    // the tree.
    if (handled && event->type == kZEventSwipe && !g_lpSwipedElem && !isDestroyed(e)) {
        g_lpSwipedElem = e;
        releaseDown();
    }
    return handled;
}

// Inside a container, children pass even with tree input off. Unlike the pointer walk, animation
// always blocks. With no focused element, Char, UnicodeChar and KeyDown reach no element, while
// KeyUp can.
bool ZUIElement::dispatchOtherEventToSubTree(ZEvent* event, ZUIElement* e, bool insideContainer) {
    if (!(e->m_blend > 0 && (e->m_visible || e->m_dispatchIfInvisible) &&
          (e->m_treeInput || insideContainer) && e->m_animating == 0 &&
          e->m_state != ZUIElementStateDisabled &&
          ((e->m_width > 0 && e->m_height > 0) || e->m_container)))
        return false;
    bool inside = insideContainer || e->m_container;
    for (ZUIElement* c = e->m_snapFirst; c; c = snapNextOf(c)) {
        if (isDestroyed(c)) continue;
        if (dispatchOtherEventToSubTree(event, c, inside)) return true;
    }
    if (isDestroyed(e)) return false;
    if (g_captured && e != g_captured) return false;
    bool focusedOnly = event->type == kZEventChar || event->type == kZEventUnicodeChar ||
                       event->type == kZEventKeyDown;
    if (focusedOnly && e != g_lpHasFocusElem) return false;
    if (e->handleEvent(event)) return true;
    return !isDestroyed(e) && e->handleEventInternal(event);
}

bool ZUIElement::guardedPointerWalk(ZEvent* event, float x, float y, bool touch) {
    // A handler of an earlier step may have taken the whole tree down.
    if (!g_lpRootElem) return false;
    g_lpRootElem->m_caughtElem = nullptr;
    // The root is read again after beginGuard before the walk starts.
    beginGuard(true);
    bool handled =
        g_lpRootElem && dispatchPointerToSubTree(event, g_lpRootElem, x, y, false, touch);
    endUpdate();
    return handled;
}

// The capture in force on entry is restored by the Restore destructor on every return, so a nested
// call, such as the synthetic touch end below, leaves the outer capture intact. Each call starts
// with no capture.
bool ZUIElement::dispatchEvent(ZEvent* event) {
    if (!event || !g_lpZWindow || !g_lpRootElem) return false;
    Hold hold;
    ZUIElement* savedCapture = g_captured;
    struct Restore {
        ZUIElement*& slot;
        ZUIElement* value;
        ~Restore() { slot = value; }
    } restore{g_captured, savedCapture};
    g_captured = nullptr;

    bool wasTouching = g_bTouching;
    bool touchscreen = g_lpZWindow->isTouchscreen();
    int64_t type = event->type;
    // On a touchscreen, mouse events are dropped without running the release logic at the end.
    if (touchscreen && isMouseType(type)) return false;
    if (type == kZEventTouch) {
        // Phase 2 ends a touch and phase 0 starts one. If a single-finger touch starts while the
        // previous one was never ended (touchCount and touchReported both below 2), a copy with
        // phase 2 is dispatched first to release the stale press. The nested call may tear down
        // the window or the root, so both are checked again.
        if (event->touchPhase == 2) {
            g_bTouching = false;
        } else if (event->touchPhase == 0) {
            if (wasTouching && event->touchCount < 2 && event->touchReported < 2) {
                ZEvent end = *event;
                end.touchPhase = 2;
                dispatchEvent(&end);
                if (!g_lpZWindow || !g_lpRootElem) return false;
            }
            g_bTouching = true;
        }
    }
    bool keyType = type == kZEventChar || type == kZEventKeyDown || type == kZEventKeyUp ||
                   type == kZEventUnicodeChar;
    // With a focused element, key events go only to it and skip the tree. Without one, they fall
    // through to the tree walk.
    if (keyType && g_lpHasFocusElem) {
        ZUIElement* focused = g_lpHasFocusElem;
        if (focused->handleEvent(event)) return true;
        return !isDestroyed(focused) && focused->handleEventInternal(event);
    }

    bool handled = false;
    bool swipe = type == kZEventSwipe;
    float swipeX = static_cast<float>(event->swipeStartX);
    float swipeY = static_cast<float>(event->swipeStartY);
    if (isMouseType(type)) {
        // While a swipe holds the pointer, mouse events are swallowed as handled.
        if (g_lpSwipedElem) return true;
        // While the left button is still held, the pressed element captures the walk. If it does
        // not handle the event, a mouse up releases the press, and the general release logic below
        // is skipped.
        if (g_lpDownElem && ZInput::getLeftButtonState()) {
            g_captured = g_lpDownElem;
            if (guardedPointerWalk(event, static_cast<float>(event->x),
                                   static_cast<float>(event->y), false))
                return true;
            if (type == kZEventMouseUp) releaseDown();
            return false;
        }
    } else if (swipe && !touchscreen && g_lpSwipedElem && ZInput::getLeftButtonState()) {
        g_captured = g_lpSwipedElem;
        handled = guardedPointerWalk(event, swipeX, swipeY, false);
        // Phase 2 ends the gesture and frees the swipe capture.
        if (event->gesturePhase == 2) g_lpSwipedElem = nullptr;
        return handled;
    } else if (isTouchType(type)) {
        if (g_lpSwipedElem) return true;
        // wasTouching is the state before this event, so a phase 2 end, which has just cleared
        // g_bTouching, still reaches the captured element.
        if (g_lpDownElem && wasTouching) {
            g_captured = g_lpDownElem;
            if (guardedPointerWalk(event, static_cast<float>(event->touchX),
                                   static_cast<float>(event->touchY), true))
                return true;
            if (type == kZEventTouch && event->touchPhase == 2) releaseDown();
            return false;
        }
    } else if (swipe && touchscreen && g_lpSwipedElem && wasTouching) {
        g_captured = g_lpSwipedElem;
        handled = guardedPointerWalk(event, swipeX, swipeY, true);
        if (event->gesturePhase == 2) g_lpSwipedElem = nullptr;
        return handled;
    }

    // Without capture, the walk starts at the root with the pointer position that fits the event
    // type.
    g_captured = nullptr;
    if (isMouseType(type)) {
        handled = guardedPointerWalk(event, static_cast<float>(event->x),
                                     static_cast<float>(event->y), false);
    } else if (swipe) {
        handled = guardedPointerWalk(event, swipeX, swipeY, touchscreen);
    } else if (isTouchType(type)) {
        handled = guardedPointerWalk(event, static_cast<float>(event->touchX),
                                     static_cast<float>(event->touchY), true);
    } else if (g_lpRootElem) {
        g_lpRootElem->m_caughtElem = nullptr;
        beginGuard(true);
        handled = g_lpRootElem && dispatchOtherEventToSubTree(event, g_lpRootElem, false);
        endUpdate();
    }

    // Left-button presses and releases, any move, focus loss and any touch that no element took
    // release all three roles.
    if (!handled) {
        bool release =
            ((type == kZEventMouseUp || type == kZEventMouseDown) && event->button == 1) ||
            type == kZEventMouseMove || type == kZEventFocusLost || type == kZEventTouch;
        if (release) {
            releaseDown();
            releaseSwiped();
            releaseHovered();
        }
        // A press nobody took sets the click flags and, if nothing is pressed, makes the root the
        // pressed element. Later mouse moves while the button is held are then walked with the
        // root captured, which only the root can take.
        if (type == kZEventTouch && event->touchPhase == 0) {
            g_bLeftButtonClicked = true;
            if (!g_lpDownElem) g_lpDownElem = g_lpRootElem;
        } else if (type == kZEventMouseDown) {
            if (event->button == 1) g_bLeftButtonClicked = true;
            if (event->button == 2) g_bRightButtonClicked = true;
            if (event->button == 3) g_bMiddleButtonClicked = true;
            if (!g_lpDownElem) g_lpDownElem = g_lpRootElem;
        }
    }
    // The end of a gesture frees the swipe capture whether or not anything handled it.
    if (swipe && event->gesturePhase == 2) g_lpSwipedElem = nullptr;
    return handled;
}

bool ZUIElement::handleEventInternal(ZEvent* event) {
    int64_t type = event->type;
    bool touch = isTouchType(type);
    int64_t phase = event->touchPhase;
    // The root, the orphans root and any parentless element never claim an event. A press on one
    // of them only drops focus, and it clears the global directly instead of going through
    // setFocus.
    if (this == g_lpRootElem || this == g_lpOrphansRootElem || !m_parent) {
        if ((touch && phase == 0) || (type == kZEventMouseDown && event->button == 1)) {
            if (ZUIElement* focused = g_lpHasFocusElem) {
                focused->handleFocus(false);
                g_lpHasFocusElem = nullptr;
            }
        }
        return false;
    }
    bool sized = m_width > 0 && m_height > 0;
    // A zero-size element can act only when it has a caught element.
    if ((!sized && !m_caughtElem) || !m_treeInput) return false;
    // Without element input, a sized element marks itself in its containers and declines, leaving
    // the event to an ancestor.
    if (!m_elementInput) {
        if (sized) recordCaughtInContainers();
        return false;
    }
    // A non-container declines if any ancestor has tree input off; containers skip this check.
    if (!m_container)
        for (ZUIElement* a = m_parent; a; a = a->m_parent)
            if (!a->m_treeInput) return false;

    // A move takes the press from any other element. An element that is already hovered or pressed
    // needs no change. Otherwise the old hovered element falls back and this one becomes hovered;
    // Disabled and Selected elements keep their state but still become the hovered element.
    if (type == kZEventMouseMove || (touch && phase == 1)) {
        if (g_lpDownElem && g_lpDownElem != this) releaseDown();
        if (isDestroyed(this)) return true;
        if (g_lpMousedOverElem == this || g_lpDownElem == this) return true;
        if (g_lpMousedOverElem) {
            setStateIf(g_lpMousedOverElem, ZUIElementStateHovered, ZUIElementStateDown,
                       ZUIElementStateNormal);
            g_lpMousedOverElem = nullptr;
        }
        if (isDestroyed(this)) return true;
        if (m_state != ZUIElementStateDisabled && m_state != ZUIElementStateSelected)
            setState(ZUIElementStateHovered);
        if (!isDestroyed(this)) g_lpMousedOverElem = this;
        return true;
    }
    // A press of another button is consumed without any change. For example, with m_buttonIndex 2,
    // a left press returns true and does nothing.
    if (type == kZEventMouseDown || (touch && phase == 0)) {
        if (!touch && event->button != m_buttonIndex) return true;
        if (g_lpMousedOverElem && g_lpMousedOverElem != this)
            setStateIf(g_lpMousedOverElem, ZUIElementStateHovered, ZUIElementStateDown,
                       ZUIElementStateNormal);
        if (isDestroyed(this)) return true;
        if (m_state != ZUIElementStateDisabled && m_state != ZUIElementStateSelected)
            setState(ZUIElementStateHovered);
        if (isDestroyed(this)) return true;
        g_lpMousedOverElem = this;
        if (g_lpDownElem == this) return true;
        if (g_lpDownElem) releaseDown();
        if (isDestroyed(this)) return true;
        // Disabled and Selected elements become the pressed element without entering Down.
        if (m_state == ZUIElementStateDisabled || m_state == ZUIElementStateSelected) {
            g_lpDownElem = this;
            return true;
        }
        setState(ZUIElementStateDown);
        if (isDestroyed(this)) return true;
        // This element is asked for focus before the old holder is blurred, which is the reverse
        // of setFocus. It keeps focus only if it accepted.
        if (g_lpHasFocusElem != this) {
            bool accepted = handleFocus(true);
            if (isDestroyed(this)) return true;
            if (ZUIElement* old = g_lpHasFocusElem) {
                old->handleFocus(false);
                if (g_lpHasFocusElem == old) g_lpHasFocusElem = nullptr;
            }
            if (isDestroyed(this)) return true;
            if (accepted) g_lpHasFocusElem = this;
        }
        g_lpDownElem = this;
        return true;
    }
    if (type == kZEventMouseUp || (touch && phase == 2)) {
        if (!touch && event->button != m_buttonIndex) return true;
        // The pressed element returns to Hovered if it is also the hovered element, and to Normal
        // otherwise.
        if (ZUIElement* down = g_lpDownElem) {
            down->handleMouseCaptureLoss();
            setStateIf(down, ZUIElementStateHovered, ZUIElementStateDown,
                       down == g_lpMousedOverElem ? ZUIElementStateHovered : ZUIElementStateNormal);
            g_lpDownElem = nullptr;
        }
        if (isDestroyed(this)) return true;
        // When a finger lifts there is nothing left to hover, so the hover is cleared and this
        // element drops to Normal.
        if (touch) {
            if (g_lpMousedOverElem) {
                setStateIf(g_lpMousedOverElem, ZUIElementStateHovered, ZUIElementStateHovered,
                           ZUIElementStateNormal);
                g_lpMousedOverElem = nullptr;
            }
            if (isDestroyed(this)) return true;
            if (m_state >= ZUIElementStateHovered) setState(ZUIElementStateNormal);
            return true;
        }
        // The mouse still rests on this element after release, so it becomes the hovered one.
        if (g_lpMousedOverElem && g_lpMousedOverElem != this)
            setStateIf(g_lpMousedOverElem, ZUIElementStateHovered, ZUIElementStateHovered,
                       ZUIElementStateNormal);
        if (isDestroyed(this)) return true;
        g_lpMousedOverElem = this;
        if (m_state != ZUIElementStateDisabled && m_state != ZUIElementStateSelected)
            setState(ZUIElementStateHovered);
        return true;
    }
    if (type == kZEventSwipe) {
        long phase2 = static_cast<long>(event->gesturePhase);
        float dx = static_cast<float>(event->swipeDeltaX),
              dy = static_cast<float>(event->swipeDeltaY);
        // The message carries the deltas as x and y and the phase as data1. Its data2 defaults to
        // 0, so when no handler is found onSwipe decides.
        if (sendMessage(kZUIMsgSwipe, dx, dy, phase2, 0, nullptr, nullptr) != 0) return true;
        return !isDestroyed(this) && onSwipe(phase2, dx, dy);
    }
    return false;
}

bool ZUIElement::dispatchUserEventToSubTree(ZUIElement* e, const char* name, const void* data) {
    // User events ignore visibility, input flags and animation, and test only blend, Disabled and
    // size. Children are tried first, and the first handler wins.
    if (!(e->m_blend > 0 && e->m_state != ZUIElementStateDisabled &&
          ((e->m_width > 0 && e->m_height > 0) || e->m_container)))
        return false;
    for (ZUIElement* c = e->m_snapFirst; c; c = snapNextOf(c)) {
        if (isDestroyed(c)) continue;
        if (dispatchUserEventToSubTree(c, name, data)) return true;
    }
    return !isDestroyed(e) && e->handleUserEvent(name, data);
}

bool ZUIElement::dispatchUserEvent(const char* name, const void* data) {
    if (!g_lpRootElem) return false;
    beginGuard(false);
    // A null name is passed on as an empty string.
    bool handled = dispatchUserEventToSubTree(g_lpRootElem, name ? name : "", data);
    endUpdate();
    return handled;
}

ZUIElement* ZUIElement::pickElementInSubTree(ZUIElement* e, float x, float y, float margin,
                                             bool ignoreInputFlags, float& lx, float& ly) {
    // Unlike the dispatch walks, this tests the absolute blend. margin acts only as a switch: when
    // it is positive, the element's own touch margin widens the tests.
    if (!(e->m_absBlend > 0 && (e->m_visible || e->m_dispatchIfInvisible) &&
          (e->m_treeInput || ignoreInputFlags) && e->m_animating == 0 &&
          e->m_state != ZUIElementStateDisabled &&
          ((e->m_width > 0 && e->m_height > 0) || e->m_container)))
        return nullptr;
    float m = margin > 0 ? e->m_touchMargin : 0;
    const ZRectangle& t = e->m_treeRect;
    if (!(t.x1 - m <= x && x < t.x2 + m && t.y1 - m <= y && y < t.y2 + m)) return nullptr;
    // Children are tried from the tail back to the head. The previous sibling is read before
    // recursing, because a hit-query handler may unlink the current child.
    for (ZUIElement* c = e->m_children.tail; c;) {
        ZUIElement* prev = ZList<ZUIElement>::prevOf(c);
        if (ZUIElement* hit = pickElementInSubTree(c, x, y, margin, ignoreInputFlags, lx, ly))
            return hit;
        // A handler that deleted what the walk stands on ends it.
        if (isDestroyed(e) || (prev && isDestroyed(prev))) return nullptr;
        c = prev;
    }
    // Without element input, only its children can be picked, unless input flags are ignored.
    if (!e->m_elementInput && !ignoreInputFlags) return nullptr;
    float px, py;
    e->toLocal(x, y, px, py);
    if (!(-m <= px && px < e->m_width + m && -m <= py && py < e->m_height + m)) return nullptr;
    if (!holdsHitQuery(e, px, py)) return nullptr;
    // lx and ly are written only on a hit.
    lx = px;
    ly = py;
    return e;
}

// x and y come in relative to the subtree and, on a hit, go out relative to the hit element. On a
// miss they are left unchanged.
ZUIElement* ZUIElement::pickElement(ZUIElement* subtree, float& x, float& y,
                                    bool ignoreInputFlags) {
    if (!subtree) return nullptr;
    Hold hold;
    ZUIElement* top = nullptr;
    // The highest dirty ancestor is refreshed from its parent's absolute blend and matrix, or from
    // 1 and no matrix at the root, so that the rectangles used below are current.
    for (ZUIElement* a = subtree; a; a = a->m_parent)
        if (a->m_subtreeDirty) top = a;
    if (top) {
        ZUIElement* p = top->m_parent;
        top->updateFootprintSubTree(false, p ? p->m_absBlend : 1.0f, p ? &p->m_absMatrix : nullptr,
                                    false);
    }
    subtree->updateFootprintAndParent();
    ZVector2 screen = mapPoint(subtree->m_absMatrix, x, y);
    bool touch = g_bTouchMarginEnabled && g_lpZWindow && g_lpZWindow->isTouchscreen();
    float lx = 0, ly = 0;
    ZUIElement* hit = pickElementInSubTree(subtree, screen.x, screen.y, touch ? 1.0f : 0,
                                           ignoreInputFlags, lx, ly);
    if (hit && !isDestroyed(hit)) {
        x = lx;
        y = ly;
        return hit;
    }
    return nullptr;
}

void ZUIElement::refreshMousedOverElement() {
    // Elements whose chain can no longer be picked lose their roles first. A synthetic move at the
    // current mouse position, sent as a phase 1 touch on touchscreens, then runs through the
    // normal dispatch to recompute the hover.
    if (g_lpDownElem && !g_lpDownElem->isPickableChain()) releaseDown();
    if (g_lpSwipedElem && !g_lpSwipedElem->isPickableChain()) releaseSwiped();
    if (g_lpMousedOverElem && !g_lpMousedOverElem->isPickableChain()) releaseHovered();
    ZEvent event = {};
    if (g_lpZWindow && g_lpZWindow->isTouchscreen()) {
        event.type = kZEventTouch;
        event.touchPhase = 1;
        event.touchCount = 1;
        event.touchReported = 1;
        event.touchX = ZInput::getMouseX();
        event.touchY = ZInput::getMouseY();
    } else {
        event.type = kZEventMouseMove;
        event.x = ZInput::getMouseX();
        event.y = ZInput::getMouseY();
    }
    dispatchEvent(&event);
}
