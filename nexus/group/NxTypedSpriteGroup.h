/*
 * Keeps members in step with their group by turning a change of a group property into a change on
 * the members. A property setter works out a difference, a factor or a plain value from the old
 * group state, passes it with a static transform to transformChildren, and only then stores the
 * new value. Writes to offset, origin, scale and scrollFactor take another way in: callback points
 * call back into the group, which copies the point to the members. The walks use _sprites, which
 * is the inner group's own array, so construct must have run before there is anything to reach,
 * and destroy drops both together.
 */
#pragma once
// A sprite that owns a group of sprites and moves, fades, tints, flips, rotates, shows, hides
// and clips them together. Its position is the origin of its members: adding a member offsets
// it by the group's position, removing it takes that offset back, and every change of a group
// property fans out to the members through one pass over the inner group's own array.
// A group has no graphic, frames or colour transform of its own; it draws and updates
// through its inner group.
//
// Sections: construction and lifetime, members, fan-out, property setters, sprite operations
// answered with nothing, reflection.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>

#include "nexus/NxSprite.h"
#include "nexus/group/INxSpriteGroup.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/math/NxCallbackPoint.h"
#include "nexus/util/NxDestroyUtil.h"

// T has to be a sprite type: the transforms call sprite setters on it, and clone casts a cloned
// sprite back to T.
template <class T> class NxTypedSpriteGroup : public NxSprite, public INxSpriteGroup {
public:
    static const rt::ClassInfo& staticClass();
    const rt::ClassInfo& classInfo() const override { return staticClass(); }

    using Member = Ref<T>;
    using Cameras = ArrayRef<Ref<NxCamera>>;

    Ref<NxTypedGroup<T>> group;
    // When set, set_alpha writes the group's alpha straight to the members instead of scaling the
    // alpha they have.
    Bool directAlpha = false;
    // Raised only inside setPosition, where the members have already been moved and set_x and
    // set_y must just store.
    Bool _skipTransformChildren = false;
    // Shares the array of the inner group rather than copying it, so members added or removed
    // there show up here at once.
    ArrayRef<Member> _sprites;

    // The callback points behind offset, origin, scale and scrollFactor.
    Ref<NxCallbackPoint> _offsetPoint, _originPoint, _scalePoint, _scrollFactorPoint;

    // ---- construction and lifetime

    void construct(Float x = 0, Float y = 0, Int maxSize = 0) {
        directAlpha = false;
        _skipTransformChildren = false;
        // The inner group is made after this call, so position changes made by the base find no
        // group and transformChildren returns at once.
        NxSprite::construct(x, y);
        group = make<NxTypedGroup<T>>(maxSize);
        _sprites = group->members;
    }

    NxTypedGroupBase* innerGroup() override { return group.get(); }

    void initVars() override {
        nexusType = NxType::SPRITEGROUP;
        // The lambda holds a plain pointer to this group, so the points must not fire after the
        // group is gone; destroy takes them down first.
        auto callbackPoint = [this](void (NxTypedSpriteGroup::*callback)(NxPoint*)) {
            return make<NxCallbackPoint>([this, callback](NxPoint* p) { (this->*callback)(p); });
        };
        _offsetPoint = callbackPoint(&NxTypedSpriteGroup::offsetCallback);
        _originPoint = callbackPoint(&NxTypedSpriteGroup::originCallback);
        _scalePoint = callbackPoint(&NxTypedSpriteGroup::scaleCallback);
        _scrollFactorPoint = callbackPoint(&NxTypedSpriteGroup::scrollFactorCallback);
        // The inherited fields are plain pointers; the Ref fields above keep the points alive.
        // Replacing one of these pointers would cut its link to the members.
        offset = _offsetPoint.get();
        origin = _originPoint.get();
        scale = _scalePoint.get();
        scrollFactor = _scrollFactorPoint.get();
        // With no inner group yet, a callback set off by these writes stops at the null test in
        // transformChildren.
        scale->set(1, 1);
        scrollFactor->set(1, 1);
        velocity = NxPoint::get(0, 0);
        acceleration = NxPoint::get(0, 0);
        drag = NxPoint::get(0, 0);
        maxVelocity = NxPoint::get(10000, 10000);
    }

    void destroy() override {
        for (Ref<NxCallbackPoint>* p : {&_offsetPoint, &_originPoint, &_scalePoint, &_scrollFactorPoint})
            *p = NxDestroyUtil::destroy(*p);
        // The points were released through their Refs just above, so these copies must be cleared
        // before the base destroy can look at them.
        offset = origin = scale = scrollFactor = nullptr;
        group = NxDestroyUtil::destroy(group);
        group = nullptr;
        _sprites = nullptr;
        NxSprite::destroy();
    }

    // ---- members

    virtual Member add(Member sprite) {
        // Runs before the inner group takes the sprite, so it enters the array already in world
        // coordinates. With the group at (100, 50), a sprite placed at (10, 5) ends at (110, 55).
        preAdd(sprite);
        return group ? group->add(sprite) : sprite;
    }

    // Undoes the position offset and clears the cameras; alpha, scroll factor and clip rect stay
    // as the group last set them. Returns null for a null sprite or when there is no inner group.
    virtual Member remove(Member sprite, Bool splice = false) {
        if (!sprite) return nullptr;
        sprite->set_x(sprite->x - x);
        sprite->set_y(sprite->y - y);
        sprite->set_cameras(nullptr);
        return group ? group->remove(sprite, splice) : nullptr;
    }

    // Brings a new member in line with the group's current position, alpha, scroll factor, cameras
    // and clip. Angle, colour, flips and scale are not applied, so the member keeps its own until
    // the group's next change.
    void preAdd(const Member& sprite) {
        if (!sprite) return;
        sprite->set_x(sprite->x + x);
        sprite->set_y(sprite->y + y);
        // Alpha combines as a product: a sprite at 0.8 in a group at 0.5 becomes 0.4.
        sprite->set_alpha(sprite->alpha * alpha);
        if (sprite->scrollFactor && scrollFactor) {
            sprite->scrollFactor->set_x(scrollFactor->x);
            sprite->scrollFactor->set_y(scrollFactor->y);
        }
        sprite->set_cameras(_cameras);
        // Must follow the position shift, because clipRectTransform reads the member's world
        // position.
        if (clipRect) clipRectTransform(sprite, clipRect);
    }

    // Moves both axes in one pass over the members. Going from (10, 20) to (15, 18) shifts them by
    // 5 and -2.
    void setPosition(Float px = 0, Float py = 0) override {
        const Float dx = px - x, dy = py - y;
        multiTransformChildren({&NxTypedSpriteGroup::xTransform, &NxTypedSpriteGroup::yTransform}, {dx, dy});
        // Without this flag set_x and set_y would shift the members a second time.
        _skipTransformChildren = true;
        set_x(px);
        set_y(py);
        _skipTransformChildren = false;
    }

    // The copy takes position and maxSize from this group, and its members are clones passed
    // through add, so they get the offset like any other. A clone that is not a T casts to null,
    // which preAdd ignores.
    Ref<NxSprite> clone() override {
        auto copy = make<NxTypedSpriteGroup<T>>(x, y, group ? group->maxSize : 0);
        if (group && group->members)
            for (const Member& member : *group->members)
                if (member) copy->add(std::dynamic_pointer_cast<T>(member->clone()));
        return copy;
    }

    // True as soon as one existing, visible member is on screen; an empty group is never on
    // screen.
    Bool isOnScreen(const Ref<NxCamera>& camera = nullptr) override {
        if (!_sprites) return false;
        for (const Member& m : *_sprites)
            if (m && m->exists && m->visible && m->isOnScreen(camera)) return true;
        return false;
    }

    Bool overlapsPoint(NxPoint* point, Bool inScreenSpace = false, Ref<NxCamera> camera = nullptr) override {
        if (!_sprites) return false;
        for (const Member& m : *_sprites)
            if (m && m->exists && m->visible && m->overlapsPoint(point, inScreenSpace, camera)) return true;
        return false;
    }

    // Members update before the group's own motion, which runs only while moves is set.
    void update(Float elapsed) override {
        if (group) group->update(elapsed);
        if (moves) updateMotion(elapsed);
    }

    void draw() override {
        if (group) group->draw();
    }

    void kill() override {
        NxBasic::kill();
        if (group) group->kill();
    }

    void revive() override {
        NxBasic::revive();
        if (group) group->revive();
    }

    // Measured from the members on every call, so nothing is cached and the cost grows with their
    // number.
    Float get_width() override { return extent(&NxObject::x, &NxObject::get_width); }
    Float get_height() override { return extent(&NxObject::y, &NxObject::get_height); }

    // ---- fan-out

    template <class V> void transformChildren(void (*fn)(const Member&, V), V value) {
        if (!group || !_sprites) return;
        // The size is reread on each turn and m holds its own reference, so a setter that changes
        // the array does not leave the loop with a dead iterator or member.
        for (size_t i = 0; i < _sprites->size(); ++i)
            if (Member m = (*_sprites)[i]) fn(m, value);
    }

    using FloatTransform = void (*)(const Member&, Float);
    // Only existing members; each function with the value of the same index.
    void multiTransformChildren(std::initializer_list<FloatTransform> fns,
                                std::initializer_list<Float> values) {
        // Too few values cancels the whole pass, before any member changes; surplus values are
        // ignored.
        if (!group || !_sprites || values.size() < fns.size()) return;
        for (size_t i = 0; i < _sprites->size(); ++i) {
            Member m = (*_sprites)[i];
            if (!m || !m->exists) continue;
            const Float* value = values.begin();
            for (FloatTransform fn : fns)
                fn(m, *value++);
        }
    }

    static void xTransform(const Member& s, Float dx) { s->set_x(s->x + dx); }
    static void yTransform(const Member& s, Float dy) { s->set_y(s->y + dy); }
    static void angleTransform(const Member& s, Float d) { s->set_angle(s->angle + d); }
    // Scales the member so that ratios between members survive. A member at 0 would stay at 0
    // under any product, so for a nonzero factor it is given 1 / factor instead.
    static void alphaTransform(const Member& s, Float factor) {
        if (s->alpha != 0 || factor == 0)
            s->set_alpha(s->alpha * factor);
        else
            s->set_alpha(1 / factor);
    }
    static void directAlphaTransform(const Member& s, Float a) { s->set_alpha(a); }
    static void gColorTransform(const Member& s, NxColor c) { s->set_color(c); }
    static void blendTransform(const Member& s, std::optional<display::BlendMode> b) { s->set_blend(b); }
    static void flipXTransform(const Member& s, Bool v) { s->set_flipX(v); }
    static void flipYTransform(const Member& s, Bool v) { s->set_flipY(v); }
    static void movesTransform(const Member& s, Bool v) { s->set_moves(v); }
    static void immovableTransform(const Member& s, Bool v) { s->set_immovable(v); }
    static void solidTransform(const Member& s, Bool v) { s->set_solid(v); }
    static void visibleTransform(const Member& s, Bool v) { s->set_visible(v); }
    static void activeTransform(const Member& s, Bool v) { s->set_active(v); }
    static void aliveTransform(const Member& s, Bool v) { s->set_alive(v); }
    static void existsTransform(const Member& s, Bool v) { s->set_exists(v); }
    static void camerasTransform(const Member& s, Cameras c) { s->set_cameras(c); }
    // Writes through the setters of the target, so a member that is itself a group passes the
    // change on to its own members.
    static void copyPoint(NxPoint* to, NxPoint* from) {
        if (!to || !from) return;
        to->set_x(from->x);
        to->set_y(from->y);
        NxPoint::putWeak(from);
    }
    static void offsetTransform(const Member& s, NxPoint* p) { copyPoint(s->offset, p); }
    static void originTransform(const Member& s, NxPoint* p) { copyPoint(s->origin, p); }
    static void scaleTransform(const Member& s, NxPoint* p) { copyPoint(s->scale, p); }
    static void scrollFactorTransform(const Member& s, NxPoint* p) { copyPoint(s->scrollFactor, p); }

    // Turns a rect relative to the group into one relative to the member. With the group at x 100,
    // a member at 130 and a rect at 40, the member's rect starts at 40 - 130 + 100 = 10. The
    // result is a snapshot: a member moved on its own keeps the old rect until set_clipRect runs
    // again.
    void clipRectTransform(const Member& s, NxRect* rect) {
        if (!rect)
            s->set_clipRect(nullptr);
        else
            s->set_clipRect(NxRect::get(rect->x - s->x + x, rect->y - s->y + y, rect->width, rect->height));
    }

    void offsetCallback(NxPoint* p) { transformChildren(&NxTypedSpriteGroup::offsetTransform, p); }
    void originCallback(NxPoint* p) { transformChildren(&NxTypedSpriteGroup::originTransform, p); }
    void scaleCallback(NxPoint* p) { transformChildren(&NxTypedSpriteGroup::scaleTransform, p); }
    void scrollFactorCallback(NxPoint* p) {
        transformChildren(&NxTypedSpriteGroup::scrollFactorTransform, p);
    }

    // ---- property setters

    Float set_x(Float value) override {
        // The difference needs the old x, so the members move before the new value is stored. From
        // 10 to 25 they shift by 15. While exists is false only the group's own x changes.
        if (exists && !_skipTransformChildren && x != value)
            transformChildren(&NxTypedSpriteGroup::xTransform, value - x);
        return x = value;
    }
    Float set_y(Float value) override {
        if (exists && !_skipTransformChildren && y != value)
            transformChildren(&NxTypedSpriteGroup::yTransform, value - y);
        return y = value;
    }
    Float set_angle(Float value) override {
        // Adds the difference to each member's angle, so 30 to 45 turns them by 15 each. Their
        // positions are not changed here, so they do not orbit the group.
        if (exists && angle != value) transformChildren(&NxTypedSpriteGroup::angleTransform, value - angle);
        return angle = value;
    }
    Float set_alpha(Float value) override {
        // Clamping comes before the comparison, so 1.5 on a group already at 1 changes nothing.
        const Float v = std::clamp(value, 0.0, 1.0);
        if (exists && v != alpha) {
            // An alpha of 0 cannot serve as divisor, so the members get the new value directly.
            // Fading to 0 and back therefore levels them: members at 0.2 and 0.9 both return at
            // the group's alpha.
            if (directAlpha || alpha == 0)
                transformChildren(&NxTypedSpriteGroup::directAlphaTransform, v);
            else
                transformChildren(&NxTypedSpriteGroup::alphaTransform, v / alpha);
        }
        return alpha = v;
    }
    NxColor set_color(NxColor value) override {
        // The colour replaces the member's own instead of being multiplied into it.
        if (exists && color.value != value.value)
            transformChildren(&NxTypedSpriteGroup::gColorTransform, value);
        color = value;
        return value;
    }
    std::optional<display::BlendMode> set_blend(std::optional<display::BlendMode> value) override {
        if (exists && blend != value) transformChildren(&NxTypedSpriteGroup::blendTransform, value);
        return blend = value;
    }
    Bool set_flipX(Bool value) override {
        if (exists && flipX != value) transformChildren(&NxTypedSpriteGroup::flipXTransform, value);
        return flipX = value;
    }
    Bool set_flipY(Bool value) override {
        if (exists && flipY != value) transformChildren(&NxTypedSpriteGroup::flipYTransform, value);
        return flipY = value;
    }
    Bool set_moves(Bool value) override {
        if (exists && moves != value) transformChildren(&NxTypedSpriteGroup::movesTransform, value);
        return moves = value;
    }
    Bool set_immovable(Bool value) override {
        if (exists && immovable != value) transformChildren(&NxTypedSpriteGroup::immovableTransform, value);
        return immovable = value;
    }
    Bool set_solid(Bool value) override {
        // Solid is derived from the collision bits, not stored, so a group with just some of the
        // masked bits set already counts as solid.
        if (exists && ((allowCollisions & 0x1111) != 0) != value)
            transformChildren(&NxTypedSpriteGroup::solidTransform, value);
        return NxObject::set_solid(value);
    }
    Bool set_visible(Bool value) override {
        if (exists && visible != value) transformChildren(&NxTypedSpriteGroup::visibleTransform, value);
        return NxBasic::set_visible(value);
    }
    Bool set_active(Bool value) override {
        if (exists && active != value) transformChildren(&NxTypedSpriteGroup::activeTransform, value);
        return NxBasic::set_active(value);
    }
    Bool set_alive(Bool value) override {
        // Not tied to exists, so members follow even while the group does not exist.
        if (alive != value) transformChildren(&NxTypedSpriteGroup::aliveTransform, value);
        return NxBasic::set_alive(value);
    }
    Bool set_exists(Bool value) override {
        // A test for exists here would block the change from false to true, and the members would
        // never come back with the group.
        if (exists != value) transformChildren(&NxTypedSpriteGroup::existsTransform, value);
        return NxBasic::set_exists(value);
    }
    Cameras set_cameras(Cameras value) override {
        if (get_cameras() != value) transformChildren(&NxTypedSpriteGroup::camerasTransform, value);
        return NxBasic::set_cameras(value);
    }
    NxRect* set_clipRect(NxRect* rect) override {
        // Loops itself because clipRectTransform needs the group's position, which the plain
        // function pointers of transformChildren cannot carry. There is no test for an unchanged
        // rect, so setting the same one again recomputes the members' clips.
        if (exists && group && _sprites)
            for (size_t i = 0; i < _sprites->size(); ++i)
                if (Member m = (*_sprites)[i]) clipRectTransform(m, rect);
        return NxSprite::set_clipRect(rect);
    }

    // ---- sprite operations answered with nothing

    NxSprite* loadGraphicFromSprite(const Ref<NxSprite>&) override { return this; }
    NxSprite* loadGraphic(const rt::Dynamic&, Bool = false, Int = 0, Int = 0, Bool = false,
                          std::optional<std::string> = std::nullopt) override {
        return this;
    }
    NxSprite* makeGraphic(Int, Int, NxColor = 0xFFFFFFFFu, Bool = false,
                          std::optional<std::string> = std::nullopt) override {
        return this;
    }
    void resetHelpers() override {}
    void stamp(const Ref<NxSprite>&, Int = 0, Int = 0) override {}
    void updateColorTransform() override {}
    void calcFrame(Bool = false) override {}
    Ref<display::BitmapData> get_pixels() override { return nullptr; }
    // The setters from here on hand the argument back without storing it; a later read does not
    // return it.
    Ref<display::BitmapData> set_pixels(const Ref<display::BitmapData>& pixels) override { return pixels; }
    Ref<NxFrame> set_frame(const Ref<NxFrame>& value) override { return value; }
    Ref<NxFramesCollection> set_frames(const Ref<NxFramesCollection>& value) override { return value; }
    // Size follows from the members through extent, so an assigned width has no effect.
    Float set_width(Float value) override { return value; }
    Float set_height(Float value) override { return value; }

private:
    // Distance from the lowest member position to the highest end on one axis. Members at 10 with
    // size 20 and at 50 with size 30 give 80 - 10 = 70. Hidden and non-existing members count as
    // well.
    Float extent(Float NxObject::*position, Float (NxObject::*size)()) {
        if (!group || group->length == 0 || !_sprites) return 0;
        Float minPos = std::numeric_limits<Float>::infinity();
        Float maxEnd = -std::numeric_limits<Float>::infinity();
        for (const Member& m : *_sprites) {
            if (!m) continue;
            const Float p = (*m).*position;
            minPos = std::min(minPos, p);
            // The size getter is virtual, so a nested group answers with its own measured extent.
            maxEnd = std::max(maxEnd, p + ((*m).*size)());
        }
        // If the array holds only nulls, the limits are still infinity and minus infinity, and the
        // result is 0.
        return minPos <= maxEnd ? maxEnd - minPos : 0;
    }
};

using NxSpriteGroup = NxTypedSpriteGroup<NxSprite>;

template <class T> const rt::ClassInfo& NxTypedSpriteGroup<T>::staticClass() {
    // Built once on first use and not freed, so the returned reference stays valid until the
    // program ends.
    static rt::ClassInfo* info = [] {
        using G = NxTypedSpriteGroup<T>;
        // Types other than NxSprite share one name, so the name alone does not tell them apart.
        auto* created = new rt::ClassInfo(std::is_same_v<T, NxSprite> ? "nexus.group.NxSpriteGroup"
                                                                      : "nexus.group.NxTypedSpriteGroup",
                                          &NxSprite::staticClass());
        rt::ClassBuilder<G> r(*created);
        r.field("group", &G::group);
        r.field("directAlpha", &G::directAlpha);
        r.field("_skipTransformChildren", &G::_skipTransformChildren);
        r.method("add", &G::add);
        // Repeats the C++ default for splice, which a method pointer does not carry.
        r.method("remove", &G::remove, rt::defaults(false));
        // Only the plain sprite group gets a factory.
        if constexpr (std::is_same_v<T, NxSprite>) r.factory();
        return created;
    }();
    return *info;
}
