/*
 * Hosts a set of tools in a small window, with at most one of them active. Stage events are turned
 * into shared state: pointer flags, a pointer position in nexus coordinates, and maps of keys.
 * After each draw every tool gets its turn, and then the selected objects are outlined. Choosing a
 * tool also decides whether the custom or the system cursor shows and whether NxG::mouse is
 * enabled. construct registers with signals, stage and container, and destroy takes those
 * registrations back.
 */
#include "nexus/system/debug/interaction/Interaction.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/WeakListener.h"
#include "nexus/system/debug/interaction/tools/Eraser.h"
#include "nexus/system/debug/interaction/tools/Mover.h"
#include "nexus/system/debug/interaction/tools/Pointer.h"
#include "nexus/system/debug/interaction/tools/Transform.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxSpriteUtil.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Lib.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"

using display::Event;
using display::KeyboardEvent;
using display::MouseEvent;

RT_REFLECT(Interaction, "nexus.system.debug.interaction.Interaction", Window) {
    r.factoryWith<Ref<display::Sprite>>(rt::defaults(Ref<display::Sprite>()));
}

// ---- construction ----

void Interaction::construct(const Ref<display::Sprite>& container) {
    _nexusPointer = make<NxPointer>();
    _debuggerInteraction = false;
    _keysUp.clear();
    _keysDown.clear();
    _turn = 2;
    _tools.clear();
    pointerJustPressed = pointerJustReleased = pointerPressed = false;
    shouldDrawItemsSelection = true;
    nexusPointer = make<NxPoint>(0, 0);
    selectedItems = make<NxTypedGroup<NxObject>>();

    // The size given is below the window's minimum and is raised to 50 x 30; addTool resizes again
    // for each button. As the window is not closable, it takes an id and reads its saved
    // visibility.
    Window::construct("Tools", make<GraphicInteractive>(0, 0), 40, 25, false, nullptr, false, true);
    reposition(2, 100);

    _container = container;
    _customCursor = make<display::Sprite>();
    // The sprite travels with the pointer, so it must not become the target of events meant for
    // what lies beneath it.
    _customCursor->mouseEnabled = false;
    if (container) container->addChild(_customCursor);

    // Tools come after the cursor sprite and the window parts, because registerCustomCursor
    // ignores calls without the sprite and addTool resizes the window.
    addTool(make<Pointer>());
    addTool(make<Mover>());
    addTool(make<Eraser>());
    addTool(make<Transform>());

    WeakRef<Interaction> weak = selfAs<Interaction>();
    // Kept in a member so that destroy can hand the very same listener to remove.
    postDrawListener_ = [weak] {
        if (auto self = weak.lock()) self->postDraw();
    };
    visibilityListener_ = [weak] {
        if (auto self = weak.lock()) self->handleDebuggerVisibilityChanged();
    };
    if (NxG::signals) NxG::signals->postDraw->add(postDrawListener_);
    if (NxG::debugger) NxG::debugger->visibilityChanged->add(visibilityListener_);

    if (auto root = display::Lib::current()) {
        if (display::Stage* stage = root->get_stage()) {
            // Remembered so that destroy takes the listeners off this stage, whatever stage is
            // current by then.
            interactionStage_ = stage->selfAs<display::Stage>();
            addWeakListener(*stage, MouseEvent::MOUSE_MOVE, this, &Interaction::updateMouse);
            addWeakListener(*stage, MouseEvent::MOUSE_DOWN, this, &Interaction::handleMouseClick);
            addWeakListener(*stage, MouseEvent::MOUSE_UP, this, &Interaction::handleMouseClick);
            addWeakListener(*stage, KeyboardEvent::KEY_DOWN, this, &Interaction::handleKeyEvent);
            addWeakListener(*stage, KeyboardEvent::KEY_UP, this, &Interaction::handleKeyEvent);
        }
    }
    if (container) {
        addWeakListener(*container, MouseEvent::MOUSE_OVER, this, &Interaction::handleMouseInDebugger);
        addWeakListener(*container, MouseEvent::MOUSE_OUT, this, &Interaction::handleMouseInDebugger);
    }
}

// ---- tools and cursors ----

