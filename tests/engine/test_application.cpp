// test-links: kelpa_ios
// The application object, the frame pacer and the scene runner, driven by a
// fake clock, a fake host hook and fake platform objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/CounterTimer.h"
#include "engine/Pointing.h"
#include "engine/ios/CounterTimerImp.h"
#include "tests/engine/test_application_fakes.h"

using namespace KelpaEngine;
using apptest::FakeWorld;

namespace {

// ---- frame pacer ----------------------------------------------------------

// One frame step of a pacing script. The clock moves by `before` (the
// frame's work, or a step of the clock) before the call; the host sleeps
// what it is asked plus `over` (an oversleep). `wake` is the clock when the
// sleep is over, from the first call's start.
struct PacedFrame {
    // Time added to the fake clock just before this frame's call, in milliseconds. It may be
    // negative to move the clock back.
    int64_t before = 0;
    // The one sleep length the pacer is expected to ask the host for on this call.
    int32_t sleep = 0;
    // Expected clock after the call, measured from the clock at the start of the script, so the
    // deadline grid can be read off directly.
    int64_t wake = 0;
    // Extra milliseconds the fake host adds after the requested sleep.
    int64_t over = 0;
    // Target frame length handed to frameStep; zero is covered by its own script.
    int32_t ms = 16;
    // Second argument to frameStep; when false the frame is not held to the deadline grid.
    bool pace = true;
};

// A named list of frames that run one after another on a single application, so each frame's
// expectation depends on the pacer state left by the earlier ones.
struct PaceScript {
    const char* what;
    std::vector<PacedFrame> frames;
};

// Each script runs in a fresh world, so the deadlines start at zero. Each script's frames chain
// through one pacer. For example, in the oversleep script the second call starts at 19 (16 + 3 of
// work) and sleeps 13 to the deadline at 32. Four more milliseconds of oversleep make it wake at
// 36. The third call starts at 39 and sleeps only 9, landing back on 48.
TEST(FramePacer, SleepsToDeadlinesATargetApart) {
    const PaceScript scripts[] = {
        {"steady frames come every target whatever the work",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 32},
          {.before = 3, .sleep = 13, .wake = 48},
          {.before = 10, .sleep = 6, .wake = 64},
          {.before = 0, .sleep = 16, .wake = 80}}},
        {"an oversleep is made up by the next sleep",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 36, .over = 4},
          {.before = 3, .sleep = 9, .wake = 48},
          {.before = 3, .sleep = 13, .wake = 64}}},
        {"a slow frame sleeps the least and the next one catches up",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 32},
          {.before = 20, .sleep = 1, .wake = 53},
          {.before = 3, .sleep = 8, .wake = 64},
          {.before = 3, .sleep = 13, .wake = 80}}},
        {"a frame just one frame late still catches up",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 32},
          {.before = 32, .sleep = 1, .wake = 65},
          {.before = 0, .sleep = 1, .wake = 66},
          {.before = 0, .sleep = 14, .wake = 80}}},
        {"a stall re-anchors the deadlines instead of racing",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 32},
          {.before = 500, .sleep = 1, .wake = 533},
          {.before = 3, .sleep = 13, .wake = 549},
          {.before = 3, .sleep = 13, .wake = 565}}},
        {"a gap past 32 bits is a stall too",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = int64_t(1) << 32, .sleep = 1, .wake = (int64_t(1) << 32) + 17},
          {.before = 0, .sleep = 16, .wake = (int64_t(1) << 32) + 33}}},
        {"a clock going back sleeps no more than the target",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 3, .sleep = 13, .wake = 32},
          {.before = -3600 * 1000, .sleep = 16, .wake = 48 - 3600 * 1000},
          {.before = 4, .sleep = 12, .wake = 64 - 3600 * 1000},
          {.before = -5, .sleep = 16, .wake = 75 - 3600 * 1000}}},
        {"a zero target only yields; pacing off sleeps the target and starts the next deadline",
         {{.before = 0, .sleep = 16, .wake = 16},
          {.before = 2, .sleep = 1, .wake = 19, .ms = 0},
          {.before = 3, .sleep = 10, .wake = 32},
          {.before = 3, .sleep = 16, .wake = 51, .pace = false},
          {.before = 30, .sleep = 16, .wake = 97, .pace = false},
          {.before = 3, .sleep = 13, .wake = 113}}},
        {"a first paced call sleeps the full target, at least 1 ms",
         {{.before = 0, .sleep = 1, .wake = 1, .ms = 0}, {.before = 0, .sleep = 16, .wake = 17}}},
        {"the start-up counts toward the first frame: a long one is not slept after",
         {{.before = 200, .sleep = 1, .wake = 201}, {.before = 3, .sleep = 13, .wake = 217}}},
        {"a short start-up leaves the rest of the target",
         {{.before = 5, .sleep = 11, .wake = 16}, {.before = 3, .sleep = 13, .wake = 32}}},
        {"a clock gone back before the first frame sleeps no more than the target",
         {{.before = -50, .sleep = 16, .wake = -34}, {.before = 3, .sleep = 13, .wake = -18}}},
    };
    // In the stall script, 500 ms of work at 32 gives a 1 ms sleep to 533. The next deadline is
    // then 549, which is the wake time plus 16, not the old grid. In the slow-frame script, waking
    // at 53 keeps the grid, so the next sleep is 8 to 64.
    for (const PaceScript& script : scripts) {
        FakeWorld w;
        const int64_t start = w.clock.t;
        int64_t over = 0;
        // The host calls this once per sleep. It reads `over` by reference, so it picks up the
        // oversleep that the loop sets for the current frame just before the call.
        w.host.script = [&](int) { w.clock.t += over; };
        for (size_t i = 0; i < script.frames.size(); ++i) {
            const PacedFrame& f = script.frames[i];
            w.clock.t += f.before;
            over = f.over;
            // Cleared per frame so the size check sees exactly the sleeps of this one call.
            w.host.sleeps.clear();
            EXPECT_EQ(w.app->frameStep(f.ms, f.pace), kStateActive);
            ASSERT_EQ(w.host.sleeps.size(), 1u) << script.what << ", frame " << i;
            EXPECT_EQ(w.host.sleeps[0], f.sleep) << script.what << ", frame " << i;
            // The wake check covers both the requested sleep and any oversleep. A pacer that
            // ignored its own oversleep would pass the sleep check here but fail this one on the
            // next frame.
            EXPECT_EQ(w.clock.t - start, f.wake) << script.what << ", frame " << i;
        }
    }
}

