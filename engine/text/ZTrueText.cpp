/*
 * Turns a FreeType face into glyph atlas pages, then measures, hit-tests and draws text from them.
 * A font opens from a file read through a ZResource stream or from a private copy of its bytes.
 * rasterize packs the glyphs of the shared character map into cells on up to eight square pages,
 * composes their RGBA pixels with gradient and effects, and builds a code lookup and a kerning
 * hash; uploadPages then makes graphics from the pixels. prepare must run before any table read,
 * as it reopens, re-rasterises or uploads as needed. The library, the character map and a list of
 * faces are shared statics, and a separate path renders glyphs straight into a caller's array.
 */
#include "ZTrueText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZImage.h"
#include "ZResource.h"
#include "ZText.h"
#include "ZTextKerningEntry.h"
#include "ZTextPageBatch.h"
#include "ZTextReader.h"
#include "ZTrueTextKerningPairs.h"

// Created by the first face constructed and released by cleanup. Every face opens its fonts
// through this one library, so it is null between cleanup and the next construction, and opening a
// font in that time logs an error.
FT_Library ZTrueText::g_lpLibrary = nullptr;
// The codes every face rasterises, kept sorted by countMaxCharPages. Each face's table entries
// follow this order, and at most kMaxChars codes fit.
uint64_t ZTrueText::g_nCharMap[ZTrueText::kMaxChars];
// -1 until the first constructor fills the map with U+FFFD and codes 32 to 255;
// initializeAsUnicode replaces the contents.
int64_t ZTrueText::g_nCharsInMap = -1;
// The encoding that texts are read with when a call passes -1; it is set together with the map.
long ZTrueText::g_nZTrueTextEncoding = 0;
// Head of a doubly linked list of live faces (m_nextFace, m_previousFace) that cleanup walks to
// close every font.
ZTrueText* ZTrueText::g_lpFirstFace = nullptr;

namespace {

// Stands for no previous character: a kerning lookup with it returns 0, so the first glyph of a
// text gets no pair amount.
const unsigned long kNoChar = static_cast<unsigned long>(-1);
const unsigned long kSpace = 32;
const unsigned long kByteOrderMark = 0xFEFF;
const unsigned long kReplacement = 0xFFFD;
// The highest Unicode code point. initializeAsUnicode sizes its marking table to it and drops
// codes above it.
const unsigned long kMaxCode = 0x10FFFF;

// Packs red into the low byte and alpha into the high byte. Each argument keeps only its low 8
// bits, so 256 packs as 0.
uint32_t packRGBA(long r, long g, long b, long a) {
    auto byte = [](long v) { return static_cast<uint32_t>(v) & 0xFF; };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

// Reads byte 0 to 3 of a pixel in packRGBA's order, so index 3 is alpha.
long channel(uint32_t pixel, int index) {
    return static_cast<long>(pixel >> (8 * index) & 0xFF);
}

// Applied to colours from callers, so their products with 255 stay within a byte.
float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Glyph pages double up to this size; a set that needs more loses characters.
constexpr long kLargestPage = 1024;

// Whether a glyph of this control box (26.6), grown by the margin in pixels, is larger than the
// largest page. Only a damaged face has such glyphs, and rendering one can take gigabytes.
bool largerThanAPage(const FT_BBox& box, double margin) {
    // Control boxes are in 26.6 fixed point, so dividing by 64 gives pixels: a box 70000 units
    // wide is about 1094 pixels and is refused.
    const double width = (static_cast<double>(box.xMax) - static_cast<double>(box.xMin)) / 64;
    const double height = (static_cast<double>(box.yMax) - static_cast<double>(box.yMin)) / 64;
    return width + margin > kLargestPage || height + margin > kLargestPage;
}

// The smallest power of two, at least 4, not below the value.
long powerOfTwoAtLeast(long value) {
    // Example: 300 doubles through 4, 8 and so on up to 256, then 512; 0 or a negative value gives
    // 4.
    long size = 4;
    while (size < value) size *= 2;
    return size;
}

// Whether the bytes begin as one of the font files FreeType reads (sfnt, collections, WOFF, PCF,
// BDF, Type 1, PostScript, Windows FNT, PFR, bare CFF, or compressed as X fonts are): such a file
// that FreeType refuses is a damaged font rather than something else.
bool startsAsAFont(const unsigned char* head, unsigned long size) {
    // With fewer than four bytes read, no tag can be compared and the file is reported as not a
    // font.
    if (size < 4) return false;
    // PCF files begin "\1fcp".
    static const char* const kTags[] = {"true", "typ1",  "OTTO", "ttcf", "wOFF",
                                        "wOF2", "\1fcp", "STAR", "PFR0"};
    for (const char* tag : kTags)
        if (memcmp(head, tag, 4) == 0) return true;
    // These formats are recognised by their first two or three bytes rather than by a four-byte
    // tag.
    const unsigned first = head[0], second = head[1];
    return (first == 0 && second == 1 && head[2] == 0 && head[3] == 0) ||  // TrueType
           (first == 0x80 && second == 1) ||                               // PFB
           (first == '%' && second == '!') ||                              // PostScript
           (first == 'M' && second == 'Z') ||                              // Windows FNT/FON
           (first == 1 && second == 0 && head[2] == 4) ||                  // bare CFF
           (first == 0x1F && (second == 0x8B || second == 0x9D)) ||        // gzip, compress
           (first == 'B' && second == 'Z' && head[2] == 'h');              // bzip2
}

// The coverage of a rendered glyph's pixel, 0 to 255; one-bit bitmaps count set bits as 255.
long coverageAt(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
    // Rows are pitch bytes apart, and the row is widened to long before it is multiplied by the
    // signed pitch.
    const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
    // In one-bit bitmaps the leftmost pixel is the byte's highest bit: column 10 reads byte 1
    // under mask 0x20.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[column];
    // Other pixel modes, such as colour or LCD bitmaps, count as no coverage, so such glyphs draw
    // nothing.
    return 0;
}

// Meant only for glyphs already converted by FT_Glyph_To_Bitmap, whose format the callers check.
FT_BitmapGlyph asBitmap(FT_Glyph glyph) {
    return reinterpret_cast<FT_BitmapGlyph>(glyph);
}

// The glyphs of one render: each code's bitmap (and stroked copy on the shader path), loaded once
// and kept across the passes that restart with a larger page.
struct GlyphSlots {
    // Indexed like g_nCharMap, not like the placed entries; Raster::placedSlot maps entries back
    // to these slots.
    std::vector<FT_Glyph> glyphs;
    // Present only when stroking succeeded. When present, it is the bitmap that the cell is packed
    // by.
    std::vector<FT_Glyph> strokes;
    std::vector<signed char> state;  // 0 not loaded yet, 1 loaded, -1 failed

    // All slots start null and in state 0, so the destructor frees only what loadGlyph stored.
    explicit GlyphSlots(size_t count) : glyphs(count), strokes(count), state(count) {}
    ~GlyphSlots() {
        for (FT_Glyph g : glyphs)
            if (g) FT_Done_Glyph(g);
        for (FT_Glyph g : strokes)
            if (g) FT_Done_Glyph(g);
    }
    // A copy would free each glyph twice.
    GlyphSlots(const GlyphSlots&) = delete;
    GlyphSlots& operator=(const GlyphSlots&) = delete;
};

}  // namespace

// One kerning pair of the software path, given as character codes rather than glyph indices, with
// its amount in whole pixels.
struct ZTrueText::KerningPair {
    unsigned long first, second;
    float amount;
};

// ---- Construction ----

ZTrueText::ZTrueText(const char* fontFile) {
    // Registers the class name that isZTrueText checks.
    addClass("ZTrueText");
    // The new face goes to the front of the list, where cleanup will find it.
    m_nextFace = g_lpFirstFace;
    if (g_lpFirstFace) g_lpFirstFace->m_previousFace = this;
    g_lpFirstFace = this;
    createTextBatch();
    // Only the first face, or the first after cleanup, starts the library. A failure leaves the
    // library null, and each later open reports that.
    if (!g_lpLibrary) {
        if (FT_Init_FreeType(&g_lpLibrary) != 0) {
            g_lpLibrary = nullptr;
            ZCore::logMessage("ZTrueText: the font library could not be started, ERROR");
        } else {
            // The metrics the faces were designed with are those of the classic hinter.
            FT_UInt version = TT_INTERPRETER_VERSION_35;
            FT_Property_Set(g_lpLibrary, "truetype", "interpreter-version", &version);
        }
    }
    // The first face builds the default set of 225 codes: U+FFFD plus codes 32 to 255. Sorting
    // leaves space first and U+FFFD last.
    if (g_nCharsInMap < 0) {
        g_nCharsInMap = 0;
        g_nCharMap[g_nCharsInMap++] = kReplacement;
        for (unsigned long code = 32; code <= 255; code++) g_nCharMap[g_nCharsInMap++] = code;
        g_nZTrueTextEncoding = 0;
        countMaxCharPages();
    }
    // One entry more than the set holds, for the empty entry that ends the placed ones.
    m_charCapacity = static_cast<long>(g_nCharsInMap) + 1;
    // Value-initialised, so unused entries and the terminator read as empty.
    m_chars = new ZFontExt[m_charCapacity]();
    m_stream = new FT_StreamRec();
    // Opened with kerning pairs off, true colour on and mipmaps off.
    if (fontFile) loadFontFile(fontFile, false, true, false);
}

ZTrueText::~ZTrueText() {
    // Pages and tables go first. The face is closed before the stream, the memory copy and the
    // resource are deleted, because FT_Done_Face runs the stream's close callback, which reaches
    // this object's resource or memory.
    freePages();
    freeTables();
    delete[] m_chars;
    delete[] m_gradient;
    closeFace();
    delete m_stream;
    delete[] m_memory;
    delete m_resource;
    // Unlinks the face so that cleanup no longer walks it.
    if (m_previousFace) m_previousFace->m_nextFace = m_nextFace;
    if (m_nextFace) m_nextFace->m_previousFace = m_previousFace;
    if (g_lpFirstFace == this) g_lpFirstFace = m_nextFace;
}

// Checks by class name, so it returns non-null for any face registered as ZTrueText.
ZTrueText* ZTrueText::isZTrueText(ZTextFace* face) {
    return face && face->isOfClass("ZTrueText") ? static_cast<ZTrueText*>(face) : nullptr;
}

void ZTrueText::cleanup() {
    // Faces that outlive the library keep their pages and reopen their fonts by name when next
    // used (a font given in memory cannot be).
    for (ZTrueText* face = g_lpFirstFace; face; face = face->m_nextFace) {
        // Faces without an open font are left as they are, and no reopen flag is set for them.
        if (!face->m_face) continue;
        // Closing runs the stream's close callback, which frees a memory font's copy. Since
        // loadFontFileFromPtr clears the file name, checkFontFace cannot reopen such a face.
        face->closeFace();
        face->m_reopenNeeded = true;
        delete[] face->m_memory;
        face->m_memory = nullptr;
        face->m_memorySize = 0;
    }
    // This runs only after every face is closed, because shutting the library down destroys the
    // faces it still holds, which m_face would go on pointing at.
    if (g_lpLibrary) FT_Done_FreeType(g_lpLibrary);
    g_lpLibrary = nullptr;
    ZTextFace::cleanup();
}

// ---- Glyph set ----

void ZTrueText::countMaxCharPages() {
    // Sorts only the used part; the max guards against the -1 of a map not yet filled. Sorted
    // order puts codes that share their high bits next to each other, which buildLookup needs in
    // order to give each group one lookup page.
    std::sort(g_nCharMap, g_nCharMap + std::max<int64_t>(g_nCharsInMap, 0));
}

bool ZTrueText::initializeAsUnicode(long count, const char* const* texts, long encoding) {
    // Kept between calls, like the map it fills: a fresh table of every code point each time
    // costs more in page faults than the marking itself.
    static std::vector<bool> marked;
    // Reset on every call, so codes marked by earlier texts are collected again.
    marked.assign(kMaxCode + 1, false);
    g_nCharsInMap = 0;
    // U+FFFD comes first and ASCII 32 to 127 next: 97 codes that every set holds whatever the
    // texts contain. Codes 128 to 255 enter only if a text uses them.
    g_nCharMap[g_nCharsInMap++] = kReplacement;
    for (unsigned long code = 32; code <= 127; code++) {
        g_nCharMap[g_nCharsInMap++] = code;
        marked[code] = true;
    }
    // Stored before reading, so later calls that pass -1 read with the same encoding the set was
    // built from.
    g_nZTrueTextEncoding = encoding;
    bool complete = true;
    for (long i = 0; texts && i < count; i++) {
        if (!texts[i]) continue;
        ZTextReader reader(texts[i], encoding);
        for (unsigned long code; (code = reader.next()) != 0;) {
            // Control codes, values above U+10FFFF, the byte order mark and U+FFFD (already
            // present) never enter the set.
            if (code < 32 || code > kMaxCode || code == kByteOrderMark || code == kReplacement)
                continue;
            if (marked[code]) continue;
            // Marked before the capacity test, so a code that does not fit is dropped and counted
            // only once.
            marked[code] = true;
            // Beyond kMaxChars codes are dropped, and the false result reports it.
            if (g_nCharsInMap < kMaxChars)
                g_nCharMap[g_nCharsInMap++] = code;
            else
                complete = false;
        }
    }
    // Faces keep their present pages until something re-rasterises them; the new map only affects
    // later passes.
    countMaxCharPages();
    return complete;
}

// ---- Opening ----

unsigned long ZTrueText::userReadResource(FT_Stream stream, unsigned long offset,
                                          unsigned char* buffer, unsigned long count) {
    // FreeType's read callback for file fonts; the stream's descriptor carries the face.
    ZTrueText* face = static_cast<ZTrueText*>(stream->descriptor.pointer);
    ZResource* resource = face ? face->m_resource : nullptr;
    // Offsets beyond 0x7FFFFFFF cannot be passed to the int seek, so they count as a failed seek.
    bool placed = resource && offset <= 0x7FFFFFFFul &&
                  resource->seek(ZResourceWhenceSet, static_cast<int>(offset)) == ZResourceOk;
    // A seek (count 0) answers 0 for success and anything else for failure.
    if (count == 0) return placed ? 0 : 1;
    // A failed seek reads nothing, which FreeType takes as a short read.
    if (!placed) return 0;
    // The count returned may be less than the count asked for at the file's end.
    return resource->readAndCount(buffer, count);
}

void ZTrueText::userCloseResource(FT_Stream stream) {
    ZTrueText* face = static_cast<ZTrueText*>(stream->descriptor.pointer);
    if (face && face->m_resource) face->m_resource->close();
}

// Serves FreeType from the face's private copy. Example: with 100 bytes, offset 90 and count 16,
// it copies 10 bytes and returns 10.
unsigned long ZTrueText::userReadMemory(FT_Stream stream, unsigned long offset,
                                        unsigned char* buffer, unsigned long count) {
    ZTrueText* face = static_cast<ZTrueText*>(stream->descriptor.pointer);
    // A seek to exactly the end is accepted; a seek beyond it fails.
    if (count == 0) return face && face->m_memory && offset <= face->m_memorySize ? 0 : 1;
    if (!face || !face->m_memory || offset >= face->m_memorySize) return 0;
    unsigned long n = std::min(count, face->m_memorySize - offset);
    memcpy(buffer, face->m_memory + offset, n);
    return n;
}

// FreeType calls this when the face closes, so a memory font's bytes are freed with its face.
void ZTrueText::userCloseMemory(FT_Stream stream) {
    ZTrueText* face = static_cast<ZTrueText*>(stream->descriptor.pointer);
    if (!face) return;
    delete[] face->m_memory;
    face->m_memory = nullptr;
    face->m_memorySize = 0;
}

// Setting the handle to null after closing lets callers close again without a second FT_Done_Face.
void ZTrueText::closeFace() {
    if (m_face) FT_Done_Face(m_face);
    m_face = nullptr;
}

bool ZTrueText::openStream(const char* pathName, const char* logName, bool kerningPairs,
                           bool trueColor, bool mipmaps) {
    // freeGraphics deletes the stream record, so one is made again here when needed.
    if (!m_stream) m_stream = new FT_StreamRec();
    FT_Open_Args args;
    memset(&args, 0, sizeof(args));
    // The name is only carried along: with the path flag FreeType would open the file itself.
    args.flags = FT_OPEN_STREAM;
    args.stream = m_stream;
    args.pathname = const_cast<char*>(pathName);
    // Checked after the arguments are filled and before anything is read. A missing library means
    // either cleanup ran or the library failed to start.
    if (!g_lpLibrary) {
        ZCore::logMessage("ZTrueText: %s: no font library to read it with, ERROR", logName);
        return false;
    }
    // FreeType's error tells little of why (a short file of text fails on a read, a cut font as
    // an unknown format): the first bytes tell whether the file was meant to be a font. Read
    // now, as a failed open closes the stream.
    unsigned char head[4] = {};
    // Without a read function nothing is read, headSize stays 0, and a failure is then reported as
    // not a font.
    const unsigned long headSize = m_stream->read ? m_stream->read(m_stream, 0, head, 4) : 0;
    FT_Error error = FT_Open_Face(g_lpLibrary, &args, 0, &m_face);
    if (error != 0) {
        // Cleared so that the handle reads as no face, whatever FT_Open_Face left in it.
        m_face = nullptr;
        if (!startsAsAFont(head, headSize))
            ZCore::logMessage("ZTrueText: %s: not a font file FreeType can read, ERROR", logName);
        else
            ZCore::logMessage("ZTrueText: %s: damaged font, FreeType error 0x%02X, ERROR", logName,
                              static_cast<unsigned>(error));
        return false;
    }
    // A fresh face has not warned about any size yet.
    m_unsizedWarning = 0;
    // FreeType selects a Unicode charmap when the font has one. Without any charmap, Apple Roman
    // is tried, and if that fails too, loadGlyph treats codes as glyph indices.
    if (!m_face->charmap) FT_Select_Charmap(m_face, FT_ENCODING_APPLE_ROMAN);
    m_trueColor = trueColor;
    m_mipmaps = mipmaps;
    m_kerningPairs = kerningPairs;
    // The new font's pages are built by the next prepare or markChanged, not here.
    m_renderingNeeded = true;
    m_reopenNeeded = false;
    // A face opened again keeps the size it was given.
    if (m_heightSetting > 0)
        FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(m_heightSetting));
    else if (m_heightSetting < 0)
        FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(-m_heightSetting * 64), 96, 96);
    // A positive m_heightSetting is pixels, a negative one points at 96 dpi, and 0 leaves the size
    // to setDefaultSize.
    return true;
}

