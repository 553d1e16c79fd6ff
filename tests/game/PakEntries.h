#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A zip entry as data.pak holds it. Claimed sizes other than -1 replace the true ones in the
// central directory only, as a damaged or crafted directory would.
struct PakEntry {
    std::string name;
    std::string body;  // the bytes stored, deflated already when deflated is set
    bool deflated = false;
    uint32_t crc = 0;
    uint64_t size = 0;  // inflated
    int64_t claimedCompressed = -1;
    int64_t claimedSize = -1;
};

// An entry stored as it is.
PakEntry storedEntry(const std::string& name, const std::string& data);

// The archive of the entries, in their order.
std::string zipOfEntries(const std::vector<PakEntry>& entries);

// Changes to the entries of an archive, by name: the entry's inflated bytes are edited in place
// (it is then stored), or the entry is left out when the edit is empty.
using PakChanges = std::map<std::string, std::function<void(std::string&)>>;

// The entries of an archive on disk in their order, each as it is stored there but for the
// changed ones; none when it cannot be read.
std::vector<PakEntry> entriesOfPak(const std::string& path, const PakChanges& changes);
