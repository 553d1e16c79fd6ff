#pragma once

// The folder of the running program: the benchmarks that start other programs find them, and
// the data they need, beside themselves.
#include <unistd.h>

#include <climits>
#include <string>

inline std::string benchProgramFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string text(path);
    return text.substr(0, text.rfind('/'));
}
