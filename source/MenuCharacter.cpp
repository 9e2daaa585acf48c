/*
 * Joins two tables by name: one gives a figure its atlas animation, the other its placement.
 * construct loads the atlas, adds the animations and fixes the base size and facing; setCharacter
 * then looks up the placement, plays the animation of the same name and applies offset, scale and
 * flip on top of that base.
 */
#include "source/MenuCharacter.h"

#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "runtime/Numbers.h"
#include "source/Paths.h"

namespace {

struct MenuFigure {
    const char* name;
    const char* prefix;
    bool looped;
};

// A name in settings needs an animation here too, since setCharacter plays it under that name. The
// reverse does not hold: "bfConfirm" has no settings entry, so setCharacter hides the figure for
// it.
constexpr MenuFigure kMenuFigures[] = {{"bf", "BF idle dance white", true},
                                       {"bfConfirm", "BF HEY!!", false},
                                       {"gf", "GF Dancing Beat WHITE", true},
                                       {"dad", "Dad idle dance BLACK LINE", true},
                                       {"spooky", "spooky dance idle BLACK LINES", true},
                                       {"zeno", "Zeno Idle Dance", true},
                                       {"mom", "Mom Idle BLACK LINES", true},
                                       {"parents-christmas", "Parent Christmas Idle", true},
                                       {"rival", "RIVAL idle Black Lines", true}};

} // namespace

const MenuCharacter::Settings& MenuCharacter::settings() {
    static const Settings table = {
        {"bf", make<CharacterSetting>(0, -20, 1.0, true)},
        {"gf", make<CharacterSetting>(50, 80, 1.5, true)},
        {"dad", make<CharacterSetting>(-15, 130, 1.0, false)},
        {"spooky", make<CharacterSetting>(20, 30, 1.0, false)},
        {"zeno", make<CharacterSetting>(0, 0, 1.0, true)},
        {"mom", make<CharacterSetting>(-30, 140, 0.85, false)},
        {"parents-christmas", make<CharacterSetting>(100, 130, 1.8, false)},
        {"rival", make<CharacterSetting>(-40, -45, 1.4, false)},
    };
    return table;
}

// Returns the table's own object, so a write through the result would change every later lookup.
Ref<CharacterSetting> MenuCharacter::settingOf(const std::string& character) {
    for (const auto& [name, setting] : settings())
        if (name == character) return setting;
    return nullptr;
}

void MenuCharacter::construct(Int x, Int y, Float scale_, Bool flipped_) {
    flipped = false;
    NxSprite::construct(x, y);
    flipped = flipped_;
    set_antialiasing(true);
    set_frames(Paths::sparrowFrames("campaign_menu_UI_characters"));
    for (const MenuFigure& f : kMenuFigures)
        animation->addByPrefix(f.name, f.prefix, 24, f.looped);
    // updateHitbox makes the scaled size the new width, which setCharacter multiplies: a 400 pixel
    // frame at scale 0.5 leaves 200, and "gf" at 1.5 is then drawn 300 wide.
    setGraphicSize(rt::floatToInt(width * scale_));
    updateHitbox();
}

void MenuCharacter::setCharacter(const std::string& character) {
    if (character.empty()) {
        set_visible(false);
        return;
    }
    const Ref<CharacterSetting> setting = settingOf(character);
    if (!setting) {
        // No entry to place it by: hidden rather than drawn with another figure's offsets.
        TRACE("No menu character \"", character.substr(0, 40), "\"");
        set_visible(false);
        return;
    }
    // Needed after an earlier empty or unknown name hid the figure.
    set_visible(true);
    animation->play(character);
    offset->set(setting->x, setting->y);
    // The hitbox width the constructor left: repeated calls do not compound.
    setGraphicSize(rt::floatToInt(width * setting->scale));
    // Mirrors only when the two facings differ: on a figure built with true, "dad" (false) is
    // flipped and "bf" (true) is not.
    set_flipX(setting->flipped != flipped);
}

RT_REFLECT(MenuCharacter, "MenuCharacter", NxSprite) {
    r.field("flipped", &MenuCharacter::flipped);
    r.method("setCharacter", &MenuCharacter::setCharacter);
    r.factoryWith<Int, Int, Float, Bool>();
}
