/*
 * Plays Ogg Theora video and Vorbis sound from a file or a memory buffer. A decode thread splits
 * pages into streams and decodes pictures into a small set of frame slots and sound into packet
 * slots. The main thread's readFrame shows the frame that is due by the video clock, while the
 * sound stream's callback drains packets and corrects that clock by what is heard. The threads
 * share slot lists, flags and the clock under m_queueLock. Rewinds and seeks are asked for on the
 * main thread and carried out by the decode thread, which drops work from an older generation. An
 * alpha video of the same size may be attached, and its alpha bits are OR-ed into each colour
 * frame.
 */
#include "ZVideo.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ZCore.h"
#include "ZGraphic.h"
#include "ZList.h"
#include "ZMiscTools.h"
#include "ZPixelShader.h"
#include "ZSoundBase.h"
#include "ZSysThread.h"
#include "ZVideoCodecState.h"

namespace {

// Process-wide video state: plain pointers, so that nothing here is destroyed at exit before a
// video that outlives it.
ZPixelShader* g_lpYUVShader = nullptr;
// Makes the shader message appear once per process, however often the shader is recreated.
bool g_bShaderMessageLogged = false;
// Read only when an open sets up its slots and graphic, so a change takes effect at the next open.
bool g_bEnablePixelShader = false;

ZList<ZVideo>& videoList() {
    // Built on first use and never destroyed, as the comment above requires.
    static ZList<ZVideo>* list = new ZList<ZVideo>();
    return *list;
}

// The fragment program of the YUV pixel format: texels hold U, V, Y, A.
const char kYUVProgram[] =
    "!!ARBfp1.0\n"
    "TEMP yuv, rgb;\n"
    "TEX yuv, fragment.texcoord[0], texture[0], 2D;\n"
    "SUB yuv.z, yuv.z, 0.0625;\n"
    "MUL yuv.z, yuv.z, 1.1643;\n"
    "SUB yuv.xy, yuv, 0.5;\n"
    "MAD rgb.x, yuv.y, 1.5958, yuv.z;\n"
    "MAD rgb.y, yuv.x, -0.39173001, yuv.z;\n"
    "MAD rgb.y, yuv.y, -0.81290001, rgb.y;\n"
    "MAD rgb.z, yuv.x, 2.017, yuv.z;\n"
    "MOV rgb.w, yuv.w;\n"
    "MUL result.color, rgb, fragment.color;\n"
    "END\n";

class Lock {
public:
    // Acquires for the scope and releases on every return path.
    explicit Lock(ZSysLock& lock) : m_lock(lock) { m_lock.acquire(); }
    ~Lock() { m_lock.release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    ZSysLock& m_lock;
};

// The shader path needs both a compiled shader and the switch turned on.
bool usesPixelShader() {
    return g_lpYUVShader && g_bEnablePixelShader;
}

// Rounds to nearest by adding 0.5: 0.5 becomes 16384.0 and 16384, and 1.0 becomes 32767.5, capped
// at 32767. NaN fails the first test and gives -32768.
int16_t toSample(float value) {
    float scaled = value * 32767.0f + 0.5f;
    if (!(scaled > -32768.0f)) return -32768;
    if (scaled > 32767.0f) return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

}  // namespace

// ---- Life of a video ----

ZVideo::ZVideo() {
    m_lpCodec = new ZVideoCodecState();
    // Tested before this video joins the list, so only a video created into an empty list tries to
    // build the shader. After a failed build, later videos do not try again until the list
    // empties.
    bool first = videoList().count == 0;
    videoList().addToTail(this);
    if (!g_lpYUVShader && first && ZCore::getRenderer() == eRendererOpenGL) {
        g_lpYUVShader = ZCore::createZPixelShader();
        if (g_lpYUVShader &&
            !g_lpYUVShader->loadPixelShaderFromPtr(kYUVProgram, sizeof(kYUVProgram) - 1)) {
            delete g_lpYUVShader;
            g_lpYUVShader = nullptr;
        }
        if (g_lpYUVShader && !g_bShaderMessageLogged) {
            ZCore::logMessage("ZVideo: YUV to RGB pixel shader is supported");
            g_bShaderMessageLogged = true;
        }
    }
}

ZVideo::~ZVideo() {
    // Closing first stops the decode thread before this video leaves the list.
    closeVideo();
    videoList().remove(this);
    delete m_lpCodec;
    // The last video gone takes the shared shader with it; the next first video under OpenGL
    // builds a new one.
    if (videoList().count == 0) {
        delete g_lpYUVShader;
        g_lpYUVShader = nullptr;
    }
}

long ZVideo::detectFormat(const char* name) {
    // Format 0 is the only one known, matched without case: "A.OGV" gives 0, while "a.mp4" or a
    // name without a dot gives -1.
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    return strcasecmp(dot, ".ogv") == 0 || strcasecmp(dot, ".ogg") == 0 ? 0 : -1;
}

void ZVideo::enablePixelShader(bool enable) {
    g_bEnablePixelShader = enable;
}

ZPixelShader* ZVideo::getPixelShader() {
    return g_lpYUVShader;
}

void ZVideo::cleanup() {
    // Closes every video but leaves each one in the list, reopenable.
    for (ZVideo* video : videoList()) video->closeVideo();
}

void ZVideo::setClockSource(ZVideoClockSource source, void* user) {
    // The stream thread reads the clock through the audio callback, so the source changes under
    // the lock.
    Lock lock(m_queueLock);
    m_lpClockSource = source;
    m_lpClockUser = user;
}

int64_t ZVideo::audioPacketSize(long channels, long rate, uint32_t fpsNumerator,
                                uint32_t fpsDenominator) {
    if (channels < 1) return 0;
    // A zero numerator is the call for a sound-only file, which gets a fixed 16384 values.
    if (fpsNumerator == 0) return 16384;
    // In double: a rate below one frame a second must not make a quotient of 0 to divide by.
    double fps = fpsDenominator ? static_cast<double>(fpsNumerator) / fpsDenominator : 0;
    if (!(fps >= 1.0)) fps = 1.0;
    // Counts int16 values for four picture frames of sound. Stereo at 44100 Hz and 30 fps gives 2
    // * 4 * 44100 / 30 = 11760 values; 29.97 fps is floored to 29 first.
    double values = std::floor(static_cast<double>(channels) * 4.0 * rate / std::floor(fps));
    // A packet stays within what a sound stream's packet can say in bytes.
    values = std::min(values, 1048576.0);
    // At least 512 values, then rounded down to whole sample frames. Mono at 8000 Hz and 60 fps
    // gives 533 and stays 533; stereo would lose an odd value.
    int64_t size = std::max<int64_t>(512, static_cast<int64_t>(values));
    return size - size % channels;
}

void ZVideo::setAlphaMapping(float scale, float offset) {
    // The decode thread copies the table under the lock.
    Lock lock(m_queueLock);
    m_fAlphaScale = scale;
    m_fAlphaOffset = offset;
    // The table is rebuilt only once it exists, which is when this video became another one's
    // alpha video.
    if (m_lpAlphaTable) buildAlphaTable();
}

void ZVideo::buildAlphaTable() {
    for (int i = 0; i < 256; i++) {
        // Maps a luma byte to an alpha in the top byte around the midpoint 128. With scale 1 and
        // offset 0, 200 stays 200 and is stored as 200 << 24; with scale 2, 0 clamps to 0 and 200
        // to 255.
        float a = (static_cast<float>(i) - 128.0f) * m_fAlphaScale + 128.0f + m_fAlphaOffset;
        long value = std::isnan(a) ? 0 : a < 0 ? 0 : a > 255 ? 255 : static_cast<long>(a);
        m_lpAlphaTable[i] = static_cast<uint32_t>(value) << 24;
    }
}

// ---- Opening ----

bool ZVideo::openVideo(const char* name, bool preload, ZVideo* alpha, ZSoundBase* sound, bool loop,
                       bool buildSeekIndex, long format) {
    // Reopening always closes what was open, even if the new open then fails.
    closeVideo();
    // -1 asks for detection by name; any result but 0 fails before the file is touched.
    if (format == -1) format = detectFormat(name);
    if (format != 0 || !name) return false;
    // A video cannot be its own alpha video.
    if (alpha == this) alpha = nullptr;

    m_name = name;
    if (m_file.open(name, ZResourceModeRead) != 0) return false;
    m_bFileOpen = true;
    // Preloading reads the whole file into m_lpData and closes the file, so every later read comes
    // from memory.
    if (preload) {
        int size = 0;
        if (m_file.seek(ZResourceWhenceEnd, 0) != 0 || m_file.tell(size) != 0 || size < 0) {
            m_file.close();
            m_bFileOpen = false;
            return false;
        }
        m_file.seek(ZResourceWhenceSet, 0);
        // At least one byte, so an empty file still gets a buffer and fails later in the header
        // search.
        m_lpData = new (std::nothrow) unsigned char[size ? size : 1];
        bool read = m_lpData && (size == 0 || m_file.read(m_lpData, size) == 0);
        m_file.close();
        m_bFileOpen = false;
        if (!read) {
            ZCore::logMessage("ZVideo: %s: couldn't read the file, ERROR", m_name.c_str());
            closeVideo();
            return false;
        }
        m_nDataSize = static_cast<uint64_t>(size);
    }
    // Parked in members for openStreams, which takes them back out.
    m_lpAlphaVideo = alpha;
    m_bLoop = loop;
    m_lpSound = sound;
    return openStreams(buildSeekIndex, false);
}

bool ZVideo::openVideoFromPointer(const unsigned char* data, unsigned long size, long format,
                                  ZVideo* alpha, ZSoundBase* sound, bool loop,
                                  bool buildSeekIndex) {
    closeVideo();
    // A buffer open detects nothing: the format must be 0, and null data is accepted only with
    // size 0.
    if (format != 0 || (!data && size)) return false;
    if (alpha == this) alpha = nullptr;
    // The bytes are copied, so the caller's buffer may go after this returns.
    m_lpData = new (std::nothrow) unsigned char[size ? size : 1];
    if (!m_lpData) return false;
    if (size) memcpy(m_lpData, data, size);
    m_nDataSize = size;
    m_name = "buffer";
    m_lpAlphaVideo = alpha;
    m_bLoop = loop;
    m_lpSound = sound;
    return openStreams(buildSeekIndex, true);
}

bool ZVideo::openStreams(bool indexWanted, bool fromMemory) {
    // Taken out of the members because a failing step calls closeVideo, which would halt the
    // sound's stream and clear them. They are set again only once the streams are good.
    ZVideo* alpha = m_lpAlphaVideo;
    m_lpAlphaVideo = nullptr;
    ZSoundBase* sound = m_lpSound;
    m_lpSound = nullptr;
    bool loop = m_bLoop;

    m_bVideoNeedsData = m_bAudioNeedsData = true;
    m_bEndOfData = false;
    m_clock.reset();
    ZVideoCodecState& c = *m_lpCodec;
    // The Vorbis stream is looked for only when a sound was given.
    if (!readHeaders(sound != nullptr)) {
        closeVideo();
        return false;
    }
    resetSlotLists();
    m_timeIndex.clear();
    m_frameIndex.clear();
    m_nDecodedFrames = m_nDroppedFrames = 0;
    m_nAudioBytesProduced = 0;
    m_fLargestFrameTime = 0;

    if (m_nTheoraHeaders) {
        theora_info& ti = c.theoraInfo;
        long width = static_cast<long>(ti.frame_width), height = static_cast<long>(ti.frame_height);
        // The decoder allocates the encoded frame and this video eight of the shown one: sizes
        // from the file are capped first.
        if (ti.width > static_cast<uint32_t>(kMaxSide) + 16 ||
            ti.height > static_cast<uint32_t>(kMaxSide) + 16 || width < 1 || height < 1 ||
            width > kMaxSide || height > kMaxSide || width * height > kMaxArea ||
            ti.fps_numerator == 0 || ti.fps_denominator == 0) {
            ZCore::logMessage(
                "ZVideo: %s: picture of %ldx%ld (frame %ux%u at %u/%u fps) not "
                "supported, ERROR",
                m_name.c_str(), width, height, ti.width, ti.height, ti.fps_numerator,
                ti.fps_denominator);
            closeVideo();
            return false;
        }
        if (theora_decode_init(&c.theora, &ti) != 0) {
            ZCore::logMessage("ZVideo: %s: error parsing Theora stream headers; corrupt stream?",
                              m_name.c_str());
            closeVideo();
            return false;
        }
        c.theoraReady = true;
        // Unknown chroma sampling or colour space only logs a warning; decoding goes on.
        if (ti.pixelformat != OC_PF_420 && ti.pixelformat != OC_PF_422 &&
            ti.pixelformat != OC_PF_444)
            ZCore::logMessage("ZVideo: %s: chroma sampling unknown, WARNING", m_name.c_str());
        if (ti.colorspace >= OC_CS_NSPACES)
            ZCore::logMessage("ZVideo: %s: encoder specified unknown colorspace (%d), WARNING",
                              m_name.c_str(), static_cast<int>(ti.colorspace));
        if (fromMemory && (ti.width != ti.frame_width || ti.height != ti.frame_height))
            ZCore::logMessage("ZVideo: %s: frame content is %dx%d with offset (%d,%d).",
                              m_name.c_str(), static_cast<int>(ti.frame_width),
                              static_cast<int>(ti.frame_height), static_cast<int>(ti.offset_x),
                              static_cast<int>(ti.offset_y));
        m_nFrameWidth = width;
        m_nFrameHeight = height;
        // 30000/1001 gives about 29.97 frames a second.
        m_fFramesPerSecond = static_cast<double>(ti.fps_numerator) / ti.fps_denominator;
        int maximum = 0;
        // Post-processing starts at the decoder's maximum; each dropped frame later lowers it by
        // one.
        theora_control(&c.theora, TH_DECCTL_GET_PPLEVEL_MAX, &maximum, sizeof(maximum));
        m_nMaxPostProcessingLevel = maximum;
        int level = maximum;
        theora_control(&c.theora, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        m_nPostProcessingLevel = level;
        m_nPendingPostProcessingChange = 0;
    } else {
        // No picture: the Theora state is freed and the file plays as sound alone, if it has any.
        c.clearTheora();
        ZCore::logMessage("ZVideo: %s: no video stream found, WARNING", m_name.c_str());
    }

    if (m_nVorbisHeaders) {
        vorbis_info& vi = c.vorbisInfo;
        // Only mono or stereo at a positive rate is decoded; any other track is dropped and the
        // picture plays alone.
        if (vi.channels < 1 || vi.channels > 2 || vi.rate < 1 ||
            vorbis_synthesis_init(&c.vorbisDsp, &vi) != 0) {
            // A track the sound stream cannot play: the picture plays alone.
            dropSoundTrack();
        } else {
            vorbis_block_init(&c.vorbisDsp, &c.vorbisBlock);
            c.vorbisReady = true;
            m_nChannels = vi.channels;
            m_nRate = vi.rate;
        }
    } else {
        dropSoundTrack();
    }

    // The index uses its own sync state and restores the read position, so the pages that the
    // header search left buffered stay usable.
    if (indexWanted) buildSeekIndex();
    // With neither stream, this returns true but leaves m_bOpened false, so readFrame does
    // nothing; the sound and alpha video are not kept.
    if (!m_nTheoraHeaders && !m_nVorbisHeaders) return true;

    m_bLoop = loop;
    m_bOpened = true;
    m_lpSound = sound;
    m_bSoundStarted = false;

    if (m_nTheoraHeaders) {
        // Frame slots and the picture graphic exist only for a picture stream.
        allocateSlots();
        m_lpGraphic = ZCore::createZGraphic();
        if (m_lpGraphic) {
            m_lpGraphic->setTextureQuality(true);
            if (usesPixelShader()) m_lpGraphic->setTextureWrapUsage(true);
        }
    }
    if (m_nVorbisHeaders) {
        m_nAudioPacketSize = m_nTheoraHeaders
                                 ? audioPacketSize(m_nChannels, m_nRate, c.theoraInfo.fps_numerator,
                                                   c.theoraInfo.fps_denominator)
                                 : audioPacketSize(m_nChannels, m_nRate, 0, 1);
        // Each packet slot holds m_nAudioPacketSize int16 values, i.e. twice that many bytes.
        for (ZVideoAudioSlot& slot : m_audio)
            slot.samples = new int16_t[static_cast<size_t>(m_nAudioPacketSize)];
    }

    // The alpha video: the same picture size as this one, or none (its frames are merged pixel
    // for pixel).
    if (alpha && m_nTheoraHeaders) {
        // The alpha video must be open with a picture of exactly this size.
        if (alpha->m_nFrameWidth == m_nFrameWidth && alpha->m_nFrameHeight == m_nFrameHeight &&
            alpha->m_bOpened && alpha->m_nTheoraHeaders) {
            {
                Lock alphaLock(alpha->m_queueLock);
                // The table is allocated once and rebuilt with the alpha video's current mapping.
                if (!alpha->m_lpAlphaTable) alpha->m_lpAlphaTable = new uint32_t[256];
                alpha->buildAlphaTable();
                alpha->m_bIsAlpha = true;
                alpha->m_bLoop = loop;
            }
            // Its decode thread has run since it was opened: what it made as colours goes.
            alpha->rewind();
            m_lpAlphaVideo = alpha;
        } else {
            ZCore::logMessage(
                "ZVideo: %s: alpha video %s is %ldx%ld, not %ldx%ld; playing "
                "without it, WARNING",
                m_name.c_str(), alpha->m_name.c_str(), alpha->m_nFrameWidth, alpha->m_nFrameHeight,
                m_nFrameWidth, m_nFrameHeight);
        }
    }

    // A clock with both streams waits for its first correction from the sound callback; with one
    // stream it is valid at once.
    m_bTimeValid = !(m_nTheoraHeaders && m_nVorbisHeaders);
    m_fAudioOffset = 0;
    m_fSeekOffset = 0;
    m_nSeekTarget = -1;
    m_fNow = getTime();
    m_nCurrentFrame = 0;

    // The stream gets this video as its user and packets of m_nAudioPacketSize * 2 bytes; if it
    // fails, the picture plays alone.
    if (m_nVorbisHeaders && m_lpSound &&
        !m_lpSound->initStream(m_nChannels, 16, m_nRate, startAudioStream, getAudioStreamPacket,
                               this, static_cast<long>(m_nAudioPacketSize * 2))) {
        ZCore::logMessage("ZVideo: %s: the sound track cannot play, WARNING", m_name.c_str());
        dropSoundTrack();
    }
    // Reached when a sound-only file lost its track above.
    if (!m_nTheoraHeaders && !m_nVorbisHeaders) {
        // A sound-only file opened without a sound: nothing to play.
        m_bOpened = false;
        return true;
    }

    m_bQuit = false;
    // The thread starts last, once everything it reads is set.
    m_lpDecodeThread = new ZSysThread(decodeThreadMain, this, 0, 0);
    return true;
}

bool ZVideo::readHeaders(bool withSound) {
    ZVideoCodecState& c = *m_lpCodec;
    // The ready flags record what freeCodecState has to free if a later step fails.
    ogg_sync_init(&c.sync);
    c.syncReady = true;
    theora_info_init(&c.theoraInfo);
    theora_comment_init(&c.theoraComment);
    c.theoraHeadersReady = true;
    vorbis_info_init(&c.vorbisInfo);
    vorbis_comment_init(&c.vorbisComment);
    c.vorbisHeadersReady = true;
    m_nTheoraHeaders = m_nVorbisHeaders = 0;
    m_nGranuleShift = 0;
    m_nDataPosition = 0;
    m_nReadOffset = 0;

    // The pages that begin streams come first; the first other page ends them.
    bool beginnings = true, exhausted = false;
    while (beginnings) {
        if (readData() == 0) {
            exhausted = true;
            break;
        }
        while (ogg_sync_pageout(&c.sync, &c.page) > 0) {
            // The first page that begins no stream belongs to a stream already found; it is queued
            // and ends the search.
            if (!ogg_page_bos(&c.page)) {
                queuePage();
                beginnings = false;
                break;
            }
            // Each stream-beginning page is tried in a scratch stream. The memcpy moves the
            // scratch stream into the codec state, which is why a kept one is not cleared.
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&c.page));
            ogg_stream_pagein(&probe, &c.page);
            ogg_packet packet;
            bool kept = false;
            if (ogg_stream_packetout(&probe, &packet) == 1) {
                // Only the first Theora stream and the first Vorbis stream are kept; later ones of
                // either kind are cleared.
                if (!m_nTheoraHeaders &&
                    theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) >= 0) {
                    memcpy(&c.theoraStream, &probe, sizeof(probe));
                    c.theoraStreamReady = true;
                    // The identification header's key-frame granule shift (5 bits after the
                    // 6-bit quality at byte 40), which the legacy interface does not report.
                    if (packet.bytes >= 42)
                        m_nGranuleShift = ((packet.packet[40] << 8 | packet.packet[41]) >> 5) & 31;
                    m_nTheoraHeaders = 1;
                    kept = true;
                } else if (withSound && !m_nVorbisHeaders &&
                           vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) >=
                               0) {
                    memcpy(&c.vorbisStream, &probe, sizeof(probe));
                    c.vorbisStreamReady = true;
                    m_nVorbisHeaders = 1;
                    kept = true;
                }
            }
            if (!kept) ogg_stream_clear(&probe);
        }
    }

    // Each stream needs three header packets, and the first one is already counted.
    while ((m_nTheoraHeaders && m_nTheoraHeaders < 3) ||
           (m_nVorbisHeaders && m_nVorbisHeaders < 3)) {
        int result;
        while (m_nTheoraHeaders && m_nTheoraHeaders < 3 &&
               (result = ogg_stream_packetout(&c.theoraStream, &c.packet)) != 0) {
            if (result < 0 ||
                theora_decode_header(&c.theoraInfo, &c.theoraComment, &c.packet) != 0) {
                ZCore::logMessage(
                    "ZVideo: %s: error parsing Theora stream headers; corrupt stream?",
                    m_name.c_str());
                return false;
            }
            m_nTheoraHeaders++;
        }
        while (m_nVorbisHeaders && m_nVorbisHeaders < 3 &&
               (result = ogg_stream_packetout(&c.vorbisStream, &c.packet)) != 0) {
            if (result < 0 ||
                vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &c.packet) != 0) {
                ZCore::logMessage(
                    "ZVideo: %s: error parsing Vorbis stream headers; corrupt stream?",
                    m_name.c_str());
                return false;
            }
            m_nVorbisHeaders++;
        }
        if ((!m_nTheoraHeaders || m_nTheoraHeaders >= 3) &&
            (!m_nVorbisHeaders || m_nVorbisHeaders >= 3))
            break;
        // Pages already buffered in the sync state are used before any more data is read.
        if (ogg_sync_pageout(&c.sync, &c.page) > 0) {
            queuePage();
        } else if (readData() == 0) {
            ZCore::logMessage("ZVideo: %s: end of file while searching for codec headers, ERROR",
                              m_name.c_str());
            return false;
        }
    }
    // Reaching the end with no stream found fails. A stream found but left incomplete already
    // failed in the loop above.
    if (exhausted && !m_nTheoraHeaders && !m_nVorbisHeaders) {
        ZCore::logMessage("ZVideo: %s: end of file while searching for codec headers, ERROR",
                          m_name.c_str());
        return false;
    }
    return true;
}

