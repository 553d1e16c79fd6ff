/*
 * Keeps one loaded ZSound per sample key, with a use count, under m_lock. Loading a key already
 * held counts it once more and returns the same sound. A new key gets a sound loaded from the
 * composed path, and on failure from the same path with the other of .ogg and .wav. Lookup,
 * unloading and iteration go through the list's entry helpers.
 */
#include "ZManagedSampleList.h"

#include <cstdint>
#include <cstring>

#include "ZCore.h"

namespace {

// The other of the two extensions a sample may come in, for a key ending in one of them.
const char* otherExtension(const char* key) {
    const char* dot = strrchr(key, '.');
    if (!dot) return nullptr;
    if (strcmp(dot, ".ogg") == 0) return ".wav";
    if (strcmp(dot, ".wav") == 0) return ".ogg";
    return nullptr;
}

}  // namespace

ZManagedSampleList::ZManagedSampleList() {}

ZManagedSampleList::~ZManagedSampleList() {}

ZSound* ZManagedSampleList::loadSampleInternal(const char* name, long volume, bool loop,
                                               long voices) {
    char key[kNameSize];
    char path[kNameSize];
    if (!makeLoadKey(name, key) || !composeFilePath(name, path)) return nullptr;
    // A negative voice count becomes 0, and one above ZSound::kMaxVoices becomes that maximum.
    short voiceCount = voices < 0 ? 0 : voices > ZSound::kMaxVoices ? ZSound::kMaxVoices : voices;

    // The lock covers lookup and load together, so two callers with the same key cannot both add
    // an entry.
    LockScope lock(m_lock);
    if (ZManagedSample* entry = findKey(key)) {
        // A repeat load ignores its own volume, loop and voices; the first load's settings stay.
        entry->count++;
        return entry->object;
    }
    ZSoundBase* made = ZCore::createZSound();
    // createZSound returns the base type; only a ZSound can be handed back here, so anything else
    // is deleted.
    ZSound* sound = dynamic_cast<ZSound*>(made);
    if (!sound) {
        delete made;
        return nullptr;
    }
    int sampleVolume = static_cast<int>(volume < INT32_MIN   ? INT32_MIN
                                        : volume > INT32_MAX ? INT32_MAX
                                                             : volume);
    bool loaded = sound->loadSample(path, sampleVolume, loop, voiceCount);
    // The path ends in the key's extension, in the name's case; its last four characters are
    // that extension.
    const char* other = otherExtension(key);
    if (!loaded && other) {
        // When key x.ogg fails to load, x.wav is tried at the same path.
        memcpy(path + strlen(path) - 4, other, 4);
        loaded = sound->loadSample(path, sampleVolume, loop, voiceCount);
    }
    if (!loaded) {
        delete sound;
        return nullptr;
    }
    ZManagedSample* entry = new ZManagedSample();
    entry->name = key;
    entry->count = 1;
    entry->object = sound;
    addEntry(entry);
    return sound;
}

ZSound* ZManagedSampleList::getSampleByName(const char* name) {
    return getObjectByName(name);
}

void ZManagedSampleList::unloadSampleByRef(ZSound* sound) {
    unloadObject(sound);
}

void ZManagedSampleList::unloadSampleByName(const char* name) {
    unloadName(name);
}

void ZManagedSampleList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedSample* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}
