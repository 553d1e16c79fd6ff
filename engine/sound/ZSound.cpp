/*
 * Plays sounds through OpenAL, either as samples decoded whole into one buffer shared by several
 * voices, or as streams that keep two buffers queued on one voice. Stream data comes from an Ogg
 * Vorbis decoder or from a caller's read callback. The first ZSound opens the device and context,
 * and creates the stream lock that guards two lists. soundList holds every sound that is not
 * playing as a stream, and streamList holds the playing streams. playStream moves a sound into
 * streamList and haltStream moves it back, and a background thread refills every playing stream
 * every 20 ms under the lock. cleanup stops that thread, frees every sound and closes the device,
 * and the next sound opens it again.
 */
#include "ZSound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZBackgroundMusic.h"
#include "ZCafDecoder.h"
#include "ZCore.h"
#include "ZList.h"
#include "ZOggDecoder.h"
#include "ZResource.h"
#include "ZSysLock.h"
#include "ZSysThread.h"
#include "ZWavDecoder.h"

namespace {

// Process-wide sound state. Plain pointers and atomics, so that nothing here is destroyed at exit
// before a sound that outlives it.
bool g_bSoundInitialized = false;
// Keeps the device failure from being logged again when a later initialization also fails.
bool g_bDeviceFailureLogged = false;
ALCdevice* g_lpDevice = nullptr;
// A device being opened ahead of the first sound (openDeviceAhead), and what that gave.
ZSysThread* g_lpDeviceOpener = nullptr;
ALCdevice* g_lpDeviceOpenedAhead = nullptr;
ALCcontext* g_lpContext = nullptr;
ZSysLock* g_lpStreamLock = nullptr;
ZSysThread* g_lpStreamThread = nullptr;
// Set by cleanup and read by the stream thread at the top of each turn.
std::atomic<bool> g_bSteamThreadQuits{false};
// While set, pause, stopSample, stopStream and isPlaying do nothing or report nothing, so suspend
// and resume alone decide what plays.
std::atomic<bool> g_bSoundSuspended{false};
std::atomic<bool> g_bSoundDisabled{false};
// Percentages multiplied by each sound's own volume in currentGain; streams use the first, samples
// the second.
std::atomic<int64_t> g_nGlobalStreamVolume{100};
std::atomic<int64_t> g_nGlobalSampleVolume{100};

// Each ZSound is linked into exactly one of the two lists: the constructor adds it here,
// playStream and haltStream move it, and the destructor unlinks it from whichever list
// m_bStreamPlaying names.
ZList<ZSound>& soundList() {
    static ZList<ZSound>* list = new ZList<ZSound>();
    return *list;
}

ZList<ZSound>& streamList() {
    static ZList<ZSound>* list = new ZList<ZSound>();
    return *list;
}

// initializeSound keeps the context only when the device opened and the context was made current,
// so a context stands for a working device.
bool hasDevice() {
    return g_lpContext != nullptr;
}

// Holds the stream lock for a scope, when there is one (after cleanup there is none, and no
// stream thread either).
class StreamLock {
public:
    StreamLock() : m_lock(g_lpStreamLock) {
        if (m_lock) m_lock->acquire();
    }
    ~StreamLock() {
        if (m_lock) m_lock->release();
    }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    ZSysLock* m_lock;
};

// Errors are sticky: clear the last one before a call whose own error matters.
void clearALError() {
    alGetError();
}

// Relative, at the origin, with no rolloff: together with AL_NONE as the distance model, every
// voice plays unpositioned at its plain gain.
void setUpVoice(ALuint voice) {
    alSource3f(voice, AL_POSITION, 0, 0, 0);
    alSource3f(voice, AL_VELOCITY, 0, 0, 0);
    alSource3f(voice, AL_DIRECTION, 0, 0, 0);
    alSourcef(voice, AL_ROLLOFF_FACTOR, 0);
    alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
}

// A query that writes nothing reads as stopped.
ALint sourceState(ALuint voice) {
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state;
}

int64_t clampVolume(int64_t value) {
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

// Whether the buffer holds bytes of PCM of the format at the rate.
bool bufferHolds(ALuint buffer, long format, int64_t rate, uint64_t bytes) {
    ALint size = -1, channels = -1, bits = -1, frequency = -1;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    bool stereo = format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16;
    bool wide = format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16;
    return size >= 0 && static_cast<uint64_t>(size) == bytes && channels == (stereo ? 2 : 1) &&
           bits == (wide ? 16 : 8) && frequency == rate;
}

// Any channel count other than 1 is taken as stereo, and any bit depth other than 16 as 8, so
// callers must check both before calling.
long openALFormat(long channels, long bits) {
    if (channels == 1) return bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    return bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
}

}  // namespace

// ---- Life of a sound ----

ZSound::ZSound() {
    // Runs first so that the stream lock exists before the StreamLock below.
    openOpenAL();
    for (uint32_t& buffer : m_buffers) buffer = kNoName;
    for (int i = 0; i < kMaxVoices; i++) {
        m_voices[i] = kNoName;
        m_voicePaused[i] = false;
    }
    StreamLock lock;
    soundList().addToTail(this);
}

ZSound::~ZSound() {
    // For a playing stream, freeSound halts it, and haltStream moves it back to soundList, so the
    // branch below normally takes the sound list.
    freeSound();
    {
        StreamLock lock;
        if (m_bStreamPlaying) {
            streamList().remove(this);
        } else {
            soundList().remove(this);
        }
    }
}

void ZSound::freeSound() {
    // The stream is halted under the lock before its decoder and data go, so the stream thread
    // cannot be reading them.
    if (m_bIsStream) haltStream();
    closeOggFile();
    m_memory.clear();
    delete[] m_lpOwnedData;
    m_lpOwnedData = nullptr;
    m_bIsStream = false;

    for (uint32_t& voice : m_voices) {
        if (voice == kNoName) continue;
        alDeleteSources(1, &voice);
        voice = kNoName;
    }
    // Voices are deleted before the buffers because OpenAL will not delete a buffer that a source
    // still holds.
    m_nVoiceCount = 0;
    if (m_bLoaded) {
        for (uint32_t& buffer : m_buffers) {
            if (buffer == kNoName) continue;
            alDeleteBuffers(1, &buffer);
            buffer = kNoName;
        }
        m_bLoaded = false;
    }
    m_bPaused = false;
    m_bSuspendPaused = false;
    // The packet buffer is malloc'd by setupStream, hence free rather than delete.
    free(m_lpPacket);
    m_lpPacket = nullptr;
    m_lpStart = nullptr;
    m_lpRead = nullptr;
    m_lpUser = nullptr;
}

uint32_t ZSound::getVoiceName(long voice) const {
    return voice >= 0 && voice < kMaxVoices ? m_voices[voice] : kNoName;
}

uint32_t ZSound::getBufferName(long buffer) const {
    return buffer >= 0 && buffer < 2 ? m_buffers[buffer] : kNoName;
}

// The default covers AL_FORMAT_STEREO16 and also any format never set. Example: stereo 16-bit is 2
// channels of 2 bytes, 4 bytes a frame.
long ZSound::frameBytes() const {
    switch (m_nFormat) {
        case AL_FORMAT_MONO8:
            return 1;
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_MONO16:
            return 2;
        default:
            return 4;
    }
}

// ---- OpenAL ----

void ZSound::openDeviceAhead() {
    // Opens the device on a thread so that a slow open overlaps other startup; the first sound
    // then takes the result through openDevice.
    if (g_lpContext || g_lpDeviceOpener) return;
    g_lpDeviceOpener = new ZSysThread(
        [](void*, long) { g_lpDeviceOpenedAhead = alcOpenDevice(nullptr); }, nullptr, 0, 0);
}

// The device opened ahead, once it is open, or one opened now.
static ALCdevice* openDevice() {
    // Waits for the opener to finish and hands over its device, which may be null if that open
    // failed.
    if (!g_lpDeviceOpener) return alcOpenDevice(nullptr);
    delete g_lpDeviceOpener;  // joins it
    g_lpDeviceOpener = nullptr;
    ALCdevice* device = g_lpDeviceOpenedAhead;
    g_lpDeviceOpenedAhead = nullptr;
    return device;
}

void ZSound::initializeSound() {
    if (g_lpContext) return;
    g_lpDevice = openDevice();
    if (g_lpDevice) {
        g_lpContext = alcCreateContext(g_lpDevice, nullptr);
        // On any failure everything opened so far is released, so hasDevice stays false and sounds
        // load silent.
        if (!g_lpContext || !alcMakeContextCurrent(g_lpContext)) {
            if (g_lpContext) alcDestroyContext(g_lpContext);
            g_lpContext = nullptr;
            alcCloseDevice(g_lpDevice);
            g_lpDevice = nullptr;
        }
    }
    if (!g_lpContext) {
        if (!g_bDeviceFailureLogged)
            ZCore::logMessage("Sound: couldn't open a sound device, playing without sound, ERROR");
        g_bDeviceFailureLogged = true;
        return;
    }
    alListener3f(AL_POSITION, 0, 0, 0);
    alDistanceModel(AL_NONE);
    ZCore::logMessage("Sound: OpenAL initialized");
}

// The context is made no longer current before it is destroyed.
void ZSound::cleanupSound() {
    if (!g_lpDevice) return;
    alcMakeContextCurrent(nullptr);
    if (g_lpContext) alcDestroyContext(g_lpContext);
    g_lpContext = nullptr;
    alcCloseDevice(g_lpDevice);
    g_lpDevice = nullptr;
    ZCore::logMessage("Sound: OpenAL released");
}

void ZSound::openOpenAL() {
    // Runs once per initialization cycle. A failed device open still marks sound initialized and
    // creates the lock, so the lists stay guarded and no new open is tried until cleanup.
    if (g_bSoundInitialized) return;
    initializeSound();
    g_lpStreamLock = new ZSysLock();
    g_bSoundInitialized = true;
}

bool ZSound::isSoundDeviceAvailable() {
    openOpenAL();
    return hasDevice();
}

void ZSound::disableSounds(bool disable) {
    g_bSoundDisabled = disable;
}

void ZSound::cleanup() {
    // A device opened ahead for a game that never made a sound.
    if (g_lpDeviceOpener)
        if (ALCdevice* unused = openDevice()) alcCloseDevice(unused);
    if (!g_bSoundInitialized) return;
    // The music plays on this device.
    ZBackgroundMusic::stop();
    // The stream thread is told to quit and deleted before the lists are taken, so no update runs
    // while sounds are freed.
    g_bSteamThreadQuits = true;
    delete g_lpStreamThread;
    g_lpStreamThread = nullptr;
    {
        StreamLock lock;
        // Freeing a stream stops it, which moves it to the other list.
        while (ZSound* stream = streamList().head) {
            stream->haltStream();
            stream->freeSound();
        }
        // These are not playing streams, so freeing them leaves the list as it is.
        for (ZSound* sound : soundList()) sound->freeSound();
    }
    // Once the lock is gone, StreamLock holds nothing; this is safe only because the stream thread
    // has already been deleted.
    delete g_lpStreamLock;
    g_lpStreamLock = nullptr;
    cleanupSound();
    g_bSoundSuspended = false;
    g_bSoundInitialized = false;
}

long ZSound::getPlayingStreamCount() {
    StreamLock lock;
    return streamList().count;
}

long ZSound::getSoundCount() {
    StreamLock lock;
    return soundList().count + streamList().count;
}

// ---- Volumes ----

float ZSound::volumeToGain(long volume) {
    // Example: 150 clamps to 100 and gives 1.0; 50 gives 0.5.
    return static_cast<float>(clampVolume(volume)) / 100.0f;
}

// Own volume times the global one, divided by 100 and clamped to 0..100. Example: global 80 and
// volume 50 give 4000 / 100 = 40, a gain of 0.4. An overflowing product saturates with the sign it
// would have had, so it still clamps correctly.
float ZSound::currentGain() const {
    int64_t global = m_bIsStream ? g_nGlobalStreamVolume.load() : g_nGlobalSampleVolume.load();
    int64_t product;
    if (__builtin_mul_overflow(global, m_nVolume.load(), &product))
        product = (global < 0) != (m_nVolume.load() < 0) ? INT64_MIN : INT64_MAX;
    return static_cast<float>(clampVolume(product / 100)) / 100.0f;
}

void ZSound::applyGain() {
    float gain = currentGain();
    for (int64_t i = 0; i < m_nVoiceCount; i++)
        if (m_voices[i] != kNoName) alSourcef(m_voices[i], AL_GAIN, gain);
}

// Stored even while unloaded; playSample, playStream and each stream update apply it through
// applyGain.
void ZSound::setVolume(long volume) {
    m_nVolume = volume;
    if (m_bLoaded) applyGain();
}

void ZSound::setPitch(float pitch) {
    m_fPitch = pitch;
    // Voices are left alone while the pitch stays at 1 and was never changed. m_bPitchSet records
    // that the voices carry another pitch, so a later return to 1 is still sent to them.
    if (!m_bLoaded || (pitch == 1.0f && !m_bPitchSet)) return;
    m_bPitchSet = pitch != 1.0f;
    for (int64_t i = 0; i < m_nVoiceCount; i++)
        if (m_voices[i] != kNoName) alSourcef(m_voices[i], AL_PITCH, pitch);
}

void ZSound::setGlobalVolumes(int streamVolume, int sampleVolume) {
    openOpenAL();
    // The lock keeps the stream thread from applying gain while the globals and lists change.
    StreamLock lock;
    g_nGlobalStreamVolume = streamVolume;
    g_nGlobalSampleVolume = sampleVolume;
    for (ZSound* sound : streamList())
        if (sound->m_bLoaded) sound->applyGain();
    for (ZSound* sound : soundList())
        if (sound->m_bLoaded) sound->applyGain();
}

// ---- Samples ----

long ZSound::detectFormat(const char* name) {
    // Only the last dot's suffix counts, in any case: 0 WAV, 1 Ogg Vorbis, 2 CAF or AIFF, -1 for
    // no dot or an unknown suffix. Example: "music/Theme.OGG" gives 1.
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    if (strcasecmp(dot, ".wav") == 0) return 0;
    if (strcasecmp(dot, ".ogg") == 0) return 1;
    if (strcasecmp(dot, ".caf") == 0 || strcasecmp(dot, ".aif") == 0 ||
        strcasecmp(dot, ".aiff") == 0 || strcasecmp(dot, ".aifc") == 0)
        return 2;
    return -1;
}

bool ZSound::loadSample(const char* name, int volume, bool loop, short voices) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // A resource that cannot be loaded returns false without a log line.
    if (!name || !ZResource::loadResource(name, data, size)) return false;
    bool loaded = loadSampleFromPtr(reinterpret_cast<const char*>(data), size, detectFormat(name),
                                    volume, loop, voices);
    // The decoded PCM has already gone into the OpenAL buffer, so the file's bytes are not kept.
    delete[] data;
    if (!loaded) logRefusal(name);
    return loaded;
}

