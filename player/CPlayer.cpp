/*
 * Runs the game as a whole. The constructor registers the player in g_lpPlayer, and
 * createGameWindow loads the settings and opens the window while a thread reads the start scene
 * ahead. loadGame mounts the archives, reads game.ini and the override file, and inserts the start
 * scene and overlays into their slots. Each renderFrame pumps events, moves the inserted scenes in
 * capped sub-steps, calls the scene handlers and queued loads, draws layer by layer, then applies
 * pending restores and override restarts. Events arriving while a switch draws a frame are
 * deferred, and unloadGame and destroyGameWindow undo the loading and the window.
 */
#include "CPlayer.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CEmitter.h"
#include "CGame.h"
#include "CUIDisplayHandler.h"
#include "CUIStreamedImage.h"
#include "ZBoundedText.h"
#include "ZCore.h"
#include "ZDisplayConnection.h"
#include "ZEvent.h"
#include "ZGraphic.h"
#include "ZIniReader.h"
#include "ZInput.h"
#include "ZManagedFontList.h"
#include "ZManagedGraphicList.h"
#include "ZManagedSampleList.h"
#include "ZManagedVideoList.h"
#include "ZMiscTools.h"
#include "ZRandom.h"
#include "ZResource.h"
#include "ZResourceStat.h"
#include "ZSound.h"
#include "ZStateFolder.h"
#include "ZSysThread.h"
#include "ZUIElement.h"
#include "ZVideo.h"
#include "ZWindow.h"

namespace {

// A frame's time is capped to this before the scenes move, so a stall of 1000 advances them only
// 200.
const double kMaxFrameStep = 200;
// Scenes advance in sub-steps of at most this length: a frame of 50 runs as 20, 20 and 10.
const double kSceneStep = 20;

// A file of the state folder: the folder is absolute and used whole. Without a folder (the
// system's was too long to use) there is no such file: never one at the root.
std::string stateFile(const char* folder, const char* name) {
    // A folder "/s" and the name "log.txt" give "/s/log.txt"; a null or empty folder gives an
    // empty string.
    return folder && *folder ? std::string(folder) + "/" + name : std::string();
}

// A lost display ends the process before destroyGameWindow can save: the settings are written
// on that path instead.
void saveSettingsOnLostDisplay() {
    if (CPlayer::g_lpPlayer) CPlayer::g_lpPlayer->saveSettings();
}

// Global methods reach every inserted scene without the sprite, flag and name filters of
// callSceneHandlers. A user event is global only when its text starts with "global:", in any case.
bool isGlobalMethod(long method, const char* text) {
    if (method == eSceneHandlerReset || method == eSceneHandlerNewSpriteUnderCursor) return true;
    return method == eSceneHandlerUserEvent && text && strncasecmp(text, "global:", 7) == 0;
}

// Ends the tile loaders of the streamed images under the element, dropping their tiles.
void freeStreamedImages(ZUIElement* element) {
    // Depth first: each child's loaders end before its own children are visited.
    for (ZUIElement* child = element->getFirstChildElement(); child;
         child = child->getNextSiblingElement()) {
        if (CUIStreamedImage* image = CUIStreamedImage::isUIStreamedImage(child))
            image->freeResources();
        freeStreamedImages(child);
    }
}

}  // namespace

CPlayer* CPlayer::g_lpPlayer = nullptr;

CPlayer::CPlayer() {
    // Set first, because the static event handler and the save hook reach the player only through
    // it.
    g_lpPlayer = this;
    // Known before the window exists: scene containers and the pan helper size by it.
    CGame::getScreenSize(m_designWidth, m_designHeight, m_windowWidth, m_windowHeight);
    // Only a positive count arms the quit aid; text that is not a number parses to 0 and is
    // ignored. A value of "300" makes countFrameForQuitAid quit on the 300th frame.
    if (const char* frames = getenv(kQuitAfterFramesVariable)) {
        long n = atol(frames);
        if (n > 0) m_framesLeftBeforeQuit = n;
    }
    if (const char* seed = getenv(kRandomSeedVariable)) {
        // Parsed as decimal, so text that is not a number seeds 0. The seed is logged so a run can
        // be repeated.
        unsigned long value = strtoul(seed, nullptr, 10);
        ZRandom::seed(value);
        ZCore::logMessage("Game: random numbers seeded with %lu from %s", value,
                          kRandomSeedVariable);
    }
    // Videos opened from now on leave their colour conversion to the shared YUV shader where
    // the window has one.
    ZVideo::enablePixelShader(true);
}

CPlayer::~CPlayer() {
    // The read-ahead thread is joined before the global pointer goes.
    dropPrefetchedScene();
    g_lpPlayer = nullptr;
    m_actionFilter = nullptr;
    releaseSounds();
    releaseEventRecords();
}

const char* CPlayer::getGameName() {
    return CGame::getGameName();
}

const char* CPlayer::getSafeGameName() {
    return CGame::getSafeGameName();
}

const char* CPlayer::getSafeDeveloperName() {
    return CGame::getSafeDeveloperName();
}

const char* CPlayer::getGameVersion() {
    return CGame::getGameVersion();
}

const char* CPlayer::getString(const char* id) {
    return ZGame::getString(CGame::swapStringId(id));
}

// Settings are written before the threads stop.
void CPlayer::endWorkForBox() {
    saveSettings();
    endThreadsForBox();
}

void CPlayer::endThreadsForBox() {
    dropPrefetchedScene();
    for (CScene* scene = m_loadedScenes.head; scene; scene = ZList<CScene>::nextOf(scene)) {
        if (!scene->loaderThread) continue;
        // Each loader sees cancel before its thread object is deleted, so it can stop early
        // instead of finishing the scene.
        scene->cancel = true;
        delete scene->loaderThread;  // joins it
        scene->loaderThread = nullptr;
    }
    stopStreamedSounds(-1);
    delete m_streamerThread;
    m_streamerThread = nullptr;
    // Streamed-image loaders end after the scene loaders and the streamer thread, and before video
    // and sound shut down.
    if (ZUIElement* root = ZUIElement::getRootElement()) freeStreamedImages(root);
    ZVideo::cleanup();
    ZSound::cleanup();
}

