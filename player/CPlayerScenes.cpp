/*
 * Drives each scene through its life, with the status field marking the steps. loadScene finds or
 * creates the CScene and starts a loader thread; the thread reads the definition and decodes the
 * background, atlases and fonts side by side, reaching 2. uploadScene joins that thread, uploads
 * graphics and fonts and opens videos (3). insertScene builds the container and sprites for the
 * scene's named state (4), and updateScene runs each frame, carrying out fade-driven switches and
 * closes. removeScene returns to 3, unloadScene to 1 or 0, and freeScene drops the definition; a
 * load queue feeds background preloads and target layers through executeQueuedLoads.
 */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CGame.h"
#include "CPlayer.h"
#include "CSceneLoader.h"
#include "CUIDisplayHandler.h"
#include "ZBoundedText.h"
#include "ZCore.h"
#include "ZGraphic.h"
#include "ZManagedGraphicList.h"
#include "ZManagedVideoList.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZResourceStat.h"
#include "ZSound.h"
#include "ZSysParallel.h"
#include "ZSysThread.h"
#include "ZText.h"
#include "ZUIElement.h"
#include "ZUIMessageFunction.h"
#include "ZVideo.h"
#include "ZWindow.h"

namespace {

// Layers 0 to 8 get a slot name and a container index of m_baseIndex + layer; higher layers keep
// their container where it was made.
const long kLayers = 9;

void lowerCase(char* text) {
    for (; *text; text++) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// The base name without the part from its last '.'.
void stem(const char* name, char* out, size_t size) {
    // Example: "town.v2" gives "town"; a name with no '.' stays whole.
    ZBoundedText::copy(out, size, name);
    if (char* dot = strrchr(out, '.')) *dot = '\0';
}

// Looks the name up under data/graphics/ through the resource stat.
bool graphicFileExists(const std::string& name) {
    std::string relative = "data/graphics/" + name;
    char path[PATH_MAX];
    ZResourceStat stat;
    return ZResource::stat(ZMiscTools::makeFilePathInBuffer(relative.c_str(), path, sizeof(path)),
                           &stat);
}

// Passed to uploadGraphic as its flag for pictures wider or taller than 1024.
bool isLarge(ZGraphic* graphic) {
    return graphic->getWidth() > 1024 || graphic->getHeight() > 1024;
}

}  // namespace

// Only the part after the last '/' is compared, without regard to case. Example: "winter/forest"
// matches the loaded scene "forest". The first match in list order wins.
CScene* CPlayer::findLoadedScene(const char* name) const {
    if (!name || !name[0]) return nullptr;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    for (CScene* scene = m_loadedScenes.head; scene; scene = ZList<CScene>::nextOf(scene))
        if (strcasecmp(scene->name, base) == 0) return scene;
    return nullptr;
}

// The first inserted scene in that layer, in insertion order.
CScene* CPlayer::getSceneByLayer(long layer) const {
    for (CInsertedScene* i = m_insertedScenes.head; i; i = ZList<CInsertedScene>::nextOf(i))
        if (i->scene->layer == layer) return i->scene;
    return nullptr;
}

// Example: "winter/forest" gives name and baseName "forest" and skinPrefix "winter/". Without a
// slash the skin prefix is left unchanged.
void CPlayer::nameScene(CScene* scene, const char* name) {
    const char* slash = strrchr(name, '/');
    ZBoundedText::copy(scene->name, sizeof(scene->name), slash ? slash + 1 : name);
    ZBoundedText::copy(scene->baseName, sizeof(scene->baseName), scene->name);
    if (slash)
        snprintf(scene->skinPrefix, sizeof(scene->skinPrefix), "%.*s",
                 static_cast<int>(slash - name + 1), name);
}

// Returns the scene for a name and starts its background read when needed. A queued entry of the
// same name is consumed, and its layer becomes the scene's target. A loaded scene is reused only
// if its file exists and is not newer than when it was read.
CScene* CPlayer::loadScene(const char* requested) {
    if (!requested || !requested[0]) return nullptr;
    char name[100];
    ZBoundedText::copy(name, sizeof(name), requested);
    for (char* c = name; *c; c++)
        if (*c == '\\') *c = '/';

    long target = -1;
    for (CQueuedLoad* q = m_loadQueue.head; q; q = ZList<CQueuedLoad>::nextOf(q)) {
        if (strcasecmp(q->name, name) != 0) continue;
        target = q->layer;
        m_loadQueue.remove(q);
        delete q;
        break;
    }

    char relative[260], path[PATH_MAX];
    snprintf(relative, sizeof(relative), "data/scenes/%s.ini", name);
    lowerCase(relative);
    ZMiscTools::makeFilePathInBuffer(relative, path, sizeof(path));
    ZResourceStat stat;
    bool exists = ZResource::stat(path, &stat);
    int64_t time = exists ? stat.modificationTime : 0;

    CScene* scene = findLoadedScene(name);
    // Example: read at time 100, file now dated 120: the scene is freed and read anew; a missing
    // file also frees it.
    if (scene && !(exists && time <= scene->fileTime)) {
        freeScene(scene);
        delete scene;
        scene = nullptr;
    }
    // The start scene may have been read while the window was made: it is taken as this load's.
    CScene* prefetched = nullptr;
    if (!scene) {
        scene = prefetched = takePrefetchedScene(name);
        if (!scene) {
            scene = new CScene();
            nameScene(scene, name);
        }
        scene->fileTime = time;
        m_loadedScenes.addToTail(scene);
    }
    // A scene already being read or already past status 1 is returned as it is, and its target
    // layer is left unchanged.
    if (!prefetched && (scene->loaderThread || scene->status > 1)) return scene;

    // One loader runs at a time: a blocking load cancels the background ones first.
    if (m_pendingLoads > 0) flushLoadQueue();
    scene->targetLayer = target;
    for (CSceneHandler* h = m_sceneHandlers.head; h; h = ZList<CSceneHandler>::nextOf(h)) {
        const char* handled = h->getHandledSceneName();
        // Handlers that name "*" choose a skin for every scene, others only for the scene whose
        // name they give.
        if (strcmp(handled, "*") == 0 || strcasecmp(handled, scene->name) == 0)
            h->selectSkinForScene(scene);
    }
    if (prefetched) {
        // Read without a skin: kept when none was chosen, and what its reading logged is told
        // now, as its own load would have told it; read again otherwise, which tells it anew.
        if (!scene->skin[0] && scene->status == 2) {
            ZCore::writeCapturedLines(m_prefetchLog);
            return scene;
        }
        dropPrefetchLog();
        scene->cancel = true;
        unloadScene(scene);
        scene->freeDefinition();
        scene->status = 0;
    }
    // m_pendingLoads counts running loaders; joinLoader takes it back down.
    m_pendingLoads++;
    m_loaderError.clear();
    scene->loadError.clear();
    scene->cancel = false;
    // The font suffix of this moment, so uploadScene can tell whether it changed before the
    // upload.
    ZBoundedText::copy(scene->fontSuffix, sizeof(scene->fontSuffix), m_fontSuffix);
    scene->loaderThread = new ZSysThread(loaderThreadMain, scene, 0, -1);
    return scene;
}

// Runs on the loader thread. A failed definition records the failed file and leaves status
// untouched, which joinLoader reads as a missing scene file. Otherwise it parses the game flags
// and decodes the assets through the global player.
void CPlayer::loaderThreadMain(void* data, long threads) {
    CScene* scene = static_cast<CScene*>(data);
    // Buffers of this load's own: the main thread may read another scene's errors meanwhile.
    CSceneLoader loader;
    if (!loader.loadSceneDefinition(scene)) {
        scene->loadError = loader.getFailedFile();
        return;
    }
    CGame::parseGameSceneFlags(scene);
    if (g_lpPlayer) g_lpPlayer->loadSceneAssets(scene, threads);
}

// Decodes what a read definition needs. It returns true without work for a null scene, one past
// status 1 or a cancelled one. It returns false with loadError naming the file when a picture is
// missing.
bool CPlayer::loadSceneAssets(CScene* scene, long threads) {
    if (!scene || scene->status > 1 || scene->cancel) return true;
    char base[100];
    stem(scene->baseName, base, sizeof(base));
    // The pictures' names, whole: a cut one would name another picture.
    const std::string head = std::string(scene->skinPrefix) + "scene_" + base;

    bool hasBackground = false;
    // A brush of id 1 marks a scene with a background picture.
    for (long i = 0; i < scene->brushCount; i++) hasBackground |= scene->brushes[i].id == 1;
    if (hasBackground && !scene->backgroundImage && !scene->streamBackground) {
        std::string file;
        bool found = false;
        if (scene->skin[0]) {
            // Example: prefix "winter/", base "forest", skin "snow" tries
            // "winter/scene_forest_background_snow.jpg", then
            // "winter/scene_forest_background.jpg".
            file = head + "_background_" + scene->skin + ".jpg";
            found = graphicFileExists(file);
        }
        if (!found) file = head + "_background.jpg";
        scene->backgroundImage = m_graphics->loadGraphic(file.c_str(), true, false, false, -1,
                                                         false, "_a.jem", false, nullptr, false);
        if (!scene->backgroundImage) {
            scene->loadError = file;
            return false;
        }
    }

    // The atlases and the fonts' pages are decoded side by side; the first atlas missing, in
    // order, is the one named. A font that fails is named by the upload, as one decoded there.
    bool lowMemory = CGame::isLowMemoryDevice();
    std::vector<std::string> files(static_cast<size_t>(std::max(scene->atlasCount, 0L)));
    std::vector<char> failed(files.size(), 0);
    releaseDecodedFonts(scene);
    scene->decodedFonts = fontsToDecode(scene, scene->fontSuffix);
    // Job indices below atlasJobs load atlases, and the rest decode fonts. Example: 3 atlases and
    // 2 fonts give 5 jobs, and job 4 decodes font 1.
    const long atlasJobs = static_cast<long>(files.size());
    ZSysParallel::run(
        atlasJobs + static_cast<long>(scene->decodedFonts.size()),
        [&](long i) {
            if (scene->cancel) return;
            if (i >= atlasJobs) {
                decodeFont(scene->decodedFonts[static_cast<size_t>(i - atlasJobs)]);
                return;
            }
            // An atlas already loaded is kept.
            if (scene->atlases[i]) return;
            std::string name = head + "_atlas" + std::to_string(i + 1);
            std::string skinned = name + "_" + scene->skin;
            // Atlases count from 1, as in "_atlas1". The skinned variant is used when a .jpg of
            // that name exists.
            if (scene->skin[0] && graphicFileExists(skinned + ".jpg")) name = skinned;
            name += ".bmp";
            files[i] = name;
            // Example: on a low-memory device with first16BitAtlas 2, atlases 0 and 1 load in true
            // colour and the rest do not. A negative first16BitAtlas keeps all of them true
            // colour.
            bool trueColor =
                !(lowMemory && scene->first16BitAtlas >= 0 && i >= scene->first16BitAtlas);
            scene->atlases[i] = m_graphics->loadGraphic(name.c_str(), trueColor, true, false, -1,
                                                        false, "_a.jem", false, nullptr, false);
            // Each job writes only its own slot of files and failed, so the jobs share no entry.
            if (!scene->atlases[i]) failed[i] = 1;
        },
        threads);
    for (size_t i = 0; i < files.size(); i++) {
        if (!failed[i]) continue;
        scene->loadError = files[i];
        return false;
    }
    // A load cancelled meanwhile keeps its status.
    if (!scene->cancel) scene->status = 2;
    return true;
}

// Lists one font per brush that has a font height of at least 1 and no font yet, once per brush
// index, in sprite order. Sprites with a brush index out of range are skipped.
std::vector<CDecodedFont> CPlayer::fontsToDecode(CScene* scene, const char* suffix) {
    std::vector<CDecodedFont> fonts;
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        if (sprite->brushIndex < 0 || sprite->brushIndex >= scene->brushCount) continue;
        _CBrush& brush = scene->brushes[sprite->brushIndex];
        if (brush.fontHeight < 1 || brush.font) continue;
        if (std::any_of(fonts.begin(), fonts.end(),
                        [&](const CDecodedFont& f) { return f.brushIndex == sprite->brushIndex; }))
            continue;
        CDecodedFont font;
        font.brushIndex = sprite->brushIndex;
        char bitmap[260], table[260];
        // Example: brush id 0x2a with an empty suffix gives "data/graphics/font_2a_1.jem" and
        // "data/graphics/font_2a.tbl".
        snprintf(bitmap, sizeof(bitmap), "data/graphics/font_%lx%s_1.jem", brush.id, suffix);
        snprintf(table, sizeof(table), "data/graphics/font_%lx%s.tbl", brush.id, suffix);
        // Loader threads make these: each in a buffer of its own, whole.
        char path[PATH_MAX];
        font.path = ZMiscTools::makeFilePathInBuffer(bitmap, path, sizeof(path));
        font.tablePath = ZMiscTools::makeFilePathInBuffer(table, path, sizeof(path));
        fonts.push_back(font);
    }
    return fonts;
}

