#pragma once

#include <cstdarg>

// The process-wide log: every layer writes its lines here. Lines logged before the file opens
// are kept (up to 8 KiB) and written after its first line.
class ZLog {
public:
    static void enableLog(const char* path, const char* gameName, const char* gameVersion,
                          bool console);
    static void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vlogMessage(const char* format, va_list args);
    // While set, lines the calling thread logs are dropped: for work done ahead of time (reading
    // the start scene while the window opens) that the game does again, and reports, in turn.
    static void muteLogOnThisThread(bool muted);
    static bool isLogMutedOnThisThread();
    static void disableLog();
};
