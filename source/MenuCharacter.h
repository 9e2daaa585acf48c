#pragma once
// A figure of the story menu, drawn from one shared atlas. The menu switches it by name among
// a fixed table of characters; each entry gives the figure's offset, scale and facing (the
// facing relative to the one the figure was built with), and the empty name hides it.

#include <string>
#include <utility>
#include <vector>

#include "nexus/NxSprite.h"
#include "source/CharacterSetting.h"

class MenuCharacter : public NxSprite {
    RT_CLASS(MenuCharacter)

    using Settings = std::vector<std::pair<std::string, Ref<CharacterSetting>>>;

    Bool flipped = false; // the base facing

    void construct(Int x, Int y, Float scale, Bool flipped);
    // "" hides the figure and changes nothing else; a name outside the table hides it too.
    void setCharacter(const std::string& character);

    // The eight entries, in their order; built once, never changed.
    static const Settings& settings();
    static Ref<CharacterSetting> settingOf(const std::string& character);
};