void CPlayer::decodeFont(CDecodedFont& font) {
    // A ZText is made even when decoding fails: decoded records the outcome, and whoever holds the
    // entry deletes the font.
    font.font = new ZText();
    font.decoded = font.font->decodeFontTableAndBitmap(font.tablePath.c_str(), font.path.c_str(),
                                                       false, false);
}

void CPlayer::releaseDecodedFonts(CScene* scene) {
    // Deletes only the fonts still held in the list; those already handed to brushes were moved
    // out of it by uploadScene.
    for (CDecodedFont& f : scene->decodedFonts) delete f.font;
    scene->decodedFonts.clear();
}

// Waits for the scene's loader and takes back its error. It returns true only when the definition
// was read but a picture is missing. It returns false with no loader, with no error, or when the
// scene file itself was missing; the latter is only logged.
bool CPlayer::joinLoader(CScene* scene) {
    if (!scene->loaderThread) return false;
    scene->loaderThread->waitForCompletion();
    delete scene->loaderThread;
    scene->loaderThread = nullptr;
    if (m_pendingLoads > 0) m_pendingLoads--;
    if (scene->loadError.empty()) return false;
    // The error was written before the thread ended, and the join orders it before this read.
    m_loaderError.swap(scene->loadError);
    scene->loadError.clear();
    if (scene->status == 0) {
        // A missing scene file fails the load cleanly; its caller decides what that means.
        ZCore::logMessage("Scene: scene '%s' not loaded, file '%s' missing", scene->name,
                          m_loaderError.c_str());
        return false;
    }
    ZCore::logMessage("Scene: picture '%s' of scene '%s' missing, ERROR", m_loaderError.c_str(),
                      scene->name);
    return true;
}

