#include "platform/display/FrameKey.h"

#include <cstring>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace display {

// By its bits: 0.0 and -0.0 differ, and a NaN equals itself, so an unchanged value always
// matches.
void FrameKey::addDouble(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
}

void FrameKey::diverge() {
    fresh_.assign(words_.begin(), words_.begin() + static_cast<ptrdiff_t>(at_));
    diverged_ = true;
}

bool FrameKey::finish() {
    if (!diverged_) {
        const bool same = at_ == words_.size();
        words_.resize(at_); // a frame that ends early keeps only what it matched
        return same;
    }
    words_.swap(fresh_);
    fresh_.clear();
    diverged_ = false;
    return false;
}

void FrameKey::addBitmap(const BitmapData* bd) {
    addPointer(bd);
    if (!bd) return;
    add(bd->serial());
    add(bd->version());
    add(bd->disposed() ? 1 : 0);
}

// The version covers the commands, fills and shader states; what they hold by reference and
// the renderer reads when it draws (textures, a shader fill's input, shader sources) is added.
void FrameKey::addGraphics(const Graphics& g) {
    add(g.version());
    for (const Graphics::Fill& f : g.fills()) {
        addBitmap(f.bitmap.get());
        if (f.kind == Graphics::FillKind::Shader && f.shader) {
            addPointer(f.shader.get());
            add(f.shader->sourceVersion());
            const ShaderInput* in = f.shader->bitmap.get();
            addPointer(in);
            if (in) {
                addBitmap(in->input.get());
                add(static_cast<uint64_t>(in->filter) << 8 | static_cast<uint64_t>(in->wrap));
            }
        }
    }
    for (const Graphics::Command& c : g.commands()) {
        if (c.shaderState < 0) continue;
        const Graphics::ShaderState& st = g.shaderState(c.shaderState);
        addPointer(st.shader.get());
        if (st.shader) add(st.shader->sourceVersion());
        for (const auto& t : st.textures)
            addBitmap(t.bitmap.get());
    }
}

// A frame the key matches reads every object, and little else: objects not written since the
// last frame are often out of the cache by then, and reading them one after the other waits for
// each in turn. Asking for all children first lets those reads overlap.
void FrameKey::prefetchChildren(const std::vector<std::shared_ptr<DisplayObject>>& children) {
    constexpr size_t kLine = 64;
    for (const auto& child : children) {
        const char* at = reinterpret_cast<const char*>(child.get());
        for (size_t offset = 0; offset < sizeof(DisplayObject); offset += kLine)
            __builtin_prefetch(at + offset);
    }
}

void FrameKey::addObject(const DisplayObject& o) {
    // Gathered on the stack and appended at once: a push per word costs more than the reads.
    uint64_t w[48];
    size_t n = 0;
    const auto put = [&](uint64_t word) { w[n++] = word; };
    const auto putDouble = [&](double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        w[n++] = bits;
    };
    put(reinterpret_cast<uintptr_t>(&o));
    put(o.visible ? 1 : 0);
    putDouble(o.alpha);
    if (!o.visible || o.alpha <= 0) {
        append(w, n);
        return;
    }
    const Matrix& m = o.localMatrix();
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        putDouble(v);
    // Most objects leave colours as they are: one word says so, else the eight values follow.
    const ColorTransform& ct = o.colorTransformValue();
    const bool plainColors = ct.isIdentity();
    put(plainColors ? 0 : 1);
    if (!plainColors)
        for (double v : {ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier,
                         ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset})
            putDouble(v);
    put(static_cast<uint64_t>(o.blendMode));
    put(o.filters.size());
    const Rectangle* sr = o.scrollRect.get();
    put(sr ? 1 : 0);
    if (sr)
        for (double v : {sr->x, sr->y, sr->width, sr->height})
            putDouble(v);
    placement_.identity();
    bool smooth = false;
    const BitmapData* bd = o.contentBitmap(placement_, smooth);
    put(reinterpret_cast<uintptr_t>(bd));
    if (bd) {
        put(bd->serial());
        put(bd->version());
        put(bd->disposed() ? 1 : 0);
        for (double v :
             {placement_.a, placement_.b, placement_.c, placement_.d, placement_.tx, placement_.ty})
            putDouble(v);
        put(smooth ? 1 : 0);
    }
    const Graphics* g = o.contentGraphics();
    put(reinterpret_cast<uintptr_t>(g));
    append(w, n);
    if (g) addGraphics(*g);
    if (!o.isContainer()) return;
    const auto& children = static_cast<const DisplayObjectContainer&>(o).children();
    add(children.size());
    prefetchChildren(children);
    for (const auto& child : children)
        addObject(*child);
}

} // namespace display