void ZVideo::buildSeekIndex() {
    ZVideoCodecState& c = *m_lpCodec;
    if (!m_nTheoraHeaders) return;
    int serial = c.theoraStream.serialno;
    int shift = m_nGranuleShift;
    // The low shift bits of a granule count frames since the last key frame, so a page is a key
    // frame's when they are 0. With shift 6, granule (100 << 6) | 3 is three frames after a key
    // frame; shift 0 gives mask 0, and every page counts.
    ogg_int64_t keyMask = shift > 0 && shift < 63 ? (static_cast<ogg_int64_t>(1) << shift) - 1 : 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The header search's place in the data, restored at the end.
    uint64_t savedPosition = m_nDataPosition, savedOffset = m_nReadOffset;
    if (m_lpData) {
        m_nDataPosition = 0;
    } else if (m_bFileOpen) {
        m_file.seek(ZResourceWhenceSet, 0);
    }
    // Offsets of the pages as they come out of the sync state: a seek lands on the page that
    // carries a key frame, or on the one before it when the key frame's packet begins there.
    uint64_t pageStart = 0, previousStart = 0;
    double largestTime = -1;
    int64_t largestFrame = -1;
    for (;;) {
        char* buffer = ogg_sync_buffer(&sync, kBlockSize);
        long bytes = 0;
        if (m_lpData) {
            uint64_t left = m_nDataSize - m_nDataPosition;
            bytes = static_cast<long>(std::min<uint64_t>(left, kBlockSize));
            memcpy(buffer, m_lpData + m_nDataPosition, static_cast<size_t>(bytes));
            m_nDataPosition += static_cast<uint64_t>(bytes);
        } else if (m_bFileOpen) {
            bytes = static_cast<long>(m_file.readAndCount(buffer, kBlockSize));
        }
        if (bytes <= 0) break;
        ogg_sync_wrote(&sync, bytes);
        ogg_page page;
        long skipped;
        // A negative result is a gap of skipped bytes and a positive one is a whole page's length;
        // both move the running offset.
        while ((skipped = ogg_sync_pageseek(&sync, &page)) != 0) {
            if (skipped < 0) {
                pageStart += static_cast<uint64_t>(-skipped);
                continue;
            }
            uint64_t start = pageStart;
            pageStart += static_cast<uint64_t>(skipped);
            // Pages of other streams only move the offset; previousStart tracks this stream's
            // pages alone.
            if (ogg_page_serialno(&page) != serial) continue;
            ogg_int64_t granule = ogg_page_granulepos(&page);
            uint64_t landing = ogg_page_continued(&page) ? previousStart : start;
            previousStart = start;
            // A page that ends no packet has granule -1 and no time.
            if (granule < 0) continue;
            double time = theora_granule_time(&c.theora, granule);
            int64_t frame = theora_granule_frame(&c.theora, granule);
            if (frame < 0 || std::isnan(time)) continue;
            if (time > largestTime) largestTime = time;
            if (frame > largestFrame) largestFrame = frame;
            // Only a key frame decodes on its own: the index takes those pages alone.
            if ((granule & keyMask) != 0) continue;
            m_timeIndex.emplace(time, static_cast<unsigned long>(landing));
            m_frameIndex.emplace(static_cast<unsigned long>(frame),
                                 static_cast<unsigned long>(landing));
        }
    }
    ogg_sync_clear(&sync);
    m_fTotalTime = largestTime;
    // Frames count from 0, so a largest frame of 299 gives 300.
    m_nTotalFrames = largestFrame >= 0 ? static_cast<uint64_t>(largestFrame) + 1 : 0;
    // Back to where the header search left the data, with the sync state as it was.
    m_nDataPosition = savedPosition;
    m_nReadOffset = savedOffset;
    // savedOffset counts the bytes already fed to the sync state, so the next readData continues
    // where the header search stopped.
    if (!m_lpData && m_bFileOpen) m_file.seek(ZResourceWhenceSet, static_cast<int>(savedOffset));
}

