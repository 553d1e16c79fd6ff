/*
 * Runs a game's life cycle: main calls initialize, which makes and locks a per-user state folder,
 * creates the window and loads the game, then the subclass's run, then cleanup, which undoes these
 * in reverse. Inside its loop a game calls beginFrame, which pumps events and turns elapsed time
 * into fixed ten-unit ticks, and endFrame, which presents the frame. A string table read from a
 * text file is held as pointer arrays into two packed blocks, while entries added later own their
 * copies; setString, removeString, writeStringTable and freeStringTable all keep that split. A
 * fatal file error or a crash detaches the window callbacks, releases the state folder and shows a
 * box before the process exits with failure.
 */
#include "ZGame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TazelApplication.h"
#include "ZBoundedText.h"
#include "ZCore.h"
#include "ZFilePath.h"
#include "ZLog.h"
#include "ZManagedBitmapFontList.h"
#include "ZManagedFontList.h"
#include "ZManagedGraphicList.h"
#include "ZManagedModelList.h"
#include "ZManagedSampleList.h"
#include "ZManagedShaderList.h"
#include "ZManagedVideoList.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZSysDebug.h"
#include "ZSysThread.h"
#include "ZText.h"
#include "ZTextFace.h"
#include "ZTrueText.h"
#include "ZWindow.h"

// The one live game, set by the constructor and cleared by the destructor; crashHandler, a static
// callback, reaches the game only through it.
ZGame* ZGame::g_lpGame = nullptr;

namespace {

// A failed start or a fatal file error must not look like a clean exit to the caller.
const int kExitFailure = 1;

struct BuiltinString {
    const char* id;
    const char* text;
};

// Format strings found by id with getBuiltinString and given to snprintf by abortOnFile and
// crashHandler, so their specifiers must match the arguments passed there, e.g. BUILTIN_ASSERTION
// takes a file name and an int line.
const BuiltinString kBuiltinStrings[] = {
    {"BUILTIN_ERR_FILE", "Error opening file: %s"},
    {"BUILTIN_REPORT_CAPTION", "Crash report"},
    {"BUILTIN_ASSERTION", "Assertion failed at %s:%d"},
    {"BUILTIN_CRASH", "Exception 0x%08x (%s)"},
    {"BUILTIN_CRASH_PARAM", "Exception data: 0x%08x"},
    {"BUILTIN_REPORT_BODY", "OS: %s\nRenderer: %s\n\nStack trace:"},
    {"BUILTIN_REPORT_SEND", "Report to developer"},
    {"BUILTIN_REPORT_QUIT", "Quit"},
    {"BUILTIN_REPORT_EMAIL_SUBJECT", "%s crash report"},
};

// Names the value of ZCore::getRenderer for the crash report; any value not listed reads as
// Unknown.
const char* rendererName(long renderer) {
    switch (renderer) {
        case eRendererDirectX8:
            return "DirectX8";
        case eRendererOpenGL:
            return "OpenGL";
        case eRendererDirectX9:
            return "DirectX9";
        default:
            return "Unknown";
    }
}

// One entry of a string table as read: the key's bytes and the value's code points.
struct StringEntry {
    std::string key;
    std::vector<unsigned long> value;
};

bool isBlank(unsigned long c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(unsigned long c) {
    return c == '\r' || c == '\n';
}

// The entries of a string table's characters. A line's leading blanks are skipped; empty lines
// and comments ("#" first) make none; the key runs to the first blank or line end, which is
// consumed, then blanks are skipped. A value in double quotes runs to the next quote that is not
// doubled (a doubled one stands for one), drops CR and keeps LF, so it may span lines; any other
// value runs to the line's end. The run of line ends after a value is skipped. A key alone on
// its line thus takes the next line after an LF, and an empty value after a CR LF.
std::vector<StringEntry> parseStringTable(const std::vector<unsigned long>& text) {
    std::vector<StringEntry> entries;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && isBlank(text[i])) i++;
        if (i >= n) break;
        if (isLineEnd(text[i])) {
            i++;
            continue;
        }
        if (text[i] == '#') {
            while (i < n && !isLineEnd(text[i])) i++;
            continue;
        }
        StringEntry entry;
        while (i < n && !isBlank(text[i]) && !isLineEnd(text[i])) {
            // Keys are byte strings.
            entry.key += static_cast<char>(text[i] > 255 ? '?' : text[i]);
            i++;
        }
        if (i < n) i++;
        while (i < n && isBlank(text[i])) i++;
        // Example: the line TITLE  "Hi ""you""" gives key TITLE and value Hi "you", with the
        // closing quote consumed.
        if (i < n && text[i] == '"') {
            for (i++; i < n; i++) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        entry.value.push_back('"');
                        i++;
                        continue;
                    }
                    i++;
                    break;
                }
                if (text[i] != '\r') entry.value.push_back(text[i]);
            }
        } else {
            while (i < n && !isLineEnd(text[i])) entry.value.push_back(text[i++]);
        }
        while (i < n && isLineEnd(text[i])) i++;
        // An entry is kept even with an empty value, so a key alone on the last line still makes
        // one.
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Bytes per code unit of a table's values.
long unitBytes(long encoding) {
    // Only encoding 3 has two-byte units here; every other encoding is handled as one-byte units,
    // which is also the terminator's size.
    return encoding == 3 ? 2 : 1;
}

