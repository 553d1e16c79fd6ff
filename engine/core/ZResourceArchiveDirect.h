#pragma once

#include <string>

#include "ZResourceArchive.h"

// The disk, reached as an archive of its own: the virtual file system's fall-back and the only
// place it writes. It is never mounted.
//
// The game's data names its files in any letter case, as archives accept them. Reading (open,
// stat, whole-file load) therefore falls back, when a path is not found as written, to the entry
// that each of its components names without regard to case. Creating a file keeps the name
// exactly as asked.
class ZResourceArchiveDirect : public ZResourceArchive {
public:
    long openArchive(const char* path, long flags, const char* password) override;
    bool enumerateFolder(const char* folder, ZResourceEnumCallback callback, void* user) override;
    bool statFile(const char* path, ZResourceStat* stat) override;
    ZResourceFile* openFile(const char* path) override;
    ZResourceFile* createFile(const char* path) override;
    bool loadFile(const char* path, unsigned char*& data, unsigned long& size) override;

    // The disk path that path names when letter case is ignored, walked one component at a
    // time from its root (or the working folder): a component that exists as written is kept,
    // else the folder's entry that matches it without case (ASCII letters), the first in byte
    // order when several do. A chosen folder is never given up for another one. False when a
    // component matches nothing.
    static bool findIgnoringCase(const char* path, std::string& found);
};
