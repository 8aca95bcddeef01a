/*
 * Runs HTTP requests through libsoup 3, which is loaded at run time on first use, and reports a
 * transfer's status, body chunks, end or failure to a delegate from the GLib main loop. start
 * makes a shared Transfer, and begin builds the message and session, schedules a time-out on the
 * injected Clock and sends asynchronously. onSent hands the body stream to the readNext/onRead
 * loop, which reads until an empty read. Each pending libsoup callback holds its own heap
 * shared_ptr to the Transfer, so the Transfer can outlive its connection. end() clears owner,
 * delegate and selfKeep, after which late callbacks only release what they were given.
 */
#include "platform/ns/NSURLConnection.h"

#include <libsoup/soup.h>

#include <cmath>
#include <cstdio>

#include "platform/LateLibrary.h"

namespace KelpaPlatform {

namespace {

// libsoup is opened with the first connection: linked, it and the
// libraries it brings (Kerberos, SQLite, HTTP/2, IDN, ...) were mapped and
// relocated at every start, before the ad client's first request.
struct Soup {
    // Each member has the exact type of the libsoup function it is bound to, so calls through the
    // table are checked against the header's prototypes although the symbols are looked up by
    // name.
    decltype(&soup_session_new) sessionNew;
    decltype(&soup_session_set_proxy_resolver) sessionSetProxyResolver;
    decltype(&soup_session_send_async) sessionSendAsync;
    decltype(&soup_session_send_finish) sessionSendFinish;
    decltype(&soup_message_new) messageNew;
    decltype(&soup_message_get_uri) messageGetUri;
    decltype(&soup_message_get_status) messageGetStatus;
    decltype(&soup_message_get_request_headers) messageGetRequestHeaders;
    decltype(&soup_message_get_response_headers) messageGetResponseHeaders;
    decltype(&soup_message_set_request_body_from_bytes) messageSetRequestBodyFromBytes;
    decltype(&soup_message_headers_replace) headersReplace;
    decltype(&soup_message_headers_get_one) headersGetOne;
    decltype(&soup_message_headers_get_content_length) headersGetContentLength;
    decltype(&soup_message_headers_get_encoding) headersGetEncoding;
};

// Returns null unless the library opens and all fourteen functions bind; only soupLibrary calls
// it, so this runs at most once.
const Soup* openSoup() {
    void* library = openLateLibrary("libsoup-3.0.so.0", "URL connections", "requests fail");
    if (!library) return nullptr;
    // Function-static, so the returned pointer stays valid for the whole run.
    static Soup s;
    if (!bindFunction(library, "soup_session_new", &s.sessionNew) ||
        !bindFunction(library, "soup_session_set_proxy_resolver", &s.sessionSetProxyResolver) ||
        !bindFunction(library, "soup_session_send_async", &s.sessionSendAsync) ||
        !bindFunction(library, "soup_session_send_finish", &s.sessionSendFinish) ||
        !bindFunction(library, "soup_message_new", &s.messageNew) ||
        !bindFunction(library, "soup_message_get_uri", &s.messageGetUri) ||
        !bindFunction(library, "soup_message_get_status", &s.messageGetStatus) ||
        !bindFunction(library, "soup_message_get_request_headers", &s.messageGetRequestHeaders) ||
        !bindFunction(library, "soup_message_get_response_headers", &s.messageGetResponseHeaders) ||
        !bindFunction(library, "soup_message_set_request_body_from_bytes", &s.messageSetRequestBodyFromBytes) ||
        !bindFunction(library, "soup_message_headers_replace", &s.headersReplace) ||
        !bindFunction(library, "soup_message_headers_get_one", &s.headersGetOne) ||
        !bindFunction(library, "soup_message_headers_get_content_length", &s.headersGetContentLength) ||
        !bindFunction(library, "soup_message_headers_get_encoding", &s.headersGetEncoding)) {
        // A partly bound table is never handed out: callers see null, just as when the library is
        // missing.
        std::fprintf(stderr, "URL connections: libsoup lacks a function; requests fail\n");
        return nullptr;
    }
    return &s;
}

// Null when libsoup cannot be had. Opened once, and never closed: the
// types it registers with GLib stay.
const Soup* soupLibrary() {
    // The static's initialisation runs once even across threads, and a null result is kept too, so
    // a missing libsoup is not looked for again by later connections.
    static const Soup* opened = openSoup();
    return opened;
}

}  // namespace

// Matches names case-insensitively and replaces only the first match, keeping that entry's
// spelling and place. With "Content-Type" already present, a call with field "content-type"
// changes its value and leaves the name "Content-Type"; an unknown field is appended.
void NSURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    for (auto& h : headers) {
        if (g_ascii_strcasecmp(h.first.c_str(), field.c_str()) == 0) {
            h.second = value;
            return;
        }
    }
    headers.emplace_back(field, value);
}

