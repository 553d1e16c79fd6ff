#include "ZResourceArchiveDirect.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "ZResourceFileDirect.h"

namespace {

// The most one whole-file load may ask for: the machine's memory. A folder, a device or a
// damaged file system can report sizes far beyond it, and asking for those would only fail.
uint64_t loadLimit() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT32_MAX;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Whether a failed lookup may have failed on the letter case of a component.
bool mayDifferInCase(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Names equal but for the case of ASCII letters, whatever the locale.
bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// The folder's entry that matches name without case, the first in byte order; empty for none.
std::string matchInFolder(const std::string& folder, const std::string& name) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return std::string();
    std::string best;
    while (const dirent* entry = readdir(listing)) {
        if (!equalIgnoringCase(entry->d_name, name.c_str())) continue;
        if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    closedir(listing);
    return best;
}

// fopen for reading, by the name as written or else by the one found without case.
FILE* openForReading(const char* path) {
    if (!path) return nullptr;
    FILE* stream = fopen(path, "rbe");
    std::string found;
    if (!stream && mayDifferInCase(errno) &&
        ZResourceArchiveDirect::findIgnoringCase(path, found) && found != path)
        stream = fopen(found.c_str(), "rbe");
    return stream;
}

}  // namespace

long ZResourceArchiveDirect::openArchive(const char*, long, const char*) {
    return ZResourceErrorNoFile;
}

bool ZResourceArchiveDirect::enumerateFolder(const char*, ZResourceEnumCallback, void*) {
    return true;
}

bool ZResourceArchiveDirect::findIgnoringCase(const char* path, std::string& found) {
    if (!path) return false;
    std::string result;
    const char* component = path;
    for (;;) {
        const char* end = strchr(component, '/');
        if (!end) end = component + strlen(component);
        std::string name(component, end);
        struct stat info;
        // Empty components (the root, doubled slashes), "." and ".." are not names to match.
        if (name.empty() || name == "." || name == ".." ||
            lstat((result + name).c_str(), &info) == 0) {
            result += name;
        } else {
            std::string match = matchInFolder(result, name);
            if (match.empty()) return false;
            result += match;
        }
        if (!*end) break;
        result += '/';
        component = end + 1;
    }
    found = result;
    return true;
}

bool ZResourceArchiveDirect::statFile(const char* path, ZResourceStat* stat) {
    struct stat info;
    if (!path || !stat) return false;
    if (::stat(path, &info) != 0) {
        std::string found;
        if (!mayDifferInCase(errno) || !findIgnoringCase(path, found) || found == path ||
            ::stat(found.c_str(), &info) != 0)
            return false;
    }
    stat->isFolder = S_ISDIR(info.st_mode);
    stat->isArchived = false;
    stat->modificationTime = static_cast<int64_t>(info.st_mtime);
    stat->size = static_cast<int64_t>(info.st_size);
    return true;
}

ZResourceFile* ZResourceArchiveDirect::openFile(const char* path) {
    FILE* stream = openForReading(path);
    return stream ? new ZResourceFileDirect(stream) : nullptr;
}

ZResourceFile* ZResourceArchiveDirect::createFile(const char* path) {
    FILE* stream = path ? fopen(path, "wbe") : nullptr;
    return stream ? new ZResourceFileDirect(stream) : nullptr;
}

bool ZResourceArchiveDirect::loadFile(const char* path, unsigned char*& data, unsigned long& size) {
    FILE* stream = openForReading(path);
    if (!stream) return false;

    long length = -1;
    if (fseek(stream, 0, SEEK_END) == 0) length = ftell(stream);
    bool loaded = false;
    if (length >= 0 && static_cast<uint64_t>(length) <= loadLimit() &&
        fseek(stream, 0, SEEK_SET) == 0) {
        unsigned long wanted = static_cast<unsigned long>(length);
        unsigned char* buffer = new (std::nothrow) unsigned char[wanted];
        if (buffer && fread(buffer, 1, wanted, stream) == wanted) {
            data = buffer;
            size = wanted;
            loaded = true;
        } else {
            delete[] buffer;
        }
    }
    fclose(stream);
    return loaded;
}
