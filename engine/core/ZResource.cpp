#include "ZResource.h"

#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ZFilePath.h"
#include "ZList.h"
#include "ZLog.h"
#include "ZResourceArchive.h"
#include "ZResourceArchiveDirect.h"
#include "ZResourceArchiveManager.h"
#include "ZResourceArchiveManagerTar.h"
#include "ZResourceFile.h"

#include "ZResourceArchiveManagerZip.h"
#include "ZSetting.h"

namespace {

// The mounted archives in mount order. A published list is never changed: a mount or an unmount
// publishes a new one, so readers on any thread walk theirs without a lock held, and an archive
// goes with the last list or open file that holds it, on whichever thread lets go last.
struct ArchiveList {
    ArchiveList() = default;
    ArchiveList(const ArchiveList&) = default;
    // Head first, as they were mounted, whatever order the vector would choose.
    ~ArchiveList() {
        for (std::shared_ptr<ZResourceArchive>& archive : archives) archive.reset();
    }
    std::vector<std::shared_ptr<ZResourceArchive>> archives;
};

struct FileSystemState {
    // Guards only the pointer below: readers copy it side by side under the shared lock.
    std::shared_mutex published;
    std::shared_ptr<const ArchiveList> mounted = std::make_shared<const ArchiveList>();
    // One change at a time: the managers, the registered flag and the next list.
    std::mutex changing;
    ZList<ZResourceArchiveManager> managers;
    bool managersRegistered = false;
};

// Made on first use and never destroyed: the OS tools' instance cleans the file system up from
// its own static destructor, which may run after this unit's would.
FileSystemState& state() {
    static FileSystemState* made = new FileSystemState();
    return *made;
}

std::shared_ptr<const ArchiveList> mountedArchives() {
    FileSystemState& s = state();
    std::shared_lock<std::shared_mutex> reading(s.published);
    return s.mounted;
}

// The caller holds the changing lock. The list replaced goes after the lock is released, and
// only once no reader holds it any more.
void publish(std::shared_ptr<const ArchiveList> list) {
    FileSystemState& s = state();
    {
        std::unique_lock<std::shared_mutex> writing(s.published);
        s.mounted.swap(list);
    }
    list.reset();
}

ZResourceArchiveDirect* g_lpDirectArchive = nullptr;
std::atomic<bool> g_bLogOpens{false};

bool opensLogged() {
    return g_bLogOpens.load(std::memory_order_relaxed);
}

// The name of a path inside the archives: without the game folder and its separator, with '/'
// for every backslash. It is not cut: a name longer than an archive can hold must not find an
// entry by its first characters.
std::string makeArchivePath(const char* path) {
    const char* game = ZFilePath::getGameFolder();
    size_t gameLength = strlen(game);
    if (strncasecmp(path, game, gameLength) == 0) {
        path += gameLength;
        if (*path == '/' || *path == ':' || *path == '\\') path++;
    }
    std::string target(path);
    for (char& c : target)
        if (c == '\\') c = '/';
    return target;
}

// When opens are logged: how a path fared on the disk, e.g. "opened" or "failed to open".
void logDiskResult(const char* path, bool ok, const char* done, const char* action) {
    if (!opensLogged()) return;
    if (ok) {
        ZLog::logMessage("Resource: %s '%s' (filesystem)", done, path);
    } else {
        ZLog::logMessage("Resource: failed to %s '%s'", action, path);
    }
}

// The caller holds the changing lock.
void registerBuiltInManagers() {
    FileSystemState& s = state();
    if (s.managersRegistered) return;
    s.managers.addToTail(new ZResourceArchiveManagerZip());
    s.managers.addToTail(new ZResourceArchiveManagerTar());
    s.managersRegistered = true;
}

bool mountedFrom(const ZResourceArchive& archive, const char* name) {
    return !archive.name.empty() && strcasecmp(archive.name.c_str(), name) == 0;
}

}  // namespace