// The oversleeps add 1 to 3 ms and the work 2 to 9 ms, so each frame uses at most 12 of its 16 ms.
// No deadline is ever missed. Any drift could only come from the pacer failing to subtract the
// oversleep.
TEST(FramePacer, OversleepsDoNotAddUpOverManyFrames) {
    FakeWorld w;
    // Every sleep runs 1 to 3 ms long and every frame works 2 to 9 ms.
    int64_t over = 0;
    w.host.script = [&](int frame) {
        // frame % 3 is 0, 1 or 2, so the oversleep cycles through 1, 2 and 3 ms.
        over = 1 + frame % 3;
        w.clock.t += over;
    };
    const int64_t start = w.clock.t;
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) {
        w.app->frameStep(16, true);
        // (i * 7) % 8 spans 0 to 7, giving 2 to 9 ms of work. No work is added after the last
        // frame, so the final clock is that frame's wake time.
        if (i + 1 < kFrames) w.clock.t += 2 + (i * 7) % 8;
    }
    // The last frame is due at 600 targets, and woke at most its oversleep late.
    EXPECT_GE(w.clock.t - start, 16 * kFrames);
    // The upper bound is 9600 plus the largest oversleep of 3.
    EXPECT_LE(w.clock.t - start, 16 * kFrames + 3);
}

