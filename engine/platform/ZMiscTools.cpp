#include "ZMiscTools.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "TazelHttpRequest.h"
#include "ZBoundedText.h"
#include "ZCore.h"
#include "ZFilePath.h"
#include "ZFileWriter.h"
#include "ZResource.h"
#include "ZStateFolder.h"
#include "ZWindow.h"

// All of this state is constant-initialised: the instance in ZCore.cpp runs initMiscTools during
// that unit's dynamic initialisation, which may come before this unit's.
static bool g_bToolsInitialized = false;
// The engine's end ran cleanup: the instance's at exit has nothing left to do.
static bool g_bCleanedUp = false;
static char g_szMacOSVersion[256];
// Paths the system gives are kept whole, up to its limit.
static char g_szExecutablePath[PATH_MAX];  // the folder holding the executable
static char g_szResourcePath[PATH_MAX];    // where an installed game keeps its data
static bool g_bInBundle = false;
static char g_szPathBuffer[PATH_MAX];
static bool g_bClockInitialized = false;
static uint64_t g_nStartClock = 0;  // CLOCK_MONOTONIC nanoseconds at clock start
static ZWindow* g_lpZWindow = nullptr;

static long defaultAlertBox(const char* title, const char* message, const char* button1,
                            const char* button2);
static void defaultOpenURL(const char* url);

static ZAlertBoxHook g_alertBoxHook = defaultAlertBox;
static ZOpenURLHook g_openURLHook = defaultOpenURL;
static ZBackgroundMusicHooks g_musicHooks = {};
static void (*g_cleanupHook)() = nullptr;

namespace {

uint64_t monotonicNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void buildOSText() {
    struct utsname name;
    if (uname(&name) == 0) {
        snprintf(g_szMacOSVersion, sizeof(g_szMacOSVersion), "%s %s (%s)", name.sysname,
                 name.release, name.machine);
    } else {
        ZBoundedText::copy(g_szMacOSVersion, sizeof(g_szMacOSVersion), "Linux");
    }
}

// The folder holding the running executable (the process's working folder if that is unknown),
// and the resource folder: an installed program keeps its data in <prefix>/share/<its name>
// beside <prefix>/bin, found from the executable's own path so that neither the working folder
// nor the prefix matters; elsewhere, in the build folder say, the data lies beside it.
void findGameFolder() {
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe));
    // A link that fills the buffer may have been cut: it is not taken.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(exe)) {
        if (!getcwd(g_szExecutablePath, sizeof(g_szExecutablePath))) g_szExecutablePath[0] = '\0';
        ZBoundedText::copy(g_szResourcePath, sizeof(g_szResourcePath), g_szExecutablePath);
        ZFilePath::setGameFolder(g_szExecutablePath);
        return;
    }
    exe[length] = '\0';
    char* slash = strrchr(exe, '/');
    std::string name = slash ? slash + 1 : exe;
    if (slash) *slash = '\0';  // "/game" leaves "", the root without its trailing slash
    ZBoundedText::copy(g_szExecutablePath, sizeof(g_szExecutablePath), exe);
    ZFilePath::setGameFolder(exe);
    ZBoundedText::copy(g_szResourcePath, sizeof(g_szResourcePath), exe);

    char* parent = strrchr(exe, '/');
    if (!parent) return;
    *parent = '\0';
    std::string installed = std::string(exe) + "/share/" + name;
    struct stat info;
    if (installed.size() < sizeof(g_szResourcePath) && stat(installed.c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode))
        ZBoundedText::copy(g_szResourcePath, sizeof(g_szResourcePath), installed.c_str());
}

// The user's home folder.
std::string homeFolder() {
    const char* home = getenv("HOME");
    if (!home || !*home) {
        struct passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? entry->pw_dir : "";
    }
    return home;
}

// The folder into the shared result buffer, whole; the empty text when it is longer than the
// system's limit, since a cut folder would be another one. Said unless the caller says it.
char* intoPathBuffer(const std::string& folder, bool quiet = false) {
    if (folder.size() >= sizeof(g_szPathBuffer)) {
        // The reason before the folder: no log line holds a folder that long.
        if (!quiet)
            ZCore::logMessage(
                "System: the folder %.300s... is %zu characters long, more than the system's "
                "limit of %zu, WARNING",
                folder.c_str(), folder.size(), sizeof(g_szPathBuffer) - 1);
        g_szPathBuffer[0] = '\0';
    } else {
        memcpy(g_szPathBuffer, folder.c_str(), folder.size() + 1);
    }
    return g_szPathBuffer;
}

