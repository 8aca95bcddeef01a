#include "game/CopyrightScene.h"

#include <cstdint>
#include <string>

#include "engine/AssetReport.h"
#include "engine/FontShadow.h"
#include "engine/Resource.h"
#include "engine/Sprite2D.h"
#include "engine/TextUtil.h"
#include "engine/ios/AdsenseImp.h"
#include "engine/ios/ResourceImp.h"
#include "game/ConfigScene.h"
#include "game/GameData.h"
#include "game/SceneAudio.h"

namespace mekko {

using namespace KelpaEngine;

namespace {

constexpr char kCopyrightFile[] = "copyright.txt";

int32_t clampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

void ScrollInertia::reset() {
    velocity = 0;
    sampleCount = 0;
    for (int32_t& h : history) h = 0;
}

// The first sample after a reset or release sets last to y, so its delta is 0. Deltas shift in at
// index 0, newest first. For example, samples 100, 90, 70 give deltas 0, -10, -20. The int64
// difference is clamped so that extreme y values cannot overflow.
int32_t ScrollInertia::addSample(int32_t y) {
    if (sampleCount == 0) last = y;
    for (int32_t i = kHistory - 1; i > 0; --i) history[i] = history[i - 1];
    const int32_t delta = clampToInt32(int64_t(y) - last);
    history[0] = delta;
    if (sampleCount < INT32_MAX) ++sampleCount;
    velocity = delta;
    last = y;
    return delta;
}

// Averages the nonzero deltas among the last min(sampleCount, kHistory) samples. For example,
// history 0, -10, -20 gives -30 / 2 = -15. With no samples the velocity stays as it was. Resetting
// sampleCount makes the next addSample start fresh.
int32_t ScrollInertia::release() {
    if (sampleCount >= 1) {
        const int32_t n = sampleCount < kHistory ? sampleCount : kHistory;
        int64_t sum = 0;
        int32_t nonZero = 0;
        for (int32_t i = 0; i < n; ++i) {
            sum += history[i];
            if (history[i] != 0) ++nonZero;
        }
        velocity = nonZero ? clampToInt32(sum / nonZero) : 0;
    }
    sampleCount = 0;
    return velocity;
}

// Returns the current velocity, then decays it by 5%, truncating toward zero. For example, 10
// becomes 9, and 1 becomes 0, so a fling always stops.
int32_t ScrollInertia::step() {
    const int32_t now = velocity;
    velocity = int32_t(float(velocity) * 0.95f);
    return now;
}

GameScene_Copyright::~GameScene_Copyright() {
    // The lines are the scene's own whichever way it ends (back button or
    // the application terminating on this screen).
    freeLines(&lines_);
}

SceneRef GameScene_Copyright::create(Application*, GameData* data) { return makeRef<GameScene_Copyright>(data); }

int32_t GameScene_Copyright::init(Application* app) {
    offset_ = layoutOffset(app);
    graphics_ = app->getGraphics();
    audio_ = makeSceneAudio(app);
    ads_ = iOS::AdsenseImp::create(app);
    if (audio_) tap_ = audio_->createSound(1, "sound/button_tap.wav", 0, true);
    background_ = Image::load(graphics_, "main_bg1.png");
    stage_ = Image::load(graphics_, "main_stage.png");
    chest_ = Image::load(graphics_, "main_treasure.png");
    font_ = FontShadow::create(app, "GenShinGothic-Medium.ttf", 13, 13);
    back_ = Button::create(graphics_.get(), offset_ + 25, 70, "btn_back_off.png", "btn_back_on.png",
                           Sprite2D::kMiddle);

    // A missing or unreadable notice file leaves an empty viewer, said like
    // any broken asset. One that is not quite UTF-8 is said too, and shown
    // whole: a NUL does not end it and what does not decode shows as U+FFFD.
    freeLines(&lines_);
    std::string why;
    if (RefPtr<Resource> text = iOS::ResourceImp::load(app, kCopyrightFile, &why)) {
        const char* data = reinterpret_cast<const char*>(text->getData());
        size_t replaced = 0;
        // An empty file is never repaired, so shown stays null for it.
        char* shown = text->getSize() > 0 ? utf8Repaired(data, text->getSize(), &replaced) : nullptr;
        if (text->getSize() == 0) {
            reportBrokenAsset(kCopyrightFile, "empty file");
        } else if (!shown || splitLines(&lines_, shown) < 0) {
            // Drops any partly built lines so that lines_ stays consistent with the empty viewer.
            freeLines(&lines_);
            reportBrokenAsset(kCopyrightFile, "out of memory for its lines");
        } else if (replaced > 0) {
            const std::string bad = "not UTF-8 text: " + std::to_string(replaced) +
                                    " NULs or byte sequences that do not decode are shown as U+FFFD";
            reportBrokenAsset(kCopyrightFile, bad.c_str());
        }
        engineFree(shown);
    } else {
        reportBrokenAsset(kCopyrightFile, why.c_str());
    }
    lineImages_ = RefArray<RefPtr<Image>>::make(size_t(lines_.count));
    // Without one image slot per line, the viewer falls back to empty. maxScroll_ is computed
    // after this, so it reflects the dropped lines.
    if (!lineImages_ && lines_.count > 0) freeLines(&lines_);
    // Computed in int64. The result is negative when the whole text fits on the screen.
    maxScroll_ = clampToInt32((int64_t(lines_.count) + 1) * lineHeight_ - kDesignHeight);
    return 1;
}

bool GameScene_Copyright::hasLineImage(int32_t i) const {
    return lineImages_ && i >= 0 && i < lines_.count && lineImages_[size_t(i)];
}

int32_t GameScene_Copyright::renderedLineCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < lines_.count; ++i) n += hasLineImage(i) ? 1 : 0;
    return n;
}

