#pragma once
// A display object with an ordered child list; children draw in index order (last on top).

#include <limits>

#include "platform/display/InteractiveObject.h"

namespace display {

class DisplayObjectContainer : public InteractiveObject {
public:
    // Children (not only this object) may be mouse targets.
    bool mouseChildren = true;

    DisplayObjectContainer() { container_ = true; }
    void construct() { InteractiveObject::construct(); }

    Int get_numChildren() const { return static_cast<Int>(children_.size()); }
    const std::vector<Ref<DisplayObject>>& children() const { return children_; }

    // Adding a child that has a parent takes it from that parent first; adding one that is
    // already here moves it to the top (addChild) or to the index (addChildAt).
    Ref<DisplayObject> addChild(const Ref<DisplayObject>& child);
    Ref<DisplayObject> addChildAt(const Ref<DisplayObject>& child, Int index);
    Ref<DisplayObject> removeChild(const Ref<DisplayObject>& child);
    Ref<DisplayObject> removeChildAt(Int index);
    void removeChildren(Int beginIndex = 0, Int endIndex = std::numeric_limits<Int>::max());
    // Null for an index outside 0 .. numChildren - 1.
    Ref<DisplayObject> getChildAt(Int index) const;
    Ref<DisplayObject> getChildByName(const std::string& name) const;
    Int getChildIndex(const Ref<DisplayObject>& child) const;
    void setChildIndex(const Ref<DisplayObject>& child, Int index);
    void swapChildren(const Ref<DisplayObject>& a, const Ref<DisplayObject>& b);
    void swapChildrenAt(Int a, Int b);
    // True for this object itself and every descendant.
    bool contains(const Ref<DisplayObject>& child) const;
    bool containsObject(const DisplayObject* child) const;

    bool boundsThrough(const Matrix& m, Rectangle& out) const override;
    Hit hitTestStage(Float stageX, Float stageY, const Matrix& parentWorld, bool mouse = true) const override;
    void dispatchStageEvent(const char* type) override;
    void drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* colorTransform,
                  BlendMode blendMode, const Rectangle* clip, bool smoothing) const override;

private:
    void checkIndex(Int index, Int limit) const;
    void detach(size_t index);

    std::vector<Ref<DisplayObject>> children_;
};

} // namespace display
