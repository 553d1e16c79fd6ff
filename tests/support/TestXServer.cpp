#include "TestXServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

TestXServer::TestXServer(const std::string& screen) {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) return;
    // The server writes its display number there once it accepts connections; the pipe ends
    // with no number when the server fails to start.
    m_process = std::make_unique<TestProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(number[1]), "-screen", "0",
                                 screen, "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{}, number[1]);
    close(number[1]);
    std::string digits;
    char c = 0;
    for (;;) {
        ssize_t got = read(number[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || c == '\n') break;
        digits += c;
    }
    close(number[0]);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
        m_display = ":" + digits;
}
