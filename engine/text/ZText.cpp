/*
 * Draws, measures and hit-tests text with a bitmap font: a table of glyph rectangles, advances and
 * offsets, with each glyph on one of kPageCount page graphics. setFontTableExt turns the table
 * into block lookups, where a code's high bits pick a block and its low bits a slot holding the
 * entry's index plus one, and into a bucketed copy of the kerning pairs; findGlyph and
 * getKerningForCharPair answer from these. Texts are read through ZTextReader and walked with a
 * pen that adds pair kerning, the advance, the caller's kerning and pageKerning. Pages load either
 * in one step, or split into decoding, side by side, and uploading, which gives each page the
 * face's colour and alpha ops. The face deletes only the table and pages it owns.
 */
#include "ZText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZFontTableReader.h"
#include "ZSysParallel.h"
#include "ZTextKerningEntry.h"
#include "ZTextPageBatch.h"
#include "ZTextReader.h"

// The encoding used when a call passes -1, and by getNCharWidth and drawFromRight, which take
// none; initializeAsUnicode sets it.
long ZText::g_nZTextEncoding = 0;
// When set, every table given through setFontTable keeps its page numbers and offsets, whatever
// the call asks.
bool ZText::g_bExtendedCharData = false;
char ZText::g_szGraphicFileNameBuf[ZText::kNameSize] = {};

namespace {

// Stands for no character before: a pair with it has no kerning, and getStringWidth adds the first
// glyph's x offset in place of pair kerning.
const unsigned long kNoChar = static_cast<unsigned long>(-1);
const unsigned long kSpace = 32;

}  // namespace

// ---- Construction ----

ZText::ZText() {
    addClass("ZText");
}

// Takes the table as it is (extended only when Unicode data is on) and loads page 0 in true colour
// without mipmaps; the load's result is not kept.
ZText::ZText(const char* imageName, ZFont* table) {
    addClass("ZText");
    setFontTable(table, false);
    loadFontBitmap(imageName, 0, true, false);
    createTextBatch();
}

ZText::~ZText() {
    // Only pages the face loaded are deleted; graphics given through setZGraphic stay the
    // caller's.
    for (long page = kPageCount - 1; page >= 0; page--) {
        if (m_pageOwned[page]) delete m_pages[page];
        m_pages[page] = nullptr;
        m_pageOwned[page] = false;
    }
    releaseTable();
    // Frees the glyph lookups and kerning entries; the table itself was already let go above.
    setFontTableExt(nullptr, nullptr, 0);
}

// Sets the default encoding for every face and makes tables given later through setFontTable keep
// their pages and offsets.
void ZText::initializeAsUnicode(long encoding) {
    g_nZTextEncoding = encoding;
    g_bExtendedCharData = true;
}

ZText* ZText::isZText(ZTextFace* face) {
    return face && face->isOfClass("ZText") ? static_cast<ZText*>(face) : nullptr;
}

void ZText::cleanup() {
    // The text batch is a static of the class, not of a face, so it is deleted only here.
    delete g_lpTextBatch;
    g_lpTextBatch = nullptr;
}

bool ZText::incrementIndexInName(char* name) {
    return ZFontTableReader::incrementIndexInName(name);
}

// ---- Tables ----

ZFontExt* ZText::createExtendedFontTable(ZFont* table, bool extended) {
    if (!table) return nullptr;
    // Counts the entries up to the one of code 0, then copies them into count + 1
    // value-initialized entries, the extra one ending the new table.
    long count = 0;
    while (table[count].code != 0) count++;
    // On failure null is returned and logged, and setFontTable then leaves the face without a
    // table.
    ZFontExt* converted = new (std::nothrow) ZFontExt[count + 1]();
    if (!converted) {
        ZCore::logMessage("Text: no memory for a font table of %ld characters, ERROR", count);
        return nullptr;
    }
    for (long i = 0; i < count; i++) {
        const ZFont& from = table[i];
        ZFontExt& to = converted[i];
        to.code = static_cast<unsigned long>(from.code);
        to.x1 = from.x1;
        to.y1 = from.y1;
        to.x2 = from.x2;
        to.y2 = from.y2;
        to.advance = from.advance;
        to.height = from.height;
        // Without extended data, page and offsets are not copied and keep the values the new
        // entries were initialized with.
        if (extended) {
            to.page = from.page;
            to.xOffset = static_cast<float>(from.xOffset);
            to.yOffset = static_cast<float>(from.yOffset);
        }
    }
    return converted;
}

void ZText::setFontTable(ZFont* table, bool extended) {
    // A null table drops an owned table and all lookups, and the height becomes 0.
    if (!table) {
        setFontTableExt(nullptr, nullptr, 0);
        return;
    }
    releaseTable();
    // The copy is always the face's own, so it is owned whenever it was made; the header height is
    // reset to 0 and kerning pairs are dropped.
    setFontTableExt(createExtendedFontTable(table, extended || g_bExtendedCharData), nullptr, 0);
    m_tableOwned = m_table != nullptr;
}

void ZText::releaseTable() {
    // Tables given from outside are only forgotten, never deleted.
    if (m_tableOwned) delete[] m_table;
    m_table = nullptr;
    m_tableOwned = false;
}

void ZText::freeLookup() {
    for (long i = 0; i < m_lookupCount; i++) delete[] m_lookupPages[i];
    delete[] m_lookupPages;
    delete[] m_lookupKeys;
    m_lookupPages = nullptr;
    m_lookupKeys = nullptr;
    m_lookupCount = 0;
    delete[] m_kerningBuckets;
    delete[] m_kerningEntries;
    m_kerningBuckets = nullptr;
    m_kerningEntries = nullptr;
}

