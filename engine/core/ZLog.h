#pragma once

#include <cstdarg>
#include <string>

// The process-wide log: every layer writes its lines here. Lines logged before the file opens
// are kept (up to 8 KiB) and written after its first line.
class ZLog {
public:
    // Opens the log at path, replacing the one an earlier run left only once the new one's first
    // lines are on the disk: a full disk keeps the old log whole. A log that cannot be made is
    // said on standard error with the system's reason, together with the lines kept so far.
    static void enableLog(const char* path, const char* gameName, const char* gameVersion,
                          bool console);
    static void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vlogMessage(const char* format, va_list args);
    // While set, lines the calling thread logs are dropped: for work done ahead of time that the
    // game does again, and reports, in turn. It wins over a capture.
    static void muteLogOnThisThread(bool muted);
    static bool isLogMutedOnThisThread();
    // While a buffer is given, lines the calling thread logs are appended to it, whole and
    // stamped as the log would write them, instead of being written: for work done ahead of time
    // whose report belongs to the moment its result is used. The caller owns the buffer (threads
    // working for it may append to it too) and either writes it with writeCapturedLines or drops
    // it. Null ends the capture.
    static void captureLogOnThisThread(std::string* buffer);
    static std::string* getLogCaptureOnThisThread();
    // Writes captured lines, in their order, where logged lines go now, and empties the buffer.
    static void writeCapturedLines(std::string& buffer);
    static void disableLog();
    // Writes to standard error the kept lines it has not shown yet: for a process that ends
    // before any log file could hold them.
    static void showKeptLines();
};
