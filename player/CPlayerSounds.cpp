/*
 * Manages the player's sound effects, ambient loops, background music and streamed sounds. Effects
 * and ambient sounds live in reference-counted lists keyed by a case-insensitive ".wav" name. A
 * reference loads the file once and later references only raise the count; a dereference lowers
 * it, and a flush frees entries whose count is 0. Play calls act only on entries with a positive
 * count, and they scale the volume by a settings entry chosen through CGame. Music is one named
 * track driven through ZMiscTools. Streamed sounds are read on a ZSysThread, handed back under
 * m_lock with a generation check, and started by updateStreamedSounds once their delay runs out.
 */
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CGame.h"
#include "CPlayer.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZSound.h"
#include "ZSysThread.h"

namespace {

// Size of every name and relative-path buffer here; snprintf cuts longer text to 259 characters.
const size_t kNameSize = 260;
// Kind codes passed to CGame::getSettingIndexForSound for effects, ambient sounds and streamed
// sounds.
const long kEffectKind = 1;
const long kAmbientKind = 2;
const long kStreamedKind = 3;
// Settings indexes passed to the CGame lookups: 5 with effects and streamed sounds, 6 with ambient
// sounds, 4 with music.
const long kSfxVolumeIndex = 5;
const long kAmbientVolumeIndex = 6;
const long kMusicVolumeIndex = 4;
// Prefix put before every effect and ambient name by soundRelativePath.
const char* const kSoundFolder = "sfx_wav/";

// What a streamer thread needs; it owns and frees the request.
struct StreamRequest {
    // Path relative to the game folder; the thread turns it into a full path in its own buffer.
    char path[kNameSize];
    // Never negative: streamSound turns a negative delay into 0.
    double delay;
    long volume;
    long index;
    long settingIndex;
    // Value of m_streamGeneration when the request was made; the thread drops its result if a stop
    // has since moved the generation on.
    uint64_t generation;
    // Player whose list and lock receive the loaded record.
    CPlayer* player;
};

long clampVolume(long volume) {
    return std::clamp(volume, 0l, 100l);
}

// Forces an index returned by CGame into [0, kCount - 1].
long clampSettingIndex(long index) {
    return std::clamp(index, 0l, CPlayerSettings::kCount - 1);
}

// The extension of the name's last part (after its last "."), or null.
const char* extensionOf(const char* name) {
    const char* slash = strrchr(name, '/');
    const char* dot = strrchr(slash ? slash : name, '.');
    return dot ? dot + 1 : nullptr;
}

// The name with its extension forced to "wav".
void soundName(const char* file, char* out) {
    snprintf(out, kNameSize, "%s", file ? file : "");
    char* extension = const_cast<char*>(extensionOf(out));
    if (!extension) {
        size_t length = strlen(out);
        snprintf(out + length, kNameSize - length, ".wav");
    } else if (strcasecmp(extension, "wav") != 0) {
        // Offset of the extension inside out, used to compute the room that is left for "wav".
        size_t at = static_cast<size_t>(extension - out);
        snprintf(extension, kNameSize - at, "wav");
    }
}

// The name with ".mp3" when it has no extension and "mp3" in place of "ogg"; whole, as a song
// may be named by its path on the disk.
std::string musicName(const char* file) {
    std::string name = file ? file : "";
    const char* extension = extensionOf(name.c_str());
    if (!extension)
        name += ".mp3";
    else if (strcasecmp(extension, "ogg") == 0)
        name.replace(static_cast<size_t>(extension - name.c_str()), 3, "mp3");
    return name;
}

// The path of a sound in the player's sound folder, relative to the game folder; a longer
// one is cut.
void soundRelativePath(const char* name, char* out) {
    if (snprintf(out, kNameSize, "%s%s", kSoundFolder, name) >= static_cast<int>(kNameSize))
        out[kNameSize - 1] = '\0';
}

// The sound's file in the game folder, into a buffer of PATH_MAX: the game folder is the
// system's and is kept whole.
void soundPath(const char* name, char* out) {
    char relative[kNameSize];
    soundRelativePath(name, relative);
    // The relative sound path is resolved against the game folder into out.
    ZMiscTools::makeFilePathInBuffer(relative, out, PATH_MAX);
}

// A printf-style name, cut to 259 characters.
void formatName(char* out, const char* format, va_list arguments) {
    // A null format is treated as an empty one.
    vsnprintf(out, kNameSize, format ? format : "", arguments);
}

// The number of voices is clamped to [-1, 16] before it is narrowed to short, and the sample is
// loaded at volume 100; the effective volume is set when the sound is played.
ZSound* loadSoundFile(const char* name, bool loop, long voices) {
    char path[PATH_MAX];
    soundPath(name, path);
    ZSound* sound = new ZSound();
    // A file that does not load leaves a silent sound: its references still count.
    sound->loadSample(path, 100, loop, static_cast<short>(std::clamp(voices, -1l, 16l)));
    return sound;
}

// Effects and ambient sounds with a count of 0 (or all of them when forced), freed.
template <class T>
void flushList(ZList<T>& list, bool force, ZSound*& current) {
    // The next entry is read before the current one can be deleted, so the walk continues past a
    // freed entry. Clearing current when its sound is freed keeps m_currentAmbient from pointing
    // at a stopped, removed sound.
    for (T* entry = list.head; entry;) {
        T* next = ZList<T>::nextOf(entry);
        if (force || entry->referenceCount == 0) {
            if (entry->sound) {
                if (entry->sound == current) current = nullptr;
                entry->sound->stopSample();
            }
            list.remove(entry);
            delete entry;
        }
        entry = next;
    }
}

}  // namespace

