/*
 * Holds fifteen text settings, each up to 99 characters and indexed by the label table, and moves
 * them to and from the "settings" section of an ini file through ZIniReader. Each load starts from
 * the game's defaults, so a key the file lacks or leaves empty keeps its default. load reports the
 * outcome as missing, read, unreadable or damaged, and readFile treats read and damaged as
 * success. writeFile stores every key in zlib-compressed form.
 */
#include "CPlayerSettings.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CGame.h"
#include "ZIniReader.h"
#include "ZStateFolder.h"

namespace {

// One fallback per label, in the same order as g_lpszSettingsLabel; CGame::getDefaultSettingValue
// receives it with the index.
const char* const kFallbacks[CPlayerSettings::kCount] = {"gl", "1", "1", "0", "70", "70", "50", "0",
                                                         "0",  "0", "0", "0", "0",  "0",  "0"};
const char kSection[] = "settings";

// Indices 4 to 6 are musicvolume, sfxvolume and ambientvolume in the label table.
bool isVolume(long index) {
    return index >= 4 && index <= 6;
}

}  // namespace

const char* const CPlayerSettings::g_lpszSettingsLabel[kCount] = {
    "renderer",  "stencilbuffer", "fullscreen", "stretch",   "musicvolume",
    "sfxvolume", "ambientvolume", "gamedata",   "gamedata2", "gamedata3",
    "gamedata4", "gamedata5",     "gamedata6",  "gamedata7", "gamedata8"};

CPlayerSettings::CPlayerSettings() {
    setDefaults();
}

void CPlayerSettings::setDefaults() {
    for (long i = 0; i < kCount; i++) {
        const char* value = CGame::getDefaultSettingValue(i, kFallbacks[i]);
        // A null default is stored as an empty text, and a longer value is cut to 99 characters.
        snprintf(m_values[i], kValueSize, "%s", value ? value : "");
    }
}

bool CPlayerSettings::readFile(const char* path) {
    std::string reason;
    long recovered = 0;
    LoadResult result = load(path, reason, recovered);
    // A damaged file still counts as read, because its decoded values are already applied.
    return result == eLoadRead || result == eLoadDamaged;
}

CPlayerSettings::LoadResult CPlayerSettings::load(const char* path, std::string& reason,
                                                  long& recovered) {
    // Resetting first means a failed or partial load never keeps values from an earlier one.
    setDefaults();
    reason.clear();
    recovered = 0;
    ZIniReader reader;
    if (!reader.setIni(path)) {
        if (!ZStateFolder::exists(path)) return eLoadMissing;
        reason = ZStateFolder::whyUnreadable(path);
        // An empty file holds nothing that could be lost.
        return reason.empty() ? eLoadMissing : eLoadUnreadable;
    }
    char text[kValueSize];
    long found = 0;
    for (long i = 0; i < kCount; i++) {
        if (!reader.getString(kSection, g_lpszSettingsLabel[i], text, sizeof(text))) continue;
        // An empty value is counted as found, yet it leaves the default in place.
        found++;
        if (text[0]) snprintf(m_values[i], kValueSize, "%s", text);
    }
    recovered = found;
    if (reader.isDamaged()) {
        reason = reader.getDamage();
        return eLoadDamaged;
    }
    // The game writes its own keys only: in the hashed form, where names are not kept, an entry
    // that none of them finds was changed (a changed salt loses every one).
    if (reader.isBinary() && found < reader.getEntryCount()) {
        reason = "it holds settings the game does not know";
        return eLoadDamaged;
    }
    return eLoadRead;
}

bool CPlayerSettings::writeFile(const char* path) const {
    ZIniReader writer;
    for (long i = 0; i < kCount; i++)
        writer.setString(kSection, g_lpszSettingsLabel[i], m_values[i]);
    return writer.writeIni(path, ZIniCompressionZlib);
}

long CPlayerSettings::indexOf(const char* key) {
    if (!key) return -1;
    for (long i = 0; i < kCount; i++)
        if (strcasecmp(key, g_lpszSettingsLabel[i]) == 0) return i;
    return -1;
}

const char* CPlayerSettings::get(const char* key) const {
    return get(indexOf(key));
}

const char* CPlayerSettings::get(long index) const {
    // An index out of range, including -1 from indexOf, yields "0".
    return index >= 0 && index < kCount ? m_values[index] : "0";
}

void CPlayerSettings::normalise(long index, const char* value, char* out, unsigned long size) {
    if (!value) value = "";
    if (isVolume(index))
        snprintf(out, size, "%ld", atol(value));
    else
        snprintf(out, size, "%s", value);
}

void CPlayerSettings::set(long index, const char* value) {
    if (index < 0 || index >= kCount) return;
    // set does not normalise, so a volume is stored exactly as given.
    snprintf(m_values[index], kValueSize, "%s", value ? value : "");
}
