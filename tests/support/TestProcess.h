#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program a test runs beside itself, in a session of its own with its output going nowhere
// (or to a file). It is killed should the test process end first; once it has ended, whatever it
// left running in its session is killed, and when the object goes a program still running is
// killed with its session, so that a failed test leaves nothing running.
class TestProcess {
public:
    // argv[0] is looked up in PATH. Each "NAME=value" of environment is set for the program over
    // the test's own environment; keptFd, unless -1, stays open in the program. Unless empty,
    // output is the file that takes the program's standard output and error, and folder its
    // working folder.
    explicit TestProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {}, int keptFd = -1,
                         const std::string& output = "", const std::string& folder = "");
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    void signal(int number) const;
    // Stops the program (SIGSTOP) and waits until it is stopped; false when it ended instead.
    bool stop();
    // Waits for the program's end itself, at most limitMs; true when it ended, its wait status
    // then in status(). A limit of 0 only looks.
    bool waitForExit(int limitMs);
    bool ended() const { return m_ended; }
    // Readable once the program has ended (for poll); -1 where the system has no such thing.
    int endFd() const { return m_pidFd; }
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_pidFd = -1;
    bool m_ended = false;
    int m_status = 0;
};