void ZSound::logRefusal(const char* name) const {
    ZCore::logMessage("Sound: '%s' %s, ERROR", name ? name : "",
                      m_refusal.isSet() ? m_refusal.text() : "cannot be played");
}

bool ZSound::loadSampleFromPtr(const char* data, unsigned long size, long format, int volume,
                               bool loop, short voices) {
    // Frees whatever the sound held before, so a ZSound can be loaded again with another file.
    freeSound();
    m_refusal.clear();
    ZSoundGrowableArray pcm;
    switch (format) {
        case 0: {
            openWav(data, size);
            bool read = readWav(pcm);
            closeWav();
            if (!read) return m_refusal.set("is not a WAV file that can be played");
            break;
        }
        case 1: {
            if (!openOgg(data, size)) return m_refusal.set("is not an Ogg Vorbis file");
            bool read = readOgg(pcm);
            closeOgg();
            if (!read) return m_refusal.set("has damaged Ogg Vorbis data");
            break;
        }
        case 2: {
            ZCafDecoderFormat decoded;
            if (!ZCafDecoder::decodeCaf(reinterpret_cast<const unsigned char*>(data), size,
                                        &decoded, pcm, &m_refusal))
                return m_refusal.set("is not a CAF or AIFF file that can be played");
            // The CAF decoder's bit depth is folded to 8 or 16, the only depths openALFormat
            // knows.
            m_nFormat =
                openALFormat(static_cast<long>(decoded.channels), decoded.bits == 8 ? 8 : 16);
            m_nRate = decoded.rate;
            break;
        }
        default:
            return m_refusal.set(
                "is named as no sound format that can be played (WAV, Ogg Vorbis, CAF, AIFF)");
    }
    // One OpenAL buffer holds at most what its size argument can say.
    if (pcm.size > static_cast<uint64_t>(INT_MAX))
        return m_refusal.set("holds more sound than one buffer can take");

    // Clamped to 0..kMaxVoices. With 0 voices the buffer still loads, but playSample never plays
    // anything.
    m_nVoiceCount = voices < 0 ? 0 : voices > kMaxVoices ? kMaxVoices : voices;
    // Without a buffer the sample stays unloaded and silent, and that is no failure of the file.
    if (!hasDevice()) return true;
    clearALError();
    // A sample uses only the first buffer; the second stays kNoName.
    alGenBuffers(1, &m_buffers[0]);
    if (alGetError() != AL_NO_ERROR) {
        m_buffers[0] = m_buffers[1] = kNoName;
        return true;
    }
    // Set before the voices are made so that freeSound, on a failure below, also deletes the
    // buffer.
    m_bLoaded = true;
    for (int64_t i = 0; i < m_nVoiceCount; i++) {
        clearALError();
        alGenSources(1, &m_voices[i]);
        if (alGetError() != AL_NO_ERROR) {
            // The slot that failed is reset so freeSound skips it and deletes only the voices made
            // before it and the buffer; the sample then stays unloaded and silent.
            m_voices[i] = kNoName;
            freeSound();
            return true;
        }
        setUpVoice(m_voices[i]);
    }
    if (pcm.size) {
        clearALError();
        alBufferData(m_buffers[0], static_cast<ALenum>(m_nFormat), pcm.data,
                     static_cast<ALsizei>(pcm.size), static_cast<ALsizei>(m_nRate));
        // OpenAL refuses what it cannot take (a part of a frame, say) and keeps the empty buffer:
        // such a sample would never make a sound.
        bool refused = alGetError() != AL_NO_ERROR;
        // A buffer that reads back with another size, layout or rate is refused the same way as an
        // OpenAL error.
        if (refused || !bufferHolds(m_buffers[0], m_nFormat, m_nRate, pcm.size)) {
            bool stereo = m_nFormat == AL_FORMAT_STEREO8 || m_nFormat == AL_FORMAT_STEREO16;
            bool wide = m_nFormat == AL_FORMAT_MONO16 || m_nFormat == AL_FORMAT_STEREO16;
            freeSound();
            return m_refusal.set(
                "was refused by the sound device as %d-bit %s sound of %llu bytes at %lld Hz",
                wide ? 16 : 8, stereo ? "stereo" : "mono",
                static_cast<unsigned long long>(pcm.size), static_cast<long long>(m_nRate));
        }
    }
    // Only the sound's own volume applies here; playSample's applyGain folds in the global volume
    // before each play.
    float gain = volumeToGain(volume);
    for (int64_t i = 0; i < m_nVoiceCount; i++) {
        alSourcei(m_voices[i], AL_BUFFER, static_cast<ALint>(m_buffers[0]));
        alSourcei(m_voices[i], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(m_voices[i], AL_GAIN, gain);
        if (m_bPitchSet) alSourcef(m_voices[i], AL_PITCH, m_fPitch);
    }
    m_nVolume = volume;
    m_bDefaultLoop = m_bCurrentLoop = loop;
    return true;
}

// Starts the first voice that is not playing. Example with three voices, where 0 and 1 are
// playing: voice 2 starts. When every voice is playing, voice 0 restarts from the beginning and
// keeps its loop setting.
void ZSound::playSample(bool overrideLoop, bool loop) {
    if (!m_bLoaded || m_bIsStream || g_bSoundSuspended || m_bPaused || g_bSoundDisabled) return;
    applyGain();
    m_bCurrentLoop = overrideLoop ? loop : m_bDefaultLoop;
    if (m_nVoiceCount < 1) return;
    for (int64_t i = 0; i < m_nVoiceCount; i++) {
        if (sourceState(m_voices[i]) == AL_PLAYING) continue;
        alSourcei(m_voices[i], AL_LOOPING, m_bCurrentLoop ? AL_TRUE : AL_FALSE);
        alSourcePlay(m_voices[i]);
        return;
    }
    alSourcePlay(m_voices[0]);
}

void ZSound::stopSample() {
    if (!m_bLoaded || g_bSoundSuspended) return;
    for (int64_t i = 0; i < m_nVoiceCount; i++) alSourceStop(m_voices[i]);
    // Clears the pause, so the next playSample is not refused; the per-voice pause marks are
    // rewritten by the next pause.
    m_bPaused = false;
}

bool ZSound::isPlaying() {
    if (!m_bLoaded || g_bSoundSuspended || m_bPaused) return false;
    // A stream counts as playing while it is linked in streamList, whatever its voice's state.
    if (m_bIsStream) return m_bStreamPlaying;
    for (int64_t i = 0; i < m_nVoiceCount; i++)
        if (sourceState(m_voices[i]) == AL_PLAYING) return true;
    return false;
}

void ZSound::pauseVoices(bool pause) {
    // m_bPaused guards both directions, so a second pause cannot overwrite the marks of which
    // voices were playing; only those voices resume.
    if (pause && !m_bPaused) {
        for (int64_t i = 0; i < m_nVoiceCount; i++) {
            m_voicePaused[i] = false;
            if (sourceState(m_voices[i]) == AL_PLAYING) {
                alSourcePause(m_voices[i]);
                m_voicePaused[i] = true;
            }
        }
        m_bPaused = true;
    } else if (!pause && m_bPaused) {
        for (int64_t i = 0; i < m_nVoiceCount; i++) {
            if (!m_voicePaused[i]) continue;
            alSourcePlay(m_voices[i]);
            m_voicePaused[i] = false;
        }
        m_bPaused = false;
    }
}

void ZSound::pause(bool pause) {
    if (!m_bLoaded || g_bSoundSuspended) return;
    if (!m_bIsStream) {
        pauseVoices(pause);
        return;
    }
    StreamLock lock;
    // Only a stream that is playing can pause, and the lock keeps the stream thread from refilling
    // it meanwhile.
    if (m_bStreamPlaying) pauseVoices(pause);
}

// m_bSuspendPaused marks only what this suspend paused, so resume leaves alone what the caller had
// paused. The flag is set last, because pause does nothing once it is set.
void ZSound::suspend() {
    if (!g_bSoundInitialized || g_bSoundSuspended) return;
    StreamLock lock;
    for (ZSound* sound : streamList()) {
        if (sound->m_bPaused) continue;
        sound->m_bSuspendPaused = false;
        sound->pause(true);
        if (sound->m_bPaused) sound->m_bSuspendPaused = true;
    }
    for (ZSound* sound : soundList()) {
        if (sound->m_bPaused || !sound->m_bLoaded || !sound->isPlaying()) continue;
        sound->m_bSuspendPaused = false;
        sound->pause(true);
        if (sound->m_bPaused) sound->m_bSuspendPaused = true;
    }
    g_bSoundSuspended = true;
}

void ZSound::resume() {
    if (!g_bSoundInitialized || !g_bSoundSuspended) return;
    StreamLock lock;
    // Cleared first, because pause returns early while sound is suspended.
    g_bSoundSuspended = false;
    for (ZSound* sound : streamList()) {
        if (!sound->m_bSuspendPaused) continue;
        sound->pause(false);
        sound->m_bSuspendPaused = false;
    }
    for (ZSound* sound : soundList()) {
        if (!sound->m_bSuspendPaused) continue;
        sound->pause(false);
        sound->m_bSuspendPaused = false;
    }
}

// ---- Decoders ----

bool ZSound::openWav(const char* data, unsigned long size) {
    // Only records the memory; the decoding happens in readWav.
    m_memory.set(data, size);
    return true;
}

bool ZSound::readWav(ZSoundGrowableArray& pcm) {
    // Format and rate go in and come back out through the WAV decoder, and are kept only when it
    // succeeds.
    long format = m_nFormat, rate = static_cast<long>(m_nRate);
    if (!ZWavDecoder::decode(m_memory.data, m_memory.size, format, rate, pcm, &m_refusal))
        return false;
    m_nFormat = format;
    m_nRate = rate;
    return true;
}

void ZSound::closeWav() {
    m_memory.clear();
}

bool ZSound::openOggFile() {
    if (!m_ogg.open(&m_memory, &m_refusal)) {
        m_memory.clear();
        return false;
    }
    // The Ogg decoder always gives 16-bit PCM, so only the channel count picks the format.
    m_nFormat = m_ogg.getChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    m_nRate = m_ogg.getRate();
    return true;
}

void ZSound::closeOggFile() {
    m_ogg.close();
}

bool ZSound::openOgg(const char* data, unsigned long size) {
    closeOggFile();
    m_memory.set(data, size);
    return openOggFile();
}

bool ZSound::readOgg(ZSoundGrowableArray& pcm) {
    if (!m_ogg.isOpen()) return false;
    // Decodes in chunks of m_nPacketSize bytes; the memory size lets readAll judge how much room a
    // damaged header may claim.
    if (m_ogg.readAll(pcm, m_nPacketSize, m_memory.size, &m_refusal)) return true;
    closeOggFile();
    return false;
}

void ZSound::closeOgg() {
    closeOggFile();
    m_memory.clear();
}

// Decodes on its own memory source and decoder, touching nothing of any ZSound, and gives no
// reason on failure.
bool ZSound::decodeOgg(const unsigned char* data, uint64_t size, long& format, long& rate,
                       ZSoundGrowableArray& pcm) {
    ZSoundMemorySource memory;
    memory.set(data, size);
    ZOggDecoder decoder;
    if (!decoder.open(&memory, nullptr)) return false;
    format = decoder.getChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate = decoder.getRate();
    return decoder.readAll(pcm, kDefaultPacketSize, size, nullptr);
}

// ---- Streams ----

void ZSound::startStreamThread() {
    // One thread serves every stream, and none starts without a device.
    if (g_lpStreamThread || !hasDevice()) return;
    g_bSteamThreadQuits = false;
    g_lpStreamThread = new ZSysThread(streamThreadMain, nullptr, 0, 1);
}

// Each turn sleeps 20 ms and then holds the lock for the whole walk, so playStream, haltStream and
// pause wait for a turn to finish.
void ZSound::streamThreadMain(void*, long) {
    while (!g_bSteamThreadQuits) {
        ZSysThread::sleep(20);
        StreamLock lock;
        // Each update may stop its own stream (moving it to the other list), never another.
        for (ZSound* sound : streamList()) sound->updateStream();
    }
}

bool ZSound::loadStream(const char* name) {
    startStreamThread();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!name || !ZResource::loadResource(name, data, size)) return false;
    if (!loadStreamFromPtrInternal(reinterpret_cast<const char*>(data), size)) {
        delete[] data;
        // Without a sound device no stream loads, and that was logged once already.
        if (m_refusal.isSet()) logRefusal(name);
        return false;
    }
    // Kept for the life of the stream, because the decoder reads the data in place while it plays.
    m_lpOwnedData = data;
    return true;
}

