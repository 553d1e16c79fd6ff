#pragma once

class ZGraphic;

// What a widget's background image shows in one element state; buttons and sliders keep one
// per state and hand the current one to their background image.
struct ZUIBackgroundLook {
    ZGraphic* graphic = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const unsigned char* hitMask = nullptr;
    float color[4] = {1, 1, 1, 1};
    float lightness = 1;
    bool stretchX = false;
    float left = 0, right = 0;
    bool stretchY = false;
    float top = 0, bottom = 0;
    float offsetX = 0, offsetY = 0;
    float centerX = 0, centerY = 0;
    float scale = 1;

    void setSource(ZGraphic* g, float sx1, float sy1, float sx2, float sy2,
                   const unsigned char* mask) {
        graphic = g;
        x1 = sx1;
        y1 = sy1;
        x2 = sx2;
        y2 = sy2;
        hitMask = mask;
    }
    void setColor(float r, float g, float b, float a) {
        color[0] = r;
        color[1] = g;
        color[2] = b;
        color[3] = a;
    }
    void setStretching(bool inX, float l, float r, bool inY, float t, float b) {
        stretchX = inX;
        left = l;
        right = r;
        stretchY = inY;
        top = t;
        bottom = b;
    }
};