void ZText::setFontTableExt(ZFontExt* table, const ZFontKerningPair* pairs, long heightPix) {
    // Lookups and kerning entries point into the old table, so they go first, whatever the new one
    // is.
    freeLookup();
    // Given its own table again, the face keeps it, and keeps owning it.
    bool keepOwned = table && table == m_table && m_tableOwned;
    if (!keepOwned) releaseTable();
    m_table = table;
    m_tableOwned = keepOwned;
    // A negative height is stored as 0, which getHeightPix treats as no height.
    m_heightPix = heightPix < 0 ? 0 : heightPix;
    if (!table) return;

    // Drawing picks a glyph's page graphic among eight slots: a glyph of another page is left
    // out, as if it were not in the table.
    long count = 0, badPages = 0;
    std::vector<unsigned long> keys;
    // A block is code >> 11: code 65 falls in block 0 and code 20013 in block 9; the slot is the
    // code's low bits within its block.
    for (; table[count].code != 0; count++) {
        if (table[count].page < 0 || table[count].page >= kPageCount)
            badPages++;
        else
            keys.push_back(table[count].code >> 11);
    }
    if (badPages > 0)
        ZCore::logMessage(
            "Text: %ld characters of a font table name a page outside 0 to 7 and are left out, "
            "WARNING",
            badPages);
    // Sorted and made unique so that lower_bound can find a block below; past kMaxLookupPages it
    // is the highest blocks that are dropped.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (static_cast<long>(keys.size()) > kMaxLookupPages) {
        ZCore::logMessage(
            "Text: the codes of a font table spread over %ld blocks of %ld; characters past the "
            "first %ld blocks are left out, WARNING",
            static_cast<long>(keys.size()), kLookupPageSize, kMaxLookupPages);
        keys.resize(kMaxLookupPages);
    }

    long pages = static_cast<long>(keys.size());
    if (pages > 0) {
        m_lookupKeys = new (std::nothrow) long[pages];
        m_lookupPages = new (std::nothrow) int64_t*[pages]();
        // Without the key and page arrays the face finds no glyph at all, but it keeps its table.
        if (!m_lookupKeys || !m_lookupPages) {
            ZCore::logMessage("Text: no memory to look up the characters of a font, ERROR");
            freeLookup();
            pages = 0;
        }
    }
    // m_lookupCount grows only with each page made, so after a failed allocation the lookup keeps
    // the blocks before it, with keys still sorted for lower_bound.
    for (long i = 0; i < pages; i++) {
        m_lookupPages[i] = new (std::nothrow) int64_t[kLookupPageSize]();
        if (!m_lookupPages[i]) {
            ZCore::logMessage("Text: no memory to look up the characters of a font, ERROR");
            break;
        }
        m_lookupKeys[i] = static_cast<long>(keys[i]);
        m_lookupCount++;
    }
    // From the last entry to the first, so that of two entries of one code the first wins.
    for (long i = count - 1; i >= 0; i--) {
        const ZFontExt& entry = table[i];
        if (entry.page < 0 || entry.page >= kPageCount) continue;
        long key = static_cast<long>(entry.code >> 11);
        const long* lookup = m_lookupKeys;
        const long* lookupEnd = lookup + m_lookupCount;
        const long* found = std::lower_bound(lookup, lookupEnd, key);
        // A block that was dropped or not allocated has no key here, and its codes stay unfound. A
        // slot holds the table index plus one, 0 meaning no glyph.
        if (found != lookupEnd && *found == key)
            m_lookupPages[found - lookup][entry.code & (kLookupPageSize - 1)] = i + 1;
    }

    long pairCount = 0;
    // Pairs end at a first code of 0. They are copied because the caller may free them after this
    // call, as loadFontTable's reader does.
    if (pairs)
        while (pairs[pairCount].first != 0) pairCount++;
    if (pairCount == 0) return;
    m_kerningBuckets = new (std::nothrow) ZTextKerningEntry*[kKerningBuckets]();
    m_kerningEntries = new (std::nothrow) ZTextKerningEntry[pairCount];
    // Without memory for kerning, the table and lookups stand and text is drawn without pair
    // kerning.
    if (!m_kerningBuckets || !m_kerningEntries) {
        ZCore::logMessage("Text: no memory for the %ld kerning pairs of a font, ERROR", pairCount);
        delete[] m_kerningBuckets;
        delete[] m_kerningEntries;
        m_kerningBuckets = nullptr;
        m_kerningEntries = nullptr;
        return;
    }
    // Each pair goes to the head of its bucket: of two equal pairs the later one is found.
    for (long i = 0; i < pairCount; i++) {
        ZTextKerningEntry& entry = m_kerningEntries[i];
        entry.first = static_cast<unsigned long>(pairs[i].first);
        entry.second = static_cast<unsigned long>(pairs[i].second);
        entry.amount = pairs[i].amount;
        // The bucket joins the low six bits of both codes: A (65) then V (86) gives (22 << 6) | 1
        // = 1409.
        entry.bucket = static_cast<long>(((entry.second & 63) << 6) | (entry.first & 63));
        entry.bucketNext = m_kerningBuckets[entry.bucket];
        m_kerningBuckets[entry.bucket] = &entry;
    }
}