bool ZSound::loadStreamFromPtr(const char* data, unsigned long size) {
    startStreamThread();
    if (!data) return false;
    // One byte is allocated for empty data, so that the copy still has a pointer to hand on.
    unsigned char* copy = new (std::nothrow) unsigned char[size ? size : 1];
    if (!copy) return false;
    memcpy(copy, data, size);
    if (!loadStreamFromPtrInternal(reinterpret_cast<const char*>(copy), size)) {
        delete[] copy;
        return false;
    }
    m_lpOwnedData = copy;
    return true;
}

bool ZSound::loadStreamFromPtrInternal(const char* data, unsigned long size) {
    freeSound();
    m_refusal.clear();
    // Reset because initStream may have left another packet size; freeSound has freed the old
    // packet, so setupStream allocates one of this size.
    m_nPacketSize = kDefaultPacketSize;
    m_memory.set(data, size);
    if (!openOggFile()) return m_refusal.set("is not an Ogg Vorbis file");
    if (!setupStream()) {
        closeOggFile();
        m_memory.clear();
        return false;
    }
    return true;
}

bool ZSound::initStream(long channels, long bits, long rate, ZSoundStreamStartCallback start,
                        ZSoundStreamReadCallback read, void* user, long packetBytes) {
    freeSound();
    if (!read || packetBytes <= 0) return false;
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1) return false;
    startStreamThread();
    m_memory.clear();
    // Set before frameBytes below, which reads it.
    m_nFormat = openALFormat(channels, bits);
    m_nRate = rate;
    // Buffers take whole frames only.
    m_nPacketSize = packetBytes - packetBytes % frameBytes();
    if (m_nPacketSize <= 0) return false;
    m_lpStart = start;
    m_lpRead = read;
    m_lpUser = user;
    return setupStream();
}

