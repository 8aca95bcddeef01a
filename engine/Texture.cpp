/*
 * Keeps texture pages on a game-thread-only doubly linked list and hands out textures as packer
 * regions of those pages. Texture::place looks through the listed pages of the same owner for
 * room, else gets a new page from makePage, sizes its packer and pushes it at the head. A page
 * leaves the list when its last region is released, either by ~Texture or by a failed placement.
 * Texture::update writes pixels to the page's RGBA copy, if it has one, and then to the GL side.
 */
#include "engine/Texture.h"

#include <cstring>

namespace KelpaEngine {

namespace {
// Game thread only, like everything that touches pages.
TextureHandle* gPageHead = nullptr;
bool gKeepCopies = false;
}  // namespace

int32_t TextureHandle::pageSideFor(int32_t n) {
    if (n <= 0 || n > kMaxPageSide) return 0;
    // Doubles from 128 until n fits: n = 300 goes 128, 256, 512 and returns 512.
    int32_t side = kMinPageSide;
    while (side < n) side *= 2;
    return side;
}

TextureHandle::TextureHandle(int32_t pageWidth, int32_t pageHeight) : width(pageWidth), height(pageHeight) {
    packer.init();
}

TextureHandle::~TextureHandle() {
    unlink();
    freeCopy();
}

bool TextureHandle::allocateCopy() {
    if (pixels) return true;
    if (width <= 0 || height <= 0) return false;
    uint64_t bytes = rgbaBytes(width, height);
    pixels = static_cast<uint8_t*>(engineAlloc(bytes));
    if (!pixels) return false;
    // Zero-filled, so texels that no update has written read as zero.
    std::memset(pixels, 0, size_t(bytes));
    return true;
}

void TextureHandle::freeCopy() {
    engineFree(pixels);
    pixels = nullptr;
}

void TextureHandle::writeCopy(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* in) {
    const size_t rowBytes = size_t(w) * 4;
    for (int32_t r = 0; r < h; ++r) {
        // Row r starts at texel (x, y + r) with a page stride of width x 4 bytes: width 256, x 8,
        // y 16 gives byte (16 × 256 + 8) × 4 = 16416.
        std::memcpy(pixels + (size_t(y + r) * size_t(width) + size_t(x)) * 4, in + size_t(r) * rowBytes, rowBytes);
    }
}

void TextureHandle::keepCopies(bool on) { gKeepCopies = on; }

bool TextureHandle::keepsCopies() { return gKeepCopies; }

TextureHandle* TextureHandle::firstPage() { return gPageHead; }

// The head has a null previous, so it is found by identity; every other listed page has a non-null
// previous.
bool TextureHandle::isListed() const { return gPageHead == this || previous != nullptr; }

void TextureHandle::pushFront() {
    // Pushing a page that is already listed would link it twice and break the chain.
    if (isListed()) return;
    next = gPageHead;
    previous = nullptr;
    if (gPageHead) gPageHead->previous = this;
    gPageHead = this;
}

void TextureHandle::unlink() {
    if (!isListed()) return;
    if (previous) {
        previous->next = next;
    } else {
        gPageHead = next;
    }
    if (next) next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

Texture::Texture(const RefPtr<TextureHandle>& p, PackerNode* r, int32_t w, int32_t h)
    : page(p), region(r), width(w), height(h) {}

Texture::~Texture() {
    // A true from release means the page holds no region any more, so it leaves the list.
    if (page && region && page->packer.release(region)) page->unlink();
    region = nullptr;
    page = nullptr;
}

RefPtr<Texture> Texture::place(int32_t w, int32_t h, PageMaker makePage, void* owner) {
    if (w <= 0 || h <= 0) return nullptr;
    if (TextureHandle::pageSideFor(w) == 0 || TextureHandle::pageSideFor(h) == 0) return nullptr;
    for (TextureHandle* p = gPageHead; p; p = p->next) {
        if (p->owner != owner) continue;
        PackerNode* node = p->packer.allocate(w, h);
        if (!node) continue;
        RefPtr<TextureHandle> held;
        held.reset(p);
        RefPtr<Texture> t = makeRef<Texture>(held, node, w, h);
        if (!t) {
            held = nullptr;
            // Undoes the allocation; an emptied page is unlinked, as ~Texture would do.
            if (p->packer.release(node)) p->unlink();
        }
        return t;
    }
    if (!makePage) return nullptr;
    RefPtr<TextureHandle> fresh = makePage(owner, w, h);
    if (!fresh) return nullptr;
    fresh->owner = owner;
    // The packer of a new page gets its size here, before its first allocation.
    fresh->packer.setSize(fresh->width, fresh->height, TextureHandle::kRegionUnit);
    PackerNode* node = fresh->packer.allocate(w, h);
    if (!node) return nullptr;
    RefPtr<Texture> t = makeRef<Texture>(fresh, node, w, h);
    if (!t) {
        fresh->packer.release(node);
        return nullptr;
    }
    // Listed only once a texture exists, so a failed placement lists no empty page.
    fresh->pushFront();
    return t;
}

void Texture::update(const void* src) {
    if (!src || !page || !region) return;
    TextureHandle* p = page.get();
    const auto* in = static_cast<const uint8_t*>(src);
    const int32_t rw = region->requestedWidth;
    const int32_t rh = region->requestedHeight;
    const size_t bytes = size_t(rw) * size_t(rh) * 4;
    uint8_t alphas = 0xFF;
    // ANDs every alpha byte: alphas 255 and 254 give 254, so not opaque. A zero-sized region keeps
    // 0xFF.
    for (size_t a = 3; a < bytes; a += 4) alphas &= in[a];
    opaque = alphas == 0xFF;
    // The copy is written before the upload, as uploadRegion expects.
    if (p->pixels) p->writeCopy(region->x, region->y, rw, rh, in);
    p->uploadRegion(region->x, region->y, rw, rh, in);
}

}  // namespace KelpaEngine