ZWindow* CPlayer::createGameWindow() {
    // With no state folder, the log path is empty.
    ZCore::enableLog(stateFile(getStateFolder(), "log.txt").c_str(), getGameName(),
                     getGameVersion(), true);
    loadSettings();

    // The renderer kind is fixed at 1 whatever the settings say.
    m_rendererKind = 1;
    ZWindow* window = ZCore::createZWindow(static_cast<Erenderer>(m_rendererKind), false,
                                           strcmp(readSetting("stencilbuffer"), "1") == 0);
    if (!window) return nullptr;
    // Read again now that the window exists.
    CGame::getScreenSize(m_designWidth, m_designHeight, m_windowWidth, m_windowHeight);
    // The aspect ratio is fixed only while the stretch setting reads "0".
    window->setFixedAspectRatio(strcmp(readSetting("stretch"), "0") == 0);
    window->enableFullscreenWindow(true);
    // A configured window size is used, with a zero dimension taken from the design size: a window
    // of 1280 by 0 with a design of 1024 by 768 opens at 1280 by 768.
    if (m_windowWidth > 0 || m_windowHeight > 0)
        window->setActualWindowedSize(
            static_cast<long>(m_windowWidth > 0 ? m_windowWidth : m_designWidth),
            static_cast<long>(m_windowHeight > 0 ? m_windowHeight : m_designHeight));
    long width = static_cast<long>(m_designWidth);
    long height = static_cast<long>(m_designHeight);
    // A windowed request that the design size does not fit becomes fullscreen "1", which the next
    // line reads back.
    if (strcmp(readSetting("fullscreen"), "0") == 0 && !window->checkWindowedMode(width, height))
        m_settings.set(CPlayerSettings::indexOf("fullscreen"), "1");
    bool windowed = strcmp(readSetting("fullscreen"), "0") == 0;
    // Opening a window mostly waits on the system (its OpenGL libraries load): the start scene
    // is read meanwhile.
    startPrefetch();
    // The window is asked for 32 bits per pixel at the design size.
    if (window->createGameWindow(width, height, 32, windowed, getGameName(), 0)) {
        m_windowJustCreated = true;
        if (!m_touchMode) {
            ZInput::hidePointer();
            window->displayMouse(true);
        } else {
            window->simulateTouchscreen(true);
        }
        window->setGamma(1.0f);
        window->setZOZCallBack(staticEventHandler);
        window->setMaxFrameRate(0);
        window->enableMultiTouch(true);
        // From here on, the settings are saved if the display connection is lost.
        ZDisplayConnection::setSaveHook(saveSettingsOnLostDisplay);
        return window;
    }
    // On failure, the read-ahead and all loader threads end first; then the window is deleted and
    // forgotten, and null comes back.
    endThreadsForBox();
    leaveStateForBox();
    ZMiscTools::alertBox(getGameName(), "Couldn't create game window", "Ok", nullptr);
    delete window;
    ZCore::forgetZWindow();
    return nullptr;
}

bool CPlayer::loadGame() {
    // Every scene slot starts empty, as do the music, drag, restore and pointer-lock state.
    for (char* slot : m_sceneSlots) slot[0] = '\0';
    m_musicName.clear();
    m_musicVolume = 100;
    m_musicMuted = m_ambientMuted = false;
    m_dragInProgress = false;
    m_restorePath.clear();
    m_restorePending = false;
    m_pointerLocked = false;
    m_systemFontPath = "data/sysfont.ttf";

    // Does nothing when startPrefetch has already mounted the archives.
    mountArchives();

    CEmitter::g_nMaxEmitters = 500;
    ZUIElement::setBatchVertexCount(1000);
    ZUIElement::initialize(m_window);
    createCursorContainer();
    makeDrawingGraphics();

    readConfig();
    readLanguageStringTable();
    m_placeholderSound = new ZSound();

    overrideConfig();
    m_restartFromOverride = false;
    m_eventForwarded = false;

    // Counts the root children present before any scene; each scene container later sits at this
    // index plus its layer.
    m_baseIndex = ZUIElement::getRootElement()->getChildrenCount();
    ZSound::setGlobalVolumes(100, 100);
    CGame::enumerateDisplayHandlers();

    // Slot 0 takes the start scene, slots 1..overlayCount take the overlays in order, and the rest
    // stay empty. Two overlays fill slots 1 and 2.
    ZBoundedText::copy(m_sceneSlots[0], sizeof(m_sceneSlots[0]), m_startScene);
    for (long i = 1; i < kSceneSlots; i++)
        ZBoundedText::copy(m_sceneSlots[i], sizeof(m_sceneSlots[i]),
                           i <= m_overlayCount ? m_overlays[i - 1] : "");
    resetSceneHandlers();
    CGame::displayLoadingStatus(true);
    m_loadingStatusShown = true;
    insertStartScenes();
    // A read-ahead still held once the start scenes are in, one that loading did not take, is
    // cancelled and freed.
    dropPrefetchedScene();

    CGame::postInit();
    resetFrameLoop();
    m_gameLoaded = true;
    return true;
}

void CPlayer::mountArchives() {
    // The flag is set before mounting, so a second call does nothing.
    if (m_archivesMounted) return;
    m_archivesMounted = true;
    ZMiscTools::setFileSource(true);
    CGame::enumeratePakfiles();
    char folder[PATH_MAX];
    m_graphics->setPrefix(
        ZMiscTools::makeFilePathInBuffer("data/graphics", folder, sizeof(folder)));
    m_fonts->setPrefix(ZMiscTools::makeFilePathInBuffer("data/fonts", folder, sizeof(folder)));
    m_samples->setPrefix(ZMiscTools::makeFilePathInBuffer("data/sfx", folder, sizeof(folder)));
    m_videos->setPrefix(ZMiscTools::makeFilePathInBuffer("data/videos", folder, sizeof(folder)));
}