// Turns a decoded scene (status 2) into an uploaded one (3). A missing picture unloads the scene
// and aborts on the file, named from a copy taken first. Scenes at any other status after the join
// are left alone.
void CPlayer::uploadScene(CScene* scene) {
    if (!scene) return;
    if (joinLoader(scene)) {
        std::string failed = m_loaderError;
        unloadScene(scene);
        abortOnFile(failed.c_str());
        return;
    }
    if (scene->status != 2) return;
    if (scene->backgroundImage)
        m_graphics->uploadGraphic(scene->backgroundImage, isLarge(scene->backgroundImage));
    for (long i = 0; i < scene->atlasCount; i++)
        if (scene->atlases[i])
            m_graphics->uploadGraphic(scene->atlases[i], isLarge(scene->atlases[i]));

    // Fonts go up in sprite order. The loader decoded them for the suffix of its time; fonts
    // of another suffix (changed since) are decoded again here, side by side.
    std::vector<CDecodedFont> fonts;
    // The decoded fonts are moved out of the scene, so from here this function owns them.
    fonts.swap(scene->decodedFonts);
    if (strcmp(scene->fontSuffix, m_fontSuffix) != 0) {
        for (CDecodedFont& f : fonts) delete f.font;
        fonts = fontsToDecode(scene, m_fontSuffix);
        ZSysParallel::run(static_cast<long>(fonts.size()),
                          [&](long i) { decodeFont(fonts[static_cast<size_t>(i)]); });
    }
    for (size_t i = 0; i < fonts.size(); i++) {
        CDecodedFont& f = fonts[i];
        _CBrush& brush = scene->brushes[f.brushIndex];
        // A font that failed, and every one after it, is deleted before the abort; those before it
        // already belong to their brushes.
        if (!f.decoded || !f.font->uploadDecodedPages()) {
            for (size_t rest = i; rest < fonts.size(); rest++) delete fonts[rest].font;
            abortOnFile(f.path.c_str());
            return;
        }
        long offset = static_cast<long>(CGame::getFontYOffset(brush.fontHeight, &brush));
        // The same y offset, derived from the brush's font height, goes to each of the font's 8
        // pages.
        for (long page = 0; page < 8; page++) f.font->setYOffset(page, offset);
        brush.font = f.font;
    }

    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        if (sprite->brushIndex < 0 || sprite->brushIndex >= scene->brushCount) continue;
        _CBrush& brush = scene->brushes[sprite->brushIndex];
        // Brushes without a font height that carry a video get a player, once.
        if (brush.fontHeight >= 1 || !brush.video || brush.videoPlayer) continue;
        char name[100];
        snprintf(name, sizeof(name), "video_%lx.ogv", brush.id);
        ZSound_register();
        ZVideo_register();
        brush.videoPlayer =
            m_videos->loadVideoInternal(name, brush.loopVideo, false, true, nullptr, -1);
        if (!brush.videoPlayer) {
            abortOnFile(name);
            return;
        }
        if (ZSound* sound = dynamic_cast<ZSound*>(brush.videoPlayer->getSoundStream()))
            sound->setVolume(std::clamp(atol(readSetting("sfxvolume")), 0l, 100l));
        brush.videoPlayer->pauseTime();
    }
    scene->status = 3;
}