// This test uses the real monotonic clock, not a fake one, so it can only check bounds. It cannot
// check exact sleep values.
TEST(FramePacer, TheProductionClockIsMonotonicAndBoundsTheSleep) {
    apptest::FakeClock unused;
    apptest::FakeHost host(&unused);
    // The fake clock is not the one the pacer reads here. Turning off its advance keeps the fake
    // host as a pure recorder of requested sleeps.
    host.advanceClock = false;
    iOS::ApplicationSeams seams;
    seams.hook = &host;  // records only: no real sleep
    // No platform is given; the test never asks for graphics, audio or pointing, so frameStep must
    // work without them.
    seams.platform = nullptr;
    FrameClock& clock = monotonicClock();
    const int64_t beforeMade = clock.nowMs();
    RefPtr<iOS::ApplicationImp> app = makeRef<iOS::ApplicationImp>("mekko", seams);
    app->frameStep(16, true);
    // The first sleep is the target less what passed since the making.
    const int64_t sinceMade = clock.nowMs() - beforeMade;
    for (int i = 1; i < 50; ++i) app->frameStep(16, true);
    ASSERT_EQ(host.sleeps.size(), 50u);
    // If making the application took, say, 3 ms, the first sleep must be at least 13. The max with
    // 1 matches the pacer's minimum sleep.
    EXPECT_GE(host.sleeps[0], std::max<int64_t>(1, 16 - sinceMade));
    // Because the recording host never really sleeps, the real clock barely moves. Every sleep
    // must still stay within 1 to the target.
    for (int32_t s : host.sleeps) {
        EXPECT_GE(s, 1);
        EXPECT_LE(s, 16);
    }
    int64_t a = clock.nowMs();
    // This is a real sleep, checked against the same monotonic clock.
    sleepMilliseconds(2);
    EXPECT_GE(clock.nowMs() - a, 2);
}

// ---- state transitions ----------------------------------------------------

TEST(ApplicationState, PauseResumeAndTerminateActOnTheObjectsOnce) {
    FakeWorld w;
    // The objects are made first so that the pause and resume rows have something to release and
    // restore.
    ASSERT_TRUE(w.app->getGraphics());
    ASSERT_TRUE(w.app->getAudio());
    struct Step {
        bool suspend, terminate;
        int32_t state;
        uint32_t previous;
        std::vector<std::string> calls;
    };
    // Each row gives the host flags, the expected state and previous state, and the platform
    // calls. The third and fifth rows repeat the state before them and must log nothing. The last
    // row shows that terminating from active neither releases nor pauses anything.
    const Step steps[] = {
        {false, false, 0, 0, {}},
        {true, false, 1, 1, {"releaseGraphics", "pauseAudio"}},
        {true, false, 1, 1, {}},
        {false, false, 0, 0, {"restoreGraphics", "resumeAudio"}},
        {false, false, 0, 0, {}},
        {false, true, 3, 0, {}},
        {false, true, 3, 0, {}},
    };
    int i = 0;
    for (const Step& s : steps) {
        w.platform.log.clear();
        w.host.suspend = s.suspend;
        w.host.terminate = s.terminate;
        EXPECT_EQ(w.app->frameStep(16, true), s.state) << "step " << i;
        EXPECT_EQ(w.app->getState(), s.state) << "step " << i;
        EXPECT_EQ(w.app->previousState(), s.previous) << "step " << i;
        EXPECT_EQ(w.platform.log, s.calls) << "step " << i;
        ++i;
    }
}