// The stored window; ZCore's until the window has announced itself.
ZWindow* activeWindow() {
    return g_lpZWindow ? g_lpZWindow : ZCore::getZWindow();
}

// A modal box must not sit behind a full-screen window, and the game must see the focus go
// while it is up: leave full screen, report focus lost, show the box, then undo both.
long showBox(const char* title, const char* message, const char* button1, const char* button2) {
    ZWindow* window = activeWindow();
    bool hadFocus = window && window->hasFocus();

    ZCore::handleOSFocus(false);
    if (window) {
        window->forceWindowed();
        window->processEvents();
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);

    long choice = g_alertBoxHook(title ? title : "", message ? message : "", button1, button2);

    if (hadFocus) ZCore::handleOSFocus(true);
    if (window) window->processEvents();
    return choice;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
}

// The file a response goes to, emptied of what an earlier answer left; null for memory.
const char* removeOldResponse(const char* responseFilename) {
    if (!responseFilename || !*responseFilename) return nullptr;
    unlink(responseFilename);
    return responseFilename;
}

}  // namespace

static long defaultAlertBox(const char* title, const char* message, const char* button1,
                            const char* button2) {
    // The log keeps what the player was told. Without video nobody could answer the box: go on
    // as if the first button was chosen.
    ZCore::logMessage("System: message box '%s': %s", title, message);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;

    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    if (button2) {
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, button1 ? button1 : ""};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, button2};
    } else {
        buttons[count++] = {
            SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
            button1 ? button1 : "OK"};
    }

    SDL_MessageBoxData box;
    memset(&box, 0, sizeof(box));
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = SDL_GL_GetCurrentWindow();
    box.title = title;
    box.message = message;
    box.numbuttons = count;
    box.buttons = buttons;

    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return 0;
    return chosen == 1 ? 1 : 0;
}

// Whether the program is on the PATH that an exec would search.
static bool onPath(const char* program) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/bin:/usr/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

static void defaultOpenURL(const char* url) {
    // SDL hands the link to xdg-open, and says nothing when there is none: the player would
    // click and see nothing happen.
    if (!onPath("xdg-open")) {
        ZCore::logMessage("System: cannot open %s: xdg-open is not installed (xdg-utils), ERROR",
                          url);
        return;
    }
    if (SDL_OpenURL(url) != 0)
        ZCore::logMessage("System: cannot open %s: %s, ERROR", url, SDL_GetError());
}

ZMiscTools::ZMiscTools() {
    initMiscTools();
}

ZMiscTools::~ZMiscTools() {
    if (!g_bCleanedUp) cleanup();
}

void ZMiscTools::initMiscTools() {
    if (g_bToolsInitialized) return;
    g_bToolsInitialized = true;

    buildOSText();
    ZCore::logMessage("System: running on %s", g_szMacOSVersion);
    ZCore::logMessage("System: engine build date: %s", __DATE__ " " __TIME__);
    initMillisecond();
    findGameFolder();
    if (g_bInBundle) ZFilePath::setGameFolder(g_szResourcePath);
    ZCore::logMessage("System: initialized");
    ZResource::initialize();
}

void ZMiscTools::cleanup() {
    stopBackgroundMusic();
    if (g_cleanupHook) g_cleanupHook();
    ZResource::cleanup();
    ZCore::logMessage("System: cleaned up");
    g_bCleanedUp = true;
}

void ZMiscTools::setZWindow(ZWindow* window) {
    g_lpZWindow = window;
}

const char* ZMiscTools::getGameFolder() {
    return ZFilePath::getGameFolder();
}

// The bundle is the install prefix: its resource folder is the share folder of the program, or
// the executable's folder when the program is not installed.
void ZMiscTools::setFileSource(bool inBundle) {
    if (inBundle != g_bInBundle)
        ZFilePath::setGameFolder(inBundle ? g_szResourcePath : g_szExecutablePath);
    g_bInBundle = inBundle;
}

