#pragma once

#include <cstdint>

#include "ZSoundGrowableArray.h"
#include "ZSoundMemorySource.h"
#include "ZSoundRefusal.h"

struct OggVorbis_File;

// Ogg Vorbis held in memory, decoded by vorbisfile into 16-bit signed little-endian PCM: what the
// sample and stream paths of ZSound share.
//
// A file may chain several Vorbis streams one after the other (files joined end to end, or
// written so by a streaming encoder), each with its own channels and rate. All of it plays in the
// first stream's layout: a stream of the other channel count is converted (mono doubled to
// stereo, stereo averaged to mono); a stream of another rate, or of more than two channels,
// refuses the whole file.
//
// The pages are read first, for what each stream is and holds. A file of one stream is then
// opened as seekable; a chain is read from start to end and rewound by opening it again, for
// vorbisfile's search of a seekable chain loses its first stream and keeps memory on many of its
// failures.
class ZOggDecoder {
public:
    ZOggDecoder();
    ~ZOggDecoder();
    ZOggDecoder(const ZOggDecoder&) = delete;
    ZOggDecoder& operator=(const ZOggDecoder&) = delete;

    // Opens the data of memory, which the caller keeps alive and in place until close. False,
    // with the reason in refusal when one is given, for data that cannot be played.
    bool open(ZSoundMemorySource* memory, ZSoundRefusal* refusal);
    void close();
    bool isOpen() const { return m_bOpen; }
    // The layout everything is decoded in: the first stream's.
    long getChannels() const { return m_nChannels; }
    long getRate() const { return m_nRate; }

    // Fills out with up to room bytes of whole frames. The bytes written; 0 at the end of the
    // data; negative (a vorbisfile error) for damaged data, or a room below one frame.
    long read(unsigned char* out, long room);
    // Appends all that is left to pcm, decoding at most chunkSize bytes at a time; room is made
    // first for as much as the data says it holds, within reason for a file of fileSize bytes (a
    // damaged file may lie). A piece that finds no memory is decoded and dropped. False, with the
    // reason, on damaged data.
    bool readAll(ZSoundGrowableArray& pcm, int64_t chunkSize, uint64_t fileSize,
                 ZSoundRefusal* refusal);
    // Back to the first sample of the first stream.
    bool rewind();

private:
    bool openFile();
    long readStream(unsigned char* into, long room, long& channels);

    // PCM of a stream of the other channel count is read into the carry, converted there and
    // handed out from it: vorbisfile may cross into another stream within one read, so what one
    // read brings cannot be known before it is made.
    static constexpr long kCarryRead = 4096;

    OggVorbis_File* m_lpFile = nullptr;
    bool m_bOpen = false;
    bool m_bChained = false;
    ZSoundMemorySource* m_lpMemory = nullptr;
    const unsigned char* m_lpData = nullptr;
    uint64_t m_nSize = 0;
    long m_nChannels = 0;
    long m_nRate = 0;
    // The stream of a chain that the last read came from.
    long m_nStream = 0;
    unsigned char* m_lpCarry = nullptr;
    long m_nCarryStart = 0;
    long m_nCarryEnd = 0;
};