bool ZText::loadFontTable(const char* name, long& pageCount, long& charCount) {
    // An owned table is dropped before the read, keeping the height, so a failed read leaves the
    // face without it; a table given from outside stays.
    if (m_tableOwned) setFontTableExt(nullptr, nullptr, m_heightPix);
    ZFontTableReader reader;
    if (!reader.readFile(name)) return false;
    // Version 1 carries no height, so the face keeps its own.
    long height = reader.hasHeightPix() ? reader.getHeightPix() : m_heightPix;
    setFontTableExt(reader.releaseTable(), reader.getPairs(), height);
    // setFontTableExt left the new table unowned, as it differs from the old one; the face owns
    // what releaseTable handed over.
    m_tableOwned = m_table != nullptr;
    // The counts are the header's as written, not the rows read.
    pageCount = reader.getPageCount();
    charCount = reader.getCharCount();
    return true;
}

// ---- Pages ----

void ZText::applyPageState(ZGraphic* graphic) {
    // A page takes the face's colour and its source and destination ops, with the alpha channel
    // using the same ops as colour.
    graphic->setBlitColor(m_color[0], m_color[1], m_color[2], m_color[3]);
    graphic->setAlphaOp(m_sourceOp, m_destinationOp, eTazelAlphaOpSameAsColor,
                        eTazelAlphaOpSameAsColor);
}

bool ZText::loadFontBitmap(const char* name, long page, bool trueColor, bool mipmaps) {
    if (page < 0 || page >= kPageCount) return false;
    bool loaded = false;
    // A null name leaves the slot empty and deletes the page the face owned there. Phase 0 loads
    // in one step, unlike phases 1 and 2 of the split load.
    ZGraphic* graphic = name ? decodePage(name, trueColor, mipmaps, 0, loaded) : nullptr;
    // The graphic is installed even when its picture failed; only the returned result tells.
    installPage(page, graphic);
    if (graphic) {
        applyPageState(graphic);
        createTextBatch();
    }
    return loaded;
}

ZGraphic* ZText::decodePage(const char* name, bool trueColor, bool mipmaps, long phase,
                            bool& loaded) {
    loaded = false;
    // The graphic is returned even when loading failed, for the caller to install or delete; the
    // result is null only when no graphic could be made.
    ZGraphic* graphic = ZCore::createZGraphic();
    if (!graphic) {
        ZCore::logMessage("Text: no renderer to load the font page %s with, ERROR", name);
        return nullptr;
    }
    if (mipmaps) graphic->generateMipMaps(true);
    graphic->setTextureQuality(true);
    loaded = graphic->loadPicture(name, trueColor, true, false, phase, nullptr);
    return graphic;
}

void ZText::installPage(long page, ZGraphic* graphic) {
    // Callers check the page range. The old page is deleted only when the face owned it, and a new
    // one is owned when it is not null.
    if (m_pageOwned[page]) delete m_pages[page];
    m_pages[page] = graphic;
    m_pageOwned[page] = graphic != nullptr;
}

bool ZText::loadFontTableAndBitmap(const char* tableName, const char* imageName, bool trueColor,
                                   bool mipmaps) {
    // Pages decoded before one that fails still go up.
    bool decoded = decodeFontTableAndBitmap(tableName, imageName, trueColor, mipmaps);
    // Success needs both halves: a failed decode still returns false after the upload.
    bool uploaded = uploadDecodedPages();
    return decoded && uploaded;
}

bool ZText::decodeFontTableAndBitmap(const char* tableName, const char* imageName, bool trueColor,
                                     bool mipmaps) {
    // Resets what uploadDecodedPages reads: the names of the pages to finish, the failed page and
    // the colour flag.
    m_decodedPages.clear();
    m_failedPage = -1;
    m_decodedTrueColor = trueColor;
    long pages = 0, characters = 0;
    if (!loadFontTable(tableName, pages, characters)) return false;
    // A table without a picture name loads with no pages and leaves the old pages in place.
    if (!imageName) return true;
    m_decodedTable = tableName ? tableName : "";
    // The pages' names first; a name that cannot be made ends the list, and is reported after
    // the pages before it are in.
    std::vector<std::string> names;
    char name[kNameSize];
    // A name that cannot fit the buffer is refused before any page is decoded.
    if (strlen(imageName) >= static_cast<size_t>(kNameSize)) {
        ZCore::logMessage("Text: the page name %s of the font %s is too long, ERROR", imageName,
                          tableName);
        return false;
    }
    memcpy(name, imageName, strlen(imageName) + 1);
    // At least one page is loaded, even when the header says 0. For example, font_1.jem with 3
    // pages gives font_1.jem, font_2.jem and font_3.jem; a page at kPageCount or beyond sets
    // unnamed to that page and stops the list.
    long count = pages > 1 ? pages : 1;
    long unnamed = -1;
    for (long page = 0; page < count && unnamed < 0; page++) {
        if ((page > 0 && !incrementIndexInName(name)) || page >= kPageCount)
            unnamed = page;
        else
            names.push_back(name);
    }

    // The pages decode side by side (a large page's decompression is the slow part), then go in
    // in order up to the first that fails.
    const long named = static_cast<long>(names.size());
    std::vector<ZGraphic*> graphics(names.size(), nullptr);
    std::vector<char> loaded(names.size(), 0);
    // Each call writes only its own slots of graphics and loaded, so the decodes share no state;
    // phase 2 in uploadDecodedPages finishes what phase 1 started.
    ZSysParallel::run(named, [&](long i) {
        bool ok = false;
        graphics[static_cast<size_t>(i)] =
            decodePage(names[static_cast<size_t>(i)].c_str(), trueColor, mipmaps, 1, ok);
        loaded[static_cast<size_t>(i)] = ok;
    });
    for (long page = 0; page < named; page++) {
        // The failed page is installed too, so the face owns and later deletes it; pages after it
        // are deleted without being installed, and their slots keep what they held.
        installPage(page, graphics[static_cast<size_t>(page)]);
        if (!loaded[static_cast<size_t>(page)]) {
            m_failedPage = page;
            for (long rest = page + 1; rest < named; rest++)
                delete graphics[static_cast<size_t>(rest)];
            ZCore::logMessage("Text: page %ld of the font %s could not be loaded from %s, ERROR",
                              page, tableName, names[static_cast<size_t>(page)].c_str());
            return false;
        }
        // Only pages that were decoded and installed are listed for upload.
        m_decodedPages.push_back(names[static_cast<size_t>(page)]);
    }
    if (unnamed < 0) return true;
    // Either there are too many pages or a name could not be counted up; in the second case name
    // still holds the last name made, since a failed increment leaves it unchanged.
    if (unnamed >= kPageCount)
        ZCore::logMessage("Text: the font %s has %ld pages, more than %ld, ERROR", tableName, pages,
                          kPageCount);
    else
        ZCore::logMessage("Text: no name for page %ld of the font %s after %s, ERROR", unnamed,
                          tableName, name);
    return false;
}

