/*
 * Shows a text box while the pointer is over its owner. construct builds the parts, sizes them to
 * the text and hides the box; after that the owner's mouse events drive it through
 * handleMouseEvents, setVisible and ensureOnScreen. The background and shadow are tiny bitmaps
 * stretched by their scale, so a new size needs no new bitmap.
 */
#include "nexus/system/debug/TooltipOverlay.h"

#include "nexus/system/debug/DebuggerUtil.h"
#include "nexus/system/debug/WeakListener.h"
#include "platform/display/Lib.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

using display::MouseEvent;

namespace {

// Box sizes stay far below what the float maths of the display list can place exactly.
constexpr Int kMaxBoxSide = 1 << 20;

Ref<display::Bitmap> tooltipPart(Int width, Int height, uint32_t argb) {
    return make<display::Bitmap>(make<display::BitmapData>(width, height, true, argb));
}

} // namespace

void TooltipOverlay::construct(const Ref<display::Sprite>& ownerSprite, const std::string& text, Float width,
                               Float height) {
    display::Sprite::construct();
    // A box shown under the pointer would take the pointer from its owner and hide again.
    mouseEnabled = false;
    mouseChildren = false;
    owner = ownerSprite;
    maxSize = make<display::Point>(width, height);
    // Only its width is scaled later, so it stays a strip 2 pixels high just below the box.
    _shadow = tooltipPart(1, 2, 0xFF000000);
    _background = tooltipPart(1, 1, 0xFF3A3A3A);
    textField = DebuggerUtil::createTextField(2, 1);
    textField->set_alpha(0.8);
    textField->set_text(text);
    textField->set_wordWrap(true);
    addChild(_shadow);
    addChild(_background);
    addChild(textField);
    updateSize();
    setVisible(false);
    if (ownerSprite) {
        addWeakListener(*ownerSprite, MouseEvent::MOUSE_OVER, this, &TooltipOverlay::handleMouseEvents);
        addWeakListener(*ownerSprite, MouseEvent::MOUSE_OUT, this, &TooltipOverlay::handleMouseEvents);
    }
}

void TooltipOverlay::updateSize() {
    // Both measures are taken at the field's current width, before it takes the box's.
    const Float referenceWidth = maxSize->x > 0 ? maxSize->x : textField->get_textWidth();
    const Float referenceHeight = maxSize->y > 0 ? maxSize->y : textField->get_textHeight();
    // With no maximum given, text measuring 60 by 15 makes a box of 68 by 23.
    _width = rt::clampToInt(referenceWidth, 0, kMaxBoxSide) + 8;
    _height = rt::clampToInt(referenceHeight, 0, kMaxBoxSide) + 8;
    _background->set_scaleX(_width);
    _background->set_scaleY(_height);
    _shadow->set_scaleX(_width);
    _shadow->set_y(_height);
    textField->set_width(_width);
}

void TooltipOverlay::setVisible(bool value) {
    set_visible(value);
    if (!visible) return;
    // Re-adding moves the box to the front; an overlay without a container has no parent.
    if (auto parent = get_parent()) parent->addChild(selfAs<display::DisplayObject>());
    ensureOnScreen();
}

void TooltipOverlay::ensureOnScreen() {
    // The left and top edges are settled first and the right and bottom last, so a box larger than
    // the stage ends flush with the right or bottom edge and runs off the opposite one.
    if (x < 0) set_x(0);
    if (y < 0) set_y(0);
    display::Stage* stage = display::Lib::current()->get_stage();
    if (!stage) return;
    const Float w = get_width(), h = get_height();
    // A box 68 wide at x 780 on a stage 800 wide gives 800 - 848 = -48, which moves it to 732.
    const Float dx = x + w >= stage->stageWidth ? stage->stageWidth - (x + w) : 0;
    const Float dy = y + h >= stage->stageHeight ? stage->stageHeight - (y + h) : 0;
    set_x(x + dx);
    set_y(y + dy);
}

void TooltipOverlay::handleMouseEvents(display::Event& event) {
    // While the box is shown, further MOUSE_OVER events are ignored, so it stays where it first
    // appeared.
    if (event.type == MouseEvent::MOUSE_OVER && !visible) {
        auto* mouse = dynamic_cast<MouseEvent*>(&event);
        if (!mouse) return;
        // Placed before it is shown, because setVisible corrects the position it finds.
        set_x(mouse->stageX + 10);
        set_y(mouse->stageY + 10);
        setVisible(true);
    } else if (event.type == MouseEvent::MOUSE_OUT) {
        setVisible(false);
    }
}

RT_REFLECT(TooltipOverlay, "nexus.system.debug.TooltipOverlay", display::DisplayObject) {
    r.field("_width", &TooltipOverlay::_width);
    r.field("_height", &TooltipOverlay::_height);
    // The last two arguments, the maximum width and height, default to 0, which makes the box fit
    // its text.
    r.factoryWith<Ref<display::Sprite>, std::string, Float, Float>(rt::defaults(0.0, 0.0));
}