// The state of one transfer, shared with the libsoup callbacks in flight so
// that the connection object may go away before they return.
struct NSURLConnection::Transfer {
    NSURLConnection* owner = nullptr;  // null once cancelled or done
    NSURLConnectionDelegate* delegate = nullptr;
    std::shared_ptr<Clock> clock;
    // Zero means no timer is pending; end() and the timer's own callback reset it.
    Clock::TimerId timeout = 0;
    const Soup* soup = nullptr;  // set once libsoup is at hand
    SoupSession* session = nullptr;
    SoupMessage* message = nullptr;
    // Null until onSent has the response headers; the destructor drops the reference.
    GInputStream* body = nullptr;
    GCancellable* cancellable = nullptr;
    // Body bytes read so far, compared against kMaxBodyBytes and, at the end, against
    // Content-Length.
    size_t received = 0;
    // The self-reference keeps a transfer with no other owner alive; end() resets it, which is
    // what lets it be freed.
    std::shared_ptr<Transfer> selfKeep;  // for transfers without a delegate

    // Runs once the last holder lets go: the connection's transfer_, a pending callback's heap
    // shared_ptr, or selfKeep.
    ~Transfer() {
        if (body) g_object_unref(body);
        if (message) g_object_unref(message);
        if (session) g_object_unref(session);
        if (cancellable) g_object_unref(cancellable);
    }

    // A delegate transfer is live while owner is set, a delegateless one while selfKeep is set;
    // end() clears both, so after it every callback sees a dead transfer.
    bool live() const { return owner != nullptr || selfKeep != nullptr; }

    // Stops everything; no callback reaches the delegate afterwards.
    void end() {
        owner = nullptr;
        delegate = nullptr;
        if (timeout && clock) clock->cancel(timeout);
        timeout = 0;
        // Cancelling makes a pending libsoup operation complete with an error; its callback still
        // runs, sees !live() and only frees the result.
        if (cancellable) g_cancellable_cancel(cancellable);
        selfKeep.reset();
    }

    // fail and finish both return on a dead transfer and end it first, so at most one of them
    // reaches the delegate per transfer.
    void fail(const std::string& description) {
        if (!live()) return;
        // Copied before end() clears them, so the delegate can still be told; it is told last, so
        // a delegate that cancels, restarts or deletes the connection finds the transfer already
        // ended.
        NSURLConnection* conn = owner;
        NSURLConnectionDelegate* d = delegate;
        // Holds the transfer through end(), which may drop selfKeep, the last reference of a
        // delegateless transfer.
        auto keep = selfKeep;
        end();
        if (d && conn) d->connectionDidFailWithError(conn, description);
    }

    void finish() {
        if (!live()) return;
        NSURLConnection* conn = owner;
        NSURLConnectionDelegate* d = delegate;
        auto keep = selfKeep;
        end();
        if (d && conn) d->connectionDidFinishLoading(conn);
    }
};

