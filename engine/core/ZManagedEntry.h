#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "ZObjectHashable.h"

// One entry of a resource cache: the lower-cased name it is filed under (also its hash key), the
// number of users holding it and the cached object. Deleting an entry never deletes the object:
// the cache deletes the object, then the entry.
template <class Object>
class ZManagedEntry : public ZObjectHashable {
public:
    typedef Object ObjectType;
    // Names, keys and paths of the caches: names may be absolute paths, and paths join a folder
    // the system gives, so both reach the system's limit (the NUL included).
    static constexpr long kNameSize = PATH_MAX;

    std::string name;
    int64_t count = 0;
    Object* object = nullptr;

    // The key is set again when the entry is filed: the name's text moves as it is assigned.
    ZManagedEntry() { setHashKey(name.c_str()); }
    ZManagedEntry(const ZManagedEntry&) = delete;
    ZManagedEntry& operator=(const ZManagedEntry&) = delete;
};