// Drops any previous font and memory copy first, so a failed load leaves the face with no font.
// The colour and mipmap choices are stored even then.
bool ZTrueText::loadFontFile(const char* name, bool kerningPairs, bool trueColor, bool mipmaps) {
    closeFace();
    delete[] m_memory;
    m_memory = nullptr;
    m_memorySize = 0;
    m_trueColor = trueColor;
    m_mipmaps = mipmaps;
    if (!name) {
        ZCore::logMessage("ZTrueText: no font file named, ERROR");
        return false;
    }
    // One resource object is kept for the face's life and reopened for each file.
    if (!m_resource) m_resource = new ZResource();
    m_resource->close();
    if (m_resource->open(name, ZResourceModeRead) != ZResourceOk) {
        ZCore::logMessage("ZTrueText: %s: the file could not be opened, ERROR", name);
        return false;
    }
    // The size comes from seeking to the end, because the stream record needs its length before
    // FreeType reads from it.
    int size = 0;
    const bool measured = m_resource->seek(ZResourceWhenceEnd, 0) == ZResourceOk &&
                          m_resource->tell(size) == ZResourceOk;
    if (!measured || size <= 0 || m_resource->seek(ZResourceWhenceSet, 0) != ZResourceOk) {
        // An empty file gets its own message; any other failure to measure or rewind is reported
        // as unreadable.
        if (measured && size == 0)
            ZCore::logMessage("ZTrueText: %s: the file is empty, ERROR", name);
        else
            ZCore::logMessage("ZTrueText: %s: the file could not be read, ERROR", name);
        m_resource->close();
        return false;
    }
    if (!m_stream) m_stream = new FT_StreamRec();
    // Zeroed so that no position or state of a previous font carries over. The record belongs to
    // the face, not to FreeType, and must outlive m_face.
    memset(m_stream, 0, sizeof(*m_stream));
    m_stream->size = static_cast<unsigned long>(size);
    // The read and close callbacks find the face through this pointer.
    m_stream->descriptor.pointer = this;
    m_stream->read = userReadResource;
    m_stream->close = userCloseResource;
    m_fromMemory = false;
    // The name is recorded only on success, so a later reopen uses the last file that opened.
    if (!openStream(name, name, kerningPairs, trueColor, mipmaps)) return false;
    m_fileName = name;
    return true;
}

// Copies the bytes, so the caller's buffer need not outlive the call. The cleared file name leaves
// the face as one that checkFontFace cannot reopen.
bool ZTrueText::loadFontFileFromPtr(const unsigned char* data, unsigned long size,
                                    bool kerningPairs, bool trueColor, bool mipmaps) {
    closeFace();
    delete[] m_memory;
    m_memory = nullptr;
    m_memorySize = 0;
    if (m_resource) m_resource->close();
    m_fileName.clear();
    if (!data || size == 0) {
        ZCore::logMessage("ZTrueText: font in memory: no bytes given, ERROR");
        return false;
    }
    // Allocated with nothrow, so an oversized request is logged and returns false instead of
    // throwing.
    m_memory = new (std::nothrow) unsigned char[size];
    if (!m_memory) {
        ZCore::logMessage("ZTrueText: font in memory: no memory for a copy of %lu bytes, ERROR",
                          size);
        return false;
    }
    memcpy(m_memory, data, size);
    m_memorySize = size;
    if (!m_stream) m_stream = new FT_StreamRec();
    memset(m_stream, 0, sizeof(*m_stream));
    m_stream->size = size;
    m_stream->descriptor.pointer = this;
    m_stream->read = userReadMemory;
    m_stream->close = userCloseMemory;
    m_fromMemory = true;
    // The path given is only carried in the open arguments; the log name tells where the font came
    // from.
    return openStream("font.ttf", "font in memory", kerningPairs, trueColor, mipmaps);
}

bool ZTrueText::checkFontFace() {
    // Reopens, from its file name, a face closed by cleanup or freeGraphics. Faces loaded from
    // memory stay closed.
    if (!m_face && m_reopenNeeded && !m_fileName.empty()) {
        // Cleared before trying, so a file that no longer opens is tried once rather than on every
        // call.
        m_reopenNeeded = false;
        // A fresh stream record replaces whatever the closed face left.
        delete m_stream;
        m_stream = new FT_StreamRec();
        // A copy: the load sets the name again.
        std::string name = m_fileName;
        // Reopened with kerning pairs off, true colour on and mipmaps off, whatever the earlier
        // load used. openStream reapplies the size setting.
        loadFontFile(name.c_str(), false, true, false);
    }
    return m_face != nullptr;
}

// Every measuring and drawing call goes through here. It reopens a closed face, rebuilds the pages
// after a change (without saving an image) or uploads pages left as pixels; false means there is
// no font.
bool ZTrueText::prepare() {
    if (!checkFontFace()) return false;
    if (m_renderingNeeded)
        render(nullptr, -1, true);
    else if (m_uploadNeeded)
        uploadPages();
    return m_face != nullptr;
}

long ZTrueText::loadFlags(long base) const {
    // Fonts from memory are autohinted at compatibility level 0 and below, both for atlas glyphs
    // and for the 'M' probe.
    if (m_fromMemory && m_compatibilityLevel <= 0) base |= FT_LOAD_FORCE_AUTOHINT;
    return base;
}

// Loads the character's glyph into the face's slot and renders it, unless it is larger than the
// largest page: the face's glyph set leaves such glyphs out, and so do the texts drawn here.
bool ZTrueText::loadRenderedChar(unsigned long code, long flags) {
    // The glyph stays in m_face->glyph until the next load, and callers read it right after this
    // returns.
    if (FT_Load_Char(m_face, code, static_cast<FT_Int32>(flags)) != 0) return false;
    FT_GlyphSlot slot = m_face->glyph;
    // Only outlines are measured before rendering; bitmap glyphs render as they are.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if (largerThanAPage(box, 0)) return false;
    }
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

// ---- Sizes and settings ----

void ZTrueText::markChanged() {
    // With deferred rendering on, the flag waits for prepare or for setDeferredRendering(false).
    m_renderingNeeded = true;
    if (!m_deferred) render(nullptr, -1, true);
}

const char* ZTrueText::fontName() const {
    return m_fileName.empty() ? "font in memory" : m_fileName.c_str();
}

