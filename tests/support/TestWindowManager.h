#pragma once

#include <memory>
#include <string>

#include "TempDir.h"
#include "TestProcess.h"

// Openbox managing a display, started beside the test; ready once it manages the display (it
// runs its start-up command then). Ended with SIGTERM when the object goes, so that it hands the
// display back tidily, and killed when it does not end.
class TestWindowManager {
public:
    // display: the DISPLAY it manages, empty for the test's own.
    explicit TestWindowManager(const std::string& display = "");
    ~TestWindowManager();
    bool ready() const { return m_ready; }
    TestProcess& process() { return *m_process; }

private:
    TempDir m_folder;
    std::unique_ptr<TestProcess> m_process;
    bool m_ready = false;
};
