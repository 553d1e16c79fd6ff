/*
 * Decodes Ogg Vorbis held in memory into signed 16-bit little-endian PCM through vorbisfile. open
 * first surveys the data with ZOggSurveyor, then opens vorbisfile on the memory source and checks
 * that its first stream agrees with the survey. A chain of streams is opened without seek
 * callbacks and is rewound by reopening. When the survey asks for conversion, read decodes through
 * a carry buffer and converts each block to the surveyed channel count.
 */
#include "ZOggDecoder.h"

#include "ZOggSurveyor.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

int16_t sampleAt(const unsigned char* p) {
    // Reads two little-endian bytes as a signed 16-bit sample.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void putSample(unsigned char* p, int value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// Converts bytes of 16-bit frames of from channels to the other count in place (the buffer holds
// twice bytes); the bytes it then holds.
long convertChannels(unsigned char* pcm, long bytes, long from) {
    // Mono to stereo runs backwards because each frame grows to four bytes; running forwards would
    // overwrite mono samples not yet read.
    if (from == 1) {
        long frames = bytes / 2;
        for (long i = frames - 1; i >= 0; i--) {
            int16_t sample = sampleAt(pcm + 2 * i);
            putSample(pcm + 4 * i, sample);
            putSample(pcm + 4 * i + 2, sample);
        }
        return frames * 4;
    }
    // Stereo to mono averages the two samples (100 and -50 give 25) and runs forwards, since the
    // output shrinks.
    long frames = bytes / 4;
    for (long i = 0; i < frames; i++) {
        int sum = sampleAt(pcm + 4 * i) + sampleAt(pcm + 4 * i + 2);
        putSample(pcm + 2 * i, sum / 2);
    }
    return frames * 2;
}

}  // namespace

ZOggDecoder::ZOggDecoder() {
    m_lpFile = new OggVorbis_File();
    // The structure is zeroed before vorbisfile uses it.
    memset(m_lpFile, 0, sizeof(OggVorbis_File));
}

ZOggDecoder::~ZOggDecoder() {
    close();
    delete m_lpFile;
}

bool ZOggDecoder::open(ZSoundMemorySource* memory, ZSoundRefusal* refusal) {
    close();
    if (!memory) return false;
    ZOggSurvey survey;
    if (!ZOggSurveyor::survey(memory->data, memory->size, survey, refusal)) return false;
    m_lpMemory = memory;
    m_lpData = memory->data;
    m_nSize = memory->size;
    m_bChained = !survey.single;
    m_nChannels = survey.channels;
    m_nRate = survey.rate;
    vorbis_info* info = openFile() ? ov_info(m_lpFile, -1) : nullptr;
    // vorbisfile reads the first stream as the survey did, unless the data is damaged.
    if (!info || info->channels != m_nChannels || info->rate != m_nRate) {
        close();
        return ZSoundRefusal::refuse(refusal, "has damaged Ogg Vorbis data");
    }
    if (survey.converts) {
        // The buffer holds twice kCarryRead because a mono block read into it doubles in size when
        // converted to stereo.
        m_lpCarry = new (std::nothrow) unsigned char[2 * kCarryRead];
        if (!m_lpCarry) {
            close();
            return ZSoundRefusal::refuse(refusal, "cannot be decoded without memory");
        }
    }
    return true;
}

bool ZOggDecoder::openFile() {
    // The memory source is reset to the whole data on every open, which lets rewind reopen from
    // the start.
    m_lpMemory->set(m_lpData, m_nSize);
    // A chain is read as if it could not be sought.
    ov_callbacks callbacks = {ZSoundMemorySource::read, nullptr, nullptr, nullptr};
    if (!m_bChained) {
        callbacks = {ZSoundMemorySource::read, ZSoundMemorySource::seek, ZSoundMemorySource::close,
                     ZSoundMemorySource::tell};
    }
    m_bOpen = ov_open_callbacks(m_lpMemory, m_lpFile, nullptr, 0, callbacks) == 0;
    m_nStream = 0;
    return m_bOpen;
}

void ZOggDecoder::close() {
    if (m_bOpen) ov_clear(m_lpFile);
    m_bOpen = false;
    m_bChained = false;
    m_lpMemory = nullptr;
    m_lpData = nullptr;
    m_nSize = 0;
    m_nChannels = 0;
    m_nRate = 0;
    delete[] m_lpCarry;
    m_lpCarry = nullptr;
    m_nCarryStart = m_nCarryEnd = 0;
}