bool ZText::uploadDecodedPages() {
    std::vector<std::string> names;
    // Swapped out so a second call uploads nothing; a face with no decoded pages returns true.
    names.swap(m_decodedPages);
    // The pages take the face's state here, on the thread that draws: the one that failed too.
    if (m_failedPage >= 0 && m_pages[m_failedPage]) applyPageState(m_pages[m_failedPage]);
    m_failedPage = -1;
    // Decoded pages sit in slots 0 upward, in the order of their names.
    for (size_t page = 0; page < names.size(); page++) {
        ZGraphic* graphic = m_pages[page];
        if (graphic) applyPageState(graphic);
        bool uploaded =
            graphic && graphic->loadPicture(nullptr, m_decodedTrueColor, true, false, 2, nullptr);
        if (graphic) createTextBatch();
        // The first failure ends the uploads; later pages stay installed but are not uploaded.
        if (!uploaded) {
            ZCore::logMessage("Text: page %ld of the font %s could not be loaded from %s, ERROR",
                              static_cast<long>(page), m_decodedTable.c_str(), names[page].c_str());
            return false;
        }
    }
    return true;
}

void ZText::setZGraphic(ZGraphic* graphic, long page) {
    if (page < 0 || page >= kPageCount) return;
    // A graphic from outside is never owned. Setting the page the face already holds leaves
    // ownership as it was, and null empties the slot.
    if (graphic != m_pages[page]) {
        if (m_pageOwned[page]) delete m_pages[page];
        m_pages[page] = graphic;
        m_pageOwned[page] = false;
    }
    if (!graphic) return;
    applyPageState(graphic);
    createTextBatch();
}

ZGraphic* ZText::getZGraphicPtr(long page) {
    return page >= 0 && page < kPageCount ? m_pages[page] : nullptr;
}

void ZText::setYOffset(long page, long offset) {
    if (page >= 0 && page < kPageCount) m_pageYOffset[page] = static_cast<float>(offset);
}

void ZText::setGlobalKerning(long page, float amount) {
    if (page >= 0 && page < kPageCount) m_pageKerning[page] = amount;
}

// ---- Lookups ----

const ZFontExt* ZText::findGlyph(unsigned long code) const {
    // Scans the block keys in order (at most kMaxLookupPages of them); a slot of 0, or a block
    // absent from the lookup, gives null. Code 0 is never found, since no entry of code 0 is
    // indexed.
    long key = static_cast<long>(code >> 11);
    for (long i = 0; i < m_lookupCount; i++) {
        if (m_lookupKeys[i] != key) continue;
        int64_t slot = m_lookupPages[i][code & (kLookupPageSize - 1)];
        return slot ? &m_table[slot - 1] : nullptr;
    }
    return nullptr;
}

long ZText::getCharTableIndex(long code) {
    const ZFontExt* glyph = findGlyph(static_cast<unsigned long>(code));
    // The index in the table, found by pointer difference, or -1.
    return glyph ? static_cast<long>(glyph - m_table) : -1;
}

bool ZText::doesCharExist(unsigned long code) {
    return findGlyph(code) != nullptr;
}

float ZText::getKerningForCharPair(unsigned long first, unsigned long second) {
    // Either side unknown, or no kerning built, gives 0; otherwise the chain of the pair's bucket
    // is walked until an equal pair is found.
    if (first == kNoChar || second == kNoChar || !m_kerningBuckets) return 0;
    for (const ZTextKerningEntry* entry = m_kerningBuckets[((second & 63) << 6) | (first & 63)];
         entry; entry = entry->bucketNext)
        if (entry->first == first && entry->second == second) return entry->amount;
    return 0;
}

float ZText::pairKerning(unsigned long previous, unsigned long code) {
    return m_kerningBuckets ? getKerningForCharPair(previous, code) : 0;
}

long ZText::resolveEncoding(long encoding) const {
    return encoding == -1 ? g_nZTextEncoding : encoding;
}

long ZText::getHeightPix() {
    if (!m_table) return 0;
    // A positive header height wins; otherwise the first entry's glyph height is taken, through
    // toPixels.
    if (m_heightPix > 0) return m_heightPix;
    return toPixels(m_table[0].height);
}

