#include "ZLog.h"

#include <algorithm>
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
// The caller's buffer while the thread's lines are kept; appended to under the log lock, as
// threads working for the caller share it.
thread_local std::string* t_logCapture = nullptr;
FILE* g_logFile = nullptr;
bool g_logConsole = false;
bool g_logExitRegistered = false;
char g_preOpenBuffer[kPreOpenSize];
size_t g_preOpenCount = 0;

// Whole lines to the file, or to the pre-open buffer while there is none. Called with the log
// lock held.
void writeLines(const char* lines, size_t length) {
    if (g_logFile) {
        fwrite(lines, 1, length, g_logFile);
        fflush(g_logFile);
    } else {
        size_t room = kPreOpenSize - g_preOpenCount;
        memcpy(g_preOpenBuffer + g_preOpenCount, lines, length > room ? room : length);
        g_preOpenCount += length > room ? room : length;
    }
    if (g_logConsole) {
        fwrite(lines, 1, length, stderr);
        fflush(stderr);
    }
}

// The message stamped with the local time, as the log writes it; its length.
size_t formatLine(char (&line)[kLineSize], const char* format, va_list args) {
    char message[kMessageSize];
    vsnprintf(message, sizeof(message), format, args);

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    int length = snprintf(line, sizeof(line), "%02d:%02d:%02d: %s\n", local.tm_hour, local.tm_min,
                          local.tm_sec, message);
    return length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof(line) - 1);
}

// The log's own lines, never kept by a capture. Called with the log lock held.
void writeLogLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[kLineSize];
    size_t length = formatLine(line, format, args);
    va_end(args);
    writeLines(line, length);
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
    char line[kLineSize];
    size_t length = formatLine(line, format, args);
    if (t_logCapture)
        t_logCapture->append(line, length);
    else
        writeLines(line, length);
}

void ZLog::muteLogOnThisThread(bool muted) {
    t_logMuted = muted;
}

bool ZLog::isLogMutedOnThisThread() {
    return t_logMuted;
}

void ZLog::captureLogOnThisThread(std::string* buffer) {
    t_logCapture = buffer;
}

std::string* ZLog::getLogCaptureOnThisThread() {
    return t_logCapture;
}

void ZLog::writeCapturedLines(std::string& buffer) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!buffer.empty()) writeLines(buffer.data(), buffer.size());
    buffer.clear();
    buffer.shrink_to_fit();
}

void ZLog::disableLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logFile) return;
    writeLogLineF("End log");
    fclose(g_logFile);
    g_logFile = nullptr;
}
