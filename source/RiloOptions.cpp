#include "source/RiloOptions.h"

#include <memory>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "source/MainMenuState.h"

void RiloOptions::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

void RiloOptions::create() {
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;

    loadIn = make<menus::Transition>(0, 0, "in");
    loadOut = make<menus::Transition>(0, 0, "out");
    std::weak_ptr<RiloOptions> weak = std::static_pointer_cast<RiloOptions>(shared_from_this());
    loadIn->animation->finishCallback = [weak](const std::optional<std::string>&) {
        if (Ref<RiloOptions> self = weak.lock(); self && self->loadIn) self->loadIn->kill();
    };
    loadOut->animation->finishCallback = [](const std::optional<std::string>&) {
        NxG::switchState(make<MainMenuState>());
    };
    loadOut->set_alpha(0);
    loadOut->scrollFactor->set(0, 0);
    loadIn->scrollFactor->set(0, 0);
    loadIn->animation->play("transition");
    add(loadIn);
    add(loadOut);

    MusicBeatState::create();
}

void RiloOptions::update(Float elapsed) {
    const Ref<Controls> controls = get_controls();
    if (!leaving && controls && controls->get_BACK()) {
        leaving = true;
        loadOut->set_alpha(1);
        loadOut->animation->play("transition");
    }
    MusicBeatState::update(elapsed);
}

RT_REFLECT(RiloOptions, "RiloOptions", MusicBeatState) {
    r.field("loadIn", &RiloOptions::loadIn);
    r.field("loadOut", &RiloOptions::loadOut);
    r.factory();
}
