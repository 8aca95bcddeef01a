/*
 * Runs a local HTTP ad service on libsoup that answers configuration, impression, click, relay and
 * sample-network routes, and records logged requests for tests to query. The service accepts its
 * own connections on a loopback listener and tracks each one in connections_ with a deadline. Each
 * connection is also weakly tied to its stream, so connectionGone drops it when libsoup lets go.
 * requestStarted hooks every message to collect a capped body and re-arm deadlines; handle then
 * hands it to serve, which decodes the path once into segments and tries kRoutes in order. Route
 * handlers record through log and reply through answer, which applies any fault set for that route
 * by setFault or the control route; stalled answers stay paused until their client goes or the
 * service is destroyed.
 */
#include "tools/adservice/AdService.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <cerrno>

#ifndef ADSERVICE_HOUSE_DIR
// Folder the art and house pages are read from when the constructor gets an empty path; a build
// may define its own.
#define ADSERVICE_HOUSE_DIR "tools/adservice/house"
#endif

namespace adservice {

namespace {

using nlohmann::json;

const std::string kJson = "application/json";
const std::string kHtml = "text/html; charset=utf-8";

// The slot colour of our configurations; the house pages stand on it too.
const char* const kBgColor = "1a3c78";

// Millennial Media placements that hold a 300 x 250 box (the others, banners).
const char* const kBoxPlacementApid = "203889";

// Encodes raw bytes as Base64 through GLib; the configuration's html fields carry pages in this
// form.
std::string base64(const std::string& bytes) {
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    // Copied out before g_free, since the GLib buffer must be released with g_free and not by
    // std::string.
    std::string out = b;
    g_free(b);
    return out;
}

// The path's segments, each decoded once. Empty segments stay (a report may
// carry an empty value); nullopt when an escape is malformed or decodes to NUL.
std::optional<std::vector<std::string>> decodedSegments(const std::string& rawPath) {
    std::vector<std::string> out;
    // Skips one leading '/', so "/a//b/" is split from "a//b/" into "a", "", "b" and a final ""
    // that the trailing-slash step drops.
    size_t from = rawPath.empty() || rawPath[0] != '/' ? 0 : 1;
    // Runs while from <= size, so a path ending in '/' yields one last empty segment; "/" and ""
    // yield [""], which the pop then leaves empty.
    while (from <= rawPath.size()) {
        size_t to = rawPath.find('/', from);
        if (to == std::string::npos) to = rawPath.size();
        std::string part = rawPath.substr(from, to - from);
        // Each segment is unescaped on its own, so "%2F" becomes a '/' inside its value instead of
        // a separator.
        gchar* decoded = g_uri_unescape_string(part.c_str(), nullptr);
        if (!decoded) return std::nullopt;
        out.emplace_back(decoded);
        g_free(decoded);
        from = to + 1;
    }
    if (!out.empty() && out.back().empty()) out.pop_back();  // a trailing "/"
    return out;
}

// rfind starting at position 0 can only match at 0, so this checks the prefix without scanning the
// string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// An art file name that stays inside the house folder.
bool isArtName(const std::string& name) {
    // Needs at least one character before ".svg", so ".svg" alone fails; slashes, backslashes and
    // ".." are refused, so the name cannot leave houseDir_.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

void reply(SoupServerMessage* msg, int status, const std::string& type, const std::string& body) {
    soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
    // The body is copied into the message, so the caller's string may go away at once.
    soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

bool isApi(const std::vector<std::string>& s, size_t at, const char* what) {
    // Checks that segments at, at+1 and at+2 are the API prefix and the wanted name; size > at + 2
    // makes all three readable.
    return s.size() > at + 2 && s[at] == "adkasa" && s[at + 1] == "api" && s[at + 2] == what;
}
bool pathIs(const std::vector<std::string>& s, std::initializer_list<const char*> parts) {
    // An exact match with the same count and the same segments in order, so "/control/x" does not
    // match {"control"}.
    return s.size() == parts.size() && std::equal(parts.begin(), parts.end(), s.begin());
}

// The sample networks' ad formats: the banner strip and the 300 x 250 box.
std::string formatForInmobi(const std::string& body) {
    // A body that does not parse, lacks /imp/0/banner/adsize or holds a non-integer there falls
    // into the empty catch and keeps 15, the banner case; any other size gives "box".
    int size = 15;
    try {
        size = json::parse(body, nullptr, false).at(json::json_pointer("/imp/0/banner/adsize")).get<int>();
    } catch (const json::exception&) {
    }
    return size == 15 ? "banner" : "box";
}

std::string formatForSize(const std::map<std::string, std::string>& params) {
    auto number = [&](const char* key) {
        auto it = params.find(key);
        // A missing key counts as 0, and strtol reads only a leading number: "300px" is 300 and
        // "abc" is 0.
        return it == params.end() ? 0L : std::strtol(it->second.c_str(), nullptr, 10);
    };
    // Both bounds must hold: 300 by 250 gives "box", while 320 by 50 or a missing height gives
    // "banner".
    return number("width") >= 300 && number("height") >= 250 ? "box" : "banner";
}

// A request's body as it arrives, never more than the routes need.
struct BodySoFar {
    // Filled from got-chunk; libsoup's own accumulation is turned off, so this is the only copy of
    // the body.
    std::string bytes;
    // Set once the body goes past kMaxBody; later chunks are ignored, and serve returns without
    // answering a second time.
    bool refused = false;
};

// Key under which each message carries its BodySoFar; the message's data table deletes it together
// with the message.
const char* const kBodyKey = "adservice-body";

void refuseBody(SoupServerMessage* msg, BodySoFar* body) {
    body->refused = true;
    // Swapping with an empty string frees the capacity, which clear() alone would keep.
    std::string().swap(body->bytes);
    reply(msg, 413, "text/plain", "request body too large");
    // The rest of the body is read and dropped; the connection ends after.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
}

}  // namespace

// Per-request state handed to a route: the message to answer, the Request that log copies, and the
// segments the route's matcher already checked.
struct AdService::Exchange {
    SoupServerMessage* msg;
    Request req;
    std::vector<std::string> seg;  // decoded once
};

// Accepts the named faults, or a status written as "status:NNN" or a bare "NNN" within 100..599;
// on failure out is left as it was.
bool parseFault(const std::string& text, FaultSpec* out) {
    FaultSpec f;
    if (text == "none") f.kind = Fault::None;
    else if (text == "stall") f.kind = Fault::Stall;
    else if (text == "garbage") f.kind = Fault::Garbage;
    else if (text == "truncated") f.kind = Fault::Truncated;
    else if (text == "brokenoff") f.kind = Fault::BrokenOff;
    else if (text == "noad") f.kind = Fault::NoAd;
    else {
        // "status:503" leaves "503", and "503" stays as it is; "status:" leaves an empty string,
        // which is refused below.
        std::string n = startsWith(text, "status:") ? text.substr(7) : text;
        char* end = nullptr;
        long v = std::strtol(n.c_str(), &end, 10);
        // Checking *end refuses trailing text such as "50x"; the range keeps to HTTP status codes.
        if (n.empty() || *end || v < 100 || v > 599) return false;
        f.kind = Fault::Status;
        f.status = static_cast<int>(v);
    }
    *out = f;
    return true;
}

// An empty houseDir falls back to ADSERVICE_HOUSE_DIR.
AdService::AdService(std::string houseDir) : houseDir_(houseDir.empty() ? ADSERVICE_HOUSE_DIR : std::move(houseDir)) {
    // Raw paths: the service splits and decodes them itself, so that an
    // escaped "/" in a value stays inside its segment.
    server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr));
    // A null path registers the handler for every path; routing happens in serve.
    soup_server_add_handler(server_, nullptr, &AdService::handle, this, nullptr);
    // request-started comes before headers are read, which lets requestStarted set up body
    // collection and deadlines for each message.
    g_signal_connect(server_, "request-started", G_CALLBACK(&AdService::requestStarted), this);
    // This app id gets the interstitial configuration from the start; addInterstitialPlacement
    // adds more.
    interstitials_.insert("3f9c1d20b7e4a85c6d0e2f35");
}

AdService::~AdService() {
    // Stalled messages are answered with 503 and released first, while the server and their
    // connections still exist.
    releaseStalled();
    if (acceptSource_) {
        g_source_destroy(acceptSource_);
        g_source_unref(acceptSource_);
    }
    for (auto& c : connections_) {
        // The weak ref is dropped before libsoup lets go, so connectionGone cannot run during
        // teardown and erase from connections_ while this loop walks it.
        g_object_weak_unref(G_OBJECT(c->stream), &AdService::connectionGone, c.get());
        endDeadline(c.get());
        g_object_unref(c->socket);
        g_object_unref(c->remote);
    }
    connections_.clear();
    // Disconnecting drops libsoup's connections; because the weak refs are gone, this no longer
    // reaches connections_.
    soup_server_disconnect(server_);
    g_object_unref(server_);
    if (listener_) {
        g_socket_close(listener_, nullptr);
        g_object_unref(listener_);
    }
}

// The service takes its connections in itself rather than through
// soup_server_listen: libsoup drops a listener whose accept fails (out of
// descriptors) for good, and keeps every connection as long as its client.
bool AdService::listen(int port) {
    // One listener per service; a second call fails and leaves the first untouched.
    if (listener_) return false;
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    // Bound to IPv4 loopback, so only this host can reach the service.
    listener_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    if (listener_) {
        // Non-blocking, so acceptReady's loop ends on WOULD_BLOCK instead of waiting when the
        // queue is empty.
        g_socket_set_blocking(listener_, FALSE);
        g_socket_set_listen_backlog(listener_, 128);
    }
    // Short-circuits: a failed bind leaves error set for the message below and skips listen.
    bool ok = listener_ && g_socket_bind(listener_, address, TRUE, &error) && g_socket_listen(listener_, &error);
    g_object_unref(address);
    // The local address is read back, so that port 0 (chosen by the system) still puts the real
    // port in port_.
    GSocketAddress* local = ok ? g_socket_get_local_address(listener_, &error) : nullptr;
    if (!local) {
        std::fprintf(stderr, "adkasa-service: %s\n", error ? error->message : "cannot listen");
        g_clear_error(&error);
        if (listener_) g_object_unref(listener_);
        listener_ = nullptr;
        return false;
    }
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
    g_object_unref(local);
    startAccepting();
    return true;
}

size_t AdService::connectionCap() {
    rlimit limit{};
    // With no limit, or one that cannot be read, the cap is kMaxConnections.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
    // Kept back for the service's own files, its loop and a connection to refuse.
    rlim_t reserve = std::max<rlim_t>(16, limit.rlim_cur / 8);
    // A limit of 1024 reserves 128 and allows 896; a limit of 64 reserves 16 and allows 48; a
    // limit of 10 leaves 1.
    rlim_t cap = limit.rlim_cur > reserve ? limit.rlim_cur - reserve : 1;
    // Never above kMaxConnections, however high the limit.
    return static_cast<size_t>(std::min<rlim_t>(cap, kMaxConnections));
}

void AdService::startAccepting() {
    // Any earlier source, the retry timer from pauseAccepting included, is destroyed first, so
    // only one accept source is attached at a time.
    if (acceptSource_) {
        g_source_destroy(acceptSource_);
        g_source_unref(acceptSource_);
    }
    acceptSource_ = g_socket_create_source(listener_, G_IO_IN, nullptr);
    // The unary plus turns the captureless lambda into a plain function pointer; its return value
    // keeps or removes the source.
    g_source_set_callback(acceptSource_, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer self) -> gboolean {
                              return static_cast<AdService*>(self)->acceptReady();
                          }),
                          this, nullptr);
    // Attached to the thread-default context, so whichever loop runs on the creating thread drives
    // the service.
    g_source_attach(acceptSource_, g_main_context_get_thread_default());
}

