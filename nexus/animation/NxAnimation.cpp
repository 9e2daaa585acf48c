#include "nexus/animation/NxAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxRandom.h"
#include "nexus/util/NxTypeUtil.h"

void NxAnimation::construct(NxAnimationController* parent, std::optional<std::string> name,
                            ArrayRef<Int> frames, Float frameRate, Bool looped, Bool flipX, Bool flipY) {
    curFrame = 0;
    finished = true;
    paused = true;
    reversed = false;
    _frameTimer = 0;
    this->looped = looped;
    this->flipX = flipX;
    this->flipY = flipY;
    this->frames = std::move(frames);
    NxBaseAnimation::construct(parent, std::move(name));
    this->frameRate = frameRate;
    delay = frameRate > 0 ? 1.0 / frameRate : 0;
}

void NxAnimation::destroy() {
    frames = nullptr;
    name.reset();
    NxBaseAnimation::destroy();
}

void NxAnimation::play(Bool force, Bool reversed, Int frame) {
    if (!force && !finished && reversed == this->reversed) {
        paused = false;
        finished = false;
        return;
    }
    Ref<NxAnimation> self = selfAs<NxAnimation>(); // the callbacks may destroy the sprite
    this->reversed = reversed;
    paused = false;
    _frameTimer = 0;
    finished = delay == 0;

    const Int last = numFrames() - 1;
    if (frame < 0) {
        set_curFrame(last < 0 ? 0 : NxG::random->int_(0, last));
    } else {
        if (frame > last) frame = last;
        if (reversed) frame = last - frame;
        set_curFrame(frame);
    }
    if (finished) callFinish();
}

void NxAnimation::stop() {
    finished = true;
    paused = true;
}

void NxAnimation::advance() {
    // A callback may destroy the sprite and with it this animation, which then holds itself.
    // Without callbacks, a plain animation of a plain sprite runs none: no use count changes.
    const Bool quiet = NxTypeUtil::isExactly<NxAnimation>(this) &&
                       (!parent || (!parent->callback && !parent->finishCallback &&
                                    NxTypeUtil::isExactly<NxSprite>(parent->_sprite)));
    const Ref<NxAnimation> self = quiet ? nullptr : selfAs<NxAnimation>();
    const Bool owned = parent && parent->_sprite;
    // At most one loop cycle of frames per update: a tiny delay (a huge rate, or a timer
    // written by name) would otherwise run for ever or for seconds. Whole cycles past that
    // are dropped, as is a timer too large for the delay to bring down.
    const Int limit = std::max<Int>(numFrames(), 1);
    for (Int steps = 0; _frameTimer > delay && !finished; ++steps) {
        const Float before = _frameTimer;
        _frameTimer -= delay;
        if (steps >= limit || !(_frameTimer < before)) {
            _frameTimer = std::fmod(before, delay);
            break;
        }
        const Int last = numFrames() - 1;
        if (!reversed)
            set_curFrame(looped && curFrame == last ? 0 : rt::wrapAdd(curFrame, 1));
        else
            set_curFrame(looped && curFrame == 0 ? last : rt::wrapSub(curFrame, 1));
        if (delay <= 0) break; // a callback froze the animation
        // A callback dropped the sprite: nothing of it is touched again.
        if (owned && (!parent || !parent->_sprite)) break;
    }
}

Float NxAnimation::set_frameRate(Float value) {
    delay = 0;
    frameRate = value;
    if (value > 0) delay = 1.0 / value;
    return value;
}

Int NxAnimation::set_curFrame(Int value) {
    const Bool wasFinished = finished;
    const Int last = numFrames() - 1;
    const std::int64_t playIndex = reversed ? static_cast<std::int64_t>(last) - value : value;
    if (playIndex < 0) {
        curFrame = last < 0 ? 0 : NxG::random->int_(0, last);
    } else if (!looped && playIndex > last) {
        finished = true;
        curFrame = reversed || last < 0 ? 0 : last;
    } else {
        curFrame = value;
    }
    set_curIndex(curFrame >= 0 && curFrame <= last ? (*frames)[static_cast<size_t>(curFrame)] : 0);
    if (finished && !wasFinished) callFinish();
    return value;
}

void NxAnimation::callFinish() {
    if (!parent || !parent->finishCallback) return;
    auto callback = parent->finishCallback; // it may replace itself or destroy the controller
    callback(name);
}

RT_REFLECT(NxAnimation, "nexus.animation.NxAnimation", NxBaseAnimation) {
    r.property("frameRate", &NxAnimation::frameRate, &NxAnimation::set_frameRate);
    r.property("curFrame", &NxAnimation::curFrame, &NxAnimation::set_curFrame);
    r.field("delay", &NxAnimation::delay);
    r.field("finished", &NxAnimation::finished);
    r.field("paused", &NxAnimation::paused);
    r.field("looped", &NxAnimation::looped);
    r.field("reversed", &NxAnimation::reversed);
    r.field("flipX", &NxAnimation::flipX);
    r.field("flipY", &NxAnimation::flipY);
    r.field("frames", &NxAnimation::frames);
    r.field("_frameTimer", &NxAnimation::_frameTimer);
    r.method("destroy", &NxAnimation::destroy);
    r.method("play", &NxAnimation::play, rt::defaults(false, false, 0));
    r.method("stop", &NxAnimation::stop);
    r.method("update", &NxAnimation::update);
    r.method("set_frameRate", &NxAnimation::set_frameRate);
    r.method("set_curFrame", &NxAnimation::set_curFrame);
}