// The picture plays alone: the sound track's decoder, stream and packets go.
void ZVideo::dropSoundTrack() {
    m_lpCodec->clearVorbis();
    m_nVorbisHeaders = 0;
    for (ZVideoAudioSlot& slot : m_audio) {
        delete[] slot.samples;
        slot.samples = nullptr;
    }
    m_lpSound = nullptr;
    // The clock no longer waits for a sound correction.
    m_bTimeValid = true;
}

void ZVideo::allocateSlots() {
    size_t pixels = static_cast<size_t>(m_nFrameWidth) * static_cast<size_t>(m_nFrameHeight);
    // Pixel buffers start zeroed, i.e. black and transparent.
    for (ZVideoFrameSlot& slot : m_frames) slot.pixels = new uint32_t[pixels]();
    m_lpShownPixels = new uint32_t[pixels]();
    // The pixel format is fixed for this open; a later enablePixelShader call does not change it.
    m_bShaderFormat = usesPixelShader();
}

void ZVideo::resetSlotLists() {
    m_readyFrames.clear();
    m_freeFrames.clear();
    m_readyAudio.clear();
    m_freeAudio.clear();
    // Every slot starts on its free list with empty timing.
    for (int i = 0; i < kSlots; i++) {
        m_freeFrames.push_back(i);
        m_freeAudio.push_back(i);
        m_frames[i].time = 0;
        m_frames[i].epoch = 0;
        m_frames[i].frame = 0;
        m_audio[i].bytes = m_audio[i].bytesLeft = 0;
        m_audio[i].firstSample = m_audio[i].epoch = 0;
        m_audio[i].last = false;
        m_audio[i].leadIn = 0;
    }
}