// Out of descriptors: the listener is left alone (its queue keeps what
// comes) and tried again shortly, or as soon as a connection goes.
void AdService::pauseAccepting() {
    // The message is printed only on the first pause of a run of failures.
    if (!outOfDescriptors_) {
        std::fprintf(stderr, "adkasa-service: out of descriptors; taking connections in again once some are free\n");
    }
    outOfDescriptors_ = true;
    g_source_destroy(acceptSource_);
    g_source_unref(acceptSource_);
    // The accept watch becomes a 100 ms one-shot timer that calls startAccepting; connectionGone
    // may restart accepting sooner.
    acceptSource_ = g_timeout_source_new(100);
    g_source_set_callback(
        acceptSource_,
        +[](gpointer self) {
            static_cast<AdService*>(self)->startAccepting();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(acceptSource_, g_main_context_get_thread_default());
}

bool AdService::acceptReady() {
    // A bounded batch, so that a flood of clients does not hold the loop.
    for (int i = 0; i < 64; ++i) {
        GError* error = nullptr;
        // Each accept takes one queued client, up to 64 per wake; the rest wait for the next
        // dispatch.
        GSocket* socket = g_socket_accept(listener_, nullptr, &error);
        if (!socket) {
            bool full = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TOO_MANY_OPEN_FILES);
            bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            // pauseAccepting has already destroyed this source and replaced it with the timer, so
            // returning REMOVE matches what it left.
            if (full) {
                pauseAccepting();
                return G_SOURCE_REMOVE;
            }
            // The queue is empty: stop the batch and keep watching.
            if (drained) break;
            continue;  // a client that left before it was taken in
        }
        // The first success after a pause clears the flag, so connectionGone stops restarting
        // accepting.
        if (outOfDescriptors_) {
            outOfDescriptors_ = false;
            std::fprintf(stderr, "adkasa-service: taking connections in again\n");
        }
        takeIn(socket);
        // takeIn keeps its own reference, so the one from g_socket_accept is dropped here.
        g_object_unref(socket);
    }
    return G_SOURCE_CONTINUE;
}

void AdService::takeIn(GSocket* socket) {
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    // Over the cap, or without both addresses, the client is turned away; the 503 is sent only
    // when both addresses are known.
    if (connections_.size() >= connectionCap() || !local || !remote) {
        static const char busy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nbusy\n";
        // A single non-blocking send; a short write is not retried, since the socket is closed
        // right after.
        if (local && remote) g_socket_send_with_blocking(socket, busy, sizeof busy - 1, FALSE, nullptr, nullptr);
        g_socket_close(socket, nullptr);
        if (local) g_object_unref(local);
        if (remote) g_object_unref(remote);
        return;
    }
    // Small answers go out at once, not held for the client's ack.
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    // The entry owns a socket reference and the remote address returned by
    // g_socket_get_remote_address; the stream is only watched through a weak ref.
    auto owned = std::make_unique<Connection>(Connection{this, G_SOCKET(g_object_ref(socket)), remote, stream});
    Connection* c = owned.get();
    connections_.push_back(std::move(owned));
    // Set before the stream is handed over and unreffed below, so that if libsoup drops the
    // stream, the last unref still reaches connectionGone and removes the entry.
    g_object_weak_ref(G_OBJECT(stream), &AdService::connectionGone, c);
    // The first deadline covers the wait for the request's headers.
    armDeadline(c);
    GError* error = nullptr;
    if (!soup_server_accept_iostream(server_, G_IO_STREAM(stream), local, remote, &error)) {
        std::fprintf(stderr, "adkasa-service: %s\n", error ? error->message : "a connection was not taken in");
        g_clear_error(&error);
        g_socket_close(socket, nullptr);
    }
    g_object_unref(local);
    g_object_unref(stream);  // libsoup's now; when it lets go, connectionGone
}

// The connection is closed unless its request moves on in time: its
// headers come, or more of its body.
void AdService::armDeadline(Connection* c) {
    // Re-arming replaces any running timer, so the time counts from the latest progress.
    endDeadline(c);
    c->deadline = g_timeout_source_new(c->owner->requestTimeoutMs_);
    g_source_set_callback(
        c->deadline,
        +[](gpointer conn) {
            auto* late = static_cast<Connection*>(conn);
            // Clears c->deadline, so later endDeadline or armDeadline calls do not touch this
            // finished timer.
            endDeadline(late);
            // Shut down under libsoup, which then reads the end and lets it go.
            g_socket_shutdown(late->socket, TRUE, TRUE, nullptr);
            return G_SOURCE_REMOVE;
        },
        c, nullptr);
    g_source_attach(c->deadline, g_main_context_get_thread_default());
}

void AdService::endDeadline(Connection* c) {
    // Does nothing when no deadline is armed.
    if (!c->deadline) return;
    g_source_destroy(c->deadline);
    g_source_unref(c->deadline);
    c->deadline = nullptr;
}

// Weak-ref notify that runs once the stream is finalized; it releases what takeIn took and removes
// the entry.
void AdService::connectionGone(void* data, GObject*) {
    auto* c = static_cast<Connection*>(data);
    AdService* self = c->owner;
    endDeadline(c);
    g_object_unref(c->socket);
    g_object_unref(c->remote);
    auto& all = self->connections_;
    all.erase(std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == c; }));
    // A freed descriptor is a chance to accept again before the retry timer fires.
    if (self->outOfDescriptors_) self->startAccepting();
}

