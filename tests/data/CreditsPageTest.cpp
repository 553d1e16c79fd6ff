// The offline credits page that the start screen's globe and trophy and the share link open: the
// page their links name is in the game folder the build made, with every file it uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "SysHooks.h"
#include "TempDir.h"
#include "ZMiscTools.h"

namespace {

namespace fs = std::filesystem;

// The file a file:// link names: no anchor, percent escapes decoded.
std::string fileOfLink(const std::string& link) {
    std::string path = link.substr(0, link.find('#'));
    const std::string scheme = "file://";
    if (path.compare(0, scheme.size(), scheme) != 0) return "";
    path.erase(0, scheme.size());
    std::string decoded;
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] == '%' && i + 2 < path.size()) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

// The files of its own folder that a page names in src and href.
std::vector<std::string> filesNamedBy(const std::string& page) {
    std::vector<std::string> names;
    static const std::regex reference("(?:src|href)=\"([^\"#:]+)\"");
    for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

TEST(CreditsPageTest, EveryLinkNamesThePageBesideTheGameWithEveryFileItUses) {
    ZMiscTools::initMiscTools();
    // As the player does before it mounts its data: the game folder is where data.pak is.
    ZMiscTools::setFileSource(true);
    ASSERT_TRUE(fs::is_regular_file(ZMiscTools::makeFilePath("data.pak")))
        << ZMiscTools::getGameFolder();
    for (const char* anchor : {"music", "share", "credits"}) {
        SCOPED_TRACE(anchor);
        const std::string link = sysWebPageLink(anchor);
        EXPECT_EQ(link.substr(link.find('#')), std::string("#") + anchor);
        const fs::path page = fileOfLink(link);
        ASSERT_TRUE(fs::is_regular_file(page)) << link;
        EXPECT_NE(readFile(page.string()).find("id=\"" + std::string(anchor) + "\""),
                  std::string::npos)
            << "no such anchor in " << page;
        const std::vector<std::string> named = filesNamedBy(readFile(page.string()));
        EXPECT_GE(named.size(), 3u) << "the style sheet and the two pictures";
        for (const std::string& name : named) {
            const fs::path file = page.parent_path() / name;
            EXPECT_TRUE(fs::is_regular_file(file) && fs::file_size(file) > 0) << file;
        }
    }
}

}  // namespace
