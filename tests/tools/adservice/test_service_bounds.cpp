// The ad service program stays small and listening whatever its clients
// send or leave behind: a huge body is refused, the request log does not
// grow without end, a stalled request lets its connection go when its
// client does, connections that never finish a request are closed, and
// running out of descriptors does not stop it taking connections in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// adkasa-service as its own process; its port once it listens.
class ServiceProcess {
public:
    // With `keepErrors`, what it says on stderr is kept for saidOnStderr
    // (only for a test that reads it: an unread pipe would fill).
    explicit ServiceProcess(std::vector<std::string> extra = {}, bool keepErrors = false) {
        int out[2], err[2] = {-1, -1};
        if (pipe(out) != 0) return;
        if (keepErrors && pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> args{KELPA_BINARY_DIR "/tools/adservice/adkasa-service", "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env;
        std::string asan = "ASAN_OPTIONS=";
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind(asan, 0) == 0) asan = v + ":";
            else env.push_back(v);
        }
        // Freed memory held back by a sanitizer would read as growth.
        env.push_back(asan + "quarantine_size_mb=1");
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (keepErrors) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (keepErrors) {
            close(err[1]);
            errors_ = err[0];
        }
        std::string line;
        auto until = Clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && line.find('\n') == std::string::npos && Clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[64];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    }
    ~ServiceProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) close(errors_);
    }
    // True once `text` is among what it said on stderr, waiting at most
    // `ms` for it.
    bool saidOnStderr(const std::string& text, int ms = 30000) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (errorText_.find(text) == std::string::npos && errors_ >= 0) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0) break;
            pollfd p{errors_, POLLIN, 0};
            if (poll(&p, 1, std::min(left, 200)) <= 0) continue;
            char buf[512];
            ssize_t n = read(errors_, buf, sizeof buf);
            if (n <= 0) break;
            errorText_.append(buf, static_cast<size_t>(n));
        }
        return errorText_.find(text) != std::string::npos;
    }
    // Sets its descriptor limit from outside, as it runs.
    bool limitFiles(rlim_t n) const {
        rlimit limit{n, n};
        rlimit old{};
        if (prlimit(pid_, RLIMIT_NOFILE, nullptr, &old) != 0) return false;
        limit.rlim_max = std::max(n, old.rlim_max);
        return prlimit(pid_, RLIMIT_NOFILE, &limit, nullptr) == 0;
    }
    // Its open connections: its sockets but the listener.
    int connections() const {
        std::string dir = "/proc/" + std::to_string(pid_) + "/fd/";
        DIR* d = opendir(dir.c_str());
        if (!d) return -1;
        int n = 0;
        char target[64];
        while (dirent* e = readdir(d)) {
            ssize_t len = readlink((dir + e->d_name).c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, static_cast<size_t>(len)).rfind("socket:", 0) == 0) ++n;
        }
        closedir(d);
        return n - 1;
    }
    // The descriptor number its next open would take.
    int lowestFreeFd() const {
        std::set<int> used;
        DIR* d = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
        if (!d) return -1;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') used.insert(std::atoi(e->d_name));
        }
        closedir(d);
        int n = 0;
        while (used.count(n)) ++n;
        return n;
    }
    int port() const { return port_; }
    // Asks it to end; its exit status, or -1 when it did not end in time.
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 2000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    long rssKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        long value = 0;
        while (in >> key) {
            if (key == "VmRSS:") {
                in >> value;
                return value;
            }
            in.ignore(1 << 12, '\n');
        }
        return -1;
    }
    int fds() const {
        DIR* d = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
        if (!d) return -1;
        int n = 0;
        while (readdir(d)) ++n;
        closedir(d);
        return n - 2;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int errors_ = -1;
    std::string errorText_;
};

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `head` then `bodyBytes` bytes of body (as chunks when `chunked`),
// stopping early when the answer comes; returns what was answered, read
// until the answer is whole, the service hangs up or 20 s have passed.
std::string talk(int fd, const std::string& head, size_t bodyBytes = 0, bool chunked = false) {
    std::string out = head;
    const std::string block(64 * 1024, 'x');
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx\r\n", block.size());
    size_t sentBody = 0, at = 0;
    std::string answer;
    auto until = Clock::now() + std::chrono::seconds(20);
    bool sending = true;
    auto whole = [&] {
        size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t cl = answer.find("Content-Length: ");
        size_t length = cl == std::string::npos || cl > end ? 0 : std::strtoul(answer.c_str() + cl + 16, nullptr, 10);
        return answer.size() >= end + 4 + length;
    };
    while (Clock::now() < until && !whole()) {
        if (sending && at == out.size()) {
            out.clear();
            at = 0;
            if (sentBody < bodyBytes) {
                size_t n = std::min(block.size(), bodyBytes - sentBody);
                if (chunked && n == block.size()) out = hex + block + "\r\n";
                else if (chunked) out = (std::snprintf(hex, sizeof hex, "%zx\r\n", n), hex) + block.substr(0, n) + "\r\n";
                else out = block.substr(0, n);
                sentBody += n;
                if (chunked && sentBody == bodyBytes) out += "0\r\n\r\n";
            } else {
                sending = false;
            }
        }
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 200) <= 0) continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
            sending = false;  // answered: the rest of the body is not wanted
            continue;
        }
        ssize_t n = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n < 0) sending = false;
        else at += static_cast<size_t>(n);
    }
    return answer;
}

