/*
 * Builds zip archives byte by byte from PakEntry values, and reads them back from disk through
 * minizip. zipOfEntries writes each entry's local header, name and body, then a central directory
 * whose sizes may be the claimed ones, then the end record that points at that directory.
 * entriesOfPak walks an archive entry by entry. It copies each entry's stored bytes and header
 * values, or inflates, edits and re-stores the entries named in the changes, through storedEntry.
 * Any failed read empties the whole result.
 */
#include <unzip.h>
#include <zlib.h>

#include "PakEntries.h"

namespace {

// Writes the low 16 bits little-endian, as zip headers hold them; higher bits are dropped.
void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The current entry's bytes, raw (as stored) or inflated; false when they cannot be read whole.
bool readCurrent(unzFile zip, bool raw, std::string& out) {
    int method = 0, level = 0;
    // A raw open yields the bytes as stored, without inflating, so a deflated body is copied
    // unchanged.
    if (unzOpenCurrentFile2(zip, &method, &level, raw ? 1 : 0) != UNZ_OK) return false;
    out.clear();
    char chunk[1 << 16];
    int got = 0;
    while ((got = unzReadCurrentFile(zip, chunk, sizeof(chunk))) > 0) out.append(chunk, got);
    // got ends at 0 only when the read reached the entry's end; a negative value is an error, so a
    // partly read entry fails.
    return unzCloseCurrentFile(zip) == UNZ_OK && got == 0;
}

}  // namespace

PakEntry storedEntry(const std::string& name, const std::string& data) {
    PakEntry e;
    e.name = name;
    e.body = data;
    e.size = data.size();
    // crc32 started from 0 gives the CRC-32 a zip header holds; for empty data it is 0.
    e.crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return e;
}

std::string zipOfEntries(const std::vector<PakEntry>& entries) {
    std::string file, directory;
    for (const PakEntry& e : entries) {
        uint32_t offset = static_cast<uint32_t>(file.size());
        std::string common;
        put16(common, 20);  // version needed
        put16(common, 0);   // flags
        put16(common, e.deflated ? 8 : 0);
        put16(common, 0);     // time
        put16(common, 0x21);  // 1 January 1980
        put32(common, e.crc);
        // Both headers share every field up to here; only the sizes that follow may differ, so the
        // directory can carry claimed sizes while the local header keeps the true ones.
        std::string local = common, central = common;
        put32(local, static_cast<uint32_t>(e.body.size()));
        put32(local, static_cast<uint32_t>(e.size));
        put32(central, static_cast<uint32_t>(e.claimedCompressed >= 0 ? e.claimedCompressed
                                                                      : int64_t(e.body.size())));
        put32(central, static_cast<uint32_t>(e.claimedSize >= 0 ? e.claimedSize : int64_t(e.size)));
        for (std::string* header : {&local, &central}) {
            put16(*header, static_cast<uint32_t>(e.name.size()));
            put16(*header, 0);  // extra field
        }
        file += "PK\x03\x04" + local + e.name + e.body;
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        // The two bytes are the "version made by" field, which only the central header carries.
        directory += std::string("PK\x01\x02") + '\x14' + '\x03' + central + e.name;
    }
    std::string end = "PK\x05\x06";
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<uint32_t>(entries.size()));
    put16(end, static_cast<uint32_t>(entries.size()));
    put32(end, static_cast<uint32_t>(directory.size()));
    // The directory starts right after the last local record, so its offset is the length of all
    // of them.
    put32(end, static_cast<uint32_t>(file.size()));
    put16(end, 0);
    return file + directory + end;
}

std::vector<PakEntry> entriesOfPak(const std::string& path, const PakChanges& changes) {
    std::vector<PakEntry> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return entries;
    bool whole = true;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK && whole; at = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            whole = false;
            break;
        }
        auto change = changes.find(name);
        if (change != changes.end()) {
            // A null edit leaves the entry out; the loop's step still moves on to the next file.
            if (!change->second) continue;
            std::string data;
            whole = readCurrent(zip, false, data);
            change->second(data);
            // The edited bytes are kept uncompressed, with a crc and size computed afresh from
            // them.
            entries.push_back(storedEntry(name, data));
            continue;
        }
        PakEntry e;
        e.name = name;
        e.deflated = info.compression_method == Z_DEFLATED;
        e.crc = static_cast<uint32_t>(info.crc);
        e.size = info.uncompressed_size;
        whole = readCurrent(zip, true, e.body);
        entries.push_back(e);
    }
    unzClose(zip);
    // One unreadable entry empties the list, so a caller gets either no entries or every one.
    if (!whole) entries.clear();
    return entries;
}
