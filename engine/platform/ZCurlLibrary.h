#pragma once

#include <curl/curl.h>

// The system's libcurl, loaded on the first request instead of at start: linked in, it and the
// thirty libraries under it (TLS, Kerberos, LDAP...) are loaded and initialised by every start,
// whether the game asks for the network or not.
class ZCurlLibrary {
public:
    // The library, loaded and globally initialised once; null when it cannot be (logged once).
    static const ZCurlLibrary* get();

    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    void (*easyCleanup)(CURL*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);

private:
    bool load();
};