int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string get(int port, const std::string& target) {
    int fd = connectTo(port);
    std::string a = talk(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    close(fd);
    return a;
}

// One request on a connection of its own, as the service closes each after
// its answer.
std::string post(int port, const std::string& request) {
    int fd = connectTo(port);
    std::string a = fd >= 0 ? talk(fd, request) : "";
    if (fd >= 0) close(fd);
    return a;
}

nlohmann::json stats(int port) {
    std::string a = get(port, "/stats");
    size_t end = a.find("\r\n\r\n");
    return nlohmann::json::parse(end == std::string::npos ? "" : a.substr(end + 4), nullptr, false);
}

const char* const kImpression = "/adkasa/api/rec-impression?app_id=a&user_ad_id=u&device_id=d&locale=ja";

}  // namespace

TEST(AdServiceBounds, RefusesBodiesLargerThanAnyRouteNeeds) {
    ServiceProcess service;
    ASSERT_GT(service.port(), 0);
    const long before = service.rssKb();
    struct Case {
        const char* what;
        bool chunked;
        size_t bytes;
        int status;
    } cases[] = {
        {"300 MB announced", false, 300u << 20, 413},
        {"300 MB in chunks", true, 300u << 20, 413},
        {"a report's few bytes", false, 200, 200},
        {"a few chunks", true, 200, 200},
    };
    for (const auto& c : cases) {
        int fd = connectTo(service.port());
        ASSERT_GE(fd, 0);
        std::string head = std::string("POST ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           (c.chunked ? "Transfer-Encoding: chunked\r\n"
                                      : "Content-Length: " + std::to_string(c.bytes) + "\r\n") +
                           "Content-Type: text/plain\r\n\r\n";
        std::string answer = talk(fd, head, c.bytes, c.chunked);
        close(fd);
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
        EXPECT_LT(service.rssKb() - before, 64 * 1024) << c.what;
    }
    // Only the answered reports count.
    auto s = stats(service.port());
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["impressions"]["u"], 2);
    EXPECT_EQ(s["requests"]["impression"], 2);
}

TEST(AdServiceBounds, KeepsTheLogBoundedAndTheCountsWhole) {
    ServiceProcess service;
    ASSERT_GT(service.port(), 0);
    const std::string body(12 * 1024, 'b');
    const std::string head = std::string("POST ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    auto send = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(statusOf(post(service.port(), head)), 200) << i;
    };
    // The first reports fill the log; many more must not grow it.
    send(1500);
    const long filled = service.rssKb();
    send(4000);
    EXPECT_LT(service.rssKb() - filled, 16 * 1024);
    auto s = stats(service.port());
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["impressions"]["u"], 5500);
    EXPECT_EQ(s["requests"]["impression"], 5500);
}

