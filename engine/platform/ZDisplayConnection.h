#pragma once

// The game's connection to its display: made only to a display with a screen, and what the
// process does when its connection to the X display is lost (the server ended, as at
// the end of a desktop session): the game cannot go on, and the X library's own way out, exit(),
// runs the exit handlers, whose SDL_Quit calls the dead connection again and can spin for good.
// A lost connection instead logs why, runs the save hook, closes the log and ends the process at
// once with a failure status; nothing calls the X library or SDL's video after that.
class ZDisplayConnection {
public:
    // Starts SDL's video on a display with a screen. Where no X server answers at DISPLAY and no
    // Wayland compositor either, SDL falls back on a driver of its own whose windows never get the
    // focus, and the game would wait for it for good: the video then stays off and false comes
    // back, the reason logged (naming DISPLAY with its value, or that it is unset), a reason once
    // however often it is asked. A driver chosen through SDL_VIDEODRIVER is the user's and is
    // kept. True when the video runs already.
    static bool startVideo();
    // Takes over the X library's handling of a lost connection, for every connection of the
    // process. Called once SDL's video is up, so that no handler SDL installs replaces it. Only
    // the process that called it takes the path above: a child forked from it (a message box's)
    // that loses its connection ends at once with a failure status, saying and saving nothing.
    static void watch();
    // Run on the lost-display path before the process ends: writes what the game's normal end
    // would have saved. It runs on the thread that found the loss (the main thread, the only one
    // that talks to the display) and must not need the display. Null for none.
    static void setSaveHook(void (*hook)());
};