bool ZSound::setupStream() {
    // A packet that survived an earlier failed setup is reused; a new one takes m_nPacketSize
    // bytes.
    if (!m_lpPacket) m_lpPacket = static_cast<unsigned char*>(malloc(m_nPacketSize));
    if (!m_lpPacket || !hasDevice()) return false;
    clearALError();
    alGenBuffers(2, m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        m_buffers[0] = m_buffers[1] = kNoName;
        m_bLoaded = false;
        return false;
    }
    m_bLoaded = true;
    clearALError();
    // A failed voice still leaves the stream loaded, but with no voice, so playStream returns
    // without playing it.
    alGenSources(1, &m_voices[0]);
    if (alGetError() == AL_NO_ERROR) {
        m_nVoiceCount = 1;
        setUpVoice(m_voices[0]);
    } else {
        m_voices[0] = kNoName;
        m_nVoiceCount = 0;
    }
    m_bIsStream = true;
    return true;
}

void ZSound::rewindOgg() {
    // Callback streams have no rewind; a looping one is simply asked for more data again.
    if (!m_lpRead) m_ogg.rewind();
}

// Fills the packet until it is full or the source gives nothing more. A callback that reports more
// than was asked is held to the room left, and a negative read from the decoder fails the whole
// packet without touching the buffer.
bool ZSound::streamPacket(uint32_t buffer) {
    if (!m_lpPacket) return false;
    int64_t offset = 0;
    // Seconds per byte. Example: stereo 16-bit at 44100 Hz is 176400 bytes a second, so 4096 bytes
    // add about 0.023 s. The time counts what has been decoded, which runs ahead of what has been
    // heard.
    double perByte = 1.0 / (static_cast<double>(frameBytes()) * static_cast<double>(m_nRate));
    while (offset < m_nPacketSize) {
        int64_t missing = m_nPacketSize - offset;
        int64_t n;
        if (m_lpRead) {
            unsigned long written =
                m_lpRead(m_lpUser, m_lpPacket + offset, static_cast<unsigned long>(missing));
            n = written > static_cast<unsigned long>(missing) ? missing
                                                              : static_cast<int64_t>(written);
        } else if (m_ogg.isOpen()) {
            n = m_ogg.read(m_lpPacket + offset, static_cast<long>(missing));
        } else {
            n = 0;
        }
        if (n < 0) return false;
        if (n == 0) break;
        offset += n;
        m_fStreamTime = m_fStreamTime.load() + static_cast<double>(n) * perByte;
    }
    // Only whole frames go to OpenAL; a trailing part of a frame is dropped.
    int64_t length = offset - offset % frameBytes();
    if (length <= 0) return false;
    alBufferData(buffer, static_cast<ALenum>(m_nFormat), m_lpPacket, static_cast<ALsizei>(length),
                 static_cast<ALsizei>(m_nRate));
    return true;
}

