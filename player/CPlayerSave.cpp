/*
 * Saves the player's whole game state to a file and restores it, and also reads or patches just
 * the header of an existing save. Saving first pushes live script state into the scene states,
 * gathers everything into a CSavedGame, then writes its bytes in one call; any name too long for
 * its fixed field aborts the save. Restoring reads and validates the whole file first, then always
 * clears the running state and either commits the saved data or falls back to the configured start
 * scenes. finishRestore then re-layers the scenes, restores sound, settles scene states and makes
 * sprites start unseen. A save is accepted only if its recorded scene-handler state size equals
 * the sum the current handlers report.
 */
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CGame.h"
#include "CPlayer.h"
#include "CSavedGame.h"
#include "CUIDisplayHandler.h"
#include "CUIEmitter.h"
#include "ZCore.h"
#include "ZMiscTools.h"
#include "ZUIElement.h"
#include "ZUIRichText.h"
#include "ZUIVideo.h"

namespace {

// Larger than any save the player could write: refusing it spares reading it whole.
constexpr long kMaxSavedGameSize = 256L * 1024 * 1024;

// Copies text, or an empty string for null, cut to size - 1 characters and always terminated when
// size is above zero. Used on restore, where cutting into a buffer is allowed, unlike storeText.
void setText(char* target, size_t size, const char* text) {
    snprintf(target, size, "%s", text ? text : "");
}

// A text into a field of the saved game, whole; false, with a log line naming it, when the field
// the file fixes is too small: a cut name would restore as another one.
bool storeText(char* field, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    size_t length = strlen(text);
    // Example: a field of 100 bytes takes at most 99 characters; a 100-character name gives length
    // 100 >= 100 and is refused.
    if (length >= size) {
        ZCore::logMessage("Game: the %s '%s' does not fit the saved game's %zu characters, ERROR",
                          what, text, size - 1);
        return false;
    }
    memcpy(field, text, length + 1);
    return true;
}

// Reads the file into bytes. Fails on a null path, a failed open or seek, a size over
// kMaxSavedGameSize, or a short read. The file is closed on every path after it opens.
bool readWholeFile(const char* path, std::vector<unsigned char>& bytes) {
    FILE* file = path ? fopen(path, "rbe") : nullptr;
    if (!file) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxSavedGameSize && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        // An empty file succeeds with no bytes, and fread is skipped so an empty vector's data
        // pointer is never read into.
        ok = !size || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    return ok;
}

}  // namespace

// Sums the handlers' state sizes, counting negative ones as zero, just as gatherSavedGame skips
// them. Saves whose recorded size differs from this sum are refused by the check, patch and
// restore paths.
long CPlayer::sceneHandlerStateSize() {
    long total = 0;
    for (CSceneHandler* h = m_sceneHandlers.head; h; h = ZList<CSceneHandler>::nextOf(h))
        total += std::max(0L, h->getStateSize());
    return total;
}

unsigned long CPlayer::xorBuffer(void* buffer, unsigned long length) {
    return CSavedGame::xorBuffer(buffer, length);
}

// Example: slot 3 gives "<state folder>/game03.sav". The pointer returned refers to
// m_savedGameFilename and changes on the next call.
const char* CPlayer::getSavedGameFilename(long slot) {
    char name[32];
    snprintf(name, sizeof(name), "/game%02ld.sav", slot);
    // No state folder, no saved game: never one at the root of the disk.
    m_savedGameFilename = *getStateFolder() ? std::string(getStateFolder()) + name : std::string();
    return m_savedGameFilename.c_str();
}

