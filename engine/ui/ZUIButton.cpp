/*
 * Implements a push button built from three children made in the constructor: a background image,
 * a caption text and a caption image, each with messages disabled and sized to the button. Every
 * visual setting is stored per element state in two look arrays. A setter writes into the array
 * and touches a child only when that state is current and the child is not captured. setState
 * pushes the chosen state's look into the children through applyBackground, applyCaptionImage and
 * placeCaptionText before the base class records the state. move eases both scales toward the
 * current state's targets, and handleEvent turns presses, releases and double-clicks into script
 * hooks and messages.
 */
#include "ZUIButton.h"

#include <cmath>

#include "ZUIImage.h"
#include "ZUIText.h"
#include "ZWindow.h"

namespace {

// True only for 0 to kStates - 1, so with kStates at 5 a state of 5 or -1 is rejected before it
// can index either look array.
bool validState(long state) {
    return state >= 0 && state < ZUIButton::kStates;
}

// Puts a child at the button's origin with the given size and full blend, and turns off its
// messages.
void prepareChild(ZUIElement* child, float w, float h) {
    child->disableMessages(true);
    child->setPosition(0, 0);
    child->setSize(w, h);
    child->setBlend(1.0f);
}

}  // namespace

ZUIButton::ZUIButton(ZUIElement* parent) : ZUIElement(parent) {
    addClass("ZUIButton");
    m_background = new ZUIImage(this);
    m_captionText = new ZUIText(this);
    m_captionImage = new ZUIImage(this);
    // The children take the button's size at this point; later resizes reach them through the
    // setSize override.
    prepareChild(m_background, getWidth(), getHeight());
    prepareChild(m_captionText, getWidth(), getHeight());
    prepareChild(m_captionImage, getWidth(), getHeight());
    m_captionText->setTextFlow(ZUITextFlowCentered);
    m_captionText->setTextVertAlignMode(ZUIVertAlignCenter);
    // By default a pressed button shifts its caption one unit right and down; every other state
    // keeps offset 0.
    m_captionLooks[ZUIElementStateDown].offsetX = 1;
    m_captionLooks[ZUIElementStateDown].offsetY = 1;
    enableElementInput(true);
}

// The children are the button's own: the tree deletes them with it.
ZUIButton::~ZUIButton() = default;

// Uses the class tag added in the constructor, so it returns null for a null element or for any
// element lacking that tag.
ZUIButton* ZUIButton::isButton(ZUIElement* e) {
    return e && e->isOfClass("ZUIButton") ? static_cast<ZUIButton*>(e) : nullptr;
}

// ---- Looks ----

void ZUIButton::applyBackground(long state) {
    // A captured background is never rewritten here; an out-of-range state leaves the image as it
    // is.
    if (m_captureBackground || !validState(state)) return;
    const ZUIBackgroundLook& l = m_backgroundLooks[state];
    m_background->setGraphic(l.graphic, l.x1, l.y1, l.x2, l.y2, l.hitMask, -1, -1);
    // Colour and lightness are pushed only after some colour or lightness setter has run, so until
    // then a colour set directly on the image survives state changes.
    if (m_backgroundColorsSet) {
        m_background->setColor(l.color[0], l.color[1], l.color[2], l.color[3]);
        m_background->setLightness(l.lightness);
    }
    m_background->setFrameStretching(0, l.stretchX, l.left, l.right, l.stretchY, l.top, l.bottom,
                                     false);
    m_background->setPosition(l.offsetX, l.offsetY);
    // The centre is stored in button units and divided by the current eased scale, with 0 read as
    // 1; a centre of 20 at scale 2 reaches the image as 10.
    float s = m_backgroundScale != 0 ? m_backgroundScale : 1;
    m_background->setCenter(l.centerX / s, l.centerY / s);
}