// Inserts an uploaded scene (status 3) into a layer. It returns without work when a container of
// the scene's name exists or no state can be had. It builds the container and sprites, starts the
// state's sounds, replays pending commands and forwards the stored events, leaving the scene at 4.
void CPlayer::insertScene(CScene* scene, long layer, bool noInitialUpdate) {
    if (!scene || scene->status != 3) return;
    char containerName[120];
    snprintf(containerName, sizeof(containerName), "scenecontainer_%s", scene->name);
    if (ZUIElement::getElementByName(containerName)) return;
    CSceneState* state = getSceneStateByName(scene->name, false);
    if (!state) return;

    // The ambient sound in effect is the state's own. Otherwise layer 0 takes the one playing now
    // and other layers none, and any chosen one is referenced until removeScene.
    state->musicInEffect = state->music[0] ? state->music : m_musicName.c_str();
    ZBoundedText::copy(
        state->ambientInEffect, sizeof(state->ambientInEffect),
        state->ambient[0] ? state->ambient : (layer == 0 ? currentAmbientName() : ""));
    if (state->ambientInEffect[0]) referenceAmbientSound(state->ambientInEffect);

    ZUIElement* container = new ZUIElement(ZUIElement::getRootElement());
    if (layer < kLayers) container->moveToIndex(m_baseIndex + layer);
    container->setLayer(layer);
    container->setName(containerName);
    container->setPosition(0, 0);
    container->setSize(scene->width, scene->height);
    container->setBlend(1.0f);
    container->setMessageFunction(
        new ZUIMessageFunction<CPlayer>(this, &CPlayer::elementMessageHandler));
    container->setScaleXY(m_globalScaleX, m_globalScaleY);
    scene->container = container;
    scene->layer = layer;
    scene->sceneState = state;
    scene->backgroundSprite = nullptr;

    // Sprites whose parent has no element yet wait for a later pass. Example: a child listed
    // before its parent is skipped in pass one and inserted in pass two.
    bool again = true;
    while (again) {
        again = false;
        bool inserted = false;
        for (CSprite* sprite = scene->sprites.head; sprite;
             sprite = ZList<CSprite>::nextOf(sprite)) {
            sprite->state = getSpriteState(state, sprite);
            if (sprite->brushId == 1) scene->backgroundSprite = sprite;
            if (sprite->element) continue;
            if (sprite->parent && !sprite->parent->element) {
                again = true;
                continue;
            }
            insertSprite(scene, state, sprite, 0);
            registerSpriteForEvents(sprite);
            scanSpritePreloads(sprite, true);
            inserted = true;
        }
        // Parents always get an element, so a pass that made none has nothing left to wait on.
        if (!inserted) break;
    }

    // The state's own music starts at volume 100.
    if (state->music[0]) playMusic(state->music, 100);
    if (state->ambient[0]) playAmbientSound(state->ambient);
    playRecordedLoopingSounds(state);
    deserializeSceneScriptStates(scene);
    state->insertedOnce = true;
    scene->status = 4;
    CInsertedScene* record = new CInsertedScene();
    record->scene = scene;
    record->layer = layer;
    m_insertedScenes.addToTail(record);
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite))
        postInsertSprite(sprite);
    resetFrameLoop();
    // Made only now, so that the zoomed size a display handler sets in onInsert is its size; a
    // handler that took the scene out again leaves no area bound to a deleted container.
    if (scene->status == 4 && scene->container == container) createGestureArea(layer, container);
    if (state->replayPending) {
        state->replayPending = false;
        replayCommands(state);
    }
    if (!noInitialUpdate) updateScene(scene, 0);
    // The head is taken again each time, so events stored while one is forwarded are forwarded
    // too. The name is copied out before its record is deleted.
    while (CStoredEvent* event = state->storedEvents.head) {
        state->storedEvents.remove(event);
        char name[100];
        memcpy(name, event->name, sizeof(name));
        delete event;
        forwardUserEvent(scene, name);
    }
}

