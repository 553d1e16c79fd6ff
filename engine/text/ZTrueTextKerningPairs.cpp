/*
 * Reads every kerning pair out of a face's raw 'kern' table in one pass. FT_Get_Kerning_Pairs
 * loads the table through FreeType and calls tt_get_kerning_pairs once with a null array to count
 * the pairs. It then allocates three int16 per pair and calls tt_get_kerning_pairs again to fill
 * them. Last, unless unscaled values are asked for, it scales each value by the face's current
 * size. Both calls take only the subtables that scanSubtables marks usable, and both walk them the
 * same way, so the two counts agree.
 */
#include "ZTrueTextKerningPairs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Big-endian, as sfnt tables store their fields; p must have two readable bytes.
unsigned readU16(const unsigned char* p) {
    return static_cast<unsigned>(p[0] << 8 | p[1]);
}

// The subtables FreeType's TrueType loader accepts: their number as the loader counts them and
// the mask of the usable ones (horizontal format 0, neither minimum nor cross-stream, the pair
// header inside the subtable). At most 32, as the loader keeps.
void scanSubtables(const unsigned char* table, unsigned long size, unsigned& tables,
                   uint32_t& usable) {
    tables = 0;
    usable = 0;
    if (size < 4) return;
    // The table header is a 16-bit version and then the subtable count. Each subtable starts with
    // version, length and coverage, then for format 0 an 8-byte pair header (pair count and search
    // fields) and the 6-byte pairs.
    const unsigned char* p = table + 2;
    const unsigned char* limit = table + size;
    unsigned count = std::min(readU16(p), 32u);
    p += 2;
    unsigned n = 0;
    for (; n < count; n++) {
        if (p + 6 > limit) break;
        const unsigned char* start = p;
        unsigned length = readU16(p + 2);
        unsigned coverage = readU16(p + 4);
        p += 6;
        // A subtable no longer than its two headers ends the scan, so tables counts only the
        // subtables before it.
        if (length <= 6 + 8) break;
        // A length running past the table clips to its end; the next pass then fails its bounds
        // check.
        const unsigned char* next =
            static_cast<unsigned long>(limit - start) < length ? limit : start + length;
        // The high byte of coverage is the format, bit 0 horizontal, bits 1 and 2 minimum and
        // cross-stream.
        if ((coverage >> 8) == 0 && (coverage & 7u) == 1u && p + 8 <= next)
            usable |= static_cast<uint32_t>(1) << n;
        p = next;
    }
    tables = n;
}

int16_t clamp16(int64_t value) {
    return static_cast<int16_t>(std::max<int64_t>(-32768, std::min<int64_t>(32767, value)));
}

}  // namespace

unsigned long tt_get_kerning_pairs(const unsigned char* table, unsigned long size, int16_t* pairs) {
    unsigned tables = 0;
    uint32_t usable = 0;
    scanSubtables(table, size, tables, usable);
    // Below 10 bytes there is no room for a subtable header after the table header.
    if (tables == 0 || size < 10) return 0;
    unsigned long total = 0;
    unsigned long offset = 4;
    for (unsigned i = 0; i < tables; i++) {
        if (offset + 6 > size) break;
        unsigned long length = readU16(table + offset + 2);
        // end is clipped to the table, so room below never counts pairs past size.
        unsigned long end = std::min(offset + length, size);
        // Offsets 4 and 14 within the subtable are the coverage high byte (the format) and the
        // first pair.
        bool used = (usable >> i & 1u) && offset + 14 <= end && table[offset + 4] == 0;
        if (used) {
            unsigned long count = readU16(table + offset + 6);
            // E.g. a subtable at offset 4 with length 26 ends at 30: room is (30 - 18) / 6 = 2, so
            // a stated pair count of 5 is cut to 2.
            unsigned long room = (end - (offset + 14)) / 6;
            if (count > room) count = room;
            if (pairs) {
                const unsigned char* p = table + offset + 14;
                for (unsigned long k = 0; k < count; k++, p += 6) {
                    // total runs across subtables, so each subtable's pairs follow the previous
                    // one's, in the same count the null call returned.
                    int16_t* out = pairs + (total + k) * 3;
                    out[0] = static_cast<int16_t>(readU16(p));
                    out[1] = static_cast<int16_t>(readU16(p + 2));
                    out[2] = static_cast<int16_t>(readU16(p + 4));
                }
            }
            total += count;
        }
        // An overflowing sum jumps to size so the next pass fails its bounds check; a zero length
        // would revisit the same subtable, hence the break.
        offset = offset + length > offset ? offset + length : size;
        if (length == 0) break;
    }
    return total;
}

int FT_Get_Kerning_Pairs(FT_Face face, unsigned int mode, uint32_t* count, int16_t** pairs) {
    if (!face) return FT_Err_Invalid_Face_Handle;
    if (!count || !pairs) return FT_Err_Invalid_Argument;
    *count = 0;
    *pairs = nullptr;
    // Every sfnt face kerns with its 'kern' table, whatever its outlines: FreeType's CFF driver
    // answers pairs from the same table its TrueType driver does. Other formats have none.
    if (!FT_IS_SFNT(face)) return 0;
    // The call with a null buffer only reports the table's length; the second fills a buffer of
    // that size.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length == 0) return 0;
    std::vector<unsigned char> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return 0;
    unsigned long found = tt_get_kerning_pairs(table.data(), length, nullptr);
    // The cap keeps found * 6 bytes and the uint32 count in range; an empty or oversized result
    // still returns 0, with no array.
    if (found == 0 || found > UINT32_MAX / 6) return 0;
    int16_t* array = static_cast<int16_t*>(malloc(found * 3 * sizeof(int16_t)));
    if (!array) return 0;
    tt_get_kerning_pairs(table.data(), length, array);
    if (mode != FT_KERNING_UNSCALED) {
        // x_scale is 16.16 fixed point turning font units into 26.6 pixels; without a size both
        // are 0 and every scaled value comes out 0.
        int64_t scale = face->size ? face->size->metrics.x_scale : 0;
        int64_t ppem = face->size ? face->size->metrics.x_ppem : 0;
        for (unsigned long i = 0; i < found; i++) {
            int64_t product = static_cast<int64_t>(array[i * 3 + 2]) * scale;
            // Rounds product / 65536 half away from zero by an arithmetic shift: value -100 at
            // x_scale 0x8000 gives -3276800, which becomes -50.
            int64_t v = (product + 0x8000 - (product < 0 ? 1 : 0)) >> 16;
            if (mode == FT_KERNING_DEFAULT) {
                // Small sizes get less kerning, as FreeType's own pair lookup gives them.
                if (ppem < 25) {
                    // E.g. v = -50 at ppem 10: (50 * 10 + 12) / 25 = 20, so v becomes -20.
                    int64_t magnitude = ((v < 0 ? -v : v) * ppem + 12) / 25;
                    v = v < 0 ? -magnitude : magnitude;
                }
                // Rounds to a whole pixel, a multiple of 64 in 26.6: -20 gives 12 & ~63 = 0, and
                // 100 gives 128.
                v = (v + 32) & ~static_cast<int64_t>(63);
            }
            // Large sizes can push a 26.6 value past the int16 range, so it saturates.
            array[i * 3 + 2] = clamp16(v);
        }
    }
    *pairs = array;
    *count = static_cast<uint32_t>(found);
    return 0;
}
