#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CPlayer.h"
#include "CPlayerSettings.h"
#include "FakeWindow.h"
#include "KilledWriter.h"
#include "LoggedMessages.h"
#include "TempDir.h"
#include "ZIniReader.h"
#include "ZResource.h"
#include "ZSetting.h"
#include "ZStateFolder.h"

namespace {

TEST(CPlayerSettingsTest, DefaultsComeFromTheGame) {
    CPlayerSettings settings;
    const char* expected[CPlayerSettings::kCount] = {"gl", "1", "0", "0", "70", "70", "70", "0",
                                                     "0",  "0", "0", "0", "0",  "0",  "0"};
    for (long i = 0; i < CPlayerSettings::kCount; i++) {
        SCOPED_TRACE(CPlayerSettings::g_lpszSettingsLabel[i]);
        EXPECT_STREQ(settings.get(i), expected[i]);
    }
    EXPECT_STREQ(settings.get("GameData3"), "0");
    EXPECT_STREQ(settings.get("no_such_key"), "0");
    EXPECT_EQ(CPlayerSettings::indexOf("MusicVolume"), 4);
    EXPECT_EQ(CPlayerSettings::indexOf(nullptr), -1);
}

TEST(CPlayerSettingsTest, VolumesAreStoredAsTheirNumber) {
    struct Case {
        long index;
        const char* value;
        const char* stored;
    };
    const Case cases[] = {
        {4, "070", "70"},  {5, "abc", "0"},   {6, "150", "150"},
        {6, " -5x", "-5"}, {7, "070", "070"}, {2, "", ""},
    };
    for (const Case& c : cases) {
        char out[CPlayerSettings::kValueSize];
        CPlayerSettings::normalise(c.index, c.value, out, sizeof(out));
        EXPECT_STREQ(out, c.stored) << c.index << " " << c.value;
    }
}

TEST(CPlayerSettingsTest, WrittenInTheHashedFormAndReadBack) {
    TempDir dir;
    std::string path = dir.file("settings.ini");
    CPlayerSettings settings;
    settings.set(CPlayerSettings::indexOf("fullscreen"), "1");
    settings.set(CPlayerSettings::indexOf("gamedata8"), std::string(150, 'x').c_str());
    settings.set(CPlayerSettings::indexOf("gamedata2"), "");
    ASSERT_TRUE(settings.writeFile(path.c_str()));

    std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 4u);
    uint32_t magic = static_cast<unsigned char>(bytes[0]) |
                     static_cast<unsigned char>(bytes[1]) << 8 |
                     static_cast<unsigned char>(bytes[2]) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
    EXPECT_EQ(magic, ZIniReader::kMagicCompressed);

    CPlayerSettings again;
    ASSERT_TRUE(again.readFile(path.c_str()));
    EXPECT_STREQ(again.get("fullscreen"), "1");
    EXPECT_EQ(std::string(again.get("gamedata8")), std::string(99, 'x'));
    // An empty value in the file leaves the default.
    EXPECT_STREQ(again.get("gamedata2"), "0");
    EXPECT_STREQ(again.get("sfxvolume"), "70");

    CPlayerSettings missing;
    missing.set(4, "5");
    EXPECT_FALSE(missing.readFile(dir.file("absent.ini").c_str()));
    EXPECT_STREQ(missing.get(4), "70");
}

// What generation n of a killed writer's file holds: its number and a text whose length changes
// from one generation to the next, so that the file's size does too.
std::string fillerOf(long n) {
    return std::string(static_cast<size_t>(n * 37 % 90), static_cast<char>('a' + n % 26));
}

