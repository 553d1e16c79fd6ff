#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Finds the items of a text ini (sections, or the settings of one section) by their exact name,
// byte for byte as strcmp compares them. Open addressing over a table that doubles before it is
// half full, so a lookup hashes the name once and compares about one name. The index keeps the
// name pointer it was given: the name must stay unchanged while the item is indexed. It owns
// nothing, and items are only ever added (a reader drops the whole index when it clears).
template <class T>
class ZIniNameIndex {
public:
    static uint32_t hashName(const char* name) {
        // FNV-1a: cheap on short names, and names that differ in their last digit spread well.
        uint32_t h = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
            h = (h ^ *p) * 16777619u;
        return h;
    }

    T* find(const char* name) const { return name ? find(name, hashName(name)) : nullptr; }

    T* find(const char* name, uint32_t hash) const {
        if (m_slots.empty()) return nullptr;
        size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.item) return nullptr;
            if (slot.hash == hash && std::strcmp(slot.name, name) == 0) return slot.item;
        }
    }

    // The caller makes sure the name is not indexed yet.
    void insert(const char* name, uint32_t hash, T* item) {
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        place(Slot{hash, name, item});
        m_count++;
    }

    void clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        const char* name;
        T* item;
    };

    void place(const Slot& entry) {
        size_t mask = m_slots.size() - 1;
        size_t i = entry.hash & mask;
        while (m_slots[i].item) i = (i + 1) & mask;
        m_slots[i] = entry;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 8 : old.size() * 2, Slot{0, nullptr, nullptr});
        for (const Slot& slot : old)
            if (slot.item) place(slot);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};
