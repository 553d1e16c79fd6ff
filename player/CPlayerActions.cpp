/*
 * Turns sprite actions into their effects. executeSpriteAction copies the action's parameter and
 * bounds the nesting depth with enterAction and leaveAction. It then lets the optional filter
 * inspect or change the copy, and runSpriteAction picks a handler from a table indexed by the
 * action's number. Handlers read their text parameter (key numbers are 1-based, shifted by the
 * sprite's key offset), and each one that returns true is followed by finishSpriteAction so the
 * sprite shows its new time at once. m_actionDepth is the shared counter that
 * releaseSpritesFreedDuringActions checks before deleting deferred sprites.
 */
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "CPlayer.h"
#include "CSceneCommand.h"
#include "CUIDisplayHandler.h"
#include "ZCore.h"
#include "ZRandom.h"
#include "ZSound.h"
#include "ZVideo.h"

// The action interpreter: an event slot's or a key's action turned into its effect. Actions
// re-enter the player (broadcasts, copies, scene loads, state refreshes, drags); the depth of
// that nesting is bounded, and sprites freed meanwhile stay allocated until the next frame so
// the callers up the stack never touch freed memory.

namespace {

// At most n characters of text, cut at the first (or last) separator; what follows it goes to
// rest, and found tells whether there was one.
std::string cutText(const char* text, size_t n, char separator, bool last, std::string* rest,
                    bool* found) {
    // strnlen stops at n, so the text need not end within n characters. For example, "Room,200"
    // with a last-comma cut gives "Room", rest "200" and found true; "a,b,c" gives "a,b" and rest
    // "c".
    std::string s(text, strnlen(text, n));
    size_t at = last ? s.rfind(separator) : s.find(separator);
    *found = at != std::string::npos;
    *rest = *found ? s.substr(at + 1) : std::string();
    if (*found) s.resize(at);
    return s;
}

// A key number plus the sprite's key offset, which comes from data and may be any number.
long offsetKey(long key, int64_t offset) {
    long sum;
    // Overflow is only possible when both numbers share a sign, so the offset's sign picks the
    // saturated end: key LONG_MAX-1 plus offset 5 gives LONG_MAX.
    if (__builtin_add_overflow(key, offset, &sum)) return offset < 0 ? LONG_MIN : LONG_MAX;
    return sum;
}

long clampVolume(long volume) {
    // Pins any volume into 0..100, so 150 becomes 100 and -3 becomes 0.
    return std::clamp(volume, 0l, 100l);
}

}  // namespace

// On refusal the depth is left unchanged, so a caller must call leaveAction only after this
// returned true; what is used only in the log line.
bool CPlayer::enterAction(const char* what) {
    if (m_actionDepth >= kMaxActionDepth) {
        ZCore::logMessage("Game: actions nested deeper than %ld, '%s' dropped", kMaxActionDepth,
                          what ? what : "");
        return false;
    }
    m_actionDepth++;
    return true;
}

void CPlayer::leaveAction() {
    m_actionDepth--;
}

// Deleting only at depth zero keeps the deferred sprites alive while any action is still on the
// stack; a call made inside an action does nothing.
void CPlayer::releaseSpritesFreedDuringActions() {
    if (m_actionDepth > 0) return;
    for (CSprite* sprite : m_spritesFreedDuringActions) delete sprite;
    m_spritesFreedDuringActions.clear();
}

long CPlayer::actionKeyIndex(CSprite* sprite, long key) const {
    // Turns a 1-based key into a 0-based index, adds the offset and clamps the result to the
    // sprite's keys. For example, key 3 with offset 2 and four keys gives 2+2=4, clamped to 3;
    // with no keys the result is 0.
    long index = offsetKey(key - 1, sprite->state ? sprite->state->keyOffset : 0);
    return std::clamp(index, 0l, std::max(0l, sprite->keyCount - 1));
}

