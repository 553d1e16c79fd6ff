/*
 * Tests ZResourceArchiveTar and the ZResourceFileTar files it opens, using tar images built byte
 * by byte with TarBuilder or taken from ArchiveFixtures. Each image is written to a temporary
 * file, opened with openArchive, and then probed through statFile, loadFile, openFile and
 * enumerateFolder; log output captured by loggedMessages is compared line for line. Most tests
 * depend on this order: open the archive, then look names up. The table-driven cases check that
 * damaged headers leave the entries read before them. Later tests cover pax and GNU extensions,
 * links, case-insensitive lookup, edge-of-entry reads and reads from several threads at once.
 */
#include "ZResourceArchiveTar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveFixtures.h"
#include "LoggedMessages.h"
#include "TarBuilder.h"
#include "TempDir.h"
#include "ZResourceFile.h"
#include "ZResourceFileTar.h"

// The archive objects are used directly: nothing here is mounted in the process-wide list.
namespace {

// Fixture owning a temporary folder; each archive written through it gets its own file, which the
// folder holds for the length of the test.
class ZResourceArchiveTarTest : public ::testing::Test {
protected:
    // Writes bytes to a fresh file and opens it as a tar archive.
    std::unique_ptr<ZResourceArchiveTar> openBytes(const std::string& bytes, long* result) {
        // The running counter gives the first archive of a test the name archive0.tar, which the
        // pax test relies on when it rebuilds the expected log prefix.
        std::string path = dir.file("archive" + std::to_string(m_files++) + ".tar");
        writeFile(path, bytes);
        auto archive = std::make_unique<ZResourceArchiveTar>();
        *result = archive->openArchive(path.c_str(), 0, nullptr);
        return archive;
    }

    // Opens the bytes and records a non-fatal failure unless the open succeeds; the archive is
    // returned either way, so later checks still run and report on it.
    std::unique_ptr<ZResourceArchiveTar> mount(const std::string& bytes) {
        long result = -1;
        auto archive = openBytes(bytes, &result);
        EXPECT_EQ(result, ZResourceOk);
        return archive;
    }

    // Presence is judged by statFile alone, so a folder entry counts as present just like a file.
    static bool has(ZResourceArchiveTar& archive, const std::string& name) {
        ZResourceStat stat;
        return archive.statFile(name.c_str(), &stat);
    }