void CPlayer::startPrefetch() {
    // Runs only before the archives are mounted, so it works once and never after loadGame has
    // mounted them.
    if (m_archivesMounted) return;
    ZSound::openDeviceAhead();
    mountArchives();
    prefetchStartScene();
}

void CPlayer::prefetchStartScene() {
    // At most one read-ahead exists at a time.
    if (m_prefetched) return;
    // The name loadGame will find, read without a word: loadGame reads it again and reports.
    char name[100] = {};
    ZCore::muteLogOnThisThread(true);
    char path[PATH_MAX];
    ZMiscTools::makeFilePathInBuffer("data/game/game.ini", path, sizeof(path));
    ZIniReader config;
    // A readable game.ini without startscene leaves the name empty, and then nothing is read
    // ahead.
    if (config.setIni(path) && !config.getString("config", "startscene", name, sizeof(name)))
        name[0] = '\0';
    ZIniReader editor;
    char replaced[100];
    // The override's start scene replaces game.ini's only when it is present and not empty.
    if (editor.setIni(overridePath(path, sizeof(path))) &&
        editor.getString("config", "startscene", replaced, sizeof(replaced)) && replaced[0])
        ZBoundedText::copy(name, sizeof(name), replaced);
    ZCore::muteLogOnThisThread(false);
    if (!name[0]) return;
    // Backslashes become slashes, so menus\main becomes menus/main.
    for (char* c = name; *c; c++)
        if (*c == '\\') *c = '/';
    // Kept for takePrefetchedScene, which hands the scene over only on a case-insensitive match.
    ZBoundedText::copy(m_prefetchedName, sizeof(m_prefetchedName), name);
    m_prefetched = new CScene();
    nameScene(m_prefetched, name);
    // The font suffix is taken now; a later setFontSuffix does not reach the read-ahead.
    ZBoundedText::copy(m_prefetched->fontSuffix, sizeof(m_prefetched->fontSuffix), m_fontSuffix);
    m_prefetchThread = new ZSysThread(prefetchThreadMain, this, 0, 0);
}

void CPlayer::prefetchThreadMain(void* player, long) {
    // Uses half the reported cores and at least 1: 8 cores give 4, and a report of 0 still gives
    // 1.
    CPlayer* self = static_cast<CPlayer*>(player);
    // The thread's log lines go into m_prefetchLog instead of the log.
    ZCore::captureLogOnThisThread(&self->m_prefetchLog);
    // Its pictures and fonts side by side on half the cores, as the window's making needs the
    // processor too; a font's pages then on every core. Measured: all of it on half the cores
    // makes the start slower, and so, by less, does all of it on every core.
    loaderThreadMain(self->m_prefetched,
                     std::max(1L, static_cast<long>(std::thread::hardware_concurrency()) / 2));
}

CScene* CPlayer::takePrefetchedScene(const char* name) {
    // A different name, or no read-ahead at all, leaves things in place and returns null.
    if (!m_prefetched || strcasecmp(m_prefetchedName, name) != 0) return nullptr;
    // Deleting the thread waits for the read to finish; the caller then owns the scene.
    delete m_prefetchThread;  // joins it
    m_prefetchThread = nullptr;
    CScene* scene = m_prefetched;
    m_prefetched = nullptr;
    // Errors from the silent read are cleared.
    scene->loadError.clear();
    return scene;
}

void CPlayer::dropPrefetchedScene() {
    // Cancel is raised before the join so the loader can stop early. The thread and the log go
    // even without a scene.
    if (m_prefetched) m_prefetched->cancel = true;
    delete m_prefetchThread;
    m_prefetchThread = nullptr;
    dropPrefetchLog();
    if (!m_prefetched) return;
    unloadScene(m_prefetched);
    m_prefetched->freeDefinition();
    delete m_prefetched;
    m_prefetched = nullptr;
}

void CPlayer::dropPrefetchLog() {
    // Swapping with an empty string also frees the log's capacity.
    std::string().swap(m_prefetchLog);
}

void CPlayer::makeDrawingGraphics() {
    m_drawGraphic = ZCore::createZGraphic();
    if (m_drawGraphic) m_drawGraphic->setTextureQuality(true);
    m_whiteGraphic = ZCore::createZGraphic();
    if (m_whiteGraphic) {
        // All bytes set to 0xFF make every pixel 0xFFFFFFFF.
        uint32_t* white = new uint32_t[64 * 64];
        memset(white, 0xFF, 64 * 64 * sizeof(uint32_t));
        m_whiteGraphic->makePictureFromArray(white, 64, 64, true, false, false, nullptr);
        delete[] white;
    }
}

void CPlayer::insertStartScenes() {
    // Slots are loaded from last to first. The containers are then moved to the base index plus
    // their layer, which fixes the drawing order whatever the insertion order.
    for (long slot = kSceneSlots - 1; slot >= 0; slot--) {
        if (!m_sceneSlots[slot][0]) continue;
        CScene* scene = loadScene(m_sceneSlots[slot]);
        uploadScene(scene);
        // Nothing to show without the main scene; a missing overlay only loses its layer.
        if (slot == 0 && (!scene || scene->status < 3)) {
            // The file that failed is named when known; otherwise the scene's name is used.
            abortOnFile(getFailedFile()[0] ? getFailedFile() : m_sceneSlots[0]);
            continue;
        }
        insertScene(scene, slot, false);
    }
    for (CInsertedScene* inserted = m_insertedScenes.head; inserted;
         inserted = ZList<CInsertedScene>::nextOf(inserted))
        if (inserted->scene->container)
            inserted->scene->container->moveToIndex(m_baseIndex + inserted->layer);
}

