#include "ZOggDecoder.h"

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
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void putSample(unsigned char* p, int value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// Converts bytes of 16-bit frames of from channels to the other count in place (the buffer holds
// twice bytes); the bytes it then holds.
long convertChannels(unsigned char* pcm, long bytes, long from) {
    if (from == 1) {
        long frames = bytes / 2;
        for (long i = frames - 1; i >= 0; i--) {
            int16_t sample = sampleAt(pcm + 2 * i);
            putSample(pcm + 4 * i, sample);
            putSample(pcm + 4 * i + 2, sample);
        }
        return frames * 4;
    }
    long frames = bytes / 4;
    for (long i = 0; i < frames; i++) {
        int sum = sampleAt(pcm + 4 * i) + sampleAt(pcm + 4 * i + 2);
        putSample(pcm + 2 * i, sum / 2);
    }
    return frames * 2;
}

// What the first packet of an Ogg stream says the stream holds.
enum eOggKind : unsigned {
    kVorbis = 1,
    kOpus = 2,
    kTheora = 4,
    kSpeex = 8,
    kFlac = 16,
    kUnknownKind = 32,
};

unsigned kindOf(const ogg_page& page) {
    const unsigned char* body = page.body;
    long size = page.body_len;
    auto startsWith = [body, size](const char* tag, long length) {
        return size >= length && memcmp(body, tag, static_cast<size_t>(length)) == 0;
    };
    if (startsWith("\x01vorbis", 7)) return kVorbis;
    if (startsWith("OpusHead", 8)) return kOpus;
    if (startsWith("\x80theora", 7)) return kTheora;
    if (startsWith("Speex   ", 8)) return kSpeex;
    if (startsWith("\177FLAC", 5)) return kFlac;
    // The skeleton only describes the other streams.
    if (startsWith("fishead\0", 8)) return 0;
    return kUnknownKind;
}

// "Theora", "Theora and Speex", "Theora, Speex and FLAC"; "" when none is known.
std::string kindNames(unsigned kinds) {
    static const std::pair<unsigned, const char*> kNames[] = {{kVorbis, "Vorbis"},
                                                              {kOpus, "Opus"},
                                                              {kTheora, "Theora"},
                                                              {kSpeex, "Speex"},
                                                              {kFlac, "FLAC"}};
    std::string names;
    int left = 0;
    for (const auto& name : kNames)
        if (kinds & name.first) left++;
    for (const auto& name : kNames) {
        if (!(kinds & name.first)) continue;
        names += name.second;
        left--;
        if (left > 1) names += ", ";
        if (left == 1) names += " and ";
    }
    return names;
}

// What the pages of an Ogg file hold. The streams of an Ogg file begin side by side with their
// first pages ("beginning of stream"); a chained file has one such group per link, and plays the
// first Vorbis stream of each group.
struct OggSurvey {
    long pages = 0;
    long groups = 0;
    // The kinds of streams in all groups.
    unsigned kinds = 0;
    // One group, and no page of a stream that its first pages did not begin.
    bool single = true;
    // The first group's layout, and whether another group has the other channel count.
    long channels = 0;
    long rate = 0;
    bool converts = false;
    // Why the first group that cannot be played cannot.
    ZSoundRefusal problem;
};

class OggSurveyor {
public:
    OggSurveyor() { ogg_sync_init(&m_sync); }
    ~OggSurveyor() {
        stopChecking();
        ogg_sync_clear(&m_sync);
    }
    OggSurveyor(const OggSurveyor&) = delete;
    OggSurveyor& operator=(const OggSurveyor&) = delete;

    const OggSurvey& survey(const unsigned char* data, uint64_t size) {
        uint64_t fed = 0;
        for (;;) {
            ogg_page page;
            int got = ogg_sync_pageout(&m_sync, &page);
            if (got < 0) continue;
            if (got > 0) {
                takePage(page);
                continue;
            }
            if (fed >= size) break;
            long piece = size - fed < 65536 ? static_cast<long>(size - fed) : 65536;
            char* buffer = ogg_sync_buffer(&m_sync, piece);
            if (!buffer) break;
            memcpy(buffer, data + fed, static_cast<size_t>(piece));
            ogg_sync_wrote(&m_sync, piece);
            fed += static_cast<uint64_t>(piece);
        }
        endGroup();
        return m_result;
    }

private:
    void takePage(ogg_page& page) {
        m_result.pages++;
        long serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            if (!m_bInFirstPages) {
                endGroup();
                m_result.groups++;
                if (m_result.groups > 1) m_result.single = false;
                m_bInGroup = true;
                m_kinds = 0;
                m_nHeaders = 0;
            }
            m_bInFirstPages = true;
            if (m_result.groups == 1) {
                if (m_nFirstSerials < kMaxSerials) {
                    m_firstSerials[m_nFirstSerials++] = serial;
                } else {
                    m_result.single = false;
                }
            }
            unsigned kind = kindOf(page);
            m_kinds |= kind;
            if (kind == kVorbis && !m_bChecking) {
                ogg_stream_init(&m_stream, static_cast<int>(serial));
                vorbis_info_init(&m_info);
                vorbis_comment_init(&m_comment);
                m_bChecking = true;
            }
        } else {
            m_bInFirstPages = false;
            if (m_result.single && !isFirstSerial(serial)) m_result.single = false;
        }
        if (!m_bChecking || m_nHeaders < 0 || m_nHeaders >= 3 || serial != m_stream.serialno)
            return;
        ogg_stream_pagein(&m_stream, &page);
        while (m_nHeaders >= 0 && m_nHeaders < 3) {
            ogg_packet packet;
            int out = ogg_stream_packetout(&m_stream, &packet);
            if (out == 0) break;
            bool taken = out > 0 && vorbis_synthesis_headerin(&m_info, &m_comment, &packet) == 0;
            m_nHeaders = taken ? m_nHeaders + 1 : -1;
        }
    }

    bool isFirstSerial(long serial) const {
        for (int i = 0; i < m_nFirstSerials; i++)
            if (m_firstSerials[i] == serial) return true;
        return false;
    }

    void endGroup() {
        if (!m_bInGroup) return;
        m_bInGroup = false;
        checkGroup();
        stopChecking();
    }

    void stopChecking() {
        if (!m_bChecking) return;
        ogg_stream_clear(&m_stream);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        m_bChecking = false;
    }

    void checkGroup() {
        m_result.kinds |= m_kinds;
        long group = m_result.groups;
        char where[48] = "";
        if (group > 1) snprintf(where, sizeof(where), " in chained stream %ld", group);
        ZSoundRefusal& problem = m_result.problem;
        if (!(m_kinds & kVorbis)) {
            std::string names = kindNames(m_kinds);
            problem.set("has a chained stream of %s instead of Vorbis",
                        names.empty() ? "an unknown kind" : names.c_str());
        } else if (m_nHeaders != 3) {
            if (group == 1) {
                problem.set("has damaged or incomplete Ogg Vorbis headers");
            } else {
                problem.set("has damaged Ogg Vorbis headers%s", where);
            }
        } else if (m_info.channels < 1 || m_info.channels > 2) {
            problem.set("has %d channels%s (1 or 2 can be played)", m_info.channels, where);
        } else if (m_info.rate < 1 || m_info.rate > INT_MAX) {
            problem.set("has a sample rate of %ld%s", m_info.rate, where);
        } else if (group == 1) {
            m_result.channels = m_info.channels;
            m_result.rate = m_info.rate;
        } else if (m_info.rate != m_result.rate) {
            problem.set("changes its sample rate from %ld Hz to %ld Hz%s, which cannot be played",
                        m_result.rate, m_info.rate, where);
        } else if (m_info.channels != m_result.channels) {
            m_result.converts = true;
        }
    }

    static constexpr int kMaxSerials = 8;

    OggSurvey m_result;
    ogg_sync_state m_sync;
    bool m_bInGroup = false;
    bool m_bInFirstPages = false;
    unsigned m_kinds = 0;
    long m_firstSerials[kMaxSerials] = {0};
    int m_nFirstSerials = 0;
    // The group's first Vorbis stream, while its three headers are read.
    bool m_bChecking = false;
    ogg_stream_state m_stream;
    vorbis_info m_info;
    vorbis_comment m_comment;
    int m_nHeaders = 0;  // read so far; -1 once one failed
};