void ZUIButton::applyCaptionImage(long state) {
    if (m_captureCaptionImage || !validState(state)) return;
    const CaptionLook& l = m_captionLooks[state];
    m_captionImage->setGraphic(l.graphic, l.x1, l.y1, l.x2, l.y2, nullptr, -1, -1);
    // The caption image takes the size of its source rectangle, not the button's: a rectangle from
    // 10 to 42 gives width 32.
    m_captionImage->setSize(l.x2 - l.x1, l.y2 - l.y1);
    if (m_captionColorsSet) {
        m_captionImage->setColor(l.color[0], l.color[1], l.color[2], l.color[3]);
        m_captionImage->setLightness(l.lightness);
    }
    // Centres the image in whole units, then adds the offset: a 100-wide button with a 32-wide
    // image gives floor(34) = 34, and 35 in the Down state.
    m_captionImage->setPosition(std::floor((getWidth() - (l.x2 - l.x1)) * 0.5f) + l.offsetX,
                                std::floor((getHeight() - (l.y2 - l.y1)) * 0.5f) + l.offsetY);
}

void ZUIButton::placeCaptionText(long state) {
    if (m_captureCaptionText || !validState(state)) return;
    const CaptionLook& l = m_captionLooks[state];
    // Places the text child by its scale, with 0 read as 1: w 100 and c 2 give 50 - 25 = 25 plus
    // the offset; at c 1 the position is just the offset.
    float c = m_captionScale != 0 ? m_captionScale : 1;
    float w = getWidth(), h = getHeight();
    m_captionText->setPosition(w / 2 - (w / 2) / c + l.offsetX, h / 2 - (h / 2) / c + l.offsetY);
}

void ZUIButton::setState(ZUIElementState state) {
    // The helpers take the new state as an argument, while getState, and so isCurrent, still
    // reports the old one until the base call at the end.
    applyBackground(state);
    applyCaptionImage(state);
    placeCaptionText(state);
    ZUIElement::setState(state);
}

void ZUIButton::setBackgroundGraphic(long state, ZGraphic* g, float x1, float y1, float x2,
                                     float y2, const unsigned char* hitMask) {
    if (!validState(state)) return;
    m_backgroundLooks[state].setSource(g, x1, y1, x2, y2, hitMask);
    // Only the source and hit mask go to the image here; the rest of the look is left as it was.
    if (isCurrent(state) && !m_captureBackground)
        m_background->setGraphic(g, x1, y1, x2, y2, hitMask, -1, -1);
}

void ZUIButton::setBackgroundColor(long state, float r, float g, float b, float a) {
    if (!validState(state)) return;
    m_backgroundLooks[state].setColor(r, g, b, a);
    // One call enables colour pushing for every state, so states never given a colour then show
    // white at full alpha with lightness 1.
    m_backgroundColorsSet = true;
    if (isCurrent(state) && !m_captureBackground) m_background->setColor(r, g, b, a);
}

void ZUIButton::setBackgroundLightness(long state, float lightness) {
    if (!validState(state)) return;
    m_backgroundLooks[state].lightness = lightness;
    m_backgroundColorsSet = true;
    if (isCurrent(state) && !m_captureBackground) m_background->setLightness(lightness);
}

void ZUIButton::setBackgroundStretching(long state, bool stretchX, float left, float right,
                                        bool stretchY, float top, float bottom) {
    if (!validState(state)) return;
    m_backgroundLooks[state].setStretching(stretchX, left, right, stretchY, top, bottom);
    // Uses setStretching on the image, whereas applyBackground uses setFrameStretching with frame
    // 0.
    if (isCurrent(state) && !m_captureBackground)
        m_background->setStretching(stretchX, left, right, stretchY, top, bottom);
}

void ZUIButton::setBackgroundOffset(long state, float x, float y) {
    if (!validState(state)) return;
    m_backgroundLooks[state].offsetX = x;
    m_backgroundLooks[state].offsetY = y;
    if (isCurrent(state) && !m_captureBackground) m_background->setPosition(x, y);
}

void ZUIButton::setBackgroundCenter(long state, float x, float y) {
    if (!validState(state)) return;
    m_backgroundLooks[state].centerX = x;
    m_backgroundLooks[state].centerY = y;
    float s = m_backgroundScale != 0 ? m_backgroundScale : 1;
    if (isCurrent(state) && !m_captureBackground) m_background->setCenter(x / s, y / s);
}

void ZUIButton::setBackgroundScale(long state, float scale) {
    if (!validState(state)) return;
    m_backgroundLooks[state].scale = scale;
    // The eased scale snaps to the current state's target, not to the value just set: with Normal
    // at 1 and Down set to 1.2 while Normal is current, the scale becomes 1.
    m_backgroundScale = m_backgroundLooks[getState()].scale;
    if (!m_captureBackground) m_background->setScale(m_backgroundScale);
}