void Interaction::addTool(const Ref<Tool>& tool) {
    if (!tool) return;
    // init runs before the button is looked at, so a tool may create its button there. A tool
    // without one is still kept but takes no slot.
    tool->init(selfAs<Interaction>());
    _tools.push_back(tool);
    if (!tool->button) return;
    // Two buttons a row.
    const Int n = countToolsWithUIButton();
    const Int rows = static_cast<Int>(std::ceil(n * 0.5));
    // Integer division gives 1 for the left column and 2 for the right. Button 3 has 2 rows and
    // slot 1, so it sits at x 10, y 40; button 4 has slot 2 and sits at x 35, y 40.
    const Int slot = n / rows;
    tool->button->set_x(slot * 25 - 15);
    tool->button->set_y(rows * 20);
    addChild(tool->button);
    // Four buttons ask for 60 x 60. One button asks for 35 x 35, and the window's minimum then
    // widens it to 50.
    resize(25 * std::min<Int>(n, 2) + 10, 25 * rows + 10);
}

Int Interaction::countToolsWithUIButton() const {
    return static_cast<Int>(
        std::count_if(_tools.begin(), _tools.end(), [](const Ref<Tool>& t) { return t && t->button; }));
}

void Interaction::setActiveTool(const Ref<Tool>& tool) {
    Ref<Interaction> keep = selfAs<Interaction>(); // a tool's deactivate may drop the window
    if (Ref<Tool> previous = activeTool) {
        previous->deactivate();
        // The toggle works inverted here: true marks the button of an inactive tool, false that of
        // the active one.
        if (previous->button) previous->button->set_toggled(true);
    }
    // Choosing the active tool again switches it off.
    if (tool == activeTool) {
        activeTool = nullptr;
        if (NxG::mouse) NxG::mouse->set_useSystemCursor(true);
        if (_customCursor) _customCursor->set_visible(false);
    } else {
        activeTool = tool;
        if (tool) {
            setToolsCursorVisibility(true);
            if (tool->button) tool->button->set_toggled(false);
            tool->activate();
            // Comes after activate, so cursor settings the tool changes there are taken into
            // account.
            updateCustomCursors();
        } else {
            setSystemCursorVisibility(true);
        }
    }
    // The game's mouse is disabled while a tool is in use, so one click does not serve both. This
    // has to follow the change of activeTool, which isInUse reads.
    if (NxG::mouse) NxG::mouse->enabled = !isInUse();
}

// The name is the key: updateCustomCursors shows the child whose name equals the tool's getName or
// its cursorInUse. The cursor stays hidden until then.
void Interaction::registerCustomCursor(const std::string& name, const Ref<display::BitmapData>& icon) {
    if (!icon || !_customCursor) return;
    auto sprite = make<display::Sprite>();
    sprite->set_visible(false);
    sprite->name = name;
    sprite->addChild(make<display::Bitmap>(icon));
    _customCursor->addChild(sprite);
}

void Interaction::updateCustomCursors() {
    // With the pointer over the debugger, or with a tool that has no cursor, the system cursor is
    // used instead.
    if (activeTool && !_debuggerInteraction && activeTool->cursor && _customCursor) {
        const std::string& wanted =
            activeTool->cursorInUse.empty() ? activeTool->getName() : activeTool->cursorInUse;
        // Every child is set, so the previous cursor disappears in the same pass. A name that was
        // never registered leaves them all hidden.
        for (Int i = 0; i < _customCursor->get_numChildren(); i++) {
            if (auto child = _customCursor->getChildAt(i)) child->set_visible(child->name == wanted);
        }
        if (NxG::mouse && NxG::mouse->visible) NxG::mouse->set_visible(false);
    } else if (NxG::mouse) {
        NxG::mouse->set_useSystemCursor(true);
    }
}

void Interaction::setToolsCursorVisibility(bool value) {
    // The system cursor goes off for either value; false therefore hides both kinds.
    if (NxG::mouse) NxG::mouse->set_useSystemCursor(false);
    if (!_customCursor) return;
    _customCursor->set_visible(value);
    if (!value) {
        for (Int i = 0; i < _customCursor->get_numChildren(); i++)
            if (auto child = _customCursor->getChildAt(i)) child->set_visible(false);
    }
}

void Interaction::setSystemCursorVisibility(bool value) {
    // The two cursors exclude each other here, so one value drives both.
    if (NxG::mouse) NxG::mouse->set_useSystemCursor(value);
    if (_customCursor) _customCursor->set_visible(!value);
}