// Each writer that replaces a file, killed 200 times while it writes, leaves the file whole: the
// generation before the kill or a later one, never a torn or empty file.
TEST(CPlayerSettingsTest, WritersKilledAtRandomMomentsLeaveTheOldOrTheNewFile) {
    struct Writer {
        const char* what;
        const char* file;
        std::function<void(const std::string& path, long n)> write;
        // The generation the file holds whole, or -1.
        std::function<long(const std::string& path)> read;
    };
    const Writer writers[] = {
        {"the player's settings", "settings.ini",
         [](const std::string& path, long n) {
             CPlayerSettings settings;
             settings.set(CPlayerSettings::indexOf("gamedata"), std::to_string(n).c_str());
             settings.set(CPlayerSettings::indexOf("gamedata3"), fillerOf(n).c_str());
             settings.writeFile(path.c_str());
         },
         [](const std::string& path) -> long {
             CPlayerSettings settings;
             if (!settings.readFile(path.c_str())) return -1;
             long n = atol(settings.get("gamedata"));
             std::string filler = fillerOf(n).empty() ? "0" : fillerOf(n);
             return filler == settings.get("gamedata3") ? n : -1;
         }},
        {"a text ini", "written.ini",
         [](const std::string& path, long n) {
             ZIniReader ini;
             ini.setString("generation", "number", std::to_string(n).c_str());
             ini.setString("generation", "filler", fillerOf(n).c_str());
             ini.writeIni(path.c_str(), ZIniCompressionText);
         },
         [](const std::string& path) -> long {
             ZIniReader ini;
             char number[32] = "";
             char filler[100] = "";
             if (!ini.setIni(path.c_str()) ||
                 !ini.getString("generation", "number", number, sizeof(number)) ||
                 !ini.getString("generation", "filler", filler, sizeof(filler)))
                 return -1;
             long n = atol(number);
             return fillerOf(n) == filler ? n : -1;
         }},
        {"the engine's settings store", "store.ini",
         [](const std::string& path, long n) {
             ZSetting::initSettings(path.c_str());
             ZSetting::writeLong("generation", n);
             ZSetting::writeString("filler", fillerOf(n).c_str());
             ZSetting::saveSettings();
         },
         [](const std::string& path) -> long {
             ZSetting::initSettings(path.c_str());
             long n = ZSetting::readLong("generation", -1);
             return n >= 0 && fillerOf(n) == ZSetting::readString("filler", "-") ? n : -1;
         }},
    };
    TempDir dir;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        const std::string path = dir.file(writer.file);
        writer.write(path, 0);
        ASSERT_EQ(writer.read(path), 0);
        KilledWriter::run(
            200, 20260611, 0, [&](long n) { writer.write(path, n); },
            [&]() { return writer.read(path); });
    }
    // The store is the process's own: leave it without a file to save to at exit.
    ZSetting::initSettings("");
}

// A window whose destruction reads what the settings file holds by then: when destroying the
// window fails (its display gone at the end of a session), the settings must be on disk already.
class SettingsReadingWindow : public FakeWindow {
public:
    SettingsReadingWindow(const std::string& path, std::string& seen)
        : m_path(path), m_seen(seen) {}
    ~SettingsReadingWindow() override {
        CPlayerSettings file;
        m_seen = file.readFile(m_path.c_str()) ? file.get("gamedata4") : "no file";
    }

private:
    std::string m_path;
    std::string& m_seen;
};

class StatePlayer : public CPlayer {
public:
    explicit StatePlayer(const std::string& folder) { m_stateFolder = folder; }
};

