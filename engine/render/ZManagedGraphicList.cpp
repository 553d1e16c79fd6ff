/*
 * A name-keyed cache of graphics. loadGraphic decodes a new name with the lock released and then
 * adds it or counts one more reference, while a reload swaps the new picture into the graphic
 * already handed out. Uploading is a second phase: uploadGraphic writes a graphic's pixels on its
 * own, or places it in the open general atlas, whose tree-packed pages become textures at
 * endAtlas; uploadGraphicSequence shelf-packs numbered frames onto fixed pages and hands them to
 * the registered ZImageFrames. Hit masks keep one bit per pixel that reaches the alpha threshold.
 * m_lock guards the entries, m_atlasPages and m_atlasOpen, and pages that empty out are destroyed
 * after it is released.
 */
#include "ZManagedGraphicList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ZCore.h"
#include "ZImage.h"
#include "ZImageFrames.h"

namespace {

// ASCII digits only, because sequence numbers are counted from '0' to '9'.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The pair fallback stands in for the formats that carry their own alpha.
bool hasPairExtension(const char* key) {
    // The last dot decides and the test is case-sensitive, so "tree.png" takes the pair fallback
    // and "tree.PNG" does not.
    const char* dot = strrchr(key, '.');
    return dot &&
           (strcmp(dot, ".png") == 0 || strcmp(dot, ".tga") == 0 || strcmp(dot, ".bmp") == 0);
}

// path with everything from its last '.' replaced by replacement; false when path has no '.'
// or the result does not fit.
bool replaceExtension(const char* path, const char* replacement, char* out, size_t size) {
    // Example: "gfx/tree.png" with "_a.png" keeps the stem "gfx/tree" (8 characters) and gives
    // "gfx/tree_a.png".
    const char* dot = strrchr(path, '.');
    if (!dot) return false;
    size_t stem = static_cast<size_t>(dot - path);
    size_t extra = strlen(replacement);
    // The terminator needs one more byte: with a size of 256, a stem of 250 plus a 6-character
    // replacement is refused.
    if (stem + extra >= size) {
        ZCore::logMessage("Resource: path longer than %zu characters, not loaded: %.*s%s, ERROR",
                          size - 1, static_cast<int>(stem), path, replacement);
        return false;
    }
    memcpy(out, path, stem);
    // extra + 1 bytes so that the replacement's terminator is copied too.
    memcpy(out + stem, replacement, extra + 1);
    return true;
}

// Inserts c at index of the name (a buffer of kNameSize), moving position along.
bool insertCharacter(char* name, long index, char c, long& position, long size) {
    // The index may be at most size - 2, so that both the new character and a terminator fit.
    if (index > size - 2) return false;
    long length = static_cast<long>(strlen(name));
    // The name would lose its last character: no cut names.
    if (length + 1 > size - 1) return false;
    // Moves the tail one place right, terminator included, before c goes in. Example: "f0.png"
    // with '1' at 1 becomes "f10.png".
    memmove(name + index + 1, name + index, static_cast<size_t>(length - index + 1));
    name[index] = c;
    // The digit that position pointed at has moved one place right, so position follows it.
    position++;
    return true;
}

}  // namespace

ZManagedGraphicList::ZManagedGraphicList() {}

ZManagedGraphicList::~ZManagedGraphicList() {}

// ---- Loading ----

ZGraphic* ZManagedGraphicList::loadGraphic(const char* name, bool highQuality, bool alpha,
                                           bool splice, long threshold, bool reload,
                                           const char* alphaSuffix, bool,
                                           const char* colorExtension, bool mipmaps) {
    // The file path is later composed from name as written, and the key is only used to find
    // entries.
    char key[kNameSize];
    if (!makeLoadKey(name, key)) return nullptr;
    m_lock.acquire();
    ZManagedGraphic* old = findKey(key);
    // A plain repeat load only counts a reference, and this call's flags and threshold are
    // ignored: the graphic keeps the ones it was decoded with.
    if (old && !reload) {
        old->count++;
        ZGraphic* graphic = old->object;
        m_lock.release();
        return graphic;
    }
    if (!old) {
        // A new picture is decoded outside the lock, so that loader threads decode side by side
        // and the main thread's lookups do not wait on them.
        m_lock.release();
        ZManagedGraphic* entry = decode(name, key, highQuality, alpha, splice, threshold,
                                        alphaSuffix, colorExtension, mipmaps);
        m_lock.acquire();
        // Another thread may have loaded the same name meanwhile: its graphic is the one.
        if (ZManagedGraphic* first = findKey(key)) {
            first->count++;
            ZGraphic* graphic = first->object;
            m_lock.release();
            // The duplicate is dropped after the lock is released, and the caller gets the first
            // entry's graphic, decoded with that loader's flags.
            if (entry) destroyEntry(entry);
            return graphic;
        }
        // A failed decode adds no entry, so a later call tries the file again.
        if (!entry) {
            m_lock.release();
            return nullptr;
        }
        // A new entry starts with the caller's single reference.
        entry->count = 1;
        addEntry(entry);
        ZGraphic* graphic = entry->object;
        m_lock.release();
        return graphic;
    }
    // Unlike a new name, a reload decodes while the lock is still held.
    ZManagedGraphic* entry = decode(name, key, highQuality, alpha, splice, threshold, alphaSuffix,
                                    colorExtension, mipmaps);
    // A failed decode leaves the old picture, flags and count as they were.
    if (!entry) {
        m_lock.release();
        return nullptr;
    }
    // A page that the graphic was the last one in comes back here and is destroyed only after the
    // lock is released.
    ZManagedGraphic* gonePage = nullptr;
    bool reloaded = reloadInPlace(old, entry, mipmaps, gonePage);
    // Holders keep the same graphic pointer, and a reload adds no reference.
    ZGraphic* graphic = old->object;
    m_lock.release();
    // The fresh entry only carried the picture and, unless reloadInPlace moved it to old, its
    // mask.
    destroyEntry(entry);
    if (gonePage) destroyEntry(gonePage);
    if (!reloaded) {
        ZCore::logMessage("Resource: graphic %s could not take its new picture, ERROR", name);
        return nullptr;
    }
    return graphic;
}