void GameScene_Copyright::updateWindow() {
    const int32_t count = lines_.count;
    int32_t first = scroll_ / lineHeight_;
    int32_t end = first + kDesignHeight / lineHeight_;
    // Division truncates toward zero, so first goes negative once scroll_ reaches -lineHeight_ or
    // less. For example, a scroll_ of -45 with a lineHeight_ of 20 gives -2, which is then reset
    // to 0.
    if (scroll_ < -(lineHeight_ - 1)) first = 0;
    if (first > count) first = count;
    if (end < 0) end = 0;
    if (end > count) end = count;
    first_ = first;
    end_ = end;
}

void GameScene_Copyright::renderVisible() {
    if (!lineImages_ || !font_) return;
    int32_t tries = 0;
    // tries counts failed renders too, which bounds the work in each update. A failed slot stays
    // empty and is tried again in the next update.
    for (int32_t i = first_; i < end_ && tries < kRenderPerUpdate; ++i) {
        RefPtr<Image>& slot = lineImages_[size_t(i)];
        if (slot) continue;
        ++tries;
        slot = makeTextLabel(graphics_.get(), font_.get(), lines_.lines[i]);
    }
}

void GameScene_Copyright::releaseFarLines() {
    if (!lineImages_) return;
    // The bounds are in int64 so that the margin cannot overflow. Released lines are rendered
    // again when the window reaches them.
    const int64_t low = int64_t(first_) - kKeepMargin;
    const int64_t high = int64_t(end_) + kKeepMargin;
    for (int32_t i = 0; i < lines_.count; ++i) {
        if (i < low || i > high) lineImages_[size_t(i)].reset();
    }
}

RefPtr<Scene> GameScene_Copyright::update(Application* app) {
    TouchFrame touches;
    touches.read(app);
    bool sawDown = false;
    for (int32_t i = 0; i < touches.count; ++i) {
        const TouchRecord& r = touches.records[i];
        if (r.flags & kTouchFlagNewDown) {
            // A new touch starts tracking from its start point when that point is on screen.
            if (r.startY >= 0) inertia_.addSample(r.startY);
            idle_ = 0;
            sawDown = true;
        } else if (r.flags & kTouchFlagMoved) {
            if (inertia_.isTracking()) inertia_.addSample(r.y);
        } else {
            // Any other record ends the drag and turns the recent deltas into fling velocity.
            inertia_.release();
        }
    }
    if (!sawDown && idle_ < INT32_MAX) ++idle_;

    // A positive delta (a finger moving down) lowers scroll_, which moves the text down with the
    // finger.
    scroll_ = clampToInt32(int64_t(scroll_) - inertia_.step());

    // After kSpringIdle updates with no new touch, overscroll halves in each update. For example,
    // -40 becomes -20 and then -10. With a maxScroll_ of 500, 540 becomes 520.
    if (idle_ >= kSpringIdle) {
        if (scroll_ < 0) scroll_ /= 2;
        if (scroll_ > maxScroll_) scroll_ = clampToInt32(int64_t(maxScroll_) + (int64_t(scroll_) - maxScroll_) / 2);
    }

    updateWindow();
    renderVisible();
    releaseFarLines();

    if (SceneRef next = leaveOnClick(app, data_, back_.get(), touches, tap_.get(), nullptr, &GameScene_Config::create)) {
        // The notice's lines are freed as soon as the scene is left, not at its destruction.
        freeLines(&lines_);
        return next;
    }
    if (ads_) {
        ads_->show(kAdTopBanner, false);
        ads_->show(kAdBottomBanner, false);
    }
    invalidate();
    return self();
}

bool GameScene_Copyright::draw(Application*, Graphics* graphics) {
    if (background_) graphics->drawImage(offset_ - 90, 0, background_);
    if (stage_) graphics->drawImage(offset_ + 60, 700, stage_);
    if (chest_) graphics->drawImage(offset_ + 204, 250, chest_);
    graphics->setColor(0.1f, 0.1f, 0.1f, 0.4f);
    graphics->fillRect(0, 0, 640, 1000);
    for (int32_t i = first_; i < end_; ++i) {
        if (!hasLineImage(i)) continue;
        // The product is taken in int64 and clamped, so large line indexes cannot overflow.
        const int32_t y = clampToInt32(int64_t(lineHeight_) * i - scroll_);
        graphics->drawImageScaled(offset_ + 2, y, lineImages_[size_t(i)]);
    }
    if (back_) back_->draw(graphics, 0, 0);
    return true;
}

}  // namespace mekko
