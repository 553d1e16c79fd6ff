#include "ZFilePath.h"

#include <cstring>

#include "ZLog.h"

namespace {

// Whole, as the system gave it: set before main and read by every thread after. Made on first
// use and never destroyed, as the OS tools set it from another unit's initialisation and read it
// in their clean-up at exit.
std::string& gameFolder() {
    static std::string* folder = new std::string();
    return *folder;
}

bool isCleaned(char c) {
    return c == ':' || c == '\\';
}

// A path made of a folder, a separator or none, and a name, each piece cleaned or kept; measured
// before it is written, so that a buffer too small is seen instead of filled with a cut path.
struct Joined {
    const char* folder = "";
    size_t folderLength = 0;
    bool cleanFolder = false;
    bool separator = false;
    const char* name = "";
    size_t nameLength = 0;
    bool cleanName = false;

    size_t length() const { return folderLength + (separator ? 1 : 0) + nameLength; }

    // Writes length() characters and the NUL.
    void writeTo(char* out) const {
        char* at = put(out, folder, folderLength, cleanFolder);
        if (separator) *at++ = '/';
        at = put(at, name, nameLength, cleanName);
        *at = '\0';
    }

    std::string text() const {
        std::string result(length(), '\0');
        writeTo(&result[0]);
        return result;
    }

    bool writeTo(char* out, unsigned long size) const {
        if (!out || size == 0) return false;
        if (length() >= size) {
            out[0] = '\0';
            return false;
        }
        writeTo(out);
        return true;
    }

private:
    static char* put(char* out, const char* text, size_t length, bool clean) {
        memcpy(out, text, length);
        if (clean)
            for (size_t i = 0; i < length; i++)
                if (isCleaned(out[i])) out[i] = '/';
        return out + length;
    }
};

// The name by the rules of the header, joined to the folder when it is relative. The folder is
// cleaned when it is data (clean); separated says whether an empty folder still takes a '/'.
Joined joinName(const char* folder, bool cleanFolder, bool separated, const char* name) {
    if (!name) name = "";
    Joined joined;
    bool oldStyle = isCleaned(*name);
    if (oldStyle) name++;
    joined.name = name;
    joined.nameLength = strlen(name);
    joined.cleanName = oldStyle || *name != '/';
    if (*name == '/') return joined;

    joined.folder = folder ? folder : "";
    joined.folderLength = strlen(joined.folder);
    joined.cleanFolder = cleanFolder;
    char last = joined.folderLength ? joined.folder[joined.folderLength - 1] : '\0';
    joined.separator =
        joined.folderLength ? last != '/' && !(cleanFolder && last == '\\') : separated;
    return joined;
}

Joined composed(const char* prefix, const char* name) {
    if (!prefix) prefix = "";
    return joinName(prefix, *prefix != '/', false, name);
}

void logRefused(const Joined& joined, unsigned long size) {
    ZLog::logMessage("Resource: the path %s does not fit in %lu characters, refused, ERROR",
                     joined.text().c_str(), size ? size - 1 : 0);
}

}  // namespace

const char* ZFilePath::getGameFolder() {
    return gameFolder().c_str();
}

void ZFilePath::setGameFolder(const char* folder) {
    gameFolder() = folder ? folder : "";
}

void ZFilePath::cleanPath(char* path) {
    if (!path) return;
    for (char* c = path; *c; c++)
        if (*c == ':' || *c == '\\') *c = '/';
}

std::string ZFilePath::makeFilePath(const char* path) {
    return joinName(gameFolder().c_str(), false, true, path).text();
}

char* ZFilePath::makeFilePathInBuffer(const char* path, char* buffer, unsigned long size) {
    if (!buffer || size == 0) return buffer;
    Joined joined = joinName(gameFolder().c_str(), false, true, path);
    if (!joined.writeTo(buffer, size)) logRefused(joined, size);
    return buffer;
}

std::string ZFilePath::composePath(const char* prefix, const char* name) {
    return composed(prefix, name).text();
}

void ZFilePath::composePath(const char* prefix, const char* name, char* out, unsigned long size) {
    if (!out || size == 0) return;
    Joined joined = composed(prefix, name);
    if (!joined.writeTo(out, size)) logRefused(joined, size);
}

std::string ZFilePath::diskPath(const char* name) {
    return composed("", name).text();
}