// Fills game in a fixed order: header, handler block, globals, then one record per scene state. It
// returns false at the first name that does not fit, leaving game partly filled; the caller then
// drops it.
bool CPlayer::gatherSavedGame(CSavedGame& game) {
    CSavedGame::Header& h = game.header;
    for (long i = 0; i < CSavedGame::kLayers; i++)
        if (!storeText(h.layers[i], sizeof(h.layers[i]), m_sceneSlots[i], "scene")) return false;
    if (!storeText(h.music, sizeof(h.music), m_musicName.c_str(), "music") ||
        !storeText(h.ambient, sizeof(h.ambient), m_ambientName, "ambient sound"))
        return false;
    h.musicVolume = m_musicVolume;
    h.pointerLocked = m_pointerLocked;
    h.musicMuted = m_musicMuted;
    h.ambientMuted = m_ambientMuted;
    for (long i = 0; i < CSavedGame::kFastValues; i++) h.fastValues[i] = m_fastValues[i];

    for (CSceneHandler* handler = m_sceneHandlers.head; handler;
         handler = ZList<CSceneHandler>::nextOf(handler)) {
        // Each handler's bytes are appended in list order, so commitSavedGame can split the block
        // by walking the same list with the same sizes.
        long size = handler->getStateSize();
        if (size <= 0) continue;
        size_t at = game.handlerBlock.size();
        game.handlerBlock.resize(at + static_cast<size_t>(size));
        // A handler with no data still reserves its bytes, which resize leaves zeroed, so the
        // offsets of the handlers after it stay aligned.
        if (const void* data = handler->getStateData())
            memcpy(game.handlerBlock.data() + at, data, static_cast<size_t>(size));
    }
    if (!gatherSavedGlobals(game)) return false;

    for (CSceneState* state = m_sceneStates.head; state;
         state = ZList<CSceneState>::nextOf(state)) {
        game.scenes.emplace_back();
        CSavedGame::Scene& scene = game.scenes.back();
        if (!storeText(scene.name, sizeof(scene.name), state->name, "scene") ||
            !storeText(scene.music, sizeof(scene.music), state->music, "music") ||
            !storeText(scene.ambient, sizeof(scene.ambient), state->ambient, "ambient sound"))
            return false;
        for (long i = 0; i < CSavedGame::kSceneScriptValues; i++)
            scene.scriptValues[i] = state->scriptValues[i];
        if (!gatherSavedSceneRecords(state, scene)) return false;
        // Each sprite state is keyed in the block by its hashKey.
        for (CSpriteState* s = state->spriteStates.head; s; s = ZList<CSpriteState>::nextOf(s))
            CSavedGame::appendSpriteState(*s, static_cast<unsigned long>(s->hashKey),
                                          scene.spriteBlock);
    }
    return true;
}

// An empty path is ignored. Dragged sprites are released and the inserted scenes' script states
// are serialized first, so the gathered states hold the current values.
void CPlayer::saveGameStateTo(const char* path) {
    if (!path || !*path) return;
    releaseDraggedSprites(true, false, true, nullptr);
    for (CInsertedScene* i = m_insertedScenes.head; i; i = ZList<CInsertedScene>::nextOf(i))
        serializeSceneScriptStates(i->scene);
    CSavedGame game;
    // A name the file cannot hold whole refuses the save, and the previous save stays as it was.
    if (!gatherSavedGame(game)) {
        ZCore::logMessage("Game: saved game %s not written, ERROR", path);
        return;
    }
    // Nothing is written unless gathering succeeded. A write failure is only logged, with errno's
    // text.
    std::vector<unsigned char> bytes = game.write();
    if (!ZMiscTools::writeFileReplacing(path, bytes.data(), bytes.size(), nullptr, 0))
        ZCore::logMessage("Game: failed to write saved game %s: %s, ERROR", path, strerror(errno));
}

// Reads only the header. It fails on a short file, an unreadable header or a handler-size
// mismatch. On success it hands back layer 0's scene name, cut to sceneNameSize, and the fast
// values. A null sceneName or a zero size skips the name, and a null fastValues skips the values.
bool CPlayer::checkSavedGameState(const char* path, char* sceneName, unsigned long sceneNameSize,
                                  long* fastValues) {
    FILE* file = path ? fopen(path, "rbe") : nullptr;
    if (!file) return false;
    unsigned char bytes[CSavedGame::kHeaderSize];
    bool ok = fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
    fclose(file);
    CSavedGame::Header header;
    if (!ok || !CSavedGame::readHeader(bytes, sizeof(bytes), header) ||
        header.handlerStateSize != sceneHandlerStateSize())
        return false;
    if (sceneName && sceneNameSize > 0) setText(sceneName, sceneNameSize, header.layers[0]);
    if (fastValues)
        for (long i = 0; i < CSavedGame::kFastValues; i++) fastValues[i] = header.fastValues[i];
    return true;
}

