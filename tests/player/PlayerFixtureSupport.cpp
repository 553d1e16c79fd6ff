/*
 * Supports the player tests: graphics that decode real pictures through the resource layer, a
 * count of decodes running at once that can hold loader threads until a wanted number overlap, and
 * the fixture's setup, picture encoding and zip mounting. SetUp installs the graphic and batch
 * factories and resets the static counters, since they outlive each test. A test then add()s
 * files, mount()s them as an archive, and play()s scenes and runs frames(). Decodes run on
 * whichever thread loads, so the side-by-side state sits under its own mutex, and the recording
 * graphic's counters sit under another that is held across each graphic's construction and
 * destruction.
 */
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "PlayerFixture.h"
#include "RecordingBatch.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZImage.h"
#include "ZManagedGraphicList.h"
#include "ZManagedVideoList.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZSysThread.h"
#include "ZUIElement.h"

// Static, so they carry over from test to test; SetUp sets all three back.
std::atomic<long> DecodingGraphic::decodeDelayMs{0};
std::atomic<long> DecodingGraphic::decodes{0};
std::function<void(const char*)> DecodingGraphic::onDecode;

namespace {

// The graphic's first base locks it before RecordingGraphic is built, and DecodingGraphic's
// constructor body unlocks it. DecodingGraphic's destructor locks it again, and that base's
// destructor unlocks it once RecordingGraphic is gone.
std::mutex g_graphicCounters;

// Decodes side by side of the files awaited, guarded by their own lock.
std::mutex g_sideBySideMutex;
std::condition_variable g_sideBySideChanged;
std::string g_sideBySidePart;  // empty: no file is counted
// g_decoding counts awaited-file decodes in progress and g_mostDecoding its peak; g_awaitedDecodes
// is the count still awaited, where 0 or less holds no one.
long g_decoding = 0;
long g_mostDecoding = 0;
long g_awaitedDecodes = 0;
long g_threadsWhenReached = -1;
bool g_sideBySideMissed = false;

// A null path or an empty part counts nothing; otherwise any path containing the part counts, e.g.
// part "big" matches "data/graphics/big2.png".
bool countedSideBySide(const char* path) {
    return path && !g_sideBySidePart.empty() && strstr(path, g_sideBySidePart.c_str());
}

void enterDecode(const char* path) {
    std::unique_lock<std::mutex> lock(g_sideBySideMutex);
    if (!countedSideBySide(path)) return;
    g_mostDecoding = std::max(g_mostDecoding, ++g_decoding);
    g_sideBySideChanged.notify_all();
    // Without an awaited count the decode is only counted, never held.
    if (g_awaitedDecodes <= 0) return;
    // With awaitSideBySide(3, "x"), the first two decoders wait here. The third makes g_decoding
    // 3, finds the predicate true, records the thread count and zeroes g_awaitedDecodes. Its
    // notify lets the other two leave; they see 0 and record nothing.
    auto reached = [] { return g_awaitedDecodes <= 0 || g_decoding >= g_awaitedDecodes; };
    // The limit only turns a hang into a failure.
    if (!g_sideBySideChanged.wait_for(lock, std::chrono::seconds(20), reached))
        g_sideBySideMissed = true;
    // Every thread that decodes them is held in here now: none has ended.
    if (g_awaitedDecodes > 0 && !g_sideBySideMissed)
        g_threadsWhenReached = ZSysThread::getLiveCount();
    // Zeroed after a timeout too, so a miss frees every other held decoder at once instead of each
    // waiting out its own limit.
    g_awaitedDecodes = 0;
    g_sideBySideChanged.notify_all();
}

// Uses the same test as enterDecode, so a counted decode is uncounted when it ends.
void leaveDecode(const char* path) {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    if (countedSideBySide(path)) g_decoding--;
}

ZGraphic* makeDecodingGraphic() {
    return new DecodingGraphic();
}

ZBatch* makeBatch() {
    return new RecordingBatch();
}

// "data/graphics/a.png" gives "a.png"; a path without a slash comes back whole.
std::string baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

GraphicCountersLock::GraphicCountersLock() {
    acquire();
}

GraphicCountersLock::~GraphicCountersLock() {
    release();
}

// Locks and unlocks without a scope: each call is paired with the other across a graphic's
// constructor and destructor.
void GraphicCountersLock::acquire() {
    g_graphicCounters.lock();
}

void GraphicCountersLock::release() {
    g_graphicCounters.unlock();
}

long DecodingGraphic::mostSideBySide() {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    return g_mostDecoding;
}

void DecodingGraphic::awaitSideBySide(long count, const char* namePart) {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    g_awaitedDecodes = count;
    g_sideBySidePart = namePart ? namePart : "";
}

bool DecodingGraphic::sideBySideMissed() {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    return g_sideBySideMissed;
}

long DecodingGraphic::threadsWhenSideBySide() {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    return g_threadsWhenReached;
}

void DecodingGraphic::resetSideBySide() {
    std::lock_guard<std::mutex> lock(g_sideBySideMutex);
    g_decoding = g_mostDecoding = g_awaitedDecodes = 0;
    g_threadsWhenReached = -1;
    g_sideBySidePart.clear();
    g_sideBySideMissed = false;
}

// The hook and the delay come before enterDecode, so a decode held by a gate or a delay is not yet
// counted side by side.
bool DecodingGraphic::decode(const char* path) {
    if (onDecode) onDecode(path);
    if (long delay = decodeDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    enterDecode(path);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // A null path or a resource that fails to load skips decoding, and data stays null.
    bool decoded = path && ZResource::loadResource(path, data, size);
    ZImage image;
    decoded = decoded && image.decodeImage(ZImage::detectFormat(path), data, size);
    delete[] data;
    // Reached on failure too, so a failed decode still leaves the side-by-side count.
    leaveDecode(path);
    if (!decoded) return false;
    // Size, file name and the decodes counter change only on success.
    width = static_cast<float>(image.getImageWidth());
    height = static_cast<float>(image.getImageHeight());
    file = baseName(path);
    decodes++;
    return true;
}

// Phase 1 only decodes, phase 2 only logs the upload, and any other phase does both: phase 0 on
// a.png decodes it and writes "upload a.png". Phase 2 logs the file that an earlier phase of the
// same graphic set.
bool DecodingGraphic::loadPicture(const char* path, bool, bool, bool, long phase,
                                  ZGraphicSpliceStruct*) {
    // The first phase runs on loader threads: it writes nothing to the shared log.
    if (phase != 2 && !decode(path)) return false;
    if (phase != 1) RecordingLog::add("upload " + file);
    return true;
}

bool DecodingGraphic::loadPictureWithMask(const char* colorPath, const char* maskPath, bool, bool,
                                          long phase, ZGraphicSpliceStruct*) {
    if (phase != 2) {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        // The mask must load but is only read and dropped; only the colour picture is decoded, so
        // file and size come from it.
        if (!maskPath || !ZResource::loadResource(maskPath, data, size)) return false;
        delete[] data;
        if (!decode(colorPath)) return false;
    }
    if (phase != 1) RecordingLog::add("upload " + file);
    return true;
}

// No decode and no upload line: the size comes from the arguments and file reads "array".
bool DecodingGraphic::makePictureFromArray(uint32_t*, long w, long h, bool, bool, bool,
                                           ZGraphicSpliceStruct*) {
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    file = "array";
    return true;
}

TestPlayer::TestPlayer(ZWindow* window) {
    m_window = window;
    // The base index is the root element's child count at construction, or 0 without a root, so
    // ZUIElement::initialize must run first, as SetUp does.
    setBaseIndex(ZUIElement::getRootElement() ? ZUIElement::getRootElement()->getChildrenCount()
                                              : 0);
    char folder[260];
    m_graphics->setPrefix(
        ZMiscTools::makeFilePathInBuffer("data/graphics", folder, sizeof(folder)));
    m_videos->setPrefix(ZMiscTools::makeFilePathInBuffer("data/videos", folder, sizeof(folder)));
}

TestPlayer::~TestPlayer() {
    unloadGame();
    // The window belongs to the fixture; the player only points at it.
    m_window = nullptr;
}

void PlayerFixture::SetUp() {
    ZMiscTools::initMiscTools();
    ZResource::initialize();
    RecordingLog::install();
    // Set before the player exists, so graphics made through ZCore's factory during the test are
    // DecodingGraphics.
    ZCore::setRenderFactories(makeDecodingGraphic, makeBatch);
    DecodingGraphic::decodeDelayMs = 0;
    DecodingGraphic::decodes = 0;
    DecodingGraphic::onDecode = nullptr;
    // Clears the awaited part, the counts and the miss flag that a previous test may have left.
    DecodingGraphic::resetSideBySide();
    ZUIElement::initialize(&window);
    player = new TestPlayer(playerWindow());
}

// The player goes before the UI tree and resources it uses; the archives are unlinked only after
// the resources are cleaned up.
void PlayerFixture::TearDown() {
    delete player;
    player = nullptr;
    ZUIElement::cleanup();
    RecordingLog::uninstall();
    ZResource::cleanup();
    for (const std::string& archive : m_archives) unlink(archive.c_str());
}

void PlayerFixture::addPicture(const std::string& name, long width, long height, uint32_t argb) {
    add(name, encodePicture(width, height, argb, ZImage::detectFormat(name.c_str())));
}

std::string PlayerFixture::encodePicture(long width, long height, uint32_t argb, long format) {
    ZImage image;
    uint32_t* pixels = new uint32_t[static_cast<size_t>(width * height)];
    // Bytes R, G, B, A in memory.
    uint32_t rgba =
        ((argb >> 16) & 0xff) | (argb & 0xff00) | ((argb & 0xff) << 16) | (argb & 0xff000000u);
    // For 0x80FF2010 (alpha 0x80, red 0xFF, green 0x20, blue 0x10) rgba is 0x801020FF, the bytes
    // FF 20 10 80 on a little-endian machine.
    for (long i = 0; i < width * height; i++) pixels[i] = rgba;
    // The alpha flag is set for any colour whose alpha isn't 0xFF.
    image.setPixels(width, height, (argb >> 24) != 0xff, pixels, false, true);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // An encoding failure yields an empty string, which add() stores as an empty file.
    if (!image.encodeImage(format, data, size, 90)) return std::string();
    std::string bytes(reinterpret_cast<char*>(data), size);
    delete[] data;
    return bytes;
}

// Each archive is named after the process id and its index in m_archives, so mounts within one
// test, and test programs running at once, write separate files.
void PlayerFixture::mount() {
    std::string archive = std::string(ZMiscTools::getGameFolder()) + "/player-test-" +
                          std::to_string(getpid()) + "-" + std::to_string(m_archives.size()) +
                          ".pak";
    // Recorded before it is written, so TearDown unlinks it even when an assertion below returns
    // early.
    m_archives.push_back(archive);
    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // m_files is a map, so entries go into the zip in name order, and a name added twice keeps its
    // last bytes.
    for (const auto& [name, bytes] : m_files) {
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mday = 1;
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    m_files.clear();
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_EQ(ZResource::addArchive(archive.c_str(), 0, nullptr), 0);
}

CScene* PlayerFixture::play(const char* name, long layer) {
    return player->playScene(name, layer);
}

// With the default length, 60 frames advance the player by 1000 ms; each frame moves before it
// draws.
void PlayerFixture::frames(long count, double ms) {
    for (long i = 0; i < count; i++) {
        player->move(ms);
        player->blit();
    }
}

// element("intro", "door") looks up "sprite_intro_door".
ZUIElement* PlayerFixture::element(const std::string& scene, const std::string& sprite) {
    return ZUIElement::getElementByName(("sprite_" + scene + "_" + sprite).c_str());
}