// A value's code points in the table's encoding, terminator included, as a malloc'ed copy.
char* encodeValue(const std::vector<unsigned long>& value, long encoding) {
    // Each code point takes at most 4 units (UTF-8) or 2 (UTF-16).
    std::vector<char> units((value.size() * 4 + 1) * static_cast<size_t>(unitBytes(encoding)));
    // pos counts units, not bytes. Example: two code points of one unit each in encoding 3 leave
    // pos 2, so bytes is 4 and the copy is 6 bytes, its two-byte zero terminator coming from
    // calloc; the work buffer was (2 * 4 + 1) * 2 = 18 bytes.
    long pos = 0;
    for (unsigned long code : value) ZTextFace::encodeChar(encoding, units.data(), pos, code);
    size_t bytes = static_cast<size_t>(pos * unitBytes(encoding));
    char* copy = static_cast<char*>(calloc(bytes + static_cast<size_t>(unitBytes(encoding)), 1));
    if (copy) memcpy(copy, units.data(), bytes);
    return copy;
}

// The code points of a text up to its terminator.
std::vector<unsigned long> decodeText(const char* text, long encoding) {
    std::vector<unsigned long> codes;
    long pos = 0;
    // Reading stops at the first zero code point, so a null text or one that starts with its
    // terminator gives no codes.
    for (unsigned long c; text && (c = ZTextFace::decodeChar(encoding, text, pos, true)) != 0;)
        codes.push_back(c);
    return codes;
}

}  // namespace

// The caches exist for the object's whole life, not just between initialize and cleanup; only the
// graphic, font and video lists are also registered as the game's lists, and the destructor
// unregisters them before deleting.
ZGame::ZGame() {
    m_crashAddress[0] = 0;
    m_graphics = new ZManagedGraphicList();
    m_fonts = new ZManagedFontList();
    m_bitmapFonts = new ZManagedBitmapFontList();
    m_samples = new ZManagedSampleList();
    m_videos = new ZManagedVideoList();
    m_shaders = new ZManagedShaderList();
    m_models = new ZManagedModelList();
    g_lpGame = this;
    ZManagedGraphicList::setGameList(m_graphics);
    ZManagedFontList::setGameList(m_fonts);
    ZManagedVideoList::setGameList(m_videos);
}

// The window is deleted before the caches; the table is freed here too for a game that read one
// but never reached cleanup.
ZGame::~ZGame() {
    if (m_window) {
        delete m_window;
        m_window = nullptr;
    }
    freeStringTable();
    g_lpGame = nullptr;
    ZManagedGraphicList::setGameList(nullptr);
    ZManagedFontList::setGameList(nullptr);
    ZManagedVideoList::setGameList(nullptr);
    delete m_models;
    delete m_shaders;
    delete m_videos;
    delete m_samples;
    delete m_bitmapFonts;
    delete m_fonts;
    delete m_graphics;
}

