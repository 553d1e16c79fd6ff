#pragma once

struct SDL_Window;

// The engine's drawing surface inside a window that another program made (an X11 window given
// by its id): a child window over the host's area, in a visual OpenGL draws to, that SDL draws
// into and reads the pointer and keys from.
class ZHostWindow {
public:
    ~ZHostWindow();
    // The child inside the host, with the depth and stencil bits the game draws with; null when
    // the host cannot be used (logged).
    static ZHostWindow* create(void* host, int depthBits, int stencilBits);

    SDL_Window* getWindow() const { return m_window; }
    // The child takes the host's size again, as the host's window changed; false when the host
    // has gone.
    bool fitHost();
    // SDL places a window it did not make by its parent's corner, and a child hears nothing when
    // the host moves on the screen: when the child's place on the screen changed, SDL is told,
    // as a window manager tells a moved window, so the pointer reads right.
    void trackPosition();

private:
    ZHostWindow() = default;

    // Display* and Window of the engine's own connection, kept out of this header.
    void* m_display = nullptr;
    unsigned long m_host = 0;
    unsigned long m_child = 0;
    SDL_Window* m_window = nullptr;
    int m_screenX = 0;
    int m_screenY = 0;
    bool m_placed = false;
};
