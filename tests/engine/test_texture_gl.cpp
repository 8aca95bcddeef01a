// test-links: kelpa_ios platform_gl
// Texture pages, images and sprites over a real GL ES 2.0 context (Mesa's
// surfaceless EGL): uploads, restoring after the context is made anew, the
// graphics object going first, and loading image files.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Heap.h"
#include "engine/Image.h"
#include "engine/Sprite2D.h"
#include "engine/Texture.h"
#include "engine/ios/ApplicationImp.h"
#include "engine/ios/Factories.h"
#include "engine/ios/GraphicsImp.h"
#include "engine/ios/Paths.h"
#include "engine/ios/TextureImp.h"
#include "platform/egl/HostGL.h"
#include "tests/support/png_fixtures.h"
#include "tests/support/stderr_capture.h"

using namespace KelpaEngine;

namespace {

using testsupport::Bytes;
using testsupport::encodeRgbaPng;

// Reads a block of a GL texture through a framebuffer of our own.
Bytes readTexture(uint32_t name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The current binding is saved and put back afterwards, so the engine's own framebuffer stays
    // bound after the read.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // Filled with 0xCD so that pixels the read did not write cannot match a pattern. An incomplete
    // framebuffer gives an empty vector, which never equals expected bytes.
    Bytes out(size_t(w) * h * 4, 0xCD);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    else
        out.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return out;
}

Bytes pattern(int32_t w, int32_t h, uint8_t seed) {
    Bytes b(size_t(w) * h * 4);
    // For seed 1 and i = 13 the byte is 1 + 91 + 1 = 93. The i / 13 term keeps the bytes from
    // repeating every 256 as 7 * i alone would.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(seed + i * 7 + i / 13);
    return b;
}

// A texture of w x h holding pattern(w, h, seed), which *pixels gets; null
// when it cannot be made.
RefPtr<Texture> patterned(Graphics* graphics, int32_t w, int32_t h, uint8_t seed, Bytes* pixels) {
    // The expected pixels are filled even when create fails, so the caller's buffer is always set.
    RefPtr<Texture> t = Texture::create(graphics, w, h);
    *pixels = pattern(w, h, seed);
    if (t) t->update(pixels->data());
    return t;
}

// Read fresh each time, because a page's GL name changes across restores and is kNoGLName while
// there is no context.
uint32_t glNameOf(const RefPtr<Texture>& t) { return *t->getPage()->getGLName(); }

Bytes readBack(const RefPtr<Texture>& t) {
    // Only the texture's own region within its page is read, at regionX and regionY.
    return readTexture(glNameOf(t), t->regionX(), t->regionY(), t->getWidth(), t->getHeight());
}

void writeFile(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT only returns from this helper, so the calling test goes on after a failure here.
    // Empty data still creates an empty file.
    ASSERT_NE(f, nullptr);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// SetUp builds an application, its graphics object and a live surfaceless context. TearDown drops
// the graphics object before the application and expects no texture page to be left.
class TextureGL : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = makeRef<iOS::ApplicationImp>("imagetest");
        ASSERT_TRUE(app_);
        graphics_ = iOS::createGraphicsImp(app_.get());
        ASSERT_TRUE(graphics_);
        imp_ = dynamic_cast<iOS::GraphicsImp*>(graphics_.get());
        ASSERT_NE(imp_, nullptr);
        ASSERT_TRUE(imp_->hasContext()) << "no surfaceless EGL context";
    }
    void TearDown() override {
        graphics_ = nullptr;
        app_ = nullptr;
        EXPECT_EQ(TextureHandle::firstPage(), nullptr);
    }
    RefPtr<iOS::ApplicationImp> app_;
    RefPtr<Graphics> graphics_;
    iOS::GraphicsImp* imp_ = nullptr;
};

}  // namespace

TEST_F(TextureGL, UpdatedPixelsReachTheGLTexture) {
    // Both small textures share one page, sized 128 wide for a width of 100. The 300-wide texture
    // at the end needs a page 512 wide.
    RefPtr<Texture> a = Texture::create(graphics_.get(), 100, 40);
    RefPtr<Texture> b = Texture::create(graphics_.get(), 13, 7);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->getPage(), b->getPage());
    EXPECT_EQ(a->getPage()->getWidth(), 128);
    EXPECT_TRUE(glIsTexture(glNameOf(a)));
    Bytes pa = pattern(100, 40, 1), pb = pattern(13, 7, 99);
    a->update(pa.data());
    b->update(pb.data());
    EXPECT_EQ(readBack(a), pa);
    EXPECT_EQ(readBack(b), pb);
    // A page of its own for what does not fit.
    RefPtr<Texture> wide = Texture::create(graphics_.get(), 300, 20);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->getPage()->getWidth(), 512);
    EXPECT_NE(glNameOf(wide), glNameOf(a));
}

