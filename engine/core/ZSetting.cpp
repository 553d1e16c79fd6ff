/*
 * Keeps the process's settings as text in one list and one hash table, loads them from numbered
 * ini sections and writes them back in the same form. A ZSettingValue joins both containers
 * through addValue when made and leaves through removeValue when deleted, so loading and freeing
 * only create and delete values. Typed reads parse the stored text; typed writes format it, and
 * writeString marks the store modified, which saveSettings needs before it writes.
 */
#include "ZSetting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ZHashTable.h"
#include "ZIniReader.h"
#include "ZList.h"
#include "ZSettingValue.h"

namespace {

constexpr unsigned long kKeySize = 1024;
constexpr unsigned long kValueSize = 65536;
// Formatted values hold at most 254 characters.
constexpr unsigned long kFormatSize = 255;

struct Store {
    ZList<ZSettingValue> settings;  // in order of creation
    ZHashTable table;
    std::string path;  // whole: it lies in a folder the system gives
};

// Made on first use and never destroyed: the last save and free run from the clean-up at exit,
// after static objects of this file may already be gone.
Store& store() {
    static Store* made = new Store;
    return *made;
}

// Set by every write and cleared by saveSettings. Loading goes through storeValue and leaves it
// alone, so an unchanged file is not written back.
bool g_modified = false;

// Null reads as 0, as does text that is not a number; trailing characters are ignored, so "12abc"
// gives 12.
long toLong(const char* text) {
    return std::strtol(text ? text : "", nullptr, 10);
}

}  // namespace

void ZSetting::addValue(ZSettingValue* value) {
    // Lookups use the table, and saving walks the list, so both must hold every value.
    store().table.hashInsert(value);
    store().settings.addToTail(value);
}

void ZSetting::removeValue(ZSettingValue* value) {
    store().table.hashRemove(value);
    store().settings.remove(value);
}

ZSettingValue* ZSetting::findValue(const char* key) {
    return key ? static_cast<ZSettingValue*>(store().table.hashFind(key)) : nullptr;
}

void ZSetting::storeValue(const char* key, const char* value) {
    ZSettingValue* found = findValue(key);
    if (found) {
        found->setValue(value);
    } else {
        new ZSettingValue(key, value);
    }
}

void ZSetting::initSettings(const char* path) {
    freeSettings();
    store().path = path ? path : "";

    ZIniReader ini;
    if (!ini.setIni(store().path.c_str(), nullptr, 0)) return;
    std::unique_ptr<char[]> key(new char[kKeySize]);
    std::unique_ptr<char[]> value(new char[kValueSize]);
    char section[64];
    // Settings are numbered from 1; the first missing number or empty key ends the list.
    for (long n = 1;; n++) {
        snprintf(section, sizeof(section), "setting%ld", n);
        // With setting1 and setting2 present but setting3 missing, loading stops after two values
        // even when setting4 exists.
        if (!ini.getString(section, "key", key.get(), kKeySize) || !key[0]) break;
        value[0] = 0;
        ini.getString(section, "value", value.get(), kValueSize);
        storeValue(key.get(), value.get());
    }
}

void ZSetting::freeSettings() {
    for (ZSettingValue* value : store().settings) delete value;
}

void ZSetting::saveSettings() {
    if (store().path.empty() || !g_modified) return;
    // Cleared before writing, so a failed write is not retried until something changes again.
    g_modified = false;

    ZIniReader ini;
    char section[64];
    long n = 1;
    // Sections are renumbered from 1 in creation order, so gaps in the loaded file's numbering are
    // not kept.
    for (ZSettingValue* value : store().settings) {
        snprintf(section, sizeof(section), "setting%ld", n++);
        ini.setString(section, "key", value->getKey());
        ini.setString(section, "value", value->getValue() ? value->getValue() : "");
    }
    // The writer replaces the file in one rename; a failed write leaves the old file.
    ini.writeIni(store().path.c_str(), ZIniCompressionHashed, nullptr, 0);
}

const char* ZSetting::readString(const char* key, const char* defaultValue) {
    ZSettingValue* found = findValue(key);
    return found ? found->getValue() : defaultValue;
}

void ZSetting::writeString(const char* key, const char* value) {
    if (!key) return;
    storeValue(key, value);
    g_modified = true;
}

long ZSetting::readLong(const char* key, long defaultValue) {
    ZSettingValue* found = findValue(key);
    return found ? toLong(found->getValue()) : defaultValue;
}

void ZSetting::writeLong(const char* key, long value) {
    char text[kFormatSize];
    snprintf(text, sizeof(text), "%ld", value);
    writeString(key, text);
}

float ZSetting::readFloat(const char* key, float defaultValue) {
    ZSettingValue* found = findValue(key);
    return found ? static_cast<float>(ZIniReader::atofNoLocale(found->getValue())) : defaultValue;
}

void ZSetting::writeFloat(const char* key, float value) {
    char text[kFormatSize];
    // %f keeps six decimals, so 0.0000001f is stored as "0.000000" and reads back as 0.
    ZIniReader::formatNoLocale(text, sizeof(text), "%f", static_cast<double>(value));
    writeString(key, text);
}

double ZSetting::readDouble(const char* key, double defaultValue) {
    ZSettingValue* found = findValue(key);
    return found ? ZIniReader::atofNoLocale(found->getValue()) : defaultValue;
}

void ZSetting::writeDouble(const char* key, double value) {
    char text[kFormatSize];
    // %g keeps six significant digits, so 3.14159265 is stored as "3.14159".
    ZIniReader::formatNoLocale(text, sizeof(text), "%g", value);
    writeString(key, text);
}

bool ZSetting::readBool(const char* key, bool defaultValue) {
    ZSettingValue* found = findValue(key);
    // Any nonzero number is true; text such as "yes" parses to 0 and reads as false.
    return found ? toLong(found->getValue()) != 0 : defaultValue;
}

void ZSetting::writeBool(const char* key, bool value) {
    writeString(key, value ? "1" : "0");
}
