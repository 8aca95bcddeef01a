// ctest-label: threads
// URL connections open libsoup at their first use: a process that makes
// none never loads it, and the first one works through the opened library
// (this test links no libsoup of its own; its server is a plain socket).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ns/NSURLConnection.h"
#include "tests/support/loaded_objects.h"
#include "tests/support/main_loop.h"
#include "tests/support/url_recorder.h"

using namespace KelpaPlatform;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// An AddressSanitizer tree links the WebKit module, and WebKit needs libsoup.
constexpr bool kSoupLinked = true;
#else
constexpr bool kSoupLinked = false;
#endif

// Answers one connection after another on 127.0.0.1 with the given raw
// replies, on its own thread; each wait is bounded.
class RawServer {
public:
    explicit RawServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    // Waits for the last reply to go out.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // What each connection sent, head and body; read after join().
    std::vector<std::string> requests;

private:
    static bool waitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 10000) == 1;
    }
    // The head and as many body bytes as its Content-Length says.
    static std::string readRequest(int fd) {
        std::string got;
        char buf[4096];
        for (;;) {
            size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t at = got.find("Content-Length: ");
                size_t body = at == std::string::npos ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10);
                if (got.size() >= head + 4 + body) return got;
            }
            if (!waitReadable(fd)) return got;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, size_t(n));
        }
    }
    void serve() {
        for (const std::string& reply : replies_) {
            if (!waitReadable(fd_)) return;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            requests.push_back(readRequest(c));
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(c);
        }
    }

    std::vector<std::string> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

using Recorder = testsupport::UrlRecorder;

TEST(URLConnectionLibrary, IsOpenedByTheFirstConnectionAndServesIt) {
    if (!kSoupLinked) {
        EXPECT_EQ(testsupport::loadedObjects("libsoup"), 0);
    }

    struct Row {
        const char* what;
        std::string reply;
        std::vector<std::string> events;
        std::string body;
    };
    const Row rows[] = {
        {"a whole answer",
         "HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
         {"response 201", "finish"},
         "hello"},
        // The head is read through the opened library too.
        {"an answer cut short",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789",
         {"response 200", "fail The network connection was lost."},
         "0123456789"},
    };
    std::vector<std::string> replies;
    for (const Row& row : rows) replies.push_back(row.reply);
    RawServer server(replies);
    ASSERT_NE(server.port(), 0);

    for (const Row& row : rows) {
        NSURLRequest request("http://127.0.0.1:" + std::to_string(server.port()) + "/path");
        request.httpMethod = "POST";
        request.httpBody = "a=1";
        request.setValueForHTTPHeaderField("text/plain", "Content-Type");
        Recorder recorder;
        NSURLConnection connection(request, &recorder);
        connection.start();
        ASSERT_TRUE(testloop::pumpUntil([&] { return recorder.ended(); }, 20000)) << row.what;
        EXPECT_EQ(recorder.events, row.events) << row.what;
        EXPECT_EQ(recorder.body, row.body) << row.what;
    }
    server.join();
    ASSERT_EQ(server.requests.size(), 2u);
    for (const std::string& sent : server.requests) {
        EXPECT_EQ(sent.rfind("POST /path HTTP/1.1\r\n", 0), 0u) << sent;
        EXPECT_NE(sent.find("Content-Type: text/plain\r\n"), std::string::npos) << sent;
        EXPECT_EQ(sent.substr(sent.size() - 3), "a=1") << sent;
    }
    EXPECT_GE(testsupport::loadedObjects("libsoup"), 1);
}

}  // namespace