void CPlayer::readLanguageStringTable() {
    // An empty language means english, and a language without its string table falls back to
    // english's.
    if (!m_language[0]) ZBoundedText::copy(m_language, sizeof(m_language), "english");
    char path[260];
    snprintf(path, sizeof(path), "data/game/%s.txt", m_language);
    ZResourceStat stat;
    char absolute[PATH_MAX];
    if (!ZResource::stat(ZMiscTools::makeFilePathInBuffer(path, absolute, sizeof(absolute)),
                         &stat)) {
        ZCore::logMessage("Game: string table for '%s' not found, using english", m_language);
        snprintf(path, sizeof(path), "data/game/english.txt");
        ZMiscTools::makeFilePathInBuffer(path, absolute, sizeof(absolute));
    }
    readStringTable(absolute);
}

void CPlayer::readConfig() {
    char path[PATH_MAX];
    ZMiscTools::makeFilePathInBuffer("data/game/game.ini", path, sizeof(path));
    ZIniReader reader;
    // Without game.ini the game aborts on that file.
    if (!reader.setIni(path)) {
        abortOnFile("game.ini");
        return;
    }
    // A missing or empty start scene falls back to "test_scene".
    if (!reader.getString("config", "startscene", m_startScene, 100) || !m_startScene[0])
        ZBoundedText::copy(m_startScene, sizeof(m_startScene), "test_scene");
    m_overlayCount = 0;
    // overlay1..overlay8 are read up to the first missing or empty one, so without overlay3,
    // overlay4 is never read.
    for (long i = 0; i < 8; i++) {
        char key[32];
        snprintf(key, sizeof(key), "overlay%ld", i + 1);
        if (!reader.getString("config", key, m_overlays[i], 100) || !m_overlays[i][0]) break;
        m_overlayCount++;
    }
    // jumpto1..jumpto4 come from the [debug] section; a missing key leaves its entry empty.
    for (long i = 0; i < 4; i++) {
        char key[32];
        snprintf(key, sizeof(key), "jumpto%ld", i + 1);
        if (!reader.getString("debug", key, m_debugScenes[i], 100)) m_debugScenes[i][0] = '\0';
    }
}

const char* CPlayer::overridePath(char* path, size_t size) {
    // Beside the state folder, which the system gives: whole and as it is, or none at all.
    std::string file = stateFile(getStateFolder(), "..");
    if (!file.empty()) file += std::string("/") + CGame::getSafeGameEditorName() + "/override.ini";
    // A size of 0 leaves the buffer untouched. A path that does not fit leaves the buffer empty
    // rather than cut short.
    if (size == 0) return path;
    if (file.size() < size)
        memcpy(path, file.c_str(), file.size() + 1);
    else
        path[0] = '\0';
    return path;
}

void CPlayer::overrideConfig() {
    char path[PATH_MAX];
    overridePath(path, sizeof(path));
    ZResourceStat stat;
    // A missing file reads as time 0.
    int64_t time = ZResource::stat(path, &stat) ? stat.modificationTime : 0;
    // The same non-zero modification time as the last check means nothing new; a missing file is
    // checked again every time.
    if (m_overrideTime != 0 && m_overrideTime == time) return;
    ZIniReader reader;
    if (reader.setIni(path)) {
        // The file is deleted as soon as it is opened, so each override applies once. The restart
        // itself waits for renderFrame.
        ZMiscTools::removeFile(path);
        char previous[100];
        ZBoundedText::copy(previous, sizeof(previous), m_startScene);
        if (!reader.getString("config", "startscene", m_startScene, 100) || !m_startScene[0])
            ZBoundedText::copy(m_startScene, sizeof(m_startScene), previous);
        m_restartFromOverride = true;
    }
    m_overrideTime = time;
}

const char* CPlayer::getOverlay(long i) const {
    return i >= 0 && i < m_overlayCount ? m_overlays[i] : "";
}

const char* CPlayer::getDebugSceneName(long i) const {
    // Out-of-range indexes give an empty name, and debug scenes count from 1.
    return i >= 1 && i <= 4 ? m_debugScenes[i - 1] : "";
}

const char* CPlayer::getSceneSlot(long slot) const {
    return slot >= 0 && slot < kSceneSlots ? m_sceneSlots[slot] : "";
}

void CPlayer::setGameLanguage(const char* name) {
    ZBoundedText::copy(m_language, sizeof(m_language), name);
}

void CPlayer::setFontSuffix(const char* suffix) {
    ZBoundedText::copy(m_fontSuffix, sizeof(m_fontSuffix), suffix);
}

void CPlayer::setDebugFont(const char* path) {
    m_systemFontPath = path ? path : "";
}

void CPlayer::setUserEventCallback(UserEventCallback callback, void* data) {
    m_userEventCallback = callback;
    m_userEventData = data;
}

void CPlayer::run() {
    while (m_window && !m_window->isQuit()) renderFrame();
}

void CPlayer::renderFrame() {
    // The frame time is taken before beginFrame, which may leave no window.
    double frameTime = getFrameTime();
    beginFrame();
    if (!m_window) return;
    m_window->processEvents();
    replayDeferredEvents();
    m_window->setClearColor(0, 0, 0, 1);
    move(frameTime);
    blit();

    bool keysDown = ZInput::isPressed(kZKeyLeftControl) && ZInput::isPressed(kZKeyReturn);
    // Toggles fullscreen only on the frame the key chord goes down, so holding it toggles once.
    if (keysDown && !m_fullScreenKeysDown)
        writeSetting("fullscreen", strcmp(readSetting("fullscreen"), "0") == 0 ? "1" : "0", false);
    m_fullScreenKeysDown = keysDown;

    // Counted before its flip, so that the last frame's flip knows the game ends.
    countFrameForQuitAid();
    endFrame(!m_forceRender);

    m_restoredThisFrame = false;
    if (m_restorePending) {
        m_restorePending = false;
        // Swapping empties m_restorePath before the restore, so a restore asked for during this
        // one is kept for a later frame.
        if (!m_restorePath.empty()) {
            CGame::displayLoadingStatus(true);
            std::string path;
            path.swap(m_restorePath);
            restoreGameStateFrom(path.c_str());
            // A reset or quit asked before the restore belonged to the game it replaced.
            m_resetOnNextSwitch = false;
            m_quitOnNextSwitch = false;
            CGame::displayLoadingStatus(false);
        }
    }
    if (m_restartFromOverride) restartFromOverride();
}