TEST_F(TextureGL, RefusedSizesMakeNoTexture) {
    // Zero, negative and 1 << 20 sizes and a null graphics object are all refused, and none of
    // them leaves a page behind.
    for (auto s : {std::pair{0, 10}, {10, 0}, {-1, -1}, {1, 1 << 20}}) {
        EXPECT_FALSE(Texture::create(graphics_.get(), s.first, s.second)) << s.first << "x" << s.second;
    }
    EXPECT_FALSE(Texture::create(nullptr, 8, 8));
    EXPECT_EQ(TextureHandle::firstPage(), nullptr);
}

TEST_F(TextureGL, TexturesSurviveReleaseAndRestoreOfTheContext) {
    RefPtr<Texture> a = Texture::create(graphics_.get(), 64, 64);
    RefPtr<Texture> b = Texture::create(graphics_.get(), 200, 50);
    RefPtr<Texture> c = Texture::create(graphics_.get(), 30, 30);
    ASSERT_TRUE(a && b && c);
    Bytes pa = pattern(64, 64, 3), pb = pattern(200, 50, 5), pc = pattern(30, 30, 9);
    a->update(pa.data());
    b->update(pb.data());
    c->update(pc.data());

    // Two rounds check that pages brought back by one restore survive the next release and
    // restore. A successful restore returns 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        imp_->releaseContext();
        // The pause keeps the context and the pages' textures in it.
        EXPECT_TRUE(glIsTexture(glNameOf(a)));
        // Updated while paused: the texture takes it, and the resume carries it over.
        pc = pattern(30, 30, uint8_t(40 + round));
        c->update(pc.data());
        EXPECT_EQ(readBack(c), pc);
        ASSERT_EQ(imp_->restoreContext(), 1);
        for (const RefPtr<Texture>* t : {&a, &b, &c}) {
            ASSERT_NE(glNameOf(*t), TextureHandle::kNoGLName);
            EXPECT_TRUE(glIsTexture(glNameOf(*t)));
        }
        EXPECT_EQ(readBack(a), pa);
        EXPECT_EQ(readBack(b), pb);
        EXPECT_EQ(readBack(c), pc);
    }
    // Regions stay where they were and keep working after the restore.
    pa = pattern(64, 64, 77);
    a->update(pa.data());
    EXPECT_EQ(readBack(a), pa);

    // Pages that are gone leave the graphics object's lists, so a later
    // pause and resume calls nothing of theirs.
    a = b = c = nullptr;
    for (int kind : {iOS::GraphicsOpenGL::kContextCreated, iOS::GraphicsOpenGL::kContextDestroyed,
                     iOS::GraphicsOpenGL::kGraphicsGone}) {
        EXPECT_EQ(imp_->contextCallbacks(kind)->liveCount(), 0) << "list " << kind;
    }
    imp_->releaseContext();
    EXPECT_EQ(imp_->restoreContext(), 1);
}

TEST_F(TextureGL, APageKeepsItsPixelsInRamOnlyWhileItsContextIsBeingReplaced) {
    // A 512 x 256 page: a whole-page copy would be half a mebibyte of the heap.
    const uint64_t pageBytes = TextureHandle::rgbaBytes(512, 256);
    Bytes pb(300 * 200 * 4), ps(13 * 7 * 4);  // allocated before counting
    const uint32_t before = heapCounters().bytesInUse;
    RefPtr<Texture> big = patterned(graphics_.get(), 300, 200, 2, &pb);
    RefPtr<Texture> small = patterned(graphics_.get(), 13, 7, 8, &ps);
    ASSERT_TRUE(big && small);
    ASSERT_EQ(big->getPage(), small->getPage());
    const uint32_t live = heapCounters().bytesInUse;
    // While the textures live the page's pixels exist only in the GL texture; the heap grows by
    // much less than a page.
    EXPECT_LT(live - before, pageBytes / 16) << "the GL texture holds the page";

    imp_->releaseContext();
    ASSERT_EQ(imp_->restoreContext(), 1);
    EXPECT_EQ(readBack(big), pb);
    EXPECT_EQ(readBack(small), ps);
    // The new context's own allocations may land on the heap too, but not a page.
    EXPECT_LT(int64_t(heapCounters().bytesInUse) - int64_t(live), int64_t(pageBytes / 2))
        << "the copy that carried the page over is gone";
}

