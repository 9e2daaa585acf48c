#pragma once
// Moves one object through a list of nodes at a constant speed: each step sets the object's
// velocity toward the current node, snaps it onto the node on arrival and picks the next node
// by the mode (run once, repeat or bounce, optionally along one axis). The object's update
// runs the path while it is active.
//
// The nodes are the caller's points, shared, not owned: destroy empties the list without
// handing them to the pool. The path holds its object weakly (the object holds the path).

#include <functional>
#include <memory>
#include <optional>

#include "nexus/math/NxPoint.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxObject;

class NxPath : public rt::Object, public INxDestroyable {
    RT_CLASS(NxPath)

    static constexpr Int RUN_FORWARD = 0x000000;
    static constexpr Int RUN_BACKWARD = 0x000001;
    static constexpr Int REPEAT_FORWARD = 0x000010;
    static constexpr Int REPEAT_BACKWARD = 0x000100;
    static constexpr Int BOUNCE = 0x001000;
    static constexpr Int X_AXIS_ONLY = 0x010000;
    static constexpr Int Y_AXIS_ONLY = 0x100000;

    using Callback = std::function<void(const Ref<NxPath>&)>;

    ArrayRef<NxPoint*> _nodes;
    Float speed = 0;
    Float angle = 0; // degrees: 0 up, 90 right, 180 down, -90 left
    Bool autoCenter = true;
    Bool active = false;
    Callback onComplete;
    Int nodeIndex = 0;
    Bool finished = false;
    Int _mode = 0;
    Int _inc = 1;
    Bool _autoRotate = false;
    std::optional<Bool> _wasObjectImmovable;
    Bool _firstUpdate = false;
    std::weak_ptr<NxObject> object;

    void construct(ArrayRef<NxPoint*> nodes = nullptr);

    // Does nothing without an object or without a current node.
    void update(Float elapsed);
    // The new current node, or null when nodeIndex lies outside the nodes.
    NxPoint* advancePath(Bool snap = true);
    void calculateVelocity(NxPoint* node, Bool horizontalOnly, Bool verticalOnly);
    void onEnd();
    NxPath* cancel();
    void destroy() override;

private:
    static NxPoint* scratch();
    NxPoint* currentNode() const;
    void computeCenter(NxObject& target) const;
};
