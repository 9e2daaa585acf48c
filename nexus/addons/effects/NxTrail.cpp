/*
 * Keeps short histories of a target sprite's state and replays them on a row of copies. update
 * counts its calls and, when delay is reached, runs record and then layOut, in that order because
 * layOut reads what record has just stored. The histories are separate vectors matched by index:
 * entry i of each goes to copy i. increaseLength raises the limit on the histories and adds as
 * many copies, so that both grow together.
 */
#include "nexus/addons/effects/NxTrail.h"

#include "nexus/util/NxDestroyUtil.h"

void NxTrail::construct(const Ref<NxSprite>& Target, const rt::Dynamic& graphic, Int length, Int Delay,
                        Float alpha, Float diff) {
    NxSpriteGroup::construct(0, 0, 0);
    // Takes the target's origin as it is now. layOut gives this to the copies, so later changes to
    // the target's origin do not reach them.
    _spriteOrigin =
        Target && Target->origin ? NxPoint::get(Target->origin->x, Target->origin->y) : NxPoint::get();
    target = Target;
    delay = Delay;
    _graphic = graphic;
    _transp = alpha;
    _difference = diff;
    increaseLength(length);
    set_solid(false);
}

void NxTrail::increaseLength(Int amount) {
    if (amount <= 0) return;
    _trailLength = rt::wrapAdd(_trailLength, amount);
    for (Int i = 0; i < amount; ++i) {
        auto copy = make<NxSprite>(0, 0);
        if (_graphic.isNull())
            copy->loadGraphicFromSprite(target);
        else
            copy->loadGraphic(_graphic);
        // A copy stays out of existence until layOut has a record for it; otherwise it would show
        // before it has a place.
        copy->set_exists(false);
        add(copy);
        // _transp outlives the loop, so a later call goes on fading where this one stopped: from
        // 0.4 in steps of 0.05, three copies get about 0.4, 0.35 and 0.3, and the next one added
        // gets 0.25.
        copy->set_alpha(_transp);
        _transp -= _difference;
        copy->set_solid(get_solid());
        if (copy->alpha <= 0) copy->kill();
    }
}

void NxTrail::update(Float elapsed) {
    _counter = rt::wrapAdd(_counter, 1);
    // With a delay of 3 the counter runs 1, 2, 3 and the third update records. It also runs on
    // while there is no target, so one set later may be recorded on the very next update.
    if (_counter >= delay && _trailLength >= 1 && target) {
        _counter = 0;
        record();
        layOut();
    }
    NxSpriteGroup::update(elapsed);
}

void NxTrail::recordPoint(std::vector<NxPoint*>& history, Float px, Float py) {
    NxPoint* point = nullptr;
    // update has checked that the length is at least 1, so a history that counts as full has a
    // last element to take. With a length of 10, the eleventh record moves the oldest point to the
    // front with new values.
    if (history.size() >= static_cast<size_t>(_trailLength)) {
        point = history.back();
        history.pop_back();
    } else {
        point = NxPoint::get();
    }
    point->set(px, py);
    history.insert(history.begin(), point);
}

void NxTrail::record() {
    // Stored with the offset taken off: a target at x 100 with an offset of 4 is recorded at 96,
    // where its picture is drawn.
    recordPoint(_recentPositions, target->x - target->offset->x, target->y - target->offset->y);
    if (rotationsEnabled) cacheValue(_recentAngles, target->angle);
    if (scalesEnabled) recordPoint(_recentScales, target->scale->x, target->scale->y);
    if (framesEnabled && _graphic.isNull()) {
        const Ref<NxAnimationController>& controller = target->animation;
        // These four histories are written together, so their lengths agree and layOut can test
        // one size for them all. A target without a controller still stores frame 0 and a null
        // animation to keep them in step.
        cacheValue(_recentFrames, controller ? controller->frameIndex : 0);
        cacheValue(_recentFlipX, target->flipX);
        cacheValue(_recentFlipY, target->flipY);
        cacheValue(_recentAnimations, controller ? controller->_curAnim : Ref<NxAnimation>());
    }
}

// A history switched on after records were taken is shorter than the positions; a copy
// without a scale or frame record keeps what it shows.
void NxTrail::layOut() {
    ArrayRef<Ref<NxSprite>> members = group ? group->members : nullptr;
    if (!members) return;
    // Copies beyond the recorded positions are not touched: after two records, the first two
    // copies have been laid out.
    for (size_t i = 0; i < _recentPositions.size() && i < members->size(); ++i) {
        Ref<NxSprite> copy = (*members)[i];
        if (!copy) continue;
        copy->set_x(_recentPositions[i]->x);
        copy->set_y(_recentPositions[i]->y);
        if (rotationsEnabled) {
            // A missing angle counts as 0, whereas a missing scale leaves the copy's own in place.
            copy->set_angle(i < _recentAngles.size() ? _recentAngles[i] : 0);
            copy->origin->set_x(_spriteOrigin->x);
            copy->origin->set_y(_spriteOrigin->y);
        }
        if (scalesEnabled && i < _recentScales.size()) {
            copy->scale->set_x(_recentScales[i]->x);
            copy->scale->set_y(_recentScales[i]->y);
        }
        if (framesEnabled && _graphic.isNull() && i < _recentFrames.size() && copy->animation) {
            NxAnimationController& controller = *copy->animation;
            controller.set_frameIndex(_recentFrames[i]);
            copy->set_flipX(_recentFlipX[i]);
            copy->set_flipY(_recentFlipY[i]);
            // The copy's own animation of that name, kept stopped: a copy shows the recorded
            // frame and its flips, and never advances an animation (the target's least of all).
            const Ref<NxAnimation>& recorded = _recentAnimations[i];
            const Ref<NxAnimation> own =
                recorded && recorded->name ? controller.getByName(*recorded->name) : nullptr;
            if (controller._curAnim) controller._curAnim->stop();
            controller._curAnim = own;
            if (own) own->stop();
        }
        copy->set_exists(true);
    }
}

void NxTrail::destroy() {
    // Positions and scales are held as raw pointers, so clearing the vectors alone would lose the
    // points; they go back to the pool first.
    for (NxPoint* p : _recentPositions)
        NxDestroyUtil::put(p);
    for (NxPoint* p : _recentScales)
        NxDestroyUtil::put(p);
    _recentPositions.clear();
    _recentScales.clear();
    _recentAngles.clear();
    _recentFrames.clear();
    _recentFlipX.clear();
    _recentFlipY.clear();
    _recentAnimations.clear();
    // Given back rather than dropped: a pooled point that is never put back is kept until exit.
    _spriteOrigin = NxDestroyUtil::put(_spriteOrigin);
    target = nullptr;
    _graphic = rt::Dynamic();
    NxSpriteGroup::destroy();
}

RT_REFLECT(NxTrail, "nexus.addons.effects.NxTrail", NxSpriteGroup) {
    r.field("target", &NxTrail::target);
    r.field("delay", &NxTrail::delay);
    r.field("rotationsEnabled", &NxTrail::rotationsEnabled);
    r.field("scalesEnabled", &NxTrail::scalesEnabled);
    r.field("framesEnabled", &NxTrail::framesEnabled);
    r.field("_counter", &NxTrail::_counter);
    r.field("_trailLength", &NxTrail::_trailLength);
    r.field("_transp", &NxTrail::_transp);
    r.field("_difference", &NxTrail::_difference);
    r.method("increaseLength", &NxTrail::increaseLength);
}
