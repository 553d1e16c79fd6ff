#include "ZLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

const size_t kMessageSize = 1023;
const size_t kLineSize = 1035;
const size_t kPreOpenSize = 8192;

// One lock serialises every line, so lines from loader threads never interleave.
std::mutex g_logMutex;
thread_local bool t_logMuted = false;
FILE* g_logFile = nullptr;
bool g_logConsole = false;
bool g_logExitRegistered = false;
char g_preOpenBuffer[kPreOpenSize];
size_t g_preOpenCount = 0;

// Called with the log lock held.
void writeLogLine(const char* format, va_list args) {
    char message[kMessageSize];
    vsnprintf(message, sizeof(message), format, args);

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char line[kLineSize];
    snprintf(line, sizeof(line), "%02d:%02d:%02d: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
             message);

    if (g_logFile) {
        fputs(line, g_logFile);
        fflush(g_logFile);
    } else {
        size_t length = strlen(line);
        size_t room = kPreOpenSize - g_preOpenCount;
        if (length > room) length = room;
        memcpy(g_preOpenBuffer + g_preOpenCount, line, length);
        g_preOpenCount += length;
    }
    if (g_logConsole) {
        fputs(line, stderr);
        fflush(stderr);
    }
}

void writeLogLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLogLine(format, args);
    va_end(args);
}

void closeLogAtExit() {
    ZLog::disableLog();
}

}  // namespace

void ZLog::enableLog(const char* path, const char* gameName, const char* gameVersion,
                     bool console) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logConsole = console;
    if (g_logFile) return;
    g_logFile = fopen(path, "w");
    if (!g_logFile) return;

    writeLogLineF("Start log: %s %s", gameName ? gameName : "", gameVersion ? gameVersion : "");
    if (g_preOpenCount > 0) {
        fwrite(g_preOpenBuffer, 1, g_preOpenCount, g_logFile);
        fflush(g_logFile);
        if (g_logConsole) {
            fwrite(g_preOpenBuffer, 1, g_preOpenCount, stderr);
            fflush(stderr);
        }
        g_preOpenCount = 0;
    }
    if (!g_logExitRegistered) {
        g_logExitRegistered = true;
        atexit(closeLogAtExit);
    }
}

void ZLog::logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlogMessage(format, args);
    va_end(args);
}

void ZLog::vlogMessage(const char* format, va_list args) {
    if (t_logMuted) return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    writeLogLine(format, args);
}

void ZLog::muteLogOnThisThread(bool muted) {
    t_logMuted = muted;
}

bool ZLog::isLogMutedOnThisThread() {
    return t_logMuted;
}

void ZLog::disableLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logFile) return;
    writeLogLineF("End log");
    fclose(g_logFile);
    g_logFile = nullptr;
}