// Clearing the suspend flag in the same frame as terminating must not restore graphics or resume
// audio. The previous state stays paused.
TEST(ApplicationState, TerminatingWhilePausedResumesNothing) {
    FakeWorld w;
    w.app->getGraphics();
    w.app->getAudio();
    w.host.suspend = true;
    EXPECT_EQ(w.app->frameStep(16, true), kStatePaused);
    w.platform.log.clear();
    w.host.suspend = false;
    w.host.terminate = true;
    EXPECT_EQ(w.app->frameStep(16, true), kStateTerminating);
    EXPECT_TRUE(w.platform.log.empty());
    EXPECT_EQ(w.app->previousState(), uint32_t(kStatePaused));
}

// Without graphics or audio having been requested, a pause and resume neither creates them nor
// logs any call.
TEST(ApplicationState, TransitionsWithoutObjectsCallNothing) {
    FakeWorld w;
    w.host.suspend = true;
    EXPECT_EQ(w.app->frameStep(16, true), kStatePaused);
    w.host.suspend = false;
    EXPECT_EQ(w.app->frameStep(16, true), kStateActive);
    EXPECT_TRUE(w.platform.log.empty());
    EXPECT_EQ(w.platform.graphicsMade + w.platform.audioMade, 0);
}

// With both flags set, the state reads as terminating.
TEST(ApplicationState, TerminatedFlagWinsOverSuspended) {
    FakeWorld w;
    w.app->setSuspended(true);
    EXPECT_EQ(w.app->getState(), kStatePaused);
    w.app->setTerminated(true);
    EXPECT_EQ(w.app->getState(), kStateTerminating);
}

// ---- the application object -----------------------------------------------

TEST(Application, ConstructionDefaultsAndName) {
    FakeWorld w;
    EXPECT_STREQ(w.app->getName(), "mekko");
    // The virtual and screen sizes asserted here are what a fresh application reports before any
    // setter runs.
    EXPECT_EQ(w.app->getVirtualWidth(), 540);
    EXPECT_EQ(w.app->getVirtualHeight(), 960);
    EXPECT_EQ(w.app->getScreenWidth(), 320);
    EXPECT_EQ(w.app->getScreenHeight(), 480);
    EXPECT_EQ(w.app->getState(), kStateActive);
    EXPECT_FALSE(w.app->isPad());

    // A writable buffer lets the test change the source after setName. This proves the application
    // keeps its own copy.
    char buf[16];
    std::strcpy(buf, "other");
    const char* copy = w.app->setName(buf);
    EXPECT_NE(copy, buf);
    buf[0] = 'X';
    EXPECT_STREQ(w.app->getName(), "other");
    // A null name clears the stored name, and setName returns null in that case.
    EXPECT_EQ(w.app->setName(nullptr), nullptr);
    EXPECT_EQ(w.app->getName(), nullptr);
}