// Rewrites only the header in place. It reads and validates the header as checkSavedGameState
// does, lets change edit it, re-encodes it and writes it at offset 0. The result is true only if
// the read, check, write, flush and close all succeed.
bool CPlayer::patchSavedGameHeader(const char* path, void (*change)(CSavedGame::Header&, void*),
                                   void* data) {
    FILE* file = path ? fopen(path, "r+be") : nullptr;
    if (!file) return false;
    unsigned char bytes[CSavedGame::kHeaderSize];
    CSavedGame::Header header;
    bool ok = fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes) &&
              CSavedGame::readHeader(bytes, sizeof(bytes), header) &&
              header.handlerStateSize == sceneHandlerStateSize();
    if (ok) {
        change(header, data);
        CSavedGame::writeHeader(header, bytes);
        ok =
            fseek(file, 0, SEEK_SET) == 0 && fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes);
        // Flush is evaluated before ok so it runs even after a failed write.
        ok = fflush(file) == 0 && ok;
    }
    // fclose runs on every path once the file is open, and its failure also fails the call.
    ok = fclose(file) == 0 && ok;
    return ok;
}

// Copies kFastValues entries of m_fastValues into the existing save's header; the result of the
// patch is not reported.
void CPlayer::saveFastGameSpecificValues(const char* path) {
    patchSavedGameHeader(
        path,
        [](CSavedGame::Header& h, void* data) {
            const int64_t* values = static_cast<const int64_t*>(data);
            for (long i = 0; i < CSavedGame::kFastValues; i++) h.fastValues[i] = values[i];
        },
        m_fastValues);
}

void CPlayer::saveSceneName(const char* path, const char* name) {
    // Null names, and names isPlainName rejects, leave the file untouched. An accepted name is cut
    // to the header field's size.
    if (!name || !CSavedGame::isPlainName(name)) return;
    patchSavedGameHeader(
        path,
        [](CSavedGame::Header& h, void* data) {
            setText(h.layers[0], sizeof(h.layers[0]), static_cast<const char*>(data));
        },
        const_cast<char*>(name));
}

bool CPlayer::restoreGameStateFrom(const char* path) {
    // The file is read and checked whole before anything of the running game changes. A
    // refusal, for whatever reason, is told in the one line below.
    std::vector<unsigned char> bytes;
    CSavedGame game;
    // game.read is also given the current handler state size, so saves from another handler set
    // fail here.
    bool ok = readWholeFile(path, bytes) &&
              game.read(bytes.data(), bytes.size(), sceneHandlerStateSize());

    // The layer names from before the restore, kept for finishRestore to tell which layers keep
    // their scene.
    char previous[kSceneSlots][100];
    memcpy(previous, m_sceneSlots, sizeof(previous));
    // On both paths, every inserted scene drops a pending switch, and its fade is set to the
    // completed value.
    for (CInsertedScene* i = m_insertedScenes.head; i; i = ZList<CInsertedScene>::nextOf(i)) {
        CSceneState* state = i->scene->sceneState;
        if (!state) continue;
        state->nextScene[0] = '\0';
        state->fadeCounter.startCounter(1, 1, 0, 0, ZCounterLinear);
        state->fadeCounter.move(0);
    }
    clearGameState();

    if (ok) {
        commitSavedGame(game);
    } else {
        ZCore::logMessage("Game: failed to restore state, resetting");
        // resetForFailedRestore rewrites game.header, so finishRestore below plays the silence it
        // sets instead of the unread save's sound.
        resetForFailedRestore(game.header);
    }
    finishRestore(previous, game.header);
    return ok;
}

