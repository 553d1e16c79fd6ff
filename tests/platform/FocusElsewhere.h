#pragma once

#include <SDL.h>

#include <chrono>

#include "ZWindowGL.h"

// Gives the focus to another window of the display and pumps the game window's events as they
// come, until the game has heard that it lost the focus. False when it still has the focus after a
// time far beyond what a display takes: that display gives the focus to no other window.
inline bool moveFocusTo(SDL_Window* other, ZWindowGL* window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    SDL_RaiseWindow(other);
    SDL_SetWindowInputFocus(other);
    window->processEvents();
    while (window->hasFocus()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        // Waits for the next event without taking it: the window's own pump handles it.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(left))) window->processEvents();
    }
    return true;
}