bool ZGame::initialize() {
    // A repeated call starts from no window; the old one is deleted directly, not through
    // destroyGameWindow.
    if (m_window) {
        delete m_window;
        m_window = nullptr;
    }

    // The system's folder is used as it is (a ':' in it is a character); the two names are ours.
    const char* preferences = ZMiscTools::getPreferencesFolder();
    std::string reason;
    bool made = false;
    if (!*preferences) {
        // Too long for the system: no folder rather than one at the root of the disk. Said once,
        // the reason before the folder, as no log line holds a folder that long; nothing later
        // looks for a file there.
        m_stateFolder.clear();
        const std::string data = ZMiscTools::getWholePreferencesFolder();
        ZCore::logMessage(
            "Game: cannot make the state folder: the data folder %.300s... is %zu characters "
            "long, more than the system's limit of %d: the settings and the log are not kept, "
            "ERROR",
            data.c_str(), data.size(), PATH_MAX - 1);
    } else {
        // Example: a preferences folder P with safe names Dev and Game gives P/Dev/Game.
        m_stateFolder =
            std::string(preferences) + "/" + getSafeDeveloperName() + "/" + getSafeGameName();
        made = ZStateFolder::make(m_stateFolder.c_str(), reason);
        ZCore::logMessage("Game: state path is %s", m_stateFolder.c_str());
        // The game plays on; what it cannot keep is said where it fails.
        if (!made)
            ZCore::logMessage("Game: cannot make the state folder %s: %s, ERROR",
                              m_stateFolder.c_str(), reason.c_str());
    }
    // Kept whether or not the folder was made, so later code can skip looking for files there; the
    // lock below is only tried on a made folder.
    m_stateFolderMade = made;
    if (made) {
        // Once taken, the lock is released on each failing return below and in cleanup, so a
        // failed start never keeps the folder from another copy.
        ZStateFolder::TakeResult taken = m_stateOwner.take(m_stateFolder.c_str(), reason);
        if (taken == ZStateFolder::eTakenByOther) {
            // Two copies on one folder would write over each other's settings and best score.
            ZCore::logMessage(
                "Game: another copy of the game is using the state folder %s: this copy does "
                "not start, ERROR",
                m_stateFolder.c_str());
            ZLog::showKeptLines();
            // Started from a menu, there is no terminal to read that line on.
            leaveStateForBox();
            std::string message =
                std::string(getGameName()) + " is already running: this copy does not start.";
            ZMiscTools::alertBox(getGameName(), message.c_str(), "Ok", nullptr);
            return false;
        }
        // Here the lock could not be taken at all, unlike a folder held by another copy: the game
        // still starts, without the one-copy guard.
        if (taken == ZStateFolder::eNotTaken)
            ZCore::logMessage("Game: cannot lock the state folder %s: %s, WARNING",
                              m_stateFolder.c_str(), reason.c_str());
    }

    // A null window ends the start before loadGame, so no game data is loaded without a window.
    m_window = createGameWindow();
    if (!m_window) {
        // A start that fails before its log opened still tells why.
        ZLog::showKeptLines();
        m_stateOwner.release();
        return false;
    }
    // loadGame may already have read the string table, so it is freed before the window is
    // destroyed.
    if (!loadGame()) {
        freeStringTable();
        destroyGameWindow(m_window);
        m_window = nullptr;
        ZLog::showKeptLines();
        m_stateOwner.release();
        return false;
    }
    return true;
}

// Does nothing without a window, so it is harmless after a failed initialize or a second call;
// otherwise it unloads, frees the strings, destroys the window and releases the lock, in that
// order.
void ZGame::cleanup() {
    if (!m_window) return;
    unloadGame();
    freeStringTable();
    destroyGameWindow(m_window);
    m_window = nullptr;
    // The state is saved: another copy may have the folder now.
    m_stateOwner.release();
}

void ZGame::main() {
    // run is never reached when initialize fails, and cleanup follows any run that returns.
    if (!initialize()) return;
    run();
    cleanup();
}

void ZGame::beginFrame() {
    if (!m_window) return;
    m_window->processEvents();
    // m_timeScale scales the window's time before use, so the ticks and getFrameTime both follow
    // it.
    m_frameTime = m_window->getFrameTime() * m_timeScale;
    // The accumulator goes negative by each frame's time and each whole 10 owed becomes a tick,
    // the rest carried. Example: from 0, a frame of 25 leaves -25, giving 2 ticks and -5 carried;
    // a next frame of 7 makes -12, giving 1 tick and -2 carried. The -200 floor caps a long stall
    // at 20 ticks in one frame.
    m_tickAccumulator = std::max(-200.0, m_tickAccumulator - m_frameTime);
    if (m_tickAccumulator < 0) {
        m_tickCount = static_cast<long>(std::trunc(-m_tickAccumulator / 10.0));
        m_tickAccumulator += m_tickCount * 10.0;
    } else {
        m_tickCount = 0;
    }
}