void CPlayer::countFrameForQuitAid() {
    // A negative count disables the aid; starting from 3, the third frame sets quit.
    if (m_framesLeftBeforeQuit < 0) return;
    if (--m_framesLeftBeforeQuit <= 0 && m_window) m_window->setQuit(true);
}

void CPlayer::restartFromOverride() {
    // Every slot's scene leaves the screen, but only the main one is unloaded. Overlays stay
    // loaded and are inserted again below.
    for (const char* name : m_sceneSlots) {
        CScene* scene = name[0] ? findLoadedScene(name) : nullptr;
        if (!scene) continue;
        willRemoveScene(scene);
        removeScene(scene);
    }
    if (CScene* main = findLoadedScene(m_sceneSlots[0])) unloadScene(main);
    for (const char* name : m_sceneSlots)
        if (name[0]) resetSceneState(findLoadedScene(name), getSceneStateByName(name, false));
    readLanguageStringTable();
    ZBoundedText::copy(m_sceneSlots[0], sizeof(m_sceneSlots[0]), m_startScene);
    // Slot 0 takes the start scene, which the override may have changed.
    CScene* start = loadScene(m_sceneSlots[0]);
    if (start) uploadScene(start);
    resetFrameLoop();
    for (long slot = kSceneSlots - 1; slot >= 0; slot--) {
        if (!m_sceneSlots[slot][0]) continue;
        if (CScene* scene = findLoadedScene(m_sceneSlots[slot])) insertScene(scene, slot, false);
    }
    m_restartFromOverride = false;
}

void CPlayer::move(double dt) {
    m_playedFrameTime = dt;
    releaseSpritesFreedDuringActions();
    // A locked pointer keeps its last position.
    if (!m_pointerLocked) {
        m_pointerX = ZInput::getMouseX();
        m_pointerY = ZInput::getMouseY();
    }
    m_leftButton = ZInput::getLeftButtonState();
    // Gestures are enabled again every frame; code that wants them off disables them again during
    // its move.
    for (bool& disabled : m_gesturesDisabled) disabled = false;

    double capped = std::min(dt, kMaxFrameStep);
    // m_walkNext is taken before each update, so a scene removed during it does not break the
    // walk. callSceneHandlers saves and restores it.
    for (CInsertedScene* inserted = m_insertedScenes.head; inserted; inserted = m_walkNext) {
        m_walkNext = ZList<CInsertedScene>::nextOf(inserted);
        double remaining = capped;
        bool more = true;
        // A scene whose update returns false skips its remaining sub-steps. Otherwise a frame of
        // 250, capped to 200, runs ten steps of 20.
        while (remaining > 0 && more) {
            double step = std::min(remaining, kSceneStep);
            more = updateScene(inserted->scene, step);
            remaining -= step;
        }
    }
    m_walkNext = nullptr;

    ZUIElement::moveAll();
    callSceneHandlers(eSceneHandlerMove, nullptr, nullptr, 0, nullptr);
    CGame::move();
    executeQueuedLoads();
    updateStreamedSounds(dt);

    bool loadPending = m_pendingLoads > 0;
    // The loading status shows while loads are pending and changes only on a transition.
    if (m_loadingStatusShown && !loadPending) {
        CGame::displayLoadingStatus(false);
        m_loadingStatusShown = false;
    } else if (!m_loadingStatusShown && loadPending) {
        CGame::displayLoadingStatus(true);
        m_loadingStatusShown = true;
    }

    m_dragInProgress = getFirstDraggedSprite() != nullptr;

    ZUIElement* under = ZUIElement::getMousedOverElement();
    CSprite* sprite = getSpriteForElement(under);
    uint64_t flags = flagsOfSprite(sprite);
    bool notify = m_notifyAgain;
    // Handlers hear of a new element or new flags under the cursor only when they change, or on
    // both counts when m_notifyAgain asks.
    if (under != m_mousedOver || notify) {
        m_mousedOver = under;
        callSceneHandlers(eSceneHandlerNewSpriteUnderCursor, sprite, nullptr, 0, nullptr);
    }
    if (flags != m_flagsUnderCursor || notify) {
        m_flagsUnderCursor = flags;
        callSceneHandlers(eSceneHandlerNewFlagsUnderCursor, nullptr, nullptr, flags, nullptr);
    }
    m_notifyAgain = false;
    panAndZoomLayers();
    // Cleared after the first move, so events arriving before it are not dispatched to elements.
    m_windowJustCreated = false;
}

void CPlayer::drawLayer(long layer) {
    CGame::preBlit(layer);
    ZUIElement::blitAll(layer);
    CGame::postBlit(layer);
}

void CPlayer::blit() {
    CScene* main = findLoadedScene(m_sceneSlots[0]);
    // Layer 0 draws first, then a band around the main scene, then the upper layers. The cursor
    // comes last: as plain elements in touch mode, otherwise only when the window can show a
    // mouse.
    if (mainSceneNeedsClear(main)) m_window->setWorldView(0, 0, 0, 1, true);
    drawLayer(0);
    drawBandAroundMainScene(main);
    for (long layer = 1; layer < kSceneSlots; layer++) drawLayer(layer);
    if (m_touchMode)
        ZUIElement::blitAll(kCursorLayer);
    else if (m_window->canDisplayMouse())
        drawCursorLayer();
}

