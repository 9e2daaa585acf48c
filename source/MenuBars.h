#pragma once
// The bars that frame a menu screen: one smoothed image of the menu's own, fixed to the
// screen and centred vertically. The menus add it above their items.

#include <string>

#include "nexus/NxSprite.h"

class MenuBars {
public:
    // The bars sprite of the image at "images/<image>.png", not yet added.
    static Ref<NxSprite> create(const std::string& image);

    MenuBars() = delete;
};