TEST(CPlayerSettingsTest, TheGamesEndSavesThemBeforeTheWindowGoes) {
    TempDir state;
    StatePlayer player(state.path());
    player.writeSetting("gamedata4", "17", true);
    std::string seen;
    player.destroyGameWindow(new SettingsReadingWindow(state.file("settings.ini"), seen));
    // The end cleaned up the file system; the next tests read files again.
    ZResource::initialize();
    EXPECT_EQ(seen, "17");
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The messages that hold every one of the parts.
long countMessages(const std::vector<std::string>& messages,
                   const std::vector<std::string>& parts) {
    long count = 0;
    for (const std::string& message : messages) {
        bool all = true;
        for (const std::string& part : parts) all = all && message.find(part) != std::string::npos;
        count += all;
    }
    return count;
}

// The game's own settings file with a best score and a volume the player chose.
std::string gamesOwnFile(const std::string& path) {
    CPlayerSettings settings;
    settings.set(CPlayerSettings::indexOf("gamedata"), "312");
    settings.set(CPlayerSettings::indexOf("musicvolume"), "40");
    settings.writeFile(path.c_str());
    return readFile(path);
}

// A settings file the game cannot use is never written over: it is kept as settings.ini.bad,
// named in the log with what is wrong, and the game plays with what it could still read; the
// next save makes a new settings.ini beside it.
TEST(CPlayerSettingsTest, AFileThatCannotBeUsedIsKeptAsideAndNamed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* problem;  // empty: the file is fine and stays
        const char* bestScore;
    } cases[] = {
        {"a folder in its place",
         [](const std::string& path) {
             mkdir(path.c_str(), 0777);
             writeFile(path + "/inside", "kept");
         },
         "cannot be read (Is a directory)", "0"},
        {"its last byte cut",
         [](const std::string& path) {
             std::string bytes = gamesOwnFile(path);
             writeFile(path, bytes.substr(0, bytes.size() - 1));
         },
         "is damaged (", "312"},
        {"a byte of its salt changed",
         [](const std::string& path) {
             std::string bytes = gamesOwnFile(path);
             bytes[5] = static_cast<char>(bytes[5] ^ 0x10);
             writeFile(path, bytes);
         },
         "is damaged (it holds settings the game does not know)", "0"},
        {"a byte of its compressed data changed",
         [](const std::string& path) {
             std::string bytes = gamesOwnFile(path);
             bytes[bytes.size() / 2 + 10] = static_cast<char>(bytes[bytes.size() / 2 + 10] ^ 0x5A);
             writeFile(path, bytes);
         },
         "is damaged (", nullptr},
        {"hand-edited text with a byte-order mark",
         [](const std::string& path) {
             writeFile(path, "\xEF\xBB\xBF[settings]\r\ngamedata=55\r\n");
         },
         "", "55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir state;
        const std::string path = state.file("settings.ini"), kept = path + ".bad";
        c.make(path);
        const bool wasFolder = isFolder(path);
        const std::string before = wasFolder ? "" : readFile(path);

        StatePlayer player(state.path());
        std::vector<std::string> messages = loggedMessages([&] { player.loadSettings(); });
        if (c.bestScore) {
            EXPECT_STREQ(player.readSetting("gamedata"), c.bestScore);
        }
        if (!*c.problem) {
            EXPECT_FALSE(ZStateFolder::exists(kept.c_str()));
            EXPECT_EQ(readFile(path), before);
            continue;
        }
        EXPECT_EQ(countMessages(messages, {"Game: the settings file " + path + " " + c.problem,
                                           "it is kept as " + kept, ", ERROR"}),
                  1)
            << ::testing::PrintToString(messages);
        if (wasFolder) {
            EXPECT_EQ(readFile(kept + "/inside"), "kept");
        } else {
            EXPECT_EQ(readFile(kept), before);
        }

        player.writeSetting("gamedata2", "9", true);
        player.saveSettings();
        CPlayerSettings saved;
        ASSERT_TRUE(saved.readFile(path.c_str()));
        EXPECT_STREQ(saved.get("gamedata2"), "9");
        if (c.bestScore) {
            EXPECT_STREQ(saved.get("gamedata"), c.bestScore);
        }
    }
}

// When the damaged file cannot even be moved aside, it stays as it is for good: nothing saves
// over it, and the log says so.
TEST(CPlayerSettingsTest, AFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    TempDir state;
    const std::string path = state.file("settings.ini");
    std::string bytes = gamesOwnFile(path);
    writeFile(path, bytes.substr(0, bytes.size() - 3));
    mkdir((path + ".bad").c_str(), 0777);
    writeFile(path + ".bad/older", "x");  // a folder with something in it cannot be replaced

    StatePlayer player(state.path());
    std::vector<std::string> messages = loggedMessages([&] {
        player.loadSettings();
        player.writeSetting("gamedata", "900", true);
        player.saveSettings();
    });
    EXPECT_EQ(countMessages(messages, {"Game: the settings file " + path + " is damaged (",
                                       "cannot be kept aside as " + path + ".bad (Is a directory)",
                                       "does not save its settings, ERROR"}),
              1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(readFile(path), bytes.substr(0, bytes.size() - 3));
}

// A save that fails is said with the path and the system's reason, once for as long as it keeps
// failing the same way, and the file saved before stays whole.
TEST(CPlayerSettingsTest, AFailedSaveIsSaidOnceWithItsReason) {
    TempDir state;
    const std::string path = state.file("settings.ini");
    StatePlayer player(state.path());
    player.writeSetting("gamedata", "12", true);
    player.saveSettings();
    const std::string saved = readFile(path);
    ASSERT_FALSE(saved.empty());

    // Root writes whatever the modes say; a folder where the temporary goes stops it too.
    mkdir((path + ".tmp").c_str(), 0777);
    player.writeSetting("gamedata", "300", true);
    const std::string failure =
        "Game: cannot save the settings to " + path + ": Is a directory, ERROR";
    std::vector<std::string> messages = loggedMessages([&] {
        player.saveSettings();
        player.saveSettings();
    });
    EXPECT_EQ(countMessages(messages, {failure}), 1) << ::testing::PrintToString(messages);
    EXPECT_EQ(readFile(path), saved);

    rmdir((path + ".tmp").c_str());
    messages = loggedMessages([&] { player.saveSettings(); });
    EXPECT_EQ(countMessages(messages, {"cannot save"}), 0);
    CPlayerSettings read;
    ASSERT_TRUE(read.readFile(path.c_str()));
    EXPECT_STREQ(read.get("gamedata"), "300");

    // Failing again after a save that worked is said again.
    mkdir((path + ".tmp").c_str(), 0777);
    messages = loggedMessages([&] { player.saveSettings(); });
    EXPECT_EQ(countMessages(messages, {failure}), 1) << ::testing::PrintToString(messages);
}

}  // namespace
