// The platform's Foundation stand-ins: URL connections against a libsoup
// server on 127.0.0.1, timers on a driven clock, user defaults on disk,
// the user's folders, digests and escaping.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ns/NSDeviceFacts.h"
#include "platform/ns/NSPathUtilities.h"
#include "platform/ns/NSTimer.h"
#include "platform/ns/NSURLConnection.h"
#include "platform/ns/NSUserDefaults.h"
#include "tests/support/env_setting.h"
#include "tests/support/main_loop.h"
#include "tests/support/soup_server.h"
#include "tests/support/url_recorder.h"

using namespace KelpaPlatform;
using testloop::ManualClock;
using testloop::pumpUntil;

namespace {

// The test server on the main context with a few fixed answers, and what
// the last request brought.
class Server {
public:
    // Every path's handler is registered before startHere, so the server answers the four paths
    // from its first request. A failed start is only an expectation failure here, so a test goes
    // on and then fails on its own waits.
    Server() {
        using souptest::Reply;
        answer("/ok", [](Reply& a) { a.respond(200, "hello", {{"Content-Type", "text/plain"}}); });
        // Nothing in this file releases the name "never", so this reply is held open. The
        // connection gets no response and no end until its timeout fires or it is cancelled.
        answer("/stall", [](Reply& a) { a.respondWhenReleased("never", 200, ""); });
        // Promises 1000 bytes, sends 10 and hangs up.
        answer("/broken", [](Reply& a) { a.respondPart(200, 1000, "0123456789", true); });
        // A 404 with an empty body is still a complete reply. The first test expects it to arrive
        // as a response followed by a finish, not as a failure.
        answer("/missing", [](Reply& a) { a.respond(404, ""); });
        EXPECT_TRUE(server_.startHere());
    }
    std::string url(const std::string& path) const { return server_.url(path); }

    // Each request overwrites these fields, so they describe only the latest request. Read them
    // only after that request has ended.
    std::string lastMethod, lastBody, lastContentType, lastUserAgent;
    // Counts requests to every path across the server's life, not per test case.
    int requests = 0;

private:
    // The wrapper records the request before the path's own reply runs. So the fields are set even
    // for a reply that never completes, like /stall.
    void answer(const std::string& path, std::function<void(souptest::Reply&)> fn) {
        server_.on(path, [this, fn](const souptest::Request& r, souptest::Reply& a) {
            requests++;
            lastMethod = r.method;
            lastBody = r.body;
            lastContentType = r.header("content-type");
            lastUserAgent = r.header("user-agent");
            fn(a);
        });
    }

    souptest::Server server_;
};

using Recorder = testsupport::UrlRecorder;

}  // namespace

TEST(NSURLConnection, DeliversStatusBodyAndEndOnceEach) {
    Server server;
    struct Case {
        const char* path;
        std::vector<std::string> events;
        const char* body;
    } cases[] = {
        {"/ok", {"response 200", "finish"}, "hello"},
        {"/missing", {"response 404", "finish"}, ""},
    };
    // Each case gets a fresh recorder and connection. The server stays the same, so lastMethod is
    // checked per case, before the next request overwrites it.
    for (const auto& c : cases) {
        Recorder r;
        NSURLRequest req;
        req.url = server.url(c.path);
        req.timeoutInterval = 5;
        NSURLConnection conn(req, &r);
        conn.start();
        // pumpUntil runs the main context until the recorder has seen a finish or a failure.
        ASSERT_TRUE(pumpUntil([&] { return r.ended(); })) << c.path;
        EXPECT_EQ(r.events, c.events) << c.path;
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(server.lastMethod, "GET");
    }
}

TEST(NSURLConnection, SendsMethodHeadersAndBody) {
    Server server;
    Recorder r;
    NSURLRequest req;
    req.url = server.url("/ok");
    req.httpMethod = "POST";
    req.httpBody = "{\"a\":1}";
    req.setValueForHTTPHeaderField("application/json", "Content-Type");
    req.setValueForHTTPHeaderField("agent/1", "User-Agent");
    NSURLConnection conn(req, &r);
    conn.start();
    ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
    EXPECT_EQ(server.lastMethod, "POST");
    EXPECT_EQ(server.lastBody, "{\"a\":1}");
    EXPECT_EQ(server.lastContentType, "application/json");
    EXPECT_EQ(server.lastUserAgent, "agent/1");
}

