/*
 * Checks the process-wide log behind ZCore and the ZCore hooks and factories. The log scenarios
 * cover lines logged before enableLog, the start and end lines, the early buffer's limit, cutting
 * of long messages, a second enable, paths that cannot be opened, lines from many threads, and
 * per-thread capture. Each scenario runs inside EXPECT_EXIT, and the parent then reads what the
 * child left in the fixture's folder. The facade tests at the end run in the test process itself
 * and create a real window once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "ZCore.h"
#include "ZLog.h"
#include "ZWindow.h"

// The log is process-wide state. Every scenario runs in a fresh child process (threadsafe death
// tests re-execute the program), and the parent inspects the file the child left behind.
namespace {

// getline drops each '\n', so a text ending in a newline gives no empty last entry, and an empty
// text gives an empty vector.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Answers the first matching index, or -1 when no line contains part; -1 is below every real
// index, so the ordering checks below fail on a missing line.
long indexOfLineContaining(const std::vector<std::string>& lines, const std::string& part) {
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].find(part) != std::string::npos) return static_cast<long>(i);
    return -1;
}

// Checks only the shape of the "hh:mm:ss: " stamp; the digit ranges are loose, so "29:59:69: "
// would match too.
const std::regex kLinePattern("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]: .*$");

class ZCoreLogDeathTest : public ::testing::Test {
protected:
    // Set in SetUp so every test of this fixture uses it; the re-executed child starts with no log
    // opened and nothing buffered.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    TempDir dir{"BRAMBLE_TEST_DEATH_DIR"};
};

// exit(0), unlike _exit, runs the exit-time handlers, which is how "End log" comes to be written
// as the last line.
TEST_F(ZCoreLogDeathTest, EarlyLinesFollowTheStartLineInOrderAndExitClosesTheLog) {
    std::string path = dir.file("log.txt");
    EXPECT_EXIT(
        {
            ZCore::logMessage("Test: early %d", 1);
            ZCore::logMessage("Test: early %d", 2);
            ZCore::enableLog(path.c_str(), "Bramble", "1.2.3", false);
            ZCore::logMessage("Test: late");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::vector<std::string> lines = splitLines(readFile(path));
    // The start line, both early lines, the late line and the end line.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("^\\d\\d:\\d\\d:\\d\\d: Start log: Bramble "
                                                      "1\\.2\\.3$")));
    long early1 = indexOfLineContaining(lines, "Test: early 1");
    long early2 = indexOfLineContaining(lines, "Test: early 2");
    long late = indexOfLineContaining(lines, "Test: late");
    // Greater than 0 means the early lines landed after the start line, not before it.
    EXPECT_GT(early1, 0);
    EXPECT_GT(early2, early1);
    EXPECT_GT(late, early2);
    EXPECT_NE(lines.back().find(": End log"), std::string::npos);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLinePattern)) << line;
}

// Each message is "Test: nnn " plus 90 x's, 100 characters before any stamp, so 200 of them are
// far past 8192 bytes.
TEST_F(ZCoreLogDeathTest, EarlyBufferKeepsExactlyItsFirst8192Bytes) {
    std::string path = dir.file("log.txt");
    EXPECT_EXIT(
        {
            std::string filler(90, 'x');
            for (int i = 0; i < 200; i++) ZCore::logMessage("Test: %03d %s", i, filler.c_str());
            ZCore::enableLog(path.c_str(), "G", "V", false);
            _exit(0);  // no "End log": the file holds the start line and the buffer only
        },
        ::testing::ExitedWithCode(0), "");

    std::string contents = readFile(path);
    // The offset just past the start line; everything after it is the flushed buffer, since _exit
    // leaves no end line.
    size_t startLine = contents.find('\n') + 1;
    EXPECT_EQ(contents.size() - startLine, 8192u);
    EXPECT_NE(contents.find("Test: 000"), std::string::npos);
    // The last message lies beyond the 8192-byte limit, so it must be absent, while the first must
    // be kept.
    EXPECT_EQ(contents.find("Test: 199"), std::string::npos);
}

TEST_F(ZCoreLogDeathTest, LongMessageIsCutTo1022Characters) {
    std::string path = dir.file("log.txt");
    EXPECT_EXIT(
        {
            ZCore::enableLog(path.c_str(), "G", "V", false);
            std::string longText(3000, 'y');
            ZCore::logMessage("%s", longText.c_str());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    std::vector<std::string> lines = splitLines(readFile(path));
    long at = indexOfLineContaining(lines, "yyyy");
    ASSERT_GE(at, 0);
    // A line is the 10-character stamp followed by the message cut to 1022 characters.
    EXPECT_EQ(lines[at].size(), 10u + 1022u);  // "hh:mm:ss: " and the cut message
}

// The pattern given to EXPECT_EXIT is matched against the child's standard error, so it checks
// that the second call's console flag took effect.
TEST_F(ZCoreLogDeathTest, SecondEnableKeepsTheFileButChangesTheConsoleFlag) {
    std::string first = dir.file("first.txt");
    std::string second = dir.file("second.txt");
    EXPECT_EXIT(
        {
            ZCore::enableLog(first.c_str(), "G", "V", false);
            ZCore::enableLog(second.c_str(), "G", "V", true);
            ZCore::logMessage("Test: to the console too");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "Test: to the console too");

    EXPECT_NE(readFile(first).find("Test: to the console too"), std::string::npos);
    // The second path is never created, so the stream cannot open it.
    EXPECT_FALSE(std::ifstream(second).good());
}

// Both the line logged before the failed enable and the one after it stay buffered until a later
// enable succeeds.
TEST_F(ZCoreLogDeathTest, UnopenablePathKeepsLinesForALaterLog) {
    std::string path = dir.file("log.txt");
    std::string bad = dir.file("missing-folder/log.txt");
    EXPECT_EXIT(
        {
            ZCore::enableLog(bad.c_str(), "G", "V", false);
            ZCore::logMessage("Test: kept");
            ZCore::enableLog(path.c_str(), "G", "V", false);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_NE(readFile(path).find("Test: kept"), std::string::npos);
}

// Sends the child's standard error to a file the parent reads, so that what it said is checked
// as text rather than as a pattern.
void stderrTo(const std::string& path) {
    // On any failure the child exits with code 3, which the ExitedWithCode(0) check then reports.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0 || dup2(file, STDERR_FILENO) < 0) _exit(3);
    // After dup2 the standard error descriptor holds its own reference to the file, so this one
    // can be closed.
    close(file);
}

// The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// With no log to hold them, the lines logged so far and the reason reach standard error, once,
// whatever the console flag says; a full disk keeps the previous run's log whole.
TEST_F(ZCoreLogDeathTest, ALogThatCannotBeMadeIsSaidOnStandardErrorWithTheLinesBeforeIt) {
    struct Case {
        std::string name;
        bool console;
        std::string path;  // where the log should go
        // "folder": a folder at the path; "full": its temporary on a full disk.
        std::string prepare;
        // The text expected after the log path; in the first and third cases it names the ".tmp"
        // file the log is first written to.
        std::string reason;
    } cases[] = {
        {"missing folder", false, dir.file("missing/log.txt"), "",
         dir.file("missing/log.txt.tmp") + ": No such file or directory"},
        {"folder in the way", true, dir.file("folder/log.txt"), "folder", "Is a directory"},
        {"full disk", false, dir.file("full/log.txt"), "full",
         dir.file("full/log.txt.tmp") + ": No space left on device"},
    };
    for (const Case& c : cases) {
        // &c - cases is the case's index 0, 1 or 2, which gives each case its own standard error
        // file.
        const std::string said = dir.file("stderr-" + std::to_string(&c - cases));
        // Made on every pass and again in the child; a second mkdir fails because the folder
        // exists, and that result is ignored.
        mkdir(dir.file("folder").c_str(), 0777);
        mkdir(dir.file("full").c_str(), 0777);
        // A directory where the log file would go, which yields "Is a directory".
        if (c.prepare == "folder") mkdir(c.path.c_str(), 0777);
        if (c.prepare == "full") {
            // Made again by the re-executed child, which runs the set-up once more.
            writeFile(c.path, "the previous run's log\n");
            // symlink fails if the name exists, as it does when the child re-runs this set-up
            // after the parent, so the old link is removed first.
            unlink((c.path + ".tmp").c_str());
            // Writes to /dev/full fail with ENOSPC, which gives the "No space left on device"
            // reason.
            ASSERT_EQ(symlink("/dev/full", (c.path + ".tmp").c_str()), 0);
        }
        EXPECT_EXIT(
            {
                stderrTo(said);
                ZCore::logMessage("Test: early line");
                ZCore::enableLog(c.path.c_str(), "G", "V", c.console);
                ZCore::logMessage("Test: later line");
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;

        const std::string text = readFile(said);
        // The early line must reach standard error exactly once, even in the console case.
        EXPECT_EQ(countOf(text, "Test: early line"), 1u) << c.name << ":\n" << text;
        EXPECT_EQ(
            countOf(text, "System: cannot open the log " + c.path + ": " + c.reason + ", ERROR\n"),
            1u)
            << c.name << ":\n"
            << text;
        // Only the "folder in the way" case has the console flag set, so only it shows the later
        // line.
        EXPECT_EQ(countOf(text, "Test: later line"), c.console ? 1u : 0u) << c.name;
        if (c.prepare == "full") {
            // The failed write went to the temporary only, so the earlier log must keep its bytes.
            EXPECT_EQ(readFile(c.path), "the previous run's log\n");
            struct stat info;
            // lstat looks at the link itself, so its absence shows the code removed the temporary.
            EXPECT_NE(lstat((c.path + ".tmp").c_str(), &info), 0) << "temporary left behind";
        }
    }
}

// Lines standard error has shown while no log could be opened are not shown again when one
// opens later, and the file holds them all.
TEST_F(ZCoreLogDeathTest, LinesShownWhileNoLogOpenedAreShownOnce) {
    const std::string said = dir.file("stderr"), path = dir.file("log.txt");
    EXPECT_EXIT(
        {
            stderrTo(said);
            ZCore::logMessage("Test: before");
            ZCore::enableLog(dir.file("missing/log.txt").c_str(), "G", "V", true);
            ZCore::logMessage("Test: between");
            ZCore::enableLog(path.c_str(), "G", "V", true);
            ZCore::logMessage("Test: after");
            ZLog::showKeptLines();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    // Each line must appear once both on standard error and in the file, even after showKeptLines.
    const std::string text = readFile(said), log = readFile(path);
    for (const char* line : {"Test: before", "Test: between", "Test: after"}) {
        EXPECT_EQ(countOf(text, line), 1u) << line << " in:\n" << text;
        EXPECT_EQ(countOf(log, line), 1u) << line << " in:\n" << log;
    }
    // The failed first open is itself recorded once in the log.
    EXPECT_EQ(countOf(log, "System: cannot open the log"), 1u) << log;
}

TEST_F(ZCoreLogDeathTest, LinesFromManyThreadsStayWhole) {
    std::string path = dir.file("log.txt");
    // 8 threads of 400 lines, so 3200 whole lines are expected.
    const int kThreads = 8, kLines = 400;
    EXPECT_EXIT(
        {
            ZCore::enableLog(path.c_str(), "G", "V", false);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; t++)
                threads.emplace_back([t] {
                    for (int i = 0; i < kLines; i++)
                        ZCore::logMessage("Test: thread %d line %d %s", t, i,
                                          "abcdefghijklmnopqrstuvwxyz0123456789");
                });
            for (std::thread& thread : threads) thread.join();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    int count = 0;
    const std::regex whole(
        "^\\d\\d:\\d\\d:\\d\\d: Test: thread \\d line \\d+ abcdefghijklmnopqrstuvwxyz0123456789$");
    for (const std::string& line : splitLines(readFile(path))) {
        // The start line and any other line the log adds are skipped; only the threads' lines are
        // counted.
        if (line.find("Test: thread") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        count++;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// Lines kept by a thread's capture reach the log when the capture's owner writes them, stamped
// as when they were logged, in their order and once; before the log opens they wait with the
// other early lines; a capture nobody writes never reaches it; other threads log as ever.
TEST_F(ZCoreLogDeathTest, CapturedLinesReachTheLogOnceWhenTheirOwnerWritesThem) {
    std::string path = dir.file("log.txt");
    EXPECT_EXIT(
        {
            std::string early;
            std::string kept;
            std::string dropped;
            ZCore::captureLogOnThisThread(&early);
            ZCore::logMessage("Test: early kept");
            ZCore::captureLogOnThisThread(nullptr);
            ZCore::logMessage("Test: early");
            ZCore::writeCapturedLines(early);
            ZCore::enableLog(path.c_str(), "G", "V", false);
            ZCore::captureLogOnThisThread(&kept);
            ZCore::logMessage("Test: kept %d", 1);
            std::thread([] { ZCore::logMessage("Test: other thread"); }).join();
            ZCore::logMessage("Test: kept %d", 2);
            ZCore::captureLogOnThisThread(&dropped);
            ZCore::logMessage("Test: dropped");
            ZCore::captureLogOnThisThread(nullptr);
            ZCore::logMessage("Test: not kept");
            ZCore::writeCapturedLines(kept);
            ZCore::writeCapturedLines(kept);
            bool emptied = kept.empty() && early.empty() && !dropped.empty();
            exit(emptied ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");

    // The child exits with 2 unless writeCapturedLines emptied each string it was given and the
    // unwritten capture still holds its line.
    std::vector<std::string> lines = splitLines(readFile(path));
    long previous = -1;
    for (const char* text :
         {"Start log: G V", "Test: early", "Test: early kept", "Test: other thread",
          "Test: not kept", "Test: kept 1", "Test: kept 2", "End log"}) {
        // "Test: early" also matches "Test: early kept", but the uncaptured line comes first, so
        // the first match is the right one.
        long at = indexOfLineContaining(lines, text);
        EXPECT_GT(at, previous) << text;
        // max keeps previous from dropping to -1 when a text is missing, so only that text's own
        // check fails.
        previous = std::max(previous, at);
    }
    // The second writeCapturedLines(kept) gets an emptied string, so each captured line is still
    // counted once.
    for (const char* text : {"Test: early kept", "Test: kept 1", "Test: kept 2"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find(text) != std::string::npos;
                                }),
                  1)
            << text;
    // The "dropped" capture was never written, so its line must not appear.
    EXPECT_EQ(indexOfLineContaining(lines, "Test: dropped"), -1);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLinePattern)) << line;
}

// Hooks and factories without a window or a registered factory.
TEST(ZCoreFacadeTest, HooksWithoutAWindowDoNothing) {
    // Runs in the test process itself, where no window has been created yet.
    ASSERT_EQ(ZCore::getZWindow(), nullptr);
    ZEvent event = {};
    event.type = kZEventHttpResult;
    ZCore::handleOSQuit();
    ZCore::handleOSFocus(false);
    ZCore::handleOSMinimize();
    ZCore::handleModalViewDismissal();
    ZCore::dispatchEventToWindow(&event);
    EXPECT_EQ(ZCore::getZWindow(), nullptr);
}

TEST(ZCoreFacadeTest, FactoriesAnswerNullUntilSomethingIsRegistered) {
    // Asking for a renderer that nothing has registered answers null and leaves the current
    // renderer as it was.
    Erenderer before = ZCore::getRenderer();
    EXPECT_EQ(ZCore::createZWindow(eRendererDirectX9, false, false), nullptr);
    EXPECT_EQ(ZCore::getRenderer(), before);
    EXPECT_EQ(ZCore::createZSound(), nullptr);
    EXPECT_EQ(ZCore::createZVideo(), nullptr);

    // Static so the captureless lambda, usable as a plain function, can count its calls.
    static int made = 0;
    ZCore::registerNewZSound([]() -> ZSoundBase* {
        made++;
        return nullptr;
    });
    ZCore::createZSound();
    // One call shows createZSound used the registered factory, even though the factory answered
    // null.
    EXPECT_EQ(made, 1);
    // Clears the factory so that later tests see none registered.
    ZCore::registerNewZSound(nullptr);
}

TEST(ZCoreFacadeTest, HooksReachTheWindowOnceCreated) {
    ZWindow* window = ZCore::createZWindow(eRendererOpenGL, false, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ZCore::getRenderer(), eRendererOpenGL);
    EXPECT_EQ(ZCore::getZWindow(), window);

    // Static for the same reason as the counter above; cleared because its contents outlive a run
    // when tests repeat.
    static std::vector<int64_t> seen;
    seen.clear();
    window->setZOZCallBack([](ZEvent* event) {
        seen.push_back(event->type);
        return true;
    });
    ZEvent event = {};
    event.type = kZEventLocalNotification;
    ZCore::dispatchEventToWindow(&event);
    ZCore::handleOSFocus(false);
    ZCore::handleOSFocus(true);
    // The focus hooks reach the callback as FocusLost then FocusGained, after the directly
    // dispatched event.
    EXPECT_EQ(seen, (std::vector<int64_t>{kZEventLocalNotification, kZEventFocusLost,
                                          kZEventFocusGained}));

    EXPECT_FALSE(window->isQuit());
    ZCore::handleOSQuit();
    EXPECT_TRUE(window->isQuit());

    // Forgotten before the delete so the facade holds no pointer to a freed window.
    ZCore::forgetZWindow();
    delete window;
    EXPECT_EQ(ZCore::getZWindow(), nullptr);
}

}  // namespace
