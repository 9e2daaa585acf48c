#pragma once
// The compact settings screen the main menu's "settings" item opens: five settings blocks on
// the left (three toggles, the frame-rate cap and the key-binding menu), a bumping logo and
// an info box that types out the selected block's description, over the menus' animated
// background. The arrow keys move and change, ENTER on "Change Binds" opens the key-binding
// menu, ESCAPE slides the blocks out and returns to the main menu when its own out-wipe ends.
// Changes stay in the store's memory; the key-binding menu's save or the engine's final write
// takes them to disk.

#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/addons/text/NxTypeText.h"
#include "runtime/Dynamic.h"
#include "source/MusicBeatState.h"
#include "source/OptionBar.h"
#include "source/menus/Transition.h"

class RiloOptions : public MusicBeatState {
    RT_CLASS(RiloOptions)

    std::vector<std::string> optionText;
    Ref<NxTypeText> coolText;
    std::vector<std::string> settings;
    std::vector<Ref<OptionBar>> settingsBlocks;
    Ref<NxSprite> infoBox;
    Int curSelected = 0;
    Ref<menus::Transition> loadOut;
    Ref<menus::Transition> loadIn;

    void construct();

    void update(Float elapsed) override;
    // Builds the screen without the base set-up: the screen plays its own wipes instead of the
    // engine's transitions.
    void create() override;

    void changeSelection(Int change = 0);
    // The store's "downscroll", "accuracyDisplay", "ghost" and "fpsCap", read now.
    rt::Dynamic optionArray() const;

private:
    void changeSetting(Int direction);
    void leave();
};
