#pragma once
// The menus' full-screen wipe: a sprite with one animation, "transition", over the "in" or
// "out" atlas. Showing it, playing it and reacting to its end are the screen's business.
//
// It lives in a namespace of its own because the engine has a global class of the same name
// (the sub-state its state transitions play in); it is reflected as "Transition".

#include <string>

#include "nexus/NxSprite.h"

namespace menus {

class Transition : public NxSprite {
    RT_CLASS(Transition)

    // "in" and "out" choose the atlas; any other type leaves the sprite without frames, so
    // the animation is not created and playing it does nothing.
    void construct(Float x, Float y, const std::string& type);

    void update(Float elapsed) override;
};

} // namespace menus