// Compares the message's remote address object by pointer with the one stored in takeIn; a null
// address matches no connection.
AdService::Connection* AdService::connectionOf(SoupServerMessage* msg) {
    GSocketAddress* remote = soup_server_message_get_remote_address(msg);
    for (auto& c : connections_) {
        if (remote && c->remote == remote) return c.get();
    }
    return nullptr;
}

// libsoup knows no socket of a connection handed to it as a stream.
GSocket* AdService::socketOf(SoupServerMessage* msg) {
    Connection* c = connectionOf(msg);
    return c ? c->socket : nullptr;
}

std::string AdService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A later fault for the same route replaces the earlier one.
void AdService::setFault(const std::string& route, FaultSpec fault) { faults_[route] = fault; }
void AdService::clearFaults() { faults_.clear(); }
// An explicit configuration takes precedence over the generated one in configurationFor.
void AdService::setConfiguration(const std::string& appId, std::string body) { configurations_[appId] = std::move(body); }
void AdService::addInterstitialPlacement(const std::string& appId) { interstitials_.insert(appId); }

// A route that was never logged counts 0.
int AdService::count(const std::string& route) const {
    auto it = counts_.find(route);
    return it == counts_.end() ? 0 : it->second;
}

// Copies of the logged requests for one route, oldest first; older entries may have been cut short
// by log.
std::vector<Request> AdService::requests(const std::string& route) const {
    std::vector<Request> out;
    for (const auto& r : log_) {
        if (r.route == route) out.push_back(r);
    }
    return out;
}

