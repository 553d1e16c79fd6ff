/*
 * Reads a tile file's header. The header holds a 64-bit magic, the tile edge, two kept values and
 * the grid's columns and rows. After it comes a table of 32-bit little-endian tile sizes. Offsets
 * are derived by summing these sizes from the end of the table, and each tile is checked to lie
 * inside the file. read resets the object and parses into a temporary, so any failure leaves it
 * empty. Faults past the magic are logged through damaged.
 */
#include "CTileFileHeader.h"

#include <cstddef>
#include <utility>

#include "ZLittleEndian.h"
#include "ZLog.h"
#include "ZResource.h"

namespace {

// Logs the path and reason, then returns false so a caller can simply return its result.
bool damaged(const char* path, const char* reason) {
    ZLog::logMessage("Resource: damaged tile file '%s': %s", path ? path : "", reason);
    return false;
}

}  // namespace

bool CTileFileHeader::read(ZResource& file, const char* path) {
    *this = CTileFileHeader();
    // Parsing into a local means a failure partway leaves *this in its reset state, never half
    // filled.
    CTileFileHeader parsed;
    if (!parsed.parse(file, path)) return false;
    *this = std::move(parsed);
    return true;
}

bool CTileFileHeader::parse(ZResource& file, const char* path) {
    // The file length comes from seeking to the end, then the read starts again from the
    // beginning.
    int length = 0;
    if (file.seek(ZResourceWhenceEnd, 0) != ZResourceOk || file.tell(length) != ZResourceOk ||
        file.seek(ZResourceWhenceSet, 0) != ZResourceOk)
        return false;
    unsigned char header[kHeaderSize];
    // A short file or a wrong magic fails without a log entry.
    if (length < kHeaderSize || file.readAndCount(header, sizeof(header)) != sizeof(header))
        return false;
    if (ZLittleEndian::read64(header) != kMagic) return false;

    // The 32-bit fields are widened to int64, so the range checks below can see values above
    // INT32_MAX.
    int64_t edge = ZLittleEndian::read32(header + 12);
    int64_t cols = ZLittleEndian::read32(header + 24);
    int64_t rowCount = ZLittleEndian::read32(header + 28);
    if (edge < 1 || edge > INT32_MAX) return damaged(path, "tile edge");
    if (cols < 1 || rowCount < 1 || cols > INT32_MAX || rowCount > INT32_MAX)
        return damaged(path, "grid size");
    // Both factors are below 2^31, so the product fits; the table's size is checked against the
    // file before it is computed.
    int64_t n = cols * rowCount;
    // Dividing the room left after the header avoids any multiplication on untrusted counts. For
    // example, with 40 bytes past the header, up to 10 tiles fit, so a 3 by 4 grid is rejected.
    if (n > (length - kHeaderSize) / 4) return damaged(path, "tile table past the end of the file");
    int64_t dataStart = kHeaderSize + 4 * n;

    std::vector<unsigned char> table(static_cast<size_t>(4 * n));
    if (file.readAndCount(table.data(), table.size()) != table.size())
        return damaged(path, "short tile table");
    offsets.resize(static_cast<size_t>(n));
    sizes.resize(static_cast<size_t>(n));
    int64_t at = dataStart;
    for (int64_t i = 0; i < n; i++) {
        uint32_t size = ZLittleEndian::read32(&table[static_cast<size_t>(4 * i)]);
        // at never passes length, because each size is checked before it is added. With length
        // 1000 and at 900, a size of 150 exceeds the 100 left and is rejected.
        if (size > length - at) return damaged(path, "tile past the end of the file");
        // at stays within the int file length, so it fits in uint32_t.
        offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(at);
        sizes[static_cast<size_t>(i)] = size;
        at += size;
    }
    // The fields are set only after every check has passed.
    tileEdge = edge;
    kept[0] = ZLittleEndian::read32(header + 16);
    kept[1] = ZLittleEndian::read32(header + 20);
    columns = cols;
    rows = rowCount;
    count = n;
    return true;
}