void CPlayer::unloadGame() {
    // Marked unloaded first, so focus events stop touching sound.
    m_gameLoaded = false;
    // Each slot's scene is removed and unloaded before the load queue is flushed and every scene
    // freed.
    for (const char* name : m_sceneSlots) {
        CScene* scene = name[0] ? findLoadedScene(name) : nullptr;
        if (!scene) continue;
        willRemoveScene(scene);
        removeScene(scene);
        unloadScene(scene);
    }
    flushLoadQueue();
    freeAllScenes();
    clearGameState();
    flushSounds(true);
    flushAmbientSounds(true);
    while (CAvailableDisplayHandler* handler = m_displayHandlers.head) {
        m_displayHandlers.remove(handler);
        delete handler;
    }
    releaseSounds();
    m_graphics->freeAll();
    m_fonts->freeAll();
    m_samples->freeAll();
    delete m_placeholderSound;
    m_placeholderSound = nullptr;
    delete m_whiteGraphic;
    m_whiteGraphic = nullptr;
    delete m_drawGraphic;
    m_drawGraphic = nullptr;
    for (long layer = 0; layer < kPanLayers; layer++) deleteGestureArea(layer);
    delete m_cursorContainer;
    m_cursorContainer = nullptr;
    ZUIElement::cleanup();
}

void CPlayer::destroyGameWindow(ZWindow* window) {
    // The window frees every graphic's picture: the read ahead must not be decoding into one.
    dropPrefetchedScene();
    // Written before the window goes: destroying it talks to the display, which may be gone at
    // the end of a session.
    saveSettings();
    // The hook goes before the window, so a lost display no longer saves through it.
    ZDisplayConnection::setSaveHook(nullptr);
    delete window;
    ZSound::cleanup();
    ZCore::cleanup();
}

const char* CPlayer::readSetting(const char* key) const {
    return m_settings.get(key);
}

long CPlayer::readSettingAsLong(const char* key) const {
    // Text that is not a number reads as 0.
    return atol(readSetting(key));
}

void CPlayer::writeSetting(const char* key, const char* value, bool quiet) {
    // Unknown keys are ignored, and the value is normalised before any comparison.
    long index = CPlayerSettings::indexOf(key);
    if (index < 0) return;
    char text[CPlayerSettings::kValueSize];
    CPlayerSettings::normalise(index, value, text, sizeof(text));
    // An unchanged value sends no event and only reapplies the sound volumes.
    if (strcmp(text, m_settings.get(index)) == 0) {
        applySoundVolumes(index);
        return;
    }

    bool refused = false;
    const char* label = CPlayerSettings::g_lpszSettingsLabel[index];
    // The setting at index 2 switches fullscreen. If the window refuses, the setting stays as it
    // was and no event goes out.
    if (index == 2 && m_window) {
        bool full = strcmp(text, "0") != 0;
        if (full) m_window->setFixedAspectRatio(strcmp(readSetting("stretch"), "0") == 0);
        refused = !m_window->toggleFullScreen(full);
    } else if (index == 3 && m_window && strcmp(readSetting("fullscreen"), "0") != 0) {
        m_window->setFixedAspectRatio(strcmp(text, "0") == 0);
        // Out and back in fits the picture anew. The moment out is not the player's switch to
        // windowed, which a desktop too small for the window refuses.
        m_window->forceWindowed();
        m_window->toggleFullScreen(true);
    } else if ((index == 4 || index == 6) &&
               CGame::getSettingIndexForMusic(m_musicName.c_str(), 4) == index && !m_musicMuted) {
        // Music volumes at index 4 or 6 reach the music only when the playing music uses that
        // setting and is not muted. They are scaled by m_musicVolume: 80 with a music volume of 50
        // plays at 40.
        long volume = std::clamp(atol(text), 0l, 100l);
        ZMiscTools::setBackgroundMusicVolume(volume * m_musicVolume / 100);
    }
    if (refused) return;
    m_settings.set(index, text);
    char event[120];
    // Listeners get "setting:<label>" with the setting's label.
    snprintf(event, sizeof(event), "setting:%s", label);
    broadcastUserEvent(event, quiet);
    applySoundVolumes(index);
}

void CPlayer::writeSettingAsLong(const char* key, long value, bool quiet) {
    char text[32];
    snprintf(text, sizeof(text), "%ld", value);
    writeSetting(key, text, quiet);
}

void CPlayer::loadSettings() {
    const std::string path = stateFile(getStateFolder(), "settings.ini");
    std::string reason;
    long recovered = 0;
    // Saving is allowed again at each load, and the last save failure is forgotten.
    m_settingsSavable = true;
    m_settingsSaveFailure.clear();
    // Without a state folder there is no file to read, and none to keep aside: what the folder's
    // failure says is the whole story.
    if (!isStateFolderMade()) {
        m_settings.setDefaults();
        return;
    }
    CPlayerSettings::LoadResult result = m_settings.load(path.c_str(), reason, recovered);
    // Only unreadable or damaged files need more; any other result leaves the loaded settings in
    // force.
    if (result != CPlayerSettings::eLoadUnreadable && result != CPlayerSettings::eLoadDamaged)
        return;

    std::string problem = result == CPlayerSettings::eLoadDamaged
                              ? "is damaged (" + reason + ")"
                              : "cannot be read (" + reason + ")";
    std::string playsWith =
        result == CPlayerSettings::eLoadDamaged && recovered > 0
            ? "the " + std::to_string(recovered) + " settings read from it and the defaults"
            : "the default settings";
    std::string keptAs, why;
    // Once the broken file is kept aside, saving goes on and writes a new one. If it cannot be
    // kept aside, saving stops so the broken file is not overwritten.
    if (ZStateFolder::keepAside(path.c_str(), keptAs, why)) {
        ZCore::logMessage(
            "Game: the settings file %s %s: it is kept as %s; the game plays with %s, "
            "ERROR",
            path.c_str(), problem.c_str(), keptAs.c_str(), playsWith.c_str());
        return;
    }
    m_settingsSavable = false;
    ZCore::logMessage(
        "Game: the settings file %s %s, and it cannot be kept aside as %s (%s): the "
        "game plays with %s and does not save its settings, ERROR",
        path.c_str(), problem.c_str(), keptAs.c_str(), why.c_str(), playsWith.c_str());
}

