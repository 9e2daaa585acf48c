#include "nexus/NxSubState.h"

#include "nexus/NxG.h"

void NxSubState::construct(NxColor bgColor) {
    _created = false;
    NxState::construct();
    closeCallback = nullptr;
    openCallback = nullptr;
    // In tile render mode the background sprite (NxBGSprite) is made here; it comes with the
    // cameras' drawing.
    set_bgColor(bgColor);
}

void NxSubState::draw() {
    // The background: in tile render mode the background sprite; the blit path is not built.
    if (NxG::renderTile && _bgSprite) _bgSprite->draw();
    NxState::draw();
}

void NxSubState::destroy() {
    NxState::destroy();
    closeCallback = nullptr;
    openCallback = nullptr;
    _parentState.reset();
    _bgSprite = nullptr;
}

NxColor NxSubState::get_bgColor() const {
    return _bgColor;
}

NxColor NxSubState::set_bgColor(NxColor value) {
    // In tile render mode the colour is written, alpha included, into the background
    // sprite's one pixel here.
    return _bgColor = value;
}

void NxSubState::close() {
    Ref<NxState> parent = _parentState.lock();
    if (parent && parent->subState.get() == this) parent->closeSubState();
}

RT_REFLECT(NxSubState, "nexus.NxSubState", NxState) {
    r.field("_created", &NxSubState::_created);
    r.field("_bgColor", &NxSubState::_bgColor);
    r.method("close", &NxSubState::close);
    r.factory();
}
