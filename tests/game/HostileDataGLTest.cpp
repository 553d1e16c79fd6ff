// The game started on damaged or hostile data.pak files: each must end with a message box and a
// log line that name what failed, a non-zero exit status, no signal, no sanitizer report, and
// nothing written outside its state folder.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameRun.h"
#include "PakEntries.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

const char kGameName[] = "The Bramble Way";

// An entry of size zero bytes, deflated a megabyte at a time.
PakEntry zeros(const std::string& name, uint64_t size) {
    // Builds an entry whose body is raw deflate data, with window bits -15 and so no zlib header,
    // while its CRC is taken over the zeros themselves, so only the size relation can look
    // hostile.
    PakEntry e;
    e.name = name;
    e.deflated = true;
    e.size = size;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> chunk(1 << 20, 0), out(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    // Each pass feeds at most one reused megabyte of zeros, and the pass that feeds the last bytes
    // asks for Z_FINISH. For a size of 2^30 + 1 that is 1024 full pieces and then a piece of one
    // byte.
    for (uint64_t left = size;;) {
        uInt piece = static_cast<uInt>(left < chunk.size() ? left : chunk.size());
        crc = crc32(crc, chunk.data(), piece);
        left -= piece;
        z.next_in = chunk.data();
        z.avail_in = piece;
        int flush = left ? Z_NO_FLUSH : Z_FINISH;
        int result = Z_OK;
        // Drains the output until deflate leaves room in the 64 KB buffer, appending only the
        // bytes it wrote.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            result = deflate(&z, flush);
            e.body.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        // Stops only after the last bytes were fed and the stream ended. A size of 0 feeds an
        // empty piece with Z_FINISH on the first pass.
        if (!left && result == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    e.crc = static_cast<uint32_t>(crc);
    return e;
}

// The smallest game the cases start from: a start scene called title whose one background sprite
// takes a 64 x 64 cut of brush 1.
const char kGameIni[] = "[config]\nstartscene=title\n";
const char kStrings[] = "GAME_TITLE \"The Bramble Way\"\n";
const char kBrushes[] = "[brush1]\nid=1\nname=background\ntexsrcx2=64\ntexsrcy2=64\n";
const char kScene[] =
    "[scene]\nwidth=768\nheight=1024\nbrushes=objects\n[sprite1]\nbrush=1\nid=1\n"
    "name=background\nkey1rectx2=768\nkey1recty2=1024\natlas1srcx2=64\natlas1srcy2=64\n";

// Stored entries with game.ini first, which the cases replace, damage or erase as files[0].
std::vector<PakEntry> gameFiles(const std::string& scene = kScene) {
    return {storedEntry("data/game/game.ini", kGameIni),
            storedEntry("data/game/english.txt", kStrings),
            storedEntry("data/brushes/objects.ini", kBrushes),
            storedEntry("data/scenes/title.ini", scene)};
}

// A scene of garbage: bytes of every value, brackets and equals signs without meaning and a line
// far longer than any buffer around the scene's own text, which asks for a picture the archive
// does not hold.
std::string garbage() {
    std::string text;
    // The multiplier is odd, so every 256 steps give all 256 byte values once, and 4096 steps give
    // each value 16 times.
    for (int i = 0; i < 4096; i++) text += static_cast<char>((i * 7919 + 13) & 0xFF);
    // The whole good scene follows the junk, so a parser that gets past the junk still reaches a
    // sprite and asks for its picture.
    text += "\n[[[=]\n=====\n[sprite\nname=" + std::string(70000, 'x') + "\n" + kScene;
    for (int i = 0; i < 4096; i++) text += static_cast<char>((i * 104729 + 7) & 0xFF);
    return text;
}

// Every path under the folder, but those under skip, with the size of files.
std::map<std::string, int64_t> listing(const fs::path& folder, const fs::path& skip) {
    // Errors go into error and end the walk without throwing. Folders are listed with size -1.
    std::map<std::string, int64_t> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The state folder and all under it are left out, so making it is not counted as a write.
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        found[it->path().string()] =
            it->is_regular_file() ? static_cast<int64_t>(it->file_size()) : -1;
    }
    return found;
}

struct Case {
    const char* what;
    std::function<std::string()> pak;
    const char* failedFile;   // the file the box and the log name
    const char* archiveLine;  // what the log says of the archive, or null
};

TEST(HostileDataGLTest, TheGameRefusesDamagedDataWithAMessageAndAFailureStatus) {
    // Fails at once when no display opens, rather than in every case.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    XCloseDisplay(display);
    // Each truncated case cuts the same good archive, built once, to the given length.
    const std::string good = zipOfEntries(gameFiles());
    auto truncated = [good](size_t length) {
        return [good, length] { return good.substr(0, length); };
    };
    const Case cases[] = {
        {"empty file", truncated(0), "game.ini", "Resource: missing archive"},
        {"truncated in the first header", truncated(17), "game.ini", "Resource: missing archive"},
        {"truncated in the data", truncated(good.size() / 2), "game.ini",
         "Resource: missing archive"},
        {"truncated in the directory", truncated(good.size() - 40), "game.ini",
         "Resource: missing archive"},
        {"truncated in the end record", truncated(good.size() - 5), "game.ini",
         "Resource: missing archive"},
        {"wrong magic",
         [good] {
             // Every "PK" becomes "QK", so the zip signatures are no longer there.
             std::string pak = good;
             for (size_t at = 0; (at = pak.find("PK", at)) != std::string::npos; at += 2)
                 pak[at] = 'Q';
             return pak;
         },
         "game.ini", "Resource: missing archive"},
        {"directory claiming huge sizes",
         [] {
             std::vector<PakEntry> files = gameFiles();
             // Both sizes stay just below 0xFFFFFFFF, which in zip means the zip64 fields hold the
             // real size.
             files[0].claimedCompressed = 0xFFFFFFF0;
             files[0].claimedSize = 0xFFFFFFF0;
             return zipOfEntries(files);
         },
         "game.ini", "Resource: added archive"},
        {"deflate bomb beyond any entry's size",
         [] {
             std::vector<PakEntry> files = gameFiles();
             // One byte over a gigabyte of zeros, with the sizes told truly.
             files[0] = zeros("data/game/game.ini", (uint64_t(1) << 30) + 1);
             return zipOfEntries(files);
         },
         "game.ini", "Resource: added archive"},
        {"deflate bomb behind a small size",
         [] {
             std::vector<PakEntry> files = gameFiles();
             // 64 MB of zeros behind a claimed size of 100 bytes.
             files[0] = zeros("data/game/game.ini", uint64_t(64) << 20);
             files[0].claimedSize = 100;
             return zipOfEntries(files);
         },
         "game.ini", "Resource: added archive"},
        {"names leaving the game's folder",
         [] {
             // Each file is offered under three names that climb out of or start above the game's
             // folder, and no plain name is kept, so game.ini is still missing.
             std::vector<PakEntry> files;
             for (const PakEntry& e : gameFiles()) {
                 files.push_back(e);
                 files.back().name = "../" + e.name;
                 files.push_back(e);
                 files.back().name = "data/../../" + e.name;
                 files.push_back(e);
                 files.back().name = "/" + e.name;
             }
             // An absolute entry whose target is checked after every case.
             files.push_back(storedEntry("/tmp/bramble-hostile-escaped.txt", "escaped"));
             return zipOfEntries(files);
         },
         "game.ini", "Resource: added archive"},
        {"no game.ini",
         [] {
             std::vector<PakEntry> files = gameFiles();
             // The first entry is game.ini.
             files.erase(files.begin());
             return zipOfEntries(files);
         },
         "game.ini", "Resource: added archive"},
        {"start scene of garbage", [] { return zipOfEntries(gameFiles(garbage())); },
         "scene_title_background.jpg", "Resource: added archive"},
    };

    // Each case gets fresh folders. The ASSERT on run.ended returns from the whole test, so the
    // cases after a hang do not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outputDir;
        fs::path folder = dir.path(), state = folder / "state";
        GameRun::prepare(folder, BRAMBLE_GAME_EXECUTABLE, c.pak());
        // The listing before the run, to compare with the one after it.
        std::map<std::string, int64_t> before = listing(folder, state);
        GameRun run = GameRun::run(folder, fs::path(outputDir.path()) / "output.txt");
        EXPECT_EQ(listing(folder, state), before) << "written outside the state folder";
        ASSERT_TRUE(run.ended) << "still running after 90 s\n" << run.log;

        // WTERMSIG is read only for the message, and it has meaning only when the run did not
        // exit.
        EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0)
            << "status " << run.status;
        for (const char* report : {"Sanitizer", "runtime error:"})
            EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;

        EXPECT_TRUE(logHasLine(run.log, "Game: error opening file: ", c.failedFile)) << run.log;
        EXPECT_TRUE(logHasLine(
            run.log, std::string("System: message box '") + kGameName + "': Error opening file: ",
            c.failedFile))
            << run.log;
        EXPECT_NE(run.log.find(c.archiveLine), std::string::npos) << run.log;
        // Exactly one box, titled with the game's name.
        EXPECT_EQ(run.boxes, std::vector<std::string>{kGameName});
        // The settings are saved on this way out too, before the box.
        EXPECT_TRUE(fs::exists(state / "Orvalle/TheBrambleWay/settings.ini"));
        EXPECT_FALSE(fs::exists("/tmp/bramble-hostile-escaped.txt"));
    }
}

}  // namespace
