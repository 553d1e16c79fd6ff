/*
 * Replaces a file so that a crash leaves either the old contents or the whole new ones. The two
 * pieces go to a sibling temporary, which is flushed and synced, renamed over the target, and then
 * the containing folder is synced so the rename itself lasts.
 */
#include "ZFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

bool ZFileWriter::writeFileReplacing(const char* path, const void* first, unsigned long firstLength,
                                     const void* second, unsigned long secondLength) {
    if (!path || !*path) return false;
    std::string temporary = std::string(path) + ".tmp";
    // The 'e' in the mode asks glibc for close-on-exec, so a child process never inherits the
    // temporary.
    FILE* file = fopen(temporary.c_str(), "wbe");
    if (!file) return false;
    bool ok = !firstLength || fwrite(first, 1, firstLength, file) == firstLength;
    if (ok && secondLength) ok = fwrite(second, 1, secondLength, file) == secondLength;
    ok = ok && fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose runs even after an earlier failure, so the stream is always released.
    ok = (fclose(file) == 0) && ok;
    ok = ok && rename(temporary.c_str(), path) == 0;
    if (!ok) {
        // remove may overwrite errno, so the write's reason is saved and restored for the caller.
        int error = errno;
        remove(temporary.c_str());
        errno = error;
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    std::string folder(path);
    size_t slash = folder.find_last_of('/');
    // "/a/b" gives "/a", "/x" gives slash 0 and so "/", and a bare "name" gives ".".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash ? slash : 1);
    int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}