void ZSound::playStream(bool loop) {
    // A stream paused by the caller must be unpaused, not played again. One paused by suspend
    // falls through to the check below.
    if (m_bPaused && !g_bSoundSuspended) return;
    // Restarts the stream from its beginning, except while suspended, when stopStream does
    // nothing.
    stopStream();
    // Suspension keeps a stream in the playing list: never link it twice.
    if (m_bStreamPlaying) return;
    if (!m_bLoaded || !m_bIsStream || m_nVoiceCount < 1) return;
    m_bStreamPlaying = false;
    m_bStreamLoop = false;
    m_bStreamEnded = false;
    m_bLooped = false;
    m_fStreamTime = 0.0;
    applyGain();
    // The start callback runs before the first packet is read.
    if (m_lpRead && m_lpStart) m_lpStart(m_lpUser);

    ALuint voice = m_voices[0];
    // A stream that gives nothing at all never starts and stays in soundList.
    if (!streamPacket(m_buffers[0])) return;
    ALsizei queued = 1;
    if (streamPacket(m_buffers[1])) {
        queued = 2;
    } else if (loop) {
        // A stream shorter than one packet loops from here on.
        rewindOgg();
        if (streamPacket(m_buffers[1])) {
            queued = 2;
            m_bLooped = true;
            m_fStreamTime = 0.0;
        }
    }
    // The buffers are queued and the voice started before the stream joins streamList, so the
    // stream thread never sees it half primed.
    alSourceQueueBuffers(voice, queued, m_buffers);
    alSourcePlay(voice);

    StreamLock lock;
    soundList().remove(this);
    streamList().addToTail(this);
    m_bStreamPlaying = true;
    m_bStreamLoop = loop;
}