void ZUIButton::setCaptionGraphic(long state, ZGraphic* g, float x1, float y1, float x2, float y2) {
    if (!validState(state)) return;
    CaptionLook& l = m_captionLooks[state];
    l.graphic = g;
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    // applyCaptionImage applies the whole caption look, including size and position, and itself
    // honours the capture flag.
    if (isCurrent(state)) applyCaptionImage(state);
}

void ZUIButton::setCaptionGraphicColor(long state, float r, float g, float b, float a) {
    if (!validState(state)) return;
    float* c = m_captionLooks[state].color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    m_captionColorsSet = true;
    if (isCurrent(state) && !m_captureCaptionImage) m_captionImage->setColor(r, g, b, a);
}

void ZUIButton::setCaptionGraphicLightness(long state, float lightness) {
    if (!validState(state)) return;
    m_captionLooks[state].lightness = lightness;
    m_captionColorsSet = true;
    if (isCurrent(state) && !m_captureCaptionImage) m_captionImage->setLightness(lightness);
}

void ZUIButton::setCaptionOffset(long state, float x, float y) {
    if (!validState(state)) return;
    m_captionLooks[state].offsetX = x;
    m_captionLooks[state].offsetY = y;
    // The offset moves both the caption image and the caption text.
    if (!isCurrent(state)) return;
    applyCaptionImage(state);
    placeCaptionText(state);
}

void ZUIButton::setCaptionScale(long state, float scale) {
    if (!validState(state)) return;
    m_captionLooks[state].scale = scale;
    // Like setBackgroundScale, this snaps the eased caption scale to the current state's target
    // and drops any easing under way.
    m_captionScale = m_captionLooks[getState()].scale;
    if (!m_captureCaptionText) {
        m_captionText->setScale(m_captionScale);
        placeCaptionText(getState());
    }
    if (!m_captureCaptionImage) m_captionImage->setScale(m_captionScale);
}

void ZUIButton::setCaptionGraphicZAngle(float angle) {
    m_captionImage->setZAngle(angle);
}

// ---- Caption text ----

void ZUIButton::setText(const char* text) {
    m_captionText->setText(text);
}
void ZUIButton::setTextFont(ZTextFace* face, float height) {
    m_captionText->setTextFont(face, height);
}
void ZUIButton::setTextFlow(long mode) {
    m_captionText->setTextFlow(mode);
}
void ZUIButton::setTextKerning(float kerning) {
    m_captionText->setTextKerning(kerning);
}
void ZUIButton::setTextVertAlignMode(long mode) {
    m_captionText->setTextVertAlignMode(mode);
}
void ZUIButton::setTextVertSpacing(float spacing) {
    m_captionText->setTextVertSpacing(spacing);
}
void ZUIButton::setTextColor(float r, float g, float b, float a) {
    m_captionText->setTextColor(r, g, b, a);
}
void ZUIButton::setTextOutlineThickness(float t) {
    m_captionText->setTextOutlineThickness(t);
}
void ZUIButton::setTextOutlineColor(float r, float g, float b, float a) {
    m_captionText->setTextOutlineColor(r, g, b, a);
}

// ---- Element behaviour ----

void ZUIButton::setLayer(long layer) {
    m_background->setLayer(layer);
    m_captionText->setLayer(layer);
    m_captionImage->setLayer(layer);
    ZUIElement::setLayer(layer);
}

void ZUIButton::setSize(float width, float height) {
    m_background->setSize(width, height);
    m_captionText->setSize(width, height);
    m_captionImage->setSize(width, height);
    ZUIElement::setSize(width, height);
}

// A point counts only if it is inside the element and also passes the background image's mask
// check.
bool ZUIButton::onHit(float x, float y) {
    return ZUIElement::onHit(x, y) && m_background->checkMask(x, y);
}

// Read-and-clear: returns true once per click, so a second call straight after returns false.
bool ZUIButton::isClicked() {
    bool clicked = m_clicked;
    m_clicked = false;
    return clicked;
}

// The flag is set before onClick runs, so the hook can already read it; calling this directly acts
// like a real click.
void ZUIButton::click() {
    m_clicked = true;
    onClick();
    sendMessage(kMsgClick, 0, 0, 0, 0, nullptr, nullptr);
}

