/*
 * Declares the slider element, its message codes and repeat timings, and the per-state look arrays
 * indexed by element state.
 */
#pragma once

#include "ZUIBackgroundLook.h"
#include "ZUIElement.h"

class ZUIButton;
class ZUIImage;

enum ZUISliderType : int32_t {
    ZUISliderHorizontal = 0,
    ZUISliderVertical = 1,
};

// A slider or scroll bar: a background image and a thumb button dragged along it, or paged
// step by step with auto-repeat in scroll-bar mode. The value runs from 0 to 1.
class ZUISlider : public ZUIElement {
public:
    // The size of both look arrays; a state index must lie in 0..kStates-1.
    static constexpr long kStates = 5;
    static constexpr long kMsgValueChanged = zuiMessageCode('z', 's', 'l', 1);
    static constexpr long kMsgDown = zuiMessageCode('z', 's', 'l', 2);
    // Both timings are counted down by the window's frame time: the wait before the first repeat,
    // then the wait between repeats.
    static constexpr double kRepeatDelay = 500;
    static constexpr double kRepeatInterval = 125;

    explicit ZUISlider(ZUIElement* parent);
    ~ZUISlider() override;

    static ZUISlider* isSlider(ZUIElement* e);

    void copyFromTemplate(ZUIElement* t) override;
    void setState(ZUIElementState state) override;
    void setLayer(long layer) override;
    void setSize(float width, float height) override;
    bool handleEvent(ZEvent* event) override;
    void handleMouseCaptureLoss() override;
    void move() override;
    void blit(float, ZMatrix*) override {}
    // Both hooks run the script of the same name and may destroy the element.
    virtual void onValueChanged() { callScript("onValueChanged"); }
    virtual void onFirstDown() { callScript("onFirstDown"); }

    void setSliderType(long type);
    long getSliderType() const { return m_type; }
    void setActiveRect(bool enable, float x1, float y1, float x2, float y2);
    void setValue(float value);
    float getValue() const { return m_value; }
    void setScrollbar(float ratio);
    float getScrollbar() const { return m_ratio; }
    void setBackgroundGraphic(long state, ZGraphic* g, float x1, float y1, float x2, float y2);
    void setBackgroundColor(long state, float r, float g, float b, float a);
    void setBackgroundLightness(long state, float lightness);
    void setBackgroundStretching(long state, bool stretchX, float left, float right, bool stretchY,
                                 float top, float bottom);
    void setBackgroundOffset(long state, float x, float y);
    void setButtonGraphic(long state, ZGraphic* g, float x1, float y1, float x2, float y2);
    void setButtonColor(long state, float r, float g, float b, float a);
    void setButtonLightness(long state, float lightness);
    void setButtonStretching(long state, bool stretchX, float left, float right, bool stretchY,
                             float top, float bottom);
    // Sizes the thumb from the widest look, stretched by the scroll-bar ratio where that state's
    // look allows, and then re-places it.
    void updateButtonSize(long state);
    ZUIButton* getSliderButton() const { return m_thumb; }
    ZUIImage* getBackgroundImage() const { return m_background; }
    float getButtonWidth() const;
    float getButtonHeight() const;
    // The track in the element's own coordinates, within which the thumb slides and presses count.
    void getRcDraw(float& x1, float& y1, float& x2, float& y2) const;
    bool hasValueChanged();
    bool isFirstDown();

private:
    // The thumb's source size and stretch flags for one state, kept for sizing.
    struct ThumbLook {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool stretchX = false, stretchY = false;
    };

    bool vertical() const { return m_type == ZUISliderVertical; }
    void placeThumb();
    void applyBackground(long state);
    // The value of a drag to the point; the track less the thumb may be empty.
    float dragValue(float px, float py) const;
    void page(float px, float py);
    bool beyondThumb(float px, float py) const;

    ZUIImage* m_background;
    ZUIButton* m_thumb;
    long m_type = 0;
    float m_value = 0;
    bool m_valueChanged = false;
    bool m_firstDown = false;
    bool m_overThumb = false;
    bool m_dragging = false;
    // +1 forward, -1 back, 0 when no page repeat is active.
    long m_repeatDirection = 0;
    // Time until the next page repeat; 0 or less means no repeat is armed.
    double m_repeatCountdown = 0;
    bool m_activeRect = false;
    float m_ax1 = 0, m_ay1 = 0, m_ax2 = 0, m_ay2 = 0;
    // The thumb's share of the track in 0..1; any non-zero value turns on scroll-bar paging.
    float m_ratio = 0;
    // Set by the first background colour or lightness call; only then are colours applied.
    bool m_backgroundColorsSet = false;
    ZUIBackgroundLook m_backgroundLooks[kStates];
    ThumbLook m_thumbLooks[kStates];
};
