#pragma once

#include <cstdarg>

// Why a decoder refused a sound file, kept for the one log line that names the file (the
// decoders see only bytes). The first reason given wins: it is the closest to the fault.
class ZSoundRefusal {
public:
    // printf-style, ignored once a reason is set. Always false, so that a decoder can
    // "return refusal.set(...)".
    bool set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same on a refusal that may be null: callers of a decoder need not want a reason.
    static bool refuse(ZSoundRefusal* refusal, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    void clear() { m_szText[0] = 0; }
    bool isSet() const { return m_szText[0] != 0; }
    // "" when no reason was given.
    const char* text() const { return m_szText; }

private:
    bool setList(const char* format, va_list arguments);

    char m_szText[200] = {0};
};
