/*
 * Builds a box from tiny bitmaps that are stretched by scale, and moves or resizes it from pointer
 * events. After construct the window polls each frame until init finds a stage, since moves and
 * releases are listened for on the stage. The move handler notes which part the pointer is over,
 * the press handler turns that note into a drag or a resize, and later moves carry it out. Sizes
 * are clamped in updateSize and positions in bound. destroy nulls the parts, and the handlers that
 * can still run test for that.
 */
#include "nexus/system/debug/Window.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/DebuggerUtil.h"
#include "nexus/system/debug/WeakListener.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxSave.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

using display::Event;
using display::MouseEvent;

Int Window::WINDOW_AMOUNT = 0;

namespace {

// A finite value near the top of the double range, so a window without bounds gets a maximum that
// no Int size reaches.
constexpr Float kNoLimit = 1.79e308;
// Length of a fresh flag list. The fallback without a save uses the same limit, so ids 0 to 9
// start visible and id 10 starts hidden.
constexpr Int kSavedWindows = 10;
const char* const kSettingsKey = "windowSettings";

Ref<display::Bitmap> windowPart(Int width, Int height, uint32_t argb) {
    return make<display::Bitmap>(make<display::BitmapData>(width, height, true, argb));
}

// Raised to the minimum first, then lowered to the maximum, which wins.
Float clampMaxWins(Float value, Float min, Float max) {
    // With value 40, min 50 and max 30 the result is 30: raised to 50 first, then cut to 30.
    return std::min(std::max(value, min), max);
}

// A size from outside: made positive and truncated through the checked rule.
Int wholeSize(Float value) {
    // For example -120.7 becomes 120.
    return rt::clampToInt(std::fabs(value), 0, INT32_MAX);
}

} // namespace

// ---- construction ----

void Window::construct(const std::string& title, const Ref<display::BitmapData>& icon, Float width,
                       Float height, bool resizable, const Ref<display::Rectangle>& bounds, bool closable,
                       bool alwaysOnTop) {
    display::Sprite::construct();
    minSize = make<display::Point>(50, 30);
    _width = wholeSize(width);
    _height = wholeSize(height);
    // Sets maxSize, which updateSize needs further down; while it is null, updateSize returns at
    // once.
    updateBounds(bounds);
    _drag = make<display::Point>();
    _resizable = resizable;
    _closable = closable;
    _alwaysOnTop = alwaysOnTop;

    // The parts are one pixel wide, so a horizontal scale equals a width in pixels. The background
    // is also one pixel high, so the same holds for its height.
    _shadow = windowPart(1, 2, 0xFF000000);
    _background = windowPart(1, 1, 0xDD5F5F5F);
    _header = windowPart(1, 15, 0xBB000000);
    _background->set_y(_header->get_height());

    _title = DebuggerUtil::createTextField(2, -1);
    _title->set_alpha(0.8);
    _title->set_text(title);
    // Later children are drawn over earlier ones, so this order puts the title on the header and
    // the header on the background.
    addChild(_shadow);
    addChild(_background);
    addChild(_header);
    addChild(_title);

    if (icon) {
        _icon = make<display::Bitmap>(DebuggerUtil::fixSize(icon));
        _icon->set_x(5);
        _icon->set_y(2);
        _icon->set_alpha(0.8);
        _title->set_x(_icon->x + _icon->get_width() + 2);
        addChild(_icon);
    }
    if (_resizable) {
        _handle = make<display::Bitmap>(DebuggerUtil::fixSize(make<GraphicWindowHandle>(0, 0)));
        addChild(_handle);
    }
    if (_closable) {
        // The window owns the button and the button owns this callback, so a strong reference here
        // would form a cycle that keeps both alive.
        WeakRef<Window> weak = selfAs<Window>();
        _closeButton = make<NxSystemButton>(make<GraphicCloseButton>(0, 0), [weak] {
            if (auto self = weak.lock()) self->close();
        });
        _closeButton->set_alpha(0.8);
        addChild(_closeButton);
    } else {
        // The id has to be set before loadSaveData, which uses it as the index into the saved
        // flags. Closable windows keep id 0 and never read the list.
        _id = WINDOW_AMOUNT;
        loadSaveData();
        WINDOW_AMOUNT += 1;
    }
    // A window given no size at all keeps its parts unscaled until someone calls resize.
    if (_width != 0 || _height != 0) updateSize();
    bound();
    addWeakListener(*this, Event::ENTER_FRAME, this, &Window::init);
}

