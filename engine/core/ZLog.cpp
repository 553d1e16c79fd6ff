#include "ZLog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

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
std::string g_logPath;
bool g_logConsole = false;
bool g_logExitRegistered = false;
// A write to the file failed and was said; the next one that works clears it.
bool g_logWriteFailed = false;
char g_preOpenBuffer[kPreOpenSize];
size_t g_preOpenCount = 0;
// How many of the kept bytes standard error has shown already.
size_t g_preOpenShown = 0;

size_t formatLine(char (&line)[kLineSize], const char* format, va_list args);

void toConsole(const char* bytes, size_t length) {
    fwrite(bytes, 1, length, stderr);
    fflush(stderr);
}

// The log's own line about itself, stamped like the others, straight to standard error.
size_t stampLine(char (&line)[kLineSize], const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t length = formatLine(line, format, args);
    va_end(args);
    return length;
}

void keepLines(const char* lines, size_t length) {
    size_t room = kPreOpenSize - g_preOpenCount;
    memcpy(g_preOpenBuffer + g_preOpenCount, lines, length > room ? room : length);
    g_preOpenCount += length > room ? room : length;
}

// Called with the log lock held.
void showKeptLinesLocked() {
    if (g_preOpenShown < g_preOpenCount)
        toConsole(g_preOpenBuffer + g_preOpenShown, g_preOpenCount - g_preOpenShown);
    g_preOpenShown = g_preOpenCount;
}

// Whole lines to the file, or to the pre-open buffer while there is none. Called with the log
// lock held.
void writeLines(const char* lines, size_t length) {
    if (g_logFile) {
        bool written = fwrite(lines, 1, length, g_logFile) == length && fflush(g_logFile) == 0;
        if (!written && !g_logWriteFailed) {
            // Said once, where it can still be read; the lines themselves go on to stderr below.
            char line[kLineSize];
            size_t said = stampLine(line, "System: writing the log %s failed: %s, ERROR",
                                    g_logPath.c_str(), strerror(errno));
            toConsole(line, said);
        }
        if (!written) clearerr(g_logFile);
        g_logWriteFailed = !written;
        if (!written && !g_logConsole) toConsole(lines, length);
    } else {
        bool allShown = g_preOpenShown == g_preOpenCount;
        keepLines(lines, length);
        if (g_logConsole && allShown) g_preOpenShown = g_preOpenCount;
    }
    if (g_logConsole) toConsole(lines, length);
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

    // The new log starts beside the old one and takes its name once its first lines are written.
    std::string target = path ? path : "";
    std::string temporary = target + ".tmp";
    std::string failure;
    FILE* file = target.empty() ? nullptr : fopen(temporary.c_str(), "we");
    if (!file) {
        failure = temporary + ": " + strerror(errno);
    } else {
        char start[kLineSize];
        size_t length = stampLine(start, "Start log: %s %s", gameName ? gameName : "",
                                  gameVersion ? gameVersion : "");
        bool written = fwrite(start, 1, length, file) == length &&
                       fwrite(g_preOpenBuffer, 1, g_preOpenCount, file) == g_preOpenCount &&
                       fflush(file) == 0;
        if (!written) {
            failure = temporary + ": " + strerror(errno);
        } else if (rename(temporary.c_str(), target.c_str()) != 0) {
            failure = strerror(errno);
        } else {
            g_logFile = file;
            g_logPath = target;
            g_logWriteFailed = false;
            if (g_logConsole) {
                toConsole(start, length);
                showKeptLinesLocked();
            }
            g_preOpenCount = g_preOpenShown = 0;
        }
        if (!g_logFile) {
            fclose(file);
            unlink(temporary.c_str());
        }
    }

    if (!g_logFile) {
        // Nothing holds the lines yet: standard error shows them and why, whatever the console
        // flag, and they stay kept for a log that opens later. Without a path the caller said
        // why there is none.
        char line[kLineSize];
        size_t length =
            target.empty()
                ? stampLine(line,
                            "System: the log has no file: its lines go to standard error, "
                            "WARNING")
                : stampLine(line, "System: cannot open the log %s: %s, ERROR", target.c_str(),
                            failure.c_str());
        keepLines(line, length);
        showKeptLinesLocked();
        return;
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

void ZLog::showKeptLines() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    showKeptLinesLocked();
}