TEST_F(TextureGL, PixelsCarriedOverAFailedResumeReachTheNextOne) {
    Bytes pa, pb;
    RefPtr<Texture> a = patterned(graphics_.get(), 64, 64, 4, &pa);
    RefPtr<Texture> b = patterned(graphics_.get(), 300, 20, 6, &pb);  // a page of its own
    ASSERT_TRUE(a && b);

    imp_->releaseContext();
    // This makes the next restore fail, so restoreContext returns 0 and the page is left without a
    // GL name.
    KelpaPlatform::hostGLFailNextSetupForTesting();
    EXPECT_EQ(imp_->restoreContext(), 0);
    EXPECT_EQ(*a->getPage()->getGLName(), TextureHandle::kNoGLName);
    // Updated while there is no context at all: kept for the next resume.
    pb = pattern(300, 20, 60);
    // Updated with no context at all; the next successful restore must upload these bytes rather
    // than the older ones.
    b->update(pb.data());
    ASSERT_EQ(imp_->restoreContext(), 1);
    EXPECT_EQ(readBack(a), pa);
    EXPECT_EQ(readBack(b), pb);
}

TEST_F(TextureGL, PagesOfAnObjectWhoseViewWasTakenComeBackWhenItTakesItBack) {
    Bytes pm;
    RefPtr<Texture> mine = patterned(graphics_.get(), 40, 40, 12, &pm);
    ASSERT_TRUE(mine);
    {
        RefPtr<iOS::ApplicationImp> otherApp = makeRef<iOS::ApplicationImp>("imagetest-other");
        // A second graphics object takes the view: the first one loses its context, and its page
        // loses its GL name. When the scope ends the second object goes away, and restoreContext
        // gives the first one its context and pixels back.
        RefPtr<Graphics> other = iOS::createGraphicsImp(otherApp.get());
        ASSERT_TRUE(other);
        EXPECT_FALSE(imp_->hasContext());
        EXPECT_EQ(*mine->getPage()->getGLName(), TextureHandle::kNoGLName);
    }
    ASSERT_EQ(imp_->restoreContext(), 1);
    EXPECT_EQ(readBack(mine), pm);
}

TEST_F(TextureGL, PagesOutlivingTheirGraphicsObjectLetItGo) {
    RefPtr<Texture> orphan = Texture::create(graphics_.get(), 16, 16);
    ASSERT_TRUE(orphan);
    Bytes po = pattern(16, 16, 11);
    orphan->update(po.data());
    auto* page = static_cast<iOS::TextureHandleImp*>(orphan->getPage());
    ASSERT_EQ(page->graphics(), imp_);

    // The graphics object goes first (the application drops it at the end).
    imp_ = nullptr;
    graphics_ = nullptr;
    EXPECT_EQ(page->graphics(), nullptr);
    EXPECT_EQ(page->owner, nullptr);
    EXPECT_EQ(*page->getGLName(), TextureHandle::kNoGLName);
    EXPECT_EQ(TextureHandle::firstPage(), nullptr) << "an orphaned page takes no new regions";
    // Still safe to update and keep; nothing reaches the dead object.
    orphan->update(po.data());

    // A new graphics object and its texture: its page is new, and dropping
    // the orphan afterwards must not delete a texture of the new context.
    SetUp();
    RefPtr<Texture> fresh = Texture::create(graphics_.get(), 16, 16);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->getPage(), page);
    Bytes pf = pattern(16, 16, 21);
    fresh->update(pf.data());
    orphan = nullptr;
    EXPECT_TRUE(glIsTexture(glNameOf(fresh)));
    EXPECT_EQ(readBack(fresh), pf);
}