ZResource::ZResource() {}

ZResource::~ZResource() {
    close();
}

long ZResource::open(const char* path, ZResourceMode mode) {
    close();
    if (mode != ZResourceModeRead && mode != ZResourceModeWrite) return ZResourceErrorBadMode;
    if (!path) return ZResourceErrorOpen;

    if (mode == ZResourceModeRead) {
        std::shared_ptr<const ArchiveList> mounted = mountedArchives();
        if (!mounted->archives.empty()) {
            std::string archivePath = makeArchivePath(path);
            for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives) {
                m_file = archive->openFile(archivePath.c_str());
                if (m_file) {
                    m_archive = archive;
                    if (opensLogged()) ZLog::logMessage("Resource: opened '%s' (archive)", path);
                    return ZResourceOk;
                }
            }
        }
        m_file = g_lpDirectArchive ? g_lpDirectArchive->openFile(ZFilePath::diskPath(path).c_str())
                                   : nullptr;
        logDiskResult(path, m_file != nullptr, "opened", "open");
        return m_file ? ZResourceOk : ZResourceErrorOpen;
    }

    m_file = g_lpDirectArchive ? g_lpDirectArchive->createFile(ZFilePath::diskPath(path).c_str())
                               : nullptr;
    logDiskResult(path, m_file != nullptr, "created", "create");
    return m_file ? ZResourceOk : ZResourceErrorOpen;
}

void ZResource::close() {
    // The file first: it may use its archive until it is gone.
    delete m_file;
    m_file = nullptr;
    m_archive.reset();
}

long ZResource::seek(ZResourceWhence whence, int offset) {
    if (!m_file) return ZResourceErrorNoFile;
    long result = m_file->seek(whence, offset);
    if (result != ZResourceOk) m_error = true;
    return result;
}

long ZResource::tell(int& position) {
    if (!m_file) return ZResourceErrorNoFile;
    long result = m_file->tell(position);
    if (result != ZResourceOk) m_error = true;
    return result;
}

long ZResource::read(void* buffer, unsigned long count) {
    if (!m_file) return ZResourceErrorNoFile;
    long result = m_file->read(buffer, count);
    if (result != ZResourceOk) m_error = true;
    return result;
}

long ZResource::write(const void* buffer, unsigned long count) {
    if (!m_file) return ZResourceErrorNoFile;
    long result = m_file->write(buffer, count);
    if (result != ZResourceOk) m_error = true;
    return result;
}

unsigned long ZResource::readAndCount(void* buffer, unsigned long count) {
    if (!m_file) return ZResourceErrorNoFile;
    unsigned long done = m_file->readAndCount(buffer, count);
    if (done != count) m_error = true;
    return done;
}

unsigned long ZResource::writeAndCount(const void* buffer, unsigned long count) {
    if (!m_file) return ZResourceErrorNoFile;
    unsigned long done = m_file->writeAndCount(buffer, count);
    if (done != count) m_error = true;
    return done;
}

long ZResource::putChar(char c) {
    return write(&c, 1);
}

void ZResource::print(const char* format, ...) {
    if (!m_file || !format) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (text) {
            vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
            write(text, static_cast<unsigned long>(length));
            delete[] text;
        } else {
            m_error = true;
        }
    }
    va_end(args);
}

void ZResource::initialize() {
    if (!g_lpDirectArchive) g_lpDirectArchive = new ZResourceArchiveDirect();
}

void ZResource::cleanup() {
    ZSetting::saveSettings();
    ZSetting::freeSettings();
    FileSystemState& s = state();
    std::lock_guard<std::mutex> changing(s.changing);
    publish(std::make_shared<const ArchiveList>());
    for (ZResourceArchiveManager* manager : s.managers) {
        s.managers.remove(manager);
        delete manager;
    }
    delete g_lpDirectArchive;
    g_lpDirectArchive = nullptr;
    s.managersRegistered = false;
    g_bLogOpens = false;
}