namespace {

using Transfer = NSURLConnection::Transfer;

// Each async call gets a new heap shared_ptr; the callback takes it into a unique_ptr so the
// reference is released on every return path.
std::shared_ptr<Transfer>* holdOf(gpointer data) { return static_cast<std::shared_ptr<Transfer>*>(data); }

void readNext(const std::shared_ptr<Transfer>& t);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Transfer>> hold(holdOf(data));
    std::shared_ptr<Transfer> t = *hold;
    GError* error = nullptr;
    // The result is always collected, even for a dead transfer, so the bytes or error are not
    // leaked.
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!t->live()) {
        if (error) g_error_free(error);
        if (bytes) g_bytes_unref(bytes);
        return;
    }
    if (error) {
        // A GError normally carries a message; the fixed text covers one without.
        std::string text = error->message ? error->message : "The network connection was lost.";
        g_error_free(error);
        t->fail(text);
        return;
    }
    gsize size = 0;
    const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // A zero-length read is the end of the body.
    if (size == 0) {
        g_bytes_unref(bytes);
        // libsoup takes the end of a "Connection: close" answer for the end
        // of its body even when fewer bytes came than it announced.
        const Soup& soup = *t->soup;
        SoupMessageHeaders* h = soup.messageGetResponseHeaders(t->message);
        goffset announced = soup.headersGetContentLength(h);
        // Only a plain body with a Content-Length can be checked: with a Content-Encoding the
        // bytes read need not match the announced length. Announced 1000, read 600, no encoding:
        // the transfer fails; a chunked answer finishes.
        bool plain = soup.headersGetOne(h, "Content-Encoding") == nullptr;
        if (plain && soup.headersGetEncoding(h) == SOUP_ENCODING_CONTENT_LENGTH &&
            static_cast<goffset>(t->received) < announced) {
            t->fail("The network connection was lost.");
            return;
        }
        t->finish();
        return;
    }
    t->received += size;
    // Checked after adding, so a body of exactly kMaxBodyBytes passes and one more byte fails; the
    // chunk that crosses the bound is not delivered, earlier chunks were.
    if (t->received > NSURLConnection::kMaxBodyBytes) {
        g_bytes_unref(bytes);
        t->fail("The response is too large.");
        return;
    }
    // The delegate may cancel or destroy the connection here, hence the live() check before
    // reading on.
    if (t->delegate && t->owner) t->delegate->connectionDidReceiveData(t->owner, p, size);
    g_bytes_unref(bytes);
    if (t->live()) readNext(t);
}

void readNext(const std::shared_ptr<Transfer>& t) {
    // Reads up to 64 KiB per call; the callback gets its own reference to the transfer.
    g_input_stream_read_bytes_async(t->body, 64 * 1024, G_PRIORITY_DEFAULT, t->cancellable, onRead,
                                    new std::shared_ptr<Transfer>(t));
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Transfer>> hold(holdOf(data));
    std::shared_ptr<Transfer> t = *hold;
    GError* error = nullptr;
    // The source is the transfer's own session.
    GInputStream* stream = t->soup->sessionSendFinish(reinterpret_cast<SoupSession*>(source), result, &error);
    if (!t->live()) {
        if (error) g_error_free(error);
        if (stream) g_object_unref(stream);
        return;
    }
    if (!stream) {
        std::string text = error && error->message ? error->message : "Could not connect to the server.";
        if (error) g_error_free(error);
        t->fail(text);
        return;
    }
    t->body = stream;
    int status = static_cast<int>(t->soup->messageGetStatus(t->message));
    // Any status, 404 or 503 included, is passed on as is and the body is still read; only network
    // errors, time-outs and the limits fail the transfer.
    if (t->delegate && t->owner) t->delegate->connectionDidReceiveResponse(t->owner, status);
    if (t->live()) readNext(t);
}

// Only these three exact spellings count as loopback.
bool isLoopback(const char* host) {
    if (!host) return false;
    return g_str_equal(host, "127.0.0.1") || g_str_equal(host, "localhost") || g_str_equal(host, "::1");
}

// Reported from the loop, like every other failure.
void failSoon(const std::shared_ptr<Transfer>& t, const char* description) {
    // Defers the failure to an idle callback so the delegate is never called from inside start().
    // The weak_ptr skips a transfer already freed; a cancelled one is dropped by fail(). The
    // description pointer is kept, so it must outlive the idle call, as the literals passed here
    // do. The destroy notify frees the record whether or not the callback ran.
    struct Failure {
        std::weak_ptr<Transfer> transfer;
        const char* description;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* f = static_cast<Failure*>(data);
            if (auto s = f->transfer.lock()) s->fail(f->description);
            return G_SOURCE_REMOVE;
        },
        new Failure{t, description}, [](gpointer data) { delete static_cast<Failure*>(data); });
}

