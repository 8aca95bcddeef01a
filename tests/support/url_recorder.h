// A URL connection delegate that writes down what it hears.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ns/NSURLConnection.h"

namespace testsupport {

// Records connection callbacks in arrival order: statuses, finishes and failures as events, and
// data appended to body. With cancelOnResponse, a response cancels the connection and resets
// owner, so the connection is destroyed inside its own callback.
struct UrlRecorder : KelpaPlatform::NSURLConnectionDelegate {
    using NSURLConnection = KelpaPlatform::NSURLConnection;

    std::vector<std::string> events;
    std::string body;
    bool cancelOnResponse = false;
    // Optional; when null, a cancel on response leaves the connection object alive.
    std::unique_ptr<NSURLConnection>* owner = nullptr;

    void connectionDidReceiveResponse(NSURLConnection* c, int status) override {
        events.push_back("response " + std::to_string(status));
        if (cancelOnResponse) {
            c->cancel();
            if (owner) owner->reset();  // dropped from inside its own call
        }
    }
    void connectionDidReceiveData(NSURLConnection*, const char* b, size_t n) override { body.append(b, n); }
    void connectionDidFinishLoading(NSURLConnection*) override { events.push_back("finish"); }
    void connectionDidFailWithError(NSURLConnection*, const std::string& text) override {
        events.push_back("fail " + text);
    }
    bool ended() const {
        // True only when the last event is "finish" or starts with "fail"; no events, or a
        // response as the last one, gives false.
        return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
    }
};

}  // namespace testsupport