    TempDir dir;

private:
    // Incremented on every openBytes call so that no two archives in one test share a path.
    int m_files = 0;
};

// One row of the damaged-archive table: the bytes, the result openArchive must return, and names
// that must and must not be found afterwards.
struct ArchiveCase {
    const char* what;
    std::string bytes;
    long result;
    std::vector<std::string> found;    // entries that must be there
    std::vector<std::string> missing;  // names that must not be
};

// Builds a TarHeader for a plain file; the with* helpers below take it by value and return a
// changed copy, so they can be nested.
TarHeader header(const std::string& name, const std::string& data) {
    TarHeader h;
    h.name = name;
    h.data = data;
    return h;
}

TarHeader withMagic(TarHeader h, const std::string& magic) {
    h.magic = magic;
    return h;
}

TarHeader withSizeField(TarHeader h, const std::string& field) {
    h.sizeField = field;
    return h;
}

TarHeader withChecksumError(TarHeader h) {
    h.checksumError = 1;
    return h;
}

// Table of images, from good ones through ones that must fail to open to ones damaged after a good
// first entry. A result of 0 means success; damage after the first header must keep earlier
// entries and stop before the damaged one.
std::vector<ArchiveCase> archiveCases() {
    // 2000 bytes of text: long enough to cover several 512-byte blocks, so a failure cannot come
    // only from the file being shorter than a header.
    std::string text(2000, 't');
    // The 0xe9 byte in the name is at least 0x80, so summing the header's bytes as signed or as
    // unsigned values gives different checksums; the archive must accept the signed sum.
    TarHeader signedSum = header("caf\xe9.txt", "x");
    signedSum.signedChecksum = true;
    std::string good = TarBuilder().file("a.txt", "alpha").bytes();
    // bytes() is used instead of finish(), so no end blocks follow; cutting 600 bytes removes more
    // than the 24 bytes of padding after b.bin's 1000 bytes, which cuts into its data.
    std::string cutShort =
        TarBuilder().file("a.txt", "alpha").file("b.bin", std::string(1000, 'b')).bytes();
    cutShort.resize(cutShort.size() - 600);
    // A base-256 size field: a leading 0x80 byte, then a big-endian value whose last byte is 5,
    // the length of "hello", so the member and the one after it are kept.
    std::string base256Good = std::string("\x80", 1) + std::string(10, '\0') + "\x05";
    // Here the value is 1 shifted left by 56, far past the file's end, so the member must be
    // dropped and nothing after it read.
    std::string base256Huge = std::string("\x80\0\0\0\x01\0\0\0\0\0\0\0", 12);
    // Twelve 0xff bytes are -1 in two's complement base-256, a negative size that must stop the
    // scan.
    std::string base256Negative(12, '\xff');

    // In "size past the end", the octal field 07777777777 is 1073741823 bytes. In "negative size",
    // the entry after the bad header is also missing, which shows that parsing stops there instead
    // of skipping ahead.
    return {
        {"POSIX ustar headers",
         TarBuilder().file("a.txt", "alpha").file("b.txt", "").finish(),
         0,
         {"a.txt", "b.txt"},
         {}},
        {"old GNU magic",
         TarBuilder().add(withMagic(header("a.txt", "alpha"), TarBuilder::gnuMagic())).finish(),
         0,
         {"a.txt"},
         {}},
        {"V7 header with the right checksum",
         TarBuilder().add(withMagic(header("a.txt", "alpha"), TarBuilder::v7Magic())).finish(),
         0,
         {"a.txt"},
         {}},
        {"checksum summed over signed bytes",
         TarBuilder().add(signedSum).finish(),
         0,
         {"caf\xe9.txt"},
         {}},
        {"only zero blocks", TarBuilder().finish(), 0, {}, {"a.txt"}},
        {"V7 header with a wrong checksum",
         TarBuilder()
             .add(withChecksumError(withMagic(header("a.txt", "alpha"), TarBuilder::v7Magic())))
             .finish(),
         ZResourceErrorNoArchive,
         {},
         {}},
        {"ustar header with a wrong checksum",
         TarBuilder().add(withChecksumError(header("a.txt", "alpha"))).finish(),
         ZResourceErrorNoArchive,
         {},
         {}},
        {"unknown magic",
         TarBuilder().add(withMagic(header("a.txt", "alpha"), "zip\0\0\0\0\0")).finish(),
         ZResourceErrorNoArchive,
         {},
         {}},
        {"empty file", "", ZResourceErrorNoArchive, {}, {}},
        {"text shorter than a block", "hello", ZResourceErrorNoArchive, {}, {}},
        {"text", text, ZResourceErrorNoArchive, {}, {}},
        {"a zero block, then text", std::string(512, '\0') + text, ZResourceErrorNoArchive, {}, {}},
        // Damage after a good first header keeps what came before it.
        {"size past the end of the file",
         TarBuilder(good).add(withSizeField(header("big.bin", "short"), "07777777777")).finish(),
         0,
         {"a.txt"},
         {"big.bin"}},
        {"last entry cut short", cutShort, 0, {"a.txt"}, {"b.bin"}},
        {"negative size",
         TarBuilder(good)
             .add(withSizeField(header("neg.bin", ""), "-0000000001"))
             .file("after.txt", "x")
             .finish(),
         0,
         {"a.txt"},
         {"neg.bin", "after.txt"}},
        {"negative base-256 size",
         TarBuilder(good).add(withSizeField(header("neg.bin", ""), base256Negative)).finish(),
         0,
         {"a.txt"},
         {"neg.bin"}},
        {"base-256 size beyond the file",
         TarBuilder(good).add(withSizeField(header("huge.bin", "x"), base256Huge)).finish(),
         0,
         {"a.txt"},
         {"huge.bin"}},
        {"base-256 size that fits",
         TarBuilder(good)
             .add(withSizeField(header("b256.txt", "hello"), base256Good))
             .file("after.txt", "x")
             .finish(),
         0,
         {"a.txt", "b256.txt", "after.txt"},
         {}},
        {"later header with a wrong checksum",
         TarBuilder(good)
             .add(withChecksumError(header("bad.txt", "x")))
             .file("after.txt", "x")
             .finish(),
         0,
         {"a.txt"},
         {"bad.txt", "after.txt"}},
        {"two zero blocks end the archive",
         TarBuilder(good).zeroBlocks(2).file("after.txt", "x").finish(),
         0,
         {"a.txt"},
         {"after.txt"}},
        {"one zero block does not",
         TarBuilder(good).zeroBlocks(1).file("after.txt", "x").finish(),
         0,
         {"a.txt", "after.txt"},
         {}},
    };
}

// Every table row opens its own file; SCOPED_TRACE names the failing row, and the found and
// missing lists are checked even when the result is an error.
TEST_F(ZResourceArchiveTarTest, GoodArchivesMountAndDamagedOnesDoNotCrashOrOverreach) {
    for (const ArchiveCase& c : archiveCases()) {
        SCOPED_TRACE(c.what);
        long result = -1;
        auto archive = openBytes(c.bytes, &result);
        EXPECT_EQ(result, c.result);
        for (const std::string& name : c.found) EXPECT_TRUE(has(*archive, name)) << name;
        for (const std::string& name : c.missing) EXPECT_FALSE(has(*archive, name)) << name;
    }
}

// A path that does not exist fails with ZResourceErrorOpen, while the temporary folder itself
// opens but is reported as ZResourceErrorNoArchive.
TEST_F(ZResourceArchiveTarTest, MissingFileAndFolderAreNotArchives) {
    ZResourceArchiveTar archive;
    EXPECT_EQ(archive.openArchive(dir.file("absent.tar").c_str(), 0, nullptr), ZResourceErrorOpen);
    EXPECT_EQ(archive.openArchive(dir.path().c_str(), 0, nullptr), ZResourceErrorNoArchive);
}

// The same archive object opens a second file; a lookup of a name from the first must then fail,
// so the entry list is replaced, not added to.
TEST_F(ZResourceArchiveTarTest, ReopeningForgetsTheEntriesOfTheFirstArchive) {
    auto archive = mount(TarBuilder().file("first.txt", "1").finish());
    std::string second = dir.file("second.tar");
    writeFile(second, TarBuilder().file("second.txt", "2").finish());
    ASSERT_EQ(archive->openArchive(second.c_str(), 0, nullptr), ZResourceOk);
    EXPECT_FALSE(has(*archive, "first.txt"));
    EXPECT_TRUE(has(*archive, "second.txt"));
}

// Checks how a member's name is built: a GNU long name applies only to the next header, ustar
// joins prefix and name, and the old GNU header ignores the prefix bytes. Links and pax headers
// add no entry, and a NUL type byte counts as a plain file.
TEST_F(ZResourceArchiveTarTest, EntryNamesFollowLongLinksPrefixesAndTypes) {
    std::string name200(200, 'l');
    // 300 characters, longer than the 255 a ustar prefix and name can hold together, so only the
    // long-name record can carry it.
    std::string name300 = std::string(250, 'm') + std::string(50, 'n');
    std::string name100(100, 'c');
    TarHeader prefixed = header("file.txt", "p");
    prefixed.prefix = "deep/folder";
    TarHeader gnuPrefixed = withMagic(header("gnu.txt", "g"), TarBuilder::gnuMagic());
    gnuPrefixed.prefix = "ignored";
    TarHeader nulType = header("nul-type.txt", "n");
    nulType.type = '\0';
    TarHeader symlink = header("link", "");
    symlink.type = '2';
    TarHeader hardlink = header("hard", "");
    hardlink.type = '1';
    // The record claims 30 bytes, but "30 path=some/other/name.txt\n" is 28 bytes long. The record
    // is not applied, and the folder after it keeps its own name.
    TarHeader pax = header("pax", "30 path=some/other/name.txt\n");
    pax.type = 'x';

    auto archive = mount(TarBuilder()
                             .longName(name200)
                             .file("short-200", "a")
                             .file("plain.txt", "b")
                             .longName(name300)
                             .file("short-300", "c")
                             .file(name100, "d")
                             .add(prefixed)
                             .add(gnuPrefixed)
                             .add(nulType)
                             .add(symlink)
                             .add(hardlink)
                             .add(pax)
                             .folder("dir/")
                             .file("last.txt", "e")
                             .finish());

    // Each pair is a name and whether statFile must find it; the false rows make sure a shortened,
    // prefixed or fallback form of a name is not stored as an entry of its own.
    std::vector<std::pair<std::string, bool>> expected = {
        {name200, true},
        {"short-200", false},  // the long name replaces it
        {"plain.txt", true},   // and only for the next header
        {name300, true},       // whole: its first 255 characters name nothing
        {name300.substr(0, 255), false},
        {"short-300", false},
        {name100, true},  // a full name field has no NUL
        {name100.substr(0, 99), false},
        {"deep/folder/file.txt", true},
        {"file.txt", false},
        {"gnu.txt", true},  // the old GNU header has no prefix field
        {"ignored/gnu.txt", false},
        {"nul-type.txt", true},
        {"link", false},
        {"hard", false},
        {"pax", false},
        {"some/other/name.txt", false},  // its record's length is wrong: it names nothing
        {"././@LongLink", false},
        {"dir/", true},
        {"last.txt", true},
    };
    for (const auto& [name, present] : expected) EXPECT_EQ(has(*archive, name), present) << name;
}

// What a name looks up: a file's contents, a folder, or nothing.
struct Lookup {
    std::string name;
    enum { kFile, kFolder, kMissing } kind;
    std::string contents = {};
};

// Checks statFile, loadFile and openFile against one expectation, so a file must be found, loaded
// and opened with matching contents. A folder must be found by stat but neither loaded nor opened,
// and a missing name must fail all three.
void expectLookups(ZResourceArchiveTar& archive, const std::vector<Lookup>& lookups) {
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        ZResourceStat stat;
        bool found = archive.statFile(lookup.name.c_str(), &stat);
        EXPECT_EQ(found, lookup.kind != Lookup::kMissing);
        if (found) {
            EXPECT_EQ(stat.isFolder, lookup.kind == Lookup::kFolder);
        }
        unsigned char* data = nullptr;
        unsigned long size = 0;
        bool loaded = archive.loadFile(lookup.name.c_str(), data, size);
        EXPECT_EQ(loaded, lookup.kind == Lookup::kFile);
        if (loaded) {
            // Contents are compared as std::string so that embedded zero bytes count; the size
            // stat reports must equal the number of bytes loaded.
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(data), size) == lookup.contents);
            EXPECT_EQ(stat.size, static_cast<int64_t>(size));
        }
        // loadFile hands over a buffer from new[], which the caller frees; on failure data stays
        // null, so the delete[] does nothing.
        delete[] data;
        std::unique_ptr<ZResourceFile> file(archive.openFile(lookup.name.c_str()));
        EXPECT_EQ(file != nullptr, lookup.kind == Lookup::kFile);
        // Reading zero bytes would test nothing, so empty entries only have their open checked.
        if (file && !lookup.contents.empty()) {
            std::string read(lookup.contents.size(), '\0');
            EXPECT_EQ(file->read(&read[0], read.size()), ZResourceOk);
            EXPECT_TRUE(read == lookup.contents);
        }
    }
}

