#pragma once

// What the process does when its connection to the X display is lost (the server ended, as at
// the end of a desktop session): the game cannot go on, and the X library's own way out, exit(),
// runs the exit handlers, whose SDL_Quit calls the dead connection again and can spin for good.
// A lost connection instead logs why, runs the save hook, closes the log and ends the process at
// once with a failure status; nothing calls the X library or SDL's video after that.
class ZDisplayConnection {
public:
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