// The setting is read as text with atol, so non-numeric text gives 0; the result is clamped to
// 0..100, and an index outside the settings gives 0.
long CPlayer::soundSettingVolume(long index) const {
    if (index < 0 || index >= CPlayerSettings::kCount) return 0;
    return clampVolume(atol(m_settings.get(index)));
}

// Effects.

void CPlayer::referenceSound(const char* file, bool loop, long voices) {
    char name[kNameSize];
    soundName(file, name);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s)) {
        if (s->loop == loop && strcasecmp(s->name, name) == 0) {
            s->referenceCount++;
            return;
        }
    }
    CSound* sound = new CSound();
    snprintf(sound->name, sizeof(sound->name), "%s", name);
    sound->loop = loop;
    sound->referenceCount = 1;
    sound->sound = loadSoundFile(name, loop, voices);
    m_sounds.addToTail(sound);
}

// A count never goes below 0, and an entry whose count reaches 0 stays loaded until flushSounds
// runs.
void CPlayer::dereferenceSound(const char* file, bool loop) {
    char name[kNameSize];
    soundName(file, name);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s))
        if (s->loop == loop && s->referenceCount > 0 && strcasecmp(s->name, name) == 0)
            s->referenceCount--;
}

// The setting index is looked up on every play and stored, so that applySoundVolumes and
// setSoundVolume use it later. The effective volume is the setting times the clamped volume over
// 100: a setting of 80 and a volume of 50 give 40. A name with no referenced entry does nothing.
void CPlayer::playSound(const char* file, bool loop, long volume) {
    char name[kNameSize];
    soundName(file, name);
    long index =
        clampSettingIndex(CGame::getSettingIndexForSound(name, kEffectKind, 0, kSfxVolumeIndex));
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s)) {
        if (s->loop != loop || s->referenceCount <= 0 || strcasecmp(s->name, name) != 0) continue;
        s->settingIndex = index;
        s->volume = clampVolume(volume);
        if (s->sound) {
            s->sound->setVolume(soundSettingVolume(index) * s->volume / 100);
            s->sound->playSample(false, false);
        }
        return;
    }
}

// The loop flag is ignored, so both the looped and the one-shot entries of the name stop.
void CPlayer::stopSound(const char* file) {
    char name[kNameSize];
    soundName(file, name);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s))
        if (s->referenceCount >= 1 && s->sound && strcasecmp(s->name, name) == 0)
            s->sound->stopSample();
}

bool CPlayer::isSoundPlaying(const char* file) {
    char name[kNameSize];
    soundName(file, name);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s))
        if (s->referenceCount >= 1 && s->sound && strcasecmp(s->name, name) == 0 &&
            s->sound->isPlaying())
            return true;
    return false;
}

// The loop argument is ignored; every referenced entry with the name takes the volume as given,
// scaled by its setting.
void CPlayer::setSoundVolume(const char* file, bool, long volume) {
    char name[kNameSize];
    soundName(file, name);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s)) {
        if (s->referenceCount < 1 || strcasecmp(s->name, name) != 0) continue;
        // A sound never played follows the setting it would play with.
        if (s->settingIndex < 0)
            s->settingIndex = clampSettingIndex(
                CGame::getSettingIndexForSound(name, kEffectKind, 0, kSfxVolumeIndex));
        s->volume = volume;
        if (s->sound) s->sound->setVolume(soundSettingVolume(s->settingIndex) * volume / 100);
    }
}

