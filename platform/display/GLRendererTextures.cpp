// Textures of bitmaps, uploaded premultiplied, and the atlas pages small bitmaps share.

#include "platform/display/GLRendererState.h"

namespace display {

namespace {

uint64_t nextAtlasGeneration() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Premultiplied, as every program expects: each channel c becomes (c * a + 127) / 255, rounded
// to nearest. Without branches, so that a band of pixels vectorises; the division is exact for
// every value c * a + 127 can take, and full alpha leaves the pixel as it is.
inline uint32_t premultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    const auto scaled = [a](uint32_t c) {
        const uint32_t x = c * a + 127;
        return (x + 1 + (x >> 8)) >> 8; // x / 255, x being at most 65152
    };
    return (a << 24) | (scaled((p >> 16) & 0xff) << 16) | (scaled((p >> 8) & 0xff) << 8) | scaled(p & 0xff);
}

// Whether every pixel has full alpha; read in blocks that vectorise, stopping at the first
// block with a translucent pixel.
bool allOpaque(const uint32_t* pixels, size_t count) {
    constexpr size_t kBlock = 1024;
    for (size_t start = 0; start < count; start += kBlock) {
        const size_t end = std::min(count, start + kBlock);
        uint32_t all = 0xff000000u;
        for (size_t i = start; i < end; ++i)
            all &= pixels[i];
        if (all != 0xff000000u) return false;
    }
    return true;
}

} // namespace

void GLRenderer::atlasChanged() {
    s_->atlasGeneration = nextAtlasGeneration();
}

unsigned GLRenderer::textureFor(const BitmapData& bd) {
    gl::Slot& slot = bd.texture;
    bool fresh = slot.id == 0 || slot.generation != s_->generation;
    if (!fresh && slot.version == bd.version()) return slot.id;
    // Premultiplied, as every program expects; opaque pixels (a video frame, most images)
    // already are, and go up as they are.
    const uint32_t* src = bd.pixels();
    if (fresh) {
        if (slot.generation != s_->generation) slot.id = 0;
        GLuint id = 0;
        glGenTextures(1, &id);
        s_->textures.insert(id);
        slot.id = id;
        slot.generation = s_->generation;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // A software driver keeps the texture in the heap and clears it there.
        HugePages::prepareFor(static_cast<size_t>(bd.width) * static_cast<size_t>(bd.height) * 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bd.width, bd.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, slot.id);
    }
    uploadRows(src, bd.width, bd.height);
    slot.version = bd.version();
    return slot.id;
}

// Sends width × height pixels to the bound texture, premultiplied, in bands of rows: a band
// stays in the cache between being premultiplied and being read by the driver, and a large
// image needs no second copy of its own size (fresh memory of that size costs more to touch
// than the premultiplying). Bands with full alpha everywhere go up as they are.
void GLRenderer::uploadRows(const uint32_t* src, Int width, Int height) {
    constexpr size_t kBandPixels = 256 * 1024;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t bandRows = std::max<size_t>(1, kBandPixels / std::max<size_t>(1, w));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t y = 0; y < h; y += bandRows) {
        const size_t rows = std::min(bandRows, h - y);
        const size_t n = rows * w;
        const uint32_t* band = src + y * w;
        const uint32_t* upload = band;
        if (!allOpaque(band, n)) {
            if (s_->scratch.size() < n) s_->scratch.resize(n);
            for (size_t i = 0; i < n; ++i)
                s_->scratch[i] = premultiplied(band[i]);
            upload = s_->scratch.data();
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(y), width, static_cast<GLint>(rows), GL_BGRA,
                        GL_UNSIGNED_BYTE, upload);
    }
}

// The bitmap's place in the atlas, uploaded if it changed; null when it is too large, disposed,
// not held by a Ref, or every page is full and drawn from this frame (it then draws from a
// texture of its own).
AtlasEntry* GLRenderer::atlasFor(const BitmapData& bd) {
    if (!atlasSmallBitmaps) return nullptr;
    BitmapData::AtlasPlace& cached = bd.atlasPlace;
    if (cached.renderer == this && cached.generation == s_->atlasGeneration && !bd.disposed()) {
        auto* e = static_cast<AtlasEntry*>(cached.entry);
        if (e->width == bd.width && e->height == bd.height) return uploadToAtlas(bd, *e);
    }
    auto it = s_->atlasEntries.find(&bd);
    if (it != s_->atlasEntries.end() && (bd.disposed() || it->second.owner.expired() ||
                                         it->second.width != bd.width || it->second.height != bd.height)) {
        releaseAtlasPlace(it->second);
        s_->atlasEntries.erase(it);
        it = s_->atlasEntries.end();
    }
    if (bd.disposed() || bd.width > kAtlasMaxWidth || bd.height > kAtlasMaxHeight) return nullptr;
    if (it == s_->atlasEntries.end()) {
        std::weak_ptr<const rt::Object> owner = bd.weak_from_this();
        if (owner.expired()) return nullptr;
        AtlasEntry entry;
        if (!placeInAtlas(bd.width, bd.height, entry)) return nullptr;
        entry.owner = std::move(owner);
        entry.version = bd.version() - 1;
        it = s_->atlasEntries.emplace(&bd, std::move(entry)).first;
    }
    cached = {this, s_->atlasGeneration, &it->second};
    return uploadToAtlas(bd, it->second);
}