float ZText::getCharWidth(unsigned long code, float kerning) {
    const ZFontExt* glyph = code ? findGlyph(code) : nullptr;
    // Only the advance plus the given and page kerning, without pair kerning, x offset or
    // overhang; code 0 and missing codes are 0 wide.
    return glyph ? kerning + glyph->advance + pageKerning(*glyph) : 0;
}

float ZText::getCharXOffset(unsigned long code) {
    const ZFontExt* glyph = code ? findGlyph(code) : nullptr;
    return glyph ? glyph->xOffset : 0;
}

// ---- Measuring ----

float ZText::getStringWidth(const char* text, float kerning, float scale, long encoding,
                            unsigned long* lastChar, bool withOverhang) {
    // lastChar carries the last character across calls, so a text measured in pieces keeps its
    // pair kerning; it is updated on return.
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    float width = 0, overhang = 0;
    bool any = false;
    auto add = [&](unsigned long code) {
        const ZFontExt* glyph = findGlyph(code);
        if (glyph) {
            // The first glyph adds its x offset where later ones add pair kerning. A code the font
            // lacks still becomes previous, so the glyph after it is no longer treated as first.
            width += previous == kNoChar ? glyph->xOffset : pairKerning(previous, code);
            width += glyph->advance + kerning + pageKerning(*glyph);
            // The overhang is the last found glyph's bitmap width past its advance: x1 10, x2 19
            // and advance 8 give 1.
            overhang = (glyph->x2 - glyph->x1) - glyph->advance;
            any = true;
        }
        previous = code;
    };
    long resolved = resolveEncoding(encoding);
    if (resolved == 5) {
        // The layout measures its lines in 64-bit units over and over: read them in place.
        for (long i = 0; text; i++) {
            uint64_t code;
            memcpy(&code, text + i * 8, sizeof(code));
            if (!code) break;
            add(code);
        }
    } else {
        ZTextReader reader(text, resolved);
        for (unsigned long code; (code = reader.next()) != 0;) add(code);
    }
    if (lastChar) *lastChar = previous;
    // The scale applies to the whole width, overhang included.
    if (withOverhang && any && overhang > 0) width += overhang;
    return width * scale;
}

float ZText::getNCharWidth(const char* text, long count, float kerning, float scale) {
    // Counts the characters read, found or not, always in the default encoding, without lastChar
    // or overhang.
    if (count < 1) return 0;
    ZTextReader reader(text, g_nZTextEncoding);
    unsigned long previous = kNoChar;
    float width = 0;
    for (long i = 0; i < count; i++) {
        unsigned long code = reader.next();
        if (!code) break;
        if (const ZFontExt* glyph = findGlyph(code)) {
            width += previous == kNoChar ? glyph->xOffset : pairKerning(previous, code);
            width += glyph->advance + kerning + pageKerning(*glyph);
        }
        previous = code;
    }
    return width * scale;
}

float ZText::getStringHeight(const char* text, long encoding) {
    float height = static_cast<float>(getHeightPix());
    // Below level 1 the height is the line height alone; from level 1 on, any taller glyph of the
    // text wins. For example, y1 0, y2 20 and y offset 3 against a line of 22 give 23, or 24 with
    // 64-bit units.
    if (m_compatibilityLevel < 1) return height;
    long resolved = resolveEncoding(encoding);
    // Texts of 64-bit units count the glyph's bottom row as well.
    float extra = resolved == 5 ? 1.0f : 0.0f;
    ZTextReader reader(text, resolved);
    for (unsigned long code; (code = reader.next()) != 0;)
        if (const ZFontExt* glyph = findGlyph(code))
            height = std::max(height, glyph->y2 + extra - glyph->y1 + glyph->yOffset);
    return height;
}

// ---- Settings ----

long ZText::getCompatibilityLevel() {
    return m_compatibilityLevel;
}

void ZText::setCompatibilityLevel(long level) {
    m_compatibilityLevel = level;
}

long ZText::getTextEncoding() {
    return g_nZTextEncoding;
}

void ZText::getColor(float* rgba) {
    if (!rgba) return;
    for (int i = 0; i < 4; i++) rgba[i] = m_color[i];
}

void ZText::setColor(float r, float g, float b, float a) {
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
    // Pages installed later get the colour through applyPageState.
    for (ZGraphic* page : m_pages)
        if (page) page->setBlitColor(r, g, b, a);
}

void ZText::setBlitColor(float r, float g, float b, float a) {
    setColor(r, g, b, a);
}

void ZText::setBlend(float blend) {
    // drawGlyph reads it for every blit, so it takes effect on the next draw.
    m_blend = blend;
}

void ZText::setAlphaOp(eTazelAlphaOp source, eTazelAlphaOp destination) {
    m_sourceOp = source;
    m_destinationOp = destination;
    for (ZGraphic* page : m_pages)
        if (page)
            page->setAlphaOp(source, destination, eTazelAlphaOpSameAsColor,
                             eTazelAlphaOpSameAsColor);
}

void ZText::setAlphaMode(long mode) {
    eTazelAlphaOp source = m_sourceOp, destination = m_destinationOp;
    // The current ops go in, and whatever alphaModeFactors leaves in them is applied to every
    // page.
    alphaModeFactors(mode, source, destination);
    setAlphaOp(source, destination);
}

float ZText::getYSpacing() {
    return m_ySpacing;
}

void ZText::setYSpacing(float spacing) {
    m_ySpacing = spacing;
}

