/*
 * Loads libcurl at run time with dlopen and fills the easy-interface function pointers. get runs
 * load once under std::call_once, so concurrent first callers wait on the same attempt and every
 * later call gets its result. Any failing step logs one line and makes get return null for good.
 */
#include "ZCurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "ZCore.h"

namespace {

const char kLibraryName[] = "libcurl.so.4";

// Looks a symbol up by name into the given pointer; true when found.
template <class Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const ZCurlLibrary* ZCurlLibrary::get() {
    static ZCurlLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    // A failed load is not tried again: loaded stays false for the life of the process.
    std::call_once(once, [] { loaded = library.load(); });
    return loaded ? &library : nullptr;
}

bool ZCurlLibrary::load() {
    // Local: its symbols stay out of the lookups of every library loaded after it.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        ZCore::logMessage("System: %s cannot be loaded (%s), no network requests, ERROR",
                          kLibraryName, reason ? reason : "unknown reason");
        return false;
    }
    CURLcode (*globalInit)(long) = nullptr;
    // Stops at the first missing name; pointers found before it keep their values, but the object
    // is never handed out.
    if (!find(library, "curl_global_init", globalInit) ||
        !find(library, "curl_easy_init", easyInit) ||
        !find(library, "curl_easy_setopt", easySetopt) ||
        !find(library, "curl_easy_perform", easyPerform) ||
        !find(library, "curl_easy_getinfo", easyGetinfo) ||
        !find(library, "curl_easy_cleanup", easyCleanup) ||
        !find(library, "curl_slist_append", slistAppend) ||
        !find(library, "curl_slist_free_all", slistFreeAll)) {
        ZCore::logMessage("System: %s lacks a function it should have, no network requests, ERROR",
                          kLibraryName);
        dlclose(library);
        return false;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        ZCore::logMessage("System: %s could not be initialised, no network requests, ERROR",
                          kLibraryName);
        return false;
    }
    // Kept loaded for the life of the process: transfers may run until its end.
    return true;
}
