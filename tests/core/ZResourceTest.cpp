/*
 * Tests the resource file system: ZResource handles (open, read, write, seek, print and the sticky
 * error flag), whole-file loads, stat, how disk paths are taken, and mounted archives. Tests
 * without mounts run in this process on a fresh TempDir. Mount tests run in threadsafe death-test
 * children, because mounts are process-wide, and report back through ChildChecks' exit code and a
 * shared log file. readThroughHandle and loadThroughResource turn both read routes into strings,
 * with kNone for failure, so one table of expected texts checks both. FakeArchive and FakeManager
 * write every request into calls(), so tests can compare the exact paths, flags and order that
 * reach archives.
 */
#include "ZResource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveFixtures.h"
#include "TarBuilder.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZMiscTools.h"
#include "ZResourceArchive.h"
#include "ZResourceArchiveManager.h"

namespace {

// The expected text in the tables for a path that must not be found, and what both read helpers
// return when a read route fails.
const char kNone[] = "<none>";

// A file's text read through a handle, or kNone when it does not open.
std::string readThroughHandle(const std::string& path) {
    // Reads in 64-byte chunks until a chunk comes back short, so a file of exactly 64 bytes takes
    // one full read and one read that returns 0.
    ZResource file;
    if (file.open(path.c_str(), ZResourceModeRead) != ZResourceOk) return kNone;
    std::string text;
    char buffer[64];
    for (;;) {
        // Only the count is used: a short count ends the loop whether it comes from end of file or
        // an error, and the bytes already read are kept.
        unsigned long count = file.readAndCount(buffer, sizeof(buffer));
        text.append(buffer, count);
        if (count < sizeof(buffer)) break;
    }
    return text;
}

// Goes through loadResource, which hands back a buffer the caller must free with delete[]. When
// the load fails, the tests below show that data and size are left untouched, so nothing is freed
// on that branch.
std::string loadThroughResource(const std::string& path) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!ZResource::loadResource(path.c_str(), data, size)) return kNone;
    std::string text(reinterpret_cast<char*>(data), size);
    delete[] data;
    return text;
}

// While it lives, the folder is the working folder: relative names are looked for there.
class InWorkingFolder {
public:
    // Members are set up in declaration order, so getcwd records the old folder before chdir
    // leaves it. getcwd with a null buffer allocates with malloc, which is why the destructor
    // calls free.
    explicit InWorkingFolder(const std::string& folder)
        : m_previous(getcwd(nullptr, 0)), m_entered(chdir(folder.c_str()) == 0) {}
    // Goes back to the old folder so later tests' relative names, and the TempDir's removal, are
    // not affected. ADD_FAILURE is used because an ASSERT cannot abort a destructor.
    ~InWorkingFolder() {
        if (m_previous && chdir(m_previous) != 0) ADD_FAILURE() << "cannot go back";
        free(m_previous);
    }
    // Counts as entered only if the old folder was also recorded: without it, the destructor could
    // not go back.
    bool entered() const { return m_entered && m_previous; }

private:
    char* m_previous;
    bool m_entered;
};

// Makes case variants of paths. Each byte is cast to unsigned char before toupper, because a
// negative char value is undefined input for toupper.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Keeps only the log lines that contain ": Resource: " and cuts off everything before "Resource:",
// so "x: Resource: added" becomes "Resource: added". Expectations then do not depend on whatever
// prefix the log writes.
std::vector<std::string> resourceLines(const std::string& log) {
    std::vector<std::string> lines;
    std::stringstream in(log);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(": Resource: ");
        if (at != std::string::npos) lines.push_back(line.substr(at + 2));
    }
    return lines;
}

// Enumeration callback: user must point to a vector of strings. Folders get a trailing '/' so they
// can be told apart from files, and returning true asks the enumeration to go on.
bool collect(const char* name, bool isFolder, void* user) {
    auto* names = static_cast<std::vector<std::string>*>(user);
    names->push_back(std::string(name) + (isFolder ? "/" : ""));
    return true;
}

// Takes one name and returns false. The enumeration test shows that this stops the whole walk, so
// archives later in mount order are not asked.
bool collectOne(const char* name, bool isFolder, void* user) {
    collect(name, isFolder, user);
    return false;
}

// What the test's own archive kind was asked, in order. Never destroyed: the file system is
// cleaned up from a static destructor at exit, which still deletes the test's archives.
std::vector<std::string>& calls() {
    static auto* list = new std::vector<std::string>();
    return *list;
}

// An archive kind of the test's own: it mounts paths ending in ".fake", knows one file and
// writes down every request, so the paths the file system hands to archives can be checked.
class FakeArchive : public ZResourceArchive {
public:
    // m_tag is the creating manager's tag, so the recorded tries show which manager was asked.
    explicit FakeArchive(std::string tag) : m_tag(std::move(tag)) {}
    ~FakeArchive() override {
        // Records a deletion only when the inherited name is non-empty. The clean-up test expects
        // only the two mounted fakes in the list, and not the archives created for paths the fake
        // turned down.
        if (name[0]) calls().push_back("delete archive " + std::string(name));
    }

    // Records the tag, path, flags and password (written as "null" when none is given). It accepts
    // only paths longer than five characters that end in ".fake" in lower case, so "ONE.FAKE" on
    // its own would be turned down.
    long openArchive(const char* path, long flags, const char* password) override {
        calls().push_back(m_tag + " tries " + path + " " + std::to_string(flags) + " " +
                          (password ? password : "null"));
        std::string text(path);
        // The size check keeps compare in range and turns down a bare ".fake".
        bool mine = text.size() > 5 && text.compare(text.size() - 5, 5, ".fake") == 0;
        return mine ? ZResourceOk : ZResourceErrorNoArchive;
    }
    // Reports one file, "fake-child", and returns the callback's answer, so a stop asked for by
    // the callback reaches the file system.
    bool enumerateFolder(const char* folder, ZResourceEnumCallback callback, void* user) override {
        calls().push_back("enumerate " + std::string(folder));
        return callback("fake-child", false, user);
    }
    // Knows only "fake/known.txt". Any other path fails, so the tests can see the exact form of
    // the path it was handed.
    bool statFile(const char* path, ZResourceStat* stat) override {
        calls().push_back("stat " + std::string(path));
        if (std::string(path) != "fake/known.txt") return false;
        *stat = ZResourceStat{false, true, 7, 42};
        return true;
    }
    // Always fails, so an open that reaches this archive ends in ZResourceErrorOpen unless an
    // earlier archive answered.
    ZResourceFile* openFile(const char* path) override {
        calls().push_back("open " + std::string(path));
        return nullptr;
    }
    // Always fails without touching the out-parameters, so only the request itself is seen.
    bool loadFile(const char* path, unsigned char*&, unsigned long&) override {
        calls().push_back("load " + std::string(path));
        return false;
    }

private:
    std::string m_tag;
};