// setting uses the sign convention of m_heightSetting: pixels when positive, points when negative.
// A setting equal to the last one warned about is not logged again.
void ZTrueText::warnUnsized(long setting) {
    if (setting == m_unsizedWarning) return;
    m_unsizedWarning = setting;
    const long points = -setting;
    // Strike sizes are listed only for faces that are not scalable; a scalable face gets the short
    // warning.
    const bool bitmaps = !FT_IS_SCALABLE(m_face) && m_face->num_fixed_sizes > 0;
    if (!bitmaps) {
        if (setting > 0)
            ZCore::logMessage("ZTrueText: %s: font cannot be set to %ld pixels, WARNING",
                              fontName(), setting);
        else
            ZCore::logMessage("ZTrueText: %s: font cannot be set to %ld points, WARNING",
                              fontName(), points);
        return;
    }
    // Bitmap faces take only the pixel sizes of their strikes: name them.
    char sizes[128] = "";
    size_t used = 0;
    // At most 12 strike sizes are named, each y_ppem rounded from 26.6: 832 becomes (832 + 32) >>
    // 6 = 13.
    const int shown = std::min(m_face->num_fixed_sizes, 12);
    // snprintf returns the length it wanted, so used can pass the buffer's size. This test stops
    // the loop there, and the list is cut rather than written past the buffer.
    for (int i = 0; i < shown && used < sizeof(sizes); i++)
        used += static_cast<size_t>(
            snprintf(sizes + used, sizeof(sizes) - used, "%s%ld", i ? ", " : "",
                     static_cast<long>((m_face->available_sizes[i].y_ppem + 32) >> 6)));
    // An ellipsis shows that the face has more strikes than are listed.
    if (shown < m_face->num_fixed_sizes && used < sizeof(sizes))
        snprintf(sizes + used, sizeof(sizes) - used, ", ...");
    if (setting > 0) {
        ZCore::logMessage(
            "ZTrueText: %s: bitmap font has no %ld-pixel size (sizes: %s pixels), "
            "WARNING",
            fontName(), setting, sizes);
    } else {
        // As FreeType turns points at 96 dpi into pixels per em.
        const long pixels = ((points * 64 * 96 + 36) / 72 + 32) >> 6;
        ZCore::logMessage(
            "ZTrueText: %s: bitmap font has no %ld-point size of %ld pixels "
            "(sizes: %s pixels), WARNING",
            fontName(), points, pixels, sizes);
    }
}

// 768 is 12 points in 26.6 at 96 dpi, 16 pixels per em. It is applied only while no size was set
// and leaves m_heightSetting at 0, so each rasterisation applies it again.
void ZTrueText::setDefaultSize() {
    if (m_heightSetting != 0 || !m_face) return;
    if (FT_Set_Char_Size(m_face, 0, 768, 96, 96) == 0) return;
    // A size asked for before has already been refused in a line of its own.
    if (m_unsizedWarning == 0) warnUnsized(-12);
}

// Sizes below 1 are ignored. Only a change in the line height (overshoot included) re-renders, so
// asking again for the current size costs nothing.
void ZTrueText::setHeightPix(long pixels) {
    if (!checkFontFace() || pixels < 1) return;
    long before = getHeightPix();
    // A size the face refuses leaves the stored setting as it was and logs once per distinct size.
    if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixels)) != 0) {
        warnUnsized(pixels);
        return;
    }
    m_heightSetting = pixels;
    // Cleared so that a later refusal of the same size logs again.
    m_unsizedWarning = 0;
    if (getHeightPix() != before) markChanged();
}

void ZTrueText::setHeightPt(long points) {
    if (!checkFontFace() || points < 1) return;
    long before = getHeightPix();
    if (FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(points * 64), 96, 96) != 0) {
        warnUnsized(-points);
        return;
    }
    // Stored as a negative number, which marks points for openStream and warnUnsized.
    m_heightSetting = -points;
    m_unsizedWarning = 0;
    if (getHeightPix() != before) markChanged();
}

long ZTrueText::getHeightPix() {
    // Truncated to whole pixels. The overshoot of the last rasterisation is added so that the
    // height covers glyphs reaching above the ascender. Returns 0 without a font or a size.
    if (!checkFontFace() || !m_face->size) return 0;
    return static_cast<long>(m_face->size->metrics.height >> 6) + m_topOvershoot;
}

long ZTrueText::getAscenderPix() {
    if (!checkFontFace() || !m_face->size) return 0;
    return static_cast<long>(m_face->size->metrics.ascender >> 6);
}

long ZTrueText::getDescenderPix() {
    if (!checkFontFace() || !m_face->size) return 0;
    // FreeType gives the descender as a negative distance below the baseline.
    return static_cast<long>(m_face->size->metrics.descender >> 6);
}

long ZTrueText::getCompatibilityLevel() {
    return m_compatibilityLevel;
}

void ZTrueText::setCompatibilityLevel(long level) {
    m_compatibilityLevel = level;
}

bool ZTrueText::setIgnoreTopSpacing(bool ignore) {
    bool previous = m_ignoreTopSpacing;
    m_ignoreTopSpacing = ignore;
    // A change re-renders because moveBelowOvershoot applies the flag to the offsets and to the
    // height.
    if (previous != ignore) markChanged();
    return previous;
}

void ZTrueText::setDeferredRendering(bool deferred) {
    m_deferred = deferred;
    // Turning deferral off renders at once if a change is pending.
    if (!deferred && isRenderingNeeded()) render(nullptr, -1, true);
}

bool ZTrueText::isRenderingNeeded() {
    // As a side effect of checkFontFace, this also reopens a closed face.
    return checkFontFace() && m_renderingNeeded;
}

long ZTrueText::getTextEncoding() {
    return g_nZTrueTextEncoding;
}

long ZTrueText::resolveEncoding(long encoding) const {
    // -1 stands for the encoding the character map was built with.
    return encoding == -1 ? g_nZTrueTextEncoding : encoding;
}

ZGraphic* ZTrueText::getPage(long page) const {
    // Out-of-range pages give null, as do pages not yet uploaded.
    return page >= 0 && page < m_pageCount ? m_pages[page] : nullptr;
}

// ---- Rendering ----

bool ZTrueText::effectsOn() const {
    // The CPU outline and shadow apply only while the shader path is off.
    return !m_shaderRendering && (m_outlineSize > 0 || m_shadowSize > 0);
}

float ZTrueText::effectPadding() const {
    // The shader path pads by the stroke radius rounded up: 2.3 gives 3, while 2 stays 2.
    if (m_shaderRendering) return std::floor(m_shaderRadius + 0.99999f);
    float padding = m_effectPadding;
    // Otherwise the stored padding grows by one less than the effects' reach. An outline of 2 with
    // a shadow of spread 1 at offset (2, 1) reaches max(2, 2 + 1) = 3 and adds 2.
    if (m_outlineSize > 0 || m_shadowSize > 0) {
        long offset = std::labs(m_shadowDx) > std::labs(m_shadowDy) ? std::labs(m_shadowDx)
                                                                    : std::labs(m_shadowDy);
        long reach = std::max(m_outlineSize, offset + m_shadowSize);
        padding += static_cast<float>(std::max(0L, reach - 1));
    }
    return padding;
}

// The quad margin around each glyph on each axis: the shadow's offset plus spread, or the outline
// size when that is larger. Example: dx 1, spread 1 and outline 3 give mx 3.
void ZTrueText::effectMargins(long& mx, long& my) const {
    mx = std::labs(m_shadowDx) + m_shadowSize;
    if (std::labs(m_shadowDx) + 2 + m_shadowSize < m_outlineSize + 2) mx = m_outlineSize;
    my = std::labs(m_shadowDy) + m_shadowSize;
    if (std::labs(m_shadowDy) + 2 + m_shadowSize < m_outlineSize + 2) my = m_outlineSize;
}

void ZTrueText::freePages() {
    // Releases the graphics and pixel arrays of every page slot, not only the counted ones.
    for (long page = kPageCount - 1; page >= 0; page--) {
        delete m_pages[page];
        m_pages[page] = nullptr;
        // Only once its graphic is gone: the graphic reads its array again when polled.
        delete[] m_pagePixels[page];
        m_pagePixels[page] = nullptr;
        m_pageHeights[page] = 0;
    }
    m_pageCount = 0;
    m_pageSize = 0;
    m_uploadNeeded = false;
}

void ZTrueText::freeTables() {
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
    m_kerningCount = 0;
}

// Drops pages, tables, the gradient and the open font while keeping the settings. The face reopens
// by file name at the next checkFontFace; a memory font cannot come back.
void ZTrueText::freeGraphics() {
    freePages();
    m_renderingNeeded = true;
    freeTables();
    // The first entry becomes the terminator, so the table reads as empty.
    if (m_chars) m_chars[0] = ZFontExt();
    m_charCount = 0;
    delete[] m_gradient;
    m_gradient = nullptr;
    m_gradientCount = 0;
    // Closed before the stream record is deleted, because closing runs its callbacks.
    closeFace();
    m_reopenNeeded = true;
    delete m_stream;
    m_stream = nullptr;
    delete[] m_memory;
    m_memory = nullptr;
    m_memorySize = 0;
}

// Fills rows + 1 colours, one for each row of the line counted from the top. Without stops every
// row is opaque white, which leaves the glyph colour to the blit colour.
void ZTrueText::buildGradient(long rows, uint32_t* column) const {
    if (m_gradientCount <= 0 || !m_gradient) {
        for (long row = 0; row <= rows; row++) column[row] = 0xFFFFFFFFu;
        return;
    }
    auto pack = [](float r, float g, float b, float a) {
        return packRGBA(static_cast<long>(r * 255), static_cast<long>(g * 255),
                        static_cast<long>(b * 255), static_cast<long>(a * 255));
    };
    // Rows before the first stop take its colour, colours between stops are interpolated linearly,
    // and rows after the last stop take the last colour. Example: with rows 15, red at 0 and blue
    // at 1, row 0 is red, row 5 is a third of the way to blue, and row 15 is blue.
    const ZTrueTextGradientColor* previous = &m_gradient[0];
    long start = 0;
    for (long i = 0; i < m_gradientCount; i++) {
        const ZTrueTextGradientColor& stop = m_gradient[i];
        // Truncated to a row and kept within 0 to rows. Stops must be in position order, which
        // setGradient ensures.
        long end = static_cast<long>(stop.position * static_cast<float>(rows));
        end = std::max(0L, std::min(rows, end));
        for (long row = start; row < end; row++) {
            float t = static_cast<float>(row - start) / static_cast<float>(end - start);
            column[row] = pack(
                previous->r + (stop.r - previous->r) * t, previous->g + (stop.g - previous->g) * t,
                previous->b + (stop.b - previous->b) * t, previous->a + (stop.a - previous->a) * t);
        }
        previous = &stop;
        // start only moves forward, so a stop at or before the previous one fills no rows but
        // still becomes the colour interpolated from.
        if (end > start) start = end;
    }
    for (long row = start; row <= rows; row++)
        column[row] = pack(previous->r, previous->g, previous->b, previous->a);
}

// What the steps of one rasterisation share.
struct ZTrueText::Raster {
    // Pixels of effect padding added on both sides of each cell.
    long padding = 0;
    // The ascender of the current size in whole pixels; baseline placement and gradient rows are
    // measured from it.
    long ascender = 0;
    // The gradient's last row.
    long rows = 0;
    // Set when the face reports a line height of 0. The gradient then spans the height of 'M', and
    // glyph tops count as 0 when gradient rows are picked.
    bool noLineHeight = false;
    // True places each glyph at the top of its cell; false lowers it so that all glyphs share the
    // baseline.
    bool topAligned = true;
    // Set on the shader path with a positive radius; each glyph then also gets a stroked copy.
    bool stroking = false;
    // The rows + 1 packed colours from buildGradient.
    std::vector<uint32_t> gradient;
    GlyphSlots slots;
    // The glyph slot of each placed entry.
    std::vector<long> placedSlot;
    // The number of entries placed so far. Entries follow set order, so their pages are in
    // ascending order.
    long placed = 0;
    // The largest x reached on any row; together with lowest it fixes the page size.
    long widest = 0;
    // The largest y2 after the overshoot move.
    long lowest = 0;

    explicit Raster(size_t count) : slots(count), placedSlot(count) {}
};

bool ZTrueText::render(const char* imageName, long imageFormat, bool topAligned) {
    // Without a font there is nothing to render, and true is returned. A failed rasterisation or
    // upload stops before any image is written.
    if (!checkFontFace()) return true;
    if (!rasterize(topAligned) || !uploadPages()) return false;
    return savePages(imageName, imageFormat);
}

