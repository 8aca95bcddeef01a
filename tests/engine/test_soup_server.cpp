// ctest-label: threads
// The test HTTP server itself: however soon after its start a test stops
// it, the stop returns and frees nothing the server thread still uses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/soup_server.h"

namespace {

// Sends one request on a connection of its own and leaves it open.
int sendRequest(int port, const std::string& target) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// Servers side by side share nothing of ours, only GLib's and libsoup's
// globals, whose locks ThreadSanitizer cannot see: under it, one at a time.
#if defined(__SANITIZE_THREAD__)
constexpr int kRunners = 1;
#else
constexpr int kRunners = 4;
#endif

enum class Before { Nothing, Answered, HeldAtGate };

struct StopCase {
    const char* name;
    Before before;
    int rounds;
};

class SoupServerStop : public ::testing::TestWithParam<StopCase> {};

// Several servers start and stop side by side, so that a stop often lands
// while the server thread is still on its way into its loop, or while it
// is leaving it.
TEST_P(SoupServerStop, ReturnsEveryTime) {
    const StopCase c = GetParam();
    auto cycle = [c] {
        for (int i = 0; i < c.rounds; ++i) {
            souptest::Server server;
            server.on("/ok", [](const souptest::Request&, souptest::Reply& a) { a.respond(200, "ok"); });
            server.on("/held", [](const souptest::Request&, souptest::Reply& a) {
                a.respondWhenReleased("never", 200, "late");
            });
            if (!server.start()) return ::testing::AssertionFailure() << "start failed in round " << i;
            int fd = -1;
            if (c.before != Before::Nothing) {
                fd = sendRequest(server.port(), c.before == Before::Answered ? "/ok" : "/held");
                if (fd < 0 || !server.waitForRequests(1, 10000)) {
                    if (fd >= 0) close(fd);
                    return ::testing::AssertionFailure() << "no request arrived in round " << i;
                }
            }
            server.stop();
            if (fd >= 0) close(fd);
        }
        return ::testing::AssertionSuccess();
    };
    std::vector<std::future<::testing::AssertionResult>> runs;
    for (int t = 0; t < kRunners; ++t) runs.push_back(std::async(std::launch::async, cycle));
    // A stop that never returns leaves its thread behind; the bound reports it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (auto& run : runs) {
        if (run.wait_until(until) != std::future_status::ready) {
            ADD_FAILURE() << "a stop did not return within 120 s";
            std::fflush(stdout);
            std::_Exit(1);
        }
        EXPECT_TRUE(run.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoupServerStop,
                         ::testing::Values(StopCase{"AtOnce", Before::Nothing, 300},
                                           StopCase{"AfterAnAnswer", Before::Answered, 50},
                                           StopCase{"WithARequestHeld", Before::HeldAtGate, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port already taken: the start fails with the listen's reason, and the
// stop that follows neither waits nor touches what the thread let go.
TEST(SoupServer, StartOnATakenPortSaysWhy) {
    souptest::Server first;
    ASSERT_TRUE(first.start());
    souptest::Server second;
    const ::testing::AssertionResult started = second.start(first.port());
    EXPECT_FALSE(started);
    const std::string why = started.message();
    EXPECT_NE(why.find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << why;
    EXPECT_NE(why.find("in use"), std::string::npos) << why;
    second.stop();
}

}  // namespace