// Only playback stops; entries and their counts are kept.
void CPlayer::stopAllSounds() {
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s))
        if (s->sound) s->sound->stopSample();
}

void CPlayer::flushSounds(bool force) {
    // Effects have no current sound to clear, so a local pointer is passed in its place.
    ZSound* none = nullptr;
    flushList(m_sounds, force, none);
}

// The formatted name is cut to 259 characters before the usual lookup; the other F variants below
// work the same way.
void CPlayer::referenceSoundF(bool loop, long voices, const char* format, ...) {
    char name[kNameSize];
    va_list arguments;
    va_start(arguments, format);
    formatName(name, format, arguments);
    va_end(arguments);
    referenceSound(name, loop, voices);
}

void CPlayer::dereferenceSoundF(bool loop, const char* format, ...) {
    char name[kNameSize];
    va_list arguments;
    va_start(arguments, format);
    formatName(name, format, arguments);
    va_end(arguments);
    dereferenceSound(name, loop);
}

void CPlayer::playSoundF(bool loop, long volume, const char* format, ...) {
    char name[kNameSize];
    va_list arguments;
    va_start(arguments, format);
    formatName(name, format, arguments);
    va_end(arguments);
    playSound(name, loop, volume);
}

// Music.

long CPlayer::musicVolume() const {
    // Muted music is 0. Otherwise the setting for the current track is scaled by m_musicVolume: a
    // setting of 60 and a volume of 50 give 30.
    if (m_musicMuted) return 0;
    return soundSettingVolume(
               CGame::getSettingIndexForMusic(m_musicName.c_str(), kMusicVolumeIndex)) *
           m_musicVolume / 100;
}

// Asking again for the track already playing (compared case-insensitively) returns early and
// leaves its volume unchanged.
void CPlayer::playMusic(const char* file, long volume) {
    std::string name = musicName(file);
    if (strcasecmp(name.c_str(), m_musicName.c_str()) == 0) return;
    // The name must be stored before musicVolume() is called, because that call looks up the
    // setting by m_musicName.
    m_musicName = name;
    m_musicVolume = clampVolume(volume);
    char path[PATH_MAX];
    // Music paths are taken from the game folder as given, without the sound-folder prefix.
    ZMiscTools::makeFilePathInBuffer(name.c_str(), path, sizeof(path));
    ZMiscTools::playBackgroundMusic(path, musicVolume(), true, false);
}

// Stopping also resets the track volume to 100 for the next playMusic.
void CPlayer::stopMusic() {
    if (m_musicName.empty()) return;
    ZMiscTools::stopBackgroundMusic();
    m_musicName.clear();
    m_musicVolume = 100;
}

void CPlayer::setCurrentMusicVolume(long volume) {
    // Does nothing when no music is set, or when the raw value equals the stored volume.
    if (m_musicName.empty() || volume == m_musicVolume) return;
    m_musicVolume = clampVolume(volume);
    ZMiscTools::setBackgroundMusicVolume(musicVolume());
}

void CPlayer::muteMusic(bool mute) {
    // Muting sends 0 to the player; unmuting sends the recomputed volume again.
    if (mute == m_musicMuted) return;
    m_musicMuted = mute;
    ZMiscTools::setBackgroundMusicVolume(musicVolume());
}

// Music is not cached, so referencing, dereferencing and flushing it do nothing.
void CPlayer::referenceMusic(const char*) {}

void CPlayer::dereferenceMusic(const char*) {}

void CPlayer::flushMusic(bool) {}

// Ambient sounds.

long CPlayer::ambientVolume(const CAmbientSound* ambient) const {
    // Ambient sounds have no volume of their own; only the setting and the mute flag count.
    return m_ambientMuted ? 0 : soundSettingVolume(ambient->settingIndex);
}

// Ambient entries match by name alone and are loaded looping with a single voice.
void CPlayer::referenceAmbientSound(const char* file) {
    char name[kNameSize];
    soundName(file, name);
    for (CAmbientSound* a = m_ambientSounds.head; a; a = ZList<CAmbientSound>::nextOf(a)) {
        if (strcasecmp(a->name, name) == 0) {
            a->referenceCount++;
            return;
        }
    }
    CAmbientSound* ambient = new CAmbientSound();
    snprintf(ambient->name, sizeof(ambient->name), "%s", name);
    ambient->referenceCount = 1;
    ambient->sound = loadSoundFile(name, true, 1);
    m_ambientSounds.addToTail(ambient);
}