void ZVideo::freeCodecState() {
    m_lpCodec->clearVorbis();
    m_lpCodec->clearTheora();
    if (m_lpCodec->syncReady) ogg_sync_clear(&m_lpCodec->sync);
    *m_lpCodec = ZVideoCodecState();
}

void ZVideo::closeVideo() {
    if (m_lpDecodeThread) {
        // decodeThreadMain and decodeFrame stop when m_bQuit is set; it is cleared again once the
        // thread object is gone, so the next open's thread runs.
        m_bQuit = true;
        delete m_lpDecodeThread;
        m_lpDecodeThread = nullptr;
        m_bQuit = false;
    }
    // The stream reads from this video's packets: it stops before they go.
    if (m_lpSound) m_lpSound->haltStream();
    m_lpSound = nullptr;
    // The rest runs under the lock, because the stream callback and alpha readers take it to use
    // these buffers.
    Lock lock(m_queueLock);
    delete[] m_lpAlphaTable;
    m_lpAlphaTable = nullptr;
    for (ZVideoAudioSlot& slot : m_audio) {
        delete[] slot.samples;
        slot.samples = nullptr;
    }
    delete m_lpGraphic;
    m_lpGraphic = nullptr;
    for (ZVideoFrameSlot& slot : m_frames) {
        delete[] slot.pixels;
        slot.pixels = nullptr;
    }
    delete[] m_lpShownPixels;
    m_lpShownPixels = nullptr;
    freeCodecState();
    m_timeIndex.clear();
    m_frameIndex.clear();
    if (m_bFileOpen) m_file.close();
    m_bFileOpen = false;
    delete[] m_lpData;
    m_lpData = nullptr;
    m_nDataSize = m_nDataPosition = m_nReadOffset = 0;

    m_nCurrentFrame = 0;
    m_bSoundStarted = false;
    m_lpAlphaVideo = nullptr;
    m_bIsAlpha = m_bOpened = false;
    m_bLoop = false;
    m_bVideoNeedsData = m_bAudioNeedsData = true;
    m_bEndOfData = false;
    m_nSeekTarget = -1;
    m_bRewindRequested = false;
    m_bEnded = false;
    m_bFrameShown = false;
    m_clock.reset();
    m_nTheoraHeaders = m_nVorbisHeaders = 0;
    m_nMaxPostProcessingLevel = 0;
    m_nPostProcessingLevel = 0;
    m_nPendingPostProcessingChange = 0;
    m_nShownEpoch = 0;
    m_nCurrentEpoch = 0;
    m_fLargestFrameTime = 0;
    m_bDecodedThrough = false;
    m_nAudioBytesProduced = 0;
    m_nPendingLeadIn = 0;
    m_bTrackOver = false;
    m_nBytesHanded = 0;
    m_nDryFrames = 0;
    // -1 means no length is known; buildSeekIndex sets it.
    m_fTotalTime = -1;
    m_nTotalFrames = 0;
    m_readyFrames.clear();
    m_freeFrames.clear();
    m_readyAudio.clear();
    m_freeAudio.clear();
    m_nFrameWidth = m_nFrameHeight = 0;
    m_fFramesPerSecond = 0;
    m_nDecodedFrames = m_nDroppedFrames = 0;
    m_nAudioPacketSize = 0;
    m_nChannels = m_nRate = 0;
    m_fAudioOffset = 0;
    m_bTimeValid = false;
    m_fSeekOffset = 0;
    m_fNow = 0;
}

float ZVideo::getFrameWidth() {
    // A video that is not open reports a size of 0.
    return m_bOpened ? static_cast<float>(m_nFrameWidth) : 0.0f;
}

float ZVideo::getFrameHeight() {
    return m_bOpened ? static_cast<float>(m_nFrameHeight) : 0.0f;
}