void CPlayer::saveSettings() {
    const std::string path = stateFile(getStateFolder(), "settings.ini");
    // No path: no state folder, which the start has said.
    if (!m_settingsSavable || path.empty()) return;
    if (m_settings.writeFile(path.c_str())) {
        m_settingsSaveFailure.clear();
        return;
    }
    // The same failure is logged once, until it changes or a save succeeds.
    std::string failure = path + ": " + strerror(errno);
    if (failure == m_settingsSaveFailure) return;
    m_settingsSaveFailure = failure;
    ZCore::logMessage("Game: cannot save the settings to %s, ERROR", failure.c_str());
}

void CPlayer::registerSceneHandler(CSceneHandler* handler) {
    // Null handlers are ignored; handlers are called in registration order.
    if (handler) m_sceneHandlers.addToTail(handler);
}

void CPlayer::resetSceneHandlers() {
    for (CSceneHandler* h = m_sceneHandlers.head; h; h = ZList<CSceneHandler>::nextOf(h))
        h->onReset();
}

void CPlayer::registerDisplayHandler(const char* name, CDisplayHandlerFactory factory) {
    CAvailableDisplayHandler* handler = new CAvailableDisplayHandler();
    ZBoundedText::copy(handler->name, sizeof(handler->name), name);
    handler->factory = factory;
    m_displayHandlers.addToTail(handler);
}

CUIDisplayHandler* CPlayer::createDisplayHandler(const char* name, ZUIElement* parent,
                                                 CScene* scene) {
    CUIDisplayHandler* made = nullptr;
    for (CAvailableDisplayHandler* h = m_displayHandlers.head; h;
         h = ZList<CAvailableDisplayHandler>::nextOf(h)) {
        // Names compare without case, and entries without a factory are skipped. Every match's
        // factory runs.
        if (strcasecmp(h->name, name) != 0 || !h->factory) continue;
        CUIDisplayHandler* element = h->factory(parent);
        // The last match stands; an earlier one made by a duplicate name must not be left over.
        delete made;
        made = element;
    }
    if (!made) {
        ZCore::logMessage("Game: display handler '%s' not found", name);
        return nullptr;
    }
    // Only the handler kept gets the scene and a reset.
    made->setScene(scene);
    made->onReset();
    return made;
}

void CPlayer::callSceneHandlers(long method, CSprite* sprite, const char* text, uint64_t value,
                                void* data) {
    // Methods outside the range are ignored, since each method's bit must fit in the 64-bit
    // calledMask.
    if (method < 0 || method > eSceneHandlerSpriteEndHover) return;
    bool global = isGlobalMethod(method, text);
    uint64_t bit = 1ull << method;
    long count = m_sceneHandlers.count;
    // Each handler's calledMask is saved and cleared, so a callback that calls this function again
    // gets fresh masks. The outer call's masks are restored afterwards.
    uint64_t* saved = new uint64_t[count > 0 ? count : 1];
    long i = 0;
    for (CSceneHandler* h = m_sceneHandlers.head; h; h = ZList<CSceneHandler>::nextOf(h)) {
        saved[i++] = h->calledMask;
        h->calledMask = 0;
    }
    CInsertedScene* outerNext = m_walkNext;
    for (CSceneHandler* h = m_sceneHandlers.head; h; h = ZList<CSceneHandler>::nextOf(h)) {
        for (CInsertedScene* inserted = m_insertedScenes.head; inserted; inserted = m_walkNext) {
            m_walkNext = ZList<CInsertedScene>::nextOf(inserted);
            CScene* scene = inserted->scene;
            if (!global) {
                // For scene-bound methods, a scene is skipped in three cases. The sprite belongs
                // to another scene (except for duplication and drop events), the scene lacks any
                // of the handler's scene flags, or the handler's scene name is neither "*" nor
                // this scene's name in any case.
                if (sprite && sprite->scene != scene && method != eSceneHandlerSpriteDuplicated &&
                    method != eSceneHandlerDropEvent)
                    continue;
                uint64_t wanted = h->getHandledSceneFlags();
                if ((scene->flags & wanted) != wanted) continue;
                const char* handled = h->getHandledSceneName();
                if (strcmp(handled, "*") != 0 && strcasecmp(handled, scene->name) != 0) continue;
            }
            const char* name = text ? text : "";
            // Reset, enter and leave match by name and bypass calledMask, so they can reach a
            // handler once per matching inserted scene.
            switch (method) {
                case eSceneHandlerReset:
                    if (strcasecmp(h->getHandledSceneName(), name) == 0) h->onReset();
                    continue;
                case eSceneHandlerEnterScene:
                    if (strcasecmp(scene->name, name) == 0) h->onEnterScene(name);
                    continue;
                case eSceneHandlerLeaveScene:
                    if (strcasecmp(scene->name, name) == 0) h->onLeaveScene(name);
                    continue;
                default:
                    break;
            }
            // Every other method calls a handler at most once per call, however many scenes match.
            if (h->calledMask & bit) continue;
            h->calledMask |= bit;
            CSprite* other = static_cast<CSprite*>(data);
            switch (method) {
                case eSceneHandlerMove:
                    h->move(getFrameTime());
                    break;
                case eSceneHandlerNewFlagsUnderCursor:
                    h->onNewFlagsUnderCursor(value);
                    break;
                case eSceneHandlerSpriteEnter:
                    h->onSpriteEnter(sprite);
                    break;
                case eSceneHandlerSpriteLeave:
                    h->onSpriteLeave(sprite);
                    break;
                case eSceneHandlerSpriteDown:
                    h->onSpriteDown(sprite);
                    break;
                case eSceneHandlerSpriteUp:
                    h->onSpriteUp(sprite);
                    break;
                case eSceneHandlerSpriteDuplicated:
                    h->onSpriteDuplicated(sprite, other, static_cast<long>(value));
                    break;
                case eSceneHandlerNewSpriteFlags:
                    h->onNewSpriteFlags(sprite, value);
                    break;
                case eSceneHandlerUserEvent:
                    h->onUserEvent(name);
                    break;
                case eSceneHandlerDropEvent:
                    h->onDropEvent(name, sprite);
                    break;
                case eSceneHandlerDropAccepted:
                    h->onDropAccepted(name, sprite);
                    break;
                case eSceneHandlerDropFail:
                    h->onDropFail(name, sprite);
                    break;
                case eSceneHandlerNewSpriteUnderCursor:
                    h->onNewSpriteUnderCursor(sprite);
                    break;
                case eSceneHandlerSysEvent:
                    h->onSysEvent(static_cast<ZEvent*>(data));
                    break;
                case eSceneHandlerSpritePlayToTime:
                    // The time travels as a signed whole number in the unsigned word: -1, no
                    // target, must stay -1.
                    h->onSpritePlayToTime(sprite, static_cast<double>(static_cast<int64_t>(value)));
                    break;
                case eSceneHandlerSpriteStartHover:
                    h->onSpriteStartHover(sprite, other);
                    break;
                case eSceneHandlerSpriteEndHover:
                    h->onSpriteEndHover(sprite, other);
                    break;
                default:
                    break;
            }
        }
    }
    // An outer walk in move() resumes where it was.
    m_walkNext = outerNext;
    i = 0;
    // Handlers registered during the call lie beyond count and keep the mask they got.
    for (CSceneHandler* h = m_sceneHandlers.head; h && i < count;
         h = ZList<CSceneHandler>::nextOf(h))
        h->calledMask = saved[i++];
    delete[] saved;
}

