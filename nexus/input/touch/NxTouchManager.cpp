/*
 * Handles touch events as they arrive and keeps their bookkeeping tidy in update. The begin, move
 * and end handlers find a touch by its platform id, place it, and press or release its input;
 * update later advances the listed touches and moves finished ones to the pool. list,
 * _touchesCache and _inactiveTouches must change together: a listed touch with an input is also in
 * the cache, and a pooled one is in neither. After destroy all three are null, so late calls find
 * nothing to do.
 */
#include "nexus/input/touch/NxTouchManager.h"

#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/Multitouch.h"
#include "platform/display/TouchEvent.h"

Int NxTouchManager::maxTouchPoints = 0;

void NxTouchManager::construct() {
    list = rt::newArray<Ref<NxTouch>>();
    _inactiveTouches = rt::newArray<Ref<NxTouch>>();
    _touchesCache = std::make_shared<std::unordered_map<Int, Ref<NxTouch>>>();
    maxTouchPoints = display::Multitouch::maxTouchPoints;
    display::Multitouch::inputMode = display::MultitouchInputMode::TOUCH_POINT;
    display::EventDispatcher* stage = NxStageListeners::applicationStage();
    // The listeners get a weak reference, so registering them does not by itself keep the manager
    // alive.
    WeakRef<NxTouchManager> self = selfAs<NxTouchManager>();
    _listeners.add(stage, display::TouchEvent::TOUCH_BEGIN,
                   display::ListenerKey::of(this, &NxTouchManager::handleTouchBegin), self,
                   &NxTouchManager::handleTouchBegin);
    _listeners.add(stage, display::TouchEvent::TOUCH_END,
                   display::ListenerKey::of(this, &NxTouchManager::handleTouchEnd), self,
                   &NxTouchManager::handleTouchEnd);
    _listeners.add(stage, display::TouchEvent::TOUCH_MOVE,
                   display::ListenerKey::of(this, &NxTouchManager::handleTouchMove), self,
                   &NxTouchManager::handleTouchMove);
}

NxTouch* NxTouchManager::touchOf(const display::TouchEvent& event) const {
    if (!_touchesCache) return nullptr;
    auto it = _touchesCache->find(event.touchPointID);
    return it == _touchesCache->end() ? nullptr : it->second.get();
}

void NxTouchManager::handleTouchBegin(display::TouchEvent& event) {
    if (!list) return;
    const Int x = rt::floatToInt(event.stageX);
    const Int y = rt::floatToInt(event.stageY);
    Ref<NxTouch> touch;
    // An id that is still listed, such as one released but not yet retired, keeps its touch
    // object, so this handler does not list one id twice.
    if (NxTouch* known = touchOf(event)) {
        known->setXY(x, y);
        touch = known->selfAs<NxTouch>();
    } else {
        touch = recycle(x, y, event.touchPointID);
    }
    if (touch->input) touch->input->press();
}

void NxTouchManager::handleTouchMove(display::TouchEvent& event) {
    if (NxTouch* touch = touchOf(event))
        touch->setXY(rt::floatToInt(event.stageX), rt::floatToInt(event.stageY));
}

void NxTouchManager::handleTouchEnd(display::TouchEvent& event) {
    // Only the input changes here; the touch stays listed and cached until an update finds it
    // RELEASED.
    if (NxTouch* touch = touchOf(event))
        if (touch->input) touch->input->release();
}

bool NxTouchManager::edgesToShow() const {
    if (!list) return false;
    for (const Ref<NxTouch>& touch : *list)
        if (touch->input && touch->input->edgesToShow()) return true;
    return false;
}

void NxTouchManager::update() {
    if (!list) return;
    // Going backwards keeps erasing harmless: with three touches, erasing index 1 moves index 2
    // down, and that one has already been visited.
    for (size_t i = list->size(); i-- > 0;) {
        // This is a counted copy because the erase below shifts the array; a reference into it
        // would then name the next touch, or none.
        Ref<NxTouch> touch = (*list)[i];
        if (touch->input && touch->input->current == NxInputState::RELEASED) {
            touch->input->reset();
            _touchesCache->erase(touch->input->ID);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            _inactiveTouches->push_back(touch);
        } else {
            touch->update();
        }
    }
}

void NxTouchManager::reset() {
    if (!list) return;
    _touchesCache->clear();
    for (const Ref<NxTouch>& touch : *list) {
        if (touch->input) touch->input->reset();
        // Touches are pooled in arrival order, so the latest arrival is the first to be reused.
        _inactiveTouches->push_back(touch);
    }
    list->clear();
}

void NxTouchManager::destroy() {
    _listeners.removeAll(); // a destroyed manager must not receive touch events
    NxDestroyUtil::destroyArray(list);
    NxDestroyUtil::destroyArray(_inactiveTouches);
    list = nullptr;
    _inactiveTouches = nullptr;
    _touchesCache = nullptr;
}

Ref<NxTouch> NxTouchManager::recycle(Int x, Int y, Int pointID) {
    if (_inactiveTouches && !_inactiveTouches->empty()) {
        Ref<NxTouch> touch = _inactiveTouches->back();
        _inactiveTouches->pop_back();
        // The new id must be in place before add, which files the touch under the id its input
        // holds at that moment.
        touch->recycle(x, y, pointID);
        return add(touch);
    }
    return add(make<NxTouch>(x, y, pointID));
}

Ref<NxTouch> NxTouchManager::add(const Ref<NxTouch>& touch) {
    if (!list || !touch) return touch;
    list->push_back(touch);
    // Adding a second touch with a listed id would take over the cache entry while both stay in
    // list, so look the id up first.
    if (touch->input) (*_touchesCache)[touch->input->ID] = touch;
    return touch;
}

RT_REFLECT(NxTouchManager, "nexus.input.touch.NxTouchManager", rt::Object) {
    r.staticField("maxTouchPoints", &NxTouchManager::maxTouchPoints);
    r.field("list", &NxTouchManager::list);
    r.method("update", &NxTouchManager::update);
    r.method("reset", &NxTouchManager::reset);
    r.method("destroy", &NxTouchManager::destroy);
}