// Covers pax keys (path, size, linkpath and a global 'g' header), GNU long names and long link
// targets, hard links with and without data of their own, the link cases that must be skipped, and
// leading "./" in names. The log must hold one warning per skipped member, in archive order.
TEST_F(ZResourceArchiveTarTest, PaxHeadersLinksAndDotSlashNames) {
    const std::string paxPath = "pax/long/" + std::string(150, 'z') + ".txt";
    const std::string longTarget = "gnu/" + std::string(140, 't') + ".txt";
    // The header's size field says 0, but the pax size of 5 wins, so all of "12345" is read.
    TarHeader sized = withSizeField(header("sized.txt", "12345"), "00000000000");
    // The octal field 1000 is 512 bytes, yet the pax size of 3 wins; after-sizes.txt must still be
    // found, which proves the scan advanced by the pax size.
    TarHeader oversized = withSizeField(header("oversized.txt", "123"), "00000001000");
    // A hard-link type header that carries data of its own is read as that data, not as its
    // target's contents.
    TarHeader carrying = header("hard-with-data.txt", "own");
    carrying.type = '1';
    carrying.linkName = "target.txt";
    TarHeader prefixed100 = header(std::string(100, 'm'), "prefixed");
    prefixed100.prefix = "pre";
    TarHeader folderAsLinkTarget = header("to-folder", "");
    folderAsLinkTarget.type = '1';
    folderAsLinkTarget.linkName = "dir/";

    long result = -1;
    std::unique_ptr<ZResourceArchiveTar> archive;
    std::string path;
    // All output of the open is captured. The 19 entries in the final line count every file and
    // folder kept, including target.txt, dir/ and the long-named file, which the lookups below do
    // not list; the "./" folder and all skipped members are left out of it.
    std::vector<std::string> messages = loggedMessages([&] {
        archive = openBytes(TarBuilder()
                                .pax({{"path", paxPath}, {"mtime", "1.5"}})
                                .file("PaxHeaders-cut-name", "from pax")
                                .pax({{"size", "5"}})
                                .add(sized)
                                .pax({{"size", "3"}})
                                .add(oversized)
                                .file("after-sizes.txt", "next")
                                .pax({{"path", "global.txt"}}, 'g')
                                .file("after-global.txt", "g")
                                .pax({{"path", ""}})
                                .file("empty-path.txt", "e")
                                .longName("gnu/long/name.txt")
                                .pax({{"path", "pax/wins.txt"}})
                                .file("short", "w")
                                .pax({{"GNU.sparse.major", "1"}, {"GNU.sparse.name", "holes.bin"}})
                                .file("GNUSparseFile.0/holes.bin", "map")
                                .add(prefixed100)
                                .file("target.txt", "shared")
                                .link("hard.txt", "target.txt")
                                .link("./dot-hard.txt", "./target.txt")
                                .longName(longTarget)
                                .file("cut", "long target")
                                .longLinkTarget(longTarget)
                                .link("long-hard.txt", "cut")
                                .pax({{"linkpath", "target.txt"}})
                                .link("pax-hard.txt", "wrong")
                                .add(carrying)
                                .link("dangling.txt", "missing.txt")
                                .link("before.txt", "later.txt")
                                .file("later.txt", "l")
                                .folder("dir/")
                                .add(folderAsLinkTarget)
                                .link("sym.txt", "target.txt", '2')
                                .folder("./")
                                .file("./dotted.txt", "d")
                                .file("././twice.txt", "t")
                                .finish(),
                            &result);
    });
    ASSERT_EQ(result, ZResourceOk);

    const std::vector<Lookup> lookups = {
        {paxPath, Lookup::kFile, "from pax"},
        {"PaxHeaders-cut-name", Lookup::kMissing},
        {"PaxHeaders/next", Lookup::kMissing},
        {"sized.txt", Lookup::kFile, "12345"},
        {"oversized.txt", Lookup::kFile, "123"},
        {"after-sizes.txt", Lookup::kFile, "next"},
        {"after-global.txt", Lookup::kFile, "g"},
        {"global.txt", Lookup::kMissing},
        {"empty-path.txt", Lookup::kFile, "e"},
        {"pax/wins.txt", Lookup::kFile, "w"},
        {"gnu/long/name.txt", Lookup::kMissing},
        {"holes.bin", Lookup::kMissing},
        {"GNUSparseFile.0/holes.bin", Lookup::kMissing},
        {"pre/" + std::string(100, 'm'), Lookup::kFile, "prefixed"},
        {"hard.txt", Lookup::kFile, "shared"},
        {"dot-hard.txt", Lookup::kFile, "shared"},
        {"./dot-hard.txt", Lookup::kMissing},
        {"long-hard.txt", Lookup::kFile, "long target"},
        {"pax-hard.txt", Lookup::kFile, "shared"},
        {"hard-with-data.txt", Lookup::kFile, "own"},
        {"dangling.txt", Lookup::kMissing},
        {"before.txt", Lookup::kMissing},
        {"later.txt", Lookup::kFile, "l"},
        {"to-folder", Lookup::kMissing},
        {"sym.txt", Lookup::kMissing},
        {"", Lookup::kMissing},
        {"./", Lookup::kMissing},
        {"dotted.txt", Lookup::kFile, "d"},
        {"twice.txt", Lookup::kFile, "t"},
    };
    expectLookups(*archive, lookups);

    // The expected lines carry the archive's own path, so the prefix is rebuilt from the fixture's
    // folder.
    const std::string prefix = "Resource: archive '" + dir.file("archive0.tar") + "': ";
    // A hard link is kept only when it names a file that appears earlier; a later file, a folder
    // or a name that is never stored makes it a skipped member, just as a symbolic link is.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  prefix + "sparse member 'holes.bin' skipped, WARNING",
                  prefix + "hard link 'dangling.txt' names no earlier file 'missing.txt', "
                           "skipped, WARNING",
                  prefix + "hard link 'before.txt' names no earlier file 'later.txt', skipped, "
                           "WARNING",
                  prefix + "hard link 'to-folder' names no earlier file 'dir/', skipped, WARNING",
                  prefix + "symbolic link 'sym.txt' skipped, WARNING",
                  "Resource: added archive '" + dir.file("archive0.tar") + "' with 19 entries",
              }));
}