void Window::init(Event&) {
    display::Stage* stage = get_stage();
    if (!stage) return;
    // Without this the handler would run again on every frame and repeat the registrations below.
    removeWeakListener(*this, Event::ENTER_FRAME, this, &Window::init);
    listenedStage_ = stage->selfAs<display::Stage>();
    addWeakListener(*stage, MouseEvent::MOUSE_MOVE, this, &Window::onMouseMove);
    addWeakListener(*stage, MouseEvent::MOUSE_UP, this, &Window::onMouseUp);
    addWeakListener(*this, MouseEvent::MOUSE_DOWN, this, &Window::onMouseDown);
}

void Window::destroy() {
    minSize = nullptr;
    maxSize = nullptr;
    _bounds = nullptr;
    for (Ref<display::Bitmap>* part : {&_shadow, &_background, &_header, &_handle}) {
        // A part that has been moved to another parent is left there; the window only lets go of
        // its own reference.
        if (*part && (*part)->get_parent().get() == this) removeChild(*part);
        *part = nullptr;
    }
    if (_title && _title->get_parent().get() == this) removeChild(_title);
    _title = nullptr;
    _drag = nullptr;
    _closeButton = NxDestroyUtil::destroy(_closeButton);
    // A window never put on a stage still polls for one; it must not start listening later.
    removeWeakListener(*this, Event::ENTER_FRAME, this, &Window::init);
    // The remembered stage is used rather than get_stage, because the window may already be off
    // the stage when it is destroyed.
    if (auto stage = listenedStage_.lock()) {
        removeWeakListener(*stage, MouseEvent::MOUSE_MOVE, this, &Window::onMouseMove);
        removeWeakListener(*stage, MouseEvent::MOUSE_UP, this, &Window::onMouseUp);
    }
    removeWeakListener(*this, MouseEvent::MOUSE_DOWN, this, &Window::onMouseDown);
    listenedStage_.reset();
}

// ---- layout ----

void Window::resize(Float width, Float height) {
    _width = wholeSize(width);
    _height = wholeSize(height);
    updateSize();
}

void Window::reposition(Float newX, Float newY) {
    set_x(newX);
    set_y(newY);
    bound();
}

// Only stores the limits. A window that is already laid out takes them on at the next updateSize
// and bound.
void Window::updateBounds(const Ref<display::Rectangle>& bounds) {
    _bounds = bounds;
    maxSize = bounds ? make<display::Point>(bounds->width, bounds->height)
                     : make<display::Point>(kNoLimit, kNoLimit);
}

void Window::updateSize() {
    if (!minSize || !maxSize || !_header) return; // destroyed
    // With the default minimum of 50 x 30, a request for 40 x 25 gives 50 x 30, unless the maximum
    // is smaller still.
    _width = rt::clampToInt(clampMaxWins(_width, minSize->x, maxSize->x), 0, INT32_MAX);
    _height = rt::clampToInt(clampMaxWins(_height, minSize->y, maxSize->y), 0, INT32_MAX);
    _header->set_scaleX(_width);
    _background->set_scaleX(_width);
    // The header covers the top 15 pixels, so a window 30 high gets a background of 15.
    _background->set_scaleY(_height - _header->get_height());
    _shadow->set_scaleX(_width);
    // The shadow starts at the bottom edge, so it lies outside _height and takes no part in the
    // bounds check.
    _shadow->set_y(_height);
    _title->set_width(std::max<Float>(0, _width - 4));
    if (_resizable && _handle) {
        _handle->set_x(_width - _handle->get_width());
        _handle->set_y(_height - _handle->get_height());
    }
    if (_closeButton) {
        _closeButton->set_x(_width - _closeButton->get_width() - 3);
        _closeButton->set_y(3);
    }
}

void Window::bound() {
    if (!_bounds) return;
    // With bounds from 0 to 400 and a width of 100, an x of 350 is pulled back to 300.
    set_x(clampMaxWins(x, _bounds->get_left(), _bounds->get_right() - _width));
    set_y(clampMaxWins(y, _bounds->get_top(), _bounds->get_bottom() - _height));
}

void Window::close() {
    destroy();
}

// ---- save data ----

void Window::initSaveData() {
    if (!NxG::save || !NxG::save->data.isRecord()) return; // no bound save to keep it in
    rt::Dynamic settings = rt::Dynamic::array();
    // Every flag starts as true, so the first run shows all windows that have a flag.
    for (Int i = 0; i < kSavedWindows; ++i)
        settings.push(true);
    NxG::save->data.set(kSettingsKey, settings);
    if (!NxG::save->flush()) TRACE("The debugger's window settings could not be written");
}

