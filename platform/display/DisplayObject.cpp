/*
 * Holds the placement state of a display object and answers where it lies, what it covers and how
 * its own content is drawn. The setters mark a cached local matrix as stale, and localMatrix()
 * rebuilds it on demand; world matrices come from walking up the parents. Bounds, hit tests and
 * drawing all rest on those matrices plus two hooks, contentGraphics() and contentBitmap(),
 * through which a subclass supplies what it shows. Position, scale and rotation have to be changed
 * through the setters or setLocalMatrix(), since a plain field write leaves the cached matrix as
 * it was.
 */
#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

namespace display {

namespace {

// Grows out to cover the four corners of r mapped by m.
void addMappedRect(const Matrix& m, const Rectangle& r, Rectangle& out, bool& any) {
    // All four corners are mapped, because under rotation or a negative scale any of them can
    // become the leftmost or topmost one.
    Float xs[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
    Float ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
    Float l = 0, t = 0, rr = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        Float px = m.mapX(xs[i], ys[i]), py = m.mapY(xs[i], ys[i]);
        if (i == 0) {
            l = rr = px;
            t = b = py;
        } else {
            l = std::min(l, px);
            rr = std::max(rr, px);
            t = std::min(t, py);
            b = std::max(b, py);
        }
    }
    // Until any is set, out holds nothing meaningful; uniting with it would stretch the box to
    // whatever it contained.
    if (!any) {
        out.setTo(l, t, rr - l, b - t);
        any = true;
        return;
    }
    Float nl = std::min(out.x, l), nt = std::min(out.y, t);
    Float nr = std::max(out.x + out.width, rr), nb = std::max(out.y + out.height, b);
    out.setTo(nl, nt, nr - nl, nb - nt);
}

} // namespace

void DisplayObject::construct() {
    EventDispatcher::construct();
    transform = make<Transform>(selfAs<DisplayObject>());
}

Float DisplayObject::set_x(Float value) {
    if (value != x) matrixDirty_ = true;
    return x = value;
}

Float DisplayObject::set_y(Float value) {
    if (value != y) matrixDirty_ = true;
    return y = value;
}

Float DisplayObject::set_rotation(Float value) {
    // Wraps into -180 .. 180: 270 becomes -90 and 540 becomes 180. A NaN passes both comparisons
    // untouched and is turned into 0 afterwards, as is an infinite value, for which fmod gives
    // NaN.
    Float r = std::fmod(value, 360.0);
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    if (std::isnan(r)) r = 0;
    if (r != rotation) matrixDirty_ = true;
    return rotation = r;
}

Float DisplayObject::set_scaleX(Float value) {
    if (value != scaleX) matrixDirty_ = true;
    return scaleX = value;
}

Float DisplayObject::set_scaleY(Float value) {
    if (value != scaleY) matrixDirty_ = true;
    return scaleY = value;
}

Float DisplayObject::set_alpha(Float value) {
    // NaN is handled apart because clamp would let it through. The result goes to both alpha and
    // the colour transform's multiplier, which have to agree: drawing reads the transform, callers
    // read alpha.
    Float a = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    colorTransform_.alphaMultiplier = a;
    return alpha = a;
}

bool DisplayObject::set_visible(bool value) {
    return visible = value;
}

BlendMode DisplayObject::set_blendMode(BlendMode value) {
    return blendMode = value;
}

Ref<Rectangle> DisplayObject::set_scrollRect(const Ref<Rectangle>& value) {
    // The clone keeps later changes to the caller's rectangle from moving the clip; to scroll, a
    // changed rectangle has to be assigned again.
    scrollRect = value ? value->clone() : nullptr;
    return value;
}

std::vector<Ref<rt::Object>> DisplayObject::set_filters(const std::vector<Ref<rt::Object>>& value) {
    // Traced only when the list goes from empty to non-empty, so that replacing one set of filters
    // by another does not repeat the message.
    if (!value.empty() && filters.empty())
        TRACE("display filters are not drawn; the object is shown without them");
    filters = value;
    return value;
}

const Matrix& DisplayObject::localMatrix() const {
    if (matrixDirty_) {
        Float rad = rotation * M_PI / 180.0;
        Float cs = 1, sn = 0;
        // Skipping the trigonometry at rotation 0 leaves exactly 1 and 0. At 90 degrees with
        // scaleX 2 and scaleY 3 the matrix is about (0, 2, -3, 0).
        if (rotation != 0) {
            cs = std::cos(rad);
            sn = std::sin(rad);
        }
        matrix_.setTo(cs * scaleX, sn * scaleX, -sn * scaleY, cs * scaleY, x, y);
        matrixDirty_ = false;
    }
    return matrix_;
}

void DisplayObject::setLocalMatrix(const Matrix& m) {
    x = m.tx;
    y = m.ty;
    scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    // A negative determinant means a mirrored matrix, and the flip is put on scaleY. For (-1, 0,
    // 0, 1) this gives scaleX 1, scaleY -1 and rotation 180, which multiply back to the same
    // matrix.
    if (m.a * m.d - m.b * m.c < 0) scaleY = -scaleY;
    rotation = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180.0 / M_PI;
    // Keep the exact matrix (skew included) until a property changes it.
    matrix_.copyFrom(m);
    matrixDirty_ = false;
}

Matrix DisplayObject::worldMatrix() const {
    Matrix m;
    m.copyFrom(localMatrix());
    for (auto p = get_parent(); p; p = p->get_parent()) {
        // A parent's scroll offset applies in that parent's space, so it comes before the parent's
        // own matrix. This object's own scrollRect is not included; hitTestStage() adds it
        // separately.
        if (p->scrollRect) m.translate(-p->scrollRect->x, -p->scrollRect->y);
        m.concat(p->localMatrix());
    }
    return m;
}

void DisplayObject::setColorTransformValue(const ColorTransform& ct) {
    colorTransform_.copyFrom(ct);
    alpha = ct.alphaMultiplier;
}

ColorTransform DisplayObject::worldColorTransform() const {
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* o = this; o; o = o->get_parent().get())
        chain.push_back(o);
    ColorTransform ct;
    // Folds from the root down to this object, the same order in which a container's drawInto()
    // combines its transform with a child's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        ct.concat((*it)->colorTransform_);
    return ct;
}