char* ZMiscTools::getUserFolder() {
    return intoPathBuffer(homeFolder());
}

std::string ZMiscTools::getWholePreferencesFolder() {
    const char* data = getenv("XDG_DATA_HOME");
    return data && data[0] == '/' ? std::string(data) : homeFolder() + "/.local/share";
}

char* ZMiscTools::getPreferencesFolder() {
    char* path = intoPathBuffer(getWholePreferencesFolder(), true);
    // A fresh account may not have its data folder yet. What cannot be made is said where the
    // state folder below it is made.
    std::string unused;
    if (path[0]) ZStateFolder::make(path, unused);
    return path;
}

char* ZMiscTools::getUserName() {
    const char* name = "";
    size_t length = 0;
    struct passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_gecos) {
        name = entry->pw_gecos;
        length = strcspn(name, ",");
    }
    if (length == 0) {
        if (entry && entry->pw_name) {
            name = entry->pw_name;
        } else {
            const char* user = getenv("USER");
            name = user ? user : "";
        }
        length = strlen(name);
    }
    if (length > sizeof(g_szPathBuffer) - 1) length = sizeof(g_szPathBuffer) - 1;
    memcpy(g_szPathBuffer, name, length);
    g_szPathBuffer[length] = '\0';
    return g_szPathBuffer;
}

const char* ZMiscTools::getOSVersion() {
    return g_szMacOSVersion;
}

void ZMiscTools::cleanPath(char* path) {
    ZFilePath::cleanPath(path);
}

char* ZMiscTools::makeFilePath(const char* path) {
    return makeFilePathInBuffer(path, g_szPathBuffer, sizeof(g_szPathBuffer));
}

char* ZMiscTools::makeFilePathInBuffer(const char* path, char* buffer, unsigned long size) {
    return ZFilePath::makeFilePathInBuffer(path, buffer, size);
}

bool ZMiscTools::createDirectory(const char* path) {
    if (!path) return false;
    struct stat info;
    if (lstat(path, &info) == 0) return true;
    return mkdir(path, 0777) == 0;
}

// Both remove whatever is at the path, a folder with its contents.
bool ZMiscTools::removeFile(const char* path) {
    return removeDirectory(path);
}

bool ZMiscTools::removeDirectory(const char* path) {
    if (!path || !*path) return false;
    // Depth first so folders are empty when their turn comes; links are removed, not followed.
    return nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool ZMiscTools::renameFile(const char* from, const char* to) {
    if (!from || !to) return false;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;

    // File systems without no-replace renames: check first, then move.
    struct stat info;
    if (lstat(to, &info) == 0) return false;
    return rename(from, to) == 0;
}

bool ZMiscTools::writeFileReplacing(const char* path, const void* first, unsigned long firstLength,
                                    const void* second, unsigned long secondLength) {
    return ZFileWriter::writeFileReplacing(path, first, firstLength, second, secondLength);
}

bool ZMiscTools::fileExists(const char* path) {
    struct stat info;
    return path && lstat(path, &info) == 0;
}

void ZMiscTools::enumerateFolder(const char* path,
                                 bool (*callback)(const char* name, bool isFolder, void* data),
                                 void* data) {
    if (!path || !callback) return;
    DIR* folder = opendir(path);
    if (!folder) return;

    if (callback(".", true, data) && callback("..", true, data)) {
        while (struct dirent* entry = readdir(folder)) {
            const char* name = entry->d_name;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;

            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                isFolder = fstatat(dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(info.st_mode);
            }
            if (!callback(name, isFolder, data)) break;
        }
    }
    closedir(folder);
}

void ZMiscTools::initMillisecond() {
    if (g_bClockInitialized) return;
    g_nStartClock = monotonicNanoseconds();
    g_bClockInitialized = true;
}

unsigned long ZMiscTools::getMilliseconds() {
    initMillisecond();
    uint64_t now = monotonicNanoseconds();
    if (now < g_nStartClock) return 0;
    return static_cast<unsigned long>((now - g_nStartClock) / 1000000u);
}

unsigned long ZMiscTools::getSeedValue() {
    return static_cast<unsigned long>(monotonicNanoseconds() / 1000u);
}

long ZMiscTools::getYear() {
    return static_cast<long>(getLocalTime().year);
}

ZLocalTime ZMiscTools::getLocalTime() {
    time_t now = time(nullptr);
    struct tm local;
    memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);

    ZLocalTime result;
    result.day = local.tm_mday;
    result.month = local.tm_mon + 1;
    result.year = local.tm_year + 1900;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    return result;
}