void begin(const std::shared_ptr<Transfer>& t, const NSURLRequest& request) {
    t->soup = soupLibrary();
    if (!t->soup) {
        failSoon(t, "The network is not available.");
        return;
    }
    const Soup& soup = *t->soup;
    // Created before anything can go wrong later in begin, so end() can cancel whatever gets
    // started.
    t->cancellable = g_cancellable_new();
    t->message = soup.messageNew(request.httpMethod.c_str(), request.url.c_str());
    if (!t->message) {
        // soup_message_new gives null for a URL it cannot parse.
        failSoon(t, "unsupported URL");
        return;
    }
    t->session = soup.sessionNew();
    if (isLoopback(g_uri_get_host(soup.messageGetUri(t->message)))) {
        // A null resolver turns proxies off for this session, so a system proxy is not asked for
        // the local address.
        soup.sessionSetProxyResolver(t->session, nullptr);
    }
    SoupMessageHeaders* headers = soup.messageGetRequestHeaders(t->message);
    for (const auto& h : request.headers) {
        // Replace rather than append: each name goes out once, with the caller's last value for
        // it.
        soup.headersReplace(headers, h.first.c_str(), h.second.c_str());
    }
    if (request.cachePolicy == NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
        // Set after the caller's headers, so this value wins over a Cache-Control the caller gave.
        soup.headersReplace(headers, "Cache-Control", "no-cache");
    }
    if (!request.httpBody.empty()) {
        // The message takes its own reference to the copied bytes; no content type is set.
        GBytes* body = g_bytes_new(request.httpBody.data(), request.httpBody.size());
        soup.messageSetRequestBodyFromBytes(t->message, nullptr, body);
        g_bytes_unref(body);
    }
    // A zero or negative interval means 60 s; 2.5 gives 2.5 s.
    double seconds = request.timeoutInterval > 0 ? request.timeoutInterval : 60.0;
    std::weak_ptr<Transfer> weak = t;
    // The timer holds only a weak_ptr, so it does not keep the transfer alive; it clears timeout
    // before fail() so end() does not cancel a timer that has already fired.
    t->timeout = t->clock->schedule(seconds, [weak] {
        if (auto s = weak.lock()) {
            s->timeout = 0;
            s->fail("The request timed out.");
        }
    });
    // Sent only after the time-out is in place, so the timer covers the whole transfer.
    soup.sessionSendAsync(t->session, t->message, G_PRIORITY_DEFAULT, t->cancellable, onSent,
                            new std::shared_ptr<Transfer>(t));
}

}  // namespace

NSURLConnection::NSURLConnection(NSURLRequest request, NSURLConnectionDelegate* delegate, std::shared_ptr<Clock> clock)
    : request_(std::move(request)), delegate_(delegate), clock_(std::move(clock)) {}

// Pending callbacks may keep the Transfer after this object is gone; end() clears owner so they
// never call back into it.
NSURLConnection::~NSURLConnection() { cancel(); }

// A second call does nothing, even after the first transfer ended: each connection runs once.
void NSURLConnection::start() {
    if (transfer_) return;
    transfer_ = std::make_shared<Transfer>();
    transfer_->owner = this;
    transfer_->delegate = delegate_;
    transfer_->clock = clock_;
    begin(transfer_, request_);
}

void NSURLConnection::cancel() {
    if (transfer_) transfer_->end();
}

// Runs with no delegate and no handle, kept by selfKeep until it fails or finishes; only its
// time-out can stop it early. clock must not be null, since begin schedules on it.
void NSURLConnection::sendWithoutDelegate(NSURLRequest request, std::shared_ptr<Clock> clock) {
    auto t = std::make_shared<Transfer>();
    t->clock = std::move(clock);
    t->selfKeep = t;
    begin(t, request);
}

}  // namespace KelpaPlatform