void ZText::setSpaceAdjustment(float adjustment) {
    m_spaceAdjustment = adjustment;
}

float ZText::getMultilineHorizPadding() {
    return m_horizPadding;
}

void ZText::setMultilineHorizPadding(float padding) {
    m_horizPadding = padding;
}

// ---- Drawing ----

void ZText::drawGlyph(ZTextPageBatch& batch, const ZFontExt& glyph, float sx1, float sy1, float sx2,
                      float sy2, float x, float y, float zoom, float centerX, float centerY,
                      ZMatrix* matrix) {
    // When begin gives no batch for the glyph's page, the glyph is skipped.
    ZBatch* open = batch.begin(glyph.page);
    if (!open) return;
    // With a matrix, the source rectangle is drawn at its own size through it; without one, it is
    // zoomed about the given centre.
    if (matrix)
        open->blitAlphaRectMatrixF(sx1, sy1, sx2, sy2, x, y, x + (sx2 - sx1), y + (sy2 - sy1),
                                   matrix, 0, 1, 1, 0, 0, m_blend, false, false, 0, 0);
    else
        open->blitFastRectFxF(sx1, sy1, sx2, sy2, x, y, zoom, m_blend, centerX, centerY);
}

void ZText::drawStringFromLeft(const char* text, long x, long y, float kerning, long encoding,
                               unsigned long* lastChar, long* endX, ZMatrix* matrix) {
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, kPageCount);
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    float pen = static_cast<float>(x);
    const float top = static_cast<float>(y);
    // previous is set in the loop's step, so a code the font lacks becomes previous too.
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        const ZFontExt* glyph = findGlyph(code);
        if (!glyph) continue;
        pen += pairKerning(previous, code);
        // Table rectangles are inclusive, hence the + 1: x1 10 and x2 19 are 10 pixels. Only the
        // draw position is rounded half up; the pen keeps its fraction, so fractional advances do
        // not add up to drift.
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  roundHalfUp(pen) + glyph->xOffset, top + glyph->yOffset + pageYOffset(*glyph), 1,
                  0, 0, matrix);
        pen += glyph->advance + kerning + pageKerning(*glyph);
        if (code == kSpace) pen += m_spaceAdjustment;
    }
    batch.end();
    if (lastChar) *lastChar = previous;
    // endX is where the pen ends, in absolute coordinates, after the last advance.
    if (endX) *endX = toPixels(pen);
}

void ZText::drawFromRight(const char* text, float x, float y, float kerning, bool wholePixels) {
    std::vector<unsigned long> codes;
    ZTextReader reader(text, g_nZTextEncoding);
    // The codes are read first, since the text is laid out from its end.
    for (unsigned long code; (code = reader.next()) != 0;) codes.push_back(code);
    ZTextPageBatch batch(m_pages, kPageCount);
    unsigned long next = kNoChar;
    float pen = x;
    // next is the code to the right, set in the loop's step. The pen moves left by the pair
    // kerning and the glyph's whole advance before the glyph is drawn, so x is where the last
    // advance ends: x 100 with a last advance of 8 and no kerning draws it at 92 plus its x
    // offset. No space adjustment is made here.
    for (size_t i = codes.size(); i-- > 0; next = codes[i]) {
        unsigned long code = codes[i];
        const ZFontExt* glyph = findGlyph(code);
        if (!glyph) continue;
        pen -= pairKerning(code, next);
        pen -= glyph->advance + kerning + pageKerning(*glyph);
        float gx = wholePixels ? std::floor(pen) : pen;
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  gx + glyph->xOffset, y + glyph->yOffset + pageYOffset(*glyph), 1, 0, 0, nullptr);
    }
}

void ZText::drawStringFromRight(const char* text, long x, long y, float kerning) {
    drawFromRight(text, static_cast<float>(x), static_cast<float>(y), kerning, true);
}

void ZText::drawStringCentered(const char* text, long x1, long x2, long y, float kerning) {
    // The width includes the overhang and is halved in integers: x1 0, x2 100 and width 41 give
    // 29.
    long width = toPixels(getStringWidth(text, kerning, 1, -1, nullptr, true));
    drawStringFromLeft(text, x1 + ((x2 - x1) - width) / 2, y, kerning, -1, nullptr, nullptr,
                       nullptr);
}

void ZText::drawStringFromLeftF(const char* text, float x, float y, float kerning, float scale,
                                long encoding) {
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, kPageCount);
    unsigned long previous = kNoChar;
    float pen = x;
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        const ZFontExt* glyph = findGlyph(code);
        if (!glyph) continue;
        // Pair kerning, offsets and advances are all scaled, and nothing is rounded.
        pen += pairKerning(previous, code) * scale;
        float width = glyph->x2 + 1 - glyph->x1, height = glyph->y2 + 1 - glyph->y1;
        // Centred at minus half its size, a glyph grows from its top-left corner.
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  pen + glyph->xOffset * scale, y + (glyph->yOffset + pageYOffset(*glyph)) * scale,
                  scale, -width / 2, -height / 2, nullptr);
        pen += (glyph->advance + kerning + pageKerning(*glyph)) * scale;
        if (code == kSpace) pen += m_spaceAdjustment * scale;
    }
}

void ZText::drawStringFromRightF(const char* text, float x, float y, float kerning) {
    drawFromRight(text, x, y, kerning, false);
}

void ZText::drawStringCenteredF(const char* text, float x1, float x2, float y, float kerning) {
    float width = getStringWidth(text, kerning, 1, -1, nullptr, true);
    drawStringFromLeftF(text, x1 + ((x2 - x1) - width) * 0.5f, y, kerning, 1, -1);
}

