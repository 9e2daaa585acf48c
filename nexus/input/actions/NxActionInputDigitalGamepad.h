#pragma once
// A logical gamepad input read from one slot of the gamepad manager, from the first active
// gamepad or from every gamepad. Its private input machine is pressed or released at each
// evaluation of its action and never updated otherwise, so its edges are measured from one
// evaluation to the next, however far apart. An empty slot reads as released: a pad
// unplugged right after a press must not leave a just-pressed binding firing forever.

#include "nexus/input/NxInput.h"
#include "nexus/input/actions/NxActionInputDigital.h"

class NxGamepad;

class NxActionInputDigitalGamepad : public NxActionInputDigital {
    RT_CLASS(NxActionInputDigitalGamepad)

    Ref<NxInput> input; // ID = inputID

    void construct(Int gamepadInputID, Int trigger, Int gamepadID = -2);

    void update() override;
    Bool check(NxAction* action) override;

private:
    Ref<NxGamepad> findGamepad() const;
    Bool isDown(const NxGamepad& gamepad) const;
};