// ---- Reading and demultiplexing (decode thread, or the opening thread before it runs) ----

long ZVideo::readData() {
    ZVideoCodecState& c = *m_lpCodec;
    char* buffer = ogg_sync_buffer(&c.sync, kBlockSize);
    // 0 means no data, as at the end of the data; the same holds with neither a buffer nor an open
    // file.
    if (!buffer) return 0;
    long bytes = 0;
    if (m_lpData) {
        uint64_t left = m_nDataSize - m_nDataPosition;
        bytes = static_cast<long>(std::min<uint64_t>(left, kBlockSize));
        memcpy(buffer, m_lpData + m_nDataPosition, static_cast<size_t>(bytes));
        m_nDataPosition += static_cast<uint64_t>(bytes);
    } else if (m_bFileOpen) {
        // The last block of a file is short: what it holds still counts.
        bytes = static_cast<long>(m_file.readAndCount(buffer, kBlockSize));
    }
    if (bytes > 0) {
        ogg_sync_wrote(&c.sync, bytes);
        // The count of bytes fed to the sync state, which buildSeekIndex restores as the file
        // position.
        m_nReadOffset += static_cast<uint64_t>(bytes);
    }
    return bytes;
}

void ZVideo::queuePage() {
    ZVideoCodecState& c = *m_lpCodec;
    // Each page is offered to both streams; libogg refuses a page of another serial number, so
    // only the taking stream stops needing data.
    if (c.theoraStreamReady && ogg_stream_pagein(&c.theoraStream, &c.page) == 0)
        m_bVideoNeedsData = false;
    if (c.vorbisStreamReady && ogg_stream_pagein(&c.vorbisStream, &c.page) == 0)
        m_bAudioNeedsData = false;
}

bool ZVideo::queuePages() {
    bool queued = false;
    int result;
    while ((result = ogg_sync_pageout(&m_lpCodec->sync, &m_lpCodec->page)) != 0) {
        // A negative result marks skipped bytes while resyncing; the loop keeps pulling pages.
        if (result < 0) continue;
        queuePage();
        queued = true;
    }
    return queued;
}

// Under the lock: the demultiplexer and both decoders start over at offset, with nothing
// buffered.
void ZVideo::restartStreams(int64_t offset) {
    ZVideoCodecState& c = *m_lpCodec;
    if (m_lpData) {
        // A buffer position is capped at the data's size, so a seek past the end reads nothing.
        m_nDataPosition = std::min<uint64_t>(static_cast<uint64_t>(offset), m_nDataSize);
    } else if (m_bFileOpen) {
        m_file.seek(ZResourceWhenceSet, static_cast<int>(offset));
    }
    m_nReadOffset = static_cast<uint64_t>(offset);
    // Resetting drops buffered bytes and partly assembled packets, so nothing from before the jump
    // decodes.
    ogg_sync_reset(&c.sync);
    if (c.theoraStreamReady) ogg_stream_reset(&c.theoraStream);
    if (c.vorbisStreamReady) ogg_stream_reset(&c.vorbisStream);
    if (c.vorbisReady) vorbis_synthesis_restart(&c.vorbisDsp);
    m_bVideoNeedsData = m_bAudioNeedsData = true;
}

// Under the lock: back to the start of the file.
void ZVideo::rewindStreams() {
    ZVideoCodecState& c = *m_lpCodec;
    restartStreams(0);
    if (c.theoraReady) {
        ogg_int64_t granule = 0;
        // The decoder's granule restarts at 0, so frame times count from the start again.
        theora_control(&c.theora, TH_DECCTL_SET_GRANPOS, &granule, sizeof(granule));
    }
    c.granule = 0;
    m_bEndOfData = false;
    m_nSeekTarget = -1;
    m_bEnded = false;
    m_nAudioBytesProduced = 0;
}

// Carries out a rewind or seek that the main thread asked for; true when one was. generation
// becomes the one in force and a part-filled audio packet is emptied.
bool ZVideo::handleRequests(int64_t& generation, int64_t& audioFilled) {
    Lock lock(m_queueLock);
    bool handled = false;
    // A rewind is served before a seek. seekToTime and seekToFrame clear the rewind request, so
    // normally only one is set.
    if (m_bRewindRequested) {
        m_bRewindRequested = false;
        rewindStreams();
        m_nCurrentEpoch = 0;
        handled = true;
    } else if (m_nSeekTarget >= 0) {
        ZVideoCodecState& c = *m_lpCodec;
        restartStreams(m_nSeekTarget);
        // -2 marks a finished seek whose first frame readFrame shows at once, ignoring the clock,
        // before setting -1.
        m_nSeekTarget = -2;
        m_nCurrentEpoch = 0;
        m_bEndOfData = false;
        m_nAudioBytesProduced = 0;
        // Up to the first page start.
        ogg_page page;
        for (;;) {
            // Reads until the first whole page after the seek offset, skipping gaps; it stops
            // early at the end of the data.
            long skipped = ogg_sync_pageseek(&c.sync, &page);
            if (skipped > 0) {
                m_lpCodec->page = page;
                queuePage();
                break;
            }
            if (skipped == 0 && readData() == 0) break;
        }
        handled = true;
    }
    // A jump or a changed generation means the partly filled packet was sound from the old place,
    // so it is dropped.
    if (handled || generation != m_nGeneration) {
        generation = m_nGeneration;
        audioFilled = 0;
        m_nPendingLeadIn = 0;
        m_bTrackOver = false;
    }
    return handled;
}

void ZVideo::writeFrame(int slot) {
    ZVideoCodecState& c = *m_lpCodec;
    yuv_buffer yuv;
    // If the decoder has no picture, the slot keeps whatever it held.
    if (theora_decode_YUVout(&c.theora, &yuv) != 0) return;
    ZVideoPicture picture;
    picture.y = yuv.y;
    picture.u = yuv.u;
    picture.v = yuv.v;
    picture.yWidth = yuv.y_width;
    picture.yHeight = yuv.y_height;
    picture.yStride = yuv.y_stride;
    picture.uvWidth = yuv.uv_width;
    picture.uvHeight = yuv.uv_height;
    picture.uvStride = yuv.uv_stride;
    picture.offsetX = static_cast<long>(c.theoraInfo.offset_x);
    picture.offsetY = static_cast<long>(c.theoraInfo.offset_y);
    picture.width = m_nFrameWidth;
    picture.height = m_nFrameHeight;
    uint32_t* out = m_frames[slot].pixels;
    bool isAlpha;
    {
        Lock lock(m_queueLock);
        isAlpha = m_bIsAlpha && m_lpAlphaTable;
        // The table is copied under the lock and converted from outside it, so setAlphaMapping may
        // rebuild it while a frame converts.
        if (isAlpha) memcpy(m_decoderAlphaTable, m_lpAlphaTable, sizeof(m_decoderAlphaTable));
    }
    bool converted;
    if (isAlpha) {
        converted = m_converter.toAlpha(picture, out, m_nFrameWidth, m_decoderAlphaTable);
    } else {
        // A colour frame with an alpha companion gets alpha 0, so that readFrame's OR with the
        // alpha bits sets it; without a companion the frame is opaque.
        unsigned char alpha = m_lpAlphaVideo ? 0 : 255;
        converted = m_bShaderFormat ? m_converter.toUVYA(picture, out, m_nFrameWidth, alpha)
                                    : m_converter.toRGBA(picture, out, m_nFrameWidth, alpha);
    }
    if (!converted)
        memset(out, 0, static_cast<size_t>(m_nFrameWidth * m_nFrameHeight) * sizeof(uint32_t));
}

bool ZVideo::appendFrame(int slot, double time, uint64_t frame, int64_t generation) {
    Lock lock(m_queueLock);
    // A frame from before the last jump returns its slot unseen.
    if (generation != m_nGeneration) {
        m_freeFrames.push_back(slot);
        return false;
    }
    m_frames[slot].time = time;
    m_frames[slot].epoch = m_nCurrentEpoch;
    m_frames[slot].frame = frame;
    m_readyFrames.push_back(slot);
    return true;
}