void ZGame::endFrame(bool waitWhileInactive) {
    // The world view is reset before onEndFrame, so the hook draws with this view rather than the
    // game's last one; sleep(0) then yields the thread before the flip.
    if (m_window) m_window->setWorldView(0, 0, 0, 1.0f, false);
    onEndFrame();
    ZSysThread::sleep(0);
    if (m_window) m_window->flipBackBuffer(waitWhileInactive, true);
}

// Clears the window's clock and the carried remainder, so the next beginFrame owes no ticks from
// before the reset.
void ZGame::resetFrameLoop() {
    if (m_window) m_window->resetFrameTime();
    m_tickAccumulator = 0;
    m_tickCount = 0;
    m_frameTime = 0;
}

void ZGame::abortOnFile(const char* path) {
    char message[1024];
    snprintf(message, sizeof(message) - 1, getBuiltinString("BUILTIN_ERR_FILE"), path);
    // Logged before the game's work is ended: a join that never returns still leaves the line.
    ZCore::logMessage("Game: error opening file: %s", path);
    // Detaching, ending the game's work and leaving the state all come before the box; the process
    // then exits with failure whatever button is pressed.
    detachWindowCallbacks();
    endWorkForBox();
    leaveStateForBox();
    ZMiscTools::alertBox(getGameName(), message, getBuiltinString("BUILTIN_REPORT_QUIT"), nullptr);
    exit(kExitFailure);
}

void ZGame::leaveStateForBox() {
    m_stateOwner.release();
    TazelApplication::endOnSignals();
}

void ZGame::detachWindowCallbacks() {
    if (!m_window) return;
    m_window->setCallBack(nullptr);
    m_window->setZOZCallBack(nullptr);
}

const char* ZGame::getBuiltinString(const char* id) {
    // Linear search on the exact id; an unknown id is logged and gives null.
    for (const BuiltinString& entry : kBuiltinStrings) {
        if (strcmp(entry.id, id) == 0) return entry.text;
    }
    ZCore::logMessage("Game: unknown built-in string ID '%s'", id);
    return nullptr;
}

const char* ZGame::getString(const char* key) {
    // A null key gives null before strcmp; the search runs in index order, so the first entry of a
    // repeated key wins.
    if (!key) return nullptr;
    for (long i = 0; i < m_stringCount; i++) {
        if (strcmp(m_stringKeys[i], key) == 0) return m_stringValues[i];
    }
    return nullptr;
}

const char* ZGame::getStringByIndex(long index) {
    // Valid indexes are 0 to count - 1; anything else gives null.
    if (index < 0 || index >= m_stringCount) return nullptr;
    return m_stringValues[index];
}

const char* ZGame::getStringId(long index) {
    if (index < 0 || index >= m_stringCount) return nullptr;
    return m_stringKeys[index];
}