bool ZManagedGraphicList::reloadInPlace(ZManagedGraphic* old, ZManagedGraphic* fresh, bool mipmaps,
                                        ZManagedGraphic*& gonePage) {
    // The sizes are read before takePicture, which gives the graphic the new dimensions.
    ZGraphic* graphic = old->object;
    const bool sameSize = graphic->getWidth() == fresh->object->getWidth() &&
                          graphic->getHeight() == fresh->object->getHeight();
    // If the picture is refused, nothing on old has changed yet.
    if (!graphic->takePicture(fresh->object)) return false;
    graphic->generateMipMaps(mipmaps);
    graphic->setTextureQuality(true);
    // The new picture is not on the page's texture, so the graphic leaves its atlas page and is
    // uploaded on its own next time.
    gonePage = leavePage(old);
    old->highQuality = fresh->highQuality;
    old->alpha = fresh->alpha;
    old->splice = fresh->splice;
    old->maskPair = fresh->maskPair;
    old->alphaThreshold = fresh->alphaThreshold;
    // The new picture still has to be uploaded.
    old->uploaded = false;
    // Holders read the mask they were given with the rows of the picture it was made for: a new
    // picture of that size puts its mask there, so that they test it; any other leaves the old
    // mask alive for them beside the new one.
    if (old->hitMask && fresh->hitMask && sameSize && fresh->hitMaskSize <= old->hitMaskSize) {
        // Same dimensions give the same byte count, for example 512 bytes for 64x64, and memset
        // clears any bytes past the new mask.
        memcpy(old->hitMask, fresh->hitMask, fresh->hitMaskSize);
        memset(old->hitMask + fresh->hitMaskSize, 0, old->hitMaskSize - fresh->hitMaskSize);
    } else {
        // Retired masks are freed only by the entry's destructor.
        if (old->hitMask) old->retiredHitMasks.push_back(old->hitMask);
        old->hitMask = fresh->hitMask;
        old->hitMaskSize = fresh->hitMaskSize;
        // Cleared so that deleting the fresh entry cannot free the mask that old now owns.
        fresh->hitMask = nullptr;
        fresh->hitMaskSize = 0;
    }
    return true;
}

ZManagedGraphic* ZManagedGraphicList::decode(const char* name, const char* key, bool highQuality,
                                             bool alpha, bool splice, long threshold,
                                             const char* alphaSuffix, const char* colorExtension,
                                             bool mipmaps) {
    char path[kNameSize];
    // Nothing has been allocated yet, so a path that cannot be composed just fails.
    if (!composeFilePath(name, path)) return nullptr;
    ZGraphic* graphic = ZCore::createZGraphic();
    if (!graphic) {
        ZCore::logMessage("Resource: no renderer to load graphic %s with, ERROR", name);
        return nullptr;
    }
    if (mipmaps) graphic->generateMipMaps(true);
    graphic->setTextureQuality(true);

    ZManagedGraphic* entry = new ZManagedGraphic();
    // Keyed by key, while the path came from name.
    entry->name = key;
    entry->highQuality = highQuality;
    entry->alpha = alpha;
    entry->splice = splice;
    entry->alphaThreshold = threshold;
    entry->object = graphic;

    // Phase 1 reads the file. uploadPixels later runs phase 2 with a null path.
    bool loaded = graphic->loadPicture(path, highQuality, alpha, splice, 1, nullptr);
    if (loaded) {
        // Shift 24 tests the top byte of each 32-bit pixel: 0x80FFFFFF gives 0x80, which is 128.
        setHitMask(entry, graphic->getColorImage(), 24);
    } else if (alpha && hasPairExtension(key)) {
        loaded = decodePair(entry, path, alphaSuffix, colorExtension);
    }
    // The graphic is deleted here and the entry's pointer is cleared before the entry itself is
    // deleted.
    if (!loaded) {
        delete graphic;
        entry->object = nullptr;
        delete entry;
        return nullptr;
    }
    return entry;
}