void CPlayer::playSpriteToKeyIndex(CSprite* sprite, long index, bool cut) {
    CSpriteState* state = sprite->state;
    if (!state || sprite->keyCount <= 0) return;
    // The index is clamped again because callers such as the step handlers pass offset indices
    // straight in.
    index = std::clamp(index, 0l, sprite->keyCount - 1);
    double time = sprite->keys[index].time;
    double old = state->targetTime;
    state->targetTime = time;
    // A cut also moves the current time, so the sprite jumps instead of playing toward the key.
    if (cut) state->time = time;
    state->playMode = eSpritePlayMode::kPlaying;
    // The play-to-time handlers run only when the target really changed; re-targeting the same key
    // is silent.
    if (old != time)
        callSceneHandlers(eSceneHandlerSpritePlayToTime, sprite, nullptr,
                          static_cast<uint64_t>(static_cast<int64_t>(time)), nullptr);
}

void CPlayer::finishSpriteAction(CSprite* sprite) {
    if (!sprite->state) return;
    // updateSprite can run game code that removes the state, hence the second check before
    // colouring.
    if (updateSprite(sprite, 0, false, false) && sprite->state) applySpriteColor(sprite);
}

long CPlayer::actionCurrentKey(CSprite* sprite) {
    CSpriteState* state = sprite->state;
    // With no target (negative) or while a key action runs, the current time is used; otherwise
    // the target is used, so repeated steps count from where the sprite is heading, not where it
    // is now.
    double time = state->targetTime < 0 || m_keyActionRunning ? state->time : state->targetTime;
    return getSpriteKeyForTime(sprite, time);
}

// The interpreter's handlers, one per action type or per group of types that share a body. Each
// returns true when the sprite moved in time and shows the change at once.

bool CPlayer::actionGoToKey(CSprite* sprite, eSpriteActionType, const char* param) {
    CSpriteState* state = sprite->state;
    const long keys = sprite->keyCount;
    if (!state) return false;
    // A bare number is a single key; a comma means "from,to".
    if (!strchr(param, ',')) {
        long k = atol(param);
        if (k < 1 || k > keys) return false;
        if (m_debug) ZCore::logMessage("Game: %s: go to key %ld", sprite->name, k);
        playSpriteToKeyIndex(sprite, actionKeyIndex(sprite, k), false);
        return true;
    }
    long from = 0, to = 0;
    // With only one number read, to stays 0 ("3," gives from 3, to 0); with none read, both are 0
    // and the range check rejects the action.
    if (sscanf(param, "%ld,%ld", &from, &to) < 1) from = to = 0;
    bool once = from < 0;
    // A negative from means play once: "-2,5" becomes from 2, once. LONG_MIN cannot be negated, so
    // it becomes 0 and fails the check below.
    if (once) from = from == LONG_MIN ? 0 : -from;
    // to may be 0, which reaches playSpriteKeys as -1.
    if (from < 1 || from > keys || to < 0 || to > keys) return false;
    if (m_debug) ZCore::logMessage("Game: %s: go from key %ld to key %ld", sprite->name, from, to);
    // currentKey gets the key offset, while playSpriteKeys gets the unshifted 0-based indices.
    state->currentKey = offsetKey(from - 1, state->keyOffset);
    playSpriteKeys(sprite, from - 1, to - 1, once ? 1 : 0);
    return true;
}

bool CPlayer::actionCutToKey(CSprite* sprite, eSpriteActionType, const char* param) {
    long k = atol(param);
    // The key is checked against the key count before the offset is added; actionKeyIndex then
    // clamps the shifted index.
    if (!sprite->state || k < 1 || k > sprite->keyCount) return false;
    if (m_debug) ZCore::logMessage("Game: %s: cut to key %ld", sprite->name, k);
    playSpriteToKeyIndex(sprite, actionKeyIndex(sprite, k), true);
    return true;
}

bool CPlayer::actionSwitchScene(CSprite* sprite, eSpriteActionType type, const char* param) {
    if (!param[0] || !sprite->scene || !sprite->sceneState) return false;
    const bool fades = type == eSpriteActionType::kSwitchScene;
    std::string fadeText;
    bool hasFade = false;
    // Switching splits at the last comma, so scene names may contain commas ("Hall,North,300"
    // targets "Hall,North"); a cut takes the whole text. Both keep at most 99 characters.
    std::string target = fades ? cutText(param, 99, ',', true, &fadeText, &hasFade)
                               : std::string(param, strnlen(param, 99));
    double fade = -1;
    if (fades) {
        fade = 500;
        if (hasFade) {
            long ms = atol(fadeText.c_str());
            // Fade in ms: missing gives 500, 0 gives 1, negative gives 500, and any other value is
            // used as is ("Hall,0" fades in 1).
            fade = ms == 0 ? 1 : (ms < 0 ? 500 : ms);
        }
        if (m_debug)
            ZCore::logMessage("Game: %s: switch to scene '%s'", sprite->name, target.c_str());
    } else if (m_debug) {
        ZCore::logMessage("Game: %s: cut to scene '%s'", sprite->name, target.c_str());
    }
    // A cut passes fade -1.
    switchScene(sprite->scene, sprite->sceneState, target.c_str(), 0, fade);
    return false;
}

