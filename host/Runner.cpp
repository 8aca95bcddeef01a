/*
 * Runs everything around the game besides drawing it. The view's frame tap calls frameShown on the
 * game thread. It counts frames, writes every Nth one as PNG with the window's overlay blended on
 * top, and posts a stop at the frame limit; a GLib timeout stops the run at the time limit.
 * Without a seed, the script waits in one queue on one main-loop timer, started by the first
 * frame, and its events reach the application as window events. With a seed, each event becomes a
 * frame-hook call number and is delivered on the game thread, while FrameStepClock advances 16 ms
 * per call. finish writes last.png and the report once the game thread has ended.
 */
#include "host/Runner.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/HostState.h"
#include "host/ViewController.h"
#include "platform/StartupTimeline.h"
#include "platform/ns/MainQueue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

namespace KelpaHost {

using namespace KelpaPlatform;

namespace {

// Blocks posted to the main thread find the run through this; the destructor clears it only while
// it still points at that runner.
std::atomic<Runner*> gRunner{nullptr};

void stopRun() {
    if (UIApplication* app = UIApplication::shared()) app->terminate();
}

// Main thread: the event as the window system would bring it.
void performEvent(const ScriptEvent& e) {
    UIApplication* app = UIApplication::shared();
    if (!app) return;
    switch (e.kind) {
    case ScriptEvent::Down:
    case ScriptEvent::Move:
    case ScriptEvent::Up: {
        UIWindow* window = app->keyWindow();
        if (!window) break;
        UITouch t;
        // A script touch is always the single finger with identifier 1.
        t.identifier = 1;
        t.windowLocation = CGPointMake(e.x, e.y);
        UITouchPhase phase = e.kind == ScriptEvent::Down ? UITouchPhase::Began
                             : e.kind == ScriptEvent::Move ? UITouchPhase::Moved
                                                           : UITouchPhase::Ended;
        window->sendTouches(phase, UITouchSet{t});
        break;
    }
    case ScriptEvent::Resign: app->resignActive(); break;
    case ScriptEvent::Active: app->becomeActive(); break;
    case ScriptEvent::Background: app->enterBackground(); break;
    case ScriptEvent::Foreground: app->enterForeground(); break;
    case ScriptEvent::Terminate: app->terminate(); break;
    }
}

gboolean onTimeLimit(gpointer data) {
    // The flag is set before the stop, so hitTimeLimit already reads true when the run ends;
    // removing the source makes the limit fire once.
    static_cast<std::atomic<bool>*>(data)->store(true);
    std::printf("mekko: time limit reached\n");
    std::fflush(stdout);
    stopRun();
    return G_SOURCE_REMOVE;
}

}  // namespace

namespace {
// 2^18 = 262144 periods, about 73 minutes at 60 a second.
constexpr size_t kMaxPeriods = size_t(1) << 18;  // over an hour at 60 a second
}

Runner::Runner(const RunSettings& settings) : settings_(settings) {
    // An every below 1 is raised to 1, so the n % every in frameShown never divides by zero.
    if (settings_.every < 1) settings_.every = 1;
    if (repeatable()) {
        // Hook call = round(atMs / 16): 100 ms gives 6.25, so call 6; 40 ms gives 2.5, and llround
        // rounds half away from zero, so call 3. The stable sort keeps script order among events
        // due on the same call.
        for (const ScriptEvent& e : settings_.script) byFrame_.push_back(Due{std::llround(double(e.atMs) / 16.0), e});
        std::stable_sort(byFrame_.begin(), byFrame_.end(), [](const Due& a, const Due& b) { return a.call < b.call; });
    }
    // The cap in frameStepped matches this reservation, so the vector never grows on the game
    // thread.
    if (settings_.pacing) periods_.reserve(kMaxPeriods);
}

void Runner::frameStepped() {
    if (!settings_.pacing) return;
    auto now = std::chrono::steady_clock::now();
    // The first step only records its time, so n steps give n - 1 periods; steps past the cap are
    // timed but not kept.
    if (steps_++ > 0 && periods_.size() < kMaxPeriods) {
        periods_.push_back(std::chrono::duration<float, std::milli>(now - lastStep_).count());
    }
    lastStep_ = now;
}

bool Runner::pacing(double* meanMs, double* p99Ms, size_t* count) const {
    if (periods_.empty()) return false;
    // Sorted on a copy, so the recorded periods keep their order and the method stays const.
    std::vector<float> sorted = periods_;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (float p : sorted) sum += p;
    *meanMs = sum / double(sorted.size());
    // This is ceil(0.99 n): 10 periods give rank 10, the largest; 200 give rank 198; 1 gives rank
    // 1.
    size_t rank = (sorted.size() * 99 + 99) / 100;  // nearest rank
    *p99Ms = sorted[std::min(sorted.size(), rank) - 1];
    *count = sorted.size();
    return true;
}

Runner::~Runner() {
    // A pending script timer is destroyed with the other sources, so its callback never runs with
    // a pointer to a destroyed runner.
    if (queueTimer_) sources_.push_back(queueTimer_);
    for (unsigned id : sources_) {
        // Looking the id up first skips sources already gone, such as the time limit after it has
        // fired.
        if (GSource* s = g_main_context_find_source_by_id(g_main_context_default(), id)) g_source_destroy(s);
    }
    Runner* self = this;
    // The compare-exchange leaves a different runner installed if another one has replaced this
    // one.
    gRunner.compare_exchange_strong(self, nullptr);
}

void Runner::attach(MainGLView* view, bool hasDisplay) {
    if (view) view->setFrameTap(this);
    if (settings_.timeoutSeconds > 0) {
        // The seconds become whole milliseconds: 2.5 gives 2500. The callback gets the timedOut_
        // flag, not the runner.
        sources_.push_back(g_timeout_add(guint(settings_.timeoutSeconds * 1000.0), onTimeLimit, &timedOut_));
    }
    std::printf("mekko: %s front-end", hasDisplay ? "desktop" : "headless");
    // A frame limit of -1 means no limit and is not reported.
    if (settings_.frames >= 0) std::printf(", %lld frames", static_cast<long long>(settings_.frames));
    if (!settings_.shotsDir.empty()) {
        std::printf(", frames every %lld written to %s", static_cast<long long>(settings_.every),
                    settings_.shotsDir.c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
}

void Runner::gameFrameHook() {
    if (!repeatable()) return;
    // The count and the clock advance on every hook call, including those before the first
    // presented frame.
    ++hookCalls_;
    clock_.step();
    if (firstFrameCall_ < 0) return;
    // Call 0 is the hook call after the one the first frame followed: if the first frame followed
    // call 5, call 6 here gives 0, and every event with a call number of 0 or less is delivered
    // then.
    int64_t call = hookCalls_ - firstFrameCall_ - 1;
    while (nextDue_ < byFrame_.size() && byFrame_[nextDue_].call <= call) deliverOnFrame(byFrame_[nextDue_++].event);
}

void Runner::deliverOnFrame(const ScriptEvent& e) {
    HostState& s = hostState();
    // The flags change as the lifecycle handlers would change them, and
    // only on a change, as the application tells its delegate; the
    // application then follows on the main thread.
    auto suspend = [&s](uint8_t on) { s.suspendFlag.store(on, std::memory_order_relaxed); };
    // Resign acts only when active and not terminating, so repeated Resign events set the flag
    // once.
    auto resign = [&] {
        if (active_ && !terminating_) {
            active_ = false;
            suspend(1);
        }
    };
    // Becoming active also clears the background state.
    auto becomeActive = [&] {
        if (active_ || terminating_) return;
        background_ = false;
        active_ = true;
        suspend(0);
    };
    switch (e.kind) {
    case ScriptEvent::Down:
    case ScriptEvent::Move:
    case ScriptEvent::Up: {
        // Phases 0, 1 and 2 stand for down, move and up.
        int32_t phase = e.kind == ScriptEvent::Down ? 0 : e.kind == ScriptEvent::Move ? 1 : 2;
        // The return skips the main-thread dispatch below, so a scripted touch reaches the game
        // only through the pending touch.
        s.pendingTouch.publish(touchSampleAt(CGPointMake(e.x, e.y), 1, phase));
        return;
    }
    case ScriptEvent::Resign: resign(); break;
    case ScriptEvent::Active: becomeActive(); break;
    case ScriptEvent::Background:
        // Background resigns first; a second Background, or one after Terminate, changes nothing.
        if (!background_ && !terminating_) {
            resign();
            background_ = true;
        }
        break;
    case ScriptEvent::Foreground:
        // Foreground acts only after Background; from the active state it changes nothing.
        if (background_ && !terminating_) becomeActive();
        break;
    case ScriptEvent::Terminate:
        // After Terminate, every later lifecycle event leaves the flags as they are.
        terminating_ = true;
        s.terminateFlag.store(1, std::memory_order_relaxed);
        break;
    }
    // Lifecycle events still reach the application on the main thread, after the flags have
    // changed.
    dispatchAsyncMain([e] { performEvent(e); });
}

void Runner::scheduleScript() {
    // Runs once, and only once a frame has been counted.
    if (scriptScheduled_ || frames_.load() == 0) return;
    scriptScheduled_ = true;
    // In the order they are due, those due together in script order.
    queue_ = settings_.script;
    std::stable_sort(queue_.begin(), queue_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.atMs < b.atMs; });
    // Event times count from this moment.
    scriptStartUs_ = g_get_monotonic_time();
    armQueue();
}

int64_t Runner::scriptElapsedMs() const { return (g_get_monotonic_time() - scriptStartUs_) / 1000; }

void Runner::armQueue() {
    if (nextQueued_ >= queue_.size()) return;
    // An event already overdue waits 0 ms; the upper clamp keeps the wait within the millisecond
    // range GLib takes.
    int64_t wait = std::clamp<int64_t>(queue_[nextQueued_].atMs - scriptElapsedMs(), 0, 0x7fffffff);
    // Only one timer is armed at a time; its id is kept so the destructor can remove it.
    queueTimer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(wait), onQueueTimer, this, nullptr);
}

int Runner::onQueueTimer(void* data) {
    auto* self = static_cast<Runner*>(data);
    // Cleared because returning G_SOURCE_REMOVE ends this source; armQueue may store a new id.
    self->queueTimer_ = 0;
    int64_t now = self->scriptElapsedMs();
    // Every event due by now runs in this one callback, in queue order.
    while (self->nextQueued_ < self->queue_.size() && self->queue_[self->nextQueued_].atMs <= now) {
        performEvent(self->queue_[self->nextQueued_++]);
    }
    self->armQueue();
    return G_SOURCE_REMOVE;
}

bool Runner::frameShown(const FrameView& frame) {
    // Game thread only, so the check and the count cannot interleave.
    if (settings_.frames >= 0 && frames_.load() >= uint64_t(settings_.frames)) {
        // The exchange makes sure the stop is posted only once, whether from here or from the end
        // of this method.
        if (!stopPosted_.exchange(true)) dispatchAsyncMain(stopRun);  // a limit of 0
        return false;
    }
    // n counts this frame from 1.
    uint64_t n = frames_.fetch_add(1) + 1;
    if (n == 1 && repeatable()) {
        // Records the hook call this frame followed; the frame-timed script starts from it.
        firstFrameCall_ = hookCalls_;
    } else if (n == 1 && !settings_.script.empty()) {
        // The run's own runner, looked up when the block runs: a block left
        // over after the run finds none.
        dispatchAsyncMain([]() {
            if (Runner* r = currentRunner()) r->scheduleScript();
        });
    }
    if (!settings_.shotsDir.empty()) {
        // Every frame is kept for last.png, whether or not it is written below.
        last_.presentFrame(frame);
        // With every = 30, frames 30, 60, ... are written, as frame-000030.png and so on; frames 1
        // to 29 are not.
        if (n % uint64_t(settings_.every) == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(n));
            std::string path = settings_.shotsDir + name;
            if (writeFrame(path, frame.rgba, frame.width, frame.height)) {
                shots_.fetch_add(1);
            } else {
                std::fprintf(stderr, "mekko: cannot write %s\n", path.c_str());
            }
        }
    }
    // With a limit of 300, the stop is posted after the 300th frame; frames that arrive before it
    // takes effect are refused by the check above.
    if (settings_.frames >= 0 && n >= uint64_t(settings_.frames) && !stopPosted_.exchange(true)) {
        dispatchAsyncMain(stopRun);
    }
    return true;
}