// Applies a validated save to the emptied game. It restores the header values, the handler blocks
// in gather order, calling onStateSet after each, and the globals. It then builds a new scene
// state for each saved scene with its fade complete and a fade time of 500. Music volume and mute
// flags are applied later by finishRestore from the header.
void CPlayer::commitSavedGame(CSavedGame& game) {
    const CSavedGame::Header& h = game.header;
    for (long i = 0; i < kSceneSlots; i++) setText(m_sceneSlots[i], 100, h.layers[i]);
    m_pointerLocked = h.pointerLocked;
    for (long i = 0; i < CSavedGame::kFastValues; i++) m_fastValues[i] = h.fastValues[i];

    size_t at = 0;
    for (CSceneHandler* handler = m_sceneHandlers.head; handler;
         handler = ZList<CSceneHandler>::nextOf(handler)) {
        long size = handler->getStateSize();
        if (size <= 0) continue;
        if (void* data = handler->getStateData())
            memcpy(data, game.handlerBlock.data() + at, static_cast<size_t>(size));
        // The offset advances even when a handler returns no data, keeping the later handlers'
        // bytes in place.
        at += static_cast<size_t>(size);
        handler->onStateSet();
    }
    commitSavedGlobals(game);

    for (CSavedGame::Scene& scene : game.scenes) {
        CSceneState* state = new CSceneState();
        setText(state->name, sizeof(state->name), scene.name);
        state->fadeTime = 500;
        state->fadeCounter.startCounter(1, 1, 0, 0, ZCounterLinear);
        state->fadeCounter.move(0);
        for (long i = 0; i < CSavedGame::kSceneScriptValues; i++)
            state->scriptValues[i] = scene.scriptValues[i];
        setText(state->music, sizeof(state->music), scene.music);
        setText(state->ambient, sizeof(state->ambient), scene.ambient);
        commitSavedSceneRecords(scene, state);
        for (std::unique_ptr<CSpriteState>& sprite : scene.spriteStates) {
            long id = sprite->hashKey;
            // A second record of one id would leave the first unreachable in the table.
            if (state->findSpriteState(static_cast<unsigned long>(id))) continue;
            // release hands the sprite state to the scene state. Skipped duplicates stay in their
            // unique_ptr and are deleted with game.
            state->addSpriteState(static_cast<unsigned long>(id), sprite.release());
        }
        m_sceneStates.addToTail(state);
    }
}

// Only when a fallback scene is set are the slots rewritten. Example: m_overlayCount 2 puts
// m_overlays[0] and [1] in slots 1 and 2 and empties slots 3 and up; without a fallback the slots
// are left as they are.
void CPlayer::resetForFailedRestore(CSavedGame::Header& sound) {
    // Scene handlers are told of this reset as well as of the one the restore began with.
    clearGameState();
    stopMusic();
    m_musicVolume = 100;
    if (m_fallbackScene[0]) {
        setText(m_sceneSlots[0], 100, m_fallbackScene);
        for (long i = 1; i < kSceneSlots; i++)
            setText(m_sceneSlots[i], 100, i <= m_overlayCount ? m_overlays[i - 1] : "");
    }
    // The sound finishRestore applies: no music or ambient sound, volume 100, and the current mute
    // flags kept.
    sound.music[0] = sound.ambient[0] = '\0';
    sound.musicVolume = 100;
    sound.musicMuted = m_musicMuted;
    sound.ambientMuted = m_ambientMuted;
}

