/*
 * Keeps an ordered list of children, from the bottom one to the top one, and carries bounds, hit
 * tests, stage events and drawing down through it. Adding and removing keep the list and each
 * child's weak parent link in step and fire events along the way; a listener may change the list
 * during those events, so positions are checked or looked up again afterwards. Drawing goes
 * through the list forwards and hit testing backwards, so that the object drawn last is the first
 * to be hit.
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>

#include "platform/display/Error.h"
#include "platform/display/Stage.h"

namespace display {

void DisplayObjectContainer::checkIndex(Int index, Int limit) const {
    // The limit itself is allowed: inserting passes the child count, while access to an existing
    // child passes one less, which in an empty container rejects every index.
    if (index < 0 || index > limit) throw Error("The supplied index is out of bounds.");
}

Ref<DisplayObject> DisplayObjectContainer::addChild(const Ref<DisplayObject>& child) {
    if (!child) throw Error("Parameter child must be non-null.");
    Int n = get_numChildren();
    // A child already here leaves its place before going to the top, so with three children the
    // last index is 2, not 3.
    if (child->get_parent().get() == this) --n;
    return addChildAt(child, n);
}

Ref<DisplayObject> DisplayObjectContainer::addChildAt(const Ref<DisplayObject>& child, Int index) {
    if (!child) throw Error("Parameter child must be non-null.");
    if (child.get() == this) throw Error("An object cannot be added as a child of itself.");
    // Without this check a container could end up inside its own descendant, and the walks up the
    // parents would never end.
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(child.get()); c && c->containsObject(this))
        throw Error(
            "An object cannot be added as a child to one of its children (or children's children, etc.).");
    if (child->get_parent().get() == this) {
        checkIndex(index, get_numChildren() - 1);
        setChildIndex(child, index);
        return child;
    }
    // Checked before the child leaves its old parent, so that a bad index changes nothing.
    checkIndex(index, get_numChildren());
    if (auto old = child->get_parent()) {
        old->removeChild(child);
        // The old parent fired "removed": a listener may have changed this container since.
        checkIndex(index, get_numChildren());
    }
    children_.insert(children_.begin() + index, child);
    child->setParentInternal(selfAs<DisplayObjectContainer>());
    Event added;
    added.construct(Event::ADDED, true);
    child->dispatchEvent(added);
    // A listener of the added event may have removed the child or moved it elsewhere; it is then
    // not told here that it joined the stage.
    if (get_stage() && child->get_parent().get() == this) child->dispatchStageEvent(Event::ADDED_TO_STAGE);
    return child;
}

void DisplayObjectContainer::detach(size_t index) {
    // This reference keeps the child alive through the events and the erase. Both events fire
    // while the child is still in the list, so listeners can still reach its parent and stage.
    Ref<DisplayObject> child = children_[index];
    Event removed;
    removed.construct(Event::REMOVED, true);
    child->dispatchEvent(removed);
    if (get_stage()) child->dispatchStageEvent(Event::REMOVED_FROM_STAGE);
    // A listener may have moved the child already.
    auto it = std::find(children_.begin(), children_.end(), child);
    // If a listener already took the child out, its parent link may point to a new container and
    // must not be cleared here.
    if (it == children_.end()) return;
    children_.erase(it);
    child->setParentInternal(nullptr);
    if (Stage* s = get_stage()) s->forgetFocusIn(child.get());
}

Ref<DisplayObject> DisplayObjectContainer::removeChild(const Ref<DisplayObject>& child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end())
        throw Error("The supplied DisplayObject must be a child of the caller.");
    // A copy, because child may refer to a variable that a listener resets during detach().
    Ref<DisplayObject> keep = child;
    detach(static_cast<size_t>(it - children_.begin()));
    return keep;
}

Ref<DisplayObject> DisplayObjectContainer::removeChildAt(Int index) {
    checkIndex(index, get_numChildren() - 1);
    Ref<DisplayObject> keep = children_[static_cast<size_t>(index)];
    detach(static_cast<size_t>(index));
    return keep;
}

void DisplayObjectContainer::removeChildren(Int begin, Int end) {
    if (children_.empty() && begin == 0) return;
    // An end past the last child is cut back: with five children, 2 to 100 removes 4, 3 and 2.
    // Going downwards keeps the lower indexes valid, and the size check covers listeners that
    // remove children themselves.
    end = std::min(end, get_numChildren() - 1);
    if (begin < 0 || begin >= get_numChildren() || end < begin)
        throw Error("The supplied index is out of bounds.");
    for (Int i = end; i >= begin; --i)
        if (static_cast<size_t>(i) < children_.size()) detach(static_cast<size_t>(i));
}

Ref<DisplayObject> DisplayObjectContainer::getChildAt(Int index) const {
    // Gives null for a bad index, where removeChildAt() throws.
    if (index < 0 || index >= get_numChildren()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

Ref<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const {
    // Looks at direct children only; with duplicate names the lowest one wins.
    for (const auto& c : children_)
        if (c->name == name) return c;
    return nullptr;
}

Int DisplayObjectContainer::getChildIndex(const Ref<DisplayObject>& child) const {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end())
        throw Error("The supplied DisplayObject must be a child of the caller.");
    return static_cast<Int>(it - children_.begin());
}

void DisplayObjectContainer::setChildIndex(const Ref<DisplayObject>& child, Int index) {
    Int from = getChildIndex(child);
    checkIndex(index, get_numChildren() - 1);
    Ref<DisplayObject> keep = child;
    // The index counts after the removal: moving A to 2 in A, B, C gives B, C, A. The copy above
    // matters when child refers to the very slot being erased. No events fire, as the parent stays
    // the same.
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + index, keep);
}

void DisplayObjectContainer::swapChildren(const Ref<DisplayObject>& a, const Ref<DisplayObject>& b) {
    swapChildrenAt(getChildIndex(a), getChildIndex(b));
}

void DisplayObjectContainer::swapChildrenAt(Int a, Int b) {
    checkIndex(a, get_numChildren() - 1);
    checkIndex(b, get_numChildren() - 1);
    std::swap(children_[static_cast<size_t>(a)], children_[static_cast<size_t>(b)]);
}

bool DisplayObjectContainer::contains(const Ref<DisplayObject>& child) const {
    return containsObject(child.get());
}

bool DisplayObjectContainer::containsObject(const DisplayObject* child) const {
    // Climbs from the child instead of searching the subtree, so the cost is the child's depth. A
    // container contains itself; null gives false.
    for (const DisplayObject* o = child; o; o = o->get_parent().get())
        if (o == this) return true;
    return false;
}

bool DisplayObjectContainer::boundsThrough(const Matrix& m, Rectangle& out) const {
    // With a scroll rectangle the base's answer is final, since children cannot widen a clipped
    // area.
    if (scrollRect) return DisplayObject::boundsThrough(m, out);
    bool any = DisplayObject::boundsThrough(m, out);
    for (const auto& c : children_) {
        Matrix cm = c->localMatrix();
        cm.concat(m);
        Rectangle r;
        if (!c->boundsThrough(cm, r)) continue;
        // The first box found is copied, not united, so that an empty starting rectangle does not
        // pull the origin into the result. Invisible children count too.
        if (!any) {
            out.copyFrom(r);
            any = true;
        } else {
            out.copyFrom(*out.unionWith(r));
        }
    }
    return any;
}

DisplayObject::Hit DisplayObjectContainer::hitTestStage(Float sx, Float sy, const Matrix& parentWorld,
                                                        bool mouse) const {
    if (!visible) return {};
    Matrix world = localMatrix();
    world.concat(parentWorld);
    Matrix content = world;
    if (scrollRect) {
        Matrix inv = world;
        inv.invert();
        Float lx = inv.mapX(sx, sy), ly = inv.mapY(sx, sy);
        if (lx < 0 || ly < 0 || lx >= scrollRect->width || ly >= scrollRect->height) return {};
        // Children and own content live in scrolled space, so the offset is applied before this
        // container's world matrix.
        content.identity();
        content.translate(-scrollRect->x, -scrollRect->y);
        content.concat(world);
    }
    auto* self = const_cast<DisplayObjectContainer*>(this);
    // What this container answers for a hit on itself or on a child it takes the pointer for:
    // with mouseEnabled false the pointer passes on to what lies below.
    const Hit own = mouseEnabled ? Hit{true, self} : (mouse ? Hit{} : Hit{true, nullptr});
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Hit h = (*it)->hitTestStage(sx, sy, content, mouse);
        if (!h.hit) continue;
        // A child with a target answers for itself if mouseChildren allows it; otherwise the
        // container takes the hit. When the container passes the pointer on, the loop continues
        // with the children below.
        if (h.target && mouseChildren) return h;
        if (own.hit) return own;
    }
    Matrix inv = content;
    inv.invert();
    // Own content is tested last because it is drawn beneath the children.
    if (hitContent(inv.mapX(sx, sy), inv.mapY(sx, sy), true)) return own;
    return {};
}

void DisplayObjectContainer::dispatchStageEvent(const char* type) {
    DisplayObject::dispatchStageEvent(type);
    // Iterates over a copy, since listeners may add or remove children; its references also keep
    // each child alive until its turn.
    auto snapshot = children_;
    for (const auto& c : snapshot)
        c->dispatchStageEvent(type);
}

void DisplayObjectContainer::drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* ct,
                                      BlendMode blend, const Rectangle* clip, bool smoothing) const {
    Matrix content = matrix;
    Ref<Rectangle> clipped;
    if (scrollRect) {
        // The software path clips to the scroll rectangle's box in target pixels.
        Rectangle local;
        local.setTo(0, 0, scrollRect->width, scrollRect->height);
        Float xs[4] = {0, local.width, 0, local.width}, ys[4] = {0, 0, local.height, local.height};
        // Starts inverted, so that the first corner replaces all four limits. Under rotation the
        // resulting box is larger than the rectangle itself.
        Float l = 1e300, t = 1e300, r = -1e300, b = -1e300;
        for (int i = 0; i < 4; ++i) {
            Float px = matrix.mapX(xs[i], ys[i]), py = matrix.mapY(xs[i], ys[i]);
            l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
        }
        clipped = make<Rectangle>(l, t, r - l, b - t);
        // Nested clips only shrink: the inner box is cut to the one handed down.
        if (clip) clipped = clipped->intersection(*clip);
        content.identity();
        content.translate(-scrollRect->x, -scrollRect->y);
        content.concat(matrix);
    }
    const Rectangle* useClip = clipped ? clipped.get() : clip;
    // Own content goes first, so the children cover it.
    DisplayObject::drawInto(target, content, ct, blend, useClip, smoothing);
    for (const auto& c : children_) {
        if (!c->visible) continue;
        Matrix cm = c->localMatrix();
        cm.concat(content);
        ColorTransform cct;
        if (ct) cct.copyFrom(*ct);
        cct.concat(c->colorTransformValue());
        // A child with the normal blend mode takes over the mode handed down; any other mode
        // replaces it for that child's subtree.
        BlendMode cb = c->blendMode == BlendMode::NORMAL ? blend : c->blendMode;
        c->drawInto(target, cm, &cct, cb, useClip, smoothing);
    }
}

} // namespace display