// References the preloads a sprite's actions name, when reference is true, and releases them when
// it is false. Slots below kEventSlots are the event actions, and the rest are two per key.
// Example: slot kEventSlots + 3 is key 1, action 1.
void CPlayer::scanSpritePreloads(CSprite* sprite, bool reference) {
    for (long slot = 0; slot < CSprite::kEventSlots + 2 * sprite->keyCount; slot++) {
        long type;
        const char* param;
        if (slot < CSprite::kEventSlots) {
            type = sprite->eventActionType[slot];
            param = sprite->eventActionParam[slot];
        } else {
            long k = (slot - CSprite::kEventSlots) / 2, which = (slot - CSprite::kEventSlots) % 2;
            type = sprite->keys[k].actionType[which];
            param = sprite->keys[k].actionParam[which];
        }
        if (!param || !param[0]) continue;
        char text[256];
        ZBoundedText::copy(text, sizeof(text), param);
        // Type 15 queues the scene named before any ':' as a layer -2 load, and only when
        // referencing.
        if (type == 15 && reference) {
            if (char* colon = strchr(text, ':')) *colon = '\0';
            addSceneToLoadQueue(text, -2);
        } else if (type == 18 || type == 19) {
            // Types 18 and 19 name a sound before the last ','. Type 19 passes true as the sound
            // call's flag.
            if (char* comma = strrchr(text, ',')) *comma = '\0';
            if (reference)
                referenceSound(text, type == 19, 4);
            else
                dereferenceSound(text, type == 19);
        } else if (type == 23) {
            if (reference)
                referenceAmbientSound(text);
            else
                dereferenceAmbientSound(text);
        }
    }
}

// Runs one frame of an inserted scene. It returns false when the scene is not inserted, or when it
// was switched or closed this frame, and true otherwise. The first update after an insert notifies
// the handlers and fires scene event 12.
bool CPlayer::updateScene(CScene* scene, double dt) {
    if (!scene || !scene->sceneState || scene->status < 4) return false;
    CSceneState* state = scene->sceneState;
    if (state->insertedOnce) {
        state->insertedOnce = false;
        m_notifyAgain = true;
        callSceneHandlers(eSceneHandlerEnterScene, nullptr, scene->name, 0, nullptr);
        fireSceneEvent(scene, 12, 0);
    }
    for (CSprite* sprite = scene->sprites.head; sprite;) {
        // The next sprite is taken before the update, so an update may unlink the current one.
        CSprite* next = ZList<CSprite>::nextOf(sprite);
        updateSprite(sprite, dt, true, false);
        sprite = next;
    }
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite))
        applySpriteColor(sprite);

    // The completion is read before the move, so a switch happens on the frame after the fade-out
    // ends.
    bool wasComplete = state->fadeCounter.isCompleted();
    state->fadeCounter.move(dt);
    // A switch or close waits while an action runs: it would free the elements and sprites
    // of the event being handled.
    if (wasComplete && state->nextScene[0] && m_actionDepth == 0) {
        long layer = scene->layer;
        if (layer == 0) drawFrameDuringSwitch();
        char target[100];
        ZBoundedText::copy(target, sizeof(target), state->nextScene);
        state->nextScene[0] = '\0';
        state->fadeCounter.startCounter(1, 1, 0, 0, ZCounterLinear);
        state->fadeCounter.move(0);
        state->closeRequested = false;
        // The old state's fade time, read before the state is unbound: a negative one shows the
        // next scene with no fade-in.
        double duration = state->fadeTime;
        removeScene(scene);
        if (scene->referenceCount < 1) {
            unloadScene(scene);
            if (CGame::isLowMemoryDevice()) freeScene(scene);
        }
        // With a restore requested, a layer 0 switch only marks it pending and loads no next
        // scene.
        if (!m_restorePath.empty() && layer == 0) {
            m_restorePending = true;
        } else {
            if (layer == 0 && m_resetOnNextSwitch) {
                m_resetOnNextSwitch = false;
                // The overlays stay inserted: they take fresh states at once.
                clearGameState();
                refreshGameState();
            }
            if (layer == 0 && m_quitOnNextSwitch) {
                m_quitOnNextSwitch = false;
                if (m_window) m_window->setQuit(true);
            }
            CScene* next = loadScene(target);
            uploadScene(next);
            // The next scene fades in from 0 to 1 over its own fade time, with negatives counted
            // as 0.
            if (CSceneState* nextState = next ? getSceneStateByName(next->name, false) : nullptr) {
                nextState->nextScene[0] = '\0';
                if (duration >= 0)
                    nextState->fadeCounter.startCounter(0, 1, 0, std::max(0.0, nextState->fadeTime),
                                                        ZCounterLinear);
                else {
                    nextState->fadeCounter.startCounter(1, 1, 0, 0, ZCounterLinear);
                    nextState->fadeCounter.move(0);
                }
            }
            resetFrameLoop();
            insertScene(next, layer, false);
            // The slot takes the target as written, not the loaded scene's base name.
            if (layer >= 0 && layer < kLayers)
                ZBoundedText::copy(m_sceneSlots[layer], sizeof(m_sceneSlots[layer]), target);
            flushSounds(false);
            flushAmbientSounds(false);
        }
        moveContainersToLayers();
        return false;
    }
    if (state->closeRequested && m_actionDepth == 0) {
        state->closeRequested = false;
        // A scene whose target layer is -2, a load queued by a sprite's action, stays loaded after
        // it closes.
        long targetLayer = scene->targetLayer;
        willRemoveScene(scene);
        removeScene(scene);
        if (targetLayer != -2 && scene->referenceCount < 1) {
            unloadScene(scene);
            if (CGame::isLowMemoryDevice()) freeScene(scene);
        }
        return false;
    }
    return true;
}

