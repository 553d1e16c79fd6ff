/*
 * Caches outline fonts (ZTrueText faces), one entry per key made from the file name together with
 * pixel height and the caller's extra key. One file at two heights is therefore two faces with
 * separate counts. Loads and lookups match all three under the list's lock. Unloading by name
 * drops one reference under the lock and releases a dropped entry after it.
 */
#include "ZManagedFontList.h"

#include <cstring>

ZManagedFontList::ZManagedFontList() {}

ZManagedFontList::~ZManagedFontList() {}

// An entry matches only when, besides the key, its pixel height and extra key are equal too.
ZManagedFont* ZManagedFontList::find(const char* key, long pixelHeight, long extraKey) const {
    return findKey(key, [pixelHeight, extraKey](const ZManagedFont* entry) {
        return entry->pixelHeight == pixelHeight && entry->extraKey == extraKey;
    });
}

ZTrueText* ZManagedFontList::loadFont(const char* name, long pixelHeight, bool deferredRendering,
                                      long extraKey, bool kerningPairs, long compatibilityLevel,
                                      bool trueColor, bool mipmaps) {
    char key[kNameSize];
    char path[kNameSize];
    if (!makeLoadKey(name, key) || !composeFilePath(name, path)) return nullptr;
    LockScope lock(m_lock);
    // A hit adds a reference and ignores this call's other settings, deferred rendering and
    // kerning pairs included.
    if (ZManagedFont* entry = find(key, pixelHeight, extraKey)) {
        entry->count++;
        return entry->object;
    }
    ZTrueText* face = new ZTrueText();
    // The face has logged the file and why it was refused.
    if (!face->loadFontFile(path, kerningPairs, trueColor, mipmaps)) {
        delete face;
        return nullptr;
    }
    if (compatibilityLevel != 0) face->setCompatibilityLevel(compatibilityLevel);
    if (deferredRendering) face->setDeferredRendering(true);
    // The size is set last, after the deferred flag, since setting it renders the pages unless
    // rendering is deferred.
    face->setHeightPix(pixelHeight);
    ZManagedFont* entry = new ZManagedFont();
    entry->name = key;
    entry->count = 1;
    entry->object = face;
    entry->pixelHeight = pixelHeight;
    entry->extraKey = extraKey;
    addEntry(entry);
    return face;
}

ZTrueText* ZManagedFontList::getFontByName(const char* name, long pixelHeight, long extraKey) {
    char key[kNameSize];
    if (!makeKey(name, key)) return nullptr;
    LockScope lock(m_lock);
    ZManagedFont* entry = find(key, pixelHeight, extraKey);
    return entry ? entry->object : nullptr;
}

void ZManagedFontList::unloadFontByRef(ZTrueText* face) {
    unloadObject(face);
}

void ZManagedFontList::unloadFontByName(const char* name, long pixelHeight, long extraKey) {
    char key[kNameSize];
    if (!makeKey(name, key)) return;
    m_lock.acquire();
    ZManagedFont* entry = find(key, pixelHeight, extraKey);
    // The entry that dropReference hands back, if any, is released only after the lock has been
    // let go.
    ZManagedFont* gone = entry ? dropReference(entry) : nullptr;
    m_lock.release();
    if (gone) releaseEntry(gone);
}

void ZManagedFontList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedFont* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object,
                 static_cast<long>(entry->pixelHeight));
    });
}