// Surveys the data; false, with the reason, when it holds nothing that can be played.
bool surveyOgg(const unsigned char* data, uint64_t size, OggSurvey& survey,
               ZSoundRefusal* refusal) {
    OggSurveyor surveyor;
    survey = surveyor.survey(data, size);
    if (survey.pages == 0) return ZSoundRefusal::refuse(refusal, "is not an Ogg Vorbis file");
    if (!(survey.kinds & kVorbis)) {
        if (survey.kinds & kOpus)
            return ZSoundRefusal::refuse(refusal, "is Ogg Opus, which cannot be played");
        std::string names = kindNames(survey.kinds);
        if (names.empty()) return ZSoundRefusal::refuse(refusal, "has no Vorbis stream");
        return ZSoundRefusal::refuse(refusal, "has no Vorbis stream (it holds %s)", names.c_str());
    }
    if (survey.problem.isSet()) return ZSoundRefusal::refuse(refusal, "%s", survey.problem.text());
    return true;
}

}  // namespace

ZOggDecoder::ZOggDecoder() {
    m_lpFile = new OggVorbis_File();
    memset(m_lpFile, 0, sizeof(OggVorbis_File));
}

ZOggDecoder::~ZOggDecoder() {
    close();
    delete m_lpFile;
}

bool ZOggDecoder::open(ZSoundMemorySource* memory, ZSoundRefusal* refusal) {
    close();
    if (!memory) return false;
    OggSurvey survey;
    if (!surveyOgg(memory->data, memory->size, survey, refusal)) return false;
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
        m_lpCarry = new (std::nothrow) unsigned char[2 * kCarryRead];
        if (!m_lpCarry) {
            close();
            return ZSoundRefusal::refuse(refusal, "cannot be decoded without memory");
        }
    }
    return true;
}

bool ZOggDecoder::openFile() {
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
        long n = ov_read(m_lpFile, reinterpret_cast<char*>(into), static_cast<int>(room), 0, 2, 1,
                         &stream);
        // Read from start to end, vorbisfile takes the first page of each next stream in twice
        // and calls that a hole in the data: nothing is lost.
        if (n == OV_HOLE && m_bChained && m_lpFile->current_link != m_nStream) {
            m_nStream = m_lpFile->current_link;
            continue;
        }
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
    room -= room % (m_nChannels * 2);
    if (room <= 0) return OV_EINVAL;
    long channels = 0;
    if (!m_lpCarry) {
        long n = readStream(out, room, channels);
        return n > 0 && channels != m_nChannels ? OV_EBADLINK : n;
    }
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
        uint64_t plausible = fileSize * 64;
        pcm.reserve(stated < plausible ? stated : plausible);
    }
    unsigned char dropped[4096];
    for (;;) {
        unsigned char* into = dropped;
        long room = static_cast<long>(sizeof(dropped));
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
    ov_clear(m_lpFile);
    return openFile();
}
