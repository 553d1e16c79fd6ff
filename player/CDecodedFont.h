#pragma once

#include <string>

class ZText;

// A scene's font whose pages are decoded (on the loader thread) and wait for their upload on
// the main thread.
struct CDecodedFont {
    long brushIndex = -1;
    ZText* font = nullptr;
    std::string path;  // its first page, the file named when it fails
    std::string tablePath;
    bool decoded = false;
};