void Runner::setOverlay(const uint32_t* argb, int32_t width, int32_t height, int32_t stride) {
    std::lock_guard<std::mutex> guard(overlayLock_);
    bool any = false;
    // The scan stops at the first pixel with a non-zero alpha.
    for (int32_t y = 0; y < height && !any; ++y) {
        // The stride is in bytes, so rows are addressed through a byte pointer and may carry
        // padding.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(argb) + size_t(y) * stride);
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] >> 24) {
                any = true;
                break;
            }
        }
    }
    if (!any) {
        // Nothing over the game: the frames are written as drawn.
        overlay_.clear();
        overlayWidth_ = overlayHeight_ = 0;
        return;
    }
    // Stored packed, width pixels per row, without the stride's padding.
    overlay_.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(&overlay_[size_t(y) * width], reinterpret_cast<const uint8_t*>(argb) + size_t(y) * stride,
                    size_t(width) * 4);
    }
    overlayWidth_ = width;
    overlayHeight_ = height;
}

bool Runner::writeFrame(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> guard(overlayLock_);
    // An overlay of another size than the frame is not used.
    bool over = !overlay_.empty() && overlayWidth_ == width && overlayHeight_ == height;
    // The screen is opaque: what blending left in the frame's alpha is not
    // part of the picture. The views over the game, premultiplied, go on top.
    composed_.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        const uint8_t* f = rgba + i * 4;
        uint8_t* out = &composed_[i * 4];
        if (!over) {
            out[0] = f[0];
            out[1] = f[1];
            out[2] = f[2];
        } else {
            uint32_t o = overlay_[i];
            uint32_t keep = 255 - (o >> 24);
            // Premultiplied source-over: overlay plus frame times (255 - alpha) / 255, rounded.
            // With alpha 128, overlay red 100 and frame red 200: keep is 127, 200 * 127 + 127 =
            // 25527, divided by 255 gives 100, so 200.
            out[0] = uint8_t(((o >> 16) & 0xff) + (f[0] * keep + 127) / 255);
            out[1] = uint8_t(((o >> 8) & 0xff) + (f[1] * keep + 127) / 255);
            out[2] = uint8_t((o & 0xff) + (f[2] * keep + 127) / 255);
        }
        out[3] = 255;
    }
    // The composed buffer is reused across writes, under the same lock as the overlay.
    return writePNGFile(path.c_str(), composed_.data(), width, height, width * 4);
}