bool ZManagedGraphicList::decodePair(ZManagedGraphic* entry, const char* path,
                                     const char* alphaSuffix, const char* colorExtension) {
    char colorPath[kNameSize];
    char alphaPath[kNameSize];
    // With the defaults, "gfx/tree.png" is read as "gfx/tree.jpg" for colour and "gfx/tree_a.png"
    // for alpha.
    if (!replaceExtension(path, colorExtension ? colorExtension : ".jpg", colorPath, kNameSize) ||
        !replaceExtension(path, alphaSuffix ? alphaSuffix : "_a.png", alphaPath, kNameSize))
        return false;
    ZGraphic* graphic = entry->object;
    if (!graphic->loadPictureWithMask(colorPath, alphaPath, entry->highQuality, entry->splice, 1,
                                      nullptr))
        return false;
    // maskPair makes uploadPixels use loadPictureWithMask for phase 2 as well.
    entry->maskPair = true;
    // The alpha file's grey level (its green byte) is what hits.
    const ZImage* mask = graphic->getAlphaImage();
    // An alpha image with no pixels or no area falls back to the top byte of the colour image.
    if (mask && mask->getPixels() && mask->getImageWidth() > 0 && mask->getImageHeight() > 0)
        setHitMask(entry, mask, 8);
    else
        setHitMask(entry, graphic->getColorImage(), 24);
    return true;
}

void ZManagedGraphicList::setHitMask(ZManagedGraphic* entry, const ZImage* image, long shift) {
    // A negative threshold gives no mask, and hitMaskSize then stays 0.
    entry->hitMask = createHitMask(image, static_cast<long>(entry->alphaThreshold), shift);
    if (!entry->hitMask) return;
    size_t pixels =
        static_cast<size_t>(image->getImageWidth()) * static_cast<size_t>(image->getImageHeight());
    // The same rounding as createHitMask: 10x10 is 100 pixels, which is 13 bytes.
    entry->hitMaskSize = (pixels + 7) / 8;
}

unsigned char* ZManagedGraphicList::createHitMask(const ZImage* image, long threshold, long shift) {
    // A negative threshold means the graphic has no hit mask.
    if (threshold < 0 || !image || !image->getPixels()) return nullptr;
    long width = image->getImageWidth();
    long height = image->getImageHeight();
    // A shift from 0 to 24 keeps the tested 8-bit field inside the 32-bit pixel.
    if (width <= 0 || height <= 0 || shift < 0 || shift > 24) return nullptr;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The value-initialised array starts with every bit clear, and nothrow turns an allocation
    // failure into a logged null.
    unsigned char* mask = new (std::nothrow) unsigned char[(pixels + 7) / 8]();
    if (!mask) {
        ZCore::logMessage("Resource: out of memory for a %ldx%ld hit mask, ERROR", width, height);
        return nullptr;
    }
    const uint32_t* source = image->getPixels();
    // Threshold 0 sets every bit, and any threshold above 255 sets none.
    uint32_t limit = static_cast<uint32_t>(threshold);
    // Pixel i is bit i % 8 of byte i / 8, so pixel 10 is bit 2 of byte 1.
    for (size_t i = 0; i < pixels; i++)
        if (((source[i] >> shift) & 255u) >= limit)
            mask[i >> 3] = static_cast<unsigned char>(mask[i >> 3] | (1u << (i & 7)));
    return mask;
}

// ---- Upload ----

void ZManagedGraphicList::uploadGraphic(ZGraphic* graphic, bool splice) {
    if (!graphic) return;
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findObject(graphic);
    // An unknown graphic or one already uploaded is left alone, so repeated calls write its pixels
    // once.
    if (!entry || entry->uploaded) return;
    // A graphic placed in the open atlas counts as uploaded now, and buildPage writes its pixels
    // at endAtlas. A graphic too large for the pages, or a splice upload, falls through to its own
    // upload.
    if (m_atlasOpen && !splice && placeInAtlas(entry)) return;
    // A splice request stays on the entry, so a later upload through uploadPixels keeps it.
    if (splice) entry->splice = true;
    uploadPixels(entry);
    entry->uploaded = true;
}