// Each archive it creates carries its tag. Managers are handed to ZResource by addArchiveManager
// and never deleted by the tests: the clean-up test expects ZResource::cleanup to delete them, and
// the destructor records that.
class FakeManager : public ZResourceArchiveManager {
public:
    explicit FakeManager(std::string tag) : m_tag(std::move(tag)) {}
    ~FakeManager() override { calls().push_back("delete manager " + m_tag); }
    ZResourceArchive* createArchive() override { return new FakeArchive(m_tag); }

private:
    std::string m_tag;
};

// Checks made in a death-test child, where gtest's assertions do not reach the parent. exit runs
// the file system's clean-up and the leak check, so the child also proves those clean.
class ChildChecks {
public:
    // Gathers failure messages instead of stopping, so one child run reports every failed check at
    // once.
    void expect(bool ok, const std::string& what) {
        if (!ok) m_failures += what + "\n";
    }
    void equal(const std::string& actual, const std::string& expected, const std::string& what) {
        expect(actual == expected, what + ": got '" + actual + "', want '" + expected + "'");
    }
    void equal(long actual, long expected, const std::string& what) {
        equal(std::to_string(actual), std::to_string(expected), what);
    }
    // EXPECT_EXIT is given an empty pattern, which matches any stderr, so the exit code alone
    // decides the test. The failures printed to stderr show up in gtest's message when the code is
    // not 0.
    [[noreturn]] void finish() {
        fputs(m_failures.c_str(), stderr);
        exit(m_failures.empty() ? 0 : 1);
    }

private:
    std::string m_failures;
};

// Without a mount, in this process: every request goes to the disk.
class ZResourceTest : public ::testing::Test {
protected:
    // Each test gets its own folder; dir.file(name) is a path inside it.
    TempDir dir;
};

// On a handle with nothing open, every call must fail the same way and leave no trace: the count
// calls answer 1000, print does nothing, the error flag stays clear, and tell leaves position at
// 5.
TEST_F(ZResourceTest, HandleWithNothingOpenAnswers1000AndKeepsTheFlagClear) {
    ZResource file;
    char buffer[4] = {};
    int position = 5;
    EXPECT_EQ(file.seek(ZResourceWhenceSet, 0), ZResourceErrorNoFile);
    EXPECT_EQ(file.tell(position), ZResourceErrorNoFile);
    EXPECT_EQ(file.read(buffer, 4), ZResourceErrorNoFile);
    EXPECT_EQ(file.write(buffer, 4), ZResourceErrorNoFile);
    EXPECT_EQ(file.readAndCount(buffer, 4), 1000u);
    EXPECT_EQ(file.writeAndCount(buffer, 4), 1000u);
    EXPECT_EQ(file.putChar('x'), ZResourceErrorNoFile);
    file.print("%d", 1);
    EXPECT_FALSE(file.checkError());
    EXPECT_EQ(position, 5);
}

// Each case first opens a good file, so the read afterwards proves that a failed open also closes
// the file that was open. Mode 0 and 1002 are neither read nor write and expect
// ZResourceErrorBadMode; the other two fail to open.
TEST_F(ZResourceTest, OpenFailuresLeaveNothingOpen) {
    std::string path = dir.file("a.txt");
    writeFile(path, "abc");
    const std::vector<std::pair<long, std::string>> cases = {
        {0, path},
        {1002, path},
        {ZResourceModeRead, dir.file("absent.txt")},
        {ZResourceModeWrite, dir.file("no-folder/new.txt")}};
    for (const auto& [mode, target] : cases) {
        SCOPED_TRACE(std::to_string(mode) + " " + target);
        ZResource file;
        ASSERT_EQ(file.open(path.c_str(), ZResourceModeRead), ZResourceOk);
        long expected = mode == ZResourceModeRead || mode == ZResourceModeWrite
                            ? ZResourceErrorOpen
                            : ZResourceErrorBadMode;
        EXPECT_EQ(file.open(target.c_str(), static_cast<ZResourceMode>(mode)), expected);
        char c;
        EXPECT_EQ(file.read(&c, 1), ZResourceErrorNoFile);
    }
    // No failed open, not even a write-mode one, changes the existing file.
    EXPECT_EQ(readFile(path), "abc");
}