bool ZGame::readStringTable(const char* path) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!ZResource::loadResource(path, data, size)) {
        abortOnFile(path);
        return false;
    }
    // The old table is freed only once the file is loaded, so an unreadable file leaves it as it
    // was.
    freeStringTable();
    long encoding = 0;
    ZTextFace::detectEncoding(reinterpret_cast<const char*>(data), static_cast<long>(size),
                              encoding);
    // The mark alone is what writeStringTable makes of an empty table: an empty UTF-8 table.
    if (size == 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) encoding = 1;
    // Bytes of the byte-order mark to drop: 3 for encoding 1, 2 for encodings 3 and 4, none
    // otherwise.
    unsigned long skip = encoding == 1 ? 3 : (encoding == 3 || encoding == 4 ? 2 : 0);
    // Encoding 4 holds its two-byte units in the other byte order: each pair after the mark is
    // swapped in place, and the table is then handled as encoding 3.
    if (encoding == 4) {
        for (unsigned long i = 2; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
        encoding = 3;
    }
    // The text with a terminator of any unit size after it.
    std::vector<char> text(size - skip + 8, 0);
    memcpy(text.data(), data + skip, size - skip);
    delete[] data;
    std::vector<unsigned long> codes = decodeText(text.data(), encoding);
    std::vector<StringEntry> entries = parseStringTable(codes);

    // Each value is re-encoded in the table's units and trimmed to its length plus one terminator
    // unit, so it takes only what it needs; keyBytes and valueBytes sum these sizes for the two
    // blocks.
    size_t keyBytes = 0, valueBytes = 0;
    std::vector<std::vector<char>> values;
    values.reserve(entries.size());
    for (const StringEntry& entry : entries) {
        keyBytes += entry.key.size() + 1;
        char* value = encodeValue(entry.value, encoding);
        size_t length = value ? static_cast<size_t>(ZTextFace::getStringLen(encoding, value)) : 0;
        values.emplace_back(value, value + (length + 1) * static_cast<size_t>(unitBytes(encoding)));
        free(value);
        valueBytes += values.back().size();
    }
    long count = static_cast<long>(entries.size());
    // The one extra slot keeps each size nonzero even for an empty table, so a null result here
    // can only mean the allocation failed.
    m_stringKeys = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    m_stringValues = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    // All zero: every value read from the file points into the value block and is never freed on
    // its own.
    m_stringOwned = static_cast<unsigned char*>(calloc(static_cast<size_t>(count) + 1, 1));
    m_stringKeyBlock = static_cast<char*>(malloc(keyBytes + 1));
    m_stringValueBlock = static_cast<char*>(malloc(valueBytes + 2));
    if (!m_stringKeys || !m_stringValues || !m_stringOwned || !m_stringKeyBlock ||
        !m_stringValueBlock) {
        ZCore::logMessage("Game: no memory for the strings table %s, ERROR", path);
        freeStringTable();
        return false;
    }
    // Keys and values are packed back to back into their blocks, each with its terminator; the
    // arrays point at their starts.
    char* key = m_stringKeyBlock;
    char* value = m_stringValueBlock;
    for (long i = 0; i < count; i++) {
        const std::string& k = entries[static_cast<size_t>(i)].key;
        memcpy(key, k.c_str(), k.size() + 1);
        m_stringKeys[i] = key;
        key += k.size() + 1;
        const std::vector<char>& v = values[static_cast<size_t>(i)];
        memcpy(value, v.data(), v.size());
        m_stringValues[i] = value;
        value += v.size();
    }
    // Entries below m_stringFileCount have keys in the key block; entries appended later by
    // setString come after them and own their keys.
    m_stringCount = m_stringFileCount = count;
    m_stringEncoding = encoding;
    ZCore::logMessage("Game: strings table read, %d entries, %s encoding", static_cast<int>(count),
                      encoding == 1 ? "utf8" : (encoding == 3 ? "utf16" : "ansi"));
    ZText::initializeAsUnicode(encoding);
    // ZTrueText receives the value array itself along with the count.
    ZTrueText::initializeAsUnicode(count, m_stringValues, encoding);
    return true;
}

void ZGame::writeStringTable(const char* path) {
    ZResource file;
    // Nothing is written when the path is null or cannot be opened; keys go out byte by byte as
    // code points, values are decoded from the table's encoding and re-encoded as UTF-8.
    if (!path || file.open(path, ZResourceModeWrite) != ZResourceOk) return;
    std::vector<char> out = {'\xEF', '\xBB', '\xBF'};
    auto put = [&out](unsigned long code) {
        char units[4];
        long pos = 0;
        ZTextFace::encodeChar(1, units, pos, code);
        out.insert(out.end(), units, units + pos);
    };
    for (long i = 0; i < m_stringCount; i++) {
        for (const char* k = m_stringKeys[i]; *k; k++) put(static_cast<unsigned char>(*k));
        put('\t');
        std::vector<unsigned long> value = decodeText(m_stringValues[i], m_stringEncoding);
        // Leading blanks would be skipped by the reader: such values are quoted too.
        bool quoted = !value.empty() && (value[0] == '"' || isBlank(value[0]));
        for (unsigned long c : value) quoted = quoted || isLineEnd(c);
        if (quoted) put('"');
        unsigned long previous = 0;
        for (unsigned long c : value) {
            // A lone LF gets a CR before it so the file keeps CR LF line ends.
            if (c == '\n' && previous != '\r') put('\r');
            if (c == '"' && quoted) put('"');
            put(c);
            previous = c;
        }
        if (quoted) put('"');
        // Every entry ends with CR LF, which the reader skips as the run of line ends after a
        // value.
        put('\r');
        put('\n');
    }
    file.writeAndCount(out.data(), out.size());
    file.close();
}