// Ignored while suspended, so that a suspended stream stays in the playing list for resume.
void ZSound::stopStream() {
    if (g_bSoundSuspended) return;
    haltStream();
}

void ZSound::haltStream() {
    StreamLock lock;
    if (m_bStreamPlaying) {
        streamList().remove(this);
        soundList().addToTail(this);
    }
    // Stopping the voice marks every queued buffer as processed, so all of them can be unqueued,
    // leaving both free for the next playStream.
    if (m_bLoaded && m_bIsStream && m_nVoiceCount > 0) {
        ALuint voice = m_voices[0];
        alSourceStop(voice);
        ALint queued = 0;
        alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
        for (ALint i = 0; i < queued; i++) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(voice, 1, &buffer);
        }
        // Rewinds the Ogg data, so the next play starts from its beginning.
        rewindOgg();
    }
    m_bStreamPlaying = false;
    m_bPaused = false;
    m_bStreamLoop = false;
    m_bStreamEnded = false;
}

void ZSound::updateStream() {
    if (!m_bLoaded || m_nVoiceCount < 1 || !m_bStreamPlaying || m_bPaused) return;
    ALuint voice = m_voices[0];
    // Applied every turn, so a change of the global stream volume reaches the stream within 20 ms.
    applyGain();

    // Counted before this turn queues anything. Every buffer the voice holds now plays before it
    // stops: each was queued while it played, or it was played after. So the processed ones have
    // played (a stopped voice counts all it holds), and the others play ahead of this turn's.
    ALint held = 0, processed = 0;
    alGetSourcei(voice, AL_BUFFERS_QUEUED, &held);
    alGetSourcei(voice, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; i++) refillStream(voice);
    ALint state = sourceState(voice);
    if (state == AL_STOPPED) {
        // It ran dry during this turn, through what it held at the start: those buffers are
        // refilled behind the new ones. A new buffer queued as it ran dry counts as processed
        // whether it played or not, and nothing OpenAL reports tells which; it played only if
        // this thread was held up between that queue and the read above until the voice had
        // played all of it, and then that packet is heard twice rather than lost.
        for (ALint i = processed; i < held; i++) refillStream(voice);
    }

    ALint queued = 0;
    alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
    // Everything produced has played: the end of the data, or a stream with nothing more to give.
    if (queued == 0) {
        // A stream halted from here leaves streamList during the thread's walk; the walk allows
        // that only for the stream being updated.
        haltStream();
        return;
    }
    // Only new buffers are queued on a voice that had stopped.
    if (state != AL_PLAYING) alSourcePlay(voice);
}