// Button 1 and touch phase 0 count as a press; button 1 release and touch phase 2 count as a
// release. A release becomes a click only while the state is Down. The return value reports
// whether the button was destroyed.
bool ZUIButton::handleEvent(ZEvent* event) {
    int64_t type = event->type;
    bool touch = type == kZEventTouch;
    if ((type == kZEventMouseDown && event->button == 1) || (touch && event->touchPhase == 0)) {
        onFirstDown();
        // The hook may run a script that deletes the button; isDestroyed can tell only while
        // deletion is deferred, and sending a message after that would touch a destroyed element.
        if (isDestroyed(this)) return true;
        sendMessage(kMsgFirstDown, 0, 0, 0, 0, nullptr, nullptr);
    } else if (isDown() && ((type == kZEventMouseUp && event->button == 1) ||
                            (touch && event->touchPhase == 2))) {
        click();
    } else if (type == kZEventDoubleClick || type == kZEventDoubleTap) {
        onDoubleClick();
        if (isDestroyed(this)) return true;
        sendMessage(kMsgDoubleClick, 0, 0, 0, 0, nullptr, nullptr);
    }
    // The element's own handling (states, capture) follows.
    return isDestroyed(this);
}

// Steps toward the target without overshooting: 1 toward 1.2 by 0.05 gives 1.05, and from 1.18 the
// 0.02 gap is within the step, so it lands on 1.2 exactly.
float ZUIButton::approach(float value, float target, float step) {
    if (std::fabs(target - value) <= step) return target;
    return value < target ? value + step : value - step;
}

void ZUIButton::move() {
    long s = getState();
    if (!validState(s)) return;
    ZWindow* w = getZWindow();
    // The step grows with frame time, so easing speed does not depend on frame rate; a frame time
    // of 16 gives 0.0096. With no window the step is 0 and the scales freeze.
    float step = static_cast<float>((w ? w->getFrameTime() : 0) * 0.0006);
    float width = getWidth(), height = getHeight();
    m_backgroundScale = approach(m_backgroundScale, m_backgroundLooks[s].scale, step);
    if (!m_captureBackground) {
        float b = m_backgroundScale != 0 ? m_backgroundScale : 1;
        m_background->setScale(m_backgroundScale);
        // Dividing by the scale keeps the scaled image covering the button: a width of 100 at
        // scale 1.25 gives 80.
        m_background->setSize(width / b, height / b);
        m_background->setCenter(m_backgroundLooks[s].centerX / b, m_backgroundLooks[s].centerY / b);
    }
    m_captionScale = approach(m_captionScale, m_captionLooks[s].scale, step);
    float c = m_captionScale != 0 ? m_captionScale : 1;
    if (!m_captureCaptionText) {
        placeCaptionText(s);
        // The caption text shrinks by its offset, so a shifted caption keeps its right and bottom
        // edges inside the button.
        m_captionText->setSize(width / c - m_captionLooks[s].offsetX,
                               height / c - m_captionLooks[s].offsetY);
        m_captionText->setScale(m_captionScale);
    }
    if (!m_captureCaptionImage) m_captionImage->setScale(m_captionScale);
}

// The button part is copied before the base copy because the base calls setSize and other
// overrides that reach the children; the current look is applied again afterwards. A non-button
// template, or this button itself, copies only the base part.
void ZUIButton::copyFromTemplate(ZUIElement* tmpl) {
    ZUIButton* t = isButton(tmpl);
    if (t && t != this) {
        m_captureBackground = t->m_captureBackground;
        m_captureCaptionImage = t->m_captureCaptionImage;
        m_captureCaptionText = t->m_captureCaptionText;
        for (long i = 0; i < kStates; i++) {
            m_backgroundLooks[i] = t->m_backgroundLooks[i];
            m_captionLooks[i] = t->m_captionLooks[i];
        }
        m_backgroundColorsSet = t->m_backgroundColorsSet;
        m_captionColorsSet = t->m_captionColorsSet;
    }
    ZUIElement::copyFromTemplate(tmpl);
    if (t && t != this) {
        applyBackground(getState());
        applyCaptionImage(getState());
        placeCaptionText(getState());
    }
}