void ZManagedGraphicList::uploadPixels(ZManagedGraphic* entry) {
    ZGraphic* graphic = entry->object;
    // Phase 2 with null paths writes the decoded pixels, using the same flags as the decode.
    if (entry->maskPair)
        graphic->loadPictureWithMask(nullptr, nullptr, entry->highQuality, entry->splice, 2,
                                     nullptr);
    else
        graphic->loadPicture(nullptr, entry->highQuality, entry->alpha, entry->splice, 2, nullptr);
}

// ---- Lookups ----

ZManagedGraphic* ZManagedGraphicList::findByName(const char* name) {
    char key[kNameSize];
    // Takes no lock: callers hold m_lock around this and any use of the entry.
    if (!makeKey(name, key)) return nullptr;
    return findKey(key);
}

ZGraphic* ZManagedGraphicList::getGraphicByName(const char* name) {
    return getObjectByName(name);
}

const unsigned char* ZManagedGraphicList::getHitMaskByName(const char* name) {
    // The mask pointer outlives the lock, and a reload keeps it valid by refilling it or retiring
    // it.
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findByName(name);
    return entry ? entry->hitMask : nullptr;
}

const unsigned char* ZManagedGraphicList::getHitMaskByRef(ZGraphic* graphic) {
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findObject(graphic);
    return entry ? entry->hitMask : nullptr;
}

long ZManagedGraphicList::getAlphaThresholdByName(const char* name) {
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findByName(name);
    // An unknown graphic also reads as 0, the same as a real threshold of 0.
    return entry ? static_cast<long>(entry->alphaThreshold) : 0;
}

long ZManagedGraphicList::getAlphaThresholdByRef(ZGraphic* graphic) {
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findObject(graphic);
    return entry ? static_cast<long>(entry->alphaThreshold) : 0;
}

bool ZManagedGraphicList::stencilMaskOf(ZManagedGraphic* entry, ZRectangle& source,
                                        const unsigned char*& hitMask, float& alphaReference) {
    if (!entry || !entry->hitMask) return false;
    // The mask's rectangle must not reach past a smaller picture: the hit mask has no bits there.
    source = {0, 0, std::min(kStencilMaskSize, entry->object->getWidth()),
              std::min(kStencilMaskSize, entry->object->getHeight())};
    hitMask = entry->hitMask;
    float threshold = static_cast<float>(entry->alphaThreshold);
    // Threshold 128 gives a reference of 127/255, about 0.498, while 1 stays 1/255 and 0 stays 0.
    if (threshold >= 2) threshold -= 1;
    alphaReference = threshold / 255.0f;
    return true;
}

bool ZManagedGraphicList::getStencilMaskByName(const char* name, ZGraphic*& graphic,
                                               ZRectangle& source, const unsigned char*& hitMask,
                                               float& alphaReference) {
    LockScope lock(m_lock);
    ZManagedGraphic* entry = findByName(name);
    if (!stencilMaskOf(entry, source, hitMask, alphaReference)) return false;
    // graphic is written only on success.
    graphic = entry->object;
    return true;
}

bool ZManagedGraphicList::getStencilMaskByRef(ZGraphic* graphic, ZRectangle& source,
                                              const unsigned char*& hitMask,
                                              float& alphaReference) {
    LockScope lock(m_lock);
    return stencilMaskOf(findObject(graphic), source, hitMask, alphaReference);
}

// ---- Unloading ----

void ZManagedGraphicList::unloadGraphicByRef(ZGraphic* graphic) {
    unloadObject(graphic);
}

void ZManagedGraphicList::unloadGraphicByName(const char* name) {
    unloadName(name);
}

// The graphic is deleted first. The lock is taken only for leaving the page, and an emptied page
// is destroyed after the lock is released, as loadGraphic does.
void ZManagedGraphicList::releaseEntry(ZManagedGraphic* entry) {
    delete entry->object;
    entry->object = nullptr;
    if (entry->atlasPage) {
        m_lock.acquire();
        ZManagedGraphic* gone = leavePage(entry);
        m_lock.release();
        if (gone) destroyEntry(gone);
    }
    delete entry;
}

ZManagedGraphic* ZManagedGraphicList::leavePage(ZManagedGraphic* entry) {
    // The caller holds m_lock, and the returned page, if any, is left for the caller to destroy.
    ZManagedGraphic* page = entry->atlasPage;
    if (!page) return nullptr;
    // The page's tree must not lead to an entry that has left it.
    if (entry->atlasNode) entry->atlasNode->entry = nullptr;
    entry->atlasPage = nullptr;
    entry->atlasNode = nullptr;
    entry->atlasRect = {0, 0, 0, 0};
    // Example: a page with a count of 2 drops to 1 and stays. At 1 it drops to 0 and is unlinked.
    // The guard keeps the count from going below 0.
    if (page->count > 0) page->count--;
    if (page->count > 0) return nullptr;
    if (page->inOpenAtlas)
        m_atlasPages.remove(page);
    else
        detachEntry(page);
    return page;
}

