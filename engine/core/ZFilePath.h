#pragma once

#include <string>

// The game folder and the paths made from it, for every layer. The OS layer finds the folder
// (ZMiscTools) and sets it here; until then it is empty.
//
// Two kinds of path meet here. The game's data names ("data\\scenes\\a.ini") come from tools
// that took ':' and '\\' for separators too, so they are cleaned. Paths the system gives (the
// game folder, a state folder, files found on disk) are used whole and as they are: a ':' or a
// '\\' in them is a character of a name.
//
// A name is taken by these rules: a leading ':' or '\\' marks an old-style data name, which
// loses it and is cleaned ("\\/tmp\\x" is "/tmp/x"); any other name starting with '/' is an
// absolute path, used exactly as given; any other name is a relative data name, cleaned and
// joined to its folder.
class ZFilePath {
public:
    static const char* getGameFolder();
    static void setGameFolder(const char* folder);
    // Turns the other separators (':' and '\\') into '/'; for the game's data names only.
    static void cleanPath(char* path);
    // The path of a name in the game folder (the folder as it is, "/", the cleaned name).
    static std::string makeFilePath(const char* path);
    // makeFilePath into the buffer; the empty text, with a log line, when it does not fit: a
    // cut path would name another file.
    static char* makeFilePathInBuffer(const char* path, char* buffer, unsigned long size);
    // Joins a cache's folder prefix and a resource name. An absolute prefix is kept as it is, a
    // relative one is data and cleaned; an empty one adds no separator.
    static std::string composePath(const char* prefix, const char* name);
    // composePath into out; the empty text, with a log line, when it does not fit.
    static void composePath(const char* prefix, const char* name, char* out, unsigned long size);
    // The name as the disk takes it, by the rules above with no folder: a data name cleaned
    // (relative to the working folder), an absolute path whole.
    static std::string diskPath(const char* name);
};
