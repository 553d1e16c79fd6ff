#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "TempDir.h"
#include "ZStateFolder.h"

namespace {

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Root reads and writes whatever the modes say, so the failures here are ones the system gives
// everybody: a file where a folder should be, a name longer than the system takes.
TEST(ZStateFolderTest, MakesEveryMissingLevelOrSaysWhichOneFailed) {
    TempDir dir;
    writeFile(dir.file("plain"), "a file, not a folder");
    const std::string tooLong(300, 'n');
    struct Case {
        std::string path;
        bool made;
        std::string reason;
    } cases[] = {
        {dir.file("a/b/c"), true, ""},
        {dir.file("a/b/c"), true, ""},  // already there
        {dir.file("x/a:b\\c/Dev/Game"), true, ""},
        {dir.file("plain/Dev/Game"), false, dir.file("plain/Dev") + ": Not a directory"},
        {dir.file("plain"), false, "Not a directory"},
        {dir.file(tooLong + "/Game"), false, dir.file(tooLong) + ": File name too long"},
    };
    for (const Case& c : cases) {
        std::string reason = "stale";
        EXPECT_EQ(ZStateFolder::make(c.path.c_str(), reason), c.made) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(isFolder(c.path), c.made) << c.path;
    }
}

TEST(ZStateFolderTest, OneOwnerAtATime) {
    TempDir dir;
    std::string reason;
    ZStateFolder first, second;
    ASSERT_EQ(first.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;
    EXPECT_EQ(second.take(dir.path().c_str(), reason), ZStateFolder::eTakenByOther);
    EXPECT_EQ(reason, "another copy of the game is using it");
    first.release();
    EXPECT_EQ(second.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;

    EXPECT_EQ(first.take(dir.file("missing").c_str(), reason), ZStateFolder::eNotTaken);
    EXPECT_EQ(reason, "No such file or directory");
}

// The descriptor of this process that names the file; -1 when none does.
int descriptorOf(const std::string& file) {
    for (int fd = 0; fd < 1024; fd++) {
        char link[PATH_MAX];
        ssize_t length =
            readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
        if (length > 0 && std::string(link, static_cast<size_t>(length)) == file) return fd;
    }
    return -1;
}

// The hold is on a file of the folder open for writing, which a network file system needs for
// an exclusive lock (it takes flock as a byte-range write lock), and it is not handed to the
// programs the game starts.
TEST(ZStateFolderTest, TheHoldIsOnAFileOpenForWritingAndNotInherited) {
    TempDir dir;
    std::string reason;
    ZStateFolder owner;
    ASSERT_EQ(owner.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;
    const int fd = descriptorOf(dir.file(ZStateFolder::kLockName));
    ASSERT_GE(fd, 0) << "no descriptor on " << dir.file(ZStateFolder::kLockName);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_SETLK, &range), 0) << strerror(errno);
    range.l_type = F_UNLCK;
    fcntl(fd, F_SETLK, &range);

    owner.release();
    EXPECT_EQ(descriptorOf(dir.file(ZStateFolder::kLockName)), -1);
    // A second taker opens the same file, and writes nothing into it.
    EXPECT_EQ(owner.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;
    EXPECT_EQ(readFile(dir.file(ZStateFolder::kLockName)), "");
}

// A process forked while the folder is held (the one a message box is shown from) shares the
// hold; releasing it frees the folder all the same, while that process still runs.
TEST(ZStateFolderTest, ReleasingFreesTheFolderThatAForkedProcessShares) {
    TempDir dir;
    std::string reason;
    ZStateFolder owner;
    ASSERT_EQ(owner.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;
    int finish[2];
    ASSERT_EQ(pipe(finish), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(finish[1]);
        char go;
        ssize_t got = read(finish[0], &go, 1);
        _exit(got < 0 ? 2 : 0);
    }
    close(finish[0]);
    ZStateFolder other;
    EXPECT_EQ(other.take(dir.path().c_str(), reason), ZStateFolder::eTakenByOther);
    owner.release();
    EXPECT_EQ(other.take(dir.path().c_str(), reason), ZStateFolder::eTaken) << reason;
    close(finish[1]);  // the child ends
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
}

// Another process's hold is seen, and the system drops it when that process ends, however it
// ends: a crashed game never leaves its folder owned.
TEST(ZStateFolderTest, AnotherProcessHoldsTheFolderUntilItEnds) {
    TempDir dir;
    for (int ending : {0, SIGKILL}) {
        int ready[2], finish[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(finish), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ZStateFolder owner;
            std::string reason;
            char taken = owner.take(dir.path().c_str(), reason) == ZStateFolder::eTaken ? 1 : 0;
            if (write(ready[1], &taken, 1) != 1) _exit(2);
            char go;
            if (read(finish[0], &go, 1) != 1) _exit(2);
            _exit(0);  // no release: the end of the process drops the lock
        }
        char taken = 0;
        ASSERT_EQ(read(ready[0], &taken, 1), 1);
        ASSERT_EQ(taken, 1) << "the child could not take the folder";

        ZStateFolder here;
        std::string reason;
        EXPECT_EQ(here.take(dir.path().c_str(), reason), ZStateFolder::eTakenByOther);

        if (ending == SIGKILL) {
            kill(child, SIGKILL);
        } else {
            char go = 1;
            ASSERT_EQ(write(finish[1], &go, 1), 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(here.take(dir.path().c_str(), reason), ZStateFolder::eTaken)
            << "after the child ended with " << (ending ? "SIGKILL" : "exit") << ": " << reason;
        for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
    }
}

TEST(ZStateFolderTest, TellsWhyAFileCannotBeRead) {
    TempDir dir;
    writeFile(dir.file("settings.ini"), "[settings]\n");
    mkdir(dir.file("folder").c_str(), 0777);
    EXPECT_EQ(ZStateFolder::whyUnreadable(dir.file("settings.ini").c_str()), "");
    EXPECT_EQ(ZStateFolder::whyUnreadable(dir.file("folder").c_str()), "Is a directory");
    EXPECT_EQ(ZStateFolder::whyUnreadable(dir.file("missing").c_str()),
              "No such file or directory");
    EXPECT_TRUE(ZStateFolder::exists(dir.file("folder").c_str()));
    EXPECT_FALSE(ZStateFolder::exists(dir.file("missing").c_str()));
    // A path through a file names nothing.
    EXPECT_FALSE(ZStateFolder::exists(dir.file("settings.ini/below").c_str()));
}

TEST(ZStateFolderTest, KeepsAFileAsideOverAnOlderOne) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "newest damage");
    writeFile(path + ".bad", "older damage");
    std::string keptAs, reason;
    ASSERT_TRUE(ZStateFolder::keepAside(path.c_str(), keptAs, reason)) << reason;
    EXPECT_EQ(keptAs, path + ".bad");
    EXPECT_EQ(readFile(keptAs), "newest damage");
    EXPECT_FALSE(ZStateFolder::exists(path.c_str()));

    // A folder in the way of the kept name: the file stays where it is, untouched.
    writeFile(path, "cannot move");
    remove(keptAs.c_str());
    mkdir(keptAs.c_str(), 0777);
    writeFile(keptAs + "/inside", "x");
    EXPECT_FALSE(ZStateFolder::keepAside(path.c_str(), keptAs, reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_EQ(readFile(path), "cannot move");
}

}  // namespace