void ZVideo::appendAudio(int slot, int64_t bytes, int64_t generation) {
    Lock lock(m_queueLock);
    if (generation != m_nGeneration) {
        m_freeAudio.push_back(slot);
        return;
    }
    ZVideoAudioSlot& audio = m_audio[slot];
    audio.bytes = audio.bytesLeft = bytes;
    // The decoder granule is the sample after this packet. Stereo with 11760 bytes is 2940 sample
    // frames, so granule 44100 gives a first sample of 41160.
    audio.firstSample = m_lpCodec->granule - bytes / (m_nChannels * 2);
    audio.epoch = m_nCurrentEpoch;
    audio.last = false;
    // The silence asked for by a loop restart rides on the first packet after it.
    audio.leadIn = m_nPendingLeadIn;
    m_nPendingLeadIn = 0;
    m_readyAudio.push_back(slot);
    m_nAudioBytesProduced += bytes;
}

// This run of the track has no more sound: a part-filled packet goes out as it is. Without a
// loop nothing follows, so the newest waiting packet is the track's last, on which the sound may
// start alone (none waits when the sound took it already). A looping track's next run follows
// at once, unless the decoder waits for the picture (decodeThreadMain). Whether a packet was
// appended.
bool ZVideo::endTrack(int& slot, int64_t& filled, int64_t generation) {
    bool appended = false;
    if (slot >= 0 && filled > 0) {
        appendAudio(slot, filled, generation);
        slot = -1;
        filled = 0;
        appended = true;
    }
    m_bTrackOver = true;
    if (!m_bLoop) {
        Lock lock(m_queueLock);
        if (!m_readyAudio.empty()) m_audio[m_readyAudio.back()].last = true;
    }
    return appended;
}

void ZVideo::decodeThreadMain(void* user, long) {
    ZVideo* video = static_cast<ZVideo*>(user);
    while (!video->m_bQuit) {
        int frameSlot = -1, audioSlot = -1;
        {
            Lock lock(video->m_queueLock);
            // One free slot of each kind, if there is one, is taken under the lock; decodeFrame
            // gives back any it does not fill.
            if (video->m_lpCodec->theoraReady && !video->m_freeFrames.empty()) {
                frameSlot = video->m_freeFrames.front();
                video->m_freeFrames.pop_front();
            }
            if (video->m_lpCodec->vorbisReady && !video->m_freeAudio.empty()) {
                audioSlot = video->m_freeAudio.front();
                video->m_freeAudio.pop_front();
            }
            // A looping track's run is over and its next one waits until the picture frees a
            // frame slot: the sound may start on what there is.
            if (video->m_bTrackOver && video->m_bLoop && video->m_lpCodec->theoraReady &&
                frameSlot < 0 && !video->m_readyAudio.empty())
                video->m_audio[video->m_readyAudio.back()].last = true;
        }
        bool progressed = false;
        if (frameSlot >= 0 || audioSlot >= 0) progressed = video->decodeFrame(frameSlot, audioSlot);
        // Polls while the queues are full or the data has run out.
        if (!progressed) ZSysThread::sleep(1);
    }
}

bool ZVideo::decodeFrame(int frameSlot, int audioSlot) {
    ZVideoCodecState& c = *m_lpCodec;
    // The first handleRequests call sets this to the generation in force.
    int64_t generation = -1;
    int64_t audioFilled = 0;
    const int64_t audioBytes = m_nAudioPacketSize * 2;
    bool filled = false;
    while (!m_bQuit) {
        handleRequests(generation, audioFilled);

        while (audioSlot >= 0 && c.vorbisReady) {
            float** pcm = nullptr;
            int available = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm);
            if (available > 0) {
                // Sample frames that still fit: a packet of 11760 bytes with 4000 filled, in
                // stereo, fits (11760 - 4000) / 4 = 1940.
                int64_t fit = (audioBytes - audioFilled) / (m_nChannels * 2);
                int used = static_cast<int>(std::min<int64_t>(available, fit));
                int16_t* out = m_audio[audioSlot].samples + audioFilled / 2;
                for (int i = 0; i < used; i++)
                    for (long ch = 0; ch < m_nChannels; ch++) *out++ = toSample(pcm[ch][i]);
                vorbis_synthesis_read(&c.vorbisDsp, used);
                // When the decoder knows its position, the sound's place is that position less the
                // samples still unread; otherwise it counts up by what was read.
                if (c.vorbisDsp.granulepos < 0)
                    c.granule += used;
                else
                    c.granule = c.vorbisDsp.granulepos - (available - used);
                audioFilled += static_cast<int64_t>(used) * m_nChannels * 2;
                if (audioFilled >= audioBytes) {
                    appendAudio(audioSlot, audioFilled, generation);
                    audioSlot = -1;
                    audioFilled = 0;
                    filled = true;
                }
            } else if (ogg_stream_packetout(&c.vorbisStream, &c.packet) > 0) {
                if (vorbis_synthesis(&c.vorbisBlock, &c.packet) == 0)
                    vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
            } else {
                m_bAudioNeedsData = true;
                break;
            }
        }

        while (frameSlot >= 0 && c.theoraReady) {
            if (ogg_stream_packetout(&c.theoraStream, &c.packet) <= 0) {
                m_bVideoNeedsData = true;
                break;
            }
            // Post-processing changes are applied here, between packets, on the decode thread.
            if (m_nPendingPostProcessingChange) {
                int level = static_cast<int>(m_nPostProcessingLevel.load()) +
                            m_nPendingPostProcessingChange;
                theora_control(&c.theora, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
                m_nPostProcessingLevel = level;
                m_nPendingPostProcessingChange = 0;
            }
            // The decoder is given each packet's granule, so its times follow the stream after
            // seeks and rewinds.
            if (c.packet.granulepos >= 0) {
                ogg_int64_t granule = c.packet.granulepos;
                theora_control(&c.theora, TH_DECCTL_SET_GRANPOS, &granule, sizeof(granule));
            }
            // A packet that fails to decode is skipped and the slot waits for the next one.
            if (theora_decode_packetin(&c.theora, &c.packet) != 0) continue;
            double t = theora_granule_time(&c.theora, c.theora.granulepos);
            m_nDecodedFrames++;
            if (t > m_fLargestFrameTime.load()) m_fLargestFrameTime = t;
            // The loop shown first, then its time: readFrame publishes a new loop's time before
            // the loop, so a frame of the new loop is never judged by the old loop's time.
            bool otherLoop = m_nCurrentEpoch != m_nShownEpoch.load();
            // A frame is kept if it is due now or later, or if it belongs to another loop than the
            // one shown; a late frame is dropped and its slot stays for the next packet.
            if (otherLoop || t >= m_fNow.load()) {
                writeFrame(frameSlot);
                uint64_t frame =
                    static_cast<uint64_t>(theora_granule_frame(&c.theora, c.theora.granulepos));
                // The granule's time is the frame's end: it is shown one frame earlier.
                appendFrame(frameSlot, t - 1.0 / m_fFramesPerSecond, frame, generation);
                frameSlot = -1;
                filled = true;
            } else {
                m_nDroppedFrames++;
                // Each dropped frame asks for one level less post-processing.
                if (m_nPostProcessingLevel.load() > 0) m_nPendingPostProcessingChange = -1;
            }
        }

        // Both slots are filled, or were not wanted: this call is done.
        if (frameSlot < 0 && audioSlot < 0) break;
        // Pages already in the sync state first (the header search leaves some there).
        if (queuePages()) continue;
        long read = readData();
        // Nothing left to read and no packet of the sound track left: this run of the track is
        // over.
        if (read == 0 && c.vorbisReady && m_bAudioNeedsData &&
            endTrack(audioSlot, audioFilled, generation))
            filled = true;
        // Both streams are starved and the data is over.
        if (read == 0 && m_bVideoNeedsData && m_bAudioNeedsData) {
            if (m_bLoop) {
                {
                    Lock lock(m_queueLock);
                    // A track shorter than the picture: the next loop's sound waits for the loop
                    // to start (the picture's length is the largest frame time by now).
                    int64_t leadIn = 0;
                    // At 44100 Hz, a 10 s picture with sound ending at granule 396900 (9 s) gives
                    // 44100 sample frames of silence before the next loop's sound.
                    if (c.theoraReady && c.vorbisReady && m_nAudioBytesProduced > 0)
                        leadIn = std::max<int64_t>(
                            0, std::llround(m_fLargestFrameTime.load() * m_nRate) - c.granule);
                    rewindStreams();
                    m_nPendingLeadIn = leadIn;
                    m_bTrackOver = false;
                    // The new epoch lets readFrame see the first frame of the next loop and wrap
                    // the clock.
                    m_nCurrentEpoch++;
                    m_bDecodedThrough = true;
                }
                read = readData();
            }
            // Without a loop, or when a rewound file reads nothing, the data is over for
            // readFrame.
            if (read == 0) m_bEndOfData = true;
        }
        // Once the sound track has run out, the clock stands on its own without corrections.
        if (read == 0 && c.vorbisReady && m_bAudioNeedsData) m_bTimeValid = true;
        if (read == 0) break;
    }

    // A partly filled packet still goes out, and unused slots go back to their free lists.
    if (audioSlot >= 0) {
        if (audioFilled > 0) {
            appendAudio(audioSlot, audioFilled, generation);
            filled = true;
        } else {
            Lock lock(m_queueLock);
            m_freeAudio.push_back(audioSlot);
        }
    }
    if (frameSlot >= 0) {
        Lock lock(m_queueLock);
        m_freeFrames.push_back(frameSlot);
    }
    return filled;
}

