#include "ZResourceArchive.h"

#include <strings.h>

#include <cstring>

#include "ZLog.h"
#include "ZResource.h"

long ZResourceArchive::addArchive(const char* path, long flags, const char* password) {
    return ZResource::addArchive(path, flags, password);
}

bool ZResourceArchive::enumerateEntry(const char* archive, const char* folder, const char* entry,
                                      bool isFolder, ZResourceEnumCallback callback, void* user) {
    if (!entry || !callback) return true;
    if (!folder) folder = "";

    // A plain prefix: "data" also matches "database.txt".
    size_t prefix = strlen(folder);
    if (strncasecmp(entry, folder, prefix) != 0) return true;
    const char* rest = entry + prefix;
    while (*rest == '/') rest++;
    if (!*rest) return true;

    // Direct children only: a '/' is allowed only as the last character (a child folder).
    const char* slash = strchr(rest, '/');
    if (slash && slash[1]) return true;

    // Measured one past what fits with its separator: a longer name is left out anyway.
    char name[260];
    size_t length = strnlen(rest, sizeof(name) + 1);
    if (length <= sizeof(name) && (rest[length - 1] == '/' || rest[length - 1] == '\\')) length--;
    if (length >= sizeof(name)) {
        ZLog::logMessage(
            "Resource: '%s' in archive '%s' is not listed: its name in the folder is longer than "
            "%d characters, WARNING",
            entry, archive ? archive : "", static_cast<int>(sizeof(name) - 1));
        return true;
    }
    memcpy(name, rest, length);
    name[length] = '\0';
    return callback(name, isFolder, user);
}