bool ZTrueText::rasterize(bool topAligned) {
    // Cleared up front, so a failing pass is not repeated by every prepare until a setting changes
    // again.
    m_renderingNeeded = false;
    freePages();
    freeTables();
    m_charCount = 0;

    // The size comes first: kerning pairs are scaled with it.
    setDefaultSize();
    int16_t* pairs = nullptr;
    uint32_t pairCount = 0;
    // The pairs come as triples of left glyph, right glyph and amount, freed with free. On failure
    // kerning is simply left out.
    if (m_kerningPairs && FT_Get_Kerning_Pairs(m_face, FT_KERNING_DEFAULT, &pairCount, &pairs)) {
        free(pairs);
        pairs = nullptr;
        pairCount = 0;
    }

    const long setSize = static_cast<long>(std::max<int64_t>(g_nCharsInMap, 0));
    // A set larger than the table grows the table while keeping the existing entries; the extra
    // slot holds the terminator.
    if (m_charCapacity < setSize + 1) {
        ZFontExt* grown = new ZFontExt[setSize + 1]();
        if (m_chars) std::copy(m_chars, m_chars + m_charCapacity, grown);
        delete[] m_chars;
        m_chars = grown;
        m_charCapacity = setSize + 1;
    }

    // One slot for each code in the set. Loaded glyphs stay cached across the page-size restarts
    // in packGlyphs.
    Raster raster(static_cast<size_t>(setSize));
    raster.padding = static_cast<long>(effectPadding());
    raster.topAligned = topAligned;
    raster.stroking = m_shaderRendering && m_shaderRadius > 0;
    raster.ascender = static_cast<long>(m_face->size->metrics.ascender >> 6);
    const long lineHeight = static_cast<long>(m_face->size->metrics.height >> 6);
    long rows;
    raster.noLineHeight = lineHeight == 0;
    // A face with no line height sizes the gradient from the height of 'M', or uses 32 rows when
    // even that fails.
    if (raster.noLineHeight) {
        if (loadRenderedChar('M', loadFlags(FT_LOAD_DEFAULT)))
            rows = static_cast<long>(m_face->glyph->metrics.height >> 6) - 1;
        else
            rows = 31;
    } else {
        rows = lineHeight - 1;
    }
    // At least 1, so the gradient holds at least two colours, rows 0 and 1.
    raster.rows = std::max(rows, 1L);
    // Reset before packing, because packGlyphs picks its first page size from getHeightPix, which
    // includes the overshoot.
    m_topOvershoot = 0;
    raster.gradient.resize(static_cast<size_t>(raster.rows) + 1);
    buildGradient(raster.rows, raster.gradient.data());

    packGlyphs(raster, setSize);
    // Bitmap-only faces (colour emoji) have no outline for any code: say why nothing shows.
    if (raster.placed == 0 && setSize > 0)
        ZCore::logMessage("ZTrueText: %s: none of the %ld characters has a glyph to draw, WARNING",
                          fontName(), setSize);
    // Ends the placed entries; the table has room because it holds one entry more than the set.
    m_chars[raster.placed] = ZFontExt();
    moveBelowOvershoot(raster);

    if (!composePages(raster)) {
        // A face without all its pages draws nothing rather than glyphs of missing pages.
        freePages();
        m_charCount = 0;
        m_chars[0] = ZFontExt();
        free(pairs);
        return false;
    }
    // Counted only now: buildLookup walks m_charCount entries and buildKerning resolves codes
    // through that lookup, so these three steps must stay in this order.
    m_charCount = raster.placed;
    buildLookup();
    buildKerning(pairs, pairCount);
    free(pairs);

    // The quads grow on each side by the effect margin plus 2, so the shadow and outline pixels
    // around the glyph are drawn too. At compatibility 0 and below the offsets move by the same
    // amount, which keeps the glyph where it was.
    if (effectsOn()) {
        long mx, my;
        effectMargins(mx, my);
        for (long i = 0; i < m_charCount; i++) {
            ZFontExt& entry = m_chars[i];
            entry.x1 -= static_cast<float>(mx + 2);
            entry.y1 -= static_cast<float>(my + 2);
            entry.x2 += static_cast<float>(mx + 2);
            entry.y2 += static_cast<float>(my + 2);
            if (m_compatibilityLevel <= 0) {
                entry.xOffset -= static_cast<float>(mx + 2);
                entry.yOffset -= static_cast<float>(my + 2);
            }
        }
    }
    // The pages reach the GPU later, in uploadPages.
    m_uploadNeeded = m_pageCount > 0;
    return true;
}

void ZTrueText::loadGlyph(Raster& raster, long slot, unsigned long code) {
    GlyphSlots& slots = raster.slots;
    // Marked as failed first, so every early return leaves the slot failed and packGlyphs does not
    // retry it after a restart.
    slots.state[slot] = -1;
    FT_UInt index;
    // Without a charmap, the code is taken as a glyph index and checked against the face's glyph
    // count.
    if (m_face->charmap) {
        index = FT_Get_Char_Index(m_face, code);
    } else {
        index = static_cast<FT_UInt>(code);
        if (code >= static_cast<unsigned long>(m_face->num_glyphs)) return;
    }
    FT_Glyph glyph = nullptr;
    // FT_LOAD_NO_BITMAP asks for outlines only, so a face that has only bitmap glyphs places
    // nothing.
    if (FT_Load_Glyph(m_face, index, static_cast<FT_Int32>(loadFlags(FT_LOAD_NO_BITMAP))) != 0 ||
        FT_Get_Glyph(m_face->glyph, &glyph) != 0)
        return;
    // No page holds such a glyph: it is refused before it is rendered.
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_SUBPIXELS, &box);
    // When stroking, the check allows for the stroke's growth by the radius on each side, plus 2.
    if (largerThanAPage(box, raster.stroking ? 2.0 * m_shaderRadius + 2 : 0)) {
        ZCore::logMessage("ZTrueText: %s: glyph %lu is larger than a page, WARNING", fontName(),
                          code);
        FT_Done_Glyph(glyph);
        return;
    }
    // The stroke is made on a copy. FT_Glyph_Stroke and FT_Glyph_To_Bitmap with destroy set
    // replace the copy in place, so after any failure it is freed once at the end.
    if (raster.stroking) {
        FT_Glyph copy = nullptr;
        FT_Stroker stroker = nullptr;
        if (FT_Glyph_Copy(glyph, &copy) == 0 && FT_Stroker_New(g_lpLibrary, &stroker) == 0) {
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(m_shaderRadius * 64),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            bool stroked = FT_Glyph_Stroke(&copy, stroker, 1) == 0 &&
                           FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0 &&
                           copy->format == FT_GLYPH_FORMAT_BITMAP;
            FT_Stroker_Done(stroker);
            if (stroked) {
                slots.strokes[slot] = copy;
                copy = nullptr;
            }
        }
        if (copy) FT_Done_Glyph(copy);
    }
    // If the plain glyph cannot become a bitmap, the stroke is released as well, so a slot does
    // not hold a stroke without its glyph.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0 ||
        glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        if (slots.strokes[slot]) FT_Done_Glyph(slots.strokes[slot]);
        slots.strokes[slot] = nullptr;
        return;
    }
    slots.glyphs[slot] = glyph;
    slots.state[slot] = 1;
}

void ZTrueText::packGlyphs(Raster& raster, long setSize) {
    GlyphSlots& slots = raster.slots;
    const long padding = raster.padding;
    // Cells start two pixels plus the padding away from the page edge.
    const long start = padding + 2;
    // Small faces, whose line is under 20 pixels, start with 256-pixel pages; others start with
    // 512.
    long pageSize = getHeightPix() < 20 ? 256 : 512;
    // Cells left to right in rows, rows down the page, pages in order; the whole pass starts again
    // with twice the page size when eight pages (five of 256) do not hold the set.
    for (;;) {
        long x = start, y = start, rowHeight = 0, page = 0;
        bool restart = false, stop = false;
        raster.placed = 0;
        raster.widest = 0;
        m_topOvershoot = 0;
        for (long i = 0; i < setSize && !stop; i++) {
            const unsigned long code = static_cast<unsigned long>(g_nCharMap[i]);
            // Loaded on first use only; a restart reuses the slot.
            if (slots.state[i] == 0) loadGlyph(raster, i, code);
            if (slots.state[i] != 1) continue;

            // When a stroked bitmap exists it sizes the cell, since it is the larger of the two.
            FT_BitmapGlyph bitmap = asBitmap(slots.strokes[i] ? slots.strokes[i] : slots.glyphs[i]);
            const long width = static_cast<long>(bitmap->bitmap.width);
            const long height = static_cast<long>(bitmap->bitmap.rows);
            // In baseline placement, a glyph reaching above the ascender gets a negative yo;
            // moveBelowOvershoot later brings such rectangles back onto the page.
            const long yo = raster.topAligned ? 0 : raster.ascender - bitmap->top;
            // Padding on both sides plus a 2-pixel gap before the next cell.
            const long cell = padding + width + 2 + padding;
            // A cell that fits no empty page of this size takes a larger page.
            if (start + cell > pageSize || start + yo + 2 + height > pageSize) {
                // Doubling restarts the whole pass, so every entry is laid out again on the larger
                // pages. At 1024 the glyph is skipped instead.
                if (pageSize < kLargestPage) {
                    pageSize *= 2;
                    restart = true;
                    break;
                }
                ZCore::logMessage("ZTrueText: %s: glyph %lu is larger than a page, WARNING",
                                  fontName(), code);
                continue;
            }
            // A cell that overruns the row moves to the next row, placed below the row's tallest
            // glyph plus padding and gap.
            if (pageSize < x + cell) {
                raster.widest = std::max(raster.widest, x);
                y += rowHeight + padding + 2 + padding;
                x = start;
            }
            rowHeight = std::max(rowHeight, yo + 2 + height);
            // The page limit is pages 0 to 4 at 256 pixels and 0 to 7 at larger sizes. Past that
            // the page size doubles, and at 1024 with eight pages full the rest of the set is
            // dropped.
            if (rowHeight + y > pageSize) {
                if (page <= 3 || (page <= 6 && pageSize > 256)) {
                    raster.widest = std::max(raster.widest, x);
                    page++;
                    x = y = start;
                    // The first row of the new page holds only this glyph so far.
                    rowHeight = yo + 2 + height;
                } else if (page <= 6 || pageSize < kLargestPage) {
                    pageSize *= 2;
                    restart = true;
                    break;
                } else {
                    ZCore::logMessage(
                        "ZTrueText: %s: maximum graphics per font reached, some characters will "
                        "be missing, WARNING.",
                        fontName());
                    stop = true;
                    break;
                }
            }
            // Records which slot this entry came from, because failed codes are skipped and
            // entries do not line up with slots.
            raster.placedSlot[raster.placed] = i;
            ZFontExt& entry = m_chars[raster.placed++];
            entry.code = code;
            entry.page = page;
            entry.x1 = static_cast<float>(x);
            entry.x2 = static_cast<float>(x + width);
            entry.y1 = static_cast<float>(y + yo);
            entry.y2 = static_cast<float>(y + yo + height);
            // FT_Glyph advances are 16.16 fixed point, and the shift truncates them to whole
            // pixels. The advance comes from the plain glyph even when a stroke sized the cell.
            entry.advance = static_cast<float>(slots.glyphs[i]->advance.x >> 16);
            entry.xOffset = static_cast<float>(bitmap->left);
            // The offsets place the bitmap relative to the pen and the line's top, using the
            // stroke's left and top when the glyph is stroked.
            entry.yOffset = static_cast<float>(raster.ascender - bitmap->top);
            entry.height = 0;
            entry.page = page;
            x += cell;
            // The largest reach above the ascender; moveBelowOvershoot moves everything down by
            // it.
            long overshoot = bitmap->top - raster.ascender;
            if (overshoot > 0 && overshoot > m_topOvershoot) m_topOvershoot = overshoot;
        }
        // A pass that did not restart is the final one, and widest then includes the last row.
        if (!restart) {
            raster.widest = std::max(raster.widest, x);
            break;
        }
    }
}

// Shifts every rectangle down by the top overshoot so that no glyph starts above its page.
// Example: with ascender 12, a glyph top of 15 gives an overshoot of 3, so every y1 and y2 grows
// by 3 and getHeightPix reports 3 more.
void ZTrueText::moveBelowOvershoot(Raster& raster) {
    const long placed = raster.placed;
    long lowest = 0;
    // A damaged face can put a glyph's top far above its ascender: moving every glyph down by
    // that much would ask for a page of gigabytes, so the move stops at the largest page.
    for (long i = 0; i < placed; i++) lowest = std::max(lowest, static_cast<long>(m_chars[i].y2));
    // The room left below the lowest glyph within the largest page: a lowest y2 of 1000 allows 23.
    const long room = std::max(0L, kLargestPage - 1 - lowest);
    if (m_topOvershoot > room) {
        ZCore::logMessage(
            "ZTrueText: %s: glyphs reach %ld pixels above the ascender, cut to %ld, WARNING",
            fontName(), m_topOvershoot, room);
        m_topOvershoot = room;
    }
    lowest = 0;
    const long overshoot = m_topOvershoot;
    for (long i = 0; i < placed; i++) {
        ZFontExt& entry = m_chars[i];
        if (overshoot > 0) {
            entry.y1 += static_cast<float>(overshoot);
            entry.y2 += static_cast<float>(overshoot);
            // When top spacing is kept, the offsets grow too, which lowers every glyph inside a
            // line made taller by the overshoot. When it is ignored, glyphs keep their offsets and
            // tall ones reach above the line's top.
            if (!m_ignoreTopSpacing) entry.yOffset += static_cast<float>(overshoot);
        }
        // The rectangle's height in whole pixels.
        entry.height =
            static_cast<float>(static_cast<long>(entry.y2) - static_cast<long>(entry.y1));
        lowest = std::max(lowest, static_cast<long>(entry.y2));
    }
    // Ignoring top spacing also keeps the overshoot out of getHeightPix.
    if (overshoot > 0 && m_ignoreTopSpacing) m_topOvershoot = 0;
    raster.lowest = lowest;
}