// Keyed by user_ad_id; an unknown id counts 0.
int AdService::impressions(const std::string& id) const {
    auto it = impressions_.find(id);
    return it == impressions_.end() ? 0 : it->second;
}

int AdService::clicks(const std::string& id) const {
    auto it = clicks_.find(id);
    return it == clicks_.end() ? 0 : it->second;
}

void AdService::releaseStalled() {
    // Taken out and cleared first: a moved-from vector is valid but not surely empty, and the loop
    // then walks a list that the calls below cannot change.
    auto stalled = std::move(stalled_);
    stalled_.clear();
    for (auto& s : stalled) {
        // Destroying the watch also frees its Ctx through the destroy notify set in watchStalled.
        g_source_destroy(s.watch);
        g_source_unref(s.watch);
        soup_server_message_set_status(s.msg, 503, nullptr);
        // Unpausing lets libsoup send the 503; the unref balances the ref taken in answer.
        soup_server_message_unpause(s.msg);
        g_object_unref(s.msg);
    }
}

// A paused message reads nothing, so libsoup would not see its client go;
// the watch does, and the message is let go with its connection.
bool AdService::stalledClientEvent(SoupServerMessage* msg, bool readable) {
    // Returning true keeps the watch; false removes it, and every false path has already taken the
    // entry out of stalled_.
    auto it = std::find_if(stalled_.begin(), stalled_.end(), [&](const Stalled& s) { return s.msg == msg; });
    if (it == stalled_.end()) return false;
    GSocket* socket = socketOf(msg);
    char byte;
    // A one-byte peek tells a client that sent more (n > 0) from one that closed (0) without
    // consuming data; a HUP or ERR wake without IN, or a missing socket, counts as closed.
    ssize_t n = readable && socket ? ::recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT) : 0;
    // A spurious wake with nothing to read yet: keep watching.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    GSource* watch = it->watch;
    stalled_.erase(it);
    if (n > 0) {
        // More requests behind the stalled one: watch for the hang-up alone,
        // so that unread bytes do not wake us again and again.
        GSource* hup = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), nullptr);
        // The message stays paused and tracked; only its watch changes.
        watchStalled(msg, hup);
        // The old watch's own reference is dropped here; returning false then removes it from the
        // loop.
        g_source_unref(watch);
        return false;
    }
    g_source_unref(watch);
    // Nobody to answer: the connection is taken from libsoup and closed.
    if (GIOStream* io = soup_server_message_steal_connection(msg)) {
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(io);
    }
    // Balances the g_object_ref taken when the message was stalled.
    g_object_unref(msg);
    return false;
}

void AdService::watchStalled(SoupServerMessage* msg, GSource* watch) {
    // The entry keeps the caller's reference to watch; releaseStalled or stalledClientEvent drops
    // it.
    stalled_.push_back({msg, watch});
    struct Ctx {
        AdService* self;
        SoupServerMessage* msg;
    };
    g_source_set_callback(
        watch,
        G_SOURCE_FUNC(+[](GSocket*, GIOCondition condition, gpointer data) -> gboolean {
            auto* c = static_cast<Ctx*>(data);
            return c->self->stalledClientEvent(c->msg, (condition & G_IO_IN) != 0);
        }),
        new Ctx{this, msg}, [](gpointer data) { delete static_cast<Ctx*>(data); });
    g_source_attach(watch, g_main_context_get_thread_default());
}

