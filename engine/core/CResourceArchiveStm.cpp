/*
 * Mounts one tile file as a read-only archive whose member names are the tile folder prefix plus
 * "<n>.jpg". openArchive reads the offset and size table through CTileFileHeader and derives the
 * prefix from the path. statFile, openFile and loadFile each turn a name into a tile index with
 * tileForName, then look up that tile's offset and size. Every tile is read from the one open
 * handle, so loadFile seeks and reads under the process-wide lock.
 */
#include "CResourceArchiveStm.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "CResourceFileStm.h"
#include "CTileFileHeader.h"
#include "ZFilePath.h"
#include "ZResource.h"
#include "ZSysLock.h"

namespace {

// Matched without case in tileForName. enumerateFolder writes the same suffix literally.
const char kTileSuffix[] = ".jpg";

}  // namespace

CResourceArchiveStm::~CResourceArchiveStm() {
    release();
}

ZSysLock& CResourceArchiveStm::readLock() {
    // Never destroyed: a tile read may still be under way on a loader thread at exit.
    static ZSysLock* lock = new ZSysLock();
    return *lock;
}

// Returns to the unmounted state. With an empty prefix tileForName rejects every name, and with a
// null file openFile and loadFile fail.
void CResourceArchiveStm::release() {
    delete m_file;
    m_file = nullptr;
    m_prefix.clear();
    m_count = 0;
    m_offsets.clear();
    m_sizes.clear();
}

// Tiles are looked up under the names the archives see: the game folder goes and backslashes
// turn as they do there.
std::string CResourceArchiveStm::makeTilePrefix(const char* path) {
    // A null path gives an empty prefix, which matches no name.
    if (!path) return std::string();
    std::string game = ZFilePath::makeFilePath("");
    // The game folder is removed only when it starts the path, compared without case. For example,
    // with game "/g/" and path "/g/maps\a.stm" the prefix becomes "maps/a.stm_tile/".
    if (!game.empty() && strncasecmp(path, game.c_str(), game.size()) == 0) path += game.size();
    std::string prefix = std::string(path) + "_tile/";
    for (char& c : prefix)
        if (c == '\\') c = '/';
    return prefix;
}

// The flags and password are ignored. Releasing first means a failed open leaves no earlier
// archive mounted.
long CResourceArchiveStm::openArchive(const char* path, long, const char*) {
    release();
    if (!path) return ZResourceErrorOpen;
    m_file = new ZResource();
    if (m_file->open(path, ZResourceModeRead) != ZResourceOk) {
        release();
        return ZResourceErrorOpen;
    }
    CTileFileHeader header;
    // A file that opens but has a bad header is reported as no archive rather than as an open
    // error.
    if (!header.read(*m_file, path)) {
        release();
        return ZResourceErrorNoArchive;
    }
    m_count = header.count;
    m_offsets = std::move(header.offsets);
    m_sizes = std::move(header.sizes);
    m_prefix = makeTilePrefix(path);
    return ZResourceOk;
}

int64_t CResourceArchiveStm::tileForName(const char* name) const {
    if (!name || m_prefix.size() == 0 || strncasecmp(name, m_prefix.c_str(), m_prefix.size()) != 0)
        return -1;
    const char* digits = name + m_prefix.size();
    int64_t n = 0;
    const char* c = digits;
    // The number is checked against the tile count at every digit, which also stops long digit
    // runs from overflowing. With 12 tiles, "…/7.jpg" gives 7; "…/12.jpg" reaches 12 and gives -1.
    // Leading zeros are accepted: "007.jpg" gives 7.
    for (; *c >= '0' && *c <= '9'; c++) {
        n = n * 10 + (*c - '0');
        if (n >= m_count) return -1;
    }
    // Rejects names with no digits, such as "…/.jpg", and other suffixes, such as "…/7.png".
    if (c == digits || strcasecmp(c, kTileSuffix) != 0) return -1;
    return n;
}

bool CResourceArchiveStm::enumerateFolder(const char* folder, ZResourceEnumCallback callback,
                                          void* user) {
    // The result is false only when the callback returns false, which also ends the listing at
    // once.
    if (!folder || !callback || m_count < 1) return true;
    // The folder may be named with or without its final '/'.
    size_t length = strlen(folder);
    // With prefix "maps/a.stm_tile/", both "maps/a.stm_tile/" and "maps/a.stm_tile" match. The
    // second test compares only the characters given, leaving out the slash.
    bool same =
        (length == m_prefix.size() && strncasecmp(folder, m_prefix.c_str(), length) == 0) ||
        (length + 1 == m_prefix.size() && strncasecmp(folder, m_prefix.c_str(), length) == 0);
    if (!same) return true;
    // Large enough for any 64-bit decimal number plus ".jpg".
    char name[32];
    for (int64_t n = 0; n < m_count; n++) {
        snprintf(name, sizeof(name), "%lld.jpg", static_cast<long long>(n));
        if (!callback(name, false, user)) return false;
    }
    return true;
}

bool CResourceArchiveStm::statFile(const char* path, ZResourceStat* stat) {
    int64_t n = tileForName(path);
    if (n < 0) return false;
    if (stat) {
        stat->isFolder = false;
        stat->isArchived = true;
        stat->modificationTime = 0;
        stat->size = m_sizes[static_cast<size_t>(n)];
    }
    return true;
}

ZResourceFile* CResourceArchiveStm::openFile(const char* path) {
    int64_t n = tileForName(path);
    if (n < 0 || !m_file) return nullptr;
    // The file object reads through the archive's shared handle within the tile's offset and size.
    // Allocation failure gives null.
    return new (std::nothrow) CResourceFileStm(m_file, m_offsets[static_cast<size_t>(n)],
                                               m_sizes[static_cast<size_t>(n)]);
}

bool CResourceArchiveStm::loadFile(const char* path, unsigned char*& data, unsigned long& size) {
    int64_t n = tileForName(path);
    if (n < 0 || !m_file) return false;
    uint32_t tileSize = m_sizes[static_cast<size_t>(n)];
    // A zero-size tile still gets a one-byte buffer, so a non-null pointer comes back together
    // with size 0.
    unsigned char* buffer = new (std::nothrow) unsigned char[tileSize > 0 ? tileSize : 1];
    if (!buffer) return false;
    ZSysLock& lock = readLock();
    // The seek and the read must stay together, because every tile archive shares the handle's
    // position.
    lock.acquire();
    bool ok = m_file->seek(ZResourceWhenceSet,
                           static_cast<int>(m_offsets[static_cast<size_t>(n)])) == ZResourceOk &&
              m_file->readAndCount(buffer, tileSize) == tileSize;
    lock.release();
    if (!ok) {
        delete[] buffer;
        return false;
    }
    // The caller owns the buffer and frees it with delete[].
    data = buffer;
    size = tileSize;
    return true;
}