TEST(NSURLConnection, FailuresEndTheTransfer) {
    Server server;
    auto clock = std::make_shared<ManualClock>();
    {  // A body broken off mid-transfer is a failure, not a finish.
        Recorder r;
        // All four blocks share one driven clock, so the timeout below depends only on advance()
        // and never on real time.
        NSURLConnection conn(NSURLRequest(server.url("/broken")), &r, clock);
        conn.start();
        ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
        ASSERT_EQ(r.events.size(), 2u);
        EXPECT_EQ(r.events[0], "response 200");
        // Only the prefix is checked, since the failure text after "fail" comes from the
        // transport.
        EXPECT_EQ(r.events[1].rfind("fail", 0), 0u);
    }
    {  // A stalled server times out on the clock, whatever the real time.
        Recorder r;
        NSURLRequest req(server.url("/stall"));
        req.timeoutInterval = 10;
        NSURLConnection conn(req, &r, clock);
        conn.start();
        // The /broken block already made one request, so a count of 2 means the /stall request has
        // reached the server. Only then is the clock advanced.
        ASSERT_TRUE(pumpUntil([&] { return server.requests >= 2; }));
        // The clock moves 9.9 and then 0.2, 10.1 in all, past the 10 s timeoutInterval. At 9.9
        // nothing may have been reported yet.
        clock->advance(9.9);
        EXPECT_TRUE(r.events.empty());
        clock->advance(0.2);
        EXPECT_EQ(r.events, std::vector<std::string>{"fail The request timed out."});
    }
    {  // Nobody listens on a closed port.
        Recorder r;
        // Nothing is expected to listen on port 1 of the loopback, so the connect fails. It
        // produces a single failure and never a response.
        NSURLConnection conn(NSURLRequest("http://127.0.0.1:1/x"), &r, clock);
        conn.start();
        ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
        EXPECT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].rfind("fail", 0), 0u);
    }
    {  // Not a URL at all.
        Recorder r;
        // A string that is not a URL fails with this exact message and no response.
        NSURLConnection conn(NSURLRequest("::not a url"), &r, clock);
        conn.start();
        ASSERT_TRUE(pumpUntil([&] { return r.ended(); }));
        EXPECT_EQ(r.events, std::vector<std::string>{"fail unsupported URL"});
    }
}

TEST(NSURLConnection, CancelledConnectionStaysSilent) {
    Server server;
    Recorder r;
    // With cancelOnResponse set, the recorder acts on the first response through owner. The later
    // check expects the unique_ptr to be null, so that action drops the connection.
    r.cancelOnResponse = true;
    auto conn = std::make_unique<NSURLConnection>(NSURLRequest(server.url("/ok")), &r);
    r.owner = &conn;
    conn->start();
    ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }));
    // Gives any stray body or finish callback 100 ms to show up. None may arrive after the cancel.
    testloop::pumpFor(100);
    EXPECT_EQ(r.events, std::vector<std::string>{"response 200"});
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(conn, nullptr);

    Recorder r2;
    NSURLConnection stalled(NSURLRequest(server.url("/stall")), &r2);
    stalled.start();
    testloop::pumpFor(50);
    // This cancel comes before any response arrives, and nothing at all may be reported
    // afterwards.
    stalled.cancel();
    testloop::pumpFor(50);
    EXPECT_TRUE(r2.events.empty());
}

TEST(NSTimer, FiresOnceUnlessInvalidated) {
    auto clock = std::make_shared<ManualClock>();
    int fired = 0;
    auto t1 = NSTimer::scheduledTimer(clock, 0.25, [&](NSTimer* t) {
        ++fired;
        // The timer is already invalid inside its own callback, which makes it one-shot.
        EXPECT_FALSE(t->isValid());
    });
    // If t2 ever fired, it would add 100 to the count, so its invalidation shows up in every check
    // below.
    auto t2 = NSTimer::scheduledTimer(clock, 0.25, [&](NSTimer*) { fired += 100; });
    EXPECT_DOUBLE_EQ(t1->fireDate(), clock->now() + 0.25);
    t2->invalidate();
    // The 0.2 s advance is still short of the 0.25 s fire date. The next advance, to 1.2 s, fires
    // t1 once, and a further advance must not fire it again.
    clock->advance(0.2);
    EXPECT_EQ(fired, 0);
    clock->advance(1);
    EXPECT_EQ(fired, 1);
    clock->advance(1);
    EXPECT_EQ(fired, 1);
    // Dropping the last reference cancels it as well.
    NSTimer::scheduledTimer(clock, 1, [&](NSTimer*) { fired += 10; });
    clock->advance(2);
    EXPECT_EQ(fired, 1);
}

TEST(NSTimer, SystemClockRunsOnTheMainContext) {
    int fired = 0;
    auto t = NSTimer::scheduledTimer(Clock::system(), 0.01, [&](NSTimer*) { ++fired; });
    // Even a 0.01 s timer on the system clock never fires within scheduledTimer itself. It fires
    // only when the main context is pumped.
    EXPECT_EQ(fired, 0);  // never on the spot
    ASSERT_TRUE(pumpUntil([&] { return fired == 1; }, 2000));
}