// Opening for writing must empty the old contents. Empty writes and prints must add nothing, and a
// 5000-character print must arrive whole.
TEST_F(ZResourceTest, WritesGoToDiskAndReadBack) {
    std::string path = dir.file("out.txt");
    writeFile(path, "old contents that must go");
    {
        ZResource file;
        ASSERT_EQ(file.open(path.c_str(), ZResourceModeWrite), ZResourceOk);
        EXPECT_EQ(file.write("head ", 5), ZResourceOk);
        EXPECT_EQ(file.write("", 0), ZResourceOk);
        EXPECT_EQ(file.writeAndCount("12", 2), 2u);
        EXPECT_EQ(file.putChar('|'), ZResourceOk);
        file.print("%s=%d;", "n", 42);
        file.print("%s", "");
        std::string longText(5000, 'w');
        file.print("%s", longText.c_str());
        EXPECT_FALSE(file.checkError());
    }
    EXPECT_EQ(readFile(path), "head 12|n=42;" + std::string(5000, 'w'));

    ZResource file;
    ASSERT_EQ(file.open(path.c_str(), ZResourceModeRead), ZResourceOk);
    char buffer[8] = {};
    int position = -1;
    // The file is "head 12|n=42;" followed by the w's. Offset 5 starts "12|", so tell then gives
    // 8, seeking -3 from the current position returns to 5 and reads "12", and seeking -2 from the
    // end reads the last two w's.
    EXPECT_EQ(file.seek(ZResourceWhenceSet, 5), ZResourceOk);
    EXPECT_EQ(file.read(buffer, 3), ZResourceOk);
    EXPECT_EQ(std::string(buffer, 3), "12|");
    EXPECT_EQ(file.tell(position), ZResourceOk);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(file.seek(ZResourceWhenceCurrent, -3), ZResourceOk);
    EXPECT_EQ(file.readAndCount(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "12");
    EXPECT_EQ(file.seek(ZResourceWhenceEnd, -2), ZResourceOk);
    EXPECT_EQ(file.read(buffer, 2), ZResourceOk);
    EXPECT_EQ(std::string(buffer, 2), "ww");
    EXPECT_EQ(file.read(buffer, 0), ZResourceOk);
    // Writing to a handle opened for reading fails as a short write and raises the error flag.
    EXPECT_EQ(file.write("x", 1), ZResourceErrorShort);  // opened for reading
    EXPECT_TRUE(file.checkError());
}

// Reading 10 bytes from a 4-byte file is short. The flag then stays set through later successes
// and a reopen, and goes down only on clearError.
TEST_F(ZResourceTest, FailedCallsSetTheErrorFlagUntilCleared) {
    std::string path = dir.file("four.txt");
    writeFile(path, "1234");
    ZResource file;
    ASSERT_EQ(file.open(path.c_str(), ZResourceModeRead), ZResourceOk);
    char buffer[10];

    EXPECT_EQ(file.read(buffer, 10), ZResourceErrorShort);
    EXPECT_TRUE(file.checkError());
    ASSERT_EQ(file.seek(ZResourceWhenceSet, 0), ZResourceOk);
    EXPECT_EQ(file.read(buffer, 4), ZResourceOk);
    EXPECT_TRUE(file.checkError());  // sticky across later successes and reopening
    ASSERT_EQ(file.open(path.c_str(), ZResourceModeRead), ZResourceOk);
    EXPECT_TRUE(file.checkError());
    file.clearError();
    EXPECT_FALSE(file.checkError());

    // A seek before the start fails as a short call and sets the flag again.
    EXPECT_EQ(file.seek(ZResourceWhenceSet, -1), ZResourceErrorShort);
    EXPECT_TRUE(file.checkError());
    file.clearError();
    // readAndCount still returns the 4 bytes it got, but since that is fewer than the 10 asked
    // for, the flag is set.
    EXPECT_EQ(file.readAndCount(buffer, 10), 4u);
    EXPECT_TRUE(file.checkError());
}

// A second open on an open handle switches it to the new file, and after close the handle acts as
// if nothing were open.
TEST_F(ZResourceTest, ReopeningAHandleSwitchesFiles) {
    writeFile(dir.file("first.txt"), "first");
    writeFile(dir.file("second.txt"), "second");
    ZResource file;
    ASSERT_EQ(file.open(dir.file("first.txt").c_str(), ZResourceModeRead), ZResourceOk);
    ASSERT_EQ(file.open(dir.file("second.txt").c_str(), ZResourceModeRead), ZResourceOk);
    char buffer[6];
    EXPECT_EQ(file.read(buffer, 6), ZResourceOk);
    EXPECT_EQ(std::string(buffer, 6), "second");
    file.close();
    EXPECT_EQ(file.read(buffer, 1), ZResourceErrorNoFile);
}

// On disk an absolute path is the caller's, whole and as given: ':' and '\\' are characters of
// its names, and a path of any length up to the system's limit names its own file, never one of
// its first characters. A relative name is the game's data, whose tools wrote ':' and '\\' for
// separators: it is cleaned, and so is an old-style name marked by a leading ':' or '\\'.
TEST_F(ZResourceTest, DiskPathsAreUsedWholeAndAsGiven) {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    writeFile(dir.file("sub/file.txt"), "in sub");
    writeFile(dir.file("a:b"), "colon");
    writeFile(dir.file("back\\slash"), "backslash");
    // makeLongFolder gives a folder path of the length asked for. Adding "/:x\\y" (five
    // characters) gives 300, and appending ":x\\y" to the 3996-character folder gives 4000, with
    // ':' inside the last name.
    const std::string p300 = makeLongFolder(dir.path(), 295) + "/:x\\y";
    const std::string p4000 = makeLongFolder(dir.path(), 3996) + ":x\\y";
    ASSERT_EQ(p300.size(), 300u);
    ASSERT_EQ(p4000.size(), 4000u);
    writeFile(p300, "300");
    writeFile(p4000, "4000");
    // A file at the first 259 characters of p300, so a lookup that cut the path at that length
    // would read "first 259" instead of "300", and would find p300 + "z".
    writeFile(p300.substr(0, 259), "first 259");

    // Absolute paths: "A:B" still finds "a:b" through the letter-case search, while ':' and '\\'
    // after the folder are not separators here, so both "sub" spellings find nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.path() + "/a:b", "colon"},
        {dir.path() + "/back\\slash", "backslash"},
        {dir.path() + "/A:B", "colon"},  // letter case as on disk or not
        {dir.path() + ":sub:file.txt", kNone},
        {dir.path() + "\\sub\\file.txt", kNone},
        {p300, "300"},
        {p4000, "4000"},
        {p300 + "z", kNone},
    };
    // Relative names, looked up from dir as the working folder: '\\' and ':' become '/' and a
    // leading ':' or '\\' is dropped. In the last case, the leading ':' makes the absolute path
    // after it a cleaned name, so its backslashes reach sub/file.txt.
    const std::vector<std::pair<std::string, std::string>> dataNames = {
        {"sub\\file.txt", "in sub"},
        {"sub:file.txt", "in sub"},
        {"\\sub\\file.txt", "in sub"},
        {":sub/file.txt", "in sub"},
        {"a:b", kNone},  // a data name's ':' separates: it names a/b
        {":" + dir.path() + "\\sub\\file.txt", "in sub"},
    };
    // Every path goes through all three routes, and stat must succeed exactly when a text is
    // expected.
    auto check = [](const std::vector<std::pair<std::string, std::string>>& table) {
        for (const auto& [path, text] : table) {
            SCOPED_TRACE(path.size() > 80 ? std::to_string(path.size()) + " characters" : path);
            EXPECT_EQ(readThroughHandle(path), text);
            EXPECT_EQ(loadThroughResource(path), text);
            ZResourceStat stat;
            EXPECT_EQ(ZResource::stat(path.c_str(), &stat), text != kNone);
        }
    };
    check(cases);
    {
        // The scope ends before the absolute checks below, so the working folder is already
        // restored for them.
        InWorkingFolder in(dir.path());
        ASSERT_TRUE(in.entered());
        check(dataNames);
        // Written where the cleaned name says.
        ZResource file;
        // ":sub\\made.txt" is cleaned to sub/made.txt before the file is created.
        ASSERT_EQ(file.open(":sub\\made.txt", ZResourceModeWrite), ZResourceOk);
        file.print("made");
        file.close();
    }
    EXPECT_EQ(readFile(dir.file("sub/made.txt")), "made");

    // Written whole too: the file made is the one named, and nothing is made beside it.
    const std::string folder = makeLongFolder(dir.path(), 3990, 'w');
    const std::string made = folder + "/a:n\\m";
    ZResource file;
    ASSERT_EQ(file.open(made.c_str(), ZResourceModeWrite), ZResourceOk);
    file.print("written");
    file.close();
    EXPECT_EQ(readFile(made), "written");
    std::vector<std::string> names;
    // Lists every entry of the long folder. Exactly one name, spelt with its ':' and '\\', proves
    // nothing was made under a cleaned or shortened name.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a:n\\m"});
}