void ZText::drawClipped(const char* text, float x1, float y1, float x2, float y2, float offsetX,
                        float offsetY, float kerning, long cursorIndex,
                        ZTextFaceCharCallback callback, void* userData, long encoding,
                        unsigned long* lastChar, long* endX, ZMatrix* matrix, bool wholePixels) {
    // An inverted rectangle becomes empty rather than swapped.
    if (x2 < x1) x2 = x1;
    if (y2 < y1) y2 = y1;
    float pen = x1 + offsetX;
    const float top = y1 + offsetY;
    // The cursor box spans the line's band within the clip rectangle, whatever the glyph's own
    // height.
    const float visibleTop = std::max(y1, top);
    const float visibleBottom = std::min(top + static_cast<float>(getHeightPix()), y2);
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, kPageCount);
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    bool called = false;
    float box[4] = {0, 0, 0, 0};
    // index counts every character read, missing ones too, so it matches cursorIndex by position
    // in the text.
    for (long index = 0;; index++) {
        unsigned long code = reader.next();
        bool atEnd = code == 0;
        const ZFontExt* glyph;
        if (atEnd) {
            // The space after the text, never drawn, places a cursor after its last character.
            glyph = findGlyph(kSpace);
            // A font without a space has no end slot, and so no cursor after the text.
            if (!glyph) break;
        } else {
            glyph = findGlyph(code);
            if (!glyph) {
                previous = code;
                continue;
            }
            pen += pairKerning(previous, code);
        }
        float gx;
        // With whole pixels, level 1 and above round half up; below level 1 the floor-based rule
        // in the last branch applies.
        if (!wholePixels) {
            gx = pen + glyph->xOffset;
        } else if (m_compatibilityLevel >= 1) {
            gx = roundHalfUp(pen) + glyph->xOffset;
        } else {
            gx = std::floor(pen) + glyph->xOffset;
            if (pen - gx >= 0.5f) gx += 1;
        }
        // The first glyph at or past the right edge ends the text, so later characters are neither
        // drawn nor counted into endX.
        if (gx >= x2) break;

        float w = glyph->x2 + 1 - glyph->x1, h = glyph->y2 + 1 - glyph->y1;
        float sx = 0, sy = 0;
        float gy = top + glyph->yOffset + pageYOffset(*glyph);
        bool considered = false;
        // w and h stay counted from the unclipped corner, so the visible part is w - sx by h - sy.
        // For example, gx -3 and width 10 with x1 0 give sx 3, a source from x1 + 3 to x1 + 10,
        // drawn at 0; gx 95 with x2 100 gives w 5.
        if (gx + w > x1 && gy < y2 && gy >= y1 - h) {
            if (gx + w > x2) w = x2 - gx;
            if (gx < x1) {
                sx = x1 - gx;
                gx = x1;
            }
            if (gy + h > y2) h = y2 - gy;
            if (gy < y1) {
                sy = y1 - gy;
                gy = y1;
            }
            considered = true;
        }
        // A cursor needs its glyph to be at least partly inside the clip; a cursor outside it gets
        // no call.
        bool cursor = considered && callback && index == cursorIndex;
        if (cursor) {
            box[0] = gx;
            box[1] = visibleTop;
            box[2] = gx + w - sx;
            box[3] = visibleBottom;
            // The glyphs batched so far are flushed before each callback, so what the callback
            // draws lands after them; phase 0 comes before the cursor's glyph, phase 1 after it.
            batch.end();
            callback(this, userData, 0, box[0], box[1], box[2], box[3]);
            called = true;
        }
        // Nothing is drawn at the end slot, nor when clipping leaves no pixel.
        if (considered && !atEnd && w > sx && h > sy) {
            float sx1 = glyph->x1 + sx, sy1 = glyph->y1 + sy;
            drawGlyph(batch, *glyph, sx1, sy1, glyph->x1 + w, glyph->y1 + h, gx, gy, 1, 0, 0,
                      wholePixels ? matrix : nullptr);
        }
        if (cursor) {
            batch.end();
            callback(this, userData, 1, box[0], box[1], box[2], box[3]);
        }
        if (atEnd) break;
        pen += glyph->advance + kerning + pageKerning(*glyph);
        if (code == kSpace) pen += m_spaceAdjustment;
        previous = code;
        // endX is measured from x1 and includes offsetX; it stays unset when no glyph is passed.
        if (endX) *endX = toPixels(pen - x1);
    }
    batch.end();
    // Phase 2 closes a cursor that was called, after the last flush.
    if (called) callback(this, userData, 2, box[0], box[1], box[2], box[3]);
    if (lastChar) *lastChar = previous;
}

void ZText::drawStringClipped(const char* text, long x1, long y1, long x2, long y2, long offsetX,
                              long offsetY, float kerning, long cursorIndex,
                              ZTextFaceCharCallback callback, void* userData, long encoding,
                              unsigned long* lastChar, long* endX, ZMatrix* matrix) {
    // Placement in whole pixels; only this path passes the matrix on.
    drawClipped(text, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                static_cast<float>(y2), static_cast<float>(offsetX), static_cast<float>(offsetY),
                kerning, cursorIndex, callback, userData, encoding, lastChar, endX, matrix, true);
}

void ZText::drawStringClippedF(const char* text, float x1, float y1, float x2, float y2,
                               float offsetX, float offsetY, float kerning, long cursorIndex,
                               ZTextFaceCharCallback callback, void* userData, long encoding) {
    drawClipped(text, x1, y1, x2, y2, offsetX, offsetY, kerning, cursorIndex, callback, userData,
                encoding, nullptr, nullptr, nullptr, false);
}