// Taken when the debugger opens and put back by restoreSystemCursor when it closes, so changes
// made by tools in between do not outlast it.
void Interaction::saveSystemCursorInfo() {
    if (!NxG::mouse) return;
    _wasMouseVisible = NxG::mouse->visible;
    _wasUsingSystemCursor = NxG::mouse->useSystemCursor;
}

void Interaction::restoreSystemCursor() {
    if (NxG::mouse) {
        NxG::mouse->set_useSystemCursor(_wasUsingSystemCursor);
        NxG::mouse->set_visible(_wasMouseVisible);
    }
    if (_customCursor) _customCursor->set_visible(false);
}

// ---- queries ----

bool Interaction::isActive() const {
    return NxG::debugger && NxG::debugger->visible && visible;
}

bool Interaction::isInUse() const {
    return isActive() && activeTool;
}

bool Interaction::keyPressed(Int keyCode) const {
    auto found = _keysDown.find(keyCode);
    // A key that has not been pressed yet has no entry and counts as up.
    return found != _keysDown.end() && found->second;
}

bool Interaction::belongsToDebugger(const display::DisplayObject* object) {
    // Bounded by the display list's depth; the parent links hold no cycle.
    Ref<display::DisplayObjectContainer> parent;
    while (object) {
        if (dynamic_cast<const NxDebugger*>(object)) return true;
        // The reference keeps the parent alive while the raw pointer is used in the next round.
        parent = object->get_parent();
        object = parent.get();
    }
    return false;
}

// Returns null outside blit rendering, so callers must test the result. The graphics object is
// shared and cleared on each call, so anything drawn earlier must already have been blitted.
Ref<display::Graphics> Interaction::getDebugGraphics() {
    if (!NxG::renderBlit) return nullptr;
    NxSpriteUtil::flashGfx->clear();
    return NxSpriteUtil::flashGfx;
}

void Interaction::blitDebugGraphics() {
    if (NxG::renderBlit && NxG::camera && NxG::camera->buffer)
        NxG::camera->buffer->draw(*NxSpriteUtil::flashGfxSprite);
}

void Interaction::drawItemsSelection() {
    auto g = getDebugGraphics();
    if (!g) return;
    if (selectedItems && selectedItems->members && NxG::camera) {
        // Checks the group's length as well as the vector's size, so the index stays valid if the
        // two differ.
        for (Int i = 0; i < selectedItems->length && static_cast<size_t>(i) < selectedItems->members->size();
             i++) {
            Ref<NxObject> member = (*selectedItems->members)[static_cast<size_t>(i)];
            if (!member || !member->scrollFactor || !member->isOnScreen(NxG::camera)) continue;
            g->lineStyle(0.9, 0xFF0000);
            // Subtracting the scroll turns world into screen coordinates: an object at x 120 with
            // the camera scrolled to 100 is outlined at 20.
            g->drawRect(member->x - NxG::camera->scroll->x, member->y - NxG::camera->scroll->y, member->width,
                        member->height);
        }
    }
    blitDebugGraphics();
}

// ---- event handlers ----

void Interaction::postDraw() {
    if (!isActive()) return;
    Ref<Interaction> keep = selfAs<Interaction>();
    // A copy: a tool's draw may change the list.
    std::vector<Ref<Tool>> tools = _tools;
    for (const Ref<Tool>& tool : tools)
        tool->draw();
    // Comes after the tools, so the outlines lie on top of what they drew.
    if (shouldDrawItemsSelection) drawItemsSelection();
}

void Interaction::handleDebuggerVisibilityChanged() {
    if (NxG::debugger && NxG::debugger->visible)
        saveSystemCursorInfo();
    else
        restoreSystemCursor();
}