bool CPlayer::actionStepKey(CSprite* sprite, eSpriteActionType type, const char*) {
    CSpriteState* state = sprite->state;
    const long keys = sprite->keyCount;
    if (!state || keys <= 0) return false;
    long c = actionCurrentKey(sprite);
    bool next = type == eSpriteActionType::kNextKey;
    // c is a 0-based key, so next needs c below keys-1 and previous needs c of at least 1; the log
    // prints the 1-based target (c+2 or c).
    if (next ? c >= keys - 1 : c < 1) return false;
    if (m_debug)
        ZCore::logMessage(
            next ? "Game: %s: go to next key (%ld)" : "Game: %s: go to prev key (%ld)",
            sprite->name, next ? c + 2 : c);
    // The key offset is added to the neighbour's index, and playSpriteToKeyIndex clamps the
    // result.
    playSpriteToKeyIndex(sprite, offsetKey(next ? c + 1 : c - 1, state->keyOffset), false);
    return true;
}

bool CPlayer::actionBroadcast(CSprite* sprite, eSpriteActionType, const char* param) {
    if (m_debug) ZCore::logMessage("Game: %s: broadcast event '%s'", sprite->name, param);
    broadcastUserEvent(param, false);
    return false;
}

bool CPlayer::actionStop(CSprite* sprite, eSpriteActionType, const char*) {
    CSpriteState* state = sprite->state;
    if (!state) return false;
    if (m_debug) ZCore::logMessage("Game: %s: stop", sprite->name);
    // Setting the target to the current time with the arrived mode freezes the sprite where it is;
    // returning true still runs finishSpriteAction.
    state->targetTime = state->time;
    state->playMode = eSpritePlayMode::kArrived;
    return true;
}

bool CPlayer::actionExecuteScript(CSprite* sprite, eSpriteActionType, const char* param) {
    if (m_debug) ZCore::logMessage("Game: %s: execute script: %s", sprite->name, param);
    // Only logs; the script text has no other effect here.
    return false;
}

bool CPlayer::actionKeyOffset(CSprite* sprite, eSpriteActionType, const char* param) {
    CSpriteState* state = sprite->state;
    if (!state) return false;
    // Non-numeric text gives 0; the new offset affects only later key actions, so nothing is
    // refreshed now.
    state->keyOffset = atol(param);
    if (m_debug)
        ZCore::logMessage("Game: %s: set key offset to %ld", sprite->name,
                          static_cast<long>(state->keyOffset));
    return false;
}

bool CPlayer::actionCopySprite(CSprite* sprite, eSpriteActionType type, const char* param) {
    const bool underPointer = type == eSpriteActionType::kCopyUnderPointer;
    if (m_debug)
        ZCore::logMessage(underPointer ? "Game: %s: copy sprite '%s' under pointer"
                                       : "Game: %s: copy sprite '%s'",
                          sprite->name, param);
    if (!sprite->scene) return false;
    CSprite* source = nullptr;
    // The first sprite in the scene list whose name matches exactly is copied; later duplicates
    // are ignored.
    for (CSprite* s = sprite->scene->sprites.head; s && !source; s = ZList<CSprite>::nextOf(s))
        if (strcmp(s->name, param) == 0) source = s;
    if (!source) return false;
    // The pointer form places the copy at the pointer position; the plain form aligns it to the
    // acting sprite at its current key.
    CSprite* copy = underPointer
                        ? copySpriteAt(source, ZVector2{m_pointerX, m_pointerY}, true, false,
                                       nullptr, nullptr, 0, nullptr)
                        : copySpriteAndAlign(source, sprite, false, getCurrentSpriteKey(sprite),
                                             nullptr, 0, nullptr);
    if (!copy || !copy->state) return false;
    double old = copy->state->targetTime;
    // The copy is set playing with target -1, and handlers hear of it only if its old target
    // differed.
    copy->state->targetTime = -1;
    copy->state->playMode = eSpritePlayMode::kPlaying;
    if (old != -1)
        callSceneHandlers(eSceneHandlerSpritePlayToTime, copy, nullptr,
                          static_cast<uint64_t>(static_cast<int64_t>(-1)), nullptr);
    // A handler run above may have removed the copy's state.
    if (!copy->state) return false;
    if (updateSprite(copy, 0, false, false) && copy->state) {
        applySpriteColor(copy);
        // Only pointer copies are contained, and only after a successful update.
        if (underPointer) containCopiedSprite(copy);
    }
    return false;
}