// The data names files in any letter case. Reading finds them on disk one component at a time:
// the entry spelt as asked if there is one, else the first match in byte order, and a folder once
// chosen is kept. Writing creates the name as asked.
TEST_F(ZResourceTest, DiskReadsFindNamesInAnyLetterCase) {
    // "Models" and "models" both exist, and "pick" holds two names that differ only in case, so
    // the search has to choose.
    for (const char* folder : {"Models", "Models/Sub Dir", "models", "pick"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
    writeFile(dir.file("Models/Cube.OBJ"), "cube");
    writeFile(dir.file("Models/Sub Dir/My Texture.PNG"), "texture");
    writeFile(dir.file("models/other.txt"), "other");
    writeFile(dir.file("pick/Ab.txt"), "Ab");
    writeFile(dir.file("pick/aB.txt"), "aB");

    // In "pick/ab.txt" neither file is spelt as asked, and 'A' sorts before 'a' in byte order, so
    // "Ab.txt" is picked. The trailing '/' after a file's name finds nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MODELS/cube.obj", "cube"},  // "Models" comes before "models" in byte order
        {"models/cube.obj", kNone},   // "models" is there as written and holds no cube
        {"models/OTHER.TXT", "other"},
        {"MODELS/other.txt", kNone},  // the folder chosen is not given up for the other one
        {"MODELS/sub dir/my texture.png", "texture"},
        {"Models/Sub Dir/My Texture.PNG/", kNone},
        {"pick/aB.txt", "aB"},
        {"PICK/Ab.txt", "Ab"},
        {"pick/ab.txt", "Ab"},
        {"pick/absent.txt", kNone},
        {"nowhere/ab.txt", kNone},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::string path = dir.path() + "/" + name;
        EXPECT_EQ(readThroughHandle(path), text);
        EXPECT_EQ(loadThroughResource(path), text);
        // Filled with the opposite of the expected values, so the checks below prove that stat
        // overwrites isFolder and size.
        ZResourceStat stat = {true, true, 0, -1};
        ASSERT_EQ(ZResource::stat(path.c_str(), &stat), text != kNone);
        if (text != kNone) {
            EXPECT_FALSE(stat.isFolder);
            EXPECT_EQ(stat.size, static_cast<int64_t>(text.size()));
        }
    }
    ZResourceStat stat;
    // "models" exists as written and has no "SUB DIR", and the folder once chosen is kept, so stat
    // fails. "MODELS" resolves to "Models", which holds "Sub Dir".
    EXPECT_FALSE(ZResource::stat(dir.file("models/SUB DIR").c_str(), &stat));
    ASSERT_TRUE(ZResource::stat(dir.file("MODELS/SUB DIR").c_str(), &stat));
    EXPECT_TRUE(stat.isFolder);

    // A relative name is looked for from the working folder, cleaned first: the game's data
    // names may be written with '\\' or ':'.
    {
        InWorkingFolder in(dir.path());
        ASSERT_TRUE(in.entered());
        // "Pick/AB.txt" matches no entry exactly and takes "Ab.txt", the first in byte order. The
        // other two names are cleaned of '\\' and ':' first.
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"Pick/AB.txt", "Ab"},
                 {"MODELS\\sub dir\\my texture.png", "texture"},
                 {"models:OTHER.TXT", "other"},
             }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(loadThroughResource(name), text);
            EXPECT_EQ(readThroughHandle(name), text);
        }
    }

    // Writing keeps the name asked for: a new file beside the one that differs in case, and no
    // file at all in a folder that exists only in another case.
    ZResource file;
    // Writing uses the name exactly as asked: a new "AB.TXT" appears next to "Ab.txt", which keeps
    // its text.
    ASSERT_EQ(file.open(dir.file("pick/AB.TXT").c_str(), ZResourceModeWrite), ZResourceOk);
    ASSERT_EQ(file.write("new", 3), ZResourceOk);
    file.close();
    EXPECT_EQ(readFile(dir.file("pick/AB.TXT")), "new");
    EXPECT_EQ(readFile(dir.file("pick/Ab.txt")), "Ab");
    // No folder is spelt "MODELS", and writing does not search letter case, so the open fails and
    // nothing lands in "Models".
    EXPECT_EQ(file.open(dir.file("MODELS/new.txt").c_str(), ZResourceModeWrite),
              ZResourceErrorOpen);
    EXPECT_EQ(loadThroughResource(dir.file("Models/new.txt")), kNone);
}

TEST_F(ZResourceTest, LoadResourceFromDiskTakesOnlyWhatFitsInMemory) {
    writeFile(dir.file("empty.txt"), "");
    writeFile(dir.file("text.txt"), "some text");
    // A sparse file far larger than memory, and a folder, whose reported end lies far out.
    std::string huge = dir.file("huge.bin");
    FILE* stream = fopen(huge.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // ftruncate to 2^42 bytes makes a 4 TiB sparse file that takes no disk blocks.
    ASSERT_EQ(ftruncate(fileno(stream), 1ll << 42), 0);
    fclose(stream);

    unsigned char* data = nullptr;
    // Starts at 99, so the check proves that an empty file sets size to 0. The returned buffer is
    // freed either way; delete[] on a null pointer does nothing.
    unsigned long size = 99;
    ASSERT_TRUE(ZResource::loadResource(dir.file("empty.txt").c_str(), data, size));
    EXPECT_EQ(size, 0u);
    delete[] data;
    EXPECT_EQ(loadThroughResource(dir.file("text.txt")), "some text");

    // For a missing file, the sparse file and a folder, the load fails and leaves both
    // out-parameters untouched, which the sentinel pointer and size 99 show.
    for (const std::string& path : {dir.file("absent.txt"), huge, dir.path()}) {
        SCOPED_TRACE(path);
        unsigned char sentinel = 0;
        data = &sentinel;
        size = 99;
        EXPECT_FALSE(ZResource::loadResource(path.c_str(), data, size));
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 99u);
    }
}

TEST_F(ZResourceTest, StatOfDiskFilesAndFolders) {
    std::string path = dir.file("dated.txt");
    writeFile(path, "12345");
    // utimbuf holds the access time first and the modification time second. Distinct values show
    // that stat reports the modification time.
    struct utimbuf times = {1500000000, 1600000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);

    ZResourceStat stat;
    ASSERT_TRUE(ZResource::stat(path.c_str(), &stat));
    EXPECT_FALSE(stat.isFolder);
    EXPECT_FALSE(stat.isArchived);
    EXPECT_EQ(stat.size, 5);
    EXPECT_EQ(stat.modificationTime, 1600000000);

    ASSERT_TRUE(ZResource::stat(dir.path().c_str(), &stat));
    EXPECT_TRUE(stat.isFolder);
    EXPECT_FALSE(stat.isArchived);
    EXPECT_FALSE(ZResource::stat(dir.file("absent").c_str(), &stat));
}

// Mounts are process-wide and permanent: every scenario mounts in a fresh child process
// (threadsafe death tests re-execute the program) and reports back through its exit code and
// the log it leaves in the shared folder.
class ZResourceMountDeathTest : public ::testing::Test {
protected:
    // Set before each test. With threadsafe style each death test re-executes the program, so the
    // child starts with no mounts, managers or open-log settings left over from other tests.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // Read by the parent only after the child has exited and its log is closed.
    std::string log() const { return readFile(dir.file("log.txt")); }
    // Writes the log into the shared folder so the parent can read the child's lines.
    void enableLog() const { ZCore::enableLog(dir.file("log.txt").c_str(), "test", "1", false); }
    // The parent writes the fixtures before EXPECT_EXIT and reads the log afterwards, so the
    // parent and the re-executed child must end up in the same folder.
    TempDir dir{"BRAMBLE_TEST_DEATH_DIR"};
};