void Interaction::updateMouse(Event& event) {
    auto* mouse = dynamic_cast<MouseEvent*>(&event);
    if (!mouse) return;
    Float ox = 0, oy = 0;
    // A scale of 1 stands in when there is no scale mode, which also keeps the divisions below
    // valid.
    Float scaleX = 1, scaleY = 1;
    if (NxG::scaleMode && NxG::scaleMode->scale) {
        scaleX = NxG::scaleMode->scale->x;
        scaleY = NxG::scaleMode->scale->y;
    }
    if (activeTool && activeTool->cursor) {
        // Half the cursor's size in game pixels: a cursor 16 wide at scale 2 gives an offset of 4.
        ox = static_cast<Float>(activeTool->cursor->width) / scaleX / 2;
        oy = static_cast<Float>(activeTool->cursor->height) / scaleY / 2;
    }
    if (_customCursor) {
        _customCursor->set_x(mouse->stageX + ox);
        _customCursor->set_y(mouse->stageY + oy);
    }
    // Stage pixels become whole game pixels: stageX 301 at scale 2 gives 150.
    _nexusPointer->setGlobalScreenPosition(std::trunc(mouse->stageX / scaleX),
                                           std::trunc(mouse->stageY / scaleY));
    _nexusPointer->updatePositions();
    if (nexusPointer) {
        // Read after updatePositions, so that it takes the new position, and shifted by the same
        // offset numbers as the cursor sprite.
        nexusPointer->x = _nexusPointer->x + ox;
        nexusPointer->y = _nexusPointer->y + oy;
    }
}

void Interaction::handleMouseClick(Event& event) {
    const bool down = event.type == MouseEvent::MOUSE_DOWN;
    // A press on the debugger's own controls is ignored, but a release counts anywhere, so
    // pointerPressed cannot stay set after the button goes up.
    if (down && belongsToDebugger(dynamic_cast<display::DisplayObject*>(event.target))) return;
    pointerJustPressed = down;
    pointerJustReleased = event.type == MouseEvent::MOUSE_UP;
    pointerPressed = down;
}

void Interaction::handleKeyEvent(Event& event) {
    auto* key = dynamic_cast<KeyboardEvent*>(&event);
    if (!key) return;
    if (event.type == KeyboardEvent::KEY_DOWN) {
        _keysDown[key->keyCode] = true;
    } else if (event.type == KeyboardEvent::KEY_UP) {
        _keysDown[key->keyCode] = false;
        // Records the value of _turn at which the key went up.
        _keysUp[key->keyCode] = _turn;
    }
}

void Interaction::handleMouseInDebugger(Event& event) {
    // While inactive the event passes on untouched, and the flag keeps its last value.
    if (!isActive()) return;
    if (event.type == MouseEvent::MOUSE_OVER)
        _debuggerInteraction = true;
    else if (event.type == MouseEvent::MOUSE_OUT)
        _debuggerInteraction = false;
    event.stopPropagation();
}

// ---- destroy ----

void Interaction::destroy() {
    // Removing listeners or destroying tools may release the last outside reference, so this one
    // keeps the object alive to the end.
    Ref<Interaction> keep = selfAs<Interaction>();
    if (NxG::signals && postDrawListener_) NxG::signals->postDraw->remove(postDrawListener_);
    if (NxG::debugger && visibilityListener_) NxG::debugger->visibilityChanged->remove(visibilityListener_);
    if (auto stage = interactionStage_.lock()) {
        removeWeakListener(*stage, MouseEvent::MOUSE_MOVE, this, &Interaction::updateMouse);
        removeWeakListener(*stage, MouseEvent::MOUSE_DOWN, this, &Interaction::handleMouseClick);
        removeWeakListener(*stage, MouseEvent::MOUSE_UP, this, &Interaction::handleMouseClick);
        removeWeakListener(*stage, KeyboardEvent::KEY_DOWN, this, &Interaction::handleKeyEvent);
        removeWeakListener(*stage, KeyboardEvent::KEY_UP, this, &Interaction::handleKeyEvent);
    }
    interactionStage_.reset();
    if (auto container = _container.lock()) {
        removeWeakListener(*container, MouseEvent::MOUSE_OVER, this, &Interaction::handleMouseInDebugger);
        removeWeakListener(*container, MouseEvent::MOUSE_OUT, this, &Interaction::handleMouseInDebugger);
    }
    if (_customCursor) {
        // Asks the sprite for its parent instead of using the container, which may be gone
        // already.
        if (auto parent = _customCursor->get_parent()) parent->removeChild(_customCursor);
        _customCursor = nullptr;
    }
    // Moved out first: a tool's destroy may reach back into the window.
    std::vector<Ref<Tool>> tools = std::move(_tools);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    _tools.clear();
    for (const Ref<Tool>& tool : tools)
        if (tool) tool->destroy();
    // Cleared without calling deactivate; destroy is the only call a tool gets from here.
    activeTool = nullptr;
    if (selectedItems) selectedItems->destroy();
    selectedItems = nullptr;
    nexusPointer = nullptr;
    _keysDown.clear();
    _keysUp.clear();
}
