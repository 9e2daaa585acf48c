/*
 * Holds an object's position, size and motion, advances them one step at a time, and answers
 * overlap and visibility questions about the resulting rectangle. An update saves the old position
 * in last, runs an active path, then integrates velocity into position, taking a shortcut when
 * nothing moves. Queries work in world space or, through getScreenPosition, in the space of a
 * given camera or the main one. Screen-space queries on the object share the scratch point _point,
 * so its content lasts only until the next such query. The points come from a pool: construct and
 * initVars take them and destroy gives them back. The reflection table at the end exposes the same
 * fields and methods by name.
 */
#include "nexus/NxObject.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/math/NxVelocity.h"
#include "nexus/tile/NxBaseTilemap.h"
#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxPath.h"
#include "nexus/util/NxPrefetch.h"
#include "nexus/util/NxStringUtil.h"
#include "nexus/util/NxTypeUtil.h"

// Copied into each object by initVars, so a later change reaches only objects initialised after
// it.
Bool NxObject::defaultPixelPerfectPosition = false;

namespace {

// A reference to the given camera or the main one: no use count changes per call.
const Ref<NxCamera>& orMain(const Ref<NxCamera>& camera) {
    // The result can still be null, as NxG::camera is before the first state switch, so callers
    // must handle a missing view. It refers to the caller's own Ref or to the global one and is
    // valid only as long as that Ref is.
    return camera ? camera : NxG::camera;
}

// Until cameras exist, a missing camera has no scroll.
Float scrollX(const Ref<NxCamera>& camera) {
    return camera && camera->scroll ? camera->scroll->x : 0;
}
Float scrollY(const Ref<NxCamera>& camera) {
    return camera && camera->scroll ? camera->scroll->y : 0;
}

// Strict on all four sides: objects that only share an edge do not overlap.
Bool rectsOverlap(Float ax, Float ay, Float aw, Float ah, Float bx, Float by, Float bw, Float bh) {
    // With a at x 0 and width 10, b at x 10 fails because 10 < 10 is false, while b at x 9.5
    // passes. A rectangle of zero size still overlaps when it lies strictly inside the other. A
    // NaN coordinate makes the result false.
    return bx + bw > ax && bx < ax + aw && by + bh > ay && by < ay + ah;
}

// Comparing with == would treat -0 and +0 as equal; the raw bits tell them apart.
std::uint64_t bitsOf(Float value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The motion step of an object that does not move, when it is provably the same as the full
// one: velocities exactly +0, accelerations 0, no negative drag, elapsed not negative (drag
// then slows a zero velocity to +0, and the limit never applies to 0), a velocity point and
// setters that only store. The step then leaves every velocity as it is and adds 0 * elapsed
// to the angle and the position, as the full step does. False, with nothing changed, otherwise.
bool stepStill(NxObject& o, Float elapsed) {
    const NxPoint *v = o.velocity, *a = o.acceleration, *d = o.drag;
    // Written as a negated comparison so that a NaN elapsed is turned away as well as a negative
    // one.
    if (!(elapsed >= 0) || !NxTypeUtil::isExactly<NxPoint>(v)) return false;
    // Velocities enter with all their bits, so only +0 passes: -0 has its sign bit set and takes
    // the full step. The shift left by 1 drops the sign, so an acceleration of either zero passes.
    // The shift right by 63 keeps only the sign, so a drag of 50 contributes 0 and a drag of -50
    // contributes 1.
    const std::uint64_t moving = (bitsOf(v->x) | bitsOf(v->y) | bitsOf(o.angularVelocity)) |
                                 (bitsOf(a->x) | bitsOf(a->y) | bitsOf(o.angularAcceleration)) << 1 |
                                 (bitsOf(d->x) | bitsOf(d->y) | bitsOf(o.angularDrag)) >> 63;
    if (moving != 0) return false;
    // Multiplied out rather than taken as 0: an infinite elapsed gives NaN here, the angle
    // comparison below then fails, and the full step runs.
    const Float step = 0.0 * elapsed;
    const Float angle = o.angle + step;
    // A NaN or a changed angle is news to NxSprite's set_angle.
    if (!(angle == o.angle) || !(NxTypeUtil::isExactly<NxSprite>(&o) || NxTypeUtil::isExactly<NxObject>(&o) ||
                                 typeid(o) == o.plainSettersType()))
        return false;
    // These writes bypass the setters, which is why the type test above must come first. The
    // additions are not idle: with a positive elapsed they turn a coordinate of -0 into +0, as the
    // full step would.
    o.angle = angle;
    o.x = o.x + step;
    o.y = o.y + step;
    return true;
}

// Out of line: the common update of an object without a path makes no call.
[[gnu::noinline]] void followPath(NxObject& o, Float elapsed) {
    // The local Ref keeps the path alive until its update returns, even if that update replaces or
    // clears the object's path.
    if (Ref<NxPath> driving = o.path; driving && driving->active) driving->update(elapsed);
}

} // namespace

// Position and size go through the setters before initVars has made velocity, last, scrollFactor
// and the other points. A setter that runs from here must not rely on those points.
void NxObject::construct(Float x, Float y, Float width, Float height) {
    _rect = NxRect::get(0, 0, 0, 0);
    _point = NxPoint::get(0, 0);
    maxAngular = 10000;
    path = nullptr;
    allowCollisions = 0x1111;
    touching = 0;
    wasTouching = 0;
    angularVelocity = 0;
    angularAcceleration = 0;
    angularDrag = 0;
    moves = true;
    immovable = false;
    angle = 0;
    pixelPerfectPosition = true;
    this->x = 0;
    this->y = 0;
    // Empty means that the object has no choice of its own and isPixelPerfectRender asks the
    // camera.
    pixelPerfectRender.reset();
    NxBasic::construct();
    set_x(x);
    set_y(y);
    set_width(width);
    set_height(height);
    // Has to follow set_x and set_y, because initVars starts last at the current position; run
    // earlier, last would not hold the position asked for.
    initVars();
}

// Takes new points from the pool without giving back the ones already held, so it belongs to
// construction and is not a way to reset a live object.
void NxObject::initVars() {
    nexusType = NxType::OBJECT;
    last = NxPoint::get(x, y);
    scrollFactor = NxPoint::get(1, 1);
    // Replaces the value construct has just set, so the class-wide default decides.
    pixelPerfectPosition = defaultPixelPerfectPosition;
    velocity = NxPoint::get(0, 0);
    acceleration = NxPoint::get(0, 0);
    drag = NxPoint::get(0, 0);
    maxVelocity = NxPoint::get(10000, 10000);
}

// Gives back what construct and initVars took, including the scratch _point and _rect. Motion,
// screen position and overlap tests in screen space read these points, so none of them may be
// called afterwards.
void NxObject::destroy() {
    NxBasic::destroy();
    velocity = NxDestroyUtil::put(velocity);
    acceleration = NxDestroyUtil::put(acceleration);
    drag = NxDestroyUtil::put(drag);
    maxVelocity = NxDestroyUtil::put(maxVelocity);
    scrollFactor = NxDestroyUtil::put(scrollFactor);
    last = NxDestroyUtil::put(last);
    _point = NxDestroyUtil::put(_point);
    _rect = NxDestroyUtil::put(_rect);
}

void NxObject::update(Float elapsed) {
    // Must come before the path and the motion: the difference between x and last->x is then the
    // whole movement of this step.
    NxTypeUtil::setPoint(last, x, y);
    if (path) [[unlikely]]
        followPath(*this, elapsed);
    // The path has already run, so a velocity it changed takes effect in this same step. When
    // stepStill returns true it has done the motion itself; when it returns false it has changed
    // nothing, so the step is never applied twice.
    if (moves && !stepStill(*this, elapsed)) updateMotion(elapsed);
    // The contacts of the previous step move to wasTouching and touching starts empty, so contacts
    // recorded after this update belong to the new step. Swapping the two lines would lose them.
    wasTouching = touching;
    touching = 0;
}

void NxObject::draw() {}

// stepStill compares this with the exact type of the object. A subclass whose x, y and angle
// setters only store can name itself here to get the shortcut; a class derived further from it no
// longer matches and takes the full step unless it names itself too.
const std::type_info& NxObject::plainSettersType() const {
    return typeid(NxObject);
}

void NxObject::prefetch(Int stage, Bool forDraw) const {
    // This class has a single round of prefetching, so later stages do nothing.
    if (stage != 0) return;
    // Only the lines holding each point's coordinates: the rest of a point is not read.
    if (forDraw) {
        // The points getScreenPosition works with: the scroll factor it reads and the scratch
        // point it fills.
        for (const NxPoint* p : {scrollFactor, _point})
            if (p) prefetchFieldLines(&p->x, &p->y);
    } else {
        // The points update touches: last is written, the others feed the motion step.
        for (const NxPoint* p : {last, velocity, acceleration, drag, maxVelocity})
            if (p) prefetchFieldLines(&p->x, &p->y);
    }
}

std::string NxObject::toString() const {
    auto* self = const_cast<NxObject*>(this); // the size getters may measure on demand
    return NxStringUtil::getDebugString(
        {LabelValuePair::weak("x", x), LabelValuePair::weak("y", y),
         LabelValuePair::weak("w", self->get_width()), LabelValuePair::weak("h", self->get_height()),
         LabelValuePair::weak("visible", visible), LabelValuePair::weak("velocity", toDynamic(velocity))});
}

NxObject* NxObject::screenCenter(NxAxes axes) {
    // Centres on the game's logical size without regard to camera scroll. In a game 640 wide, an
    // object 100 wide gets x = 320 - 50 = 270. Each axis is skipped only when the other one alone
    // is asked for.
    if (axes != NxAxes::Y) set_x(NxG::width * 0.5 - get_width() * 0.5);
    if (axes != NxAxes::X) set_y(NxG::height * 0.5 - get_height() * 0.5);
    return this;
}

void NxObject::updateMotion(Float elapsed) {
    // Midpoint integration: the position moves by the average of the old and new velocity.
    Float delta = 0.5 * (NxVelocity::computeVelocity(angularVelocity, angularAcceleration, angularDrag,
                                                     maxAngular, elapsed) -
                         angularVelocity);
    // Half of the change is added before the angle moves and half after it. The angle thus
    // advances at the average speed, while the angular velocity ends at the full computed value.
    angularVelocity += delta;
    set_angle(angle + angularVelocity * elapsed);
    angularVelocity += delta;

    // If computeVelocity turns 100 into 120, delta is 10: x moves by 110 * elapsed and the
    // velocity ends at 120. The speed used for the move is read back from the point after set_x,
    // so it is the value the point really holds.
    delta =
        0.5 * (NxVelocity::computeVelocity(velocity->x, acceleration->x, drag->x, maxVelocity->x, elapsed) -
               velocity->x);
    velocity->set_x(velocity->x + delta);
    Float v = velocity->x;
    velocity->set_x(velocity->x + delta);
    set_x(x + v * elapsed);

    // The same scheme for y, with delta and v reused; the x axis is finished by now and the two do
    // not affect each other.
    delta =
        0.5 * (NxVelocity::computeVelocity(velocity->y, acceleration->y, drag->y, maxVelocity->y, elapsed) -
               velocity->y);
    velocity->set_y(velocity->y + delta);
    v = velocity->y;
    velocity->set_y(velocity->y + delta);
    set_y(y + v * elapsed);
}

void NxObject::setPosition(Float x, Float y) {
    set_x(x);
    set_y(y);
}

// The base setters for position and angle do nothing but store. stepStill depends on this when it
// writes the fields of a plain NxObject directly, so adding a side effect here means revisiting
// that shortcut.
Float NxObject::set_x(Float value) {
    return x = value;
}
Float NxObject::set_y(Float value) {
    return y = value;
}
Float NxObject::set_width(Float value) {
    return width = value;
}
Float NxObject::set_height(Float value) {
    return height = value;
}
Float NxObject::get_width() {
    return width;
}
Float NxObject::get_height() {
    return height;
}
Float NxObject::set_angle(Float value) {
    return angle = value;
}
Bool NxObject::set_moves(Bool value) {
    return moves = value;
}
Bool NxObject::set_immovable(Bool value) {
    return immovable = value;
}
Int NxObject::set_allowCollisions(Int value) {
    return allowCollisions = value;
}

// Replaces the whole collision mask, so a partial mask set through set_allowCollisions is lost.
// The result is the Bool passed in, not the mask.
Bool NxObject::set_solid(Bool value) {
    allowCollisions = value ? 0x1111 : 0;
    return value;
}

// Without a point to fill, the result comes from the pool and is the caller's to put back; the
// same holds for getMidpoint and getScreenPosition.
NxPoint* NxObject::getPosition(NxPoint* point) {
    if (!point) point = NxPoint::get();
    return point->set(x, y);
}

NxPoint* NxObject::getMidpoint(NxPoint* point) {
    if (!point) point = NxPoint::get();
    // Through the getters: a subclass may measure its size on demand.
    return point->set(x + get_width() * 0.5, y + get_height() * 0.5);
}

NxPoint* NxObject::getScreenPosition(NxPoint* point, const Ref<NxCamera>& camera) {
    if (!point) point = NxPoint::get();
    const Ref<NxCamera>& view = orMain(camera);
    point->set(x, y);
    // Flooring comes before the scroll is taken off, so the result may still be fractional: x 10.7
    // with a scroll of 3.5 and a factor of 1 gives 10 - 3.5 = 6.5. It rounds towards minus
    // infinity, so -0.5 becomes -1.
    if (pixelPerfectPosition) { // each coordinate floored through its own setter
        point->set_x(rt::floatToInt(std::floor(point->x)));
        point->set_y(rt::floatToInt(std::floor(point->y)));
    }
    // A scroll factor of 0 keeps the object fixed on the screen, 1 moves it fully with the camera,
    // and 0.5 at a scroll of 20 shifts it by 10.
    point->set_x(point->x - scrollX(view) * scrollFactor->x);
    point->set_y(point->y - scrollY(view) * scrollFactor->y);
    return point;
}

Bool NxObject::isOnScreen(const Ref<NxCamera>& given) {
    const Ref<NxCamera>& camera = orMain(given);
    getScreenPosition(_point, camera);
    // The four values are edges in screen space: viewOffsetWidth and viewOffsetHeight are compared
    // directly as the right and bottom edges. With no camera the view is the game's area from 0,
    // 0.
    Float left = camera ? camera->viewOffsetX : 0;
    Float top = camera ? camera->viewOffsetY : 0;
    Float right = camera ? camera->viewOffsetWidth : NxG::width;
    Float bottom = camera ? camera->viewOffsetHeight : NxG::height;
    // Strict comparisons, so an object that only touches an edge is off screen: at x 640 in a view
    // ending at 640, 640 > 640 is false.
    return _point->x + get_width() > left && right > _point->x && _point->y + get_height() > top &&
           bottom > _point->y;
}

Bool NxObject::isPixelPerfectRender(const Ref<NxCamera>& camera) {
    // A value set on the object wins even when it is false; the camera is consulted only when none
    // is set, and without a camera the answer is false.
    if (pixelPerfectRender) return *pixelPerfectRender;
    const Ref<NxCamera>& view = orMain(camera);
    return view && view->pixelPerfectRender;
}

Bool NxObject::overlaps(Ref<NxBasic> objectOrGroup, Bool inScreenSpace, Ref<NxCamera> camera) {
    // Groups are tested first: their members come back through overlapsCallback into this method
    // one at a time, so each is handled by its own kind. The camera is passed on unresolved and
    // replaced by the main one only where a position is needed.
    if (NxTypedGroupBase* group = NxTypedGroupBase::resolveGroup(objectOrGroup.get())) {
        return NxTypedGroupBase::overlaps(
            [this](Ref<NxBasic> member, Float cx, Float cy, Bool screen, Ref<NxCamera> cam) {
                return overlapsCallback(member, cx, cy, screen, cam);
            },
            group, 0, 0, inScreenSpace, camera);
    }
    // The roles are swapped here: the map tests this object against itself. Checking nexusType
    // first spares other objects the dynamic cast to a tilemap.
    if (objectOrGroup && objectOrGroup->nexusType == NxType::TILEMAP)
        if (auto map = std::dynamic_pointer_cast<NxBaseTilemap>(objectOrGroup))
            return map->overlaps(selfAs<NxBasic>(), inScreenSpace, camera);
    // Anything that is not a positioned object overlaps nothing.
    auto other = std::dynamic_pointer_cast<NxObject>(objectOrGroup);
    // Also the way out for a null argument, since casting an empty pointer gives an empty one.
    if (!other) return false;
    if (!inScreenSpace)
        return rectsOverlap(x, y, get_width(), get_height(), other->x, other->y, other->get_width(),
                            other->get_height());
    // Resolved once so that both objects are measured against the same view.
    camera = orMain(camera);
    // The other's screen position is scratch: it goes back to the pool once compared.
    NxPoint* otherPos = other->getScreenPosition(nullptr, camera);
    getScreenPosition(_point, camera);
    // Screen space can disagree with world space when positions are floored. Take widths of 10 at
    // x 0.6 and x 10.4: in the world 10.6 > 10.4 overlaps, but floored to 0 and 10 with equal
    // scrolling the two only share an edge.
    Bool result = rectsOverlap(_point->x, _point->y, get_width(), get_height(), otherPos->x, otherPos->y,
                               other->get_width(), other->get_height());
    otherPos->put();
    return result;
}

// The two offsets are there to fit the group's callback form and are ignored; positions come from
// the objects themselves.
Bool NxObject::overlapsCallback(Ref<NxBasic> objectOrGroup, Float, Float, Bool inScreenSpace,
                                Ref<NxCamera> camera) {
    return overlaps(objectOrGroup, inScreenSpace, camera);
}

Bool NxObject::overlapsPoint(NxPoint* point, Bool inScreenSpace, Ref<NxCamera> camera) {
    if (!point) return false;
    // The left and top edges are inside, the right and bottom edges outside.
    auto inside = [this](Float px, Float py, Float left, Float top) {
        // At left 0 and width 10, a point at 0 is inside and one at 10 is outside, so a point on
        // the border of two adjoining objects belongs to just one of them.
        return px >= left && px < left + get_width() && py >= top && py < top + get_height();
    };
    // World space leaves a weak point with the caller; only the screen-space test consumes it.
    if (!inScreenSpace) return inside(point->x, point->y, x, y);
    camera = orMain(camera);
    // The scroll applies in full here, whatever the scroll factor.
    Float px = point->x - scrollX(camera);
    Float py = point->y - scrollY(camera);
    // The point's coordinates are already in px and py, so overwriting _point does no harm even if
    // the caller passed that very point. The copies also let the point go back to the pool before
    // the test; it must not be read after that.
    getScreenPosition(_point, camera);
    NxPoint::putWeak(point);
    return inside(px, py, _point->x, _point->y);
}

RT_REFLECT(NxObject, "nexus.NxObject", NxBasic) {
    r.staticField("defaultPixelPerfectPosition", &NxObject::defaultPixelPerfectPosition);
    // A property is read straight from the field but written through its setter, so writes by name
    // have the same effects as set_x called in code.
    r.property("x", &NxObject::x, &NxObject::set_x);
    r.property("y", &NxObject::y, &NxObject::set_y);
    // Width and height are read through their getters too, since a subclass may measure them on
    // demand and the stored field could be out of date.
    r.computed("width", &NxObject::get_width, &NxObject::set_width);
    r.computed("height", &NxObject::get_height, &NxObject::set_height);
    r.computed(
        "pixelPerfectRender",
        [](NxObject& o) { return o.pixelPerfectRender ? rt::Dynamic(*o.pixelPerfectRender) : rt::Dynamic(); },
        [](NxObject& o, rt::Dynamic v) {
            // Null clears the object's own choice and hands the decision back to the camera, which
            // is different from storing false.
            o.pixelPerfectRender = v.isNull() ? std::nullopt : std::optional<Bool>(v.toBool());
        });
    // Plain fields are read and written directly, with no setter in between.
    r.field("pixelPerfectPosition", &NxObject::pixelPerfectPosition);
    r.property("angle", &NxObject::angle, &NxObject::set_angle);
    r.property("moves", &NxObject::moves, &NxObject::set_moves);
    r.property("immovable", &NxObject::immovable, &NxObject::set_immovable);
    r.field("scrollFactor", &NxObject::scrollFactor);
    r.field("velocity", &NxObject::velocity);
    r.field("acceleration", &NxObject::acceleration);
    r.field("drag", &NxObject::drag);
    r.field("maxVelocity", &NxObject::maxVelocity);
    r.field("last", &NxObject::last);
    r.field("angularVelocity", &NxObject::angularVelocity);
    r.field("angularAcceleration", &NxObject::angularAcceleration);
    r.field("angularDrag", &NxObject::angularDrag);
    r.field("maxAngular", &NxObject::maxAngular);
    r.field("path", &NxObject::path);
    r.field("touching", &NxObject::touching);
    r.field("wasTouching", &NxObject::wasTouching);
    r.property("allowCollisions", &NxObject::allowCollisions, &NxObject::set_allowCollisions);
    r.computed("solid", &NxObject::get_solid, &NxObject::set_solid);
    r.field("_point", &NxObject::_point);
    r.field("_rect", &NxObject::_rect);
    r.method("initVars", &NxObject::initVars);
    // The defaults stand for the trailing parameters: the object to test must be given, while
    // inScreenSpace falls back to false and the camera to null, which means the main one.
    r.method("overlaps", &NxObject::overlaps, rt::defaults(false, nullptr));
    r.method("overlapsPoint", &NxObject::overlapsPoint, rt::defaults(false, nullptr));
    r.method("getScreenPosition", &NxObject::getScreenPosition, rt::defaults(nullptr, nullptr));
    r.method("isOnScreen", &NxObject::isOnScreen, rt::defaults(nullptr));
    r.method("setPosition", &NxObject::setPosition, rt::defaults(0, 0));
    r.method("set_x", &NxObject::set_x);
    r.method("set_y", &NxObject::set_y);
    r.method("set_width", &NxObject::set_width);
    r.method("set_height", &NxObject::set_height);
    r.method("get_width", &NxObject::get_width);
    r.method("get_height", &NxObject::get_height);
    r.method("set_solid", &NxObject::set_solid);
    r.method("set_angle", &NxObject::set_angle);
    r.method("set_moves", &NxObject::set_moves);
    r.method("set_immovable", &NxObject::set_immovable);
    r.method("destroy", &NxObject::destroy);
    r.method("update", &NxObject::update);
    r.method("updateMotion", &NxObject::updateMotion);
    r.method("overlapsCallback", &NxObject::overlapsCallback);
    r.method("getPosition", &NxObject::getPosition, rt::defaults(nullptr));
    r.method("getMidpoint", &NxObject::getMidpoint, rt::defaults(nullptr));
    r.method("isPixelPerfectRender", &NxObject::isPixelPerfectRender, rt::defaults(nullptr));
    r.method("screenCenter", &NxObject::screenCenter, rt::defaults(NxAxes::XY));
    r.method("set_allowCollisions", &NxObject::set_allowCollisions);
    // Given no point to fill, these hand out a new one from the pool.
    r.pooledResult<NxPoint>("getScreenPosition");
    r.pooledResult<NxPoint>("getPosition");
    r.pooledResult<NxPoint>("getMidpoint");
    r.factory();
}