bool CPlayer::actionAcceptDrop(CSprite* sprite, eSpriteActionType, const char*) {
    CSprite* source = getDropSourceSprite();
    if (!source || !getSpriteBrush(source)) return false;
    if (m_debug)
        ZCore::logMessage("Game: %s: accept drop of '%s'", sprite->name,
                          getSpriteBrush(source)->name);
    char dragName[100];
    // The drag name goes into a local buffer, cut to 99 characters, before handlers run that could
    // change the source's state.
    snprintf(dragName, sizeof(dragName), "%s", source->state ? source->state->dragName : "");
    callSceneHandlers(eSceneHandlerDropAccepted, sprite, dragName, 0, nullptr);
    // The display handler nearest the source is told after the scene handlers.
    if (CUIDisplayHandler* handler = nearestDisplayHandler(source))
        handler->onDropAccepted(dragName, sprite);
    return false;
}

bool CPlayer::actionInsertScene(CSprite* sprite, eSpriteActionType type, const char* param) {
    if (!param[0]) return false;
    const bool queued = type == eSpriteActionType::kQueueSceneLoad;
    std::string layerText;
    bool hasLayer;
    // Splits at the first colon: "Menu:3" gives scene "Menu" and layer 3.
    std::string name = cutText(param, 99, ':', false, &layerText, &hasLayer);
    long layer = hasLayer ? atol(layerText.c_str()) : -1;
    // An immediate insert with no layer goes one layer above the acting sprite's scene, or into
    // layer 1 without a scene; a queued load keeps -1.
    if (!queued && layer < 0) layer = (sprite->scene ? sprite->scene->layer : 0) + 1;
    // Layers past the last scene layer are never drawn.
    if (layer > kSceneSlots - 1) {
        // Logged even without debug output.
        ZCore::logMessage("Game: %s: scene '%s' asked for layer %ld, inserted in layer %ld",
                          sprite->name, name.c_str(), layer, kSceneSlots - 1);
        layer = kSceneSlots - 1;
    }
    if (queued) {
        addSceneToLoadQueue(name.c_str(), layer);
        return false;
    }
    CScene* scene = loadScene(name.c_str());
    uploadScene(scene);
    insertScene(scene, layer, false);
    return false;
}

bool CPlayer::actionCloseScene(CSprite*, eSpriteActionType, const char* param) {
    if (CScene* scene = findLoadedScene(param))
        if (scene->sceneState) scene->sceneState->closeRequested = true;
    return false;
}

bool CPlayer::actionPlayMusic(CSprite* sprite, eSpriteActionType, const char* param) {
    if (!param[0]) return false;
    if (m_debug) ZCore::logMessage("Game: %s: play music %s", sprite->name, param);
    // The name recorded in the scene state is cut to that buffer, while playMusic gets at most 259
    // characters at volume 100.
    if (sprite->sceneState)
        snprintf(sprite->sceneState->music, sizeof(sprite->sceneState->music), "%s", param);
    std::string file(param, strnlen(param, 259));
    playMusic(file.c_str(), 100);
    return false;
}

bool CPlayer::actionStopMusic(CSprite* sprite, eSpriteActionType, const char*) {
    if (m_debug) ZCore::logMessage("Game: %s: stop music", sprite->name);
    // Clearing the recorded name keeps the scene state in step with the stopped music.
    if (sprite->sceneState) sprite->sceneState->music[0] = '\0';
    stopMusic();
    return false;
}

