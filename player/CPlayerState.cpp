/*
 * Keeps the player's in-memory game state: per-scene script values and strings, case-insensitive
 * global variables, a small array of fast values, and per-sprite handler blocks that hold a copy
 * of each sprite handler's state data. serializeSceneScriptStates copies handler data into the
 * sprite states. deserializeSceneScriptStates copies it back only when the sizes still agree.
 * refreshGameState binds every inserted scene and its sprites to their stored states, restores
 * handler data and runs an update. clearGameState drops all stored state, and resetGameState
 * follows it with a refresh so live scenes pick up the cleared state.
 */
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CPlayer.h"
#include "CUIDisplayHandler.h"
#include "CUIEmitter.h"
#include "ZBoundedText.h"

namespace {

// Rounds a handler state size up to a multiple of four and maps zero or negative sizes to zero.
// For example, 5 becomes 8, 8 stays 8 and -1 becomes 0. Both serialize and deserialize use it, so
// a stored block is accepted only when its size equals this rounding of the handler's current
// size.
int64_t roundedBlockSize(long size) {
    return size > 0 ? (size + 3) / 4 * 4 : 0;
}

}  // namespace

// Resets cursor, fast values, pointer lock, stored events, globals and scene states, then the
// scene handlers. resetGameState pairs it with refreshGameState so live scenes are bound again.
void CPlayer::clearGameState() {
    setSpriteAsCursor(nullptr);
    m_notifyAgain = true;
    for (int64_t& value : m_fastValues) value = 0;
    m_pointerLocked = false;
    freeStoredEvents();
    freeGlobalVariables();
    while (CSceneState* state = m_sceneStates.tail) freeSceneState(state);
    resetSceneHandlers();
}

// Works only for scenes that already have a stored state under their name. Each sprite's old block
// is freed first, so a sprite whose handler is gone or reports a size of zero or less ends with no
// block.
void CPlayer::serializeSceneScriptStates(CScene* scene) {
    if (!scene || !getSceneStateByName(scene->name, false)) return;
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        CSpriteState* state = sprite->state;
        if (!state) continue;
        delete[] state->handlerBlock;
        state->handlerBlock = nullptr;
        state->handlerBlockSize = 0;
        if (!sprite->handler) continue;
        long size = sprite->handler->getStateSize();
        int64_t rounded = roundedBlockSize(size);
        if (rounded == 0) continue;
        // The buffer is zero-filled at the rounded size, so a size of 5 gives an 8-byte block
        // whose last 3 bytes stay zero. If getStateData returns null, the block stays all zeros
        // but keeps its size.
        state->handlerBlock = new unsigned char[rounded]();
        state->handlerBlockSize = rounded;
        if (const void* data = sprite->handler->getStateData())
            memcpy(state->handlerBlock, data, static_cast<size_t>(size));
    }
}

// Copies each stored block back into its handler and calls onStateSet after the copy. A handler
// whose state size changed since the block was stored (for example, block 8 but size now 12) is
// skipped.
void CPlayer::deserializeSceneScriptStates(CScene* scene) {
    if (!scene || !getSceneStateByName(scene->name, false)) return;
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        CSpriteState* state = sprite->state;
        if (!sprite->handler || !state || !state->handlerBlock) continue;
        long size = sprite->handler->getStateSize();
        if (state->handlerBlockSize != roundedBlockSize(size) || size <= 0) continue;
        void* data = sprite->handler->getStateData();
        if (!data) continue;
        memcpy(data, state->handlerBlock, static_cast<size_t>(size));
        sprite->handler->onStateSet();
    }
}

namespace {

// Script value indexes are 1-based: 1 through kScriptValues map to scriptValues[0] onward. Index 0
// or one past the end reads as 0, and writes to it are dropped.
bool validScriptIndex(long index) {
    return index >= 1 && index <= CSceneState::kScriptValues;
}

// Linear search for the first string with this index. A null state finds nothing.
CSceneScriptString* findScriptString(CSceneState* state, long index) {
    if (!state) return nullptr;
    for (CSceneScriptString* s = state->scriptStrings.head; s;
         s = ZList<CSceneScriptString>::nextOf(s))
        if (s->index == index) return s;
    return nullptr;
}

}  // namespace