TEST(Application, ScreenSizeNeverShrinks) {
    struct Case {
        int32_t w, h, expectW, expectH;
    };
    // Each dimension is raised to its minimum of 320 by 480 independently. For example, 768 by 400
    // keeps the width and lifts only the height to 480.
    const Case cases[] = {{375, 667, 375, 667}, {300, 400, 320, 480}, {768, 400, 768, 480}};
    for (const Case& c : cases) {
        FakeWorld w;
        w.app->setScreenSize(c.w, c.h);
        EXPECT_EQ(w.app->getScreenWidth(), c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(w.app->getScreenHeight(), c.expectH) << c.w << "x" << c.h;
    }
}

// The 43-pixel offset on each side of a 768 screen leaves 682 pixels for 640 virtual units. So x =
// 320 maps to 43 + 341. The height has no offset, so 960 virtual units fill 1024 pixels and 480
// maps to 512. With a zero virtual size, every position collapses to the offset.
TEST(Application, MapsVirtualPositionsIntoTheLetterbox) {
    FakeWorld w;
    w.app->setScreenSize(768, 1024);
    w.app->setVirtualSize(640, 960);
    w.app->setViewportOffset(43, 0);
    EXPECT_EQ(w.app->mapToScreenX(0), 43);
    EXPECT_EQ(w.app->mapToScreenX(640), 43 + 682);
    EXPECT_EQ(w.app->mapToScreenX(320), 43 + 341);
    EXPECT_EQ(w.app->mapToScreenY(960), 1024);
    EXPECT_EQ(w.app->mapToScreenY(480), 512);
    w.app->setVirtualSize(0, 0);
    EXPECT_EQ(w.app->mapToScreenX(100), 43);
    EXPECT_EQ(w.app->mapToScreenY(100), 0);
}

// The application keeps one reference to each object it makes and hands out further references to
// the same one.
TEST(Application, ObjectsAreMadeOnceAndShared) {
    FakeWorld w;
    Graphics* raw = nullptr;
    {
        RefPtr<Graphics> a = w.app->getGraphics();
        RefPtr<Graphics> b = w.app->getGraphics();
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        raw = a.get();
        // dynamic_cast<void*> yields the most-derived object's address, which is what refCountOf
        // is given.
        EXPECT_EQ(refCountOf(dynamic_cast<void*>(raw)), 3u);  // the application's + a + b
    }
    // When both local references go, only the application's reference remains.
    EXPECT_EQ(refCountOf(dynamic_cast<void*>(raw)), 1u);
    EXPECT_EQ(w.platform.graphicsMade, 1);
    EXPECT_EQ(w.app->getAudio().get(), w.app->getAudio().get());
    EXPECT_EQ(w.app->getPointing().get(), w.app->getPointing().get());
    EXPECT_EQ(w.platform.audioMade, 1);
    EXPECT_EQ(w.platform.pointingMade, 1);
}

// A failed creation is not remembered. The counts of 2 include the failed attempt as well as the
// later success.
TEST(Application, AFailedObjectIsTriedAgainOnTheNextRequest) {
    FakeWorld w;
    w.platform.failGraphics = true;
    w.platform.failAudio = true;
    EXPECT_FALSE(w.app->getGraphics());
    EXPECT_FALSE(w.app->getAudio());
    w.platform.failGraphics = false;
    w.platform.failAudio = false;
    EXPECT_TRUE(w.app->getGraphics());
    EXPECT_TRUE(w.app->getAudio());
    EXPECT_EQ(w.platform.graphicsMade, 2);
    EXPECT_EQ(w.platform.audioMade, 2);
}

// Audio is made first and pointing last. This shows the destruction order is fixed by the
// application, not by the order the objects were requested in.
TEST(Application, DestroysTouchInputThenGraphicsThenAudio) {
    FakeWorld w;
    w.app->getAudio();
    w.app->getGraphics();
    w.app->getPointing();
    w.platform.log.clear();
    w.app.reset();
    EXPECT_EQ(w.platform.log, (std::vector<std::string>{"~pointing", "~graphics", "~audio"}));
}

// An application made with no hook in its seams follows the installed hook. The sleep counts show
// the hook is looked up on each frame, not captured at construction.
TEST(Application, UsesTheInstalledHostHookWhenMadeWithout) {
    apptest::FakeClock clock;
    apptest::FakeHost host(&clock);
    installHostHook(&host);
    {
        iOS::ApplicationSeams seams;
        seams.clock = &clock;
        RefPtr<iOS::ApplicationImp> app = makeRef<iOS::ApplicationImp>("mekko", seams);
        app->frameStep(16, true);
        EXPECT_EQ(host.sleeps.size(), 1u);
        // Installing null must fall back to a default hook rather than leave none installed.
        installHostHook(nullptr);
        EXPECT_NE(&installedHostHook(), &host);
        app->frameStep(1, false);  // the default hook sleeps 1 ms
        EXPECT_EQ(host.sleeps.size(), 1u);
    }
}

TEST(CounterTimer, ElapsedTimeAndOnceASecondRate) {
    struct ScriptedTimer : CounterTimer {
        std::vector<double> times;
        size_t i = 0;
        // Once the script runs out, the last time repeats, so extra calls read a clock that has
        // stopped.
        double now() override { return times[std::min(i++, times.size() - 1)]; }
    } t;
    t.times = {100.0, 100.5, 101.0, 101.25, 101.25};
    t.update(false);
    EXPECT_EQ(t.elapsed(), 0.0);
    t.update(false);
    EXPECT_EQ(t.elapsed(), 0.5);
    EXPECT_EQ(t.framesPerSecond(), 0.0);
    t.update(false);  // one second since the sample start: 3 frames over 1 s
    EXPECT_EQ(t.previousElapsed(), 0.5);
    EXPECT_EQ(t.framesPerSecond(), 3.0);
    EXPECT_EQ(t.framesCounted(), 0u);
    t.update(true);  // forced: 1 frame over 0.25 s
    EXPECT_EQ(t.framesPerSecond(), 4.0);
    t.update(true);  // forced over no time: the rate is kept
    EXPECT_EQ(t.framesPerSecond(), 4.0);

    RefPtr<CounterTimer> real = iOS::CounterTimerImp::create();
    ASSERT_TRUE(real);
    // The real timer reports seconds close to the C wall-clock time.
    EXPECT_NEAR(real->now(), double(time(nullptr)), 2.0);
}

// ---- scene runner ---------------------------------------------------------

// A scene that logs what the runner does with it. update() stays until
// `switchAt` (then returns `next`, or null when there is none); draw answers
// `presentAnswer`; `invalidateEachFrame` marks it dirty in every update.
struct LogScene : Scene {
    // The log is borrowed, not owned. Scenes push to it from their destructor, so it must outlive
    // every scene.
    LogScene(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    ~LogScene() override { log->push_back("~" + name); }

    std::string name;
    std::vector<std::string>* log;
    int updates = 0;
    int draws = 0;
    int switchAt = -1;  // update number (from 1) that leaves
    RefPtr<Scene> next;
    bool presentAnswer = true;
    bool invalidateEachFrame = false;
    std::function<void(Application*)> onInit;
    std::function<void(Application*, int)> onUpdate;

    int32_t init(Application* app) override {
        log->push_back("init " + name);
        if (onInit) onInit(app);
        return 1;
    }
    RefPtr<Scene> update(Application* app) override {
        ++updates;
        log->push_back("update " + name);
        if (onUpdate) onUpdate(app, updates);
        if (invalidateEachFrame) invalidate();
        if (updates == switchAt) {
            // Moving the next scene out means this scene no longer holds it after the switch. The
            // runner's reference then decides when the next scene is destroyed.
            RefPtr<Scene> n = std::move(next);
            return n;
        }
        // Returning itself keeps this scene current for another frame.
        return self();
    }
    bool draw(Application*, Graphics* g) override {
        // A draw is only expected when graphics exist.
        EXPECT_NE(g, nullptr);
        ++draws;
        log->push_back("draw " + name);
        return presentAnswer;
    }
};

// Returns the concrete type so tests can set its fields before handing it to the runner.
RefPtr<LogScene> makeScene(const char* name, std::vector<std::string>* log) {
    return makeRef<LogScene>(name, log);
}

int countOf(const std::vector<std::string>& log, const std::string& what) {
    return int(std::count(log.begin(), log.end(), what));
}

// The runner calls frameStep once per update: four updates give four sleeps. The update that
// returns null is not drawn.
TEST(SceneRunner, InitOnceThenUpdateEveryFrameUntilNull) {
    FakeWorld w;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    a->switchAt = 4;  // no next scene: the runner stops
    a->invalidateEachFrame = true;
    runScenes(w.app.get(), std::move(a));
    EXPECT_FALSE(w.host.safetyHit);
    EXPECT_EQ(countOf(log, "init A"), 1);
    EXPECT_EQ(countOf(log, "update A"), 4);
    EXPECT_EQ(countOf(log, "draw A"), 3);  // the fourth update left
    EXPECT_EQ(log.back(), "~A");
    EXPECT_EQ(w.host.sleeps.size(), 4u);
}

TEST(SceneRunner, AnotherSceneReplacesTheOldOneBeforeItsInitAndInputIsLockedUntilThen) {
    FakeWorld w;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    RefPtr<LogScene> b = makeScene("B", &log);
    a->switchAt = 2;
    a->next = b;
    b->switchAt = 3;
    // The scene's init runs while pointing is locked. Its first update runs unlocked and sees no
    // events, not even the one injected during init.
    bool lockedDuringInit = false;
    b->onInit = [&](Application* app) {
        auto* p = static_cast<iOS::PointingImp*>(app->getPointing().get());
        lockedDuringInit = p->isLocked();
        // An event arriving between the switch and the init is dropped.
        p->intake(10, 20, 1, kPhaseBegan);
    };
    int eventsSeenByB = -1;
    bool lockedInB = true;
    b->onUpdate = [&](Application* app, int n) {
        auto* p = static_cast<iOS::PointingImp*>(app->getPointing().get());
        if (n == 1) {
            eventsSeenByB = p->readCount();
            lockedInB = p->isLocked();
        }
    };
    // Dropping the test's reference leaves B held only through A's `next` and then by the runner.
    // The final "~B" therefore shows that the runner released it.
    b.reset();
    runScenes(w.app.get(), std::move(a));

    auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    // A is destroyed before B's init, so the two scenes never run side by side.
    EXPECT_LT(at("~A"), at("init B"));
    EXPECT_TRUE(lockedDuringInit);
    EXPECT_FALSE(lockedInB);
    EXPECT_EQ(eventsSeenByB, 0);
    EXPECT_EQ(countOf(log, "init B"), 1);
    EXPECT_EQ(countOf(log, "update B"), 3);
    EXPECT_EQ(log.back(), "~B");
}

TEST(SceneRunner, ATouchReachesTheSceneThroughTheHostHook) {
    FakeWorld w;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    a->switchAt = 3;
    std::vector<uint8_t> flags;
    // The touch is published during the host's first frame call, before the first update, so it
    // should reach the scene through pointing.
    w.host.script = [&](int frame) {
        if (frame == 1) w.host.pending.publish({100, 200, 1, kPhaseBegan});
    };
    a->onUpdate = [&](Application* app, int) {
        RefPtr<Pointing> p = app->getPointing();
        TouchRecord r[kTouchRecordCapacity];
        int32_t n = p->getCount();
        p->getTouches(r, n);
        for (int32_t i = 0; i < n; ++i) flags.push_back(r[i].flags);
        auto* imp = static_cast<iOS::PointingImp*>(p.get());
        // The check on the event's contents only runs on an update that has read exactly one
        // event.
        if (imp->readCount() == 1) {
            EXPECT_EQ(imp->readEvents()[0].type, kTouchDown);
            EXPECT_EQ(imp->readEvents()[0].x, 100);
        }
    };
    runScenes(w.app.get(), std::move(a));
    // Across all three updates, exactly one touch record is seen.
    EXPECT_EQ(flags, (std::vector<uint8_t>{3}));
}

// With switchAt at 6 there are six updates and at most five draws, because the sixth update
// leaves. A scene starts dirty, a presented draw clears that, and a declined draw keeps it dirty
// for the next frame.
TEST(SceneRunner, DrawsOnlyWhenDirtyAndClearsDirtOnlyWhenPresented) {
    struct Case {
        const char* what;
        bool invalidateEachFrame, presentAnswer;
        int draws, presents;
    };
    const Case cases[] = {
        {"clean scene: only its first frame", false, true, 1, 1},
        {"a draw that declines stays dirty", false, false, 5, 0},
        {"dirty every frame", true, true, 5, 5},
    };
    for (const Case& c : cases) {
        FakeWorld w;
        std::vector<std::string> log;
        RefPtr<LogScene> a = makeScene("A", &log);
        a->switchAt = 6;
        a->invalidateEachFrame = c.invalidateEachFrame;
        a->presentAnswer = c.presentAnswer;
        runScenes(w.app.get(), std::move(a));
        EXPECT_EQ(countOf(log, "draw A"), c.draws) << c.what;
        EXPECT_EQ(countOf(w.platform.log, "present"), c.presents) << c.what;
    }
}

TEST(SceneRunner, PausedFramesUpdateButDrawNothingAndTheReturnIsDrawn) {
    FakeWorld w;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    a->switchAt = 8;  // a clean scene after its first frame
    std::vector<int> drawnAt;  // update numbers after which a draw happened
    // The host's frames 2 to 4 fall on updates 3 to 5, because the runner's frame call comes
    // before each update.
    w.host.script = [&](int frame) { w.host.suspend = (frame >= 2 && frame <= 4); };
    int lastDraws = 0;
    LogScene* raw = a.get();
    a->onUpdate = [&](Application*, int n) {
        // A change in the draw count since the last update means a draw happened after update n -
        // 1.
        if (raw->draws != lastDraws) drawnAt.push_back(n - 1);
        lastDraws = raw->draws;
    };
    runScenes(w.app.get(), std::move(a));
    // Paused during updates 3-5: drawn after update 1 (dirty at start) and
    // after update 6 (the first active frame after the pause).
    EXPECT_EQ(drawnAt, (std::vector<int>{1, 6}));
    EXPECT_EQ(countOf(log, "update A"), 8);
    // A three-frame pause releases and restores graphics once each, not once per paused frame.
    EXPECT_EQ(countOf(w.platform.log, "releaseGraphics"), 1);
    EXPECT_EQ(countOf(w.platform.log, "restoreGraphics"), 1);
}

// Terminating is set in the host's fifth frame call, so the runner stops without a fifth update.
// The expected counts show the sixth frame call returning terminating, with no sixth update.
TEST(SceneRunner, TerminatingEndsTheRunnerWithinAFrame) {
    FakeWorld w;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    a->invalidateEachFrame = true;  // never leaves on its own
    w.host.script = [&](int frame) {
        if (frame == 5) w.host.terminate = true;
    };
    runScenes(w.app.get(), std::move(a));
    EXPECT_FALSE(w.host.safetyHit);
    // Six frame calls are made against five updates: the last call reports terminating and the
    // loop ends without updating.
    EXPECT_EQ(w.host.sleeps.size(), 6u);
    EXPECT_EQ(countOf(log, "update A"), 5);
    EXPECT_EQ(log.back(), "~A");
}

// When the application is already terminating, the scene is released without init or update. A
// null scene or a null application returns without running anything, and the scene passed in is
// still destroyed.
TEST(SceneRunner, TerminatedBeforeTheStartRunsNothing) {
    FakeWorld w;
    std::vector<std::string> log;
    w.app->setTerminated(true);
    runScenes(w.app.get(), makeScene("A", &log));
    EXPECT_EQ(log, (std::vector<std::string>{"~A"}));
    runScenes(w.app.get(), nullptr);
    runScenes(nullptr, makeScene("B", &log));
    EXPECT_EQ(log.back(), "~B");
}

// The scene keeps updating every frame even though graphics cannot be made and it is dirty each
// frame. draw is never called.
TEST(SceneRunner, WithoutGraphicsNothingIsDrawn) {
    FakeWorld w;
    w.platform.failGraphics = true;
    std::vector<std::string> log;
    RefPtr<LogScene> a = makeScene("A", &log);
    a->switchAt = 3;
    a->invalidateEachFrame = true;
    runScenes(w.app.get(), std::move(a));
    EXPECT_EQ(countOf(log, "update A"), 3);
    EXPECT_EQ(countOf(log, "draw A"), 0);
}

}  // namespace