bool ZTrueText::composePages(Raster& raster) {
    const long placed = raster.placed;
    // All pages share one square size: the smallest power of two that holds the widest row and the
    // lowest glyph. A widest row of 300 and a lowest glyph at 180 give 512.
    const long size = powerOfTwoAtLeast(std::max(raster.widest, raster.lowest + 1));
    const size_t pixelsPerPage = static_cast<size_t>(size) * static_cast<size_t>(size);
    const bool effects = effectsOn();
    m_pageSize = size;

    // One zeroed working page. A face with nothing placed allocates none and gets no pages.
    uint32_t* pixels = placed > 0 ? new (std::nothrow) uint32_t[pixelsPerPage]() : nullptr;
    if (placed > 0 && !pixels) {
        ZCore::logMessage("ZTrueText: %s: no memory for a %ldx%ld page, ERROR", fontName(), size,
                          size);
        return false;
    }
    bool failed = false;
    long pageLowest = 0;
    // Entries come in page order, so a page is complete when the next entry lies on another page
    // or no entry follows.
    for (long i = 0; i < placed && !failed; i++) {
        const ZFontExt& entry = m_chars[i];
        drawGlyphPixels(raster, entry, raster.placedSlot[i], pixels, size);
        pageLowest = std::max(pageLowest, static_cast<long>(entry.y2));
        bool lastOfPage = i + 1 == placed || m_chars[i + 1].page != entry.page;
        if (!lastOfPage) continue;

        // With CPU effects the page gets a new array with outline and shadow; if that allocation
        // fails, the plain glyphs are kept instead.
        uint32_t* image = effects ? applyEffects(pixels, size) : nullptr;
        if (!image) image = pixels;
        m_pagePixels[m_pageCount] = image;
        // Each page's height is cut to a power of two that holds its lowest glyph plus padding and
        // gap. A lowest glyph at 100 with no padding needs 102 and gets 128.
        m_pageHeights[m_pageCount] =
            std::min(size, powerOfTwoAtLeast(pageLowest + raster.padding + 2));
        m_pageCount++;
        if (image == pixels) {
            // The page keeps this array: the next page composes into a fresh one.
            pixels = i + 1 < placed ? new (std::nothrow) uint32_t[pixelsPerPage]() : nullptr;
            if (i + 1 < placed && !pixels) failed = true;
        } else {
            // The effect array went to the page, so the working array is cleared and reused for
            // the next page.
            std::fill(pixels, pixels + pixelsPerPage, 0u);
        }
        pageLowest = 0;
    }
    // The working array is freed unless the last page kept it.
    if (pixels && (m_pageCount == 0 || pixels != m_pagePixels[m_pageCount - 1])) delete[] pixels;
    return !failed;
}

// Pixels are assigned rather than blended, each at the entry's rectangle position.
void ZTrueText::drawGlyphPixels(const Raster& raster, const ZFontExt& entry, long slot,
                                uint32_t* pixels, long size) const {
    FT_BitmapGlyph glyph = asBitmap(raster.slots.glyphs[slot]);
    FT_BitmapGlyph stroke =
        raster.slots.strokes[slot] ? asBitmap(raster.slots.strokes[slot]) : nullptr;
    const long x1 = static_cast<long>(entry.x1), y1 = static_cast<long>(entry.y1);
    // Writes one pixel when it lies on the page.
    auto put = [&](long px, long py) -> uint32_t* {
        if (px < 0 || py < 0 || px >= size || py >= size) return nullptr;
        return &pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + px];
    };
    if (!m_shaderRendering) {
        // Gradient rows count from the line's top. A pixel row lies ascender - top + r rows down,
        // clamped to the gradient, so a colour band sits at the same height in every glyph; top
        // counts as 0 for a face without a line height.
        const long top = raster.noLineHeight ? 0 : glyph->top;
        for (unsigned r = 0; r < glyph->bitmap.rows; r++) {
            long row =
                std::max(0L, std::min(raster.rows, raster.ascender - top + static_cast<long>(r)));
            uint32_t colour = raster.gradient[row];
            for (unsigned c = 0; c < glyph->bitmap.width; c++) {
                long coverage = coverageAt(glyph->bitmap, r, c);
                if (!coverage) continue;
                uint32_t* p = put(x1 + c, y1 + r);
                if (!p) continue;
                // Coverage scales the gradient's alpha, while the colour channels are written
                // unchanged.
                long alpha = coverage * channel(colour, 3) / 255;
                *p = (colour & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
            }
        }
        return;
    }
    // In the shader layout, stroke coverage goes to the second byte and glyph coverage to the
    // first, and alpha is left at 0.
    long gx = x1, gy = y1;
    if (stroke) {
        for (unsigned r = 0; r < stroke->bitmap.rows; r++)
            for (unsigned c = 0; c < stroke->bitmap.width; c++)
                if (uint32_t* p = put(x1 + c, y1 + r))
                    *p = static_cast<uint32_t>(coverageAt(stroke->bitmap, r, c)) << 8;
        // The plain glyph is aligned to the stroke by their left and top bearings. A stroke left
        // of -2 over a glyph left of 0 puts the glyph two pixels to the right.
        gx = x1 + glyph->left - stroke->left;
        gy = y1 + stroke->top - glyph->top;
    }
    // The glyph is ORed in, so the stroke byte written before stays.
    for (unsigned r = 0; r < glyph->bitmap.rows; r++)
        for (unsigned c = 0; c < glyph->bitmap.width; c++)
            if (uint32_t* p = put(gx + c, gy + r))
                *p |= static_cast<uint32_t>(coverageAt(glyph->bitmap, r, c));
}

// Returns a new page owned by the caller, or null when memory runs out. The shadow is stamped at
// every offset of its spread around the shadow offset, and the outline over it at every offset
// within its size. The alpha is then softened by a 3 by 3 box, and the plain glyphs are laid on
// top at full opacity.
uint32_t* ZTrueText::applyEffects(const uint32_t* pixels, long size) const {
    const size_t pixelsPerPage = static_cast<size_t>(size) * static_cast<size_t>(size);
    uint32_t* effect = new (std::nothrow) uint32_t[pixelsPerPage]();
    if (!effect) return nullptr;
    if (m_shadowSize > 0)
        for (long j = -m_shadowSize; j <= m_shadowSize; j++)
            for (long k = -m_shadowSize; k <= m_shadowSize; k++)
                if (j != 0 || k != 0)
                    copyOutline(pixels, 0, 0, size, size, effect, m_shadowDx + k, m_shadowDy + j,
                                m_shadowColor[0], m_shadowColor[1], m_shadowColor[2],
                                m_shadowColor[3], size);
    if (m_outlineSize > 0)
        for (long j = -m_outlineSize; j <= m_outlineSize; j++)
            for (long k = -m_outlineSize; k <= m_outlineSize; k++)
                if (j != 0 || k != 0)
                    copyOutline(pixels, 0, 0, size, size, effect, k, j, m_outlineColor[0],
                                m_outlineColor[1], m_outlineColor[2], m_outlineColor[3], size);
    blurOutline(effect, size);
    copyRect(pixels, 0, 0, size, size, effect, 0, 0, 1, size);
    return effect;
}

bool ZTrueText::uploadPages() {
    // Makes one graphic per page from its pixel array, which the page keeps. The flag is cleared
    // first so that a failure is not retried by every prepare.
    m_uploadNeeded = false;
    for (long page = 0; page < m_pageCount; page++) {
        ZGraphic* graphic = ZCore::createZGraphic();
        if (!graphic) {
            ZCore::logMessage("ZTrueText: %s: no graphic for page %ld, ERROR", fontName(), page);
            // A face without all its pages draws nothing rather than glyphs of missing pages.
            freePages();
            freeTables();
            m_charCount = 0;
            m_chars[0] = ZFontExt();
            return false;
        }
        graphic->setTextureQuality(true);
        if (m_mipmaps) graphic->generateMipMaps(true);
        graphic->makePictureFromArray(m_pagePixels[page], m_pageSize, m_pageHeights[page],
                                      m_trueColor, true, false, nullptr);
        m_pages[page] = graphic;
    }
    return true;
}

bool ZTrueText::savePages(const char* imageName, long imageFormat) {
    // Each page is written to a file named from imageName, with the index advanced for every page
    // after the first; no name means nothing to save, which counts as success. The name lives in
    // ZText's shared buffer, which savePage opens, so the two must run in this order.
    char* name = ZText::g_szGraphicFileNameBuf;
    if (!imageName || !imageName[0]) return true;
    // A name that does not fit the shared buffer is refused before it is copied.
    if (strlen(imageName) >= static_cast<size_t>(ZText::kNameSize)) {
        ZCore::logMessage("ZTrueText: the page name %s is longer than %ld characters, ERROR",
                          imageName, ZText::kNameSize - 1);
        return false;
    }
    memcpy(name, imageName, strlen(imageName) + 1);
    for (long page = 0; page < m_pageCount; page++) {
        if ((page == 0 || ZText::incrementIndexInName(name)) && savePage(page, imageFormat))
            continue;
        ZCore::logMessage("ZTrueText: page %ld could not be saved to %s, ERROR", page, name);
        return false;
    }
    return true;
}

bool ZTrueText::savePage(long page, long format) {
    // The image only borrows the page's pixels and is emptied after encoding so that it does not
    // release them. The encoded bytes are freed here whether or not the write succeeds.
    ZImage image;
    image.setPixels(static_cast<unsigned long>(m_pageSize),
                    static_cast<unsigned long>(m_pageHeights[page]), true, m_pagePixels[page],
                    false, true);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool encoded = image.encodeImage(format, data, size, 94);
    // The pixels stay the page's.
    image.setPixels(0, 0, false, nullptr, false, true);
    if (!encoded || !data) {
        delete[] data;
        return false;
    }
    ZResource file;
    // The write counts as done only when every byte was written.
    bool written = file.open(ZText::g_szGraphicFileNameBuf, ZResourceModeWrite) == ZResourceOk &&
                   file.writeAndCount(data, size) == size;
    file.close();
    delete[] data;
    return written;
}

void ZTrueText::buildLookup() {
    // Builds a two-level table from code to entry. The key is the code's bits above bit 11, and
    // each key's page stores the entry index plus one, so 0 means absent; 0x4E2D has key 9.
    // Because entries follow the sorted set, each key's codes are consecutive and share one page.
    if (m_charCount <= 0) return;
    m_lookupKeys = new long[m_charCount];
    m_lookupPages = new int64_t*[m_charCount]();
    long current = -1;
    for (long i = 0; i < m_charCount; i++) {
        const ZFontExt& entry = m_chars[i];
        long key = static_cast<long>(entry.code >> 11);
        if (current < 0 || m_lookupKeys[current] != key) {
            current = m_lookupCount++;
            m_lookupKeys[current] = key;
            m_lookupPages[current] = new int64_t[kLookupPageSize]();
        }
        m_lookupPages[current][entry.code & (kLookupPageSize - 1)] = i + 1;
        // Records where U+FFFD landed, since codes outside the set resolve to that entry.
        if (entry.code == kReplacement) m_replacementIndex = i;
    }
}

// Inverts the charmap: for each glyph index it gives a code that maps to it (the last one walked
// when several do), and 0 for glyphs that no code reaches.
std::vector<unsigned long> ZTrueText::glyphCodes() const {
    const unsigned long glyphs = static_cast<unsigned long>(m_face->num_glyphs);
    std::vector<unsigned long> codes(glyphs);
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(m_face, &index);
    // Bounded: a damaged charmap can lead the walk round in circles.
    for (unsigned long steps = 0; index != 0 && steps < glyphs; steps++) {
        if (index < glyphs) codes[index] = code;
        code = FT_Get_Next_Char(m_face, code, &index);
    }
    return codes;
}