TEST(AdServiceBounds, StalledRequestsLetTheirConnectionsGoWithTheirClients) {
    ServiceProcess service({"--fault", "impression=stall"});
    ASSERT_GT(service.port(), 0);
    const int before = service.fds();
    const int clients = 300;
    auto waitFds = [&](auto done) {
        auto until = Clock::now() + std::chrono::seconds(30);
        while (!done(service.fds()) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return service.fds();
    };
    // One at a time, each taken in and stalled before the next comes (a
    // burst would only overflow the listen queue).
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        int fd = connectTo(service.port());
        ASSERT_GE(fd, 0);
        std::string req = std::string("GET ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
        fds.push_back(fd);
        ASSERT_GE(waitFds([&](int n) { return n >= before + i + 1; }), before + i + 1) << i;
    }
    auto stalled = [&] {
        auto s = stats(service.port());
        return s.is_object() ? s["requests"].value("impression", 0) : -1;
    };
    auto until = Clock::now() + std::chrono::seconds(30);
    while (stalled() != clients && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(stalled(), clients);
    for (int fd : fds) close(fd);
    EXPECT_LE(waitFds([&](int n) { return n <= before + 2; }), before + 2);
    // It still answers, and counts every stalled request.
    EXPECT_EQ(stalled(), clients);

    // A client that sent a next request while the first was stalled (its
    // bytes wait unread), then left.
    int fd = connectTo(service.port());
    ASSERT_GE(fd, 0);
    const std::string one = std::string("GET ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, one.data(), one.size(), MSG_NOSIGNAL), static_cast<ssize_t>(one.size()));
    until = Clock::now() + std::chrono::seconds(30);
    while (stalled() != clients + 1 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(stalled(), clients + 1);
    ASSERT_EQ(::send(fd, one.data(), one.size(), MSG_NOSIGNAL), static_cast<ssize_t>(one.size()));
    close(fd);
    EXPECT_LE(waitFds([&](int n) { return n <= before + 2; }), before + 2);

    // Those still stalled when it ends are let go with it.
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectTo(service.port()));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(::send(held.back(), one.data(), one.size(), MSG_NOSIGNAL), static_cast<ssize_t>(one.size()));
    }
    until = Clock::now() + std::chrono::seconds(30);
    while (stalled() != clients + 4 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stalled(), clients + 4);
    EXPECT_EQ(service.stop(), 0);
    for (int h : held) close(h);
}

// The newest requests are kept whole, as the tests read them; what older
// large ones keep is cut short, so no client pins the log's 1000 bodies.
TEST(AdServiceBounds, KeepsTheLogWithinAFewMegabytesWhateverTheBodies) {
    ServiceProcess service;
    ASSERT_GT(service.port(), 0);
    const long before = service.rssKb();
    const std::string body(60 * 1024, 'b');
    const std::string head = std::string("POST ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(statusOf(post(service.port(), head)), 200) << i;
    // 1000 bodies of 60 KiB would be 60 MB.
    EXPECT_LT(service.rssKb() - before, 24 * 1024);
    auto s = stats(service.port());
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["requests"]["impression"], 1500);
}

// Whether a connection is still open: false once the service has closed it
// (its end read, or reset), waiting at most 30 s for that.
bool closedByService(int fd) {
    auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;  // answered bytes are read past
    }
    return false;
}

// A connection whose request does not come whole in time is closed, one
// with an answer as soon as it is answered (a client that left a kept
// connection between two requests used to hold its descriptor for good),
// and the service answers on.
TEST(AdServiceBounds, ClosesConnectionsThatSendNoWholeRequestInTime) {
    ServiceProcess service({"--request-timeout", "0.3"});
    ASSERT_GT(service.port(), 0);
    const struct Case {
        const char* what;
        std::string sent;
    } cases[] = {
        {"nothing", ""},
        {"half a request line", "GET /sta"},
        {"headers without their end", "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        {"half the body", std::string("POST ") + kImpression + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8\r\n\r\nhalf"},
        {"an answered request", "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
    };
    std::vector<int> fds;
    for (const auto& c : cases) {
        int fd = connectTo(service.port());
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
        fds.push_back(fd);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_TRUE(closedByService(fds[i])) << cases[i].what;
        close(fds[i]);
    }
    EXPECT_EQ(statusOf(get(service.port(), "/stats")), 200);
    auto until = Clock::now() + std::chrono::seconds(30);
    while (service.connections() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(service.connections(), 0);
}

// More clients than it has descriptors, each holding half a request line:
// it takes in what it can hold, turns the rest away at once, and once they
// have gone it answers again (it used to stop listening for good).
TEST(AdServiceBounds, AFloodOfHalfRequestsDoesNotStopItListening) {
    ServiceProcess service;
    ASSERT_GT(service.port(), 0);
    const rlim_t limit = 64;
    ASSERT_TRUE(service.limitFiles(limit));
    const int clients = 80;
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        int fd = connectTo(service.port());
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(::send(fd, "GET /stats HT", 13, MSG_NOSIGNAL), 13);
        fds.push_back(fd);
    }
    // Every client is either held or told 503 and let go.
    std::vector<bool> refused(fds.size(), false);
    int turnedAway = 0;
    auto until = Clock::now() + std::chrono::seconds(30);
    while (turnedAway + service.connections() < clients && Clock::now() < until) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (refused[i]) continue;
            pollfd p{fds[i], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) continue;
            char buf[256];
            ssize_t n = recv(fds[i], buf, sizeof buf, 0);
            if (n > 0) {
                EXPECT_EQ(statusOf(std::string(buf, static_cast<size_t>(n))), 503);
            }
            refused[i] = true;
            ++turnedAway;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(turnedAway + service.connections(), clients);
    EXPECT_GT(turnedAway, 0);
    EXPECT_LT(service.fds(), static_cast<int>(limit));
    // While they hold on, a newcomer is told so at once.
    EXPECT_EQ(statusOf(get(service.port(), "/stats")), 503);
    for (int fd : fds) close(fd);
    until = Clock::now() + std::chrono::seconds(30);
    while (service.connections() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(service.connections(), 0);
    EXPECT_EQ(statusOf(get(service.port(), "/stats")), 200);
}

// Out of descriptors, it waits with the listener kept, and takes the waiting
// client in once descriptors are free again.
TEST(AdServiceBounds, TakesConnectionsInAgainWhenDescriptorsAreFree) {
    ServiceProcess service({}, true);
    ASSERT_GT(service.port(), 0);
    // Once it answers, its loop is set up and opens nothing more of itself.
    ASSERT_EQ(statusOf(get(service.port(), "/stats")), 200);
    // Its limit is set to the descriptor its next open would take, and a
    // client asks for /stats. A descriptor it was letting go as the limit
    // was read may still come free and take that client in: then it is
    // answered, and the limit is set again.
    const std::string req = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    int fd = -1;
    bool out = false;
    auto until = Clock::now() + std::chrono::seconds(60);
    while (!out && Clock::now() < until) {
        if (fd >= 0) close(fd);
        const int next = service.lowestFreeFd();
        ASSERT_GT(next, 0);
        ASSERT_TRUE(service.limitFiles(static_cast<rlim_t>(next)));
        fd = connectTo(service.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
        for (pollfd p{fd, POLLIN, 0}; !out && Clock::now() < until && poll(&p, 1, 0) == 0;) {
            out = service.saidOnStderr("out of descriptors", 100);
        }
    }
    ASSERT_TRUE(out);
    ASSERT_TRUE(service.limitFiles(1024));
    EXPECT_EQ(statusOf(talk(fd, "")), 200);
    close(fd);
    EXPECT_TRUE(service.saidOnStderr("taking connections in again"));
}
