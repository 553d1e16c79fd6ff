/*
 * Shares bitmap fonts (ZText faces) by a key made from the table name, counting references. A load
 * under the list's lock either raises the count of the cached face or builds, loads and adds a new
 * one with count 1. Lookups, unloads and enumeration go through getObjectByName, unloadObject and
 * forEachEntry.
 */
#include "ZManagedBitmapFontList.h"

#include <cstring>

#include "ZCore.h"

ZManagedBitmapFontList::ZManagedBitmapFontList() {}

ZManagedBitmapFontList::~ZManagedBitmapFontList() {}

ZText* ZManagedBitmapFontList::loadFont(const char* tableName, const char* pictureName,
                                        long compatibilityLevel, ZManagedBitmapFontFactory factory,
                                        bool trueColor, bool mipmaps) {
    char key[kNameSize];
    char tablePath[kNameSize];
    char picturePath[kNameSize];
    // Key and paths are made before the lock is taken; a name that fails either gives null and
    // adds nothing.
    if (!makeLoadKey(tableName, key) || !composeFilePath(tableName, tablePath)) return nullptr;
    if (pictureName && !composeFilePath(pictureName, picturePath)) return nullptr;
    LockScope lock(m_lock);
    // A cached face is returned as it is: this call's factory, compatibility level, colour and
    // mipmap flags are not applied to it.
    if (ZManagedBitmapFont* entry = findKey(key)) {
        entry->count++;
        return entry->object;
    }
    // Without a factory a plain ZText is made; a factory that gives null fails the load.
    ZText* face = factory ? factory() : new ZText();
    if (!face) {
        ZCore::logMessage("Resource: no face made for the font %s, ERROR", tablePath);
        return nullptr;
    }
    if (!face->loadFontTableAndBitmap(tablePath, pictureName ? picturePath : nullptr, trueColor,
                                      mipmaps)) {
        delete face;
        return nullptr;
    }
    if (compatibilityLevel != 0) face->setCompatibilityLevel(compatibilityLevel);
    ZManagedBitmapFont* entry = new ZManagedBitmapFont();
    entry->name = key;
    entry->count = 1;
    entry->object = face;
    addEntry(entry);
    return face;
}

ZText* ZManagedBitmapFontList::getFontByName(const char* tableName) {
    return getObjectByName(tableName);
}

void ZManagedBitmapFontList::unloadFontByRef(ZText* face) {
    unloadObject(face);
}

void ZManagedBitmapFontList::unloadFontByName(const char* tableName) {
    unloadName(tableName);
}

void ZManagedBitmapFontList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedBitmapFont* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}