// ---- Hit tests ----

bool ZText::clippedCharCoord(const char* text, float x1, float offsetX, float kerning,
                             long charIndex, float& left, float& right, long encoding,
                             bool allowEnd, bool wholePixels) {
    ZTextReader reader(text, resolveEncoding(encoding));
    unsigned long previous = kNoChar;
    // Walks the text with the same pen as drawClipped, up to the character at charIndex.
    float pen = x1 + offsetX;
    // Where a glyph of the given offset starts at the pen.
    auto place = [&pen, wholePixels](float xOffset) {
        // With whole pixels, floor(pen) plus the offset, moved one further when the pen is at
        // least half a pixel past it.
        if (!wholePixels) return pen + xOffset;
        float g = std::floor(pen) + xOffset;
        return pen - g >= 0.5f ? g + 1 : g;
    };
    for (long index = 0;; index++) {
        unsigned long code = reader.next();
        if (code == 0) {
            // The end slot counts only with allowEnd, and only when charIndex equals the number of
            // characters.
            if (!allowEnd || index != charIndex) break;
            // After the text: the space that would follow it, or a slot of no width.
            const ZFontExt* space = findGlyph(kSpace);
            left = place(space ? space->xOffset : 0);
            right = left + (space ? space->advance : 0);
            return true;
        }
        const ZFontExt* glyph = findGlyph(code);
        if (!glyph) {
            // A character the font lacks takes no room where it stands.
            if (index == charIndex) {
                left = right = place(0);
                return true;
            }
            previous = code;
            continue;
        }
        pen += pairKerning(previous, code);
        if (index == charIndex) {
            left = place(glyph->xOffset);
            // right is left plus the advance alone, without kerning.
            right = left + glyph->advance;
            return true;
        }
        pen += glyph->advance + kerning + pageKerning(*glyph);
        if (code == kSpace) pen += m_spaceAdjustment;
        previous = code;
    }
    // An index past the text gives x1 without offsetX, and false.
    left = right = x1;
    return false;
}

bool ZText::getClippedCharCoord(const char* text, long x1, long, long offsetX, float kerning,
                                long charIndex, long& left, long& right, long encoding,
                                bool allowEnd) {
    float l = 0, r = 0;
    bool found = clippedCharCoord(text, static_cast<float>(x1), static_cast<float>(offsetX),
                                  kerning, charIndex, l, r, encoding, allowEnd, true);
    // Rounded through toPixels after the walk in floats.
    left = toPixels(l);
    right = toPixels(r);
    return found;
}

bool ZText::getClippedCharCoordF(const char* text, float x1, float, float offsetX, float kerning,
                                 long charIndex, float& left, float& right, long encoding,
                                 bool allowEnd) {
    return clippedCharCoord(text, x1, offsetX, kerning, charIndex, left, right, encoding, allowEnd,
                            false);
}

long ZText::clippedCharPos(const char* text, float x1, float offsetX, float kerning, float x,
                           bool clamp, long encoding) {
    float pen = x1 + offsetX;
    // With clamp, a point left of the pen's start is index 0.
    if (clamp && x < pen) return 0;
    ZTextReader reader(text, resolveEncoding(encoding));
    unsigned long previous = kNoChar;
    // A character covers its own advance and, up to where the next one starts, the extra space
    // of kerning or justification after it; where two overlap, the first has the column.
    long last = -1;
    float lastStart = 0, lastEnd = 0;
    auto inLast = [&](float nextStart) {
        // A glyph starting at 10 with advance 8, followed by one starting at 20 after kerning,
        // means x 19 gives the first and x 20 the second. A column is known only once the next
        // start is, so each column is tested one glyph late.
        return last >= 0 && x >= lastStart && x < std::max(lastEnd, nextStart);
    };
    long index = 0;
    for (;; index++) {
        unsigned long code = reader.next();
        if (code == 0) break;
        const ZFontExt* glyph = findGlyph(code);
        // A missing character has no column but still takes an index.
        if (!glyph) {
            previous = code;
            continue;
        }
        pen += pairKerning(previous, code);
        float start = pen + glyph->xOffset;
        if (inLast(start)) return last;
        last = index;
        lastStart = start;
        lastEnd = start + glyph->advance;
        pen += glyph->advance + kerning + pageKerning(*glyph);
        if (code == kSpace) pen += m_spaceAdjustment;
        previous = code;
    }
    // The space after the text stands for the end slot.
    const ZFontExt* space = findGlyph(kSpace);
    float endStart = pen + (space ? space->xOffset : 0);
    if (inLast(endStart)) return last;
    // Past the end slot, clamp gives the end index and otherwise -1; without clamp, a point left
    // of the first glyph is -1 too.
    if (space && x >= endStart && x < endStart + space->advance) return index;
    return clamp ? index : -1;
}

long ZText::getClippedCharPos(const char* text, long x1, long, long offsetX, float kerning, long x,
                              bool clamp, long encoding) {
    return clippedCharPos(text, static_cast<float>(x1), static_cast<float>(offsetX), kerning,
                          static_cast<float>(x), clamp, encoding);
}

long ZText::getClippedCharPosF(const char* text, float x1, float, float offsetX, float kerning,
                               float x, bool clamp, long encoding) {
    return clippedCharPos(text, x1, offsetX, kerning, x, clamp, encoding);
}
