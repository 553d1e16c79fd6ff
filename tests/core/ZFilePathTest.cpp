#include "ZFilePath.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "LoggedMessages.h"

namespace {

// Each test sets a game folder of its own and puts the process's back.
class ZFilePathTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = ZFilePath::getGameFolder(); }
    void TearDown() override { ZFilePath::setGameFolder(m_saved.c_str()); }

    // The folders the system may give: with a ':' and a '\' that are characters of its names, and
    // longer than 260 characters.
    const std::vector<std::string> gameFolders = {
        "/srv/a:b\\c",
        "/" + std::string(299, 'g'),
        "/" + std::string(3990, 'g'),
    };

private:
    std::string m_saved;
};

// Data names are cleaned and joined to the game folder, which stays as the system gave it;
// absolute paths are used exactly as given.
TEST_F(ZFilePathTest, MakeFilePathCleansDataNamesOnly) {
    const std::string longest = "/" + std::string(3999, 'p') + ":x\\y";
    for (const std::string& game : gameFolders) {
        SCOPED_TRACE(game.substr(0, 16) + ", " + std::to_string(game.size()) + " characters");
        ZFilePath::setGameFolder(game.c_str());
        struct Case {
            std::string path, expected;
        } cases[] = {
            {"data\\scenes\\a:b.ini", game + "/data/scenes/a/b.ini"},
            {":data\\scenes\\a.ini", game + "/data/scenes/a.ini"},
            {"\\/tmp\\x", "/tmp/x"},
            {"/tmp/a:b\\c", "/tmp/a:b\\c"},
            {longest, longest},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(ZFilePath::makeFilePath(c.path.c_str()), c.expected) << c.path.size();
            std::vector<char> buffer(PATH_MAX);
            ZFilePath::makeFilePathInBuffer(c.path.c_str(), buffer.data(), buffer.size());
            EXPECT_EQ(std::string(buffer.data()), c.expected) << c.path.size();
        }
    }
}

TEST_F(ZFilePathTest, ComposePathKeepsAnAbsolutePrefixAndCleansARelativeOne) {
    const std::string folder = "/" + std::string(3990, 'f') + "/a:b\\";
    struct Case {
        std::string prefix, name, expected;
    } cases[] = {
        {"/srv/a:b", "x\\y:z.png", "/srv/a:b/x/y/z.png"},
        {"/srv/a:b\\", "x.png", "/srv/a:b\\/x.png"},
        {"/srv/a:b/", "x.png", "/srv/a:b/x.png"},
        {"data\\gfx\\", "x:y.png", "data/gfx/x/y.png"},
        {"/srv/a:b", "/tmp/c:d", "/tmp/c:d"},
        {"/srv/a:b", ":/tmp\\c", "/tmp/c"},
        {folder, "x:y.png", folder + "/x/y.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.substr(0, 16) + " + " + c.name);
        EXPECT_EQ(ZFilePath::composePath(c.prefix.c_str(), c.name.c_str()), c.expected);
        std::vector<char> out(PATH_MAX);
        ZFilePath::composePath(c.prefix.c_str(), c.name.c_str(), out.data(), out.size());
        EXPECT_EQ(std::string(out.data()), c.expected);
    }
}

// On disk, whatever the game folder: a data name is cleaned and stays relative, an absolute path
// is whole.
TEST_F(ZFilePathTest, DiskPathCleansDataNamesAndKeepsAbsolutePaths) {
    ZFilePath::setGameFolder("/srv/game");
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"data\\scenes\\a:b.ini", "data/scenes/a/b.ini"},
        {":data\\a.ini", "data/a.ini"},
        {"\\/tmp\\x", "/tmp/x"},
        {"/tmp/a:b\\c", "/tmp/a:b\\c"},
        {"/srv/game/data\\a.ini", "/srv/game/data\\a.ini"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZFilePath::diskPath(c.name.c_str()), c.expected) << c.name;
}

// A joined path that does not fit its buffer is refused, with a log line, and nothing is written
// past the buffer: a cut path would name another file.
TEST_F(ZFilePathTest, JoinedPathsThatDoNotFitAreRefusedNotCut) {
    const std::string game = gameFolders[1];
    ZFilePath::setGameFolder(game.c_str());
    const std::string joined = game + "/data/a.ini";
    struct Case {
        bool compose;
        unsigned long size;
        std::string expected;
    } cases[] = {
        {false, joined.size() + 1, joined}, {false, joined.size(), ""}, {false, 260, ""},
        {true, joined.size() + 1, joined},  {true, joined.size(), ""},  {true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.compose ? "composePath" : "makeFilePathInBuffer") + " in " +
                     std::to_string(c.size));
        std::vector<char> buffer(c.size + 16, '#');
        std::vector<std::string> log = loggedMessages([&] {
            if (c.compose)
                ZFilePath::composePath(game.c_str(), "data\\a.ini", buffer.data(), c.size);
            else
                ZFilePath::makeFilePathInBuffer("data\\a.ini", buffer.data(), c.size);
        });
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        for (size_t i = c.size; i < buffer.size(); i++) ASSERT_EQ(buffer[i], '#') << i;
        EXPECT_EQ(log.size(), c.expected.empty() ? 1u : 0u);
        if (c.expected.empty() && !log.empty()) {
            EXPECT_NE(log[0].find(joined), std::string::npos) << log[0];
            EXPECT_NE(log[0].find(", ERROR"), std::string::npos) << log[0];
        }
    }
}

}  // namespace