bool CPlayer::actionSound(CSprite* sprite, eSpriteActionType type, const char* param) {
    if (!param[0]) return false;
    std::string volumeText;
    bool hasVolume;
    // Splits at the first comma: "hit.wav,40" gives file "hit.wav" and volume 40; without a comma
    // the volume is 100.
    std::string file = cutText(param, 259, ',', false, &volumeText, &hasVolume);
    if (type == eSpriteActionType::kStopSound) {
        // The whole text names the file.
        file.assign(param, strnlen(param, 259));
        if (m_debug) ZCore::logMessage("Game: %s: stop sound %s", sprite->name, file.c_str());
        // Any looping command for this file is dropped along with the sound.
        removeSceneCommandsForSound(sprite->scene, file.c_str());
        stopSound(file.c_str());
        return false;
    }
    long volume = hasVolume ? clampVolume(atol(volumeText.c_str())) : 100;
    bool loop = type == eSpriteActionType::kPlaySoundLooping;
    if (m_debug)
        ZCore::logMessage("Game: %s: play sound %s (%s), volume %ld", sprite->name, file.c_str(),
                          loop ? "loop" : "once", volume);
    // Old commands for the file are removed first, so replaying a sound does not stack a second
    // looping command.
    removeSceneCommandsForSound(sprite->scene, file.c_str());
    if (loop) {
        addSceneCommand(sprite->scene, CSceneCommand::kLoopingSound, 0, volume, 0, 0, 0,
                        file.c_str(), 0, 0, nullptr, nullptr, nullptr);
        // The looping command is registered either way, but a sound already playing is not started
        // twice.
        if (isSoundPlaying(file.c_str())) return false;
    }
    playSound(file.c_str(), loop, volume);
    return false;
}

bool CPlayer::actionStreamSound(CSprite* sprite, eSpriteActionType, const char* param) {
    if (!param[0]) return false;
    std::string file(param, strnlen(param, 259));
    // "wind.ogg,80,2" gives volume 80 and index 2; a missing second field gives index 0 and a
    // negative index becomes 0.
    long volume = 100, index = 0;
    size_t comma = file.find(',');
    if (comma != std::string::npos) {
        const char* rest = file.c_str() + comma + 1;
        volume = clampVolume(atol(rest));
        // rest points into file, which is read before the resize below cuts the text at the comma.
        if (const char* second = strchr(rest, ',')) index = std::max(0l, atol(second + 1));
        file.resize(comma);
    }
    if (m_debug)
        ZCore::logMessage("Game: %s: stream sound %s, volume %ld, index %ld", sprite->name,
                          file.c_str(), volume, index);
    streamSound(file.c_str(), 0, volume, index);
    return false;
}

bool CPlayer::actionStopStreamedSounds(CSprite* sprite, eSpriteActionType, const char* param) {
    // An empty parameter stops index 0 streams, without a log line.
    if (!param[0]) {
        stopStreamedSounds(0);
        return false;
    }
    if (m_debug)
        ZCore::logMessage("Game: %s: stop streamed sounds for index %ld", sprite->name,
                          atol(param));
    // Non-numeric text gives index 0, the same as an empty parameter.
    stopStreamedSounds(atol(param));
    return false;
}

bool CPlayer::actionPlayAmbient(CSprite* sprite, eSpriteActionType, const char* param) {
    if (!param[0]) return false;
    if (m_debug) ZCore::logMessage("Game: %s: play ambient %s", sprite->name, param);
    // Recorded like music; the ambient name in the scene state is cut to its buffer.
    if (sprite->sceneState)
        snprintf(sprite->sceneState->ambient, sizeof(sprite->sceneState->ambient), "%s", param);
    std::string file(param, strnlen(param, 259));
    playAmbientSound(file.c_str());
    return false;
}

bool CPlayer::actionStopAmbient(CSprite* sprite, eSpriteActionType, const char*) {
    if (m_debug) ZCore::logMessage("Game: %s: stop ambient", sprite->name);
    if (sprite->sceneState) sprite->sceneState->ambient[0] = '\0';
    stopAmbientSound();
    return false;
}

bool CPlayer::actionResetScene(CSprite* sprite, eSpriteActionType, const char*) {
    CScene* scene = sprite->scene;
    if (!scene || !sprite->sceneState) return false;
    // The scene's state is reset first, and refreshGameState then re-evaluates everything against
    // it.
    resetSceneState(scene, sprite->sceneState);
    if (m_debug) ZCore::logMessage("Game: reset scene %s", scene->name);
    refreshGameState();
    return false;
}

