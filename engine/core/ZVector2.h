#pragma once

// A 2D point or vector. Plain aggregate: ZVector2{x, y}; left uninitialised when default-made.
struct ZVector2 {
    float x;
    float y;
};

inline ZVector2 add(ZVector2 a, ZVector2 b) {
    return {a.x + b.x, a.y + b.y};
}

inline ZVector2 subtract(ZVector2 a, ZVector2 b) {
    return {a.x - b.x, a.y - b.y};
}

inline ZVector2 scale(ZVector2 a, float s) {
    return {a.x * s, a.y * s};
}
