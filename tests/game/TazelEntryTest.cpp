#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include "CGame.h"
#include "CPlayer.h"
#include "TazelEntry.h"
#include "TempDir.h"
#include "ZMiscTools.h"
#include "ZSysThread.h"

namespace {

TEST(TazelEntryTest, SplitFormWithoutAGameDoesNothing) {
    ASSERT_EQ(tazelGetGame(), nullptr);
    tazelRenderFrame();
    tazelCleanup();
    EXPECT_EQ(tazelGetGame(), nullptr);
}

TEST(CGameTest, NamesAndDesignSize) {
    EXPECT_STREQ(CGame::getGameName(), "The Bramble Way");
    EXPECT_STREQ(CGame::getSafeGameName(), "TheBrambleWay");
    EXPECT_STREQ(CGame::getSafeDeveloperName(), "Orvalle");
    EXPECT_STREQ(CGame::getSafeGameEditorName(), "Tinkerloom");
    EXPECT_STREQ(CGame::getGameVersion(), "1.0.0");
    float width, height, windowedWidth, windowedHeight;
    CGame::getScreenSize(width, height, windowedWidth, windowedHeight);
    EXPECT_EQ(width, 768);
    EXPECT_EQ(height, 1024);
    EXPECT_EQ(windowedWidth, 0);
    EXPECT_EQ(windowedHeight, 0);
}

long reportBox(const char*, const char* message, const char*, const char*) {
    fprintf(stderr, "box '%s' with %ld threads unjoined\n", message, ZSysThread::getLiveCount());
    return 0;
}

// The game reads its start scene ahead and opens the sound device while it makes its window. A
// window that cannot be made (no OpenGL in the video driver) is told in a box, which is shown from
// a forked process that would inherit what locks those threads hold: they are joined first.
TEST(TazelEntryDeathTest, AWindowThatCannotBeMadeIsToldOnceTheThreadsOfTheStartAreJoined) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir state("BRAMBLE_TEST_DEATH_DIR");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("XDG_DATA_HOME", state.path().c_str(), 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            ZMiscTools::setAlertBoxHook(reportBox);
            exit(static_cast<int>(tazelMain(0, nullptr)));
        },
        ::testing::ExitedWithCode(100),
        "box 'Couldn't create game window' with 0 threads unjoined");
}

// The packed data beside the program: its string table reads as the engine reads string tables.
TEST(GameDataTest, ThePackedStringTableNamesTheGame) {
    ZMiscTools::initMiscTools();
    CPlayer player;
    CGame::enumeratePakfiles();
    char path[260];
    ZMiscTools::makeFilePathInBuffer("data/game/english.txt", path, sizeof(path));
    ASSERT_TRUE(player.readStringTable(path));
    EXPECT_STREQ(player.getString("GAME_TITLE"), "The Bramble Way");
}

}  // namespace
