#include "ZStateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

const char ZStateFolder::kLockName[] = ".lock";

ZStateFolder::~ZStateFolder() {
    release();
}

bool ZStateFolder::make(const char* path, std::string& reason) {
    reason.clear();
    const std::string whole = path ? path : "";
    if (whole.empty()) {
        reason = "no path";
        return false;
    }
    // One level at a time: a fresh account may not have its data folder yet. The first level
    // that cannot be made is the one the reason names.
    std::string failed;
    int error = 0;
    for (size_t at = whole.find('/', 1);; at = whole.find('/', at + 1)) {
        std::string partial = whole.substr(0, at);
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST && !error) {
            error = errno;
            failed = partial;
        }
        if (at == std::string::npos) break;
    }
    if (isFolder(whole)) return true;
    if (!error) {
        error = ENOTDIR;
        failed = whole;
    }
    reason = failed == whole ? strerror(error) : failed + ": " + strerror(error);
    return false;
}

ZStateFolder::TakeResult ZStateFolder::take(const char* path, std::string& reason) {
    release();
    reason.clear();
    // A file open for writing: a network file system takes flock as a byte-range lock, which an
    // exclusive hold needs write access for. Opening it writes nothing into a folder another copy
    // owns.
    int lock = -1;
    if (path) {
        const std::string file = std::string(path) + "/" + kLockName;
        lock = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    }
    if (lock < 0) {
        reason = path ? strerror(errno) : "no path";
        return eNotTaken;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(lock);
        if (error == EWOULDBLOCK) {
            reason = "another copy of the game is using it";
            return eTakenByOther;
        }
        reason = strerror(error);
        return eNotTaken;
    }
    m_lock = lock;
    return eTaken;
}

void ZStateFolder::release() {
    if (m_lock < 0) return;
    // Unlocked first: a process forked meanwhile (a message box's) shares the descriptor, and
    // closing ours alone would leave the lock to it.
    flock(m_lock, LOCK_UN);
    close(m_lock);
    m_lock = -1;
}

bool ZStateFolder::exists(const char* path) {
    struct stat info;
    return path && (lstat(path, &info) == 0 || (errno != ENOENT && errno != ENOTDIR));
}

std::string ZStateFolder::whyUnreadable(const char* path) {
    int file = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (file < 0) return path ? strerror(errno) : "no path";
    std::string reason;
    char chunk[4096];
    for (;;) {
        ssize_t got = read(file, chunk, sizeof(chunk));
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reason = strerror(errno);
        break;
    }
    close(file);
    return reason;
}

bool ZStateFolder::keepAside(const char* path, std::string& keptAs, std::string& reason) {
    reason.clear();
    keptAs = std::string(path ? path : "") + ".bad";
    if (!path || rename(path, keptAs.c_str()) != 0) {
        reason = path ? strerror(errno) : "no path";
        return false;
    }
    return true;
}