std::string AdService::houseFile(const std::string& name) const {
    // A missing or unreadable file gives an empty string, which callers treat as absent.
    std::ifstream in(houseDir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string AdService::houseAd(const std::string& name) const {
    std::string s = houseFile(name);
    // Fallback page when the house file is missing or empty.
    if (s.empty()) s = "<html><body style='margin:0;background:#2b6fd6;color:#fff'>mekko</body></html>";
    return s;
}

// A sample network's creative in the given format, linking to our landing page.
std::string AdService::sampleAd(const std::string& format) const {
    std::string o = origin();
    // The box links with format=box and is 300 x 250; any other format gives the 320 x 50 banner.
    if (format == "box") {
        return "<a href=\"" + o + "/house/network?format=box\"><img src=\"" + o +
               "/img/network_box.svg\" width=\"300\" height=\"250\"></a>";
    }
    return "<a href=\"" + o + "/house/network\"><img src=\"" + o + "/img/network.svg\" width=\"320\" height=\"50\"></a>";
}

std::string AdService::configurationFor(const std::string& appId) const {
    auto it = configurations_.find(appId);
    if (it != configurations_.end()) return it->second;
    // Interstitial app ids change the house file names, the ad ids and one placement value, and
    // add an empty entry.
    bool pop = interstitials_.count(appId) != 0;
    std::string kind = pop ? "interstitial" : "banner";
    std::string o = origin();
    json settings = json::array();
    // Each entry's user_ad_id is the kind plus id, for example "banner-house-en"; its html goes
    // out in Base64, and extra keys are merged in last.
    auto add = [&](const std::string& id, const char* key, const std::string& html, json weight = {{"ja", 1}, {"en", 1}},
                   json extra = json::object()) {
        json ad = {{"user_ad_id", kind + "-" + id}, {"weight", weight}, {"html", base64(html)}};
        if (key) ad["adnetwork_key"] = key;
        for (auto& [k, v] : extra.items()) ad[k] = v;
        settings.push_back(ad);
    };
    // The two house entries are split by locale: one weighs 6 for English and 0 for Japanese, the
    // other the reverse.
    add("house-en", nullptr, houseAd(kind + "_en.html"), {{"ja", 0}, {"en", 6}});
    add("house-ja", nullptr, houseAd(kind + "_ja.html"), {{"ja", 6}, {"en", 0}});
    add("inmobi", "1003",
        "<script src=\"" + o + "/inmobi/ad/inmobi.js\"></script>"
        "<script>var inmobi_conf = { siteid : \"4028cb8b2c3a0b45012c406824e800ba\", slot : \"15\" };</script>");
    add("leadbolt", "1058", houseAd("leadbolt_" + kind + ".html"));
    add("leadbolt-icons", "1061", houseAd("leadbolt_icons_" + kind + ".html"));
    // The interstitial case asks for the box placement id, which serveMmedia answers with the 300
    // x 250 ad.
    add("mmedia", "1060", "<div></div>", {{"ja", 1}, {"en", 1}},
        {{"param", {{"placement_apid", pop ? kBoxPlacementApid : "203888"}}}});
    add("gamefeat", "1065", "<div></div>", {{"ja", 1}, {"en", 1}},
        {{"wall_type", 1}, {"param", {{"site_id", 1234}, {"u", "GameFeatSample/1.0"}}}});
    // The interstitial's way of saying "no ad this time".
    if (pop) add("none", "default", "");
    json config = {{"result", "ok"},    {"device_id", "local-device-0001"},
                   {"bg_color", kBgColor}, {"cycle_time", 30},
                   {"ta_off", 0},         {"settings", settings}};
    return config.dump();
}

std::string AdService::stats() const {
    json routes = json::object();
    // Only routes logged at least once appear, since counts_ gains its keys in log.
    for (const auto& [route, n] : counts_) routes[route] = n;
    return json{{"requests", routes}, {"impressions", impressions_}, {"clicks", clicks_}}.dump();
}

// Each request's body is kept here, not by libsoup, so that one larger
// than any route needs is refused as it comes and never held.
void AdService::requestStarted(SoupServer*, SoupServerMessage* msg, void* self) {
    // The request's deadline moves with each part of it that comes, and
    // ends once it is read whole. Its connection ends with the answer.
    g_signal_connect(msg, "got-headers", G_CALLBACK(+[](SoupServerMessage* m, gpointer service) {
                         // Arriving headers re-arm the connection's deadline; got-chunk below does
                         // the same for each piece of body.
                         if (Connection* c = static_cast<AdService*>(service)->connectionOf(m)) armDeadline(c);
                     }),
                     self);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* m, GBytes*, gpointer service) {
                         if (Connection* c = static_cast<AdService*>(service)->connectionOf(m)) armDeadline(c);
                     }),
                     self);
    g_signal_connect(msg, "got-body", G_CALLBACK(+[](SoupServerMessage* m, gpointer service) {
                         // Once the body is whole the deadline stops, so the time taken to answer
                         // does not count against it.
                         if (Connection* c = static_cast<AdService*>(service)->connectionOf(m)) endDeadline(c);
                         // With this header, libsoup closes the connection after the answer.
                         soup_message_headers_replace(soup_server_message_get_response_headers(m), "Connection",
                                                      "close");
                     }),
                     self);
    // libsoup keeps no copy of the body; the got-chunk handler below collects it into BodySoFar.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
    g_object_set_data_full(G_OBJECT(msg), kBodyKey, new BodySoFar,
                           [](gpointer body) { delete static_cast<BodySoFar*>(body); });
    // Runs on the same got-headers signal, so a declared length over kMaxBody is refused before
    // any chunk arrives.
    g_signal_connect(msg, "got-headers", G_CALLBACK(+[](SoupServerMessage* m, gpointer) {
                         auto* body = static_cast<BodySoFar*>(g_object_get_data(G_OBJECT(m), kBodyKey));
                         auto* headers = soup_server_message_get_request_headers(m);
                         // Only a Content-Length body can be judged up front; chunked bodies are
                         // checked as they grow.
                         if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                             soup_message_headers_get_content_length(headers) > static_cast<goffset>(kMaxBody)) {
                             refuseBody(m, body);
                         }
                     }),
                     nullptr);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* m, GBytes* chunk, gpointer) {
                         auto* body = static_cast<BodySoFar*>(g_object_get_data(G_OBJECT(m), kBodyKey));
                         if (body->refused) return;
                         gsize n = 0;
                         const char* data = static_cast<const char*>(g_bytes_get_data(chunk, &n));
                         // The sum is checked before appending, so the held bytes never exceed
                         // kMaxBody.
                         if (body->bytes.size() + n > kMaxBody) refuseBody(m, body);
                         else body->bytes.append(data, n);
                     }),
                     nullptr);
}