// Old GNU sparse members may carry their map on in blocks of their own before the data.
TEST_F(ZResourceArchiveTarTest, OldGnuSparseMembersAreSkippedWithTheirExtraBlocks) {
    // Runs with no extra map blocks, with one, and with three, so the skip is tested both with and
    // without a chain of blocks.
    for (int extraBlocks : {0, 1, 3}) {
        SCOPED_TRACE(extraBlocks);
        TarHeader sparse = withMagic(withSizeField(header("sparse.bin", ""), "00000000003"),
                                     TarBuilder::gnuMagic());
        sparse.type = 'S';
        std::string more;
        if (extraBlocks) {
            // Byte 482 of the header is set only when extra blocks follow; within the chain, every
            // block but the last has byte 504 set to 1 and the last leaves it zero.
            sparse.patches.push_back({482, "\1"});
            for (int i = 0; i < extraBlocks; i++) {
                std::string block(512, '\0');
                block[504] = i + 1 < extraBlocks ? 1 : 0;
                more += block;
            }
        }
        // The member's 3 data bytes padded to one 512-byte block; after.txt is found only if the
        // archive skips the header, every extra block and this block.
        std::string data = "abc" + std::string(509, '\0');
        long result = -1;
        std::unique_ptr<ZResourceArchiveTar> archive;
        std::vector<std::string> messages = loggedMessages([&] {
            archive = openBytes(
                TarBuilder().add(sparse).raw(more + data).file("after.txt", "after").finish(),
                &result);
        });
        ASSERT_EQ(result, ZResourceOk);
        expectLookups(*archive,
                      {{"sparse.bin", Lookup::kMissing}, {"after.txt", Lookup::kFile, "after"}});
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages[0].find("sparse member 'sparse.bin' skipped, WARNING"),
                  std::string::npos);
    }
}