void ZTrueText::buildKerning(const int16_t* pairs, unsigned long count) {
    // Glyph indices above 65535 cannot appear in 16-bit pairs, so such faces get no kerning.
    if (!pairs || count == 0 || m_face->num_glyphs < 1 || m_face->num_glyphs > 65535) return;
    const unsigned long glyphs = static_cast<unsigned long>(m_face->num_glyphs);
    std::vector<unsigned long> codes = glyphCodes();
    std::vector<ZTextKerningEntry*> kept;
    // Sized for every pair although fewer may be kept; the bucket chains point into this array.
    m_kerningEntries = new ZTextKerningEntry[count];
    // The bucket heads are zeroed, so empty chains end at null.
    m_kerningBuckets = new ZTextKerningEntry*[kKerningBuckets]();
    for (unsigned long i = 0; i < count; i++) {
        // Glyph indices are unsigned 16-bit numbers, checked against the face.
        unsigned left = static_cast<uint16_t>(pairs[i * 3]);
        unsigned right = static_cast<uint16_t>(pairs[i * 3 + 1]);
        int value = pairs[i * 3 + 2];
        if (value == 0 || left >= glyphs || right >= glyphs) continue;
        unsigned long first = codes[left], second = codes[right];
        // Only pairs of two placed glyphs: a code outside the set resolves to U+FFFD's entry and
        // would kern a glyph that is not its own. The set's lowest code (entry 0) is left out.
        long firstIndex = getCharTableIndex(first), secondIndex = getCharTableIndex(second);
        if (firstIndex <= 0 || secondIndex <= 0 || m_chars[firstIndex].code != first ||
            m_chars[secondIndex].code != second)
            continue;
        ZTextKerningEntry& entry = m_kerningEntries[m_kerningCount++];
        entry.first = first;
        entry.second = second;
        // Amounts are shifted from 26.6 to pixels by an arithmetic shift that floors, so -70
        // becomes -2.
        entry.amount = static_cast<float>(value >> 6);
        // The bucket joins the low six bits of each code: 'A' (65) followed by 'V' (86) gives (22
        // << 6) | 1 = 1409. New entries go to the head of the chain, so for a repeated pair the
        // later entry is found first.
        entry.bucket = static_cast<long>(((second & 63) << 6) | (first & 63));
        entry.bucketNext = m_kerningBuckets[entry.bucket];
        m_kerningBuckets[entry.bucket] = &entry;
    }
    // With nothing kept, both arrays go, which getKerningForCharPair and pairAmount read as no
    // kerning.
    if (m_kerningCount == 0) {
        delete[] m_kerningEntries;
        delete[] m_kerningBuckets;
        m_kerningEntries = nullptr;
        m_kerningBuckets = nullptr;
    }
}

long ZTrueText::getCharTableIndex(unsigned long code) {
    // Scans the keys linearly for the code's page. A code outside the set, or one whose page has
    // no entry for it, gets the replacement index; the byte order mark gives -1.
    if (!m_chars || code == kByteOrderMark) return -1;
    long key = static_cast<long>(code >> 11);
    for (long i = 0; i < m_lookupCount; i++) {
        if (m_lookupKeys[i] != key) continue;
        int64_t slot = m_lookupPages[i][code & (kLookupPageSize - 1)];
        return slot ? static_cast<long>(slot - 1) : m_replacementIndex;
    }
    return m_replacementIndex;
}

float ZTrueText::getKerningForCharPair(unsigned long first, unsigned long second) {
    // Uses the same bucket formula as buildKerning. kNoChar on either side means there is no pair.
    if (first == kNoChar || second == kNoChar || !m_kerningBuckets) return 0;
    for (const ZTextKerningEntry* entry = m_kerningBuckets[((second & 63) << 6) | (first & 63)];
         entry; entry = entry->bucketNext)
        if (entry->first == first && entry->second == second) return entry->amount;
    return 0;
}

bool ZTrueText::doesCharExist(unsigned long code) {
    // Reopens a closed face first. A code missing from the set counts as existing whenever the
    // replacement index is not negative, because getCharTableIndex falls back to it.
    checkFontFace();
    if (!m_chars || code == kByteOrderMark) return false;
    return getCharTableIndex(code) >= 0;
}

// ---- Effects ----

void ZTrueText::setOutline(long size, float r, float g, float b, float a) {
    // The size is clamped to 0..3 and the colour to 0..1; an unchanged request returns without
    // re-rendering.
    size = std::max(0L, std::min(3L, size));
    float colour[4] = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
    if (size == m_outlineSize && memcmp(colour, m_outlineColor, sizeof(colour)) == 0) return;
    m_outlineSize = size;
    memcpy(m_outlineColor, colour, sizeof(colour));
    // The padding only ever grows, so a smaller outline set later keeps the larger padding. An
    // outline of 2 without a shadow needs 3.
    float needed =
        static_cast<float>(std::max(std::max(m_shadowDx, m_shadowDy) + m_shadowSize, size) + 1);
    m_effectPadding = std::max(m_effectPadding, needed);
    markChanged();
}

void ZTrueText::setDropShadow(long size, long distance, float angle, float r, float g, float b,
                              float a) {
    size = std::max(0L, std::min(3L, size));
    distance = std::max(0L, std::min(3L, distance));
    // Converts degrees to radians. The offsets truncate toward zero: distance 3 at 45 degrees
    // gives (2, 2), and at 0 degrees gives (3, 0).
    double radians = angle * 3.1415927 / 180;
    long dx = static_cast<long>(std::cos(radians) * static_cast<double>(distance));
    long dy = static_cast<long>(std::sin(radians) * static_cast<double>(distance));
    float colour[4] = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
    if (size == m_shadowSize && dx == m_shadowDx && dy == m_shadowDy &&
        memcmp(colour, m_shadowColor, sizeof(colour)) == 0)
        return;
    m_shadowSize = size;
    m_shadowDx = dx;
    m_shadowDy = dy;
    memcpy(m_shadowColor, colour, sizeof(colour));
    // Uses the signed offsets, so a shadow pointing left or up needs only its spread plus one.
    float needed = static_cast<float>(std::max(std::max(dx, dy) + size, size) + 1);
    m_effectPadding = std::max(m_effectPadding, needed);
    markChanged();
}

void ZTrueText::setGradient(long count, const ZTrueTextGradientColor* stops) {
    // A negative count or null stops clear the gradient.
    if (count < 0 || !stops) count = 0;
    if (count == m_gradientCount &&
        (count == 0 || memcmp(stops, m_gradient, sizeof(*stops) * static_cast<size_t>(count)) == 0))
        return;
    ZTrueTextGradientColor* copy = count > 0 ? new ZTrueTextGradientColor[count] : nullptr;
    if (copy) std::copy(stops, stops + count, copy);
    // Sorted by position with adjacent swaps, which keep equal positions in their given order;
    // buildGradient needs the stops sorted.
    for (long pass = 0; pass < count; pass++)
        for (long i = 0; i + 1 < count; i++)
            if (copy[i].position > copy[i + 1].position) std::swap(copy[i], copy[i + 1]);
    delete[] m_gradient;
    m_gradient = copy;
    m_gradientCount = count;
    markChanged();
}

bool ZTrueText::setShaderRendering(bool enable, float outlineRadius) {
    // Only flags a re-render, without markChanged, so the change takes effect at the next prepare
    // even when rendering is not deferred. Returns the previous mode.
    bool previous = m_shaderRendering;
    if (enable != m_shaderRendering || outlineRadius != m_shaderRadius) {
        m_shaderRendering = enable;
        m_shaderRadius = outlineRadius;
        m_renderingNeeded = true;
    }
    return previous;
}

// Stamps the source's alpha into the destination as a flat colour at an offset. Each pixel's
// strength is the source alpha times the colour's alpha, over 256, so 255 and 255 give 254. The
// destination colour moves toward the stamp by that strength, and alpha keeps the larger value.
void ZTrueText::copyOutline(const uint32_t* source, long sx1, long sy1, long sx2, long sy2,
                            uint32_t* destination, long offsetX, long offsetY, float r, float g,
                            float b, float a, long size) {
    const long colour[3] = {static_cast<long>(clamp01(r) * 255),
                            static_cast<long>(clamp01(g) * 255),
                            static_cast<long>(clamp01(b) * 255)};
    const long alpha = static_cast<long>(clamp01(a) * 255);
    for (long y = std::max(0L, sy1); y < std::min(size, sy2); y++) {
        long dy = y + offsetY;
        if (dy < 0 || dy >= size) continue;
        for (long x = std::max(0L, sx1); x < std::min(size, sx2); x++) {
            long dx = x + offsetX;
            if (dx < 0 || dx >= size) continue;
            long t = channel(source[y * size + x], 3) * alpha >> 8;
            if (!t) continue;
            uint32_t& d = destination[dy * size + dx];
            long out[4];
            for (int c = 0; c < 3; c++) {
                long v = channel(d, c);
                out[c] = v + ((colour[c] - v) * t >> 8);
            }
            out[3] = std::max(channel(d, 3), t);
            d = packRGBA(out[0], out[1], out[2], out[3]);
        }
    }
}

void ZTrueText::blurOutline(uint32_t* buffer, long size) {
    // Clears the alpha of the border first. Each inner pixel then takes the mean of its 3 by 3
    // neighbourhood's alpha, with its colour unchanged.
    if (size < 1) return;
    for (long i = 0; i < size; i++) {
        buffer[i] &= 0x00FFFFFFu;
        buffer[(size - 1) * size + i] &= 0x00FFFFFFu;
        buffer[i * size] &= 0x00FFFFFFu;
        buffer[i * size + size - 1] &= 0x00FFFFFFu;
    }
    for (long y = 1; y < size - 1; y++)
        for (long x = 1; x < size - 1; x++) {
            long sum = 0;
            for (long j = -1; j <= 1; j++)
                for (long k = -1; k <= 1; k++) sum += channel(buffer[(y + j) * size + x + k], 3);
            uint32_t& p = buffer[y * size + x];
            p = (p & 0x00FFFFFFu) | static_cast<uint32_t>(sum / 9) << 24;
        }
}

void ZTrueText::copyRect(const uint32_t* source, long sx1, long sy1, long sx2, long sy2,
                         uint32_t* destination, long offsetX, long offsetY, float opacity,
                         long size) {
    // Lays the source over the destination, with opacity scaling the source alpha up to at most
    // 255. Colour blends by that alpha over 255, and alpha keeps the larger value.
    const long scale = std::min(255L, static_cast<long>(opacity * 255));
    for (long y = std::max(0L, sy1); y < std::min(size, sy2); y++) {
        long dy = y + offsetY;
        if (dy < 0 || dy >= size) continue;
        for (long x = std::max(0L, sx1); x < std::min(size, sx2); x++) {
            long dx = x + offsetX;
            if (dx < 0 || dx >= size) continue;
            uint32_t s = source[y * size + x];
            long t = channel(s, 3) * scale / 255;
            uint32_t& d = destination[dy * size + dx];
            long out[4];
            for (int c = 0; c < 3; c++) {
                long v = channel(d, c);
                out[c] = v + (channel(s, c) - v) * t / 255;
            }
            out[3] = std::max(t, channel(d, 3));
            d = packRGBA(out[0], out[1], out[2], out[3]);
        }
    }
}

bool ZTrueText::saveFontTableAndBitmap(const char* tablePath, const char* imagePath,
                                       long imageFormat, bool topAligned) {
    // Pixels only: the pages reach OpenGL when the face is next drawn, so an export needs no
    // display.
    if (checkFontFace() && (!rasterize(topAligned) || !savePages(imagePath, imageFormat)))
        return false;
    // A null table path fails even after the pages were saved. Without a font, the table of the
    // last pass is written.
    if (!tablePath) return false;
    ZResource file;
    if (file.open(tablePath, ZResourceModeWrite) != ZResourceOk) return false;
    // The header gives format 3, then the page count, entry count, line height and kerning count;
    // '%%' prints a single percent sign.
    file.print("%%ztext 3 %ld %ld %ld %ld\n", m_pageCount, m_charCount, getHeightPix(),
               m_kerningCount);
    for (long i = 0; i < m_charCount; i++) {
        const ZFontExt& e = m_chars[i];
        // Each entry gives its code, its rectangle x1 y1 x2 y2, advance, height, page, and then
        // the x and y offsets, all truncated.
        file.print("%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", static_cast<long>(e.code),
                   static_cast<long>(e.x1), static_cast<long>(e.y1), static_cast<long>(e.x2),
                   static_cast<long>(e.y2), static_cast<long>(e.advance),
                   static_cast<long>(e.y2) - static_cast<long>(e.y1), e.page,
                   static_cast<long>(e.xOffset), static_cast<long>(e.yOffset));
    }
    // Then each kept kerning pair is written as first code, second code and amount.
    for (long i = 0; i < m_kerningCount; i++) {
        const ZTextKerningEntry& k = m_kerningEntries[i];
        file.print("%ld %ld %ld\n", static_cast<long>(k.first), static_cast<long>(k.second),
                   static_cast<long>(k.amount));
    }
    bool written = !file.checkError();
    file.close();
    return written;
}

// ---- Software drawing ----

