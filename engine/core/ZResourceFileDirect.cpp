/*
 * Passes the file interface through to one stdio stream. seek, tell, read and write map onto
 * fseek, ftell, fread and fwrite. read and write count a short transfer as a failure by comparing
 * the bytes moved with the count asked for. With a null stream every call fails or moves nothing.
 */
#include "ZResourceFileDirect.h"

#include <climits>

ZResourceFileDirect::~ZResourceFileDirect() {
    if (m_stream) fclose(m_stream);
}

long ZResourceFileDirect::seek(ZResourceWhence whence, int offset) {
    if (!m_stream) return ZResourceErrorShort;
    // The whence value goes to fseek unchanged, so its enumerators must equal SEEK_SET, SEEK_CUR
    // and SEEK_END.
    return fseek(m_stream, offset, static_cast<int>(whence)) == 0 ? ZResourceOk
                                                                  : ZResourceErrorShort;
}

long ZResourceFileDirect::tell(int& position) {
    if (!m_stream) return ZResourceErrorShort;
    long at = ftell(m_stream);
    // A position past what an int holds cannot be answered truthfully.
    if (at < 0 || at > INT_MAX) return ZResourceErrorShort;
    position = static_cast<int>(at);
    return ZResourceOk;
}

long ZResourceFileDirect::read(void* buffer, unsigned long count) {
    if (!m_stream) return ZResourceErrorShort;
    // A zero count succeeds without touching the stream, although readAndCount would report 0
    // bytes.
    if (count == 0) return ZResourceOk;
    return readAndCount(buffer, count) == count ? ZResourceOk : ZResourceErrorShort;
}

long ZResourceFileDirect::write(const void* buffer, unsigned long count) {
    if (!m_stream) return ZResourceErrorShort;
    if (count == 0) return ZResourceOk;
    return writeAndCount(buffer, count) == count ? ZResourceOk : ZResourceErrorShort;
}

unsigned long ZResourceFileDirect::readAndCount(void* buffer, unsigned long count) {
    if (!m_stream || count == 0) return 0;
    return fread(buffer, 1, count, m_stream);
}

unsigned long ZResourceFileDirect::writeAndCount(const void* buffer, unsigned long count) {
    if (!m_stream || count == 0) return 0;
    return fwrite(buffer, 1, count, m_stream);
}