void AdService::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, void* self) {
    // A null path is served as the root.
    static_cast<AdService*>(self)->serve(msg, path ? path : "/", query);
}

void AdService::answer(SoupServerMessage* msg, const std::string& route, int status, const std::string& type,
                       const std::string& body) {
    // The fault set for this route, if any, decides how the prepared answer is sent.
    FaultSpec fault;
    auto it = faults_.find(route);
    if (it != faults_.end()) fault = it->second;
    switch (fault.kind) {
    case Fault::Status:
        // The chosen status goes out with a plain "failed" body, whatever the route prepared.
        reply(msg, fault.status, "text/plain", "failed");
        return;
    case Fault::Stall: {
        GSocket* socket = socketOf(msg);
        // Without a known socket nothing could watch for the client, so the stall becomes a 503.
        if (!socket) {
            reply(msg, 503, "text/plain", "failed");
            return;
        }
        // The ref keeps the paused message alive until stalledClientEvent or releaseStalled drops
        // it.
        g_object_ref(msg);
        soup_server_message_pause(msg);
        ++stalledTotal_;
        watchStalled(msg, g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                                 nullptr));
        return;
    }
    case Fault::Garbage: {
        static const char junk[] = "\x89PNG\x00\xff{{\"result\":<<]]\x01garbage";
        // sizeof junk - 1 keeps the embedded NUL bytes and drops only the terminator.
        reply(msg, 200, "application/octet-stream", std::string(junk, sizeof junk - 1));
        return;
    }
    case Fault::Truncated:
        // Half the body with a matching length: a 101-byte body sends 50.
        reply(msg, 200, type, body.substr(0, body.size() / 2));
        return;
    case Fault::BrokenOff: {
        // Taking the connection from libsoup lets a raw, short response go out and the socket
        // close partway through the body.
        GIOStream* io = soup_server_message_steal_connection(msg);
        // Content-Length promises body.size() + 16 bytes but only half the body follows: a
        // 100-byte body announces 116 and sends 50.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(body.size() + 16) + "\r\n\r\n" +
                           body.substr(0, body.size() / 2);
        GOutputStream* out = g_io_stream_get_output_stream(io);
        g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(io);
        return;
    }
    case Fault::None:
    // NoAd is sent as usual here; the routes check noAd themselves and build an empty answer.
    case Fault::NoAd:
        break;
    }
    reply(msg, status, type, body);
}

namespace {

// Counts the bytes of every field that cutShort can shorten; log keeps logWholeBytes_ as the sum
// of this over the entries still whole.
size_t sizeOf(const Request& r) {
    size_t n = r.path.size() + r.query.size() + r.body.size();
    for (const auto& [k, v] : r.headers) n += k.size() + v.size();
    for (const auto& [k, v] : r.params) n += k.size() + v.size();
    return n;
}

void cutShort(std::string& s) {
    // Swapping with a shortened copy releases the capacity; strings up to kLogPrefix stay as they
    // are.
    if (s.size() > AdService::kLogPrefix) std::string(s, 0, AdService::kLogPrefix).swap(s);
}

// What an older entry keeps: every field, each of the large ones cut short.
void cutShort(Request& r) {
    cutShort(r.path);
    cutShort(r.query);
    cutShort(r.body);
    for (auto& [k, v] : r.headers) cutShort(v);
    for (auto& [k, v] : r.params) cutShort(v);
}

}  // namespace

// log_ keeps at most kLogSize entries; its first logTrimmed_ entries are cut short and the rest
// are whole, and logWholeBytes_ sums sizeOf over the whole ones only.
void AdService::log(Exchange& ex, const char* route) {
    ex.req.route = route;
    counts_[ex.req.route]++;
    log_.push_back(ex.req);
    logWholeBytes_ += sizeOf(log_.back());
    // Dropping the oldest: a cut entry only lowers logTrimmed_, because its bytes already left the
    // sum, while a whole one takes its bytes out.
    while (log_.size() > kLogSize) {
        if (logTrimmed_ > 0) --logTrimmed_;
        else logWholeBytes_ -= sizeOf(log_.front());
        log_.pop_front();
    }
    // The newest stays whole, whatever its size.
    while (logWholeBytes_ > kLogWholeBytes && logTrimmed_ + 1 < log_.size()) {
        // Cuts the oldest whole entry and moves the boundary by one. With whole sizes 400, 300,
        // 500 and a budget of 1000, the 1200 is over, so the 400 is cut and 800 ends the loop.
        Request& oldest = log_[logTrimmed_++];
        logWholeBytes_ -= sizeOf(oldest);
        cutShort(oldest);
    }
}

// An answer stored for the route replaces the one the handler built.
std::string AdService::answerFor(const std::string& route, const std::string& fallback) const {
    auto it = answers_.find(route);
    return it != answers_.end() ? it->second : fallback;
}

// True only for a NoAd fault on this route.
bool AdService::noAd(const std::string& route) const {
    auto it = faults_.find(route);
    return it != faults_.end() && it->second.kind == Fault::NoAd;
}