// Each processed buffer is unqueued first, so once the stream has ended it is only drained and
// never filled again.
void ZSound::refillStream(uint32_t voice) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(voice, 1, &buffer);
    if (m_bStreamEnded) return;
    bool produced = streamPacket(buffer);
    // A looping stream rewinds and tries once more. If that also gives nothing, the buffer is
    // dropped without marking the end, and the stream halts when nothing is left queued.
    if (!produced && m_bStreamLoop) {
        rewindOgg();
        produced = streamPacket(buffer);
        m_bLooped = true;
        m_fStreamTime = 0.0;
    }
    if (!produced) {
        // Marks the end, so later turns only drain the buffers still queued.
        if (!m_bStreamLoop) m_bStreamEnded = true;
        return;
    }
    alSourceQueueBuffers(voice, 1, &buffer);
}

double ZSound::getStreamTime() {
    return m_fStreamTime.load();
}

bool ZSound::hasStreamLooped() {
    // Reports a loop once and clears it, so each loop is seen by a single caller.
    return m_bLooped.exchange(false);
}

// ---- Factory ----

ZSoundBase* newZSound() {
    return new ZSound();
}

// Hands the factory to ZCore, which then creates every sound as a ZSound.
void ZSound_register() {
    ZCore::registerNewZSound(newZSound);
}
