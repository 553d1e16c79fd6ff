/*
 * Declares the push button. Its three child pointers are set once in the constructor. The look
 * arrays hold each state's targets, indexed by ZUIElementState values, while the two scale fields
 * hold the values eased toward those targets by move. The capture flags hand a child over to
 * outside code: while a flag is set, state changes and per-state setters leave that child alone.
 */
#pragma once

#include "ZUIBackgroundLook.h"
#include "ZUIElement.h"

class ZTextFace;
class ZUIImage;
class ZUIText;

// A push button: a background image, a caption image and a caption text as its children, a
// look for each element state, and click, double-click and first-down reports.
class ZUIButton : public ZUIElement {
public:
    // Sizes both look arrays; every per-state setter ignores states outside 0 to 4.
    static constexpr long kStates = 5;
    // Message codes sent through sendMessage: a click by click, the other two by handleEvent after
    // their hooks.
    static constexpr long kMsgClick = zuiMessageCode('z', 'b', 't', 1);
    static constexpr long kMsgDoubleClick = zuiMessageCode('z', 'b', 't', 2);
    static constexpr long kMsgFirstDown = zuiMessageCode('z', 'b', 't', 3);

    explicit ZUIButton(ZUIElement* parent);
    ~ZUIButton() override;

    static ZUIButton* isButton(ZUIElement* e);

    void copyFromTemplate(ZUIElement* t) override;
    void setState(ZUIElementState state) override;
    void setLayer(long layer) override;
    void setSize(float width, float height) override;
    bool onHit(float x, float y) override;
    bool handleEvent(ZEvent* event) override;
    void move() override;
    // The button draws nothing itself; what it shows comes from its children.
    void blit(float, ZMatrix*) override {}
    // Each hook runs the script function of the same name by default; overriding it replaces the
    // script call.
    virtual void onClick() { callScript("onClick"); }
    virtual void onDoubleClick() { callScript("onDoubleClick"); }
    virtual void onFirstDown() { callScript("onFirstDown"); }

    ZUIImage* getBackgroundImage() const { return m_background; }
    ZUIText* getCaptionText() const { return m_captionText; }
    ZUIImage* getCaptionImage() const { return m_captionImage; }
    // Releasing a capture does not restore the state's look; the child catches up at the next
    // setState or apply.
    void captureBackgroundImage(bool capture) { m_captureBackground = capture; }
    void captureCaptionImage(bool capture) { m_captureCaptionImage = capture; }
    void captureCaptionText(bool capture) { m_captureCaptionText = capture; }

    void setBackgroundGraphic(long state, ZGraphic* g, float x1, float y1, float x2, float y2,
                              const unsigned char* hitMask);
    void setBackgroundColor(long state, float r, float g, float b, float a);
    void setBackgroundLightness(long state, float lightness);
    void setBackgroundStretching(long state, bool stretchX, float left, float right, bool stretchY,
                                 float top, float bottom);
    void setBackgroundOffset(long state, float x, float y);
    void setBackgroundCenter(long state, float x, float y);
    void setBackgroundScale(long state, float scale);
    void setCaptionGraphic(long state, ZGraphic* g, float x1, float y1, float x2, float y2);
    void setCaptionGraphicColor(long state, float r, float g, float b, float a);
    void setCaptionGraphicLightness(long state, float lightness);
    void setCaptionOffset(long state, float x, float y);
    void setCaptionScale(long state, float scale);
    void setCaptionGraphicZAngle(float angle);

    void setText(const char* text);
    void setTextFont(ZTextFace* face, float height);
    void setTextFlow(long mode);
    void setTextKerning(float kerning);
    void setTextVertAlignMode(long mode);
    void setTextVertSpacing(float spacing);
    void setTextColor(float r, float g, float b, float a);
    void setTextOutlineThickness(float t);
    void setTextOutlineColor(float r, float g, float b, float a);

    bool isDown() const { return getState() == ZUIElementStateDown; }
    bool isClicked();
    void click();
    // Eased values that can lag behind the current state's target scale while move is still
    // approaching it.
    float getBackgroundScale() const { return m_backgroundScale; }
    float getCaptionScale() const { return m_captionScale; }

private:
    // Like ZUIBackgroundLook, but with no hit mask, stretching or centre; its offset and scale
    // apply to both the caption image and the caption text.
    struct CaptionLook {
        ZGraphic* graphic = nullptr;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        float color[4] = {1, 1, 1, 1};
        float lightness = 1;
        float offsetX = 0, offsetY = 0;
        float scale = 1;
    };

    bool isCurrent(long state) const { return state == getState(); }
    void applyBackground(long state);
    void applyCaptionImage(long state);
    void placeCaptionText(long state);
    // Moves value toward target by at most step and returns target once within reach.
    static float approach(float value, float target, float step);

    ZUIImage* m_background;
    ZUIText* m_captionText;
    ZUIImage* m_captionImage;
    bool m_captureBackground = false;
    bool m_captureCaptionImage = false;
    bool m_captureCaptionText = false;
    float m_backgroundScale = 1;
    float m_captionScale = 1;
    bool m_clicked = false;
    // Stay false until some colour or lightness setter runs; until then state changes leave the
    // children's colours alone.
    bool m_backgroundColorsSet = false;
    bool m_captionColorsSet = false;
    ZUIBackgroundLook m_backgroundLooks[kStates];
    CaptionLook m_captionLooks[kStates];
};
