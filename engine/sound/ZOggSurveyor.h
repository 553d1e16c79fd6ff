#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>

#include "ZSoundRefusal.h"

// What the pages of an Ogg file hold. The streams of an Ogg file begin side by side with their
// first pages ("beginning of stream"); a chained file has one such group per link, and plays the
// first Vorbis stream of each group.
struct ZOggSurvey {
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

// Reads the pages of Ogg data for what its streams are and whether they can be played, before
// vorbisfile is trusted with them.
class ZOggSurveyor {
public:
    // Surveys the data; false, with the reason, when it holds nothing that can be played.
    static bool survey(const unsigned char* data, uint64_t size, ZOggSurvey& survey,
                       ZSoundRefusal* refusal);

    ZOggSurveyor() { ogg_sync_init(&m_sync); }
    ~ZOggSurveyor() {
        stopChecking();
        ogg_sync_clear(&m_sync);
    }
    ZOggSurveyor(const ZOggSurveyor&) = delete;
    ZOggSurveyor& operator=(const ZOggSurveyor&) = delete;

    const ZOggSurvey& read(const unsigned char* data, uint64_t size);

private:
    void takePage(ogg_page& page);
    bool isFirstSerial(long serial) const;
    void endGroup();
    void stopChecking();
    void checkGroup();

    static constexpr int kMaxSerials = 8;

    ZOggSurvey m_result;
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
