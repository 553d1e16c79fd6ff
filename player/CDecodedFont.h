#pragma once

class ZText;

// A scene's font whose pages are decoded (on the loader thread) and wait for their upload on
// the main thread.
struct CDecodedFont {
    long brushIndex = -1;
    ZText* font = nullptr;
    char path[260] = {};  // its first page, the file named when it fails
    char tablePath[260] = {};
    bool decoded = false;
};