void ZTrueText::loadSoftwarePairs(KerningPair*& pairs, long& count) {
    pairs = nullptr;
    count = 0;
    // Pairs are kept in codes like the atlas table, but every pair of in-range glyphs stays, zero
    // amounts and codes outside the set included.
    if (!m_kerningPairs || m_face->num_glyphs < 1 || m_face->num_glyphs > 65535) return;
    int16_t* raw = nullptr;
    uint32_t rawCount = 0;
    // A failure or an empty result gives no pairs, and the raw list is freed either way.
    if (FT_Get_Kerning_Pairs(m_face, FT_KERNING_DEFAULT, &rawCount, &raw) != 0 || !raw) {
        free(raw);
        return;
    }
    const unsigned long glyphs = static_cast<unsigned long>(m_face->num_glyphs);
    std::vector<unsigned long> codes = glyphCodes();
    pairs = new KerningPair[rawCount];
    for (uint32_t i = 0; i < rawCount; i++) {
        unsigned left = static_cast<uint16_t>(raw[i * 3]);
        unsigned right = static_cast<uint16_t>(raw[i * 3 + 1]);
        if (left >= glyphs || right >= glyphs) continue;
        // Amounts floor from 26.6 to pixels, as in buildKerning.
        pairs[count++] = {codes[left], codes[right], static_cast<float>(raw[i * 3 + 2] >> 6)};
    }
    free(raw);
}

float ZTrueText::walkSoftwareGlyphs(const uint64_t* codes, float pen, float kerning,
                                    bool forceAutoHint, const std::function<void(long)>& glyph) {
    // Walks a zero-ended code array with its own pen. Each glyph is rendered in the face's slot,
    // and the callback gets its left edge (the pen rounded plus the bitmap left). The pen then
    // moves by the advance, the kerning and any space adjustment. The pairs are loaded again on
    // every call and searched linearly.
    KerningPair* pairs;
    long pairCount;
    loadSoftwarePairs(pairs, pairCount);
    unsigned long previous = kNoChar;
    for (const uint64_t* p = codes; *p; p++) {
        unsigned long code = static_cast<unsigned long>(*p);
        // Skipped as the atlas skips it, and like there it still ends the kerning pair.
        if (code == kByteOrderMark) {
            previous = code;
            continue;
        }
        // The first pair matching previous and code adds its amount before the glyph.
        for (long i = 0; i < pairCount; i++)
            if (pairs[i].first == previous && pairs[i].second == code) {
                pen += pairs[i].amount;
                break;
            }
        previous = code;
        // A glyph that will not load or render adds no advance, yet it still ends the kerning
        // pair.
        if (!loadRenderedChar(code, forceAutoHint ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT))
            continue;
        FT_GlyphSlot slot = m_face->glyph;
        glyph(static_cast<long>(roundHalfUp(pen)) + slot->bitmap_left);
        // Slot advances are 26.6, and the shift truncates them to whole pixels.
        pen += static_cast<float>(slot->advance.x >> 6) + kerning;
        if (code == kSpace) pen += m_spaceAdjustment;
    }
    delete[] pairs;
    return pen;
}

long ZTrueText::getArraySizeForString(const uint64_t* codes, float kerning, long& right,
                                      long& lineHeight, float& penEnd, long& bottom,
                                      bool forceAutoHint) {
    // Measures a code array for drawStringToArray. right is the right edge of the last glyph
    // drawn, bottom is the deepest glyph row below the line's top, and penEnd is the pen after the
    // last advance. Returns the line height, or 0 without a font.
    right = lineHeight = bottom = 0;
    penEnd = 0;
    if (!checkFontFace() || !codes) return 0;
    // The glyphs are placed by the ascender of the size they are drawn at.
    setDefaultSize();
    const long ascender = static_cast<long>(m_face->size->metrics.ascender >> 6);
    penEnd = walkSoftwareGlyphs(codes, 0, kerning, forceAutoHint, [&](long x) {
        FT_GlyphSlot slot = m_face->glyph;
        right = x + static_cast<long>(slot->bitmap.width);
        bottom =
            std::max(bottom, static_cast<long>(slot->bitmap.rows) + ascender - slot->bitmap_top);
    });
    lineHeight = static_cast<long>(m_face->size->metrics.height >> 6);
    return lineHeight;
}

void ZTrueText::drawStringToArray(const uint64_t* codes, uint32_t* pixels, long x, long y,
                                  float kerning, long width, long height, bool forceAutoHint) {
    // Draws a code array into a caller's width by height RGBA array at (x, y) with the face's
    // colour and blend; pixels outside the array are skipped.
    if (!checkFontFace() || !codes || !pixels) return;
    setDefaultSize();
    const long ascender = static_cast<long>(m_face->size->metrics.ascender >> 6);
    const long colour[3] = {static_cast<long>(clamp01(m_color[0]) * 255),
                            static_cast<long>(clamp01(m_color[1]) * 255),
                            static_cast<long>(clamp01(m_color[2]) * 255)};
    const long alpha = static_cast<long>(clamp01(m_color[3] * m_blend) * 255);
    walkSoftwareGlyphs(codes, static_cast<float>(x), kerning, forceAutoHint, [&](long gx) {
        FT_GlyphSlot slot = m_face->glyph;
        long gy = y + ascender - slot->bitmap_top;
        for (unsigned r = 0; r < slot->bitmap.rows; r++) {
            long py = gy + static_cast<long>(r);
            if (py < 0 || py >= height) continue;
            for (unsigned c = 0; c < slot->bitmap.width; c++) {
                long px = gx + static_cast<long>(c);
                if (px < 0 || px >= width) continue;
                long v = coverageAt(slot->bitmap, r, c);
                if (!v) continue;
                uint32_t& d = pixels[py * width + px];
                long a = v * alpha / 255;
                // On a transparent pixel w is full, so coverage 128 writes the colour unchanged
                // with alpha 128. On an opaque pixel w equals a, and this becomes the usual over
                // blend.
                long w = ((255 - channel(d, 3)) * (255 - v) / 255 + v) * alpha / 255;
                long out[4];
                for (int k = 0; k < 3; k++)
                    out[k] = channel(d, k) * (255 - a) / 255 + w * colour[k] / 255;
                out[3] = std::max(channel(d, 3), a);
                d = packRGBA(out[0], out[1], out[2], out[3]);
            }
        }
    });
}

// ---- Measuring ----

const ZFontExt* ZTrueText::resolve(unsigned long code) {
    long index = getCharTableIndex(code);
    // Indices at or past the placed count give null.
    return index >= 0 && index < m_charCount ? &m_chars[index] : nullptr;
}

float ZTrueText::pairAmount(unsigned long previous, unsigned long code) {
    // No kerning hash means no pairs were kept.
    return m_kerningBuckets ? getKerningForCharPair(previous, code) : 0;
}

float ZTrueText::getStringWidth(const char* text, float kerning, float scale, long encoding,
                                unsigned long* lastChar, bool withOverhang) {
    // Sums the kerning, advance and extra spacing of each resolved code. lastChar carries the
    // previous code between calls so that a text measured in pieces kerns across them, and in that
    // case no effect margin is added. From compatibility 1 the last glyph's overhang counts: a
    // glyph 9 pixels wide with advance 7 adds 2.
    if (!prepare()) return 0;
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    float width = 0, overhang = 0;
    ZTextReader reader(text, resolveEncoding(encoding));
    // Every code, skipped ones included, becomes the previous code for the next pair.
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        width += pairAmount(previous, code) + glyph->advance + kerning;
        overhang = (glyph->x2 - glyph->x1) - glyph->advance;
    }
    if (lastChar) *lastChar = previous;
    if (overhang > 0 && withOverhang && m_compatibilityLevel >= 1) width += overhang;
    if (!lastChar && m_compatibilityLevel >= 1 && effectsOn()) {
        long mx, my;
        effectMargins(mx, my);
        width += static_cast<float>(mx + 2);
    }
    return width * scale;
}

float ZTrueText::getNCharWidth(const char* text, long count, float kerning, float scale) {
    // Counts only codes that resolve, reading with the map's encoding; no overhang or margin is
    // added.
    if (!prepare() || count < 1) return 0;
    float width = 0;
    unsigned long previous = kNoChar;
    ZTextReader reader(text, g_nZTrueTextEncoding);
    long n = 0;
    for (unsigned long code; n < count && (code = reader.next()) != 0; previous = code) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        width += pairAmount(previous, code) + glyph->advance + kerning;
        n++;
    }
    return width * scale;
}

float ZTrueText::getCharWidth(unsigned long code, float kerning) {
    if (!prepare() || code == 0 || code == kByteOrderMark) return 0;
    const ZFontExt* glyph = resolve(code);
    return glyph ? glyph->advance + kerning : 0;
}

float ZTrueText::getCharXOffset(unsigned long) {
    return 0;
}

float ZTrueText::getStringHeight(const char* text, long encoding) {
    // At level 0 and below this is the line height. At level 1 it is the taller of the line height
    // and the deepest glyph bottom (rectangle height plus offset); at higher levels it is the
    // deepest glyph bottom alone.
    if (!prepare()) return 0;
    if (m_compatibilityLevel <= 0) return static_cast<float>(getHeightPix());
    long resolved = resolveEncoding(encoding);
    float height = m_compatibilityLevel == 1 ? static_cast<float>(getHeightPix()) : 0;
    ZTextReader reader(text, resolved);
    for (unsigned long code; (code = reader.next()) != 0;) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        float h = glyph->y2 - glyph->y1 + glyph->yOffset + (resolved == 5 ? 1 : 0);
        height = std::max(height, h);
    }
    return height;
}

// ---- Colour and blending ----

void ZTrueText::applyPageState(ZGraphic* graphic) {
    graphic->setBlitColor(m_color[0], m_color[1], m_color[2], m_color[3]);
}

void ZTrueText::getColor(float* rgba) {
    if (rgba) memcpy(rgba, m_color, sizeof(m_color));
}

void ZTrueText::setColor(float r, float g, float b, float a) {
    setBlitColor(r, g, b, a);
}

void ZTrueText::setBlitColor(float r, float g, float b, float a) {
    // Pages still waiting as pixels are uploaded first so that the colour reaches every page. The
    // software path also draws with this colour.
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
    if (m_uploadNeeded) uploadPages();
    for (long page = 0; page < m_pageCount; page++)
        if (m_pages[page]) applyPageState(m_pages[page]);
}

void ZTrueText::setBlend(float blend) {
    // Stored only; it scales each blit and the software path's alpha at draw time.
    m_blend = blend;
}

void ZTrueText::setAlphaMode(long mode) {
    eTazelAlphaOp source = m_sourceOp, destination = m_destinationOp;
    // The mode becomes a pair of source and destination operations, which are applied as
    // setAlphaOp applies them.
    alphaModeFactors(mode, source, destination);
    setAlphaOp(source, destination);
}

void ZTrueText::setAlphaOp(eTazelAlphaOp source, eTazelAlphaOp destination) {
    m_sourceOp = source;
    m_destinationOp = destination;
    // Pending pages are uploaded first so that every page gets the operations.
    if (m_uploadNeeded) uploadPages();
    for (long page = 0; page < m_pageCount; page++)
        if (m_pages[page])
            m_pages[page]->setAlphaOp(source, destination, eTazelAlphaOpSameAsColor,
                                      eTazelAlphaOpSameAsColor);
}

float ZTrueText::getYSpacing() {
    return m_ySpacing;
}

void ZTrueText::setYSpacing(float spacing) {
    m_ySpacing = spacing;
}

void ZTrueText::setSpaceAdjustment(float adjustment) {
    m_spaceAdjustment = adjustment;
}

float ZTrueText::getMultilineHorizPadding() {
    return m_horizPadding;
}

void ZTrueText::setMultilineHorizPadding(float padding) {
    m_horizPadding = padding;
}

// ---- Drawing ----

void ZTrueText::drawGlyph(ZTextPageBatch& batch, const ZFontExt& glyph, float sx1, float sy1,
                          float sx2, float sy2, float x, float y, ZMatrix* matrix) {
    // The batch switches to the glyph's page; without one, the glyph is skipped.
    ZBatch* open = batch.begin(glyph.page);
    if (!open) return;
    if (matrix)
        open->blitAlphaRectMatrixF(sx1, sy1, sx2, sy2, x, y, x + (sx2 - sx1), y + (sy2 - sy1),
                                   matrix, 0, 1, 1, 0, 0, m_blend, false, false, 0, 0);
    else
        open->blitFastRectFxF(sx1, sy1, sx2, sy2, x, y, 1, m_blend, 0, 0);
}

void ZTrueText::drawStringFromLeft(const char* text, long x, long y, float kerning, long encoding,
                                   unsigned long* lastChar, long* endX, ZMatrix* matrix) {
    // Each glyph lands on the pen plus kerning rounded half up, while the pen keeps its fraction;
    // source rectangles end one past x2 and y2. endX gets the pen truncated, and lastChar the last
    // code for a following call.
    if (!prepare()) return;
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, m_pageCount);
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    float pen = static_cast<float>(x);
    const float top = static_cast<float>(y);
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        float amount = pairAmount(previous, code);
        float dx = roundHalfUp(pen + amount);
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  dx + glyph->xOffset, top + glyph->yOffset, matrix);
        pen += amount + glyph->advance + kerning;
        if (code == kSpace) pen += m_spaceAdjustment;
    }
    batch.end();
    if (lastChar) *lastChar = previous;
    if (endX) *endX = static_cast<long>(pen);
}