void CPlayer::drawFrameDuringSwitch() {
    // The frame shows the fade's end while the next scene loads. Nested inside an event or
    // another switch frame it is skipped: its event pump would re-enter the one running.
    if (m_drawingSwitchFrame || m_eventDepth > 0 || !m_window) return;
    m_drawingSwitchFrame = true;
    blit();
    endFrame(true);
    beginFrame();
    m_drawingSwitchFrame = false;
}

// Puts every inserted container below layer 9 back at m_baseIndex + its layer.
void CPlayer::moveContainersToLayers() {
    for (CInsertedScene* i = m_insertedScenes.head; i; i = ZList<CInsertedScene>::nextOf(i))
        if (i->scene->container && i->layer < kLayers)
            i->scene->container->moveToIndex(m_baseIndex + i->layer);
}

// Starts a fade-out that updateScene turns into a switch once it ends. A repeat request for the
// same target while the fade runs is ignored. Except on layer 0 of a low-memory device, the target
// is queued as a preload. Example: delay 0.5 and duration -1 fade out at once after the delay, and
// the next scene shows without a fade-in.
void CPlayer::switchScene(CScene* scene, CSceneState* state, const char* target, double delay,
                          double duration) {
    if (!scene || !state || !target) return;
    if (!state->fadeCounter.isCompleted() && strcasecmp(state->nextScene, target) == 0) return;
    if (!(scene->layer == 0 && CGame::isLowMemoryDevice())) addSceneToLoadQueue(target, -1);
    if (scene->status >= 4) willRemoveScene(scene);
    ZBoundedText::copy(state->nextScene, sizeof(state->nextScene), target);
    state->fadeTime = duration;
    state->fadeCounter.startCounter(1, 0, delay, std::max(0.0, duration), ZCounterLinear);
}

// Only inserted scenes: input to the container's tree is turned off and scene event 14 fires.
void CPlayer::willRemoveScene(CScene* scene) {
    if (!scene || scene->status < 4) return;
    if (scene->container) scene->container->enableTreeInput(false);
    fireSceneEvent(scene, 14, 2);
}

// Takes an inserted scene out and returns it to status 3, keeping its state in m_sceneStates.
// Script states are serialized before the sprites go. If m_walkNext points at a record being
// removed, it moves on to the next one first.
void CPlayer::removeScene(CScene* scene) {
    if (!scene || scene->status < 4 || !scene->sceneState) return;
    fireSceneEvent(scene, 13, 1);
    callSceneHandlers(eSceneHandlerLeaveScene, nullptr, scene->name, 0, nullptr);
    serializeSceneScriptStates(scene);
    releaseSceneCursorsAndDrags(scene);
    for (CInsertedScene* i = m_insertedScenes.head; i;) {
        CInsertedScene* next = ZList<CInsertedScene>::nextOf(i);
        if (i->scene == scene) {
            if (m_walkNext == i) m_walkNext = next;
            m_insertedScenes.remove(i);
            delete i;
        }
        i = next;
    }
    if (scene->container) {
        for (CSprite* sprite = scene->sprites.head; sprite;
             sprite = ZList<CSprite>::nextOf(sprite)) {
            unregisterSpriteForEvents(sprite);
            scanSpritePreloads(sprite, false);
            removeSprite(sprite);
        }
        removeReparentedElements(scene, scene->container);
        // The gesture area is deleted only when it is bound to this container.
        if (scene->layer >= 0 && scene->layer < kPanLayers &&
            m_gestureContainers[scene->layer] == scene->container)
            deleteGestureArea(scene->layer);
        delete scene->container;
    }
    if (scene->sceneState->ambientInEffect[0])
        dereferenceAmbientSound(scene->sceneState->ambientInEffect);
    scene->layer = -1;
    scene->sceneState = nullptr;
    scene->container = nullptr;
    scene->backgroundSprite = nullptr;
    scene->status = 3;
}

