#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CPlayer.h"
#include "CPlayerSettings.h"
#include "LoggedMessages.h"
#include "TempDir.h"
#include "TestXServer.h"
#include "ZInput.h"
#include "ZResource.h"
#include "ZWindow.h"
#include "ZWindowGL.h"

namespace {

// The game object in a state folder of the test's own, its window opened as the game opens it.
class WindowPlayer : public CPlayer {
public:
    explicit WindowPlayer(const std::string& folder) { m_stateFolder = folder; }
    // The window the player switches and draws on, as the game's start keeps it.
    ZWindowGL* openWindow() {
        m_window = createGameWindow();
        return static_cast<ZWindowGL*>(m_window);
    }
    void closeWindow() {
        if (m_window) destroyGameWindow(m_window);
        m_window = nullptr;
    }
};

TEST(CPlayerGLTest, TheWindowOpensAtTheDesignSizeWithTheGamesOwnPointerAndSavesItsSettings) {
    TempDir state;
    writeFile(state.file("settings.ini"), "[settings]\nsfxvolume=33\nfullscreen=0\n");
    WindowPlayer player(state.path());
    ZWindow* window = player.createGameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWindowWidth(), 768);
    EXPECT_EQ(window->getWindowHeight(), 1024);
    // The system pointer is hidden and the window draws its own in its place.
    EXPECT_TRUE(ZInput::isSystemPointerHidden());
    EXPECT_TRUE(window->isDisplayingMouse());
    EXPECT_STREQ(player.readSetting("sfxvolume"), "33");

    player.writeSetting("gamedata4", "17", true);
    player.destroyGameWindow(window);

    std::string log = readFile(state.file("log.txt"));
    size_t opened = log.find("OpenGL: game window successfully created");
    size_t closed = log.find("OpenGL: cleaned up");
    EXPECT_NE(opened, std::string::npos) << log;
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_LT(opened, closed);

    // Written in the hashed form, read back with the file's other values. The window's end
    // cleaned up the file system: it starts again for the reading.
    ZResource::initialize();
    std::string saved = readFile(state.file("settings.ini"));
    EXPECT_EQ(saved.find("gamedata4"), std::string::npos);
    CPlayerSettings again;
    ASSERT_TRUE(again.readFile(state.file("settings.ini").c_str()));
    EXPECT_STREQ(again.get("gamedata4"), "17");
    EXPECT_STREQ(again.get("sfxvolume"), "33");
}

// The process's display is an X server of the test's own, with a screen of the given size, for
// as long as the object lives: SDL's video starts on it, and on the suite's own display again
// afterwards.
class OwnScreen {
public:
    explicit OwnScreen(const std::string& screen) : server(screen) {
        if (const char* display = getenv("DISPLAY")) m_previous = display;
        if (!server.ready()) return;
        stopVideo();
        setenv("DISPLAY", server.display().c_str(), 1);
    }
    ~OwnScreen() {
        stopVideo();
        if (m_previous.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_previous.c_str(), 1);
    }
    TestXServer server;

private:
    static void stopVideo() {
        while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::string m_previous;
};

void recordEvent(void* events, const char* name) {
    static_cast<std::vector<std::string>*>(events)->push_back(name);
}

// A 1366 x 768 laptop has no room for the 768 x 1024 window: the game starts full screen, and
// Control and Return must not then put the window's lower part off the screen, out of reach.
// The moments out of full screen that come back by themselves (before a message box, and to fit
// the picture anew for the stretch setting) still happen.
TEST(CPlayerGLTest, OnAScreenTooSmallForTheWindowTheSwitchToWindowedIsRefused) {
    OwnScreen screen("1366x768x24");
    ASSERT_TRUE(screen.server.ready());
    TempDir state;
    writeFile(state.file("settings.ini"), "[settings]\nfullscreen=0\n");
    WindowPlayer player(state.path());
    ZWindowGL* window = player.openWindow();
    ASSERT_NE(window, nullptr);
    // Closed before the test's screen goes, also when the test stops early.
    struct Closer {
        WindowPlayer& player;
        ~Closer() { player.closeWindow(); }
    } closer{player};
    auto drawable = [&] {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window->getWindowHandle()), &width,
                               &height);
        return std::to_string(width) + "x" + std::to_string(height);
    };
    ASSERT_STREQ(player.readSetting("fullscreen"), "1");
    ASSERT_EQ(window->getDisplayState(), 2);
    EXPECT_EQ(window->getActualWindowWidth(), 576);  // the screen's height, letterboxed
    std::vector<std::string> events;
    player.setUserEventCallback(recordEvent, &events);

    std::vector<std::string> lines =
        loggedMessages([&] { player.writeSetting("fullscreen", "0", false); });
    EXPECT_EQ(lines,
              std::vector<std::string>{"OpenGL: a 768x1024 window does not fit the work area "
                                       "of 1366x768, staying in fullscreen, WARNING"});
    EXPECT_STREQ(player.readSetting("fullscreen"), "1");
    EXPECT_EQ(events, std::vector<std::string>{}) << "a refused switch announces nothing";
    EXPECT_EQ(window->getDisplayState(), 2);
    EXPECT_EQ(drawable(), "1366x768");
    EXPECT_EQ(window->getActualWindowWidth(), 576);

    // Out of the way of a message box, back at the next flip.
    window->forceWindowed();
    EXPECT_EQ(window->getDisplayState(), 0);
    window->flipBackBuffer(false, true);
    EXPECT_EQ(window->getDisplayState(), 2);
    EXPECT_EQ(drawable(), "1366x768");

    player.writeSetting("stretch", "1", true);
    EXPECT_EQ(window->getDisplayState(), 2);
    EXPECT_EQ(window->getActualWindowWidth(), 1366);
    EXPECT_EQ(window->getActualWindowHeight(), 768);
    EXPECT_STREQ(player.readSetting("fullscreen"), "1");

    player.closeWindow();
    ZResource::initialize();
    CPlayerSettings saved;
    ASSERT_TRUE(saved.readFile(state.file("settings.ini").c_str()));
    EXPECT_STREQ(saved.get("fullscreen"), "1");
}

}  // namespace
