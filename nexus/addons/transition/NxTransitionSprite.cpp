/*
 * Runs a tile through a delayed change of status. start only records the wanted status; update
 * counts the delay and then lets takeNewStatus apply it through setStatus, which picks the
 * animation. The end of an "in" or "out" animation comes back through onFinishAnim, which moves
 * the tile on to its resting status.
 */
#include "nexus/addons/transition/NxTransitionSprite.h"

#include "nexus/graphics/NxBitmapClass.h"

namespace {

// Frames first .. last, either way round.
ArrayRef<Int> frameRun(Int first, Int last) {
    // Both ends are included, so the end test comes after the push. In a strip of 5 frames "in" is
    // 1, 2, 3 and "out" is 3, 2, 1; equal ends give a single frame.
    auto frames = rt::newArray<Int>();
    const Int step = first <= last ? 1 : -1;
    for (Int i = first;; i += step) {
        frames->push_back(i);
        if (i == last) break;
    }
    return frames;
}

} // namespace

void NxTransitionSprite::construct(Float x, Float y, Float delay, const rt::Dynamic& asset, Int width,
                                   Int height, Int frameRate) {
    _newStatus = NO_STATUS;
    _starting = true;
    _finished = false;
    NxSprite::construct(x, y);
    rt::Dynamic strip = asset;
    if (strip.isNull()) {
        strip = rt::Dynamic(NxGraphic::fromClass(NxBitmapClass::GraphicTransTileDiamond));
        width = height = 32;
    }
    _delay = delay;
    loadGraphic(strip, true, width, height);
    if (graphic) {
        // Keeps the strip's graphic when no tile uses it any more, so a later transition can use
        // it again.
        graphic->persist = true;
        graphic->set_destroyOnNoUse(false);
    }
    const Int n = numFrames;
    if (n > 0) {
        animation->add("empty", frameRun(0, 0), 0, false);
        // A strip of fewer than three frames has no "in" or "out"; setStatus then settles at once.
        if (n >= 3) animation->add("in", frameRun(1, n - 2), frameRate, false);
        animation->add("full", frameRun(n - 1, n - 1), 0, false);
        if (n >= 3) animation->add("out", frameRun(n - 2, 1), frameRate, false);
    }
    animation->play("full");
    animation->finishCallback = [this](const std::optional<std::string>& name) { onFinishAnim(name); };
    status = TransitionStatus::FULL;
}

void NxTransitionSprite::update(Float elapsed) {
    NxSprite::update(elapsed);
    if (!_starting) return;
    // A delay of 0 therefore takes effect in the first update after start, not inside start.
    _count += elapsed;
    if (_count >= _delay) takeNewStatus();
}

void NxTransitionSprite::setStatus(Int value) {
    std::optional<std::string> name;
    switch (value) {
    case TransitionStatus::IN:
        name = "in";
        break;
    case TransitionStatus::OUT:
        name = "out";
        break;
    case TransitionStatus::EMPTY:
    case NO_STATUS:
        name = "empty";
        break;
    case TransitionStatus::FULL:
        name = "full";
        break;
    // An unknown value leaves the name unset but is still stored as the status. The lookup by
    // *name below is reached only for IN and OUT, which have set it.
    default:
        break;
    }
    animation->play(name);
    animation->finishCallback = [this](const std::optional<std::string>& n) { onFinishAnim(n); };
    status = value;
    // Without frames to play, the tile has arrived at once.
    if ((value == TransitionStatus::IN || value == TransitionStatus::OUT) && !animation->getByName(*name))
        onFinishAnim(name);
}

void NxTransitionSprite::start(Int value) {
    // What the tile shows now stays until the delay has passed. Clearing _finished lets the coming
    // animation report its end.
    _newStatus = value;
    _starting = true;
    _finished = false;
    _count = 0;
}

void NxTransitionSprite::onTime() {
    takeNewStatus();
}

void NxTransitionSprite::takeNewStatus() {
    _starting = false;
    _count = 0;
    // Applied before _newStatus is reset, which would otherwise hand NO_STATUS on. With _starting
    // cleared, update counts no further until the next start.
    setStatus(_newStatus);
    _newStatus = NO_STATUS;
}

void NxTransitionSprite::onFinishAnim(const std::optional<std::string>&) {
    if (_finished) return;
    // Set before setStatus, so an end report raised by the resting animation is dropped by the
    // check above. A strip without "in" frames thus goes from IN to FULL within one call.
    _finished = true;
    if (status == TransitionStatus::IN)
        setStatus(TransitionStatus::FULL);
    else if (status == TransitionStatus::OUT)
        setStatus(TransitionStatus::EMPTY);
}

RT_REFLECT(NxTransitionSprite, "nexus.addons.transition.NxTransitionSprite", NxSprite) {
    r.field("_delay", &NxTransitionSprite::_delay);
    r.field("_count", &NxTransitionSprite::_count);
    r.field("_starting", &NxTransitionSprite::_starting);
    r.field("_finished", &NxTransitionSprite::_finished);
    r.field("status", &NxTransitionSprite::status);
    r.field("_newStatus", &NxTransitionSprite::_newStatus);
    r.method("setStatus", &NxTransitionSprite::setStatus);
    r.method("start", &NxTransitionSprite::start);
    r.method("onTime", &NxTransitionSprite::onTime);
}