// ---- Clock (main thread; the stream thread reads it through the audio callback) ----

int64_t ZVideo::nowMilliseconds() {
    if (m_lpClockSource) return m_lpClockSource(m_lpClockUser);
    return static_cast<int64_t>(ZMiscTools::getMilliseconds());
}

// The length by which a stalled clock skips: only a looping video that has been decoded
// through has one (a stall never sends a video that plays once back in time).
double ZVideo::loopLength() {
    return m_bLoop && m_bDecodedThrough ? m_fLargestFrameTime.load() : 0.0;
}

double ZVideo::internalTime() {
    Lock lock(m_queueLock);
    // The lock is taken again here while getTime and readFrame hold it, so the code needs ZSysLock
    // to be re-entrant.
    return m_clock.read(nowMilliseconds(), loopLength());
}

double ZVideo::getTime() {
    Lock lock(m_queueLock);
    // 0 until valid. After that, the time is the clock plus the sound's correction plus the offset
    // of a picture-only seek.
    if (!m_bTimeValid) return 0;
    return internalTime() + m_fAudioOffset.load() + m_fSeekOffset;
}

void ZVideo::pauseTime() {
    {
        Lock lock(m_queueLock);
        // A second pause does nothing, including to the sound and the alpha video.
        if (m_clock.isPaused()) return;
        m_clock.pause(nowMilliseconds(), loopLength());
    }
    // The sound and the alpha video are paused outside this video's lock.
    if (m_nVorbisHeaders && m_lpSound) m_lpSound->pause(true);
    if (m_lpAlphaVideo) m_lpAlphaVideo->pauseTime();
}

void ZVideo::resumeTime() {
    {
        Lock lock(m_queueLock);
        // resume is false when the clock was not paused, and nothing else changes then.
        if (!m_clock.resume(nowMilliseconds())) return;
        // With both streams the time waits again for a sound correction after a resume.
        m_bTimeValid = !(m_nTheoraHeaders && m_nVorbisHeaders);
    }
    if (m_nVorbisHeaders && m_lpSound) m_lpSound->pause(false);
    if (m_lpAlphaVideo) m_lpAlphaVideo->resumeTime();
}

bool ZVideo::isVideoPaused() {
    Lock lock(m_queueLock);
    return m_clock.isPaused();
}

// ---- Main-thread step ----

void ZVideo::readFrame() {
    if (!m_bOpened) return;
    m_queueLock.acquire();
    bool paused = m_clock.isPaused();
    // A paused video shows nothing, except the first frame of a finished seek, so a seek while
    // paused still shows its new place.
    if (paused && m_nSeekTarget != -2) {
        m_queueLock.release();
        return;
    }
    double now = getTime();
    m_fNow = now;

    // Two packets, or the last of a track that has no second one.
    if (m_nVorbisHeaders && m_lpSound && !m_bSoundStarted && !paused && !m_readyAudio.empty() &&
        (m_readyAudio.size() >= 2 || m_audio[m_readyAudio.front()].last)) {
        m_bSoundStarted = true;
        // The stream's first packets come from getAudioStreamPacket, which takes the lock.
        m_queueLock.release();
        m_lpSound->playStream(true);
        m_queueLock.acquire();
        now = getTime();
        m_fNow = now;
    }

    bool shown = false;
    if (m_nTheoraHeaders && !m_readyFrames.empty()) {
        int slot = m_readyFrames.front();
        // The front frame starts a new loop, so the clock goes back by the picture's length in
        // milliseconds before it is compared.
        if (m_frames[slot].epoch != m_nShownEpoch.load()) {
            m_clock.wrap(static_cast<int64_t>(m_fLargestFrameTime.load() * 1000.0));
            now = getTime();
            m_fNow = now;
            m_nShownEpoch = m_frames[slot].epoch;
        }
        bool atOnce = m_nSeekTarget == -2;
        // A frame that is not due stays at the front for a later step.
        if (now < m_frames[slot].time && !atOnce) {
            m_queueLock.release();
            if (!m_bEnded) ZSysThread::sleep(1);
            return;
        }
        m_readyFrames.pop_front();
        uint64_t frame = m_frames[slot].frame;
        m_queueLock.release();

        if (m_lpAlphaVideo) {
            int alphaSlot = -1;
            if (m_lpAlphaVideo->takeDueFrame(now, atOnce, alphaSlot)) {
                const uint32_t* alpha = m_lpAlphaVideo->m_frames[alphaSlot].pixels;
                const uint32_t* colour = m_frames[slot].pixels;
                size_t count = static_cast<size_t>(m_nFrameWidth * m_nFrameHeight);
                // The colour frame's alpha is 0, so the OR gives the alpha video's bits.
                for (size_t i = 0; i < count; i++) m_lpShownPixels[i] = colour[i] | alpha[i];
                m_lpAlphaVideo->m_queueLock.acquire();
                m_lpAlphaVideo->m_freeFrames.push_back(alphaSlot);
                m_lpAlphaVideo->m_queueLock.release();
                shown = true;
            } else if (m_lpAlphaVideo->m_bEndOfData.load()) {
                // An alpha video shorter than its picture leaves the rest opaque.
                const uint32_t* colour = m_frames[slot].pixels;
                size_t count = static_cast<size_t>(m_nFrameWidth * m_nFrameHeight);
                for (size_t i = 0; i < count; i++) m_lpShownPixels[i] = colour[i] | 0xFF000000u;
                shown = true;
            }
            if (!shown) {
                // The alpha of this frame is not decoded yet: the frame waits for it.
                m_queueLock.acquire();
                // Back at the front, it is tried again on the next step.
                m_readyFrames.push_front(slot);
                m_queueLock.release();
                if (!m_bEnded) ZSysThread::sleep(1);
                return;
            }
        } else {
            memcpy(m_lpShownPixels, m_frames[slot].pixels,
                   static_cast<size_t>(m_nFrameWidth * m_nFrameHeight) * sizeof(uint32_t));
            shown = true;
        }
        m_nCurrentFrame = frame;
        m_bFrameShown = true;
        // The graphic is rebuilt from the shown pixels, with alpha used only when an alpha video
        // supplies it.
        if (m_lpGraphic)
            m_lpGraphic->makePictureFromArray(m_lpShownPixels, m_nFrameWidth, m_nFrameHeight, true,
                                              m_lpAlphaVideo != nullptr, false, nullptr);
        m_queueLock.acquire();
        m_freeFrames.push_back(slot);
        // The seek's first frame is shown, and frames follow the clock again.
        if (m_nSeekTarget == -2) m_nSeekTarget = -1;
    } else if (m_nTheoraHeaders) {
        // No frame is waiting and the data is over, so the picture has ended.
        if (m_bEndOfData) m_bEnded = true;
    } else if (m_bEndOfData && m_readyAudio.empty()) {
        // A sound-only video ends when the data is over and every packet has been handed to the
        // stream.
        m_bEnded = true;
    }
    m_queueLock.release();
    if (m_nTheoraHeaders && !shown && !m_bEnded) ZSysThread::sleep(1);
}