void Runner::finish() {
    std::vector<uint8_t> lastRGBA;
    int32_t lastW = 0, lastH = 0;
    // Written only when pictures are on and the capture holds at least one frame.
    if (!settings_.shotsDir.empty() && last_.latest(&lastRGBA, &lastW, &lastH)) {
        std::string path = settings_.shotsDir + "/last.png";
        if (writeFrame(path, lastRGBA.data(), lastW, lastH)) {
            shots_.fetch_add(1);
        } else {
            std::fprintf(stderr, "mekko: cannot write %s\n", path.c_str());
        }
    }
    std::printf("mekko: %llu frames presented", static_cast<unsigned long long>(frames()));
    if (!settings_.shotsDir.empty()) std::printf(", %d pictures in %s", shotsWritten(), settings_.shotsDir.c_str());
    std::printf("\n");
    double mean = 0, p99 = 0;
    size_t count = 0;
    // Reported only with pacing on and at least two frame steps.
    if (settings_.pacing && pacing(&mean, &p99, &count)) {
        std::printf("mekko: pacing over %zu frame steps: mean %.2f ms, p99 %.2f ms\n", count, mean, p99);
    }
    if (settings_.verbose) std::fputs(startupReport("mekko: start-up: ").c_str(), stdout);
    std::fflush(stdout);
}

Runner* currentRunner() { return gRunner.load(); }
void setCurrentRunner(Runner* runner) { gRunner.store(runner); }

}  // namespace KelpaHost