class ImageFilesGL : public TextureGL {
protected:
    void SetUp() override {
        TextureGL::SetUp();
        // mkdtemp makes a unique directory, and setAssetFolder makes Image::load look up names
        // there.
        char tmpl[] = "/tmp/kelpa_images_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        iOS::setAssetFolder(dir_.c_str());
        coin_ = pattern(5, 3, 50);
        // Each fourth byte, starting at 3, is set to 255, so every pixel is opaque; the read-back
        // tests compare with coin_ byte for byte.
        for (size_t i = 3; i < coin_.size(); i += 4) coin_[i] = 255;
        writeFile(dir_ + "/main_coin.png", encodeRgbaPng(5, 3, coin_));
        Bytes good = encodeRgbaPng(5, 3, coin_);
        // Three bad files: the first half of a valid PNG, a file of zero bytes, and five ASCII
        // bytes.
        writeFile(dir_ + "/broken.png", Bytes(good.begin(), good.begin() + long(good.size() / 2)));
        writeFile(dir_ + "/empty.png", {});
        writeFile(dir_ + "/text.png", {'h', 'e', 'l', 'l', 'o'});
    }
    void TearDown() override {
        iOS::setAssetFolder(nullptr);
        for (const char* f : {"main_coin.png", "broken.png", "empty.png", "text.png"})
            std::remove((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
        TextureGL::TearDown();
    }
    std::string dir_;
    Bytes coin_;
};

TEST_F(ImageFilesGL, LoadSharesALiveImageAndDecodesAgainAfterItIsGone) {
    int32_t registered = Image::registeredCount();
    RefPtr<Image> first = Image::load(graphics_.get(), "main_coin.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getWidth(), 5);
    EXPECT_EQ(first->getHeight(), 3);
    EXPECT_STREQ(first->getName(), "main_coin.png");
    RefPtr<Image> second = Image::load(graphics_.get(), "main_coin.png");
    // The second load returns the registered image itself, raising its count to 2 and adding only
    // one registry entry.
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(refCountOf(first.get()), 2u);
    EXPECT_EQ(Image::registeredCount(), registered + 1);
    EXPECT_EQ(readBack(first->texture), coin_);

    second = nullptr;
    first = nullptr;
    // Once the last reference goes, the image leaves the registry, so the next load decodes the
    // file again.
    EXPECT_EQ(Image::findLoaded("main_coin.png"), nullptr);
    EXPECT_EQ(Image::registeredCount(), registered);
    RefPtr<Image> again = Image::load(graphics_.get(), "main_coin.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(readBack(again->texture), coin_);

    RefPtr<Sprite2D> sprite = Sprite2D::create(graphics_.get(), 30, 40, "main_coin.png", 0x11);
    ASSERT_TRUE(sprite);
    // A sprite created by file name reuses the image already loaded and takes its width from it.
    EXPECT_EQ(sprite->image.get(), again.get());
    EXPECT_EQ(sprite->x, 30);
    EXPECT_EQ(sprite->width, 5);
    EXPECT_EQ(sprite->anchor, 0x11u);
}

TEST_F(ImageFilesGL, AnImageLoadedWhilePausedIsThereAfterTheResume) {
    imp_->releaseContext();
    // Loaded while the context is released; after the restore the image's texture has a GL name
    // and holds its pixels.
    RefPtr<Image> coin = Image::load(graphics_.get(), "main_coin.png");
    ASSERT_TRUE(coin);
    RefPtr<Sprite2D> sprite = Sprite2D::create(graphics_.get(), 0, 0, "main_coin.png", 0);
    ASSERT_TRUE(sprite);
    ASSERT_EQ(imp_->restoreContext(), 1);
    ASSERT_NE(glNameOf(coin->texture), TextureHandle::kNoGLName);
    EXPECT_EQ(readBack(coin->texture), coin_);
}

TEST_F(ImageFilesGL, UnreadableFilesGiveNullAndRegisterNothingAndAreReportedOnce) {
    // Warm up whatever the first load sets up once.
    { RefPtr<Image> warm = Image::load(graphics_.get(), "main_coin.png"); }
    Bytes bmp24(54 + 16, 0);
    // A BMP file that the loader rejects with "layout not supported", as the table below expects.
    bmp24[0] = 'B', bmp24[1] = 'M', bmp24[10] = 54, bmp24[14] = 40, bmp24[18] = 2, bmp24[22] = 2, bmp24[26] = 1;
    bmp24[28] = 24;
    writeFile(dir_ + "/rgb.bmp", bmp24);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.png", "not found"},
        {"broken.png", "cut short"},
        {"empty.png", "empty file"},
        {"text.png", "neither a PNG nor a BMP"},
        {"rgb.bmp", "layout not supported"},
    };
    int32_t registered = Image::registeredCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must leave the heap's block and byte counts, and the registry, just as they
        // were.
        HeapCounters before = heapCounters();
        {
            testsupport::StderrCapture capture;
            EXPECT_FALSE(Image::load(graphics_.get(), c.name));
            // Asked for again (a sprite of it): no second line.
            EXPECT_FALSE(Sprite2D::create(graphics_.get(), 0, 0, c.name, 0));
            std::vector<std::string> lines = capture.lines();
            std::vector<std::string> reports = testsupport::brokenAssetLines(lines, c.name);
            // Exactly one report line naming the file, even though the sprite asks for the same
            // file a second time.
            ASSERT_EQ(1u, reports.size()) << testing::PrintToString(lines);
            EXPECT_NE(std::string::npos, reports[0].find(c.reason)) << reports[0];
        }
        HeapCounters after = heapCounters();
        EXPECT_EQ(after.liveBlocks, before.liveBlocks);
        EXPECT_EQ(after.bytesInUse, before.bytesInUse);
        EXPECT_EQ(Image::registeredCount(), registered);
        EXPECT_EQ(Image::findLoaded(c.name), nullptr);
    }
    // Removed so that TearDown's rmdir finds the directory empty.
    std::remove((dir_ + "/rgb.bmp").c_str());
    EXPECT_EQ(TextureHandle::firstPage(), nullptr);
    testsupport::StderrCapture capture;
    // A null name or a null graphics object fails without writing any report.
    EXPECT_FALSE(Image::load(graphics_.get(), nullptr));
    EXPECT_FALSE(Image::load(nullptr, "main_coin.png"));
    EXPECT_TRUE(capture.lines().empty()) << "no asset, nothing to report";
}
