#pragma once

#include <memory>
#include <string>

#include "TestProcess.h"

// An X server of the test's own (Xvfb, one screen, 1920x1080 of 24 bits unless another is given
// as Xvfb writes it, no TCP) on a display number it finds free, so that a test can end the
// display under the programs that use it, or show them a screen of another size. It never starts
// over when its last client leaves, which would drop a connection made meanwhile.
class TestXServer {
public:
    explicit TestXServer(const std::string& screen = "1920x1080x24");
    // Ready once the server accepts connections.
    bool ready() const { return !m_display.empty(); }
    // ":N", empty when the server did not start.
    const std::string& display() const { return m_display; }
    TestProcess& process() { return *m_process; }

private:
    std::unique_ptr<TestProcess> m_process;
    std::string m_display;
};
