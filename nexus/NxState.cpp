/*
 * Steps and draws one state and carries out the sub-state changes asked of it. openSubState and
 * closeSubState only leave a request in two fields; tryUpdate acts on it through resetSubState
 * after the state's own update, then passes the step to whichever sub-state is open, which does
 * the same for its own. destroy goes down the same chain.
 */
#include "nexus/NxState.h"

#include "nexus/NxG.h"
#include "nexus/NxSubState.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"

void NxState::construct(Int maxSize) {
    NxGroup::construct(maxSize);
}

void NxState::create() {}

// A second request before the reset point replaces the first, and a null one amounts to closing
// what is open.
void NxState::openSubState(Ref<NxSubState> requested) {
    _requestSubStateReset = true;
    _requestedSubState = std::move(requested);
}

// _requestedSubState is left alone, so an open requested earlier in the same pass still goes
// through after this call.
void NxState::closeSubState() {
    _requestSubStateReset = true;
}

Bool NxState::switchTo(Ref<NxState>) {
    return true;
}

void NxState::onResize(Int, Int) {}

NxColor NxState::get_bgColor() const {
    return NxG::cameras->get_bgColor();
}

NxColor NxState::set_bgColor(NxColor value) {
    return NxG::cameras->set_bgColor(value);
}

void NxState::tryUpdate(Float elapsed) {
    if (persistentUpdate || !subState) update(elapsed);
    if (_requestSubStateReset) {
        // Cleared before the reset, so that a request made by create or openCallback during it
        // stays for the next pass.
        _requestSubStateReset = false;
        resetSubState();
    }
    // Read again: the reset may have opened or closed one. Held, since its update may
    // close it and destroy it.
    if (Ref<NxSubState> open = subState) open->tryUpdate(elapsed);
}

void NxState::resetSubState() {
    if (Ref<NxSubState> closing = subState) {
        // A copy of the callback is run, as the callback may clear or replace the field it came
        // from. destroy comes last, so the callback and the signal's listeners still get an intact
        // sub-state.
        if (auto callback = closing->closeCallback) callback();
        if (_subStateClosed) _subStateClosed->dispatch1(closing);
        if (destroySubStates) closing->destroy();
    }
    subState = std::move(_requestedSubState);
    _requestedSubState = nullptr;
    Ref<NxSubState> opening = subState;
    if (!opening) return;
    if (!persistentUpdate) NxG::inputs->onStateSwitch();
    opening->_parentState = selfAs<NxState>();
    // A sub-state kept after closing and opened again is not built a second time.
    if (!opening->_created) {
        opening->_created = true;
        opening->create();
    }
    if (auto callback = opening->openCallback) callback();
    if (_subStateOpened) _subStateOpened->dispatch1(opening);
}

Ref<NxSignal1<Ref<NxSubState>>> NxState::get_subStateOpened() {
    if (!_subStateOpened) _subStateOpened = make<NxSignal1<Ref<NxSubState>>>();
    return _subStateOpened;
}

Ref<NxSignal1<Ref<NxSubState>>> NxState::get_subStateClosed() {
    if (!_subStateClosed) _subStateClosed = make<NxSignal1<Ref<NxSubState>>>();
    return _subStateClosed;
}

void NxState::draw() {
    if (persistentDraw || !subState) NxGroup::draw();
    // Whatever the sub-state's own flags say.
    if (Ref<NxSubState> open = subState) open->draw();
}

void NxState::destroy() {
    _subStateOpened = NxDestroyUtil::destroy(_subStateOpened);
    _subStateClosed = NxDestroyUtil::destroy(_subStateClosed);
    // The open sub-state goes whatever destroySubStates says; a requested one is not touched.
    if (Ref<NxSubState> open = subState) {
        // Cleared first, so that anything run by the destroy finds no open sub-state. Neither
        // closeCallback nor the closed signal is run on this way out.
        subState = nullptr;
        open->destroy();
    }
    NxGroup::destroy();
}

RT_REFLECT(NxState, "nexus.NxState", NxGroup) {
    r.field("persistentUpdate", &NxState::persistentUpdate);
    r.field("persistentDraw", &NxState::persistentDraw);
    r.field("destroySubStates", &NxState::destroySubStates);
    r.field("subState", &NxState::subState);
    r.field("_requestedSubState", &NxState::_requestedSubState);
    r.field("_requestSubStateReset", &NxState::_requestSubStateReset);
    r.computed("bgColor", &NxState::get_bgColor, &NxState::set_bgColor);
    r.computed("subStateOpened", &NxState::get_subStateOpened, nullptr);
    r.computed("subStateClosed", &NxState::get_subStateClosed, nullptr);
    r.method("create", &NxState::create);
    r.method("openSubState", &NxState::openSubState);
    r.method("closeSubState", &NxState::closeSubState);
    r.method("switchTo", &NxState::switchTo);
    r.method("onResize", &NxState::onResize);
    r.method("tryUpdate", &NxState::tryUpdate);
    r.method("resetSubState", &NxState::resetSubState);
    r.factory();
}
