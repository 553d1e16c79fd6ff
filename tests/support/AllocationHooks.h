#pragma once

#include <cstddef>

// Sanitizer builds report every allocation to installed hooks; other builds lack the symbol, so
// a test checks it for null and skips. Hooks cannot be removed again: install them in a death
// test's child.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*,
                                                                              size_t),
                                                         void (*onFree)(const volatile void*))
    __attribute__((weak));
