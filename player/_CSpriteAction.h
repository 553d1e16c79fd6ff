#pragma once

#include <cstdint>

// The action types by the numbers that scene files, saved games and the action filter carry.
enum class eSpriteActionType : int64_t {
    kNone = 0,
    kGoToKey = 1,
    kCutToKey = 2,
    kSwitchScene = 3,
    kNextKey = 4,
    kBroadcast = 5,
    kStop = 6,
    kPreviousKey = 7,
    kExecuteScript = 8,
    kKeyOffset = 9,
    kCopySprite = 10,
    kAcceptDrop = 11,
    kCopyUnderPointer = 12,
    kQueueSceneLoad = 13,
    kCloseScene = 14,
    kLoadAndInsertScene = 15,
    kPlayMusic = 16,
    kStopMusic = 17,
    kPlaySoundOnce = 18,
    kPlaySoundLooping = 19,
    kStopSound = 20,
    kStreamSound = 21,
    kStopStreamedSounds = 22,
    kPlayAmbient = 23,
    kStopAmbient = 24,
    kResetScene = 25,
    kRandomKey = 26,
    kRestartBrushVideo = 27,
    kPauseBrushVideo = 28,
    kCutToNextKey = 29,
    kCutToPreviousKey = 30,
    kCutToScene = 31,
    kDrag = 32,
    kToFront = 33,
    kToBack = 34,
    kLast = kToBack,
};

// One action as the interpreter takes it: a type (1 to 34, 0 none; any other number does
// nothing) and its parameter text. The text is borrowed from the sprite's event slot or key that
// holds it.
struct _CSpriteAction {
    int64_t type;
    char* param;
};
