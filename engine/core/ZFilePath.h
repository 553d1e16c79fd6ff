#pragma once

// The game folder and the paths made from it, for every layer. The OS layer finds the folder
// (ZMiscTools) and sets it here; until then it is empty.
class ZFilePath {
public:
    static const char* getGameFolder();
    static void setGameFolder(const char* folder);
    // Turns the other separators (':' and '\\') into '/'.
    static void cleanPath(char* path);
    // An absolute path as it is, else the path inside the game folder; cleaned.
    static char* makeFilePathInBuffer(const char* path, char* buffer, unsigned long size);
    // Joins a cache's folder prefix and a resource name (an absolute name stays as it is).
    static void composePath(const char* prefix, const char* name, char* out, unsigned long size);
};
