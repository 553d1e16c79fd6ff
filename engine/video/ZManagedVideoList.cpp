/*
 * Opens videos by name and shares each one among its users under a load key, with a reference
 * count kept in the ZManagedList base. A load either counts up a cached entry or, under the same
 * lock, builds an optional sound, an optional alpha companion for Ogg names and the video itself.
 * The entry then owns all three. Lookups, unloads and iteration go through the base, which calls
 * destroyEntry to free one entry.
 */
#include "ZManagedVideoList.h"

#include <cstring>

#include "ZCore.h"

namespace {

// The video a factory made, or null (deleting anything else it made).
template <class Made, class Base>
Made* madeAs(Base* made) {
    // The factory may make an object of another type: the cast gives null then, and the object is
    // deleted so that it does not leak (deleting null does nothing).
    Made* object = dynamic_cast<Made*>(made);
    if (!object) delete made;
    return object;
}

}  // namespace

ZManagedVideoList::ZManagedVideoList() {}

ZManagedVideoList::~ZManagedVideoList() {}

ZVideo* ZManagedVideoList::loadVideoInternal(const char* name, bool loop, bool withSound,
                                             bool buildSeekIndex, const char* alphaName,
                                             long format) {
    char key[kNameSize];
    char path[kNameSize];
    // Both the key and the path must fit their buffers; either failing returns null before the
    // lock is taken.
    if (!makeLoadKey(name, key) || !composeFilePath(name, path)) return nullptr;

    // The lookup and the new entry happen under one lock, so two loads of one key cannot both open
    // a video.
    LockScope lock(m_lock);
    // A hit only counts up: this call's loop, sound, seek-index and format arguments are ignored
    // for a video that is already cached.
    if (ZManagedVideo* entry = findKey(key)) {
        entry->count++;
        return entry->object;
    }
    // With withSound, a factory object that is not a ZSound leaves the video without sound, not
    // failing.
    ZSound* sound = withSound ? madeAs<ZSound>(ZCore::createZSound()) : nullptr;

    ZVideo* alpha = nullptr;
    const char* dot = strrchr(key, '.');
    // The extension test is case-sensitive on the key, so only ".ogv" or ".ogg" exactly looks for
    // an alpha video.
    if (dot && (strcmp(dot, ".ogv") == 0 || strcmp(dot, ".ogg") == 0)) {
        char alphaPath[kNameSize];
        bool havePath = false;
        if (alphaName) {
            havePath = composeFilePath(alphaName, alphaPath);
        } else {
            // The path ends in the key's extension, in the name's case.
            size_t stem = strlen(path) - 4;
            // Six suffix characters plus the terminator must fit: stem + 7 <= kNameSize.
            if (stem + 6 < static_cast<size_t>(kNameSize)) {
                memcpy(alphaPath, path, stem);
                strcpy(alphaPath + stem, strcmp(dot, ".ogv") == 0 ? "_a.ogv" : "_a.ogg");
                havePath = true;
            }
        }
        if (havePath) {
            alpha = madeAs<ZVideo>(ZCore::createZVideo());
            // An alpha video that fails to open is deleted and the main video plays without one.
            if (alpha && !alpha->openVideo(alphaPath, true, nullptr, nullptr, loop, buildSeekIndex,
                                           format)) {
                delete alpha;
                alpha = nullptr;
            }
        }
    }

    // On factory failure no entry exists yet, so this call frees the alpha video and the sound.
    ZVideo* video = madeAs<ZVideo>(ZCore::createZVideo());
    if (!video) {
        delete alpha;
        delete sound;
        return nullptr;
    }
    // The alpha video and sound are handed to the video; if it fails to open, they are freed here
    // with it.
    if (!video->openVideo(path, true, alpha, sound, loop, buildSeekIndex, format)) {
        delete video;
        delete alpha;
        delete sound;
        return nullptr;
    }
    // Cached videos start paused: the user resumes them.
    video->pauseTime();
    // From here the entry owns the video, the alpha video and the sound, and destroyEntry frees
    // them.
    ZManagedVideo* entry = new ZManagedVideo();
    entry->name = key;
    entry->count = 1;
    entry->object = video;
    entry->alpha = alpha;
    entry->sound = sound;
    addEntry(entry);
    return video;
}

ZVideo* ZManagedVideoList::getVideoByName(const char* name) {
    return getObjectByName(name);
}

void ZManagedVideoList::unloadVideoByRef(ZVideo* video) {
    unloadObject(video);
}

void ZManagedVideoList::unloadVideoByName(const char* name) {
    unloadName(name);
}

void ZManagedVideoList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedVideo* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}

void ZManagedVideoList::destroyEntry(ZManagedVideo* entry) {
    // The video first: closing it stops its sound and its decode thread.
    delete entry->object;
    entry->object = nullptr;
    delete entry->alpha;
    entry->alpha = nullptr;
    delete entry->sound;
    entry->sound = nullptr;
    delete entry;
}
