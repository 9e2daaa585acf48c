#include "nexus/NxSubState.h"

#include "nexus/NxG.h"
#include "nexus/system/NxBGSprite.h"
#include "nexus/util/NxDestroyUtil.h"

void NxSubState::construct(NxColor bgColor) {
    _created = false;
    NxState::construct();
    closeCallback = nullptr;
    openCallback = nullptr;
    if (NxG::renderTile) _bgSprite = make<NxBGSprite>();
    set_bgColor(bgColor);
}

void NxSubState::draw() {
    // The blit path is not built: the engine draws only through GL, in tile render mode.
    if (NxG::renderTile && _bgSprite) _bgSprite->draw();
    NxState::draw();
}

void NxSubState::destroy() {
    NxState::destroy();
    closeCallback = nullptr;
    openCallback = nullptr;
    _parentState.reset();
    // Destroyed, not only dropped: its one-pixel graphic goes from the cache with it.
    _bgSprite = NxDestroyUtil::destroy(_bgSprite);
}

NxColor NxSubState::get_bgColor() const {
    return _bgColor;
}

NxColor NxSubState::set_bgColor(NxColor value) {
    // The sprite's one white pixel takes the colour, alpha included, so it tints nothing else.
    if (NxG::renderTile && _bgSprite) {
        if (Ref<display::BitmapData> pixels = _bgSprite->get_pixels()) pixels->setPixel32(0, 0, static_cast<std::uint32_t>(value.value));
    }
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