long ZOggDecoder::readStream(unsigned char* into, long room, long& channels) {
    for (;;) {
        int stream = 0;
        // The arguments 0, 2, 1 ask vorbisfile for little-endian, 16-bit, signed samples.
        long n = ov_read(m_lpFile, reinterpret_cast<char*>(into), static_cast<int>(room), 0, 2, 1,
                         &stream);
        // Read from start to end, vorbisfile takes the first page of each next stream in twice
        // and calls that a hole in the data: nothing is lost.
        if (n == OV_HOLE && m_bChained && m_lpFile->current_link != m_nStream) {
            m_nStream = m_lpFile->current_link;
            continue;
        }
        // 0 is the end of the data and a negative value a vorbisfile error; both are passed to the
        // caller unchanged.
        if (n <= 0) return n;
        m_nStream = stream;
        vorbis_info* info = ov_info(m_lpFile, stream);
        // Every stream was checked before: one that differs now is damage.
        if (!info || info->rate != m_nRate || info->channels < 1 || info->channels > 2)
            return OV_EBADLINK;
        channels = info->channels;
        return n;
    }
}

long ZOggDecoder::read(unsigned char* out, long room) {
    if (!m_bOpen) return 0;
    if (room > INT_MAX) room = INT_MAX;
    // room is cut to whole frames: with 4-byte stereo frames, 1023 bytes become 1020.
    room -= room % (m_nChannels * 2);
    if (room <= 0) return OV_EINVAL;
    long channels = 0;
    if (!m_lpCarry) {
        long n = readStream(out, room, channels);
        // Without a carry buffer, every stream must already have the channel count found at open.
        return n > 0 && channels != m_nChannels ? OV_EBADLINK : n;
    }
    // The carry is refilled only when it is empty; a converted block is handed out over as many
    // calls as the caller's room requires.
    if (m_nCarryStart == m_nCarryEnd) {
        long n = readStream(m_lpCarry, kCarryRead, channels);
        if (n <= 0) return n;
        m_nCarryStart = 0;
        m_nCarryEnd = channels == m_nChannels ? n : convertChannels(m_lpCarry, n, channels);
    }
    long n = m_nCarryEnd - m_nCarryStart;
    if (n > room) n = room;
    memcpy(out, m_lpCarry + m_nCarryStart, static_cast<size_t>(n));
    m_nCarryStart += n;
    return n;
}

bool ZOggDecoder::readAll(ZSoundGrowableArray& pcm, int64_t chunkSize, uint64_t fileSize,
                          ZSoundRefusal* refusal) {
    if (!m_bOpen) return false;
    if (chunkSize < 1 || chunkSize > INT_MAX) chunkSize = 32768;
    ogg_int64_t frames = ov_pcm_total(m_lpFile, -1);
    if (frames > 0) {
        uint64_t stated = static_cast<uint64_t>(frames) * static_cast<uint64_t>(m_nChannels) * 2;
        // The stated length is trusted only up to 64 bytes of PCM per file byte when reserving.
        uint64_t plausible = fileSize * 64;
        pcm.reserve(stated < plausible ? stated : plausible);
    }
    unsigned char dropped[4096];
    for (;;) {
        unsigned char* into = dropped;
        long room = static_cast<long>(sizeof(dropped));
        // When reserve returns false, the block is decoded into the scratch buffer and dropped, so
        // decoding still reaches the end and reports damage.
        if (pcm.reserve(static_cast<uint64_t>(chunkSize))) {
            into = pcm.data + pcm.size;
            room =
                static_cast<long>(pcm.spare < static_cast<uint64_t>(INT_MAX) ? pcm.spare : INT_MAX);
        }
        long n = read(into, room);
        if (n < 0) return ZSoundRefusal::refuse(refusal, "has damaged Ogg Vorbis data");
        if (n == 0) return true;
        if (into != dropped) {
            pcm.size += static_cast<uint64_t>(n);
            pcm.spare -= static_cast<uint64_t>(n);
        }
    }
}

bool ZOggDecoder::rewind() {
    if (!m_bOpen) return false;
    m_nCarryStart = m_nCarryEnd = 0;
    if (!m_bChained) return ov_time_seek(m_lpFile, 0.0) == 0;
    // A chain cannot be sought, so rewinding clears vorbisfile and opens the data again.
    ov_clear(m_lpFile);
    return openFile();
}