// Names are matched without regard to case and the first match wins: "TWICE.TXT" finds "one".
// statFile takes the first match even when it is a folder, while openFile skips folders and takes
// the first file.
TEST_F(ZResourceArchiveTarTest, DuplicateNamesFindTheFirstAndFoldersOnlyForStat) {
    auto archive = mount(TarBuilder()
                             .folder("Same")
                             .file("same", "first file")
                             .file("SAME", "second file")
                             .file("twice.txt", "one")
                             .file("Twice.TXT", "two")
                             .finish());
    expectLookups(*archive,
                  {{"twice.txt", Lookup::kFile, "one"}, {"TWICE.TXT", Lookup::kFile, "one"}});
    ZResourceStat stat;
    ASSERT_TRUE(archive->statFile("same", &stat));
    EXPECT_TRUE(stat.isFolder);  // stat finds the first entry, the folder
    std::string read(10, '\0');
    std::unique_ptr<ZResourceFile> file(archive->openFile("same"));
    ASSERT_NE(file, nullptr);  // open skips it for the first file
    EXPECT_EQ(file->read(&read[0], read.size()), ZResourceOk);
    EXPECT_EQ(read, "first file");
}

// Each fixture tar is compared with its source files. For every tool, hard.txt must read as
// a.txt's contents, while link.txt and sparse.bin are missing and logged as skipped when that tool
// stored them.
TEST_F(ZResourceArchiveTarTest, TarsMadeByOtherToolsReadAsTheirSources) {
    using namespace ArchiveFixtures;
    std::vector<std::string> noLong150 = shortFiles();
    noLong150.insert(noLong150.end(), {kLong100, kDeepFile});
    const std::vector<std::string> symlinkOnly = {"symbolic link 'link.txt' skipped"};
    const std::vector<std::string> symlinkAndSparse = {"symbolic link 'link.txt' skipped",
                                                       "sparse member 'sparse.bin' skipped"};
    const struct {
        const char* file;
        std::vector<std::string> files;  // besides hard.txt, a hard link to a.txt
        std::vector<std::string> folders;
        std::vector<std::string> skipped;
    } cases[] = {
        {"gnu.tar", allFiles(), allFolders(), symlinkAndSparse},
        {"posix.tar", allFiles(), allFolders(), symlinkAndSparse},
        {"ustar.tar", noLong150, allFolders(), symlinkOnly},
        {"v7.tar", shortFiles(), {"sub/"}, symlinkOnly},
        {"dot.tar", allFiles(), allFolders(), symlinkOnly},
        {"bsdtar.tar", allFiles(), allFolders(), symlinkAndSparse},
        {"bsdtar-gnu.tar", allFiles(), allFolders(), symlinkOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = path(c.file);
        ZResourceArchiveTar archive;
        std::vector<std::string> messages =
            loggedMessages([&] { ASSERT_EQ(archive.openArchive(file.c_str(), 0, nullptr), 0); });

        std::vector<Lookup> lookups = {{"hard.txt", Lookup::kFile, source("a.txt")},
                                       {"link.txt", Lookup::kMissing},
                                       {"sparse.bin", Lookup::kMissing}};
        for (const std::string& name : c.files)
            lookups.push_back({name, Lookup::kFile, source(name)});
        for (const std::string& name : c.folders) lookups.push_back({name, Lookup::kFolder});
        expectLookups(archive, lookups);

        std::vector<std::string> expected;
        for (const std::string& what : c.skipped)
            expected.push_back("Resource: archive '" + file + "': " + what + ", WARNING");
        // The entry count is the listed files, plus one for hard.txt, plus the folders; it must
        // equal the number in the log's final line.
        size_t count = c.files.size() + 1 + c.folders.size();
        expected.push_back("Resource: added archive '" + file + "' with " + std::to_string(count) +
                           " entries");
        EXPECT_EQ(messages, expected);
    }
}

// Each member is found by the whole name its tool wrote (GNU long names, pax paths, ustar's
// prefix and name); the first 255 characters of a longer name are a name of their own or none.
TEST_F(ZResourceArchiveTarTest, LongNamesAreFoundWholeAndTheirFirstCharactersMeanNothingElse) {
    using namespace ArchiveFixtures;
    // kTarSplit is stored across ustar's prefix and name fields; its first 255 characters must not
    // find it.
    const std::vector<Lookup> split = {
        {kTarSplit, Lookup::kFile, "prefix and name\n"},
        {kTarSplit.substr(0, 255), Lookup::kMissing},
    };
    std::vector<Lookup> all = {
        {kTarCutFolder, Lookup::kFolder},
        {kTarUnderCutFolder, Lookup::kFile, "under a folder named by its first 255 characters\n"},
        {kTarTwin, Lookup::kFile, "255 characters\n"},
        {kTarTwinLonger, Lookup::kFile, "255 characters and more\n"},
        {kTarTwinLonger.substr(0, 256), Lookup::kMissing},
    };
    all.insert(all.end(), split.begin(), split.end());
    // The ustar fixture can hold only the split name, so it lists one entry and logs "entry" in
    // the singular.
    const struct {
        const char* file;
        std::vector<Lookup> lookups;
        int entries;
    } cases[] = {
        {"long-names-gnu.tar", all, 7},
        {"long-names-posix.tar", all, 7},
        {"long-names-ustar.tar", split, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = path(c.file);
        ZResourceArchiveTar archive;
        std::vector<std::string> messages =
            loggedMessages([&] { ASSERT_EQ(archive.openArchive(file.c_str(), 0, nullptr), 0); });
        EXPECT_EQ(messages, (std::vector<std::string>{"Resource: added archive '" + file +
                                                      "' with " + std::to_string(c.entries) +
                                                      (c.entries == 1 ? " entry" : " entries")}));
        expectLookups(archive, c.lookups);
    }
}

// A long name or pax header holding more than is read of it would name its member by a part:
// the member is left out instead.
TEST_F(ZResourceArchiveTarTest, ExtensionsTooLargeToReadLeaveTheirMemberOut) {
    // One byte over 1 << 20, that is 1048576, the largest extension the log says is read; the
    // cut-off part must not become a name either.
    const std::string huge = std::string((1 << 20) + 1, 'h');
    const struct {
        const char* label;
        std::string bytes;
        const char* member;  // as the log names it
    } cases[] = {
        {"GNU long name",
         TarBuilder().longName(huge).file("field", "x").file("after.txt", "a").finish(), "field"},
        {"pax header",
         TarBuilder()
             .pax({{"comment", huge}, {"path", "pax.txt"}})
             .file("field", "x")
             .file("after.txt", "a")
             .finish(),
         "field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        long result = -1;
        std::unique_ptr<ZResourceArchiveTar> archive;
        std::vector<std::string> messages =
            loggedMessages([&] { archive = openBytes(c.bytes, &result); });
        ASSERT_EQ(result, ZResourceOk);
        expectLookups(*archive, {{"after.txt", Lookup::kFile, "a"},
                                 {"field", Lookup::kMissing},
                                 {"pax.txt", Lookup::kMissing},
                                 {huge.substr(0, 1 << 20), Lookup::kMissing}});
        // Two lines: the warning naming the member by its own header name, "field", and the final
        // line reporting the archive.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find(std::string("': member '") + c.member +
                                   "' skipped: its extended header is over 1048576 bytes, WARNING"),
                  std::string::npos);
    }
}

// The folder Dir/ and the file Dir/Ten.txt are looked up in other cases; stat must still report
// the right kind, the size from the header, the mtime written to it, and isArchived.
TEST_F(ZResourceArchiveTarTest, StatTellsFilesFromFoldersWithoutRegardToCase) {
    TarHeader file = header("Dir/Ten.txt", "0123456789");
    file.mtime = 1700000000;
    auto archive = mount(TarBuilder().folder("Dir/").add(file).finish());

    ZResourceStat stat;
    ASSERT_TRUE(archive->statFile("dir/TEN.TXT", &stat));
    EXPECT_FALSE(stat.isFolder);
    EXPECT_TRUE(stat.isArchived);
    EXPECT_EQ(stat.size, 10);
    EXPECT_EQ(stat.modificationTime, 1700000000);

    ASSERT_TRUE(archive->statFile("DIR/", &stat));
    EXPECT_TRUE(stat.isFolder);
    EXPECT_TRUE(stat.isArchived);
    EXPECT_EQ(stat.size, 0);

    // Apart from case, names must match exactly: without the folder's '/', with an extra '/', or
    // cut short, the lookup fails.
    EXPECT_FALSE(archive->statFile("Dir", &stat));  // the entry is named with its '/'
    EXPECT_FALSE(archive->statFile("Dir/Ten.txt/", &stat));
    EXPECT_FALSE(archive->statFile("Dir/Ten", &stat));
}

TEST_F(ZResourceArchiveTarTest, LoadAndOpenFindFilesButNotFolders) {
    // 70000 bytes span many 512-byte blocks; the formula varies the bytes so that data read from a
    // wrong offset shows.
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + i / 251);
    auto archive = mount(TarBuilder()
                             .folder("dir/")
                             .file("dir/big.bin", big)
                             .file("empty.txt", "")
                             .file("after.txt", "after")
                             .finish());

    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(archive->loadFile("DIR/BIG.BIN", data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), big);
    delete[] data;

    data = nullptr;
    size = 99;
    ASSERT_TRUE(archive->loadFile("empty.txt", data, size));
    EXPECT_EQ(size, 0u);
    delete[] data;

    // A failed loadFile must leave the caller's pointer and size as they were; the sentinel and 99
    // prove neither is written.
    for (const char* name : {"dir/", "dir", "absent.txt"}) {
        SCOPED_TRACE(name);
        unsigned char sentinel = 0;
        data = &sentinel;
        size = 99;
        EXPECT_FALSE(archive->loadFile(name, data, size));
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 99u);
        EXPECT_EQ(archive->openFile(name), nullptr);
    }
    EXPECT_EQ(archive->createFile("new.txt"), nullptr);
}