void ZManagedGraphicList::freeAll() {
    ZManagedList::freeAll();
    // An atlas still open: its pages would otherwise lead to entries that are gone.
    m_lock.acquire();
    // Pages are gathered under the lock and destroyed outside it.
    ZList<ZManagedGraphic> pages;
    while (ZManagedGraphic* page = m_atlasPages.head) {
        m_atlasPages.remove(page);
        pages.addToTail(page);
    }
    // Closing the atlas sends later uploads to their own upload.
    m_atlasOpen = false;
    m_lock.release();
    while (ZManagedGraphic* page = pages.head) {
        pages.remove(page);
        destroyEntry(page);
    }
}

void ZManagedGraphicList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    // The callback gets user first, then the name, the reference count and the graphic.
    forEachEntry([callback, user](ZManagedGraphic* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}

// ---- Sequences ----

bool ZManagedGraphicList::startSequence(const char* name, char* current, long& position) {
    size_t length = strlen(name);
    if (length >= static_cast<size_t>(kNameSize)) return false;
    // The name as written: files are opened under it.
    memcpy(current, name, length + 1);
    // Example: "anim/walk01.png" gives a position at its final '1', the character just before the
    // last dot.
    const char* dot = strrchr(current, '.');
    // Without a dot, or with the dot first, there is no character before it to count on.
    if (!dot || dot == current) return false;
    // The character may be a letter: for "walk.png" it is 'k', and increaseSequence then gives
    // "walk2.png", "walk3.png" and so on.
    position = static_cast<long>(dot - current) - 1;
    return true;
}

bool ZManagedGraphicList::increaseSequence(char* name, long& position) {
    if (!name || position < 0 || position >= static_cast<long>(strlen(name))) return false;
    if (!isDigit(name[position]))
        return insertCharacter(name, position + 1, '2', position, kNameSize);
    // Carries leftward: "walk09" becomes "walk10". "walk99" becomes "walk00", and then '1' is
    // inserted before the digits to give "walk100", with position still on the last digit.
    for (long i = position;; i--) {
        if (name[i] != '9') {
            name[i]++;
            return true;
        }
        name[i] = '0';
        // A name that is all digits up to the dot, such as "99.png", cannot grow, and the sequence
        // ends there.
        if (i == 0) return false;
        if (!isDigit(name[i - 1])) return insertCharacter(name, i, '1', position, kNameSize);
    }
}

long ZManagedGraphicList::loadGraphicSequence(const char* name, long count, bool highQuality,
                                              bool alpha, long threshold, bool reload, bool,
                                              bool mipmaps) {
    // count 0 loads frames until one is missing, and a negative count loads nothing.
    if (count < 0 || !name) return 0;
    char current[kNameSize];
    long position = 0;
    if (!startSequence(name, current, position)) return 0;
    long loaded = 0;
    // The references this call added: a frame that was reloaded keeps its count.
    std::vector<ZGraphic*> added;
    while (count == 0 || loaded < count) {
        m_lock.acquire();
        // Under reload, a frame already cached is reloaded without a new reference, so it is not
        // recorded for take-back. loadGraphic takes m_lock again within this hold.
        bool cached = reload && getGraphicByName(current);
        ZGraphic* graphic = loadGraphic(current, highQuality, alpha, false, threshold, reload,
                                        nullptr, false, nullptr, mipmaps);
        m_lock.release();
        // The first missing frame ends the sequence.
        if (!graphic) break;
        loaded++;
        if (!cached) added.push_back(graphic);
        // A name that can no longer be increased returns the frames loaded so far, without the
        // take-back below.
        if (!increaseSequence(current, position)) return loaded;
    }
    // Example: count 5 with only 3 frames found unloads the references recorded in added and
    // returns 0. With count 0, every frame found is kept.
    if (count == 0 || loaded == count) return loaded;
    // All or nothing: a missing frame takes back what this call loaded.
    for (ZGraphic* graphic : added) unloadGraphicByRef(graphic);
    return 0;
}

void ZManagedGraphicList::unloadGraphicSequence(const char* name, long count) {
    // Here count 0 unloads nothing, unlike the open-ended count 0 of loading.
    if (count < 1 || !name) return;
    char current[kNameSize];
    long position = 0;
    if (!startSequence(name, current, position)) return;
    for (long i = 0; i < count; i++) {
        unloadGraphicByName(current);
        // The name is increased only between frames, so the last frame's name never has to grow.
        if (i + 1 < count && !increaseSequence(current, position)) return;
    }
}

// ---- General atlas ----

void ZManagedGraphicList::beginAtlas(long pageWidth, long pageHeight, long largestWidth,
                                     long largestHeight) {
    LockScope lock(m_lock);
    // An atlas still open is built first, with its own page sizes, before the new sizes replace
    // them. endAtlas takes m_lock again within this hold.
    endAtlas();
    m_atlasPageWidth = pageWidth;
    m_atlasPageHeight = pageHeight;
    m_atlasLargestWidth = largestWidth;
    // A graphic wider or taller than these limits is not placed in the atlas and is uploaded on
    // its own.
    m_atlasLargestHeight = largestHeight;
    m_atlasOpen = true;
}

void ZManagedGraphicList::endAtlas() {
    LockScope lock(m_lock);
    if (!m_atlasOpen) return;
    while (ZManagedGraphic* page = m_atlasPages.head) {
        m_atlasPages.remove(page);
        page->inOpenAtlas = false;
        // A page with no graphics left gets no texture.
        if (page->count == 0) {
            destroyEntry(page);
            continue;
        }
        // The texture is built before the page enters the cache. If no renderer exists, the page
        // enters with a null graphic.
        buildPage(page);
        addEntry(page);
    }
    m_atlasOpen = false;
}

ZManagedGraphic* ZManagedGraphicList::makePage() {
    ZManagedGraphic* page = new ZManagedGraphic();
    page->name = kAtlasPageName;
    page->highQuality = true;
    page->alpha = true;
    page->isPage = true;
    // The page has no graphic until buildPage, and its tree starts as one free leaf covering the
    // whole page.
    page->atlasRoot = new ZManagedGraphicAtlasNode(0, 0, static_cast<float>(m_atlasPageWidth),
                                                   static_cast<float>(m_atlasPageHeight));
    return page;
}

bool ZManagedGraphicList::placeInAtlas(ZManagedGraphic* entry) {
    float width = entry->object->getWidth();
    float height = entry->object->getHeight();
    // Returning false makes uploadGraphic upload the graphic on its own.
    if (width > static_cast<float>(m_atlasLargestWidth) ||
        height > static_cast<float>(m_atlasLargestHeight))
        return false;
    ZRectangle r = {0, 0, width, height};
    float pageWidth = static_cast<float>(m_atlasPageWidth);
    float pageHeight = static_cast<float>(m_atlasPageHeight);
    ZManagedGraphic* page = nullptr;
    ZManagedGraphicAtlasNode* node = nullptr;
    // First fit: the pages are tried in the order they were made.
    for (ZManagedGraphic* candidate : m_atlasPages) {
        node = insertIntoAtlas(candidate->atlasRoot, r, pageWidth, pageHeight);
        if (node) {
            page = candidate;
            break;
        }
    }
    if (!node) {
        page = makePage();
        node = insertIntoAtlas(page->atlasRoot, r, pageWidth, pageHeight);
        // A page that cannot take even its first graphic would stay empty: no such page is kept.
        if (!node) {
            destroyEntry(page);
            return false;
        }
        // The page joins the open atlas's list only once it holds a graphic.
        page->inOpenAtlas = true;
        m_atlasPages.addToTail(page);
    }
    node->entry = entry;
    entry->atlasPage = page;
    entry->atlasNode = node;
    entry->atlasRect = node->rect;
    // The page's count is the number of graphics placed in it, which leavePage counts down.
    page->count++;
    entry->uploaded = true;
    return true;
}

// A binary tree: leaves are free or hold one entry, and a split node's children cover its
// rectangle. Each first child is searched recursively before the loop moves on to the second.
ZManagedGraphicAtlasNode* ZManagedGraphicList::insertIntoAtlas(ZManagedGraphicAtlasNode* node,
                                                               const ZRectangle& r, float pageWidth,
                                                               float pageHeight) {
    if (!node) return nullptr;
    while (node->firstChild) {
        if (ZManagedGraphicAtlasNode* placed =
                insertIntoAtlas(node->firstChild, r, pageWidth, pageHeight))
            return placed;
        node = node->secondChild;
    }
    if (node->entry) return nullptr;
    float rw = r.x2 - r.x1, rh = r.y2 - r.y1;
    float nw = node->rect.width(), nh = node->rect.height();
    // A node that spans the page needs no gutter on that axis: nothing lies beyond it.
    float gutterX = nw >= pageWidth ? 0 : kAtlasGutter;
    float gutterY = nh >= pageHeight ? 0 : kAtlasGutter;
    // Example with gutter g on a 1024x1024 page and a 100x50 graphic: the root needs no gutter, dw
    // 924 ≤ dh 974, so it splits into a full-width top strip 50+g high. That strip splits into a
    // leaf 100+g wide, which fits exactly and is returned.
    if (gutterX + rw > nw || gutterY + rh > nh) return nullptr;
    float dw = nw - rw, dh = nh - rh;
    // Space left over within one gutter on both axes is not worth a split, so the leaf is taken
    // whole.
    if (dw <= kAtlasGutter && dh <= kAtlasGutter) return node;
    const ZRectangle& n = node->rect;
    // The cut goes across the axis with less room left, giving a first child just big enough on
    // that axis and a second child with the rest.
    if (dw <= dh) {
        node->firstChild = new ZManagedGraphicAtlasNode(n.x1, n.y1, n.x2, n.y1 + rh + kAtlasGutter);
        node->secondChild =
            new ZManagedGraphicAtlasNode(n.x1, n.y1 + rh + kAtlasGutter, n.x2, n.y2);
    } else {
        node->firstChild = new ZManagedGraphicAtlasNode(n.x1, n.y1, n.x1 + rw + kAtlasGutter, n.y2);
        node->secondChild =
            new ZManagedGraphicAtlasNode(n.x1 + rw + kAtlasGutter, n.y1, n.x2, n.y2);
    }
    // The new first child is cut to the graphic's size, so this recursion places it.
    return insertIntoAtlas(node->firstChild, r, pageWidth, pageHeight);
}

void ZManagedGraphicList::getAtlasSize(const ZManagedGraphicAtlasNode* node, float& width,
                                       float& height) {
    // width and height must start at 0. The result is the furthest right and bottom edge of any
    // occupied leaf, gutter included, so the texture covers only the used part of the page.
    if (!node) return;
    if (node->entry) {
        width = std::max(width, node->rect.x2);
        height = std::max(height, node->rect.y2);
    }
    getAtlasSize(node->firstChild, width, height);
    getAtlasSize(node->secondChild, width, height);
}

void ZManagedGraphicList::buildPage(ZManagedGraphic* page) {
    float width = 0, height = 0;
    getAtlasSize(page->atlasRoot, width, height);
    ZGraphic* graphic = ZCore::createZGraphic();
    page->object = graphic;
    if (!graphic) {
        ZCore::logMessage("Resource: no renderer to make an atlas page with, ERROR");
        return;
    }
    graphic->setTextureQuality(true);
    // The texture is only as large as getAtlasSize found, not the full page size.
    graphic->makeAtlas(static_cast<long>(width), static_cast<long>(height), true);
    // Every graphic is written before finalizeAtlas.
    uploadAtlasGraphics(page, page->atlasRoot);
    graphic->finalizeAtlas();
}

void ZManagedGraphicList::uploadAtlasGraphics(ZManagedGraphic* page,
                                              ZManagedGraphicAtlasNode* node) {
    if (!node) return;
    uploadAtlasGraphics(page, node->firstChild);
    uploadAtlasGraphics(page, node->secondChild);
    ZManagedGraphic* entry = node->entry;
    // Split nodes hold no entry, and leavePage clears the nodes of graphics that left, so both are
    // skipped.
    if (!entry || !entry->object) return;
    // The graphic sits at the top-left of its leaf, with the gutter to its right and below it.
    entry->object->setInAtlas(page->object, static_cast<long>(node->rect.x1),
                              static_cast<long>(node->rect.y1), 0, 0);
    // A colour-plus-alpha picture writes its combined pixels, as its own upload would.
    uploadPixels(entry);
}

// ---- Sequence pages ----

namespace {

// Sequence pages are fixed 512x512 textures, with a 2-pixel gap around and between frames.
constexpr long kSequencePageSize = 512;
constexpr long kSequenceGap = 2;

}  // namespace

// Unlike makePage, the texture is made at full size right away, and the page enters the cache at
// once with a count of 0.
ZManagedGraphic* ZManagedGraphicList::makeSequencePage() {
    ZGraphic* graphic = ZCore::createZGraphic();
    if (!graphic) {
        ZCore::logMessage("Resource: no renderer to make a sequence page with, ERROR");
        return nullptr;
    }
    graphic->setTextureQuality(true);
    graphic->makeAtlas(kSequencePageSize, kSequencePageSize, false);
    ZManagedGraphic* page = new ZManagedGraphic();
    page->name = kAtlasPageName;
    page->highQuality = true;
    page->alpha = true;
    page->isPage = true;
    page->object = graphic;
    page->count = 0;
    addEntry(page);
    return page;
}

void ZManagedGraphicList::uploadGraphicSequence(const char* name, long count, ZUIImage* image,
                                                const char* visualName, double frameDuration,
                                                bool forward, bool loop, bool pingPong) {
    // The sequence is walked once to gather frames, packed, and walked again to hand the frames to
    // the image.
    if (count < 1 || !name) return;
    LockScope lock(m_lock);
    char current[kNameSize];
    long position = 0;
    if (!startSequence(name, current, position)) return;

    std::vector<ZManagedGraphic*> kept;
    for (long i = 0; i < count; i++) {
        ZManagedGraphic* entry = findByName(current);
        // Only frames already loaded and not yet uploaded take part, and missing names are
        // skipped.
        if (entry && entry->object && !entry->uploaded) kept.push_back(entry);
        if (i + 1 < count && !increaseSequence(current, position)) break;
    }
    if (kept.empty()) return;
    // Shortest first; equal heights keep the name order.
    std::stable_sort(kept.begin(), kept.end(), [](ZManagedGraphic* a, ZManagedGraphic* b) {
        return a->object->getHeight() < b->object->getHeight();
    });

    ZManagedGraphic* page = makeSequencePage();
    // x is the next free column on the shelf, y is the shelf's top, and shelfBottom is the lowest
    // frame bottom so far.
    long x = kSequenceGap, y = kSequenceGap, shelfBottom = kSequenceGap;
    for (ZManagedGraphic* entry : kept) {
        long w = static_cast<long>(entry->object->getWidth());
        long h = static_cast<long>(entry->object->getHeight());
        // A frame needs its size plus the gap within 511: one 510 wide goes to its own upload,
        // while 509 fits. Without a page, every frame uploads on its own.
        if (!page || w + kSequenceGap > kSequencePageSize - 1 ||
            h + kSequenceGap > kSequencePageSize - 1) {
            uploadPixels(entry);
            entry->uploaded = true;
            continue;
        }
        // Example with 100x80 frames: they go at x 2, 104, 206, 308 and 410, then 512 + 100 passes
        // 512, so the next shelf starts at y 82 + 2 = 84. A page still empty never starts a new
        // shelf.
        if (x + w > kSequencePageSize && page->count > 0) {
            x = kSequenceGap;
            y = shelfBottom + kSequenceGap;
        }
        // A frame that would pass the bottom closes this page and starts a new one.
        if (y + h > kSequencePageSize) {
            page->object->finalizeAtlas();
            page = makeSequencePage();
            x = y = shelfBottom = kSequenceGap;
            if (!page) {
                uploadPixels(entry);
                entry->uploaded = true;
                continue;
            }
        }
        // The frame's pixels go to the page at x, y, and uploadPixels then writes them there.
        entry->object->setInAtlas(page->object, x, y, 0, 0);
        // No tree node is set: sequence pages are not packed by the atlas tree.
        entry->atlasPage = page;
        entry->atlasRect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                            static_cast<float>(y + h)};
        uploadPixels(entry);
        entry->uploaded = true;
        page->count++;
        x += w + kSequenceGap;
        shelfBottom = std::max(shelfBottom, y + h);
    }
    if (page) {
        // If the last page took no frames, it leaves the cache again and is destroyed.
        if (page->count > 0) {
            page->object->finalizeAtlas();
        } else {
            detachEntry(page);
            destroyEntry(page);
        }
    }

    ZImageFrames* frames = g_lpImageFrames;
    if (!image || !frames) return;
    // New frames are appended: an image with 3 frames and a count of 4 ends with 7, and the visual
    // spans 3 to 6.
    long first = frames->getFrameCount(image);
    frames->setFrameCount(image, first + count);
    if (visualName) {
        frames->addVisual(image, visualName);
        frames->setVisualSequence(image, visualName, first, first + count - 1, frameDuration,
                                  forward, loop, pingPong);
    }
    // The name is reset to the first frame for a second walk.
    startSequence(name, current, position);
    long frame = first;
    for (long i = 0; i < count; i++) {
        // A frame not in the cache gets no slot, and the ones after it move down by one.
        if (ZManagedGraphic* entry = findByName(current)) {
            ZGraphic* g = entry->object;
            // Each frame's source is its whole graphic, with its hit mask.
            frames->setFrameGraphic(image, frame++, g, 0, 0, g->getWidth(), g->getHeight(),
                                    entry->hitMask, -1, -1);
        }
        if (i + 1 < count && !increaseSequence(current, position)) break;
    }
}

// ---- Stencil masks ----

void ZManagedGraphicList::applyStencilMask(ZManagedGraphic* entry, ZUIImage* image) {
    ZRectangle source;
    const unsigned char* hitMask = nullptr;
    float alphaReference = 0;
    ZImageFrames* frames = g_lpImageFrames;
    // Nothing is set without an image, a registered ZImageFrames or a graphic with a hit mask.
    if (!image || !frames || !stencilMaskOf(entry, source, hitMask, alphaReference)) return;
    frames->setGraphic(image, entry->object, source.x1, source.y1, source.x2, source.y2, hitMask,
                       -1, -1);
    frames->setAsStencilMask(image, true, alphaReference, false);
}

// The four float arguments are not used: the source rectangle comes from stencilMaskOf.
void ZManagedGraphicList::setStencilMaskByName(const char* name, ZUIImage* image, float, float,
                                               float, float) {
    LockScope lock(m_lock);
    applyStencilMask(findByName(name), image);
}

void ZManagedGraphicList::setStencilMaskByRef(ZGraphic* graphic, ZUIImage* image, float, float,
                                              float, float) {
    LockScope lock(m_lock);
    applyStencilMask(findObject(graphic), image);
}