// Frees a scene's decoded and uploaded assets, cancelling and joining its loader first. A missing
// picture makes it unload again, now without a loader, and abort on the file.
void CPlayer::unloadScene(CScene* scene) {
    if (!scene) return;
    if (scene->loaderThread) {
        scene->cancel = true;
        if (joinLoader(scene)) {
            std::string failed = m_loaderError;
            unloadScene(scene);
            abortOnFile(failed.c_str());
            return;
        }
    }
    // Example: status 1 with no cancelled load returns at once; a load cancelled at status 0 goes
    // on and stays at 0.
    if (scene->status < 2 && !scene->cancel) return;
    scene->cancel = false;
    willRemoveScene(scene);
    removeScene(scene);
    for (long i = 0; i < scene->brushCount; i++) {
        _CBrush& brush = scene->brushes[i];
        if (brush.videoPlayer) m_videos->unloadVideoByRef(brush.videoPlayer);
        brush.videoPlayer = nullptr;
        delete brush.font;
        brush.font = nullptr;
    }
    releaseDecodedFonts(scene);
    // Atlases are unloaded from the last to the first.
    for (long i = scene->atlasCount - 1; i >= 0; i--) {
        if (scene->atlases[i]) m_graphics->unloadGraphicByRef(scene->atlases[i]);
        scene->atlases[i] = nullptr;
    }
    if (scene->backgroundImage) m_graphics->unloadGraphicByRef(scene->backgroundImage);
    scene->backgroundImage = nullptr;
    // A load cancelled before its definition was read has none to keep.
    scene->status = scene->status >= 1 ? 1 : 0;
}

// Unloads the scene and drops its definition, and takes it off the loaded list without deleting
// it; callers delete it. Every state of that name is marked to replay its commands at its next
// insert.
void CPlayer::freeScene(CScene* scene) {
    if (!scene) return;
    unloadScene(scene);
    for (CSceneState* s = m_sceneStates.head; s; s = ZList<CSceneState>::nextOf(s))
        if (strcasecmp(s->name, scene->name) == 0) s->replayPending = true;
    scene->freeDefinition();
    scene->name[0] = '\0';
    scene->status = 0;
    m_loadedScenes.remove(scene);
}

void CPlayer::freeAllScenes() {
    // Taken from the tail until the list is empty.
    while (CScene* scene = m_loadedScenes.tail) {
        freeScene(scene);
        delete scene;
    }
}

// Queues a scene once by name; scenes already past status 1 are not queued. The layer becomes the
// target: -1 for a preload, -2 for one named by a sprite's action, 0 or more to replace that
// layer.
void CPlayer::addSceneToLoadQueue(const char* name, long layer) {
    if (!name || !name[0]) return;
    for (CQueuedLoad* q = m_loadQueue.head; q; q = ZList<CQueuedLoad>::nextOf(q))
        if (strcasecmp(q->name, name) == 0) return;
    CScene* loaded = findLoadedScene(name);
    if (loaded && loaded->status > 1) return;
    CQueuedLoad* q = new CQueuedLoad();
    ZBoundedText::copy(q->name, sizeof(q->name), name);
    q->layer = layer;
    m_loadQueue.addToTail(q);
}

void CPlayer::executeQueuedLoads() {
    // One load starts when no loader runs. loadScene consumes the queue entry, so the queue moves
    // on even when the scene was loaded already.
    if (m_pendingLoads == 0 && m_loadQueue.head) {
        char name[100];
        ZBoundedText::copy(name, sizeof(name), m_loadQueue.head->name);
        loadScene(name);
    }
    for (CScene* scene = m_loadedScenes.head; scene;) {
        CScene* next = ZList<CScene>::nextOf(scene);
        long layer = scene->targetLayer;
        // Only scenes decoded for a target layer go in; each replaces the layer's scene and
        // broadcasts "sceneloaded:<name>".
        if (layer < 0 || scene->status != 2) {
            scene = next;
            continue;
        }
        if (CScene* old = getSceneByLayer(layer)) {
            willRemoveScene(old);
            removeScene(old);
            unloadScene(old);
            if (CGame::isLowMemoryDevice()) {
                // On low-memory devices the old scene is deleted, so if it is the next in the
                // walk, the walk skips past it first.
                if (old == next) next = ZList<CScene>::nextOf(old);
                freeScene(old);
                delete old;
            }
        }
        uploadScene(scene);
        resetFrameLoop();
        insertScene(scene, layer, false);
        if (layer < kLayers)
            ZBoundedText::copy(m_sceneSlots[layer], sizeof(m_sceneSlots[layer]), scene->name);
        scene->targetLayer = -1;
        flushSounds(false);
        flushAmbientSounds(false);
        char event[120];
        snprintf(event, sizeof(event), "sceneloaded:%s", scene->name);
        broadcastUserEvent(event, false);
        scene = next;
    }
}

// Empties the queue, then cancels and joins every scene still being read.
void CPlayer::flushLoadQueue() {
    while (CQueuedLoad* q = m_loadQueue.head) {
        m_loadQueue.remove(q);
        delete q;
    }
    for (CScene* scene = m_loadedScenes.head; scene; scene = ZList<CScene>::nextOf(scene))
        if (scene->loaderThread) unloadScene(scene);
}

