/*
 * Reads the pages of Ogg data held in memory to learn which streams each chained group holds and
 * whether its first Vorbis stream can be played, before any decoding starts. read feeds the data
 * to an ogg_sync_state in pieces of up to 64 KiB and hands every page to takePage. takePage starts
 * a new group at the first page of each run of beginning-of-stream pages, records the first
 * group's serials, and passes the first Vorbis stream's pages to libvorbis until its three headers
 * are read or one fails. endGroup runs when the next group begins and once after the last page; it
 * merges the group into the result through checkGroup and frees the header state. survey wraps
 * read and turns the result into a refusal.
 */
#include "ZOggSurveyor.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// What the first packet of an Ogg stream says the stream holds.
enum eOggKind : unsigned {
    // The kinds are single bits, so the kinds of every stream in a group, and of every group, can
    // be ORed into one mask.
    kVorbis = 1,
    kOpus = 2,
    kTheora = 4,
    kSpeex = 8,
    kFlac = 16,
    kUnknownKind = 32,
};

// Matches the start of a beginning-of-stream page's body, where each codec puts its first header,
// against the codecs' tags.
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
    // Counts the names first, so that the loop below knows which separator comes after each name.
    int left = 0;
    for (const auto& name : kNames)
        if (kinds & name.first) left++;
    for (const auto& name : kNames) {
        if (!(kinds & name.first)) continue;
        names += name.second;
        left--;
        // Example with Vorbis and FLAC: left is 2; after "Vorbis" it drops to 1 and " and " is
        // added; after "FLAC" it drops to 0 and nothing is added.
        if (left > 1) names += ", ";
        if (left == 1) names += " and ";
    }
    return names;
}

}  // namespace

bool ZOggSurveyor::survey(const unsigned char* data, uint64_t size, ZOggSurvey& survey,
                          ZSoundRefusal* refusal) {
    ZOggSurveyor surveyor;
    survey = surveyor.read(data, size);
    // No page at all means the data never synced as Ogg.
    if (survey.pages == 0) return ZSoundRefusal::refuse(refusal, "is not an Ogg Vorbis file");
    // Only a file in which no group holds Vorbis is refused here; a group without Vorbis after the
    // first is reported through survey.problem.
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

const ZOggSurvey& ZOggSurveyor::read(const unsigned char* data, uint64_t size) {
    uint64_t fed = 0;
    for (;;) {
        ogg_page page;
        int got = ogg_sync_pageout(&m_sync, &page);
        // A negative result marks skipped bytes before the next page; asking again goes on from
        // where the sync picked up.
        if (got < 0) continue;
        if (got > 0) {
            takePage(page);
            continue;
        }
        // The loop ends only when no page is left to take and every byte has been fed.
        if (fed >= size) break;
        // Example: 150000 bytes go in as pieces of 65536, 65536 and 18928, and the pages of each
        // piece are taken before the next piece is fed.
        long piece = size - fed < 65536 ? static_cast<long>(size - fed) : 65536;
        char* buffer = ogg_sync_buffer(&m_sync, piece);
        if (!buffer) break;
        memcpy(buffer, data + fed, static_cast<size_t>(piece));
        ogg_sync_wrote(&m_sync, piece);
        fed += static_cast<uint64_t>(piece);
    }
    // The last group has no following beginning-of-stream page to close it, so it is checked here.
    endGroup();
    return m_result;
}

void ZOggSurveyor::takePage(ogg_page& page) {
    m_result.pages++;
    long serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page)) {
        // Beginning-of-stream pages that come one after another belong to one group; the first of
        // them after any other page closes the previous group and opens a new one.
        if (!m_bInFirstPages) {
            endGroup();
            m_result.groups++;
            if (m_result.groups > 1) m_result.single = false;
            m_bInGroup = true;
            m_kinds = 0;
            m_nHeaders = 0;
        }
        m_bInFirstPages = true;
        // Only the first group's serials are kept, because single only asks whether every later
        // page belongs to one of them.
        if (m_result.groups == 1) {
            if (m_nFirstSerials < kMaxSerials) {
                m_firstSerials[m_nFirstSerials++] = serial;
            } else {
                m_result.single = false;
            }
        }
        unsigned kind = kindOf(page);
        m_kinds |= kind;
        // m_bChecking stays set until endGroup, so only the group's first Vorbis stream has its
        // headers read; any later one only adds its kind.
        if (kind == kVorbis && !m_bChecking) {
            ogg_stream_init(&m_stream, static_cast<int>(serial));
            vorbis_info_init(&m_info);
            vorbis_comment_init(&m_comment);
            m_bChecking = true;
        }
    } else {
        m_bInFirstPages = false;
        // A page from a serial the first group did not begin makes the file more than one plain
        // group.
        if (m_result.single && !isFirstSerial(serial)) m_result.single = false;
    }
    // Pages are fed only while headers are still missing, none has failed, and the page belongs to
    // the stream being checked.
    if (!m_bChecking || m_nHeaders < 0 || m_nHeaders >= 3 || serial != m_stream.serialno) return;
    ogg_stream_pagein(&m_stream, &page);
    while (m_nHeaders >= 0 && m_nHeaders < 3) {
        ogg_packet packet;
        int out = ogg_stream_packetout(&m_stream, &packet);
        // Zero means the packet continues on a later page, so the loop waits for the next page of
        // this stream.
        if (out == 0) break;
        bool taken = out > 0 && vorbis_synthesis_headerin(&m_info, &m_comment, &packet) == 0;
        // A hole in the data (negative out) or a header that libvorbis refuses sets -1, which
        // stops all further feeding for this group.
        m_nHeaders = taken ? m_nHeaders + 1 : -1;
    }
}

bool ZOggSurveyor::isFirstSerial(long serial) const {
    for (int i = 0; i < m_nFirstSerials; i++)
        if (m_firstSerials[i] == serial) return true;
    return false;
}

void ZOggSurveyor::endGroup() {
    // m_bInGroup makes this run once per group, whether it is reached from a new group or from the
    // end of read.
    if (!m_bInGroup) return;
    m_bInGroup = false;
    checkGroup();
    stopChecking();
}

void ZOggSurveyor::stopChecking() {
    if (!m_bChecking) return;
    ogg_stream_clear(&m_stream);
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
    m_bChecking = false;
}

void ZOggSurveyor::checkGroup() {
    m_result.kinds |= m_kinds;
    long group = m_result.groups;
    char where[48] = "";
    // The first group gets no suffix, so its messages read without a stream number.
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
