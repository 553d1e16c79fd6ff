#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

TestProcess::TestProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, int keptFd,
                         const std::string& output, const std::string& folder) {
    if (argv.empty()) return;
    // Everything the child needs is made before the fork: after it, only calls that are safe in
    // a child of a threaded process.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; entry++) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || given.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> args, envp;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        setsid();
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        int out = output.empty()
                      ? nothing
                      : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        if (keptFd >= 0) fcntl(keptFd, F_SETFD, 0);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // Through syscall: this C library declares pidfd_open without C linkage.
    if (m_pid > 0) m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
}

TestProcess::~TestProcess() {
    // Not reaped yet, the program's number cannot have gone to another process.
    if (m_pid > 0 && !m_ended) {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_pidFd >= 0) close(m_pidFd);
}

void TestProcess::signal(int number) const {
    if (m_pid > 0 && !m_ended) kill(m_pid, number);
}

bool TestProcess::stop() {
    if (m_pid <= 0 || m_ended) return false;
    kill(m_pid, SIGSTOP);
    siginfo_t info = {};
    // WNOWAIT: an end stays to be collected by waitForExit.
    while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return false;
    return info.si_code == CLD_STOPPED;
}

bool TestProcess::waitForExit(int limitMs) {
    if (m_pid <= 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!m_ended) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid) {
            // What the program left running in its session goes too, while the ended program
            // still holds its number.
            kill(-m_pid, SIGKILL);
            m_ended = waitpid(m_pid, &m_status, 0) == m_pid;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        // The pidfd turns readable when the program ends.
        pollfd end = {m_pidFd, POLLIN, 0};
        if (m_pidFd < 0 || poll(&end, 1, static_cast<int>(left)) < 0) usleep(10000);
    }
    return m_ended;
}
