#pragma once
// The base of everything on the display list: position, rotation (degrees), scale, alpha,
// visibility, scroll rectangle, colour transform, blend mode, bounds and hit tests.
//
// The parent is held weakly: a container owns its children, never the reverse.

#include <vector>

#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/IBitmapDrawable.h"
#include "platform/display/Matrix.h"
#include "platform/display/Rectangle.h"
#include "platform/display/Transform.h"
#include "runtime/Reflect.h"

namespace display {

class BitmapData;
class DisplayObjectContainer;
class Graphics;
class InteractiveObject;
class Stage;

// Reflected so that tweens reach its position, scale, rotation and alpha by name.
class DisplayObject : public EventDispatcher, public IBitmapDrawable {
    RT_CLASS(DisplayObject)

    Float x = 0, y = 0;
    Float rotation = 0; // degrees, -180 .. 180
    Float scaleX = 1, scaleY = 1;
    Float alpha = 1;
    bool visible = true;
    std::string name;
    BlendMode blendMode = BlendMode::NORMAL;
    // Clips this object to (0, 0, width, height) of the rectangle and scrolls its content by
    // (x, y). A copy of what was assigned.
    Ref<Rectangle> scrollRect;
    // Only "no filters" is supported; a non-empty list is kept but not drawn.
    std::vector<Ref<rt::Object>> filters;
    Ref<Transform> transform;

    void construct();

    virtual Float set_x(Float value);
    virtual Float set_y(Float value);
    virtual Float set_rotation(Float value);
    virtual Float set_scaleX(Float value);
    virtual Float set_scaleY(Float value);
    virtual Float set_alpha(Float value);
    virtual bool set_visible(bool value);
    virtual BlendMode set_blendMode(BlendMode value);
    virtual Ref<Rectangle> set_scrollRect(const Ref<Rectangle>& value);
    std::vector<Ref<rt::Object>> set_filters(const std::vector<Ref<rt::Object>>& value);

    // Size of the bounds in the parent's space; setting scales the object.
    virtual Float get_width() const;
    virtual Float set_width(Float value);
    virtual Float get_height() const;
    virtual Float set_height(Float value);

    Ref<DisplayObjectContainer> get_parent() const { return parent_.lock(); }
    // The stage this object is on, or null.
    Stage* get_stage() const;
    // The pointer in this object's space.
    Float get_mouseX() const;
    Float get_mouseY() const;

    // Bounds in the space of targetCoordinateSpace (null: this object's own space).
    Ref<Rectangle> getBounds(const DisplayObject* targetCoordinateSpace) const;
    Ref<Point> localToGlobal(const Point& p) const;
    Ref<Point> globalToLocal(const Point& p) const;
    // Stage coordinates; with shapeFlag the drawn content, not just the bounds, must be hit.
    bool hitTestPoint(Float stageX, Float stageY, bool shapeFlag = false) const;

    // Transform helpers.
    const Matrix& localMatrix() const;
    void setLocalMatrix(const Matrix& m);
    Matrix worldMatrix() const;
    const ColorTransform& colorTransformValue() const { return colorTransform_; }
    void setColorTransformValue(const ColorTransform& ct);
    ColorTransform worldColorTransform() const;

    // What this object draws itself, beside its children. Graphics, a bitmap, or nothing.
    virtual Graphics* contentGraphics() const { return nullptr; }
    // placement maps bitmap pixels into this object's space.
    virtual BitmapData* contentBitmap(Matrix& placement, bool& smoothing) const {
        (void)placement;
        (void)smoothing;
        return nullptr;
    }
    // Own content in local space; false when there is none.
    virtual bool contentBounds(Rectangle& out) const;
    // Whether a point in local space hits the drawn content.
    virtual bool hitContent(Float localX, Float localY, bool shapeFlag) const;

    // Bounds of this object and its children, mapped by m into some space; false when empty.
    virtual bool boundsThrough(const Matrix& m, Rectangle& out) const;

    EventDispatcher* eventParent() const override;
    void drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* colorTransform,
                  BlendMode blendMode, const Rectangle* clip, bool smoothing) const override;

    // Deepest object under a stage point and the interactive object that should receive it.
    // For the pointer (mouse true) an interactive object with mouseEnabled false is not hit
    // itself, so the pointer reaches what lies below; otherwise any drawn content counts.
    struct Hit {
        bool hit = false;
        InteractiveObject* target = nullptr;
    };
    virtual Hit hitTestStage(Float stageX, Float stageY, const Matrix& parentWorld, bool mouse = true) const;

    // Set by containers.
    void setParentInternal(const Ref<DisplayObjectContainer>& parent) { parent_ = parent; }
    // Called when joining or leaving a stage (the whole subtree).
    virtual void dispatchStageEvent(const char* type);
    // Whether this is a DisplayObjectContainer: the display-list walks ask this of every object
    // each frame, where a dynamic_cast would cost more than the rest of their work on it.
    bool isContainer() const { return container_; }

protected:
    WeakRef<DisplayObjectContainer> parent_;
    ColorTransform colorTransform_;
    mutable Matrix matrix_;
    mutable bool matrixDirty_ = true;
    bool container_ = false;
};

} // namespace display
