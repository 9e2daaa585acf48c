/*
 * Steers an object by setting its velocity, node by node. When a step would overshoot the current
 * node, update lets advancePath snap the object and pick the next index, then calculateVelocity
 * aims at the node returned. The measured position passes between these methods in one static
 * point shared by all paths, so computeCenter must run before calculateVelocity reads it. When a
 * run-once mode ends, onEnd marks the path finished and restores the object's immovable flag, and
 * update then stops the object through cancel.
 */
#include "nexus/util/NxPath.h"

#include <cmath>

#include "nexus/NxObject.h"

NxPoint* NxPath::scratch() {
    static NxPoint* point = NxPoint::get(0, 0);
    return point;
}

void NxPath::construct(ArrayRef<NxPoint*> nodes) {
    // Copies the list but not the points, so the clear in destroy leaves the caller's array as it
    // was. A null list becomes an empty one.
    _nodes = rt::newArray<NxPoint*>(nodes ? *nodes : std::vector<NxPoint*>());
}

NxPoint* NxPath::currentNode() const {
    if (!_nodes || nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= _nodes->size()) return nullptr;
    return (*_nodes)[static_cast<size_t>(nodeIndex)];
}

void NxPath::computeCenter(NxObject& target) const {
    NxPoint* p = scratch();
    p->x = target.x;
    p->y = target.y;
    if (autoCenter) {
        p->x += target.get_width() * 0.5;
        p->y += target.get_height() * 0.5;
    }
}

void NxPath::update(Float elapsed) {
    Ref<NxObject> target = object.lock();
    if (!target) return;
    // The object's own flag is saved before it is forced on, so that onEnd can put it back.
    if (_firstUpdate) {
        _wasObjectImmovable = target->immovable;
        target->set_immovable(true);
        _firstUpdate = false;
    }
    NxPoint* node = currentNode();
    // No nodes, or an index outside them: nothing to measure against.
    if (!node) return;
    computeCenter(*target);
    NxPoint* p = scratch();
    const Float dx = node->x - p->x, dy = node->y - p->y;
    Float distance;
    // With an axis mode the offset along the other axis is ignored, or it would keep the object
    // from ever counting as arrived.
    if (_mode & X_AXIS_ONLY)
        distance = std::abs(dx);
    else if (_mode & Y_AXIS_ONLY)
        distance = std::abs(dy);
    else
        distance = std::sqrt(dx * dx + dy * dy);
    // Arrival is judged by the coming step: at speed 100 and elapsed 0.02 the object covers 2, so
    // a node 1.5 away is reached now and one exactly 2 away is not.
    if (speed * elapsed > distance) node = advancePath();
    target = object.lock(); // the completion callback may have taken the object away
    if (!target || speed == 0) return;
    // Measured again because advancePath may have moved the object, and its callback may have run
    // code that overwrote the shared point.
    computeCenter(*target);
    // Already on the node: calculateVelocity has no zero case and would push the object off it at
    // full speed.
    if (node && std::abs(p->x - node->x) < 1e-7 && std::abs(p->y - node->y) < 1e-7) {
        target->velocity->set(0, 0);
    } else if (node) {
        calculateVelocity(node, (_mode & X_AXIS_ONLY) != 0, (_mode & Y_AXIS_ONLY) != 0);
    }
    NxPoint::putWeak(node);
    if (_autoRotate) {
        target->angularVelocity = 0;
        target->angularAcceleration = 0;
        target->set_angle(angle);
    }
    if (finished) cancel();
}