// Completes both restore paths. It refreshes and re-layers with the restoring flag up, restores
// music and ambient sound from the header, and settles each scene state. It then updates scenes
// that kept their layer and sets inserted particles, texts and videos transparent.
void CPlayer::finishRestore(const char (&previous)[kSceneSlots][100],
                            const CSavedGame::Header& sound) {
    setRestoringGameState(true);
    m_restoredThisFrame = true;
    refreshGameState();
    bool loadedAnew = relayerAfterRestore(previous);
    setRestoringGameState(false);

    char music[260], ambient[260];
    setText(music, sizeof(music), sound.music);
    setText(ambient, sizeof(ambient), sound.ambient);
    // Pending sounds are flushed and streamed ones stopped before the saved music and ambient
    // sound are chosen.
    flushSounds(false);
    flushAmbientSounds(false);
    stopStreamedSounds(-1);
    // The saved music at its saved volume, also when it is the one playing already.
    if (!music[0])
        stopMusic();
    else if (strcasecmp(music, m_musicName.c_str()) == 0)
        setCurrentMusicVolume(static_cast<long>(sound.musicVolume));
    else
        playMusic(music, static_cast<long>(sound.musicVolume));
    if (ambient[0])
        playAmbientSound(ambient);
    else
        stopAmbientSound();
    muteMusic(sound.musicMuted);
    muteAmbientSounds(sound.ambientMuted);
    // A scene read from disk during the relayering restarts the frame loop.
    if (loadedAnew) resetFrameLoop();

    bool freed = false;
    for (CSceneState* state = m_sceneStates.head; state;) {
        CSceneState* next = ZList<CSceneState>::nextOf(state);
        // States made while restoring that nothing kept are freed; a second refresh then follows.
        if (state->createdDuringRestore) {
            freeSceneState(state);
            freed = true;
        } else {
            CScene* scene = findLoadedScene(state->name);
            // A state bound to an inserted scene replays its commands now; any other is marked,
            // and insertScene replays it when its scene goes in.
            if (scene && scene->status >= 4 && scene->sceneState == state)
                replayCommands(state);
            else
                state->replayPending = true;
        }
        state = next;
    }
    if (freed) refreshGameState();

    moveContainersToLayers();
    for (long layer = 0; layer < kSceneSlots; layer++) {
        // Only layers that had a scene before the restore are considered, and only when the same
        // scene is in them again.
        if (!previous[layer][0]) continue;
        CScene* scene = getSceneByLayer(layer);
        if (scene && strcasecmp(scene->name, previous[layer]) == 0) updateScene(scene, 0);
    }
    // Particles, texts and videos start unseen: their next update gives them their colours.
    for (CInsertedScene* i = m_insertedScenes.head; i; i = ZList<CInsertedScene>::nextOf(i)) {
        for (CSprite* sprite = i->scene->sprites.head; sprite;
             sprite = ZList<CSprite>::nextOf(sprite)) {
            // Sprites without a state are skipped.
            if (!sprite->state) continue;
            if (CUIEmitter* emitter = CUIEmitter::isUIEmitter(sprite->element))
                emitter->setColor(1, 1, 1, 0);
            if (ZUIRichText* text = ZUIRichText::isRichText(sprite->element))
                text->setTextMultiplierColor(1, 1, 1, 0);
            if (sprite->video) sprite->video->setColor(1, 1, 1, 0);
        }
    }
}

// Makes the inserted scenes match m_sceneSlots after a restore, in two passes from the top layer
// down, and returns whether any scene had to be loaded from disk. A scene kept in its layer is
// taken out and inserted again, so it binds to its restored state.
bool CPlayer::relayerAfterRestore(const char (&previous)[kSceneSlots][100]) {
    auto wanted = [this](const char* name) {
        for (long layer = 0; layer < kSceneSlots; layer++)
            if (m_sceneSlots[layer][0] && strcasecmp(m_sceneSlots[layer], name) == 0) return true;
        return false;
    };
    // Every layer whose scene changes gives it up first: a scene that only moves to another
    // layer is then free to go in there, and stays loaded for it.
    for (long layer = kSceneSlots - 1; layer >= 0; layer--) {
        const char* name = m_sceneSlots[layer];
        // An empty slot never matches, so a layer whose slot is now empty always gives up its
        // scene.
        if (name[0] && strcasecmp(name, previous[layer]) == 0) continue;
        CScene* old = getSceneByLayer(layer);
        if (!old) continue;
        willRemoveScene(old);
        removeScene(old);
        // The scene is unloaded only when nothing references it and no slot still names it;
        // low-memory devices also free its definition.
        if (old->referenceCount < 1 && !wanted(old->name)) {
            unloadScene(old);
            if (CGame::isLowMemoryDevice()) freeScene(old);
        }
    }
    bool loadedAnew = false;
    for (long layer = kSceneSlots - 1; layer >= 0; layer--) {
        const char* name = m_sceneSlots[layer];
        if (!name[0]) continue;
        CScene* scene = nullptr;
        // Same name as before: the scene is taken from its layer or the loaded list; removing a
        // null scene does nothing.
        if (strcasecmp(name, previous[layer]) == 0) {
            scene = getSceneByLayer(layer);
            if (!scene) scene = findLoadedScene(name);
            willRemoveScene(scene);
            removeScene(scene);
        } else {
            scene = findLoadedScene(name);
            // Inserted in a layer of its own already: a save that names it twice.
            if (scene && scene->status >= 4) continue;
        }
        // Status below 3 means not uploaded yet, so the scene is read and uploaded before it is
        // inserted.
        if (!scene || scene->status < 3) {
            scene = loadScene(name);
            uploadScene(scene);
            loadedAnew = true;
        }
        insertScene(scene, layer, false);
    }
    return loadedAnew;
}

