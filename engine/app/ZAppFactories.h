#pragma once

// Registers the concrete objects of the layers above with the layers below, before main: the
// OpenGL renderer's factories and window renderer with ZCore, the background music and the
// font faces' clean-up with ZMiscTools. Every program that links the engine runs it.
class ZAppFactories {
public:
    static void registerAll();
};
