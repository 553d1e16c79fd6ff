#pragma once

// Writing files that must not be lost (settings, saved games).
class ZFileWriter {
public:
    // Writes the two pieces to path plus ".tmp", flushes them to the disk and moves the
    // temporary over path in one rename, so path always holds the old file or the whole new
    // one. Any failure removes the temporary and leaves the old file as it was; errno then holds
    // the system's reason.
    static bool writeFileReplacing(const char* path, const void* first, unsigned long firstLength,
                                   const void* second, unsigned long secondLength);
};