void ZGame::setString(const char* key, const char* value) {
    if (!key) return;
    // A UTF-16 table's value comes as 32-bit units and is kept as 16-bit units.
    char* copy =
        m_stringEncoding == 3 ? encodeValue(decodeText(value, 2), 3) : strdup(value ? value : "");
    if (!copy) return;
    // An existing key keeps its slot and key; only the value changes, and the old one is freed
    // only when an earlier setString made it.
    for (long i = 0; i < m_stringCount; i++) {
        if (strcmp(m_stringKeys[i], key) != 0) continue;
        if (m_stringOwned[i]) free(m_stringValues[i]);
        m_stringValues[i] = copy;
        m_stringOwned[i] = 1;
        return;
    }
    // Each array grows on its own and is kept even if a later one fails, so the old entries stay
    // reachable; the count grows only when all three and the key copy exist.
    size_t count = static_cast<size_t>(m_stringCount) + 1;
    char** keys = static_cast<char**>(realloc(m_stringKeys, count * sizeof(char*)));
    if (keys) m_stringKeys = keys;
    char** values = static_cast<char**>(realloc(m_stringValues, count * sizeof(char*)));
    if (values) m_stringValues = values;
    unsigned char* owned = static_cast<unsigned char*>(realloc(m_stringOwned, count));
    if (owned) m_stringOwned = owned;
    char* keyCopy = strdup(key);
    if (!keys || !values || !owned || !keyCopy) {
        ZCore::logMessage("Game: no memory to add the string %s, ERROR", key);
        free(keyCopy);
        free(copy);
        return;
    }
    // The new key is a copy at an index at or past m_stringFileCount, which is how removeString
    // and freeStringTable know to free it.
    m_stringKeys[m_stringCount] = keyCopy;
    m_stringValues[m_stringCount] = copy;
    m_stringOwned[m_stringCount] = 1;
    m_stringCount++;
}

void ZGame::removeString(const char* key) {
    if (!key) return;
    for (long i = 0; i < m_stringCount; i++) {
        if (strcmp(m_stringKeys[i], key) != 0) continue;
        if (i >= m_stringFileCount) free(m_stringKeys[i]);
        if (m_stringOwned[i]) free(m_stringValues[i]);
        // Later entries shift down by one and keep their order; since read entries all come before
        // added ones, the file count shrinks with a read entry. Example: with 3 read and 1 added,
        // removing index 1 leaves 2 read and the added one at index 2.
        for (long j = i; j + 1 < m_stringCount; j++) {
            m_stringKeys[j] = m_stringKeys[j + 1];
            m_stringValues[j] = m_stringValues[j + 1];
            m_stringOwned[j] = m_stringOwned[j + 1];
        }
        m_stringCount--;
        if (i < m_stringFileCount) m_stringFileCount--;
        return;
    }
}

void ZGame::freeStringTable() {
    // Only added keys and owned values are freed one by one; the rest live in the two blocks freed
    // below.
    for (long i = 0; i < m_stringCount; i++) {
        if (m_stringOwned && m_stringOwned[i]) free(m_stringValues[i]);
        if (i >= m_stringFileCount) free(m_stringKeys[i]);
    }
    free(m_stringKeys);
    free(m_stringValues);
    free(m_stringOwned);
    free(m_stringKeyBlock);
    free(m_stringValueBlock);
    // Afterwards all pointers are null and both counts zero, so a second call frees nothing and
    // the table reads as empty.
    m_stringKeys = m_stringValues = nullptr;
    m_stringOwned = nullptr;
    m_stringKeyBlock = m_stringValueBlock = nullptr;
    m_stringCount = m_stringFileCount = 0;
}

void ZGame::enableCrashReporter(bool enable, const char* address) {
    if (enable) {
        // The address is cut to 255 bytes with a terminator always written; disabling clears it
        // and removes the handler.
        strncpy(m_crashAddress, address ? address : "", sizeof(m_crashAddress) - 1);
        m_crashAddress[sizeof(m_crashAddress) - 1] = 0;
        ZSysDebug::catchExceptions(crashHandler);
    } else {
        m_crashAddress[0] = 0;
        ZSysDebug::catchExceptions(nullptr);
    }
}

void ZGame::composePath(const char* prefix, const char* name, char* out, unsigned long size) {
    ZFilePath::composePath(prefix, name, out, size);
}

