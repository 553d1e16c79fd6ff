/*
 * Runs the server on one thread. serve polls the listener, reads each request whole through
 * readRequest, and records it under m_lock for requests(). It then either keeps the socket silent
 * or queues it with the handler's response. Queued connections wait until answerTogether of them
 * are in, or until kMaxHold passes since the oldest arrived, and answer then writes each in turn.
 * The destructor sets m_stop, which ends the loop within about kPollMs. Any connections still
 * queued or silent are then closed unanswered.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds each wait on a socket, so m_stop and the due check are looked at again at least this
// often.
const int kPollMs = 20;
// Only turns a client that never sends the rest into a failure: a loaded machine may take
// seconds to start a transfer's thread.
const auto kMaxHold = std::chrono::seconds(30);
// A request not complete within this time is dropped: its socket is closed and nothing is
// recorded.
const auto kMaxRead = std::chrono::seconds(5);

// Port 0 lets the system choose a free port, which getsockname reads back. On failure it returns
// -1 and leaves port unchanged.
int loopbackSocket(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool sendAll(int socket, const char* data, size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE
        // in the test process. Zero bytes sent also counts as failure.
        ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Any other status gets the generic phrase: 500 goes out as "HTTP/1.1 500 Status".
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

TestHttpServer::TestHttpServer(Handler handler, int answerTogether)
    : m_handler(std::move(handler)), m_answerTogether(std::max(1, answerTogether)) {
    m_listener = loopbackSocket(m_port);
    // When binding or listening fails, no thread starts and isListening() reports false.
    if (m_listener >= 0 && listen(m_listener, 16) != 0) {
        close(m_listener);
        m_listener = -1;
    }
    if (m_listener >= 0) m_thread = std::thread(&TestHttpServer::serve, this);
}

TestHttpServer::~TestHttpServer() {
    m_stop = true;
    // The thread is joined before the listener closes, because serve polls that descriptor.
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) close(m_listener);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns a copy made under the lock, so the caller can use it while the thread keeps
    // appending.
    return m_requests;
}

TestHttpServer::RefusedPort::RefusedPort() {
    // Bound but never listening: the system refuses every connection to it.
    m_socket = loopbackSocket(m_port);
}

TestHttpServer::RefusedPort::~RefusedPort() {
    if (m_socket >= 0) close(m_socket);
}

void TestHttpServer::serve() {
    std::vector<Connection> held;
    std::vector<int> silent;  // told never to answer: closed when the server stops
    // Reset only when a connection joins an empty queue, so kMaxHold is measured from the oldest
    // waiting connection.
    auto firstHeld = std::chrono::steady_clock::now();
    while (!m_stop) {
        pollfd listener = {m_listener, POLLIN, 0};
        if (poll(&listener, 1, kPollMs) > 0) {
            // Only one connection is accepted per pass, and readRequest blocks the loop while it
            // reads, so requests are read one after another.
            int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            Request request;
            // A request that fails to read is closed without calling the handler and without being
            // recorded.
            if (socket >= 0 && readRequest(socket, request)) {
                Response response = m_handler(request);
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    // Recorded only after the handler returns, so requests() never shows one whose
                    // handler is still running.
                    m_requests.push_back(request);
                }
                if (!response.answer) {
                    silent.push_back(socket);
                } else {
                    if (held.empty()) firstHeld = std::chrono::steady_clock::now();
                    held.push_back({socket, response});
                    int count = static_cast<int>(held.size());
                    // Counts only connections waiting for an answer; silent ones are not included.
                    if (count > m_mostHeld) m_mostHeld = count;
                }
            } else if (socket >= 0) {
                close(socket);
            }
        }
        // With answerTogether 3, the first two connections wait and the third makes the batch due.
        // All three are then answered in the order they were accepted.
        bool due = static_cast<int>(held.size()) >= m_answerTogether ||
                   (!held.empty() && std::chrono::steady_clock::now() - firstHeld > kMaxHold);
        if (!due) continue;
        for (const Connection& connection : held) answer(connection);
        held.clear();
    }
    for (const Connection& connection : held) close(connection.socket);
    for (int socket : silent) close(socket);
}

bool TestHttpServer::readRequest(int socket, Request& request) {
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    auto deadline = std::chrono::steady_clock::now() + kMaxRead;
    char buffer[4096];
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        // The request is complete once the data holds the headers, the 4-byte blank line and
        // Content-Length body bytes. For example, headerEnd 50 with length 10 needs 64 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + bodyLength) break;
        pollfd connection = {socket, POLLIN, 0};
        if (poll(&connection, 1, kPollMs) <= 0) continue;
        ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<size_t>(got));
        // Headers are parsed once, on the read that first brings in the blank line; later reads
        // only add body bytes.
        if (headerEnd != std::string::npos ||
            (headerEnd = data.find("\r\n\r\n")) == std::string::npos)
            continue;
        size_t lineEnd = data.find("\r\n");
        std::string first = data.substr(0, lineEnd);
        size_t space = first.find(' ');
        request.method = first.substr(0, space);
        // A request line of "GET /a?b HTTP/1.1" gives method "GET" and path "/a?b".
        request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
        size_t at = lineEnd + 2;
        // Each line up to the blank one is split at its first colon. A line without a colon is
        // skipped, and a repeated name keeps its last value.
        while (at < headerEnd) {
            size_t end = data.find("\r\n", at);
            std::string line = data.substr(at, end - at);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t value = line.find_first_not_of(' ', colon + 1);
                request.headers[lowerCase(line.substr(0, colon))] =
                    value == std::string::npos ? "" : line.substr(value);
            }
            at = end + 2;
        }
        auto length = request.headers.find("content-length");
        if (length != request.headers.end())
            bodyLength = strtoul(length->second.c_str(), nullptr, 10);
    }
    // Stopping or timing out before the body is whole fails the read.
    if (headerEnd == std::string::npos || data.size() < headerEnd + 4 + bodyLength) return false;
    // Bytes beyond the declared body length are dropped.
    request.body = data.substr(headerEnd + 4, bodyLength);
    return true;
}

void TestHttpServer::answer(const Connection& connection) {
    const Response& response = connection.response;
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const std::string& line : response.headers) head += line + "\r\n";
    head += "\r\n";
    // Content-Length still gives the full size while only bodyBytes are sent. With a body of 100
    // and cutAfter 40, the client is promised 100 bytes and gets 40 before the close.
    size_t bodyBytes = response.cutAfter >= 0
                           ? std::min(response.body.size(), static_cast<size_t>(response.cutAfter))
                           : response.body.size();
    // Counted before the first byte goes out: a client can hold the whole answer, and its test
    // read the count, before the close below returns.
    m_answered++;
    // The body is skipped when the head could not be sent.
    if (sendAll(connection.socket, head.data(), head.size()))
        sendAll(connection.socket, response.body.data(), bodyBytes);
    // Shutting down the write side sends the end of the stream after the data, before the
    // descriptor is closed.
    shutdown(connection.socket, SHUT_WR);
    close(connection.socket);
}
