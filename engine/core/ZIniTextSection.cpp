/*
 * Creates, updates and destroys one text ini section. New settings go to the tail of the list and
 * into the index under one key hash, computed once in setSetting, so lookups by key and the
 * ordered list stay in step.
 */
#include "ZIniTextSection.h"

#include "ZIniReader.h"

ZIniTextSection::ZIniTextSection(const char* name) : m_name(ZIniReader::allocCopyString(name)) {}

ZIniTextSection::~ZIniTextSection() {
    for (ZIniTextSetting* setting : m_settings) {
        m_settings.remove(setting);
        delete setting;
    }
    delete[] m_name;
}

ZIniTextSetting* ZIniTextSection::findSetting(const char* key) const {
    return m_index.find(key);
}

void ZIniTextSection::setSetting(const char* key, const char* value) {
    if (!key) key = "";  // stored as the empty key, as the setting's copy would make it
    // The same hash serves the lookup and, for a new key, the insertion.
    uint32_t hash = ZIniNameIndex<ZIniTextSetting>::hashName(key);
    if (ZIniTextSetting* setting = m_index.find(key, hash)) {
        setting->setValue(value);
        return;
    }
    ZIniTextSetting* setting = new ZIniTextSetting(key, value);
    m_settings.addToTail(setting);
    // Indexed under the key the setting holds, not the caller's pointer.
    m_index.insert(setting->getKey(), hash, setting);
}