void ZResource::logOpens(bool log) {
    g_bLogOpens = log;
}

void ZResource::addArchiveManager(ZResourceArchiveManager* manager) {
    if (!manager) return;
    FileSystemState& s = state();
    std::lock_guard<std::mutex> changing(s.changing);
    s.managers.addToHead(manager);
}

long ZResource::addArchive(const char* path, long flags, const char* password) {
    FileSystemState& s = state();
    std::lock_guard<std::mutex> changing(s.changing);
    registerBuiltInManagers();
    if (!path) return ZResourceErrorNoArchive;

    std::shared_ptr<const ArchiveList> mounted = mountedArchives();
    for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives)
        if (mountedFrom(*archive, path)) return ZResourceOk;

    for (ZResourceArchiveManager* manager : s.managers) {
        std::shared_ptr<ZResourceArchive> archive(manager->createArchive());
        if (!archive) continue;
        if (archive->openArchive(path, flags, password) == ZResourceOk) {
            archive->name = path;
            auto next = std::make_shared<ArchiveList>(*mounted);
            next->archives.push_back(std::move(archive));
            publish(std::move(next));
            return ZResourceOk;
        }
    }
    if (!(flags & 1)) ZLog::logMessage("Resource: missing archive '%s'", path);
    return ZResourceErrorNoArchive;
}

long ZResource::removeArchive(const char* path) {
    FileSystemState& s = state();
    std::lock_guard<std::mutex> changing(s.changing);
    if (!path) return ZResourceErrorNoArchive;

    std::shared_ptr<const ArchiveList> mounted = mountedArchives();
    auto next = std::make_shared<ArchiveList>();
    for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives)
        if (!mountedFrom(*archive, path)) next->archives.push_back(archive);
    if (next->archives.size() == mounted->archives.size()) {
        ZLog::logMessage("Resource: cannot remove archive '%s': it is not mounted, WARNING", path);
        return ZResourceErrorNoArchive;
    }
    mounted.reset();
    publish(std::move(next));
    return ZResourceOk;
}

bool ZResource::stat(const char* path, ZResourceStat* stat) {
    if (!path) return false;
    ZResourceStat scratch;
    if (!stat) stat = &scratch;

    std::shared_ptr<const ArchiveList> mounted = mountedArchives();
    if (!mounted->archives.empty()) {
        std::string archivePath = makeArchivePath(path);
        for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives)
            if (archive->statFile(archivePath.c_str(), stat)) return true;
    }
    return g_lpDirectArchive &&
           g_lpDirectArchive->statFile(ZFilePath::diskPath(path).c_str(), stat);
}

bool ZResource::loadResource(const char* path, unsigned char*& data, unsigned long& size) {
    if (!path) return false;
    std::shared_ptr<const ArchiveList> mounted = mountedArchives();
    if (!mounted->archives.empty()) {
        std::string archivePath = makeArchivePath(path);
        for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives) {
            if (archive->loadFile(archivePath.c_str(), data, size)) {
                if (opensLogged()) ZLog::logMessage("Resource: opened '%s' (archive)", path);
                return true;
            }
        }
    }
    bool loaded = g_lpDirectArchive &&
                  g_lpDirectArchive->loadFile(ZFilePath::diskPath(path).c_str(), data, size);
    logDiskResult(path, loaded, "opened", "open");
    return loaded;
}

void ZResource::enumerateFolderInArchives(const char* folder, ZResourceEnumCallback callback,
                                          void* user) {
    if (!callback) return;
    std::shared_ptr<const ArchiveList> mounted = mountedArchives();
    if (mounted->archives.empty()) return;
    std::string archivePath = makeArchivePath(folder ? folder : "");
    for (const std::shared_ptr<ZResourceArchive>& archive : mounted->archives)
        if (!archive->enumerateFolder(archivePath.c_str(), callback, user)) return;
}