void ZGame::enquoteMessage(const char* src, char* dst, unsigned long size) {
    if (size == 0) return;
    static const char kHex[] = "0123456789abcdef";
    unsigned long used = 0;
    // Bytes below 32 or above 127 become %xx in lowercase hex, e.g. a newline becomes %0a; others
    // are copied. The used + 3 < size test keeps room for a whole escape plus the terminator, so
    // the text is cut before an escape would be split, and the output is always terminated.
    for (; *src && used + 3 < size; src++) {
        unsigned char c = static_cast<unsigned char>(*src);
        if (c < 32 || c > 127) {
            dst[used++] = '%';
            dst[used++] = kHex[c >> 4];
            dst[used++] = kHex[c & 15];
        } else {
            dst[used++] = static_cast<char>(c);
        }
    }
    dst[used] = 0;
}

void ZGame::crashHandler(bool assertion, unsigned long code, const char* name, bool hasParameter,
                         unsigned long parameter, const char* file, long line, long stackDepth,
                         const unsigned long* stackAddresses, const char* const* stackSymbols) {
    ZGame* game = g_lpGame;
    // With no game object there is nothing to report from, so the process just exits with failure.
    if (!game) exit(kExitFailure);
    game->detachWindowCallbacks();

    // The report grows in one 1024-byte buffer: each piece is formatted into 256 bytes, then
    // appended with the buffer's size.
    char message[1024] = {0};
    char piece[256];
    if (assertion) {
        snprintf(piece, sizeof(piece), game->getBuiltinString("BUILTIN_ASSERTION"), file,
                 static_cast<int>(line));
        ZBoundedText::append(message, sizeof(message), piece);
        ZBoundedText::append(message, sizeof(message), "\n");
    } else {
        snprintf(piece, sizeof(piece), game->getBuiltinString("BUILTIN_CRASH"),
                 static_cast<unsigned>(code), name);
        ZBoundedText::append(message, sizeof(message), piece);
        ZBoundedText::append(message, sizeof(message), "\n");
        if (hasParameter) {
            snprintf(piece, sizeof(piece), game->getBuiltinString("BUILTIN_CRASH_PARAM"),
                     static_cast<unsigned>(parameter));
            ZBoundedText::append(message, sizeof(message), piece);
            ZBoundedText::append(message, sizeof(message), "\n");
        }
    }
    snprintf(piece, sizeof(piece), game->getBuiltinString("BUILTIN_REPORT_BODY"),
             ZMiscTools::getOSVersion(), rendererName(ZCore::getRenderer()));
    ZBoundedText::append(message, sizeof(message), piece);
    ZBoundedText::append(message, sizeof(message), "\n");
    // One line per frame: index, address and symbol, as in 3: 0x0040a1f0 (main).
    for (long i = 0; i < stackDepth; i++) {
        snprintf(piece, sizeof(piece), "%ld: 0x%08lx (%s)\n", i, stackAddresses[i],
                 stackSymbols[i]);
        ZBoundedText::append(message, sizeof(message), piece);
    }
    // Logged and the state left before the box, so both happen even if the box never returns.
    ZCore::logMessage("Game: crash\n\n%s", message);
    game->leaveStateForBox();

    // A result of 1 exits without a mail; any other builds a mailto link to the address given to
    // enableCrashReporter, with subject and body filled in raw.
    if (ZMiscTools::alertBox(game->getBuiltinString("BUILTIN_REPORT_CAPTION"), message,
                             game->getBuiltinString("BUILTIN_REPORT_SEND"),
                             game->getBuiltinString("BUILTIN_REPORT_QUIT")) == 1)
        exit(kExitFailure);

    char subject[256];
    snprintf(subject, sizeof(subject), game->getBuiltinString("BUILTIN_REPORT_EMAIL_SUBJECT"),
             game->getGameName());
    char mail[4096];
    snprintf(mail, sizeof(mail), "mailto:%s?subject=%s&body=%s", game->m_crashAddress, subject,
             message);
    // Three times the mail buffer, as enquoteMessage turns each byte into at most three.
    char url[4096 * 3];
    // The whole link is percent-encoded at once, so the report's newlines and other control or
    // non-ASCII bytes can travel in the URL.
    enquoteMessage(mail, url, sizeof(url));
    ZMiscTools::launchURL(url, false);
    exit(kExitFailure);
}
