/*
 * Picks a target from the selection on activation and draws an outline and handles from four
 * marker points. init must run first: it creates the markers, the tooltip and the extra cursors,
 * and listens for state switches so that the target is dropped with its state. While the tool is
 * in use it turns off the window's own selection outline through a shared flag, which deactivate
 * turns on again. Drawing goes to the window's debug surface and is then copied to the camera.
 */
#include "nexus/system/debug/interaction/tools/Transform.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/interaction/Interaction.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "platform/display/TextField.h"

RT_REFLECT(Transform, "nexus.system.debug.interaction.tools.Transform", Tool) {
    r.factory();
}

namespace {
constexpr uint32_t kTransformColour = 0xFFFF00FF;
} // namespace

void Transform::construct() {
    _markers.clear();
    Tool::construct();
}

Ref<Tool> Transform::init(const Ref<Interaction>& brain) {
    Tool::init(brain);
    _name = "Transform";
    setButton<GraphicTransformTool>();
    setCursor(make<GraphicTransformCursorDefault>(0, 0));
    // The default cursor was registered under the tool's name by setCursor; these variants need
    // names of their own to stand beside it.
    if (brain) {
        brain->registerCustomCursor("transformRotate", make<GraphicTransformCursorRotate>(0, 0));
        brain->registerCustomCursor("transformScaleX", make<GraphicTransformCursorScaleX>(0, 0));
        brain->registerCustomCursor("transformScaleY", make<GraphicTransformCursorScaleY>(0, 0));
        brain->registerCustomCursor("transformScaleXY", make<GraphicTransformCursorScaleXY>(0, 0));
    }
    _tooltip = Tooltip::add(nullptr, "");
    if (_tooltip && _tooltip->textField) _tooltip->textField->set_wordWrap(false);
    for (int i = 0; i < 4; i++)
        _markers.push_back(make<NxPoint>(0, 0));
    // Comes after the tooltip is made, because it also hides it.
    stopAction();
    // The second test keeps a repeated init from adding another listener.
    if (NxG::signals && !switchListener_) {
        WeakRef<Transform> weak = selfAs<Transform>();
        switchListener_ = [weak] {
            if (auto self = weak.lock()) self->onPreStateSwitch();
        };
        NxG::signals->preStateSwitch->add(switchListener_);
    }
    return selfAs<Tool>();
}

void Transform::destroy() {
    // Removal needs the very listener that was added, which is why it is kept in a field. Clearing
    // it makes a second destroy harmless.
    if (switchListener_ && NxG::signals) NxG::signals->preStateSwitch->remove(switchListener_);
    switchListener_ = nullptr;
    Tool::destroy();
}

void Transform::stopAction() {
    _actionHappening = false;
    _actionMarker = -1;
    if (_tooltip) _tooltip->setVisible(false);
}

void Transform::activate() {
    // Cleared first, so an early return for a missing window or an empty selection leaves no
    // target from the last activation.
    _target = nullptr;
    auto brain = _brain.lock();
    if (!brain || !brain->selectedItems) return;
    auto& items = brain->selectedItems;
    if (!items->members || items->length == 0) return;
    // Bounded by both the group's length and the vector's size, so the index stays valid if the
    // two differ.
    for (Int i = 0; i < items->length && static_cast<size_t>(i) < items->members->size(); i++) {
        Ref<NxObject> member = (*items->members)[static_cast<size_t>(i)];
        if (member && member->scrollFactor && NxG::camera && member->isOnScreen(NxG::camera)) {
            _target = std::dynamic_pointer_cast<NxSprite>(member);
            break;
        }
    }
    // Not reached when the selection is empty, so the flag then keeps its value.
    brain->shouldDrawItemsSelection = false;
}

void Transform::deactivate() {
    if (auto brain = _brain.lock()) brain->shouldDrawItemsSelection = true;
}

void Transform::draw() {
    auto brain = _brain.lock();
    if (!brain) return;
    auto g = brain->getDebugGraphics();
    // Without a target, or while another tool is active or the window hidden, nothing is drawn or
    // copied.
    if (!g || !_target || !isActive()) return;
    drawTargetAreaOutline(*g);
    drawMarkers(*g);
    Interaction::blitDebugGraphics();
}

void Transform::lineStyle(display::Graphics& g) {
    g.lineStyle(0.9, kTransformColour, 1.0, false, display::LineScaleMode::NORMAL,
                display::CapsStyle::SQUARE);
}

void Transform::drawTargetAreaOutline(display::Graphics& g) {
    lineStyle(g);
    // The first marker is read directly below, so an empty list must stop here.
    if (_markers.empty()) return;
    g.moveTo(_markers[0]->x, _markers[0]->y);
    // Starts at marker 0 and closes the shape afterwards: markers 0, 1, 2, 3 give the path
    // 0-1-2-3-0. The loop's first line has no length.
    for (const auto& marker : _markers)
        g.lineTo(marker->x, marker->y);
    g.lineTo(_markers[0]->x, _markers[0]->y);
}

void Transform::drawMarkers(display::Graphics& g) {
    lineStyle(g);
    g.beginFill(kTransformColour);
    const size_t count = _markers.size();
    for (size_t i = 0; i < count; i++) {
        // Marker 0 is set apart as a circle. The others are squares of side 3, moved back by half
        // a side to centre them: a marker at x 10 covers 8.5 to 11.5.
        if (i == 0)
            g.drawCircle(_markers[i]->x, _markers[i]->y, 2.7);
        else
            g.drawRect(_markers[i]->x - 1.5, _markers[i]->y - 1.5, 3, 3);
    }
    g.endFill();
}