TEST(NSUserDefaults, KeepsValuesAcrossInstancesAndOddKeys) {
    // The folder name carries the process id so parallel runs keep apart. It is removed first in
    // case an earlier run left it behind.
    auto dir = std::filesystem::temp_directory_path() / ("ns-defaults-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The "sub" folder does not exist yet, and synchronize must still succeed in writing the file.
    std::string path = (dir / "sub" / "defaults.ini").string();
    {
        NSUserDefaults d(path);
        EXPECT_FALSE(d.stringForKey("AdkasaSDK_Device_Id"));
        // The value holds '=', a newline and brackets, and the other keys hold '/', a space and
        // brackets. All of them must come back unchanged from a new instance.
        d.setString("AdkasaSDK_Device_Id", "dev=1\n[x]");
        d.setDate("AdkasaSDK_Next_Update_Date_a/b c", 1234.5);
        d.setInteger("AdkasaDispNum[1]", 7);
        ASSERT_TRUE(d.synchronize());
    }
    {
        NSUserDefaults d(path);
        EXPECT_EQ(d.stringForKey("AdkasaSDK_Device_Id"), "dev=1\n[x]");
        EXPECT_EQ(d.dateForKey("AdkasaSDK_Next_Update_Date_a/b c"), 1234.5);
        EXPECT_EQ(d.integerForKey("AdkasaDispNum[1]"), 7);
        // A key written as a string reads back as no date.
        EXPECT_FALSE(d.dateForKey("AdkasaSDK_Device_Id"));
        d.removeObjectForKey("AdkasaDispNum[1]");
        EXPECT_FALSE(d.integerForKey("AdkasaDispNum[1]"));
    }
    {  // A broken file starts empty rather than failing.
        // Garbage is written over the saved file, and a new store on it must still read, write and
        // save.
        std::ofstream(path) << "\x01\x02 not a key file [";
        NSUserDefaults d(path);
        EXPECT_FALSE(d.stringForKey("AdkasaSDK_Device_Id"));
        d.setString("k", "v");
        EXPECT_TRUE(d.synchronize());
        EXPECT_EQ(NSUserDefaults(path).stringForKey("k"), "v");
    }
    std::filesystem::remove_all(dir);
}

// A relative XDG folder is invalid by the base directory rules and ignored
// like an unset one, the config folder (where the user defaults live) and
// the data folder alike.
TEST(UserFolders, ARelativeXdgFolderIsIgnoredLikeAnUnsetOne) {
    const struct {
        // Each path is null for unset, "" for empty, or a relative or absolute path. An empty
        // want-folder means no folder at all, as when HOME itself is relative.
        const char *home, *config, *data;  // null: unset
        const char *wantConfig, *wantData;
    } cases[] = {
        {"/h", "/c", "/d", "/c", "/d"},
        {"/h", "rel/c", "rel/d", "/h/.config", "/h/.local/share"},
        {"/h", "./c", "", "/h/.config", "/h/.local/share"},
        {"/h", nullptr, nullptr, "/h/.config", "/h/.local/share"},
        {"h", "c", "/d", "", "/d"},
        {nullptr, "/c", "d", "/c", ""},
    };
    // The expected defaults path uses the program name, or "mekko" when none is set.
    const char* name = g_get_prgname();
    const std::string program = name && *name ? name : "mekko";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config ? c.config : "(unset)") + " " + (c.data ? c.data : "(unset)"));
        testsupport::EnvSetting home("HOME", c.home), config("XDG_CONFIG_HOME", c.config), data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(userConfigFolder(), c.wantConfig);
        EXPECT_EQ(userDataFolder(), c.wantData);
        // Without a config folder the store has no file.
        NSUserDefaults::setStandardUserDefaults(nullptr);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->path(),
                  *c.wantConfig ? std::string(c.wantConfig) + "/" + program + "/defaults.ini" : "");
    }
    // Cleared again so later tests do not get a store built from this test's environment.
    NSUserDefaults::setStandardUserDefaults(nullptr);
}

TEST(DeviceFacts, DigestsEscapingAndLocale) {
    // These are the standard MD5 digest of the empty string and SHA-1 digest of "abc".
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Only letters, digits and -._~ pass through unchanged. Every other byte, including each byte
    // of the UTF-8 é, becomes %XX with uppercase hex.
    EXPECT_EQ(percentEscape("aZ09-._~!*'();:@&=+$,/?%#[] \xC3\xA9"),
              "aZ09-._~%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%C3%A9");
    // The string is built with an explicit length, so the embedded NUL is escaped as %00 instead
    // of ending the input.
    EXPECT_EQ(percentEscape(std::string("a\0&b", 4)), "a%00%26b");
    DeviceFacts facts;
    std::string id = facts.currentLocaleIdentifier();
    // The locale identifier must not carry a codeset suffix after a dot.
    EXPECT_EQ(id.find('.'), std::string::npos) << id;
    EXPECT_FALSE(facts.preferredLanguages().empty());
    EXPECT_FALSE(facts.advertisingIdentifier());
    // Without a display there are no web views and no user agent; this
    // must not abort.
    EXPECT_EQ(facts.webUserAgent(), "");
}
