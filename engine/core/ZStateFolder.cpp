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
    int folder = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folder < 0) {
        reason = path ? strerror(errno) : "no path";
        return eNotTaken;
    }
    if (flock(folder, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(folder);
        if (error == EWOULDBLOCK) {
            reason = "another copy of the game is using it";
            return eTakenByOther;
        }
        reason = strerror(error);
        return eNotTaken;
    }
    m_lock = folder;
    return eTaken;
}

void ZStateFolder::release() {
    if (m_lock < 0) return;
    close(m_lock);  // closing the only descriptor drops the lock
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