// One seek-then-read step on a 10-byte entry and the state afterwards; result is what read
// returns, delivered what readAndCount returns.
struct ReadCase {
    ZResourceWhence whence;
    int offset;
    unsigned long count;
    long result;              // of read
    unsigned long delivered;  // by readAndCount
    std::string buffer;       // the buffer afterwards; '.' marks bytes left alone
    int position;             // afterwards
};

// The position always moves by the requested count, even past the end or while still before the
// start. Only bytes inside the entry are delivered; bytes before the start come out as zeros, but
// only when the read reaches the start. For example, seeking to -3 and reading 5 gives three zeros
// and "01", delivers 2 and leaves the position at 2.
TEST_F(ZResourceArchiveTarTest, ReadsAtEveryEdgeOfAnEntry) {
    const std::string z(1, '\0');
    // Worked rows: from the end, an offset of -4 is position 6, so 4 bytes read "6789" and end at
    // 10. Starting at -5, a 3-byte read ends at -2, never reaches the entry, and leaves the buffer
    // untouched.
    const std::vector<ReadCase> cases = {
        {ZResourceWhenceSet, 0, 10, 0, 10, "0123456789..", 10},
        {ZResourceWhenceSet, 0, 0, 0, 0, "............", 0},
        {ZResourceWhenceSet, 5, 3, 0, 3, "567.........", 8},
        {ZResourceWhenceEnd, -4, 4, 0, 4, "6789........", 10},
        // Past the end: what the entry holds, nothing more (not the next entry's bytes).
        {ZResourceWhenceSet, 8, 5, ZResourceErrorShort, 2, "89..........", 13},
        {ZResourceWhenceEnd, 0, 4, ZResourceErrorShort, 0, "............", 14},
        {ZResourceWhenceEnd, 0, 0, 0, 0, "............", 10},
        {ZResourceWhenceSet, 20, 1, ZResourceErrorShort, 0, "............", 21},
        // Before the start: zeros for the part before it, then the entry from its start.
        {ZResourceWhenceSet, -3, 5, ZResourceErrorShort, 2, z + z + z + "01.......", 2},
        {ZResourceWhenceSet, -3, 3, ZResourceErrorShort, 0, z + z + z + ".........", 0},
        {ZResourceWhenceSet, -2, 12, ZResourceErrorShort, 10, z + z + "0123456789", 10},
        {ZResourceWhenceSet, -5, 3, ZResourceErrorShort, 0, "............", -2},
        {ZResourceWhenceSet, -1, 0, ZResourceErrorShort, 0, "............", -1},
        {ZResourceWhenceCurrent, -7, 2, ZResourceErrorShort, 0, "............", -5},
    };
    auto archive =
        mount(TarBuilder().file("ten.txt", "0123456789").file("next.txt", "ABCDEFGHIJ").finish());

    for (size_t i = 0; i < cases.size(); i++) {
        const ReadCase& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        // Each case runs twice on a fresh file, once through read and once through readAndCount;
        // both must leave the same buffer and position.
        for (bool counting : {false, true}) {
            std::unique_ptr<ZResourceFile> file(archive->openFile("ten.txt"));
            ASSERT_NE(file, nullptr);
            // Set to 99 first so the test fails unless tell writes the position.
            int position = 99;
            ASSERT_EQ(file->seek(c.whence, c.offset), ZResourceOk);
            std::string buffer(12, '.');
            if (counting) {
                EXPECT_EQ(file->readAndCount(&buffer[0], c.count), c.delivered);
            } else {
                EXPECT_EQ(file->read(&buffer[0], c.count), c.result);
            }
            EXPECT_EQ(buffer, c.buffer) << (counting ? "readAndCount" : "read");
            EXPECT_EQ(file->tell(position), ZResourceOk);
            EXPECT_EQ(position, c.position);
        }
    }
}