// The alpha video's side of readFrame: under its own lock, its front frame when that is due
// by the main video's clock (or at once after a seek). Its decoder drops late frames by that
// clock too.
bool ZVideo::takeDueFrame(double now, bool atOnce, int& slot) {
    Lock lock(m_queueLock);
    m_fNow = now;
    if (m_readyFrames.empty()) return false;
    int front = m_readyFrames.front();
    // The alpha video takes the loop of its front frame as shown, so that its decoder's loop test
    // follows the main video.
    if (m_frames[front].epoch != m_nShownEpoch.load()) m_nShownEpoch = m_frames[front].epoch;
    if (now < m_frames[front].time && !atOnce && m_nSeekTarget != -2) return false;
    m_readyFrames.pop_front();
    m_nCurrentFrame = m_frames[front].frame;
    if (m_nSeekTarget == -2) m_nSeekTarget = -1;
    slot = front;
    return true;
}

// ---- Sound track (stream thread) ----

unsigned long ZVideo::getAudioStreamPacket(void* user, unsigned char* buffer, unsigned long bytes) {
    ZVideo* video = static_cast<ZVideo*>(user);
    if (!video || !buffer) return 0;
    Lock lock(video->m_queueLock);
    // Bytes per sample frame: 4 in stereo.
    const int64_t frameBytes = video->m_nChannels * 2;
    unsigned long written = 0;
    bool first = true, timed = false;
    double audioTime = 0;
    while (written < bytes && !video->m_readyAudio.empty()) {
        int slot = video->m_readyAudio.front();
        ZVideoAudioSlot& audio = video->m_audio[slot];
        // Silence played while the queue was dry counts toward the silence a loop waits with.
        int64_t played = std::min(audio.leadIn, video->m_nDryFrames);
        audio.leadIn -= played;
        video->m_nDryFrames -= played;
        // Only the first packet read, and only if it belongs to the loop shown, corrects the
        // clock; a next loop's sound waits for the wrap.
        if (first && audio.epoch == video->m_nShownEpoch.load()) {
            // What is heard lags what is read by the packet queued ahead, once there is one: the
            // first read of a stream is heard at once (a one-packet track has no second read to
            // set the clock right).
            int64_t ahead = std::min(video->m_nBytesHanded, video->m_nAudioPacketSize * 2);
            // Stereo at 44100 Hz, 1000 bytes into a packet starting at sample 41160, with 11760
            // bytes handed ahead: (250 + 41160 - 2940) / 44100 is about 0.872 s.
            audioTime = static_cast<double>((audio.bytes - audio.bytesLeft) / frameBytes +
                                            audio.firstSample - audio.leadIn - ahead / frameBytes) /
                        static_cast<double>(video->m_nRate);
            timed = true;
        }
        first = false;
        unsigned long wanted = bytes - written;
        if (audio.leadIn > 0) {
            unsigned long take = static_cast<unsigned long>(
                std::min<int64_t>(audio.leadIn, static_cast<int64_t>(wanted) / frameBytes) *
                frameBytes);
            // A request shorter than one sample frame cannot take silence, so the loop stops.
            if (take == 0) break;
            memset(buffer + written, 0, take);
            audio.leadIn -= static_cast<int64_t>(take) / frameBytes;
            written += take;
            continue;
        }
        unsigned long left = static_cast<unsigned long>(audio.bytesLeft);
        unsigned long take = std::min(left, wanted);
        const unsigned char* from =
            reinterpret_cast<const unsigned char*>(audio.samples) + (audio.bytes - audio.bytesLeft);
        memcpy(buffer + written, from, take);
        audio.bytesLeft -= static_cast<int64_t>(take);
        written += take;
        // A dry spell before sound stays a delay: it counts toward no later lead-in.
        video->m_nDryFrames = 0;
        // An emptied packet's slot goes back for the decoder.
        if (audio.bytesLeft <= 0) {
            video->m_readyAudio.pop_front();
            video->m_freeAudio.push_back(slot);
        }
    }
    if (written == 0) {
        // A dry queue plays silence: the stream keeps going.
        memset(buffer, 0, bytes);
        written = bytes;
        video->m_nDryFrames += static_cast<int64_t>(bytes) / frameBytes;
    }
    video->m_nBytesHanded += static_cast<int64_t>(written);
    if (timed) {
        // The correction makes getTime return the heard time.
        video->m_fAudioOffset = audioTime - video->internalTime();
        video->m_bTimeValid = true;
    }
    return written;
}

void ZVideo::startAudioStream(void* user) {
    ZVideo* video = static_cast<ZVideo*>(user);
    if (!video) return;
    Lock lock(video->m_queueLock);
    // A stream start counts its reads and dry frames from zero.
    video->m_nBytesHanded = 0;
    video->m_nDryFrames = 0;
}

// ---- Rewind and seeks (main thread; the decode thread carries them out) ----

// Under the lock: what a rewind or seek resets on this side, with the clock started over (a
// paused video stays paused at the new place).
void ZVideo::resetAfterJump() {
    // A new generation makes the decode thread drop anything it made before the jump.
    m_nGeneration++;
    while (!m_readyFrames.empty()) {
        m_freeFrames.push_back(m_readyFrames.front());
        m_readyFrames.pop_front();
    }
    while (!m_readyAudio.empty()) {
        m_freeAudio.push_back(m_readyAudio.front());
        m_readyAudio.pop_front();
    }
    bool paused = m_clock.isPaused();
    m_clock.reset();
    // The clock starts again at 0, paused at once if it was paused.
    if (paused) m_clock.pause(nowMilliseconds(), loopLength());
    m_nShownEpoch = 0;
    m_bEnded = false;
    m_bEndOfData = false;
    m_bTimeValid = !(m_nTheoraHeaders && m_nVorbisHeaders);
    m_fAudioOffset = 0;
    m_bSoundStarted = false;
}

void ZVideo::rewind() {
    // The alpha video rewinds first, even when this video is not open.
    if (m_lpAlphaVideo) m_lpAlphaVideo->rewind();
    if (!m_bOpened) return;
    Lock lock(m_queueLock);
    resetAfterJump();
    m_bRewindRequested = true;
    m_nSeekTarget = -1;
    m_fSeekOffset = 0;
    m_nCurrentFrame = 0;
    m_nDecodedFrames = m_nDroppedFrames = 0;
    // An alpha video takes its own time as the threshold for late frames; a main video starts at
    // 0.
    m_fNow = m_bIsAlpha ? getTime() : 0;
}

void ZVideo::seekToTime(double seconds) {
    if (m_lpAlphaVideo) m_lpAlphaVideo->seekToTime(seconds);
    if (!m_bOpened) return;
    // The first key frame at or after the time: with key frames at 0, 4 and 8 s, asking for 5
    // lands at 8. A time past the last key frame does nothing.
    auto entry = m_timeIndex.lower_bound(seconds);
    if (entry == m_timeIndex.end()) return;
    Lock lock(m_queueLock);
    resetAfterJump();
    m_bRewindRequested = false;
    // Without sound the clock restarts at 0, so the key frame's time is added; with sound, the
    // callback corrects the time instead.
    if (!m_nVorbisHeaders) m_fSeekOffset = entry->first;
    m_nSeekTarget = static_cast<int64_t>(entry->second);
    m_fNow = m_fSeekOffset;
}

void ZVideo::seekToFrame(unsigned long frame) {
    if (m_lpAlphaVideo) m_lpAlphaVideo->seekToFrame(frame);
    if (!m_bOpened) return;
    // The first key frame at or after the frame number, then the first time entry at or past its
    // page's offset gives the seek's time; if no time entry qualifies, the next key frame is
    // tried.
    for (auto entry = m_frameIndex.lower_bound(frame); entry != m_frameIndex.end(); ++entry) {
        for (const auto& timed : m_timeIndex) {
            if (timed.second < entry->second) continue;
            Lock lock(m_queueLock);
            resetAfterJump();
            m_bRewindRequested = false;
            if (!m_nVorbisHeaders) m_fSeekOffset = timed.first;
            m_nSeekTarget = static_cast<int64_t>(entry->second);
            m_fNow = m_fSeekOffset;
            return;
        }
    }
}

// ---- Factory ----

ZVideoBase* newZVideo() {
    // The factory ZCore calls once registered.
    return new ZVideo();
}

void ZVideo_register() {
    ZCore::registerNewZVideo(newZVideo);
}