bool CPlayer::actionRandomKey(CSprite* sprite, eSpriteActionType, const char* param) {
    const long keys = sprite->keyCount;
    const char* comma = strchr(param, ',');
    if (!sprite->state || !comma) return false;
    // Each half keeps at most 99 characters, and both must be valid 1-based keys; their order does
    // not matter.
    std::string first = std::string(param, comma - param).substr(0, 99);
    std::string second = std::string(comma + 1).substr(0, 99);
    long a = atol(first.c_str()), b = atol(second.c_str());
    if (a < 1 || a > keys || b < 1 || b > keys) return false;
    if (a > b) std::swap(a, b);
    long k =
        a == b
            ? a
            : a + static_cast<long>(ZRandom::getRandom() % static_cast<unsigned long>(b - a + 1));
    if (m_debug)
        ZCore::logMessage("Game: %s: cut to random key %ld..%ld, selected key %ld", sprite->name, a,
                          b, k);
    // Cuts, so the random key shows at once.
    playSpriteToKeyIndex(sprite, actionKeyIndex(sprite, k), true);
    return true;
}

bool CPlayer::actionBrushVideo(CSprite* sprite, eSpriteActionType type, const char*) {
    CSpriteState* state = sprite->state;
    _CBrush* brush = getSpriteBrush(sprite);
    if (!brush || !brush->video || !state) return false;
    ZVideo* video = brush->videoPlayer;
    if (type == eSpriteActionType::kRestartBrushVideo) {
        if (!video) return false;
        // A restart re-applies the sfxvolume setting, clamped to 0..100, when the video's sound
        // stream is a ZSound.
        if (ZSound* sound = dynamic_cast<ZSound*>(video->getSoundStream()))
            sound->setVolume(clampVolume(readSettingAsLong("sfxvolume")));
        state->videoPaused = false;
        video->rewind();
        video->resumeTime();
    } else if (!state->videoPaused) {
        if (video) {
            state->videoPaused = true;
            video->pauseTime();
        } else if (sprite->element) {
            state->videoPaused = true;
        }
    }
    return false;
}

bool CPlayer::actionCutStepKey(CSprite* sprite, eSpriteActionType type, const char*) {
    CSpriteState* state = sprite->state;
    const long keys = sprite->keyCount;
    if (!state || keys <= 0) return false;
    // Unlike actionStepKey, this counts from the sprite's current key rather than its target.
    long c = getCurrentSpriteKey(sprite);
    bool next = type == eSpriteActionType::kCutToNextKey;
    if (next ? c >= keys - 1 : c < 1) return false;
    if (m_debug)
        ZCore::logMessage(
            next ? "Game: %s: cut to next key (%ld)" : "Game: %s: cut to prev key (%ld)",
            sprite->name, next ? c + 2 : c);
    playSpriteToKeyIndex(sprite, offsetKey(next ? c + 1 : c - 1, state->keyOffset), true);
    return true;
}

bool CPlayer::actionDrag(CSprite* sprite, eSpriteActionType, const char*) {
    // The sprite's own name is passed as the drag name; a sprite already dragging is left alone.
    if (sprite->state && !sprite->state->dragging) dragSprite(sprite, sprite->name);
    return false;
}

bool CPlayer::actionMoveInDepth(CSprite* sprite, eSpriteActionType type, const char*) {
    if (!sprite->state) return false;
    if (type == eSpriteActionType::kToFront)
        moveSpriteToFront(sprite, true);
    else
        moveSpriteToBack(sprite, true);
    return false;
}

bool CPlayer::isSpriteActionType(int64_t type) {
    // Action numbers run from 1 to kLast; 0 and anything outside are not actions.
    return type >= 1 && type <= static_cast<int64_t>(eSpriteActionType::kLast);
}