long CPlayer::getSceneGameFlagsInt(CScene* scene) {
    return scene ? static_cast<long>(scene->flags) : 0;
}

long CPlayer::getSceneScriptValue(CScene* scene, long index) {
    return scene ? getSceneScriptValueFromState(scene->sceneState, index) : 0;
}

void CPlayer::setSceneScriptValue(CScene* scene, long index, long value) {
    if (scene) setSceneScriptValueFromState(scene->sceneState, index, value);
}

long CPlayer::getSceneScriptValueFromState(CSceneState* state, long index) {
    if (!state || !validScriptIndex(index)) return 0;
    return static_cast<long>(state->scriptValues[index - 1]);
}

void CPlayer::setSceneScriptValueFromState(CSceneState* state, long index, long value) {
    if (state && validScriptIndex(index)) state->scriptValues[index - 1] = value;
}

const char* CPlayer::getSceneScriptStringValue(CScene* scene, long index) {
    return scene ? getSceneScriptStringValueFromState(scene->sceneState, index) : nullptr;
}

// Unlike script values, string indexes are not range-checked. A missing index returns nullptr.
const char* CPlayer::getSceneScriptStringValueFromState(CSceneState* state, long index) {
    CSceneScriptString* s = findScriptString(state, index);
    return s ? s->text : nullptr;
}

void CPlayer::setSceneScriptStringValue(CScene* scene, long index, const char* text) {
    if (scene) setSceneScriptStringValueFromState(scene->sceneState, index, text);
}

// The first write to an index adds an entry at the list tail, and later writes overwrite its text,
// cut to the field size.
void CPlayer::setSceneScriptStringValueFromState(CSceneState* state, long index, const char* text) {
    if (!state) return;
    CSceneScriptString* s = findScriptString(state, index);
    if (!s) {
        s = new CSceneScriptString();
        s->index = index;
        state->scriptStrings.addToTail(s);
    }
    ZBoundedText::copy(s->text, sizeof(s->text), text);
}

namespace {

// Linear, case-insensitive lookup. A null name finds nothing.
CGlobalVariable* findGlobalVariable(const ZList<CGlobalVariable>& list, const char* name) {
    if (!name) return nullptr;
    // Names are kept cut to the field, so a longer name finds the variable it was stored as.
    char key[CGlobalVariable::kNameSize];
    ZBoundedText::copy(key, sizeof(key), name);
    for (CGlobalVariable* v = list.head; v; v = ZList<CGlobalVariable>::nextOf(v))
        if (strcasecmp(v->name, key) == 0) return v;
    return nullptr;
}

}  // namespace

bool CPlayer::doesGlobalVariableExist(const char* name) {
    return findGlobalVariable(m_globalVariables, name) != nullptr;
}

const char* CPlayer::readGlobalVariable(const char* name) {
    CGlobalVariable* v = findGlobalVariable(m_globalVariables, name);
    // A missing variable reads as an empty string rather than null.
    return v ? v->value : "";
}

long CPlayer::readGlobalVariableAsLong(const char* name) {
    CGlobalVariable* v = findGlobalVariable(m_globalVariables, name);
    // Uses atol on the stored text, so "12abc" gives 12 and text with no leading number gives 0.
    return v ? atol(v->value) : 0;
}

// The name keeps the case of its first write. Later writes in any case update the same entry,
// because lookup ignores case.
void CPlayer::writeGlobalVariable(const char* name, const char* value) {
    if (!name) return;
    CGlobalVariable* v = findGlobalVariable(m_globalVariables, name);
    if (!v) {
        v = new CGlobalVariable();
        ZBoundedText::copy(v->name, sizeof(v->name), name);
        m_globalVariables.addToTail(v);
    }
    ZBoundedText::copy(v->value, sizeof(v->value), value);
}