// Stored events, then global variables, in list order; false at the first text too long for its
// field.
bool CPlayer::gatherSavedGlobals(CSavedGame& game) {
    for (CStoredEvent* e = m_storedEvents.head; e; e = ZList<CStoredEvent>::nextOf(e)) {
        CSavedGame::Name name{};
        if (!storeText(name.data(), name.size(), e->name, "event")) return false;
        game.storedEvents.push_back(name);
    }
    for (CGlobalVariable* v = m_globalVariables.head; v; v = ZList<CGlobalVariable>::nextOf(v)) {
        game.variables.emplace_back();
        CSavedGame::Variable& variable = game.variables.back();
        if (!storeText(variable.name, sizeof(variable.name), v->name, "variable") ||
            !storeText(variable.value, sizeof(variable.value), v->value, "value"))
            return false;
    }
    return true;
}

// Recreates the stored events in saved order and writes each variable back by name.
void CPlayer::commitSavedGlobals(CSavedGame& game) {
    for (const CSavedGame::Name& name : game.storedEvents) {
        CStoredEvent* event = new CStoredEvent();
        setText(event->name, sizeof(event->name), name.data());
        m_storedEvents.addToTail(event);
    }
    for (const CSavedGame::Variable& variable : game.variables)
        writeGlobalVariable(variable.name, variable.value);
}

// Saves one state's events, script strings and commands. False at the first overlong text.
bool CPlayer::gatherSavedSceneRecords(CSceneState* state, CSavedGame::Scene& scene) {
    for (CStoredEvent* e = state->storedEvents.head; e; e = ZList<CStoredEvent>::nextOf(e)) {
        CSavedGame::Name name{};
        if (!storeText(name.data(), name.size(), e->name, "event")) return false;
        scene.storedEvents.push_back(name);
    }
    for (CSceneScriptString* t = state->scriptStrings.head; t;
         t = ZList<CSceneScriptString>::nextOf(t)) {
        scene.scriptStrings.emplace_back();
        CSavedGame::ScriptString& string = scene.scriptStrings.back();
        // The file keeps the low 32 bits.
        string.index = static_cast<uint32_t>(t->index);
        if (!storeText(string.text, sizeof(string.text), t->text, "text")) return false;
    }
    if (state->commands && state->commandCount > 0) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state->commands);
        // The command array is copied as raw bytes: commandCount entries of sizeof(CSceneCommand)
        // each. A null array or a count of zero saves none.
        scene.commands.assign(bytes, bytes + state->commandCount * sizeof(CSceneCommand));
    }
    return true;
}

void CPlayer::commitSavedSceneRecords(CSavedGame::Scene& scene, CSceneState* state) {
    for (const CSavedGame::Name& name : scene.storedEvents) {
        CStoredEvent* event = new CStoredEvent();
        setText(event->name, sizeof(event->name), name.data());
        state->storedEvents.addToTail(event);
    }
    for (const CSavedGame::ScriptString& string : scene.scriptStrings) {
        CSceneScriptString* t = new CSceneScriptString();
        t->index = string.index;
        setText(t->text, sizeof(t->text), string.text);
        state->scriptStrings.addToTail(t);
    }
    // The count rounds down, so trailing bytes short of a whole command are dropped. With none,
    // the state's commands are not set, and the capacity equals the count otherwise.
    int64_t count = static_cast<int64_t>(scene.commands.size() / sizeof(CSceneCommand));
    if (count > 0) {
        state->commands = new CSceneCommand[count];
        memcpy(state->commands, scene.commands.data(), count * sizeof(CSceneCommand));
        state->commandCount = state->commandCapacity = count;
    }
}