// In the order they are tried; the last one takes every path.
const AdService::Route AdService::kRoutes[] = {
    {[](const auto& s) { return pathIs(s, {"control"}); }, &AdService::serveControl},
    {[](const auto& s) { return pathIs(s, {"stats"}); }, &AdService::serveStats},
    {[](const auto& s) { return s.size() == 2 && s[0] == "img"; }, &AdService::serveArt},
    {[](const auto& s) {
         // An optional leading "cdn" segment shifts the match by one place.
         size_t at = !s.empty() && s[0] == "cdn" ? 1 : 0;
         // size >= at + 5 makes the app id segment at at + 4 readable for serveGetinfo.
         return isApi(s, at, "getinfo") && s.size() >= at + 5 && s[at + 3] == "app_id";
     },
     &AdService::serveGetinfo},
    {[](const auto& s) { return s.size() == 3 && isApi(s, 0, "rec-impression"); }, &AdService::serveImpression},
    {[](const auto& s) { return isApi(s, 0, "rec-click"); }, &AdService::serveClick},
    {[](const auto& s) { return pathIs(s, {"relay", "ua.php"}); }, &AdService::serveRelay},
    {[](const auto& s) {
         // Both script paths get the same placeholder script and are not logged.
         return pathIs(s, {"inmobi", "ad", "inmobi.js"}) || pathIs(s, {"mmedia", "mmadlib", "v1", "mmadlib.js"});
     },
     &AdService::serveScript},
    {[](const auto& s) { return pathIs(s, {"inmobi", "showad", "v2"}); }, &AdService::serveInmobi},
    {[](const auto& s) { return pathIs(s, {"leadbolt", "api", "ad_feed"}); }, &AdService::serveLeadbolt},
    {[](const auto& s) { return pathIs(s, {"gamefeat", "webapi", "v1", "requestCustomAds"}); },
     &AdService::serveGamefeat},
    {[](const auto& s) { return pathIs(s, {"mmedia", "getAd"}); }, &AdService::serveMmedia},
    {[](const auto&) { return true; }, &AdService::serveLanding},
};

void AdService::serve(SoupServerMessage* msg, const char* rawPath, GHashTable* query) {
    // Set by requestStarted; a message without one is served with an empty body.
    auto* body = static_cast<BodySoFar*>(g_object_get_data(G_OBJECT(msg), kBodyKey));
    if (body && body->refused) return;  // answered already
    auto seg = decodedSegments(rawPath);
    if (!seg) {
        // Malformed escapes or an escaped NUL stop the request before routing or logging.
        reply(msg, 400, "text/plain", "bad path");
        return;
    }
    Exchange ex{msg, {}, std::move(*seg)};
    Request& req = ex.req;
    req.method = soup_server_message_get_method(msg);
    // path keeps the raw, still escaped form; routes work from the decoded segments.
    req.path = rawPath;
    if (const char* q = g_uri_get_query(soup_server_message_get_uri(msg))) req.query = q;
    if (query) {
        GHashTableIter iter;
        gpointer k, v;
        g_hash_table_iter_init(&iter, query);
        while (g_hash_table_iter_next(&iter, &k, &v)) {
            // A key without a value is stored as an empty string.
            req.params[static_cast<const char*>(k)] = v ? static_cast<const char*>(v) : "";
        }
    }
    SoupMessageHeadersIter hi;
    const char *name, *value;
    soup_message_headers_iter_init(&hi, soup_server_message_get_request_headers(msg));
    while (soup_message_headers_iter_next(&hi, &name, &value)) {
        // Header names are lowercased, so lookups do not depend on the client's case; for a
        // repeated name, the last one iterated wins.
        gchar* lower = g_ascii_strdown(name, -1);
        req.headers[lower] = value;
        g_free(lower);
    }
    // The collected body is copied, since the BodySoFar goes away with the message.
    if (body) req.body = body->bytes;
    // The first matching route answers; the last route matches everything, so every request gets
    // an answer.
    for (const Route& route : kRoutes) {
        if (route.matches(ex.seg)) {
            (this->*route.serve)(ex);
            return;
        }
    }
}

void AdService::serveControl(Exchange& ex) {
    auto& p = ex.req.params;
    FaultSpec f;
    std::string route = p.count("route") ? p["route"] : "";
    std::string kind = p.count("fault") ? p["fault"] : "";
    // A status parameter takes precedence over fault: route=api&status=500 sets a 500 fault on the
    // api route, and fault=none sets None on it.
    if (p.count("status")) kind = "status:" + p["status"];
    // A missing route or an unknown fault gives 400 and changes nothing.
    bool ok = !route.empty() && parseFault(kind, &f);
    if (ok) setFault(route, f);
    reply(ex.msg, ok ? 200 : 400, "text/plain", ok ? "ok" : "bad");
}

void AdService::serveStats(Exchange& ex) { reply(ex.msg, 200, kJson, stats()); }

void AdService::serveArt(Exchange& ex) {
    // kRoutes sends only two-segment img paths here, so seg[1] exists.
    const std::string& name = ex.seg[1];
    std::string data = isArtName(name) ? houseFile(name) : "";
    reply(ex.msg, data.empty() ? 404 : 200, "image/svg+xml", data);
}

void AdService::serveGetinfo(Exchange& ex) {
    // The cdn and plain paths are logged and faulted as separate routes, and under cdn the app id
    // sits one segment later.
    bool cdn = ex.seg[0] == "cdn";
    log(ex, cdn ? "cdn" : "api");
    answer(ex.msg, ex.req.route, 200, kJson, configurationFor(ex.seg[cdn ? 5 : 4]));
}

void AdService::serveImpression(Exchange& ex) {
    log(ex, "impression");
    // Without user_ad_id, the impression is counted under the empty id.
    std::string id = ex.req.params.count("user_ad_id") ? ex.req.params["user_ad_id"] : "";
    impressions_[id]++;
    if (verbose_) std::fprintf(stderr, "adkasa-service: impression %s\n", id.c_str());
    answer(ex.msg, ex.req.route, 200, "text/plain", "ok");
}

