/*
 * Tests HTTP requests started through ZMiscTools. Each transfer runs on its own thread against a
 * TestHttpServer. Its result comes back as a kZEventHttpResult event handed to the window's
 * callback on the main thread when TazelMainThreadQueue::runQueued is pumped. recordResult copies
 * each event into g_results, because the response bytes belong to the request. The fixture creates
 * the window before each test and forgets and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TazelHttpRequest.h"
#include "TazelMainThreadQueue.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "ZCore.h"
#include "ZEvent.h"
#include "ZMiscTools.h"
#include "ZWindow.h"

namespace {

// What a result event carried, copied while it was being handled (the bytes are the request's
// and go with it).
struct Result {
    // 1 when an answer finished loading and 2 on failure, as the tests below expect.
    int64_t kind;
    int64_t id;
    int64_t code;
    // Kept apart from bytes, so an empty body can be told from no buffer at all.
    bool hasBytes;
    std::string bytes;
    // The length as reported, which is 0 when the body went to a file.
    int64_t length;
    // The thread the callback ran on, compared with the fixture's main thread.
    std::thread::id thread;
};

// Filled by recordResult and cleared before each request a test starts.
std::vector<Result> g_results;

bool recordResult(ZEvent* event) {
    if (event->type != kZEventHttpResult) return false;
    Result result;
    result.kind = event->httpKind;
    result.id = event->httpRequestId;
    result.code = event->httpResponseCode;
    result.hasBytes = event->httpResponse != nullptr;
    result.length = event->httpResponseLength;
    // Copies the reported length rather than stopping at a zero, so binary bodies survive.
    if (event->httpResponse)
        result.bytes.assign(static_cast<const char*>(event->httpResponse),
                            static_cast<size_t>(event->httpResponseLength));
    result.thread = std::this_thread::get_id();
    g_results.push_back(result);
    return true;
}

// Every test here starts transfer threads; the results come back through the main thread's
// queue, which the test pumps as the window would.
class TazelHttpRequestThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_results.clear();
        // The window only has to exist and hold the callback. No game window is opened here.
        window = ZCore::createZWindow(eRendererOpenGL, false, false);
        window->setZOZCallBack(recordResult);
    }
    void TearDown() override {
        // Undoes any idle time-out a test set. 0 restores the default of 10000 ms.
        TazelHttpRequest::setTimeoutMs(0);
        ZCore::forgetZWindow();
        delete window;
    }

    // Pumps until count results are in, or the time is up.
    bool waitForResults(size_t count, long milliseconds = 8000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (g_results.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Runs what the transfer threads queued, which is what calls recordResult here.
            TazelMainThreadQueue::runQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return g_results.size() >= count;
    }

    // Waits until a transfer has handed its result to the main thread's queue, whose wake-up
    // then sits in the event queue (which the test started).
    static bool waitForPostedResult(long milliseconds = 8000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            SDL_Event events[16];
            // SDL_PEEKEVENT leaves the events in the queue, so the wake-up is still there for the
            // pump later.
            int count = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            for (int i = 0; i < count; i++)
                if (TazelMainThreadQueue::isWakeEvent(&events[i])) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One request's one result.
    Result resultOf(long id) {
        for (const Result& result : g_results)
            if (result.id == id) return result;
        ADD_FAILURE() << "no result for request " << id;
        // An empty Result lets the caller's checks fail instead of reading past g_results.
        return Result{};
    }

    ZWindow* window = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TestHttpServer::Response answer(int status, const std::string& body,
                                std::vector<std::string> headers = {}) {
    TestHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.headers = std::move(headers);
    return response;
}

TestHttpServer::Response route(const TestHttpServer::Request& request) {
    if (request.path == "/ok") return answer(200, "hello");
    // Five bytes with zeros and 0xff inside. The length argument keeps the string from ending at
    // the first zero.
    if (request.path == "/binary") return answer(200, std::string("a\0b\0\xff", 5));
    if (request.path == "/empty") return answer(204, "");
    // The client follows the redirect: the test expects 200 and the /ok body for it.
    if (request.path == "/redirect") return answer(302, "", {"Location: /ok"});
    // Echoes the method and body, so a DELETE shows an empty body and a POST shows its payload.
    if (request.path == "/echo") return answer(201, request.method + " " + request.body);
    return answer(404, "not here");
}

TEST_F(TazelHttpRequestThreadTest, AnswersArriveAsSuccessEventsWithTheirStatusAndBody) {
    TestHttpServer server(route);
    ASSERT_TRUE(server.isListening());
    struct Case {
        const char* method;
        const char* path;
        int64_t code;
        std::string body;
    } cases[] = {
        {"GET", "/ok", 200, "hello"},
        {"GET", "/missing", 404, "not here"},  // an error status still finished loading
        {"GET", "/binary", 200, std::string("a\0b\0\xff", 5)},
        {"GET", "/empty", 204, ""},
        {"GET", "/redirect", 200, "hello"},
        {"DELETE", "/echo", 201, "DELETE "},
    };
    // Each case takes a new id, so a stale result could not match.
    long id = 100;
    for (const Case& c : cases) {
        g_results.clear();
        std::string url = server.url(c.path);
        if (std::string(c.method) == "GET")
            ZMiscTools::doHttpGet(id, url.c_str(), nullptr);
        else
            ZMiscTools::doHttpDelete(id, url.c_str(), nullptr);
        ASSERT_TRUE(waitForResults(1)) << c.path;
        const Result& result = g_results[0];
        EXPECT_EQ(result.kind, 1) << c.path;
        EXPECT_EQ(result.id, id) << c.path;
        EXPECT_EQ(result.code, c.code) << c.path;
        EXPECT_TRUE(result.hasBytes) << c.path;
        EXPECT_EQ(result.bytes, c.body) << c.path;
        // Results are delivered on the pumping thread, never on a transfer thread.
        EXPECT_EQ(result.thread, mainThread) << c.path;
        EXPECT_EQ(server.requests().back().method, c.method) << c.path;
        id++;
    }
}

TEST_F(TazelHttpRequestThreadTest, PostSendsACopyOfThePayloadAsAForm) {
    TestHttpServer server(route);
    ASSERT_TRUE(server.isListening());
    std::string url = server.url("/echo");
    struct Case {
        std::string payload;
    } cases[] = {{std::string("name=a&b\0c", 10)}, {""}};
    for (const Case& c : cases) {
        g_results.clear();
        std::vector<char> buffer(c.payload.begin(), c.payload.end());
        ZMiscTools::doHttpPost(7, url.c_str(), buffer.data(), buffer.size(), nullptr);
        // The caller may reuse its buffer at once.
        std::fill(buffer.begin(), buffer.end(), 'X');
        ASSERT_TRUE(waitForResults(1)) << c.payload.size();
        EXPECT_EQ(g_results[0].kind, 1);
        EXPECT_EQ(g_results[0].code, 201);
        EXPECT_EQ(g_results[0].bytes, "POST " + c.payload);

        TestHttpServer::Request seen = server.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, c.payload);
        // content-length counts all ten bytes, the zero included.
        EXPECT_EQ(seen.headers["content-length"], std::to_string(c.payload.size()));
        EXPECT_EQ(seen.headers["content-type"], "application/x-www-form-urlencoded");
        // No Expect header is sent, so the body does not wait for a 100 Continue.
        EXPECT_EQ(seen.headers.count("expect"), 0u);
    }
}

TEST_F(TazelHttpRequestThreadTest, ResponseFileHoldsTheWholeBodyAndTheEventNoBytes) {
    std::string big(300000, 0);
    // A pattern that does not repeat quickly, so a misordered or truncated file would not compare
    // equal.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + i / 251);
    TestHttpServer server([&big](const TestHttpServer::Request& request) {
        return answer(200, request.path == "/big" ? big : "");
    });
    ASSERT_TRUE(server.isListening());
    TempDir dir;
    std::string path = dir.file("answer.bin");
    struct Case {
        const char* path;
        const std::string& body;
    } cases[] = {{"/big", big}, {"/nothing", ""}};
    for (const Case& c : cases) {
        g_results.clear();
        // What an earlier answer left is not mixed into this one.
        writeFile(path, std::string(400000, 'o'));
        ZMiscTools::doHttpGet(3, server.url(c.path).c_str(), path.c_str());
        ASSERT_TRUE(waitForResults(1)) << c.path;
        EXPECT_EQ(g_results[0].kind, 1) << c.path;
        EXPECT_EQ(g_results[0].code, 200) << c.path;
        EXPECT_FALSE(g_results[0].hasBytes) << c.path;
        // With a response file, the event carries neither bytes nor a length.
        EXPECT_EQ(g_results[0].length, 0) << c.path;
        ASSERT_TRUE(ZMiscTools::fileExists(path.c_str())) << c.path;
        EXPECT_TRUE(readFile(path) == c.body) << c.path;
    }
}

TEST_F(TazelHttpRequestThreadTest, ResponseFileThatCannotBeWrittenFailsTheRequest) {
    TestHttpServer server(route);
    ASSERT_TRUE(server.isListening());
    TempDir dir;
    // The folder does not exist, so the file cannot be created.
    std::string path = dir.file("no-such-folder/answer.txt");
    ZMiscTools::doHttpGet(4, server.url("/ok").c_str(), path.c_str());
    ASSERT_TRUE(waitForResults(1));
    // A failure kind even though the server answered.
    EXPECT_EQ(g_results[0].kind, 2);
    EXPECT_EQ(g_results[0].code, 200);  // the answer came; only keeping it failed
}

TEST_F(TazelHttpRequestThreadTest, ConcurrentRequestsCompleteIndependently) {
    // Neither is answered before both are in: one request at a time would never get there.
    TestHttpServer server(
        [](const TestHttpServer::Request& request) {
            return answer(200, "body of " + request.path);
        },
        2);
    ASSERT_TRUE(server.isListening());
    ZMiscTools::doHttpGet(11, server.url("/first").c_str(), nullptr);
    ZMiscTools::doHttpGet(12, server.url("/second").c_str(), nullptr);
    ASSERT_TRUE(waitForResults(2));
    // Both transfers were held by the server at the same moment.
    EXPECT_EQ(server.mostHeldAtOnce(), 2);
    EXPECT_EQ(g_results.size(), 2u);
    // Arrival order is not fixed, so results are looked up by id.
    EXPECT_EQ(resultOf(11).bytes, "body of /first");
    EXPECT_EQ(resultOf(12).bytes, "body of /second");
    EXPECT_EQ(resultOf(11).kind, 1);
    EXPECT_EQ(resultOf(12).kind, 1);
}

TEST_F(TazelHttpRequestThreadTest, FailuresCarryTheCodeOfWhatArrived) {
    // The default idle time-out, before any test changes it.
    EXPECT_EQ(TazelHttpRequest::getTimeoutMs(), 10000);
    TestHttpServer server([](const TestHttpServer::Request& request) {
        TestHttpServer::Response response = answer(200, std::string(100, 'x'));
        if (request.path == "/silent") response.answer = false;
        // The answer stops partway after the status line, so the failure keeps code 200.
        if (request.path == "/cut") response.cutAfter = 10;
        return response;
    });
    ASSERT_TRUE(server.isListening());
    // A port that refuses connections.
    TestHttpServer::RefusedPort refused;
    std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refused.port()) + "/";
    // Only the silent server needs a short idle time-out (0: the default). Another case given
    // it would fail as idle whenever the server's thread took that long to answer.
    struct Case {
        const char* name;
        std::string url;
        int64_t code;
        long timeoutMs;
    } cases[] = {
        {"server never answers", server.url("/silent"), 0, 300},
        {"answer cut short", server.url("/cut"), 200, 0},
        {"connection refused", refusedUrl, 0, 0},
        {"not http", "ftp://127.0.0.1/file", 0, 0},
        {"not a url", "::::", 0, 0},
    };
    for (const Case& c : cases) {
        g_results.clear();
        TazelHttpRequest::setTimeoutMs(c.timeoutMs);
        auto start = std::chrono::steady_clock::now();
        ZMiscTools::doHttpGet(21, c.url.c_str(), nullptr);
        ASSERT_TRUE(waitForResults(1)) << c.name;
        EXPECT_EQ(g_results[0].kind, 2) << c.name;
        EXPECT_EQ(g_results[0].id, 21) << c.name;
        // The status received, or 0 when none came.
        EXPECT_EQ(g_results[0].code, c.code) << c.name;
        EXPECT_FALSE(g_results[0].hasBytes) << c.name;
        // Every failure, the silent one with its 300 ms time-out included, must come well before 5
        // s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    }
}

TEST_F(TazelHttpRequestThreadTest, RequestThatCannotStartStillEndsWithAFailure) {
    // A null and an empty URL cannot start a transfer at all.
    const char* urls[] = {nullptr, ""};
    for (const char* url : urls) {
        g_results.clear();
        ZMiscTools::doHttpGet(31, url, nullptr);
        ZMiscTools::doHttpPost(32, url, "a", 1, nullptr);
        ZMiscTools::doHttpDelete(33, url, nullptr);
        // Never from inside the call: the caller hears back in the pump.
        EXPECT_TRUE(g_results.empty());
        // One pump delivers all three failures, in the order of the calls.
        TazelMainThreadQueue::runQueued();
        ASSERT_EQ(g_results.size(), 3u);
        for (const Result& result : g_results) {
            EXPECT_EQ(result.kind, 2);
            EXPECT_EQ(result.code, 0);
        }
        EXPECT_EQ(g_results[0].id, 31);
        EXPECT_EQ(g_results[2].id, 33);
    }
}

TEST_F(TazelHttpRequestThreadTest, FinishedTransferWaitsForThePump) {
    TestHttpServer server(route);
    ASSERT_TRUE(server.isListening());
    // Starts the events subsystem, so the wake-up has a queue to land in.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ZMiscTools::doHttpGet(41, server.url("/ok").c_str(), nullptr);
    ASSERT_TRUE(waitForPostedResult());
    // The transfer has finished and posted its wake-up, yet nothing is delivered until runQueued.
    EXPECT_TRUE(g_results.empty());
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(g_results[0].kind, 1);
    EXPECT_EQ(g_results[0].thread, mainThread);
    // Removes the wake-up left in the queue before the subsystem stops.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(TazelHttpRequestThreadTest, WithoutAWindowTheResultIsDropped) {
    TestHttpServer server(route);
    ASSERT_TRUE(server.isListening());
    // Forgets the window before the request. TearDown forgets it again and deletes it.
    ZCore::forgetZWindow();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ZMiscTools::doHttpGet(51, server.url("/ok").c_str(), nullptr);
    ASSERT_TRUE(waitForPostedResult());
    // Runs the queued result with no window to hand it to.
    TazelMainThreadQueue::runQueued();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // The request is freed all the same: the leak check at exit would find it otherwise.
    EXPECT_TRUE(g_results.empty());
    // The server answered once, so the transfer did run to its end.
    EXPECT_EQ(server.answeredCount(), 1);
}

}  // namespace