Stage* DisplayObject::get_stage() const {
    const DisplayObject* o = this;
    while (true) {
        auto p = o->get_parent();
        if (!p) break;
        o = p.get();
    }
    // The topmost ancestor decides: a tree whose root is not a Stage yields null, and a Stage
    // yields itself.
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

Float DisplayObject::get_mouseX() const {
    Stage* s = get_stage();
    if (!s) return 0;
    Point p;
    p.setTo(s->stageMouseX, s->stageMouseY);
    return globalToLocal(p)->x;
}

Float DisplayObject::get_mouseY() const {
    Stage* s = get_stage();
    if (!s) return 0;
    Point p;
    p.setTo(s->stageMouseX, s->stageMouseY);
    return globalToLocal(p)->y;
}

bool DisplayObject::contentBounds(Rectangle& out) const {
    bool any = false;
    if (Graphics* g = contentGraphics(); g && g->bounds(out)) any = true;
    Matrix placement;
    bool smooth = false;
    if (BitmapData* bd = contentBitmap(placement, smooth)) {
        Rectangle r;
        r.setTo(0, 0, bd->width, bd->height);
        addMappedRect(placement, r, out, any);
    }
    return any;
}

bool DisplayObject::hitContent(Float lx, Float ly, bool shapeFlag) const {
    if (Graphics* g = contentGraphics(); g && g->hitTest(lx, ly, shapeFlag)) return true;
    Matrix placement;
    bool smooth = false;
    if (BitmapData* bd = contentBitmap(placement, smooth)) {
        // Placement maps bitmap pixels to local space, so its inverse takes the point back to a
        // pixel. The range check precedes the cast, which truncates: 3.7 reads pixel 3. With
        // shapeFlag only the alpha byte counts, so a pixel of 0x00FFFFFF is no hit.
        placement.invert();
        Float bx = placement.mapX(lx, ly), by = placement.mapY(lx, ly);
        if (bx >= 0 && by >= 0 && bx < bd->width && by < bd->height) {
            if (!shapeFlag) return true;
            return (bd->getPixel32(static_cast<Int>(bx), static_cast<Int>(by)) >> 24) != 0;
        }
    }
    return false;
}

bool DisplayObject::boundsThrough(const Matrix& m, Rectangle& out) const {
    Rectangle content;
    bool any = false;
    // The scroll rectangle's size stands in for the content, even when the content is smaller or
    // there is none.
    if (scrollRect) {
        content.setTo(0, 0, scrollRect->width, scrollRect->height);
        addMappedRect(m, content, out, any);
        return any;
    }
    if (contentBounds(content)) addMappedRect(m, content, out, any);
    return any;
}

Ref<Rectangle> DisplayObject::getBounds(const DisplayObject* target) const {
    Matrix m = worldMatrix();
    if (target) {
        Matrix inv = target->worldMatrix();
        inv.invert();
        // Goes from this object up to the root and back down into the target's space, so the two
        // need not be parent and child but should share a root.
        m.concat(inv);
    } else {
        m.copyFrom(Matrix());
    }
    auto r = make<Rectangle>();
    if (!boundsThrough(m, *r)) r->setTo(0, 0, 0, 0);
    return r;
}

Float DisplayObject::get_width() const {
    Rectangle r;
    // Measured in the parent's space, so rotation counts: content of 100 by 20 turned by 90
    // degrees has a width of about 20.
    return boundsThrough(localMatrix(), r) ? r.width : 0;
}

Float DisplayObject::get_height() const {
    Rectangle r;
    return boundsThrough(localMatrix(), r) ? r.height : 0;
}

Float DisplayObject::set_width(Float value) {
    Rectangle r;
    Matrix rotOnly;
    rotOnly.rotate(rotation * M_PI / 180.0);
    // Measures with the current scale left out, then sets the scale outright: unrotated content 50
    // wide asked to be 100 gets scaleX 2, whatever it had before. Empty or zero-width content
    // leaves the scale alone, avoiding a division by zero.
    if (boundsThrough(rotOnly, r) && r.width != 0) set_scaleX(value / r.width);
    return value;
}

Float DisplayObject::set_height(Float value) {
    Rectangle r;
    Matrix rotOnly;
    rotOnly.rotate(rotation * M_PI / 180.0);
    if (boundsThrough(rotOnly, r) && r.height != 0) set_scaleY(value / r.height);
    return value;
}

Ref<Point> DisplayObject::localToGlobal(const Point& p) const {
    return worldMatrix().transformPoint(p);
}

Ref<Point> DisplayObject::globalToLocal(const Point& p) const {
    Matrix m = worldMatrix();
    m.invert();
    return m.transformPoint(p);
}

bool DisplayObject::hitTestPoint(Float sx, Float sy, bool shapeFlag) const {
    if (!shapeFlag) {
        Matrix m = worldMatrix();
        Rectangle r;
        return boundsThrough(m, r) && r.contains(sx, sy);
    }
    Matrix parentWorld;
    // Rebuilds the matrix a container would hand to this child during a walk from the stage,
    // scroll offset included.
    if (auto p = get_parent()) {
        parentWorld = p->worldMatrix();
        if (p->scrollRect) {
            Matrix shift;
            shift.translate(-p->scrollRect->x, -p->scrollRect->y);
            shift.concat(parentWorld);
            parentWorld = shift;
        }
    }
    bool saved = visible;
    // hitTestStage() gives up at once on an invisible object, so the flag is raised for the call
    // and restored after it. Invisible children are still skipped.
    const_cast<DisplayObject*>(this)->visible = true;
    bool hit = hitTestStage(sx, sy, parentWorld, false).hit;
    const_cast<DisplayObject*>(this)->visible = saved;
    return hit;
}

DisplayObject::Hit DisplayObject::hitTestStage(Float sx, Float sy, const Matrix& parentWorld,
                                               bool mouse) const {
    if (!visible) return {};
    Matrix world = localMatrix();
    world.concat(parentWorld);
    Matrix inv = world;
    inv.invert();
    Float lx = inv.mapX(sx, sy), ly = inv.mapY(sx, sy);
    if (scrollRect) {
        // The clip is tested before the offset is added. With a scrollRect at x 10, a local x of 5
        // lies inside the window and reads content at 15.
        if (lx < 0 || ly < 0 || lx >= scrollRect->width || ly >= scrollRect->height) return {};
        lx += scrollRect->x;
        ly += scrollRect->y;
    }
    if (!hitContent(lx, ly, true)) return {};
    auto* self = dynamic_cast<const InteractiveObject*>(this);
    // A hit without a target tells the container that something was drawn here, so that it can
    // take the pointer itself.
    if (!self) return {true, nullptr};
    if (self->mouseEnabled) return {true, const_cast<InteractiveObject*>(self)};
    return mouse ? Hit{} : Hit{true, nullptr};
}

EventDispatcher* DisplayObject::eventParent() const {
    return parent_.lock().get();
}

void DisplayObject::dispatchStageEvent(const char* type) {
    Event e;
    e.construct(type);
    dispatchEvent(e);
}

void DisplayObject::drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* ct,
                             BlendMode blend, const Rectangle* clip, bool smoothing) const {
    if (Graphics* g = contentGraphics()) g->rasterize(target, matrix, ct, blend, clip, smoothing);
    Matrix placement;
    bool smooth = false;
    if (BitmapData* bd = contentBitmap(placement, smooth)) {
        // Bitmap pixels go first into this object's space, then into the target's. The bitmap is
        // drawn after the graphics and so lies above them. Visibility is left to the caller.
        placement.concat(matrix);
        bd->drawInto(target, placement, ct, blend, clip, smoothing || smooth);
    }
}

RT_REFLECT(DisplayObject, "display.DisplayObject", rt::Object) {
    // Writes go through the setters, so a value set by name also marks the matrix stale or updates
    // the colour transform.
    r.property("x", &DisplayObject::x, &DisplayObject::set_x);
    r.property("y", &DisplayObject::y, &DisplayObject::set_y);
    r.property("alpha", &DisplayObject::alpha, &DisplayObject::set_alpha);
    r.property("scaleX", &DisplayObject::scaleX, &DisplayObject::set_scaleX);
    r.property("scaleY", &DisplayObject::scaleY, &DisplayObject::set_scaleY);
    r.property("rotation", &DisplayObject::rotation, &DisplayObject::set_rotation);
}

} // namespace display