void ZTrueText::drawFromRight(const char* text, float x, float y, float kerning, bool wholePixels) {
    // Codes are read first so that the walk can run from the end. For each glyph the pen moves
    // left by its pair with the following code and by its advance, then the glyph draws at the
    // pen, floored when whole pixels are asked for.
    if (!prepare()) return;
    std::vector<unsigned long> codes;
    ZTextReader reader(text, g_nZTrueTextEncoding);
    for (unsigned long code; (code = reader.next()) != 0;) codes.push_back(code);
    ZTextPageBatch batch(m_pages, m_pageCount);
    unsigned long next = kNoChar;
    float pen = x;
    for (size_t i = codes.size(); i-- > 0; next = codes[i]) {
        unsigned long code = codes[i];
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        pen -= pairAmount(code, next);
        pen -= glyph->advance + kerning;
        float gx = wholePixels ? std::floor(pen) : pen;
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  gx + glyph->xOffset, y + glyph->yOffset, nullptr);
    }
}

void ZTrueText::drawStringFromRight(const char* text, long x, long y, float kerning) {
    drawFromRight(text, static_cast<float>(x), static_cast<float>(y), kerning, true);
}

void ZTrueText::drawStringFromRightF(const char* text, float x, float y, float kerning) {
    drawFromRight(text, x, y, kerning, true);
}

void ZTrueText::drawStringCentered(const char* text, long x1, long x2, long y, float kerning) {
    // Centres by the width with overhang, and integer halves truncate: a width of 41 within 100
    // starts at x1 + 29.
    long width = static_cast<long>(getStringWidth(text, kerning, 1, -1, nullptr, true));
    drawStringFromLeft(text, x1 + ((x2 - x1) - width) / 2, y, kerning, -1, nullptr, nullptr,
                       nullptr);
}

void ZTrueText::drawStringFromLeftF(const char* text, float x, float y, float kerning, float scale,
                                    long encoding) {
    // Scale spreads the pen steps (advance, kerning, space adjustment) but not the glyphs or the
    // pair amounts.
    if (!prepare()) return;
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, m_pageCount);
    unsigned long previous = kNoChar;
    float pen = x;
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        float amount = pairAmount(previous, code);
        drawGlyph(batch, *glyph, glyph->x1, glyph->y1, glyph->x2 + 1, glyph->y2 + 1,
                  pen + amount + glyph->xOffset, y + glyph->yOffset, nullptr);
        pen += (glyph->advance + kerning) * scale + amount;
        if (code == kSpace) pen += m_spaceAdjustment * scale;
    }
}

void ZTrueText::drawStringCenteredF(const char* text, float x1, float x2, float y, float kerning) {
    float width = getStringWidth(text, kerning, 1, -1, nullptr, true);
    drawStringFromLeftF(text, x1 + ((x2 - x1) - width) * 0.5f, y, kerning, 1, -1);
}

void ZTrueText::drawClipped(const char* text, float left, float top, float right, float bottom,
                            float offsetX, float offsetY, float kerning, long cursorIndex,
                            ZTextFaceCharCallback callback, void* userData, long encoding,
                            unsigned long* lastChar, long* endX, ZMatrix* matrix,
                            bool wholePixels) {
    // Draws one line clipped to the rectangle and reports the cursor character's box to the
    // callback: phase 0 before the glyph is drawn, 1 after it, and 2 once the line is done, with
    // the last box. The end of the text counts as one more index, sized as a space, so a cursor
    // can sit after the last character.
    if (!prepare()) return;
    // An inverted rectangle becomes empty rather than being swapped.
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    float pen = left + offsetX;
    const float lineTop = top + offsetY;
    const float cursorTop = std::max(top, lineTop);
    ZTextReader reader(text, resolveEncoding(encoding));
    ZTextPageBatch batch(m_pages, m_pageCount);
    unsigned long previous = lastChar ? *lastChar : kNoChar;
    bool reached = false;
    float box[4] = {0, 0, 0, 0};
    // Ends and begins the batch around a callback, so that the callback may draw.
    auto call = [&](long phase) {
        // The page that was open before the call is reopened after it.
        long page = batch.open();
        batch.end();
        callback(this, userData, phase, box[0], box[1], box[2], box[3]);
        if (page >= 0) batch.begin(page);
    };
    for (long index = 0;; index++) {
        unsigned long code = reader.next();
        const bool atEnd = code == 0;
        // The byte order mark takes no index and is not drawn, but it ends the kerning pair.
        if (code == kByteOrderMark) {
            previous = code;
            index--;
            continue;
        }
        const ZFontExt* glyph = resolve(atEnd ? kSpace : code);
        // A code that does not resolve ends the line here.
        if (!glyph) break;
        if (!atEnd) pen += pairAmount(previous, code);
        float dx = wholePixels ? roundHalfUp(pen + glyph->xOffset) : pen + glyph->xOffset;
        // A glyph starting at or past the right edge ends the line.
        if (dx >= right) break;
        float sw = glyph->x2 + 1 - glyph->x1, sh = glyph->y2 + 1 - glyph->y1;
        float sx = 0, sy = 0;
        float dy = lineTop + glyph->yOffset;
        // The source height is cut so that nothing draws below bottom.
        if (dy + sh > bottom) sh = bottom - dy;
        // A glyph entirely below, above or left of the rectangle is not drawn and gets no cursor
        // box, but the pen still advances.
        bool invisible = dy >= bottom || dy < top - sh || dx + glyph->advance <= left;
        float cw = glyph->advance;
        if (!invisible) {
            // Clipping at the top and left moves the source start: a glyph at dx 95 against a left
            // edge of 100 starts 5 pixels into its source.
            if (dy < top) {
                sy = top - dy;
                dy = top;
            }
            cw = std::min(cw, right - dx);
            sw = std::min(sw, right - dx);
            if (dx < left) {
                sx = left - dx;
                dx = left;
            }
        }
        bool cursorHere = index == cursorIndex && callback;
        if (cursorHere && !invisible) {
            box[0] = dx;
            box[1] = cursorTop;
            box[2] = dx + std::max(cw, sw) - sx;
            // The cursor box spans one line height down from the later of top and the line's top,
            // cut at bottom.
            box[3] = std::min(bottom, lineTop + static_cast<float>(getHeightPix()));
            call(0);
            reached = true;
        }
        // The matrix is used only in the whole-pixel variant.
        if (!invisible && !atEnd)
            drawGlyph(batch, *glyph, glyph->x1 + sx, glyph->y1 + sy, glyph->x1 + sw, glyph->y1 + sh,
                      dx, dy, wholePixels ? matrix : nullptr);
        if (atEnd) {
            if (cursorHere && reached) call(1);
            // Reaching the end reports 0 as the last code.
            previous = 0;
            break;
        }
        pen += glyph->advance + kerning;
        if (code == kSpace) pen += m_spaceAdjustment;
        // endX is measured from left and updated after each character.
        if (endX) *endX = static_cast<long>(pen - left);
        if (cursorHere && reached) call(1);
        previous = code;
    }
    if (lastChar) *lastChar = previous;
    batch.end();
    if (reached) callback(this, userData, 2, box[0], box[1], box[2], box[3]);
}

void ZTrueText::drawStringClipped(const char* text, long x1, long y1, long x2, long y2,
                                  long offsetX, long offsetY, float kerning, long cursorIndex,
                                  ZTextFaceCharCallback callback, void* userData, long encoding,
                                  unsigned long* lastChar, long* endX, ZMatrix* matrix) {
    drawClipped(text, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                static_cast<float>(y2), static_cast<float>(offsetX), static_cast<float>(offsetY),
                kerning, cursorIndex, callback, userData, encoding, lastChar, endX, matrix, true);
}

void ZTrueText::drawStringClippedF(const char* text, float x1, float y1, float x2, float y2,
                                   float offsetX, float offsetY, float kerning, long cursorIndex,
                                   ZTextFaceCharCallback callback, void* userData, long encoding) {
    drawClipped(text, x1, y1, x2, y2, offsetX, offsetY, kerning, cursorIndex, callback, userData,
                encoding, nullptr, nullptr, nullptr, false);
}

// ---- Hit tests ----

bool ZTrueText::clippedCharCoord(const char* text, float x1, float offsetX, float kerning,
                                 long charIndex, float& left, float& right, long encoding,
                                 bool allowEnd, bool wholePixels) {
    // Finds the horizontal span of character charIndex by moving the pen as drawClipped does; with
    // allowEnd, the index just past the end gets a space's span. In whole pixels, left rounds half
    // up and the width is the advance truncated. When the index is not found the result is false,
    // with both ends at x1.
    left = right = x1;
    if (!prepare()) return false;
    ZTextReader reader(text, resolveEncoding(encoding));
    unsigned long previous = kNoChar;
    float pen = x1 + offsetX;
    for (long index = 0;; index++) {
        unsigned long code = reader.next();
        if (code == kByteOrderMark) {
            previous = code;
            index--;
            continue;
        }
        if (code == 0) {
            const ZFontExt* space = resolve(kSpace);
            if (!allowEnd || index != charIndex || !space) break;
            left = wholePixels ? roundHalfUp(pen) : pen;
            right = wholePixels ? left + std::trunc(space->advance) : pen + space->advance;
            return true;
        }
        const ZFontExt* glyph = resolve(code);
        if (!glyph) break;
        pen += pairAmount(previous, code);
        if (index == charIndex) {
            left = wholePixels ? roundHalfUp(pen) : pen;
            right = wholePixels ? left + std::trunc(glyph->advance) : pen + glyph->advance;
            return true;
        }
        pen += glyph->advance + kerning;
        if (code == kSpace) pen += m_spaceAdjustment;
        previous = code;
    }
    left = right = x1;
    return false;
}

bool ZTrueText::getClippedCharCoord(const char* text, long x1, long, long offsetX, float kerning,
                                    long charIndex, long& left, long& right, long encoding,
                                    bool allowEnd) {
    float l = 0, r = 0;
    bool found = clippedCharCoord(text, static_cast<float>(x1), static_cast<float>(offsetX),
                                  kerning, charIndex, l, r, encoding, allowEnd, true);
    // The y argument is unused, and the float results are truncated.
    left = static_cast<long>(l);
    right = static_cast<long>(r);
    return found;
}

bool ZTrueText::getClippedCharCoordF(const char* text, float x1, float, float offsetX,
                                     float kerning, long charIndex, float& left, float& right,
                                     long encoding, bool allowEnd) {
    return clippedCharCoord(text, x1, offsetX, kerning, charIndex, left, right, encoding, allowEnd,
                            false);
}

long ZTrueText::clippedCharPos(const char* text, float x1, float offsetX, float kerning, float x,
                               bool clamp, long encoding) {
    // Hit test: returns the index whose span holds x, each span being the advance plus any
    // positive kerning and positive space adjustment, so a gap widened by kerning belongs to the
    // character before it. Past the end, a space's width still gives the end index; beyond that,
    // clamp returns the count and otherwise -1.
    if (!prepare()) return -1;
    float pen = x1 + offsetX;
    // With clamp, an x left of the start gives 0.
    if (clamp && x < pen) return 0;
    ZTextReader reader(text, resolveEncoding(encoding));
    unsigned long previous = kNoChar;
    long index = 0;
    for (unsigned long code; (code = reader.next()) != 0; previous = code) {
        if (code == kByteOrderMark) continue;
        const ZFontExt* glyph = resolve(code);
        if (!glyph) continue;
        pen += pairAmount(previous, code);
        float extra = std::max(kerning, 0.0f);
        if (code == kSpace && m_spaceAdjustment > 0) extra += m_spaceAdjustment;
        if (x >= pen && x < pen + glyph->advance + extra) return index;
        pen += glyph->advance + kerning;
        if (code == kSpace) pen += m_spaceAdjustment;
        index++;
    }
    const ZFontExt* space = resolve(kSpace);
    if (space && x >= pen && x < pen + space->advance) return index;
    return clamp ? index : -1;
}

long ZTrueText::getClippedCharPos(const char* text, long x1, long, long offsetX, float kerning,
                                  long x, bool clamp, long encoding) {
    return clippedCharPos(text, static_cast<float>(x1), static_cast<float>(offsetX), kerning,
                          static_cast<float>(x), clamp, encoding);
}

long ZTrueText::getClippedCharPosF(const char* text, float x1, float, float offsetX, float kerning,
                                   float x, bool clamp, long encoding) {
    return clippedCharPos(text, x1, offsetX, kerning, x, clamp, encoding);
}
