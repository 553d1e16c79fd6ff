/*
 * Formats refusal reasons into the fixed text buffer; set and refuse both pass their arguments to
 * setList, which writes only while no reason is set.
 */
#include "ZSoundRefusal.h"

#include <cstdio>

bool ZSoundRefusal::setList(const char* format, va_list arguments) {
    // vsnprintf truncates a long reason to fit the buffer and always terminates it.
    if (!isSet() && format) vsnprintf(m_szText, sizeof(m_szText), format, arguments);
    return false;
}

bool ZSoundRefusal::set(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    setList(format, arguments);
    va_end(arguments);
    return false;
}

bool ZSoundRefusal::refuse(ZSoundRefusal* refusal, const char* format, ...) {
    if (!refusal) return false;
    va_list arguments;
    va_start(arguments, format);
    refusal->setList(format, arguments);
    va_end(arguments);
    return false;
}