void ZMiscTools::pause(long milliseconds, bool processEvents) {
    ZWindow* window = processEvents ? activeWindow() : nullptr;
    unsigned long start = getMilliseconds();
    for (;;) {
        unsigned long now = getMilliseconds();
        if (now < start || static_cast<long>(now - start) >= milliseconds) break;
        if (window) window->processEvents();
    }
}

void ZMiscTools::messageBox(const char* title, const char* message) {
    showBox(title, message, "OK", nullptr);
}

long ZMiscTools::alertBox(const char* title, const char* message, const char* button1,
                          const char* button2) {
    long choice = showBox(title, message, button1, button2);
    return button2 && choice == 1 ? 1 : 0;
}

void ZMiscTools::setAlertBoxHook(ZAlertBoxHook hook) {
    g_alertBoxHook = hook ? hook : defaultAlertBox;
}

void ZMiscTools::signalUser() {
    // Started from the desktop there is no terminal to ring: the desktop marks the window as
    // wanting attention (a blinking task-bar entry) until the user comes to it.
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr;
    if (window) {
        SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
        // The request would otherwise wait in SDL's connection until the next frame's pump.
        SDL_PumpEvents();
    }
    if (isatty(STDERR_FILENO)) {
        ssize_t written = write(STDERR_FILENO, "\a", 1);
        (void)written;
    }
}

void ZMiscTools::launchURL(const char* url, bool) {
    if (!url) return;
    ZWindow* window = activeWindow();
    if (window) window->forceWindowed();
    g_openURLHook(url);
}

void ZMiscTools::launchFile(const char* path, bool flag) {
    if (!path) return;
    // Percent-encoded so that blanks, '#' and '?' in names survive the desktop's URL parser.
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c; c++) {
        if (isUnreserved(*c)) {
            url += static_cast<char>(*c);
        } else {
            url += '%';
            url += kHex[*c >> 4];
            url += kHex[*c & 15];
        }
    }
    launchURL(url.c_str(), flag);
}

void ZMiscTools::setOpenURLHook(ZOpenURLHook hook) {
    g_openURLHook = hook ? hook : defaultOpenURL;
}

void ZMiscTools::playBackgroundMusic(const char* path, long volume, bool loop, bool) {
    if (g_musicHooks.play) g_musicHooks.play(path, volume, loop);
}

void ZMiscTools::setBackgroundMusicVolume(long volume) {
    if (g_musicHooks.setVolume) g_musicHooks.setVolume(volume);
}

void ZMiscTools::stopBackgroundMusic() {
    if (g_musicHooks.stop) g_musicHooks.stop();
}

bool ZMiscTools::isBackgroundMusicPlaying() {
    return g_musicHooks.isPlaying && g_musicHooks.isPlaying();
}

void ZMiscTools::setBackgroundMusicHooks(const ZBackgroundMusicHooks& hooks) {
    g_musicHooks = hooks;
}

void ZMiscTools::setCleanupHook(void (*hook)()) {
    g_cleanupHook = hook;
}

void ZMiscTools::doHttpGet(long requestId, const char* url, const char* responseFilename) {
    const char* file = removeOldResponse(responseFilename);
    (new TazelHttpRequest())->doHttpGet(url, requestId, file);
}

void ZMiscTools::doHttpPost(long requestId, const char* url, const void* payload,
                            unsigned long payloadSize, const char* responseFilename) {
    const char* file = removeOldResponse(responseFilename);
    (new TazelHttpRequest())->doHttpPost(url, payload, payloadSize, requestId, file);
}

void ZMiscTools::doHttpDelete(long requestId, const char* url, const char* responseFilename) {
    const char* file = removeOldResponse(responseFilename);
    (new TazelHttpRequest())->doHttpDelete(url, requestId, file);
}
