#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LoggedMessages.h"
#include "ZCore.h"
#include "ZWindowGL.h"

// A game window that SDL cannot make on the test's display, as when the OpenGL library cannot be
// loaded: the log carries SDL's own reason, which names what failed.
namespace {

struct LibraryCase {
    const char* name;
    const char* library;  // what SDL loads as the OpenGL library
};

TEST(ZWindowGLCreationTest, AWindowThatCannotBeMadeLogsSDLsReason) {
    const LibraryCase cases[] = {
        {"missing file", "/nonexistent/bramble/libGL.so.1"},
        {"a library without OpenGL", "libz.so.1"},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("SDL_OPENGL_LIBRARY", c.library, 1);
        ZWindow* window = ZCore::createZWindow(eRendererOpenGL, false, true);
        bool made = true;
        std::vector<std::string> messages = loggedMessages(
            [&] { made = window->createGameWindow(64, 64, 32, true, "Bramble test", 0); });
        ZCore::forgetZWindow();
        delete window;
        // SDL's reason for the same load, asked of SDL itself.
        bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
        const std::string reason = SDL_GetError();
        unsetenv("SDL_OPENGL_LIBRARY");
        if (loaded) SDL_GL_UnloadLibrary();
        ASSERT_FALSE(loaded);
        ASSERT_FALSE(reason.empty());

        EXPECT_FALSE(made);
        bool told = false;
        std::string log;
        for (const std::string& message : messages) {
            told |= message.rfind("OpenGL: ", 0) == 0 &&
                    message.find(reason) != std::string::npos && message.size() > 7 &&
                    message.compare(message.size() - 7, 7, ", ERROR") == 0;
            log += message + "\n";
        }
        EXPECT_TRUE(told) << "SDL's reason: " << reason << "\nlogged:\n" << log;
    }
}

}  // namespace
