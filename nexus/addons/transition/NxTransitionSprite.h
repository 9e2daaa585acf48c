#pragma once
// One tile of the tile transition: a strip of frames from empty to full, played forwards
// ("in") or backwards ("out") once the tile's own delay after start has passed. When the
// animation ends the tile settles in FULL or EMPTY and ignores further end reports until
// the next start.

#include "nexus/NxSprite.h"
#include "nexus/addons/transition/TransitionStatus.h"

class NxTransitionSprite : public NxSprite {
    RT_CLASS(NxTransitionSprite)

    static constexpr Int NO_STATUS = -1;

    Float _delay = 0;
    Float _count = 0;
    Bool _starting = true;
    Bool _finished = false;
    Int status = TransitionStatus::FULL;
    Int _newStatus = NO_STATUS;

    // Without a graphic the built-in diamond strip, cut 32 × 32 whatever size is given.
    void construct(Float x = 0, Float y = 0, Float delay = 0, const rt::Dynamic& asset = {}, Int width = 32,
                   Int height = 32, Int frameRate = 40);

    void update(Float elapsed) override;

    void setStatus(Int status);
    void start(Int status);
    void onTime();
    void onFinishAnim(const std::optional<std::string>& name);

private:
    void takeNewStatus();
};