void Window::loadSaveData() {
    rt::Dynamic data = NxG::save ? NxG::save->data : rt::Dynamic();
    rt::Dynamic settings = data.isRecord() ? data.get(kSettingsKey) : rt::Dynamic();
    if (!settings.isNull() && !settings.isArray()) {
        TRACE("windowSettings is not a list but ", settings.kindName(), "; starting afresh");
        // Null leads into the same branch as a first run, so a value of the wrong kind is replaced
        // by a fresh list.
        settings = nullptr;
    }
    if (settings.isNull()) {
        initSaveData();
        settings = data.isRecord() ? data.get(kSettingsKey) : rt::Dynamic();
        if (!settings.isArray()) { // no save bound: every window starts as a fresh save has it
            set_visible(_id >= 0 && _id < kSavedWindows);
            return;
        }
    }
    const rt::Dynamic entry = _id >= 0 ? settings.at(static_cast<size_t>(_id)) : rt::Dynamic();
    // An entry that is not a boolean hides the window.
    set_visible(entry.isBool() && entry.asBool());
}

// ---- pointer handlers ----

void Window::onMouseDown(Event&) {
    if (!_drag) return;
    const Float px = get_mouseX(), py = get_mouseY();
    auto toFront = [this] {
        if (!_alwaysOnTop) return;
        // Adding a child again to the parent it already has moves it to the end of the list, and
        // so to the front.
        if (auto parent = get_parent()) parent->addChild(selfAs<display::DisplayObject>());
    };
    // The flags come from the last move event. If both are set, dragging wins over resizing.
    if (_overHeader) {
        toFront();
        _dragging = true;
        // The grab point in the window's own coordinates; onMouseMove subtracts it so the window
        // does not jump to the pointer.
        _drag->setTo(px, py);
    } else if (_overHandle) {
        toFront();
        _resizing = true;
        // The distance from the pointer to the bottom right corner. At width 200 and pointer 195
        // it is 5, so moving to 215 asks for a width of 220.
        _drag->setTo(_width - px, _height - py);
    }
}

// Listened for on the stage, so a release outside the window ends the drag too.
void Window::onMouseUp(Event&) {
    _dragging = false;
    _resizing = false;
}

void Window::onMouseMove(Event&) {
    if (!_drag || !_header) return;
    auto parent = get_parent();
    // A window taken out of its parent acts as if the parent were hidden.
    if (!parent || !parent->visible) {
        // Clearing both flags makes the next press do nothing until a move finds the pointer over
        // a part again.
        _overHeader = false;
        _overHandle = false;
        return;
    }
    // Raising negatives to 0 matters for resizing: wholeSize drops the sign, so a pointer far left
    // of the window would otherwise make it wider.
    const Float px = std::max<Float>(0, get_mouseX()), py = std::max<Float>(0, get_mouseY());
    if (_dragging) {
        // bound may hold the window back while the pointer runs on, so the flag is set outright
        // instead of being tested.
        _overHeader = true;
        // Measured in the parent's coordinates, because the window's own coordinates shift with
        // every step of the drag.
        set_x(parent->get_mouseX() - _drag->x);
        set_y(parent->get_mouseY() - _drag->y);
        bound();
    } else if (_resizing) {
        _overHandle = true;
        resize(px + _drag->x, py + _drag->y);
    } else if (px <= _width && py <= _height) {
        _overHeader = px <= _header->get_width() && py <= _header->get_height();
        if (_resizable && _handle)
            _overHandle = px >= _width - _handle->get_width() && py >= _height - _handle->get_height();
    } else {
        _overHeader = false;
        _overHandle = false;
    }
}

RT_REFLECT(Window, "nexus.system.debug.Window", display::DisplayObject) {
    r.field("_width", &Window::_width);
    r.field("_height", &Window::_height);
    r.field("_id", &Window::_id);
    r.method("resize", &Window::resize);
    r.method("reposition", &Window::reposition);
    r.method("close", &Window::close);
    // The defaults cover the parameters after the title.
    r.factoryWith<std::string, Ref<display::BitmapData>, Float, Float, bool, Ref<display::Rectangle>, bool,
                  bool>(
        rt::defaults(Ref<display::BitmapData>(), 0.0, 0.0, true, Ref<display::Rectangle>(), false, true));
}