void CPlayer::dereferenceAmbientSound(const char* file) {
    char name[kNameSize];
    soundName(file, name);
    for (CAmbientSound* a = m_ambientSounds.head; a; a = ZList<CAmbientSound>::nextOf(a))
        if (a->referenceCount > 0 && strcasecmp(a->name, name) == 0) a->referenceCount--;
}

// Only one ambient sound plays at a time, kept in m_currentAmbient. Its volume is refreshed even
// when it is already current, and then the call returns without restarting it. Switching to
// another sound stops the old one first and records the new name in m_ambientName.
void CPlayer::playAmbientSound(const char* file) {
    char name[kNameSize];
    soundName(file, name);
    long index = clampSettingIndex(
        CGame::getSettingIndexForSound(name, kAmbientKind, 0, kAmbientVolumeIndex));
    for (CAmbientSound* a = m_ambientSounds.head; a; a = ZList<CAmbientSound>::nextOf(a)) {
        if (a->referenceCount <= 0 || strcasecmp(a->name, name) != 0) continue;
        a->settingIndex = index;
        if (a->sound) a->sound->setVolume(ambientVolume(a));
        if (a->sound == m_currentAmbient) return;
        if (m_currentAmbient) m_currentAmbient->stopSample();
        m_currentAmbient = a->sound;
        if (m_currentAmbient) m_currentAmbient->playSample(false, false);
        snprintf(m_ambientName, sizeof(m_ambientName), "%s", a->name);
        return;
    }
}

// Counts and loaded sounds are kept; only the current loop is stopped and forgotten.
void CPlayer::stopAmbientSound() {
    if (m_currentAmbient) m_currentAmbient->stopSample();
    m_currentAmbient = nullptr;
    m_ambientName[0] = '\0';
}

// Only entries that have been played (with a setting index of 0 or more) and that are still
// referenced get their volume updated.
void CPlayer::muteAmbientSounds(bool mute) {
    if (mute == m_ambientMuted) return;
    m_ambientMuted = mute;
    for (CAmbientSound* a = m_ambientSounds.head; a; a = ZList<CAmbientSound>::nextOf(a))
        if (a->settingIndex >= 0 && a->referenceCount >= 1 && a->sound)
            a->sound->setVolume(ambientVolume(a));
}

void CPlayer::flushAmbientSounds(bool force) {
    // m_currentAmbient is passed in so that freeing the current sound clears it.
    flushList(m_ambientSounds, force, m_currentAmbient);
}

// Settings.

void CPlayer::applySoundVolumes(long index) {
    long volume = soundSettingVolume(index);
    for (CSound* s = m_sounds.head; s; s = ZList<CSound>::nextOf(s))
        if (s->settingIndex == index && s->referenceCount >= 1 && s->sound)
            s->sound->setVolume(volume * s->volume / 100);
    for (CAmbientSound* a = m_ambientSounds.head; a; a = ZList<CAmbientSound>::nextOf(a))
        if (a->settingIndex == index && a->referenceCount >= 1 && a->sound)
            a->sound->setVolume(ambientVolume(a));
    m_lock.acquire();
    for (CStreamedSound* s = m_streamedSounds.head; s; s = ZList<CStreamedSound>::nextOf(s))
        if (s->sound)
            s->sound->setVolume(soundSettingVolume(s->settingIndex) * clampVolume(s->volume) / 100);
    m_lock.release();
}

// Streamed sounds.

void CPlayer::streamSound(const char* file, double delay, long volume, long index) {
    // One load at a time: the previous one is waited for before its index can be stopped.
    delete m_streamerThread;
    // Stopping the index next bumps the generation if a load for that index is still recorded as
    // in flight.
    m_streamerThread = nullptr;
    stopStreamedSounds(index);

    char name[kNameSize];
    soundName(file, name);
    // The thread takes ownership of the request and frees it once it has copied it.
    StreamRequest* request = new StreamRequest();
    soundRelativePath(name, request->path);
    // A negative delay would read as started, and the sound would be dropped unplayed.
    request->delay = delay > 0 ? delay : 0;
    request->volume = volume;
    request->index = index;
    request->settingIndex = clampSettingIndex(
        CGame::getSettingIndexForSound(name, kStreamedKind, index, kSfxVolumeIndex));
    request->player = this;
    // m_streamingIndex is written under m_lock because the streamer thread clears it when it
    // finishes.
    m_lock.acquire();
    request->generation = m_streamGeneration;
    m_streamingIndex = index;
    m_lock.release();
    // From here on the request belongs to the thread and must not be touched.
    m_streamerThread = new ZSysThread(soundStreamerThreadMain, request, 0, 0);
}

