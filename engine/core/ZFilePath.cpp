#include "ZFilePath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

char g_szGamePath[260];

// Bounded copy that always terminates (size >= 1).
void copyText(char* target, size_t size, const char* text) {
    size_t length = strnlen(text, size - 1);
    memcpy(target, text, length);
    target[length] = '\0';
}

void appendBounded(char* buffer, size_t size, const char* text) {
    size_t used = strlen(buffer);
    if (used + 1 >= size) return;
    size_t length = std::min(strlen(text), size - 1 - used);
    memcpy(buffer + used, text, length);
    buffer[used + length] = 0;
}

}  // namespace

const char* ZFilePath::getGameFolder() {
    return g_szGamePath;
}

void ZFilePath::setGameFolder(const char* folder) {
    copyText(g_szGamePath, sizeof(g_szGamePath), folder ? folder : "");
}

void ZFilePath::cleanPath(char* path) {
    if (!path) return;
    for (char* c = path; *c; c++)
        if (*c == ':' || *c == '\\') *c = '/';
}

char* ZFilePath::makeFilePathInBuffer(const char* path, char* buffer, unsigned long size) {
    if (!buffer || size == 0) return buffer;
    if (!path) path = "";
    if (*path == ':' || *path == '\\') path++;

    if (*path == '/') {
        copyText(buffer, size, path);
    } else if (size >= 2) {
        // One byte less than the absolute case: the joined form keeps room for the separator.
        snprintf(buffer, size - 1, "%s/%s", g_szGamePath, path);
    } else {
        buffer[0] = '\0';
    }
    cleanPath(buffer);
    return buffer;
}

void ZFilePath::composePath(const char* prefix, const char* name, char* out, unsigned long size) {
    if (size == 0) return;
    if (*name == ':' || *name == '\\') name++;
    out[0] = 0;
    if (*name != '/') {
        appendBounded(out, size, prefix);
        size_t length = strlen(prefix);
        if (length > 0 && prefix[length - 1] != '/' && prefix[length - 1] != '\\')
            appendBounded(out, size, "/");
    }
    appendBounded(out, size, name);
    cleanPath(out);
}