TEST_F(ZResourceMountDeathTest, EnumerationWithoutArchivesListsNothing) {
    mkdir(dir.file("sub").c_str(), 0755);  // the re-executed child finds it made
    auto child = [&] {
        ChildChecks check;
        std::vector<std::string> names;
        // Enumeration asks only mounted archives: neither an existing disk folder nor the empty
        // name yields any entry.
        ZResource::enumerateFolderInArchives(dir.path().c_str(), collect, &names);
        ZResource::enumerateFolderInArchives("", collect, &names);
        check.expect(names.empty(), "the disk is not listed");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// "shared.txt" is in both tars (in another case in the second) and on disk, so the first mount
// must answer. The names in one archive only, and the disk file, are still found.
TEST_F(ZResourceMountDeathTest, ArchivesComeBeforeTheDiskInMountOrder) {
    std::string first = dir.file("first.tar"), second = dir.file("second.tar");
    writeFile(first, TarBuilder()
                         .file("shared.txt", "from first")
                         .file("first.txt", "1")
                         .folder("folder/")
                         .finish());
    writeFile(second,
              TarBuilder().file("SHARED.TXT", "from second").file("second.txt", "2").finish());
    writeFile(dir.file("shared.txt"), "from disk");
    writeFile(dir.file("disk.txt"), "disk");

    auto child = [&] {
        ChildChecks check;
        check.expect(chdir(dir.path().c_str()) == 0, "chdir");
        check.equal(ZResource::addArchive(first.c_str(), 0, nullptr), 0, "mount first");
        // The second mount goes through ZResourceArchive's own addArchive, with a password string,
        // and must succeed just as the first does.
        check.equal(ZResourceArchive::addArchive(second.c_str(), 0, "unused"), 0, "mount second");

        const std::vector<std::pair<std::string, std::string>> cases = {
            {"shared.txt", "from first"}, {"sHaReD.TxT", "from first"}, {"second.txt", "2"},
            {"disk.txt", "disk"},         {"absent.txt", kNone},
        };
        for (const auto& [path, text] : cases) {
            check.equal(readThroughHandle(path), text, "open " + path);
            check.equal(loadThroughResource(path), text, "load " + path);
            ZResourceStat stat = {};
            bool found = ZResource::stat(path.c_str(), &stat);
            check.expect(found == (text != kNone), "stat " + path);
            // isArchived tells where the file came from: true for the archive names, false for
            // disk.txt.
            check.expect(!found || stat.isArchived == (path != "disk.txt"),
                         "stat isArchived " + path);
        }
        ZResourceStat stat = {};
        // "folder/" exists only as a folder entry in the first tar, and stat reports it as an
        // archived folder.
        check.expect(ZResource::stat("folder/", &stat) && stat.isFolder && stat.isArchived,
                     "stat folder/");

        // Writing never looks at the archives: the disk file is emptied and rewritten.
        ZResource out;
        check.equal(out.open("shared.txt", ZResourceModeWrite), 0, "create shared.txt");
        check.equal(out.write("new", 3), 0, "write");
        out.close();
        check.equal(readFile(dir.file("shared.txt")), "new", "disk after writing");
        // Reads still go to the first archive, which masks the rewritten disk file.
        check.equal(readThroughHandle("shared.txt"), "from first", "archive after writing");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, GameFolderPrefixAndBackslashesFindArchiveEntries) {
    std::string archive = dir.file("data.pak");
    writeFile(archive, TarBuilder().file("data/game/game.ini", "[config]").finish());

    auto child = [&] {
        ChildChecks check;
        check.equal(ZResource::addArchive(archive.c_str(), 0, nullptr), 0, "mount");
        // The game folder read here is the prefix that the cases below strip in any letter case,
        // whether '/', ':' or '\\' follows it.
        std::string game = ZMiscTools::getGameFolder();
        const std::vector<std::pair<std::string, std::string>> cases = {
            {"data/game/game.ini", "[config]"},
            {"data\\game\\game.ini", "[config]"},
            {game + "/data/game/game.ini", "[config]"},
            {upper(game) + "/data/game/game.ini", "[config]"},
            {game + ":data/game/game.ini", "[config]"},
            {game + "\\DATA\\Game\\game.ini", "[config]"},
            {"data:game:game.ini", kNone},  // colons are separators on disk only
        };
        for (const auto& [path, text] : cases) {
            check.equal(readThroughHandle(path), text, "open " + path);
            check.equal(loadThroughResource(path), text, "load " + path);
        }
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, ArchivesAreAskedWithWholeSlashedPathsAndManagersAddedLastFirst) {
    std::string tar = dir.file("real.tar");
    writeFile(tar, TarBuilder().file("real.txt", "real").finish());

    auto child = [&] {
        ChildChecks check;
        ZResource::addArchiveManager(new FakeManager("A"));
        ZResource::addArchiveManager(new FakeManager("B"));
        // The tar first: later mounts may read their files through the archives mounted before.
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "mount tar");
        // B is asked first and takes the path, so the flags and password reach it as given and A
        // is never asked for one.fake.
        check.equal(ZResource::addArchive("one.fake", 6, "secret"), 0, "mount one.fake");
        // The only "tries one.fake" line is B's, so no manager is asked again: the same path in
        // another case is answered by the mount list alone.
        check.equal(ZResource::addArchive("ONE.FAKE", 0, nullptr), 0, "mount again");

        std::string game = ZMiscTools::getGameFolder();
        std::string longName(300, 'n');
        ZResourceStat stat = {};
        // Reaches the fake as "fake/known.txt": the upper-case game folder prefix is removed and
        // the backslashes become slashes.
        check.expect(ZResource::stat((upper(game) + "\\fake\\known.txt").c_str(), &stat) &&
                         stat.size == 42 && stat.modificationTime == 7,
                     "stat through the fake archive");
        ZResource file;
        // The archive is handed "a/b:c.txt": the backslash becomes '/', but ':' stays, since
        // colons separate only on disk.
        check.equal(file.open((game + "/a\\b:c.txt").c_str(), ZResourceModeRead),
                    ZResourceErrorOpen, "open");
        check.equal(file.open(longName.c_str(), ZResourceModeRead), ZResourceErrorOpen,
                    "open long");
        // The tar comes before the fake in mount order and holds real.txt, so neither read reaches
        // the fake and no request is recorded for it.
        check.equal(loadThroughResource("real.txt"), "real", "load from the tar");
        check.equal(readThroughHandle("real.txt"), "real", "open in the tar");

        // The tar is tried by B and then A, both turn it down, and the built-in tar kind takes it.
        // So the test's managers are asked before the built-in kind.
        const std::vector<std::string> expected = {
            "B tries " + tar + " 0 null",  // the last manager added is asked first
            "A tries " + tar + " 0 null",
            "B tries one.fake 6 secret",
            "stat fake/known.txt",  // after the tar, which does not hold these
            "open a/b:c.txt",
            "open " + longName,  // not cut: no archive finds it by its first characters
        };
        // Joined into single strings so a mismatch prints both lists in full.
        std::string got, want;
        for (const std::string& line : calls()) got += line + "\n";
        for (const std::string& line : expected) want += line + "\n";
        check.equal(got, want, "requests");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, EnumerationVisitsArchivesInMountOrderUntilOneStops) {
    std::string tar = dir.file("a.tar");
    writeFile(tar, TarBuilder()
                       .folder("data/")
                       .file("data/a.txt", "a")
                       .folder("data/sub/")
                       .file("data/sub/deep.txt", "d")
                       .finish());

    auto child = [&] {
        ChildChecks check;
        ZResource::addArchiveManager(new FakeManager("F"));
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "mount tar");
        check.equal(ZResource::addArchive("z.fake", 0, nullptr), 0, "mount fake");
        // Clears the mount-time tries so that only requests made by enumeration are compared.
        calls().clear();

        std::vector<std::string> names;
        // Reaches the fake as "data/". The tar lists only direct children of data/, so
        // sub/deep.txt is not named, and the fake's child comes after the tar's entries.
        std::string folder = std::string(ZMiscTools::getGameFolder()) + "\\data\\";
        ZResource::enumerateFolderInArchives(folder.c_str(), collect, &names);
        check.equal(
            ::testing::PrintToString(names),
            ::testing::PrintToString(std::vector<std::string>{"a.txt", "sub/", "fake-child"}),
            "all");
        check.expect(calls() == std::vector<std::string>{"enumerate data/"}, "fake asked");

        names.clear();
        calls().clear();
        // collectOne stops after the tar's first entry, so neither "sub/" nor the fake archive is
        // reached.
        ZResource::enumerateFolderInArchives("data/", collectOne, &names);
        check.expect(names == std::vector<std::string>{"a.txt"}, "stopped");
        check.expect(calls().empty(), "the fake archive is not asked after a stop");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, CleanupDeletesArchivesHeadFirstAndManagersAndStartsOver) {
    std::string tar = dir.file("a.tar");
    writeFile(tar, TarBuilder().file("a.txt", "a").finish());

    auto child = [&] {
        ChildChecks check;
        ZResource::addArchiveManager(new FakeManager("A"));
        ZResource::addArchiveManager(new FakeManager("B"));
        // B takes both .fake paths, so both archives carry B's tag. The tar is taken by the
        // built-in kind and records no deletion.
        ZResource::addArchive("x.fake", 0, nullptr);
        ZResource::addArchive("y.fake", 0, nullptr);
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "mount tar");
        calls().clear();

        // Archives are deleted in mount order, then managers in the reverse of the order they were
        // added. The second call must add no deletions.
        ZResource::cleanup();
        ZResource::cleanup();  // the engine's clean-up and the exit both run it
        check.expect(
            calls() == std::vector<std::string>{"delete archive x.fake", "delete archive y.fake",
                                                "delete manager B", "delete manager A"},
            "deletions: " + ::testing::PrintToString(calls()));
        ZResource file;
        // After clean-up even disk files fail to open, until initialize runs again.
        check.equal(file.open(tar.c_str(), ZResourceModeRead), ZResourceErrorOpen,
                    "open without the disk");

        // Brings back the disk and the built-in tar kind, but not the test's managers, which the
        // calls list proves by staying empty.
        ZResource::initialize();
        calls().clear();
        check.equal(readThroughHandle("a.txt"), kNone, "nothing mounted after clean-up");
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "mount again");
        check.equal(readThroughHandle("a.txt"), "a", "the tar kind is registered again");
        check.equal(readThroughHandle(tar), TarBuilder().file("a.txt", "a").finish(),
                    "the disk is back");
        check.expect(calls().empty(), "the old managers are gone");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, SamePathInAnyCaseMountsOnce) {
    std::string tar = dir.file("Once.tar");
    writeFile(tar, TarBuilder().file("a.txt", "a").finish());

    auto child = [&] {
        ChildChecks check;
        enableLog();
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "first");
        // Only the name rule can answer 0 here: no file has the upper-case name.
        check.equal(ZResource::addArchive(upper(tar).c_str(), 0, nullptr), 0, "upper case");
        check.equal(ZResource::addArchive(tar.c_str(), 0, nullptr), 0, "again");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");

    std::vector<std::string> lines = resourceLines(log());
    // A single line: mounting the same path again, in any case, logs nothing.
    EXPECT_EQ(lines,
              std::vector<std::string>{"Resource: added archive '" + tar + "' with 1 entry"});
}

// Archives are told apart by their whole paths: two in a folder whose path is longer than 259
// characters are two archives, each mounted and unmounted by its own path.
TEST_F(ZResourceMountDeathTest, ArchivesInLongPathsAreToldApartByTheirWholePaths) {
    // The folder is 300 characters long, so both archive paths share far more than their first 259
    // characters and differ only in the file name.
    const std::string folder = makeLongFolder(dir.path(), 300);
    const std::string first = folder + "/a.tar", second = folder + "/b.tar";
    writeFile(first, TarBuilder().file("a.txt", "a").finish());
    writeFile(second, TarBuilder().file("b.txt", "b").finish());

    auto child = [&] {
        ChildChecks check;
        check.equal(ZResource::addArchive(first.c_str(), 0, nullptr), 0, "first");
        check.equal(ZResource::addArchive(second.c_str(), 0, nullptr), 0, "second");
        check.equal(readThroughHandle("b.txt"), "b", "the second is mounted");
        check.equal(ZResource::removeArchive(second.c_str()), 0, "second removed");
        check.equal(readThroughHandle("b.txt"), kNone, "the second is gone");
        check.equal(readThroughHandle("a.txt"), "a", "the first stays");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ZResourceMountDeathTest, MountLogLinesAndMissingArchives) {
    struct Case {
        std::string path;
        // Both flags and result are compared for each case, and the expected log below names cases
        // by their index.
        std::string bytes;  // empty: no file
        long flags;
        long result;
    };
    // The same two entries start both two.tar and negative.tar.
    std::string good = TarBuilder().file("a.txt", "a").file("b.txt", "b").bytes();
    const std::vector<Case> cases = {
        {dir.file("none.tar"), TarBuilder().finish(), 0, 0},
        {dir.file("one.tar"), TarBuilder().file("a.txt", "a").finish(), 0, 0},
        {dir.file("two.tar"), TarBuilder(good).finish(), 0, 0},
        {dir.file("negative.tar"),
         TarBuilder(good)
             .add([] {
                 // A header whose size field is negative. Per the expected log, the archive is
                 // flagged as seeming invalid but is still mounted with its two good entries.
                 TarHeader h;
                 h.name = "neg.bin";
                 h.sizeField = "-0000000001";
                 return h;
             }())
             .finish(),
         0, 0},
        {dir.file("missing.tar"), "", 0, ZResourceErrorNoArchive},
        {dir.file("quiet.tar"), "", 1, ZResourceErrorNoArchive},
        {dir.file("quiet3.tar"), "", 3, ZResourceErrorNoArchive},
        {dir.file("loud2.tar"), "", 2, ZResourceErrorNoArchive},
        {dir.file("text.tar"), std::string(3000, 't'), 0, ZResourceErrorNoArchive},
    };
    for (const Case& c : cases)
        if (!c.bytes.empty()) writeFile(c.path, c.bytes);

    auto child = [&] {
        ChildChecks check;
        enableLog();
        for (const Case& c : cases)
            check.equal(ZResource::addArchive(c.path.c_str(), c.flags, nullptr), c.result, c.path);
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");

    std::vector<std::string> expected = {
        "Resource: added archive '" + cases[0].path + "' with 0 entries",
        "Resource: added archive '" + cases[1].path + "' with 1 entry",
        "Resource: added archive '" + cases[2].path + "' with 2 entries",
        "Resource: archive '" + cases[3].path + "' seems to be invalid, WARNING",
        "Resource: added archive '" + cases[3].path + "' with 2 entries",
        "Resource: missing archive '" + cases[4].path + "'",
        "Resource: missing archive '" + cases[7].path + "'",
        "Resource: missing archive '" + cases[8].path + "'",
    };
    EXPECT_EQ(resourceLines(log()), expected);
}

TEST_F(ZResourceMountDeathTest, OpenLinesAreLoggedOnlyWhenAskedFor) {
    std::string tar = dir.file("a.tar");
    writeFile(tar, TarBuilder().file("packed.txt", "p").finish());
    writeFile(dir.file("disk.txt"), "d");

    auto child = [&] {
        ChildChecks check;
        check.expect(chdir(dir.path().c_str()) == 0, "chdir");
        // Mounted before the log is enabled, yet its line appears first in the log.
        check.equal(ZResource::addArchive(tar.c_str(), 1, nullptr), 0, "mount");
        enableLog();
        // Before logOpens(true), successful opens leave no line.
        readThroughHandle("disk.txt");  // not logged yet
        ZResource::logOpens(true);
        readThroughHandle("packed.txt");
        readThroughHandle("disk.txt");
        readThroughHandle("absent.txt");
        // Found in the archive in another case, and logged with the name as asked.
        loadThroughResource("PACKED.txt");
        loadThroughResource("disk.txt");
        loadThroughResource("absent2.txt");
        ZResource out;
        out.open("new.txt", ZResourceModeWrite);
        out.open("no-folder/new.txt", ZResourceModeWrite);
        // An open with a bad mode leaves no line at all, unlike an open that fails.
        out.open("disk.txt", static_cast<ZResourceMode>(0));
        ZResource::logOpens(false);
        // After logOpens(false), even a failed open is not logged.
        readThroughHandle("absent3.txt");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");

    std::vector<std::string> expected = {
        "Resource: added archive '" + tar + "' with 1 entry",  // waited for the log to open
        "Resource: opened 'packed.txt' (archive)",
        "Resource: opened 'disk.txt' (filesystem)",
        "Resource: failed to open 'absent.txt'",
        "Resource: opened 'PACKED.txt' (archive)",
        "Resource: opened 'disk.txt' (filesystem)",
        "Resource: failed to open 'absent2.txt'",
        "Resource: created 'new.txt' (filesystem)",
        "Resource: failed to create 'no-folder/new.txt'",
    };
    EXPECT_EQ(resourceLines(log()), expected);
}

TEST_F(ZResourceMountDeathTest, UnmountedArchivesStopAnsweringButTheirOpenFilesStayReadable) {
    std::string first = dir.file("First.tar"), second = dir.file("second.tar");
    writeFile(first, TarBuilder().file("shared.txt", "from first").file("a.txt", "a").finish());
    writeFile(second, TarBuilder().file("shared.txt", "from second").finish());

    auto child = [&] {
        ChildChecks check;
        enableLog();
        ZResource::addArchiveManager(new FakeManager("F"));
        check.equal(ZResource::addArchive(first.c_str(), 0, nullptr), 0, "mount first");
        check.equal(ZResource::addArchive(second.c_str(), 0, nullptr), 0, "mount second");
        check.equal(ZResource::addArchive("x.fake", 0, nullptr), 0, "mount x.fake");

        // A file open on the archive keeps it: the tar's file reads through its descriptor.
        ZResource held;
        // Kept open across the unmount below, to show that an open file outlives its archive's
        // unmount.
        check.equal(held.open("a.txt", ZResourceModeRead), 0, "open a.txt");
        // Unmounting takes the path in another case. From then on the first archive answers
        // nothing: handle, load and stat all fail for a.txt, and shared.txt comes from the second
        // archive.
        check.equal(ZResource::removeArchive(upper(first).c_str()), 0, "unmount in another case");
        check.equal(readThroughHandle("shared.txt"), "from second", "the next archive answers");
        check.equal(readThroughHandle("a.txt"), kNone, "open after the unmount");
        check.equal(loadThroughResource("a.txt"), kNone, "load after the unmount");
        check.expect(!ZResource::stat("a.txt", nullptr), "stat after the unmount");
        char text[2] = {};
        // The held handle still reads the unmounted tar's byte.
        check.equal(held.read(text, 1), 0, "read the held file");
        check.equal(text, "a", "the held file's contents");
        held.close();

        calls().clear();
        // Nothing holds x.fake open, so it is deleted during this call, which is what the recorded
        // deletion checks.
        check.equal(ZResource::removeArchive("X.FAKE"), 0, "unmount x.fake");
        check.expect(calls() == std::vector<std::string>{"delete archive x.fake"},
                     "an archive nothing holds goes at once: " + ::testing::PrintToString(calls()));

        // The first tar is already unmounted, so this fails and logs a warning. A null path also
        // fails, but leaves no log line.
        check.equal(ZResource::removeArchive(first.c_str()), ZResourceErrorNoArchive,
                    "unmount again");
        check.equal(ZResource::removeArchive(nullptr), ZResourceErrorNoArchive, "no path");
        // Mounted anew, at the tail.
        check.equal(ZResource::addArchive(first.c_str(), 0, nullptr), 0, "mount first again");
        check.equal(readThroughHandle("shared.txt"), "from second", "after mounting again");
        check.equal(readThroughHandle("a.txt"), "a", "a.txt after mounting again");
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(resourceLines(log()),
              (std::vector<std::string>{
                  "Resource: added archive '" + first + "' with 2 entries",
                  "Resource: added archive '" + second + "' with 1 entry",
                  "Resource: cannot remove archive '" + first + "': it is not mounted, WARNING",
                  "Resource: added archive '" + first + "' with 2 entries",
              }));
}

// What a loader thread saw of one path in its last pass: through a handle, a whole-file load and
// stat.
struct Seen {
    // Each field holds a file's text or kNone; size is the stat size written in decimal.
    std::string read;
    std::string loaded;
    std::string size;  // from stat, or kNone
};

// A loader keeps reading through the file system while the main thread mounts and unmounts zips
// and tars. Every pass that begins after a change sees just the archives mounted then, in mount
// order; every read, also one that crosses a change, gives some archive's bytes or nothing.
TEST_F(ZResourceMountDeathTest, ALoaderReadsWhileTheMainThreadMountsAndUnmounts) {
    using ArchiveFixtures::source;
    const std::string deep = ArchiveFixtures::kDeepFile;
    using Files = std::vector<std::pair<std::string, std::string>>;  // of the probed names
    struct Mount {
        std::string path;
        Files files;
    };
    // Writes a tar of the given files into dir and returns it with the files that the probes may
    // find in it.
    auto tar = [&](const std::string& name, const Files& files) {
        TarBuilder builder;
        for (const auto& [file, contents] : files) builder.file(file, contents);
        writeFile(dir.file(name), builder.finish());
        return Mount{dir.file(name), files};
    };
    // All four archives hold text.txt, and the two zips both hold sub/c.txt, so the mount order
    // decides which bytes a probe sees.
    const std::vector<Mount> mounts = {
        {ArchiveFixtures::path("infozip.zip"),
         {{"text.txt", source("text.txt")},
          {"sub/c.txt", source("sub/c.txt")},
          {deep, source(deep)}}},
        {ArchiveFixtures::path("7z.zip"),
         {{"text.txt", source("text.txt")}, {"sub/c.txt", source("sub/c.txt")}}},
        tar("first.tar", {{"text.txt", "text of the first tar"}, {"first.txt", "1"}}),
        tar("second.tar", {{"text.txt", "text of the second tar"}, {"second.txt", "2"}}),
    };
    const std::vector<std::string> probes = {"text.txt", "sub/c.txt", deep, "first.txt",
                                             "second.txt"};
    // What a pass finds of each probe with these archives mounted, in this order.
    auto expected = [&](const std::vector<int>& order) {
        std::vector<std::string> found(probes.size(), kNone);
        for (size_t p = 0; p < probes.size(); p++)
            for (auto m = order.begin(); m != order.end() && found[p] == kNone; ++m)
                for (const auto& [name, contents] : mounts[*m].files)
                    if (name == probes[p]) found[p] = contents;
        return found;
    };
    // Whether the bytes are what some archive holds under the name, or nothing.
    auto possible = [&](const std::string& name, const std::string& bytes) {
        if (bytes == kNone) return true;
        for (const Mount& mount : mounts)
            for (const auto& [held, contents] : mount.files)
                if (held == name && contents == bytes) return true;
        return false;
    };

    auto child = [&] {
        ChildChecks check;
        std::mutex mutex;
        std::condition_variable passed;
        int passes = 0;
        std::vector<Seen> last;
        std::string impossible;
        std::atomic<bool> stop{false};

        // Each pass probes every name through all three routes, then publishes the results and
        // counts the pass under the mutex, so the main thread sees only whole passes.
        std::thread loader([&] {
            while (!stop.load()) {
                std::vector<Seen> pass;
                std::string wrong;
                for (const std::string& name : probes) {
                    Seen seen{readThroughHandle(name), loadThroughResource(name), kNone};
                    ZResourceStat stat = {};
                    if (ZResource::stat(name.c_str(), &stat)) seen.size = std::to_string(stat.size);
                    // Only the read bytes are checked on every pass. Sizes are checked only in
                    // settled passes, against the expected order.
                    if (!possible(name, seen.read) || !possible(name, seen.loaded))
                        wrong += name + " ";
                    pass.push_back(seen);
                }
                std::lock_guard<std::mutex> lock(mutex);
                passes++;
                last = std::move(pass);
                impossible += wrong;
                passed.notify_all();
            }
        });

        // A settled change is checked on the second pass that ends after it: that pass began
        // after it. Other changes follow each other at once, while the loader is amid a request,
        // so that an unmounted archive often goes on the loader's thread.
        std::vector<int> order;
        auto change = [&](bool mount, int index, bool settle) {
            const char* path = mounts[index].path.c_str();
            std::string what = (mount ? "mount " : "unmount ") + mounts[index].path;
            if (mount) {
                check.equal(ZResource::addArchive(path, 0, nullptr), 0, what);
                order.push_back(index);
            } else {
                check.equal(ZResource::removeArchive(path), 0, what);
                // Keeps order in step with the file system's mount list, so expected(order) says
                // what a settled pass must see.
                order.erase(std::find(order.begin(), order.end(), index));
            }
            if (!settle) return;
            std::unique_lock<std::mutex> lock(mutex);
            // If passes is 5 when the change is made, pass 6 may have begun before it, while pass
            // 7 begins after pass 6 ends and so after the change.
            int target = passes + 2;
            // The 60-second limit turns a stuck loader into a reported failure instead of a hung
            // child, and skips the comparison, since last is stale then.
            if (!passed.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return passes >= target; })) {
                check.expect(false, "no pass after " + what);
                return;
            }
            std::vector<std::string> want = expected(order);
            for (size_t p = 0; p < probes.size(); p++) {
                // The stat size must equal the byte count of the expected contents, or be kNone
                // when nothing should be found.
                std::string size = want[p] == kNone ? kNone : std::to_string(want[p].size());
                check.expect(
                    last[p].read == want[p] && last[p].loaded == want[p] && last[p].size == size,
                    probes[p].substr(0, 20) + " after " + what);
            }
        };
        // Each round mounts in another order, and unmounts in an order of its own; every other
        // round settles.
        const int kRounds = 12;
        const int count = static_cast<int>(mounts.size());
        for (int round = 0; round < kRounds; round++) {
            // Even rounds wait for the loader after each change, and odd rounds make their changes
            // back to back.
            bool settle = round % 2 == 0;
            // Mounts start at index round, so round 1 mounts 1, 2, 3, 0.
            for (int i = 0; i < count; i++) change(true, (i + round) % count, settle);
            // Since 3 and 4 share no factor, (3 * i + round) % 4 hits each index once; round 0
            // unmounts 0, 3, 2, 1.
            for (int i = 0; i < count; i++) change(false, (3 * i + round) % count, settle);
        }
        // The loader is stopped and joined before finish, so no thread is reading when exit runs
        // the clean-up.
        stop = true;
        loader.join();
        check.expect(impossible.empty(), "bytes no archive holds: " + impossible);
        check.finish();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