void AdService::serveClick(Exchange& ex) {
    // /adkasa/api/rec-click/app_id/A/user_ad_id/U/device_id/D/locale/L. A
    // value runs from its key to the next key, so one that came with a bare
    // "/" in it arrives whole as well.
    static const char* const keys[] = {"app_id", "user_ad_id", "device_id", "locale"};
    const auto& s = ex.seg;
    // The search starts after the three API segments; each key found moves it past that key's
    // value.
    size_t at = 3;
    for (size_t k = 0; k < 4; ++k) {
        auto key = std::find(s.begin() + static_cast<long>(at), s.end(), keys[k]);
        // A missing key leaves its parameter unset and the search position where it was.
        if (key == s.end()) continue;
        auto end = s.end();
        // The value ends at the first later key present: user_ad_id/x/y/device_id/D gives "x/y";
        // with no later key it runs to the end of the path.
        for (size_t n = k + 1; n < 4 && end == s.end(); ++n) end = std::find(key + 1, s.end(), keys[n]);
        std::string value;
        for (auto it = key + 1; it != end; ++it) value += (it == key + 1 ? "" : "/") + *it;
        ex.req.params[keys[k]] = value;
        at = static_cast<size_t>(end - s.begin());
    }
    log(ex, "click");
    // operator[] inserts an empty id when none was parsed, so the click is counted under it.
    std::string id = ex.req.params["user_ad_id"];
    clicks_[id]++;
    if (verbose_) std::fprintf(stderr, "adkasa-service: click %s\n", id.c_str());
    answer(ex.msg, ex.req.route, 200, "text/plain", "ok");
}

void AdService::serveRelay(Exchange& ex) {
    log(ex, "relay");
    // Unless an answer is stored, the relay reports the loopback address.
    answer(ex.msg, ex.req.route, 200, kJson, answerFor("relay", "{\"ip\":\"127.0.0.1\"}"));
}

void AdService::serveScript(Exchange& ex) { reply(ex.msg, 200, "text/javascript", "/* sample network script */"); }

void AdService::serveInmobi(Exchange& ex) {
    log(ex, "inmobi");
    // With a NoAd fault the answer is an HTML comment, not an empty body.
    std::string body = noAd("inmobi") ? "<!-- mKhoj: No advt for this position -->" : sampleAd(formatForInmobi(ex.req.body));
    answer(ex.msg, ex.req.route, 200, kHtml, answerFor("inmobi", body));
}

void AdService::serveLeadbolt(Exchange& ex) {
    log(ex, "leadbolt");
    auto& p = ex.req.params;
    // format=json asks for the icon list; anything else gets a single HTML ad sized from width and
    // height.
    bool icons = p.count("format") && p["format"] == "json";
    if (!icons) {
        std::string body = noAd("leadbolt") ? "" : sampleAd(formatForSize(p));
        answer(ex.msg, ex.req.route, 200, kHtml, answerFor("leadbolt", body));
        return;
    }
    static const char* const games[][2] = {{"Coin Rush", "icon.svg"},        {"Chest Quest", "icon_chest.svg"},
                                           {"Jewel Drop", "icon_jewel.svg"}, {"Bell Dodge", "icon_bell.svg"},
                                           {"Bill Catch", "icon_bill.svg"},  {"Gold Stage", "icon_stage.svg"}};
    long wanted = p.count("max_ads") ? std::strtol(p["max_ads"].c_str(), nullptr, 10) : 2;
    // max_ads is held to 1..6 and defaults to 2: 10 gives 6, and 0 or a non-number gives 1; a NoAd
    // fault gives an empty list.
    size_t n = noAd("leadbolt") ? 0 : static_cast<size_t>(std::clamp(wanted, 1L, 6L));
    json list = json::array();
    for (size_t i = 0; i < n; ++i) {
        // Each icon links to the landing page with its 1-based index.
        list.push_back({{"clk_url", origin() + "/house/network?icon=" + std::to_string(i + 1)},
                        {"title", games[i][0]},
                        {"src_url", origin() + "/img/" + games[i][1]}});
    }
    answer(ex.msg, ex.req.route, 200, kJson, answerFor("leadbolt", list.dump()));
}

void AdService::serveGamefeat(Exchange& ex) {
    log(ex, "gamefeat");
    // Any adsize other than "15" gives the box; a missing adsize gives the banner.
    bool box = ex.req.params.count("adsize") && ex.req.params["adsize"] != "15";
    std::string o = origin();
    // A NoAd fault answers an empty JSON object.
    std::string body = noAd("gamefeat") ? "{}"
                       : box ? json{{"url", o + "/house/network?format=box"}, {"img", o + "/img/network_box.svg"}}.dump()
                             : json{{"url", o + "/house/network"}, {"img", o + "/img/network.svg"}}.dump();
    answer(ex.msg, ex.req.route, 200, kJson, answerFor("gamefeat", body));
}

void AdService::serveMmedia(Exchange& ex) {
    log(ex, "mmedia");
    // Only the box placement id gets the box; any other apid, or none, gets the full-width banner.
    bool box = ex.req.params.count("apid") && ex.req.params["apid"] == kBoxPlacementApid;
    std::string body;
    if (!noAd("mmedia")) {
        // Shown in the network's white page: the banner spans the slot.
        body = box ? sampleAd("box")
                   : "<a href=\"" + origin() + "/house/network\"><img src=\"" + origin() +
                         "/img/network.svg\" width=\"100%\" height=\"50\"></a>";
    }
    answer(ex.msg, ex.req.route, 200, kHtml, answerFor("mmedia", body));
}

void AdService::serveLanding(Exchange& ex) {
    // The root or any path under house gets the landing page; everything else gets 404.
    if (!ex.seg.empty() && ex.seg[0] != "house") {
        reply(ex.msg, 404, "text/plain", "not found");
        return;
    }
    reply(ex.msg, 200, kHtml, "<html><body><h1>mekko</h1><p>Thanks for looking at our house ad.</p></body></html>");
}

}  // namespace adservice