const char* CPlayer::getStringForFlags(uint64_t flags) {
    // A static buffer, overwritten by each call.
    static char text[40];
    long n = 0;
    // Bits 0..25 give A..Z, bits 26..30 give 0..4, and any bit from 31 up gives a single 5. Flags
    // 5 give "AC" and bit 27 gives "1". The result is at most 32 characters, within the 40 of the
    // buffer.
    for (int bit = 0; bit < 26; bit++)
        if (flags & (1ull << bit)) text[n++] = static_cast<char>('A' + bit);
    for (int bit = 26; bit < 31; bit++)
        if (flags & (1ull << bit)) text[n++] = static_cast<char>('0' + bit - 26);
    if (flags >> 31) text[n++] = '5';
    text[n] = '\0';
    return text;
}

char* CPlayer::allocCopyIniString(ZIniReader& reader, const char* section, const char* key) {
    char value[256];
    // A missing key yields a copy of an empty string.
    if (!reader.getString(section, key, value, sizeof(value))) value[0] = '\0';
    return ZIniReader::allocCopyString(value);
}

bool CPlayer::staticEventHandler(ZEvent* event) {
    // With no player, the event is not handled.
    return g_lpPlayer ? g_lpPlayer->eventHandler(event) : false;
}

bool CPlayer::eventHandler(ZEvent* event) {
    // A null event counts as handled.
    if (!event) return true;
    // Events pumped by the frame a switch draws in the middle of an update wait for the next
    // frame: handling them now would run actions inside the update that asked for the switch.
    if (m_drawingSwitchFrame) {
        // The event is copied, to be replayed by replayDeferredEvents on the next frame.
        m_deferredEvents.push_back(*event);
        return true;
    }
    // m_eventDepth counts nested handling.
    m_eventDepth++;
    if (!m_pointerLocked) {
        m_pointerX = ZInput::getMouseX();
        m_pointerY = ZInput::getMouseY();
    }
    tellHandlersOfEvent(event);

    long type = static_cast<long>(event->type);
    bool touch = type == kZEventTouch;
    if (type == kZEventFocusLost) {
        // Sound and music go quiet on focus loss only once a game is loaded; drags are released in
        // any case.
        if (m_gameLoaded) {
            ZSound::suspend();
            ZMiscTools::setBackgroundMusicVolume(0);
        }
        releaseDraggedSprites(true, false, true, nullptr);
    } else if (type == kZEventFocusGained && m_gameLoaded) {
        ZSound::resume();
        // The volume music plays at, so that muted music stays silent.
        ZMiscTools::setBackgroundMusicVolume(musicVolume());
    }
    // A mouse up or touch phase 2 releases dragged sprites.
    if (type == kZEventMouseUp || (touch && event->touchPhase == 2))
        releaseDraggedSprites(false, true, false, nullptr);
    // A press is a touch in phase 0 in touch mode and a mouse down otherwise. A press that ends a
    // drag goes no further.
    bool pressed = m_touchMode ? touch && event->touchPhase == 0 : type == kZEventMouseDown;
    bool endedDrag = pressed && releaseDraggedSprites(true, true, false, nullptr);

    bool handled = false;
    bool pointer = (type >= kZEventMouseMove && type <= kZEventMouseDown) || touch;
    // Nothing is dispatched right after the window is made, and pointer events are not dispatched
    // while the pointer is locked.
    if (!m_windowJustCreated && !endedDrag && !(m_pointerLocked && pointer))
        handled = ZUIElement::dispatchEvent(event);
    // An unhandled focus gain rereads the override file, and an unhandled focus loss saves the
    // settings.
    if (!endedDrag && !handled) {
        if (type == kZEventFocusGained)
            overrideConfig();
        else if (type == kZEventFocusLost)
            saveSettings();
    }
    // The game sees every event that gets this far, handled or not.
    CGame::handleGameEvent(event);
    m_eventDepth--;
    return true;
}

void CPlayer::replayDeferredEvents() {
    std::vector<ZEvent> events;
    // Swapping first sends events deferred again during the replay to the next frame instead of
    // into this loop.
    events.swap(m_deferredEvents);
    for (ZEvent& event : events) eventHandler(&event);
}