// The file is only read into raw bytes here (record->data and size); updateStreamedSounds turns
// them into a ZSound later.
void CPlayer::soundStreamerThreadMain(void* data, long) {
    StreamRequest* request = static_cast<StreamRequest*>(data);
    CPlayer* player = request->player;
    uint64_t generation = request->generation;
    CStreamedSound* record = new CStreamedSound();
    record->delay = request->delay;
    record->volume = request->volume;
    record->index = request->index;
    record->settingIndex = request->settingIndex;
    // This thread's own buffer: the shared result of makeFilePath is the main thread's.
    char path[PATH_MAX];
    record->path = ZMiscTools::makeFilePathInBuffer(request->path, path, sizeof(path));
    // The request has been fully copied into the record and local variables, so it can be freed.
    delete request;

    // The file is read outside the lock, so stops and updates are not held up while it loads.
    bool loaded = ZResource::loadResource(record->path.c_str(), record->data, record->size);
    player->m_lock.acquire();
    // A stop since the request was made cancels it.
    bool wanted = loaded && generation == player->m_streamGeneration;
    if (wanted) player->m_streamedSounds.addToTail(record);
    // The in-flight index is cleared whether the record is kept or dropped.
    player->m_streamingIndex = -1;
    player->m_lock.release();
    if (!wanted) delete record;
}

// A record goes through three states: raw data waiting to become a sound, a delay of 0 or more
// counting down, and -1 for a sound that is started and removed once it stops. For example, a
// delay of 0.5 with 0.2 elapsed per call goes to 0.3, then 0.1, and starts on the third call; a
// delay of 0 starts on the first update.
void CPlayer::updateStreamedSounds(double elapsed) {
    m_lock.acquire();
    for (CStreamedSound* s = m_streamedSounds.head; s;) {
        CStreamedSound* next = ZList<CStreamedSound>::nextOf(s);
        if (s->data) {
            s->sound = new ZSound();
            bool made = s->sound->loadSampleFromPtr(reinterpret_cast<const char*>(s->data), s->size,
                                                    0, static_cast<int>(s->volume), false, 1);
            delete[] s->data;
            s->data = nullptr;
            s->size = 0;
            if (!made) {
                // Not a sound file: dropped like a file that cannot be read, with a word.
                s->sound->logRefusal(s->path.c_str());
                m_streamedSounds.remove(s);
                delete s;
                s = next;
                continue;
            }
        }
        // A started record without a sound is removed at once.
        if (s->delay < 0) {
            if (!s->sound || !s->sound->isPlaying()) {
                m_streamedSounds.remove(s);
                delete s;
            }
        } else if (s->delay <= elapsed) {
            s->delay = -1;
            if (s->sound) {
                s->sound->setVolume(soundSettingVolume(s->settingIndex) * clampVolume(s->volume) /
                                    100);
                s->sound->playSample(false, false);
            }
        } else {
            s->delay -= elapsed;
        }
        s = next;
    }
    m_lock.release();
}

// A negative index stops everything. The generation moves on only when the load in flight could be
// affected, so a thread that is still reading drops its result instead of adding it after the
// stop.
void CPlayer::stopStreamedSounds(long index) {
    m_lock.acquire();
    if (index < 0 || index == m_streamingIndex) m_streamGeneration++;
    for (CStreamedSound* s = m_streamedSounds.head; s;) {
        CStreamedSound* next = ZList<CStreamedSound>::nextOf(s);
        if (index < 0 || s->index == index) {
            m_streamedSounds.remove(s);
            delete s;
        }
        s = next;
    }
    m_lock.release();
}

// A record that is still loading or waiting out its delay counts as not playing.
bool CPlayer::isStreamedSoundPlaying(long index) {
    bool playing = false;
    m_lock.acquire();
    for (CStreamedSound* s = m_streamedSounds.head; s && !playing;
         s = ZList<CStreamedSound>::nextOf(s))
        playing = s->index == index && s->sound && s->sound->isPlaying();
    m_lock.release();
    return playing;
}

void CPlayer::releaseSounds() {
    // The stop comes first so that a load still running drops its record.
    stopStreamedSounds(-1);
    // The thread is deleted only after the stop, so a load it finishes meanwhile sees the new
    // generation.
    delete m_streamerThread;
    m_streamerThread = nullptr;
    stopAmbientSound();
    flushSounds(true);
    flushAmbientSounds(true);
}