void CPlayer::executeSpriteAction(CSprite* sprite, _CSpriteAction* action) {
    if (!sprite || !action) return;
    // The parameter belongs to the slot or key that holds it, which the filter or the action
    // may replace.
    std::string text = action->param ? action->param : "";
    // The handlers and the filter see a private copy, so replacing or freeing the holder's text
    // cannot pull the parameter away mid-action.
    _CSpriteAction copy{action->type, &text[0]};
    // Entered before the filter, which is game code: a sprite it deletes stays readable here.
    if (!enterAction(sprite->name)) return;
    // Whether the sprite was registered is taken before the filter, so a removal by the filter can
    // be seen; a sprite never registered still runs.
    bool registered = isSpriteRegistered(sprite);
    // The filter may refuse the action, or change the type or parameter of the copy.
    bool allowed = !m_actionFilter || m_actionFilter(sprite, &copy);
    // A sprite that the filter took out of its scene has nothing left to act on.
    if (allowed && isSpriteActionType(copy.type) && (!registered || isSpriteRegistered(sprite)))
        runSpriteAction(sprite, static_cast<eSpriteActionType>(copy.type), copy.param);
    // Reached on every path after a successful enterAction, so the depth stays balanced.
    leaveAction();
}

void CPlayer::runSpriteAction(CSprite* sprite, eSpriteActionType type, const char* param) {
    using T = eSpriteActionType;
    struct Entry {
        T type;
        ActionHandler handler;
    };
    // In the order of the types' numbers, which the static_asserts below hold.
    static constexpr Entry kHandlers[] = {
        {T::kGoToKey, &CPlayer::actionGoToKey},
        {T::kCutToKey, &CPlayer::actionCutToKey},
        {T::kSwitchScene, &CPlayer::actionSwitchScene},
        {T::kNextKey, &CPlayer::actionStepKey},
        {T::kBroadcast, &CPlayer::actionBroadcast},
        {T::kStop, &CPlayer::actionStop},
        {T::kPreviousKey, &CPlayer::actionStepKey},
        {T::kExecuteScript, &CPlayer::actionExecuteScript},
        {T::kKeyOffset, &CPlayer::actionKeyOffset},
        {T::kCopySprite, &CPlayer::actionCopySprite},
        {T::kAcceptDrop, &CPlayer::actionAcceptDrop},
        {T::kCopyUnderPointer, &CPlayer::actionCopySprite},
        {T::kQueueSceneLoad, &CPlayer::actionInsertScene},
        {T::kCloseScene, &CPlayer::actionCloseScene},
        {T::kLoadAndInsertScene, &CPlayer::actionInsertScene},
        {T::kPlayMusic, &CPlayer::actionPlayMusic},
        {T::kStopMusic, &CPlayer::actionStopMusic},
        {T::kPlaySoundOnce, &CPlayer::actionSound},
        {T::kPlaySoundLooping, &CPlayer::actionSound},
        {T::kStopSound, &CPlayer::actionSound},
        {T::kStreamSound, &CPlayer::actionStreamSound},
        {T::kStopStreamedSounds, &CPlayer::actionStopStreamedSounds},
        {T::kPlayAmbient, &CPlayer::actionPlayAmbient},
        {T::kStopAmbient, &CPlayer::actionStopAmbient},
        {T::kResetScene, &CPlayer::actionResetScene},
        {T::kRandomKey, &CPlayer::actionRandomKey},
        {T::kRestartBrushVideo, &CPlayer::actionBrushVideo},
        {T::kPauseBrushVideo, &CPlayer::actionBrushVideo},
        {T::kCutToNextKey, &CPlayer::actionCutStepKey},
        {T::kCutToPreviousKey, &CPlayer::actionCutStepKey},
        {T::kCutToScene, &CPlayer::actionSwitchScene},
        {T::kDrag, &CPlayer::actionDrag},
        {T::kToFront, &CPlayer::actionMoveInDepth},
        {T::kToBack, &CPlayer::actionMoveInDepth},
    };
    // One entry per action number, so the table can be indexed directly.
    static_assert(std::size(kHandlers) == static_cast<size_t>(T::kLast), "one entry per type");
    static_assert(
        [] {
            // Checked at compile time: entry i must hold type i+1.
            for (size_t i = 0; i < std::size(kHandlers); i++)
                if (static_cast<size_t>(kHandlers[i].type) != i + 1) return false;
            return true;
        }(),
        "the entries in the order of the numbers");
    // The type must already lie in 1..kLast, which executeSpriteAction checks with
    // isSpriteActionType.
    const Entry& entry = kHandlers[static_cast<size_t>(type) - 1];
    // Only handlers that moved the sprite in time return true, which triggers the immediate
    // refresh.
    if ((this->*entry.handler)(sprite, type, param)) finishSpriteAction(sprite);
}
