#include "TestWindowManager.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int kStartLimitMs = 60000;
}

TestWindowManager::TestWindowManager(const std::string& display) {
    std::string ready = m_folder.file("ready");
    if (mkfifo(ready.c_str(), 0600) != 0) return;
    // Open before openbox starts, so that its start-up command finds a reader; without a writer
    // yet the pipe reports nothing until the command writes to it or closes it.
    int signal = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (signal < 0) return;
    std::vector<std::string> environment;
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    m_process = std::make_unique<TestProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup",
                                 "sh -c 'echo > " + ready + "'"},
        environment);
    // Either the start-up command writes, or openbox ends before it gets there.
    pollfd wait[2] = {{signal, POLLIN, 0}, {m_process->endFd(), POLLIN, 0}};
    char line[8];
    m_ready = m_process->started() && poll(wait, 2, kStartLimitMs) > 0 &&
              (wait[0].revents & POLLIN) && read(signal, line, sizeof(line)) > 0;
    close(signal);
}

TestWindowManager::~TestWindowManager() {
    if (!m_process || m_process->ended()) return;
    m_process->signal(SIGTERM);
    m_process->waitForExit(kStartLimitMs);
}