// Names the slot first, then loads, uploads and inserts the scene. uploadScene waits for the
// loader, so the scene is inserted on return unless loading failed.
CScene* CPlayer::playScene(const char* name, long layer) {
    if (layer >= 0 && layer < kLayers)
        ZBoundedText::copy(m_sceneSlots[layer], sizeof(m_sceneSlots[layer]), name);
    CScene* scene = loadScene(name);
    uploadScene(scene);
    insertScene(scene, layer, false);
    return scene;
}

void CPlayer::stopScene(CScene* scene) {
    if (!scene) return;
    willRemoveScene(scene);
    removeScene(scene);
    unloadScene(scene);
}

void CPlayer::stopAllScenes() {
    // Stops the loaded scene of each named slot; a name with no loaded scene gives null, which
    // stopScene ignores.
    for (const char* name : m_sceneSlots)
        if (name[0]) stopScene(findLoadedScene(name));
}

void CPlayer::referenceScene(const char* name) {
    CScene* scene = loadScene(name);
    uploadScene(scene);
    // The scene is loaded and uploaded now; its count keeps it loaded when it closes.
    if (scene) scene->referenceCount++;
}

void CPlayer::dereferenceScene(const char* name) {
    CScene* scene = findLoadedScene(name);
    // At a count of zero the scene is stopped and unloaded; low-memory devices also free and
    // delete it.
    if (!scene || scene->referenceCount < 1) return;
    if (--scene->referenceCount > 0) return;
    willRemoveScene(scene);
    removeScene(scene);
    unloadScene(scene);
    if (CGame::isLowMemoryDevice()) {
        freeScene(scene);
        delete scene;
    }
}

// The reset, quit and restore requests act at the next layer 0 switch. Asking for a reset or a
// restore cancels the others; quit is added on its own.
void CPlayer::doResetOnNextSwitch() {
    m_resetOnNextSwitch = true;
    m_quitOnNextSwitch = false;
    m_restorePath.clear();
}

void CPlayer::doQuitOnNextSwitch() {
    m_quitOnNextSwitch = true;
}

void CPlayer::doRestoreOnNextSwitch(const char* path) {
    m_restorePath = path ? path : "";
    m_resetOnNextSwitch = false;
    m_quitOnNextSwitch = false;
}

void CPlayer::setStartingScene(const char* name, long layer) {
    // Layer 0 sets the start scene and layers 1 to 8 set m_overlays[layer - 1]; any other layer is
    // ignored.
    if (layer == 0)
        ZBoundedText::copy(m_startScene, sizeof(m_startScene), name);
    else if (layer >= 1 && layer <= 8)
        ZBoundedText::copy(m_overlays[layer - 1], sizeof(m_overlays[layer - 1]), name);
}

void CPlayer::setFallbackScene(const char* name) {
    ZBoundedText::copy(m_fallbackScene, sizeof(m_fallbackScene), name);
}

// Finds a state by name without regard to case. Otherwise, unless onlyExisting is set, it makes
// one, but only when a scene of that name is loaded. A new state starts from the scene's defaults
// with the stored events copied in.
CSceneState* CPlayer::getSceneStateByName(const char* name, bool onlyExisting) {
    if (!name) return nullptr;
    for (CSceneState* s = m_sceneStates.head; s; s = ZList<CSceneState>::nextOf(s))
        if (strcasecmp(s->name, name) == 0) return s;
    if (onlyExisting) return nullptr;
    CScene* scene = findLoadedScene(name);
    if (!scene) return nullptr;
    CSceneState* state = new CSceneState();
    ZBoundedText::copy(state->name, sizeof(state->name), name);
    resetSceneState(scene, state);
    copyStoredEventsTo(state);
    m_sceneStates.addToTail(state);
    return state;
}

// Puts a state back to its starting values. The fade is complete with a fade time of 500, and the
// music is the scene's default. insertedOnce is set so the next update fires the enter events. Its
// sprite states, events, strings and commands are freed.
void CPlayer::resetSceneState(CScene* scene, CSceneState* state) {
    if (!scene || !state) return;
    state->fadeTime = 500;
    state->fadeCounter.startCounter(1, 1, 0, 0, ZCounterLinear);
    state->fadeCounter.move(0);
    state->replayPending = false;
    state->closeRequested = false;
    state->nextScene[0] = '\0';
    // States made while a restore runs are marked, so finishRestore can free those nothing kept.
    state->createdDuringRestore = m_restoringGameState;
    state->insertedOnce = true;
    for (int64_t& v : state->scriptValues) v = 0;
    ZBoundedText::copy(state->music, sizeof(state->music), scene->defaultMusic);
    state->ambient[0] = state->ambientInEffect[0] = '\0';
    state->musicInEffect.clear();
    resetSceneSprites(scene, state);
    state->freeSpriteStates();
    state->freeStoredEvents();
    state->freeScriptStrings();
    state->freeCommands();
}

// A loaded scene bound to this state is unbound first and its sprites reset, then the state is
// unlinked and deleted.
void CPlayer::freeSceneState(CSceneState* state) {
    if (!state) return;
    if (CScene* scene = findLoadedScene(state->name)) {
        if (scene->sceneState == state) scene->sceneState = nullptr;
        resetSceneSprites(scene, state);
    }
    m_sceneStates.remove(state);
    delete state;
}