NxPoint* NxPath::advancePath(Bool snap) {
    if (snap) {
        if (NxPoint* old = currentNode()) {
            if (Ref<NxObject> target = object.lock()) {
                if (!(_mode & Y_AXIS_ONLY)) {
                    target->set_x(old->x);
                    // The node marks the object's middle here: for a node at x 100 and a width of
                    // 20, x ends at 90.
                    if (autoCenter) target->set_x(target->x - target->get_width() * 0.5);
                }
                if (!(_mode & X_AXIS_ONLY)) {
                    target->set_y(old->y);
                    if (autoCenter) target->set_y(target->y - target->get_height() * 0.5);
                }
            }
        }
    }
    nodeIndex = rt::wrapAdd(nodeIndex, _inc);
    const Int count = _nodes ? static_cast<Int>(std::min<size_t>(_nodes->size(), INT32_MAX)) : 0;
    Bool complete = false;
    // The modes are tested in this order and the first set bit wins; RUN_FORWARD has no bit and is
    // the final else.
    if (_mode & RUN_BACKWARD) {
        if (nodeIndex < 0) {
            nodeIndex = 0;
            complete = true;
            onEnd();
        }
    } else if (_mode & REPEAT_FORWARD) {
        if (nodeIndex >= count) {
            nodeIndex = 0;
            complete = true;
        }
    } else if (_mode & REPEAT_BACKWARD) {
        if (nodeIndex < 0) {
            nodeIndex = std::max(count - 1, 0);
            complete = true;
        }
    } else if (_mode & BOUNCE) {
        // The turn skips the end node just reached. With 4 nodes, index 3 steps to 4 and becomes
        // 2, and on the way back index 0 steps to -1 and becomes 1. A single node keeps index 0.
        if (_inc > 0 && nodeIndex >= count) {
            nodeIndex = std::max(count - 2, 0);
            _inc = -_inc;
            complete = true;
        } else if (_inc <= 0 && nodeIndex < 0) {
            nodeIndex = count <= 1 ? std::max(count - 1, 0) : 1;
            _inc = -_inc;
            complete = true;
        }
    } else if (nodeIndex >= count) {
        nodeIndex = std::max(count - 1, 0);
        complete = true;
        onEnd();
    }
    if (complete && onComplete) {
        Callback callback = onComplete; // it may replace or clear the path's callback
        callback(selfAs<NxPath>());
    }
    // Looked up after the callback, which may have changed the index or emptied the list.
    return currentNode();
}

void NxPath::calculateVelocity(NxPoint* node, Bool horizontalOnly, Bool verticalOnly) {
    Ref<NxObject> target = object.lock();
    if (!target || !node) return;
    NxPoint* p = scratch();
    NxPoint* v = target->velocity;
    if (horizontalOnly || p->y == node->y) {
        v->set_x(node->x > p->x ? speed : -speed);
        angle = v->x < 0 ? -90 : 90;
        if (!horizontalOnly) v->set_y(0);
    } else if (verticalOnly || p->x == node->x) {
        v->set_y(node->y > p->y ? speed : -speed);
        angle = v->y < 0 ? 0 : 180;
        if (!verticalOnly) v->set_x(0);
    } else {
        v->set_x(node->x > p->x ? speed : -speed);
        v->set_y(node->y > p->y ? speed : -speed);
        angle = p->angleBetween(node);
        // Starts as a full-length vector pointing up, the direction of angle 0, and is then
        // turned, so a diagonal move keeps the length of speed. Setting both components to 100
        // would give about 141.
        v->set(0, -speed);
        v->rotate(NxPoint::weak(0, 0), angle);
    }
}

// Runs twice when a path finishes, from advancePath and again from cancel. The reset makes the
// second run leave the immovable flag alone.
void NxPath::onEnd() {
    finished = true;
    active = false;
    if (_wasObjectImmovable) {
        if (Ref<NxObject> target = object.lock()) target->set_immovable(*_wasObjectImmovable);
    }
    _wasObjectImmovable.reset();
}

NxPath* NxPath::cancel() {
    onEnd();
    if (Ref<NxObject> target = object.lock())
        if (target->velocity) target->velocity->set(0, 0);
    return this;
}

void NxPath::destroy() {
    // The nodes are the caller's points: handing them to the pool would give them to other
    // users while the caller still holds them.
    if (_nodes) _nodes->clear();
    _nodes = nullptr;
    object.reset();
    onComplete = nullptr;
}

RT_REFLECT(NxPath, "nexus.util.NxPath", rt::Object) {
    r.field("speed", &NxPath::speed);
    r.field("angle", &NxPath::angle);
    r.field("autoCenter", &NxPath::autoCenter);
    r.field("active", &NxPath::active);
    r.field("nodeIndex", &NxPath::nodeIndex);
    r.field("finished", &NxPath::finished);
    r.field("_mode", &NxPath::_mode);
    r.field("_inc", &NxPath::_inc);
    r.field("_autoRotate", &NxPath::_autoRotate);
    r.field("_firstUpdate", &NxPath::_firstUpdate);
    r.method("update", &NxPath::update);
    r.method("onEnd", &NxPath::onEnd);
    r.method("destroy", &NxPath::destroy);
    r.factory();
}