// A ZResourceFileTar built with a first argument of -1: read reports ZResourceErrorNoFile, writes
// report ZResourceErrorShort, and both counting calls deliver 0 bytes.
TEST_F(ZResourceArchiveTarTest, FileWithoutArchiveAnswersNoFile) {
    ZResourceFileTar file(-1, 0, 10);
    char buffer[4];
    EXPECT_EQ(file.read(buffer, sizeof(buffer)), ZResourceErrorNoFile);
    EXPECT_EQ(file.readAndCount(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file.write(buffer, sizeof(buffer)), ZResourceErrorShort);
    EXPECT_EQ(file.writeAndCount(buffer, sizeof(buffer)), 0u);
}

// Collects what an enumeration reports; with stopAfter nonzero, the callback asks to stop once
// that many names are held.
struct Listed {
    std::vector<std::pair<std::string, bool>> names;
    size_t stopAfter = 0;  // 0: never stop
};

// Returning false ends the enumeration, and enumerateFolder then returns false as well.
bool collect(const char* name, bool isFolder, void* user) {
    Listed* listed = static_cast<Listed*>(user);
    listed->names.emplace_back(name, isFolder);
    return listed->stopAfter == 0 || listed->names.size() < listed->stopAfter;
}

// Only direct children are listed, each folder under its name without the '/'. other/ has no entry
// of its own, so it does not show at the top level.
TEST_F(ZResourceArchiveTarTest, EnumerationListsDirectChildrenOnly) {
    auto archive = mount(TarBuilder()
                             .file("a.txt", "a")
                             .folder("dir/")
                             .file("dir/b.txt", "b")
                             .folder("dir/sub/")
                             .file("dir/sub/c.txt", "c")
                             .file("dirty.txt", "d")
                             .file("other/d.txt", "d")
                             .finish());
    typedef std::vector<std::pair<std::string, bool>> Names;
    // The folder given is matched as a plain prefix, so "dir" also yields "ty.txt" from
    // "dirty.txt", and "dir/sub" lists c.txt just as "dir/sub/" would.
    const std::vector<std::pair<const char*, Names>> cases = {
        {"", {{"a.txt", false}, {"dir", true}, {"dirty.txt", false}}},
        {"dir/", {{"b.txt", false}, {"sub", true}}},
        {"DIR/", {{"b.txt", false}, {"sub", true}}},
        {"dir/sub", {{"c.txt", false}}},
        // The folder is a plain prefix of the names.
        {"dir", {{"b.txt", false}, {"sub", true}, {"ty.txt", false}}},
        {"other/", {{"d.txt", false}}},
        {"absent/", {}},
    };
    for (const auto& [folder, names] : cases) {
        SCOPED_TRACE(folder);
        Listed listed;
        EXPECT_TRUE(archive->enumerateFolder(folder, collect, &listed));
        EXPECT_EQ(listed.names, names);
    }

    // With stopAfter at 2, the callback returns false on the second name, so exactly two names are
    // collected and the call reports the stop.
    Listed stopping;
    stopping.stopAfter = 2;
    EXPECT_FALSE(archive->enumerateFolder("", collect, &stopping));
    EXPECT_EQ(stopping.names, (Names{{"a.txt", false}, {"dir", true}}));
}

// Callbacks get names of up to 259 characters; a child with a longer name is left out with a
// log line, never cut to a name that means nothing or another entry.
TEST_F(ZResourceArchiveTarTest, EnumerationLeavesOutChildNamesLongerThan259Characters) {
    // A trailing '/' or '\' on a folder is not counted in the 259, a '\' inside a file's name is
    // kept as part of it, and each left-out child is logged once by its whole entry name.
    const std::string fits(259, 'q');
    const struct {
        const char* label;
        std::string entry;
        bool isFolder;
        std::vector<std::pair<std::string, bool>> listed;
    } cases[] = {
        {"259 characters", fits, false, {{fits, false}}},
        {"a folder of 259 characters and its '/'", fits + "/", true, {{fits, true}}},
        {"a folder of 259 characters and a '\\'", fits + "\\", true, {{fits, true}}},
        {"a backslash within", "win\\dows", false, {{"win\\dows", false}}},
        {"260 characters", fits + "q", false, {}},
        {"a folder of 260 characters", fits + "q/", true, {}},
        {"300 characters, '\\' at 260", fits + "\\" + std::string(40, 'r'), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Listed listed;
        std::vector<std::string> messages = loggedMessages([&] {
            EXPECT_TRUE(ZResourceArchive::enumerateEntry("a.tar", "", c.entry.c_str(), c.isFolder,
                                                         collect, &listed));
        });
        EXPECT_EQ(listed.names, c.listed);
        if (c.listed.empty()) {
            EXPECT_EQ(messages,
                      (std::vector<std::string>{"Resource: '" + c.entry +
                                                "' in archive 'a.tar' is not listed: its name "
                                                "in the folder is longer than 259 characters, "
                                                "WARNING"}));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }

    // Through an archive, inside a folder: only the part after the folder counts.
    const std::string folder = std::string(100, 'f') + "/";
    // Both entries are longer than 259 characters in total, but only the part after the
    // 101-character folder is measured: 259 for x, which is listed, and 260 for y, which is
    // logged.
    auto archive = mount(TarBuilder()
                             .longName(folder + fits)
                             .file("x", "fits")
                             .longName(folder + fits + "q")
                             .file("y", "too long")
                             .finish());
    Listed listed;
    std::vector<std::string> messages =
        loggedMessages([&] { archive->enumerateFolder(folder.c_str(), collect, &listed); });
    EXPECT_EQ(listed.names, (std::vector<std::pair<std::string, bool>>{{fits, false}}));
    EXPECT_EQ(messages.size(), 1u);
}

// Depends on both the entry and the offset, so bytes from the wrong entry or from the wrong
// position in the right one almost always differ from what is expected.
unsigned char patternByte(size_t entry, size_t offset) {
    return static_cast<unsigned char>(entry * 37 + offset * 13 + offset / 509);
}

// Files of one archive share its descriptor; a read must not move another thread's position.
TEST_F(ZResourceArchiveTarTest, ThreadsReadDifferentEntriesOfOneArchiveAtOnce) {
    // Eight threads, each with its own file object on its own entry of one archive, do 1500 rounds
    // of seek-and-read with a full loadFile every 100 rounds. Any read that used another thread's
    // position would return the wrong bytes.
    const size_t kEntries = 8, kSize = 50000, kRounds = 1500;
    TarBuilder builder;
    for (size_t e = 0; e < kEntries; e++) {
        std::string data(kSize, '\0');
        for (size_t i = 0; i < kSize; i++) data[i] = static_cast<char>(patternByte(e, i));
        builder.file("entry" + std::to_string(e), data);
    }
    auto archive = mount(builder.finish());

    std::atomic<int> wrongBytes{0}, failedCalls{0};
    std::vector<std::thread> threads;
    for (size_t e = 0; e < kEntries; e++) {
        threads.emplace_back([&, e] {
            std::string name = "entry" + std::to_string(e);
            std::unique_ptr<ZResourceFile> file(archive->openFile(name.c_str()));
            if (!file) {
                failedCalls++;
                return;
            }
            std::vector<unsigned char> buffer(kSize);
            // A linear congruential generator, seeded differently per thread, picks reproducible
            // offsets and counts of 1 to 997 bytes.
            unsigned seed = static_cast<unsigned>(e) * 7919u + 1u;
            for (size_t round = 0; round < kRounds; round++) {
                seed = seed * 1103515245u + 12345u;
                size_t at = (seed >> 8) % kSize;
                size_t count = 1 + (seed >> 4) % 997;
                // Keeps the read inside the entry, so a short result always means a failure, never
                // a read past the end.
                if (at + count > kSize) count = kSize - at;
                bool counting = round % 2 != 0;
                if (file->seek(ZResourceWhenceSet, static_cast<int>(at)) != ZResourceOk)
                    failedCalls++;
                if (counting ? file->readAndCount(buffer.data(), count) != count
                             : file->read(buffer.data(), count) != ZResourceOk)
                    failedCalls++;
                for (size_t i = 0; i < count; i++)
                    if (buffer[i] != patternByte(e, at + i)) wrongBytes++;
                // Every 100th round also loads the whole entry through the archive, mixing
                // loadFile into the seeks and reads of the other threads.
                if (round % 100 == 0) {
                    unsigned char* data = nullptr;
                    unsigned long size = 0;
                    if (!archive->loadFile(name.c_str(), data, size) || size != kSize) {
                        failedCalls++;
                    } else {
                        for (size_t i = 0; i < size; i++)
                            if (data[i] != patternByte(e, i)) wrongBytes++;
                    }
                    delete[] data;
                }
            }
        });
    }
    // Failures are counted in atomics rather than asserted inside the threads, and checked only
    // after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongBytes.load(), 0);
    EXPECT_EQ(failedCalls.load(), 0);
}

}  // namespace
