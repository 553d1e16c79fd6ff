/*
 * Bounded copy and append that always write a terminator, cutting any text that does not fit.
 */
#include "ZBoundedText.h"

#include <cstring>

void ZBoundedText::copy(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    if (!text) text = "";
    size_t length = strnlen(text, size - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void ZBoundedText::append(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    size_t used = strnlen(buffer, size);
    // A buffer already full, or unterminated within size, is left unchanged.
    if (used + 1 >= size) return;
    copy(buffer + used, size - used, text);
}
