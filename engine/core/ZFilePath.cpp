#include "ZFilePath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ZBoundedText.h"

namespace {

char g_szGamePath[260];

}  // namespace

const char* ZFilePath::getGameFolder() {
    return g_szGamePath;
}

void ZFilePath::setGameFolder(const char* folder) {
    ZBoundedText::copy(g_szGamePath, sizeof(g_szGamePath), folder ? folder : "");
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
        ZBoundedText::copy(buffer, size, path);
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
        ZBoundedText::append(out, size, prefix);
        size_t length = strlen(prefix);
        if (length > 0 && prefix[length - 1] != '/' && prefix[length - 1] != '\\')
            ZBoundedText::append(out, size, "/");
    }
    ZBoundedText::append(out, size, name);
    cleanPath(out);
}
