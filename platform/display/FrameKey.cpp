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

void FrameKey::addObject(const DisplayObject& o) {
    addPointer(&o);
    add(o.visible ? 1 : 0);
    addDouble(o.alpha);
    if (!o.visible || o.alpha <= 0) return;
    const Matrix& m = o.localMatrix();
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        addDouble(v);
    const ColorTransform& ct = o.colorTransformValue();
    for (double v : {ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier,
                     ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset})
        addDouble(v);
    add(static_cast<uint64_t>(o.blendMode));
    add(o.filters.size());
    const Rectangle* sr = o.scrollRect.get();
    add(sr ? 1 : 0);
    if (sr)
        for (double v : {sr->x, sr->y, sr->width, sr->height})
            addDouble(v);
    Matrix placement;
    bool smooth = false;
    const BitmapData* bd = o.contentBitmap(placement, smooth);
    addBitmap(bd);
    if (bd) {
        for (double v : {placement.a, placement.b, placement.c, placement.d, placement.tx, placement.ty})
            addDouble(v);
        add(smooth ? 1 : 0);
    }
    const Graphics* g = o.contentGraphics();
    addPointer(g);
    if (g) addGraphics(*g);
    if (!o.isContainer()) return;
    const auto& children = static_cast<const DisplayObjectContainer&>(o).children();
    add(children.size());
    for (const auto& child : children)
        addObject(*child);
}

} // namespace display