void CPlayer::writeGlobalVariableAsLong(const char* name, long value) {
    char text[32];
    snprintf(text, sizeof(text), "%ld", value);
    writeGlobalVariable(name, text);
}

void CPlayer::freeGlobalVariables() {
    while (CGlobalVariable* v = m_globalVariables.tail) {
        m_globalVariables.remove(v);
        delete v;
    }
}

long CPlayer::getFastGameSpecificValue(long index) {
    return index >= 0 && index < kFastValues ? static_cast<long>(m_fastValues[index]) : 0;
}

// The value comes before the index here, the reverse of the getter. Out-of-range indexes are
// ignored.
void CPlayer::setFastGameSpecificValue(long value, long index) {
    if (index >= 0 && index < kFastValues) m_fastValues[index] = value;
}

void CPlayer::resetGameState() {
    clearGameState();
    refreshGameState();
}

// Saves the outer walk's next pointer and puts it back at the end, so a refresh started from
// inside another walk over inserted scenes lets that walk resume. Each sprite is rebound to its
// state, and its state is marked for a first update before handler data is restored and the scene
// updated.
void CPlayer::refreshGameState() {
    // An update may switch or close a scene: the walk steps on the way the frame's walk does.
    CInsertedScene* outerNext = m_walkNext;
    for (CInsertedScene* i = m_insertedScenes.head; i; i = m_walkNext) {
        m_walkNext = ZList<CInsertedScene>::nextOf(i);
        CScene* scene = i->scene;
        CSceneState* state = getSceneStateByName(scene->name, false);
        scene->sceneState = state;
        for (CSprite* sprite = scene->sprites.head; sprite;
             sprite = ZList<CSprite>::nextOf(sprite)) {
            sprite->state = getSpriteState(state, sprite);
            if (sprite->state) sprite->state->firstUpdate = true;
            sprite->scene = scene;
            sprite->sceneState = state;
        }
        deserializeSceneScriptStates(scene);
        updateScene(scene, 0);
    }
    m_walkNext = outerNext;
    m_notifyAgain = true;
}

// The stored state is freed and the scenes refreshed only if a state with that name exists.
// Handlers get the reset call either way.
void CPlayer::resetGameStateForScene(const char* name) {
    if (CSceneState* state = getSceneStateByName(name, true)) {
        freeSceneState(state);
        refreshGameState();
    }
    callSceneHandlers(eSceneHandlerReset, nullptr, name, 0, nullptr);
}

// Returns a scene's sprites to their loaded form: removes copies, restores loaded keys, clears
// state pointers, recomputes curves, and frees emitters of sprites whose brush has particles.
void CPlayer::resetSceneSprites(CScene* scene, CSceneState* state) {
    if (!scene) return;
    // Copies go with their trees first; freeing one may take others along, so the walk starts
    // over after each.
    for (CSprite* sprite = scene->sprites.head; sprite;) {
        if (sprite->copyKind == eSpriteCopyKind::kOriginal) {
            sprite = ZList<CSprite>::nextOf(sprite);
            continue;
        }
        freeSceneSpriteTree(scene, state, sprite);
        sprite = scene->sprites.head;
    }
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        replaceSpriteKeys(sprite, sprite->loadedKeys, sprite->loadedKeyCount);
        sprite->state = nullptr;
        updateSpriteBezier(sprite);
        // brushIndex is checked against brushCount before brushes is indexed.
        bool emits = sprite->brushIndex >= 0 && sprite->brushIndex < scene->brushCount &&
                     scene->brushes[sprite->brushIndex].particleCount > 0;
        if (emits)
            if (CUIEmitter* emitter = CUIEmitter::isUIEmitter(sprite->element))
                emitter->freeEmitters();
    }
}