// The bitmap's pixels into its place, when they changed since they went there.
AtlasEntry* GLRenderer::uploadToAtlas(const BitmapData& bd, AtlasEntry& e) {
    if (e.version != bd.version()) {
        // Quads gathered from its old pixels this frame are drawn first; a bitmap not drawn yet
        // this frame (a new place among them) is in none of them.
        if (e.drawnInFrame == s_->frame && s_->run == State::Run::Bitmaps && s_->bitmapPage == e.page)
            flushRun();
        AtlasPage& page = s_->atlasPages[static_cast<size_t>(e.page)];
        glActiveTexture(GL_TEXTURE0);
        if (!page.texture) {
            glGenTextures(1, &page.texture);
            glBindTexture(GL_TEXTURE_2D, page.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
        const int w = e.width + 2, h = e.height + 2;
        s_->scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        const uint32_t* src = bd.pixels();
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = src + static_cast<size_t>(std::clamp(y - 1, 0, e.height - 1)) * e.width;
            uint32_t* out = s_->scratch.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                out[x] = premultiplied(row[std::clamp(x - 1, 0, e.width - 1)]);
        }
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, e.x - 1, e.y - 1, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                        s_->scratch.data());
        e.version = bd.version();
    }
    return &e;
}

// A place with its border on some page: a free one, else one given back by bitmaps gone or
// disposed, else a new page, else the page drawn from longest ago starts again (never one
// drawn from this frame, whose quads may still wait in the run).
bool GLRenderer::placeInAtlas(int width, int height, AtlasEntry& entry) {
    auto tryPages = [&]() {
        for (size_t p = 0; p < s_->atlasPages.size(); ++p)
            if (auto at = s_->atlasPages[p].packer.place(width + 2, height + 2)) {
                entry.page = static_cast<int>(p);
                entry.x = at->x + 1;
                entry.y = at->y + 1;
                entry.width = width;
                entry.height = height;
                return true;
            }
        return false;
    };
    if (tryPages()) return true;
    if (sweepAtlas() && tryPages()) return true;
    if (s_->atlasPages.size() < static_cast<size_t>(kAtlasPages)) {
        s_->atlasPages.emplace_back();
        return tryPages();
    }
    AtlasPage* oldest = nullptr;
    for (AtlasPage& page : s_->atlasPages)
        if (page.drawnInFrame != s_->frame && (!oldest || page.drawnInFrame < oldest->drawnInFrame))
            oldest = &page;
    if (!oldest) return false;
    const int restarted = static_cast<int>(oldest - s_->atlasPages.data());
    for (auto it = s_->atlasEntries.begin(); it != s_->atlasEntries.end();)
        it = it->second.page == restarted ? s_->atlasEntries.erase(it) : std::next(it);
    oldest->packer.clear();
    atlasChanged();
    return tryPages();
}

// Gives back the places of bitmaps gone or disposed; whether there were any.
bool GLRenderer::sweepAtlas() {
    bool released = false;
    for (auto it = s_->atlasEntries.begin(); it != s_->atlasEntries.end();) {
        std::shared_ptr<const rt::Object> owner = it->second.owner.lock();
        if (owner && !it->first->disposed()) {
            ++it;
            continue;
        }
        releaseAtlasPlace(it->second);
        it = s_->atlasEntries.erase(it);
        released = true;
    }
    return released;
}

// The place may be taken again at once and its pixels replaced: quads gathered from it this
// frame are drawn first.
void GLRenderer::releaseAtlasPlace(const AtlasEntry& e) {
    atlasChanged();
    if (e.drawnInFrame == s_->frame && s_->run == State::Run::Bitmaps && s_->bitmapPage == e.page) flushRun();
    s_->atlasPages[static_cast<size_t>(e.page)].packer.release(e.x - 1, e.y - 1, e.width + 2, e.height + 2);
}

int GLRenderer::atlasPages() const {
    return static_cast<int>(s_->atlasPages.size());
}

int GLRenderer::atlasBitmaps() const {
    return static_cast<int>(s_->atlasEntries.size());
}

void GLRenderer::bindTexture(int unit, const BitmapData* bd, TextureFilter filter, TextureWrap wrap) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (!bd || bd->disposed()) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    GLuint id = textureFor(*bd);
    glBindTexture(GL_TEXTURE_2D, id);
    glBindSampler(static_cast<GLuint>(unit),
                  s_->samplers[filter == TextureFilter::LINEAR ? 1 : 0][wrap == TextureWrap::REPEAT ? 1 : 0]);
}

} // namespace display
