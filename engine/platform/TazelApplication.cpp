#include "TazelApplication.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "TazelApplicationDelegate.h"
#include "ZCore.h"
#include "ZDisplayConnection.h"

namespace {

// The end of a session hangs up as well as terminating: the hang-up asks the game to quit as
// SIGTERM does, through the handler SDL installed for it, instead of killing it unsaved.
void quitOnHangUp(int) {
    kill(getpid(), SIGTERM);
}

void handleHangUpAsTerminate() {
    struct sigaction terminate, hangUp;
    if (sigaction(SIGTERM, nullptr, &terminate) != 0 || sigaction(SIGHUP, nullptr, &hangUp) != 0)
        return;
    // Left alone where SDL installed nothing, or where whoever started the game ignores hang-ups.
    if (terminate.sa_handler == SIG_DFL || terminate.sa_handler == SIG_IGN ||
        hangUp.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_handler = quitOnHangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

TazelApplication& TazelApplication::sharedApplication() {
    static TazelApplication application;
    return application;
}

// The menu as it comes from the application's template: its titles name a placeholder that
// launching replaces with the application's name.
TazelApplication::TazelApplication() : m_mainMenu("MainMenu") {
    TazelMenu* appMenu = m_mainMenu.addSubmenu("TazelApplication");
    appMenu->addItem("About TazelApplication");
    appMenu->addItem("Hide TazelApplication");
    appMenu->addItem("Hide Others");
    appMenu->addItem("Show All");
    appMenu->addItem("Quit TazelApplication");
    TazelMenu* windowMenu = m_mainMenu.addSubmenu("Window");
    windowMenu->addItem("Minimize");
    windowMenu->addItem("Bring All to Front");
    TazelMenu* helpMenu = m_mainMenu.addSubmenu("Help");
    helpMenu->addItem("TazelApplication Help");
}

int TazelApplication::applicationMain(int argc, char** argv) {
    TazelApplication& application = sharedApplication();
    application.m_argc = argc;
    application.m_argv = argv;

    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        ZCore::logMessage("System: couldn't initialize SDL: %s, ERROR", SDL_GetError());
    else
        ZDisplayConnection::startVideo();  // without a display it logs why; the window then fails
    atexit(SDL_Quit);
    handleHangUpAsTerminate();

    if (application.m_delegate) application.m_delegate->applicationDidFinishLaunching();
    application.runQueued();
    return 0;
}

void TazelApplication::endOnSignals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action = {};
        // One that whoever started the game ignores (nohup) stays ignored.
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void TazelApplication::performSelectorOnMainThread(Selector selector) {
    m_queue.push_back(selector);
}

void TazelApplication::runQueued() {
    while (!m_queue.empty()) {
        Selector selector = m_queue.front();
        m_queue.pop_front();
        if (m_delegate) (m_delegate->*selector)();
    }
}
