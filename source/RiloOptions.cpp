// Sections: construction, screen, selection, frame, settings, reflection.
#include "source/RiloOptions.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "source/KeyBindMenu.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "source/RiloBG.h"
#include "source/VeskEngineData.h"

namespace {

// The order must match the first four entries of `settings`: update hands the values to the blocks
// by index, so a key inserted or moved here would show its value on another block.
constexpr const char* kShownKeys[] = {"downscroll", "accuracyDisplay", "ghost", "fpsCap"};

// Written at once, as the key-binding menu does: a change survives whatever ends the game.
void storeOption(const char* key, rt::Dynamic value) {
    // With no save, or with save data that cannot hold keys, the change is dropped and the setting
    // keeps its value.
    if (!NxG::save) return;
    const rt::Dynamic& data = NxG::save->data;
    if (!data.isRecord() && !data.isMap()) return;
    data.set(key, std::move(value));
    // The value is already set in the data by now, so a failed flush is only traced.
    if (!NxG::save->flush()) TRACE("The settings could not be written");
}

rt::Dynamic blockTweenOptions(NxEase::EaseFunction ease, Float startDelay) {
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(ease));
    options.set("startDelay", startDelay);
    return options;
}

// Takes the key as a pointer to its getter, so the null checks stand in one place; without a
// keyboard each key reads as not pressed.
Bool keyJustPressed(Bool (NxKeyList::*key)() const) {
    return NxG::keys && NxG::keys->justPressed && (NxG::keys->justPressed.get()->*key)();
}

} // namespace

// ---- construction ----

void RiloOptions::construct() {
    curSelected = 0;
    settingsBlocks.clear();
    // `settings` and `optionText` run in parallel, one description for each label. The labels also
    // act as identifiers: changeSetting and the ENTER check in update compare their text, so a
    // renamed label has to be renamed there too.
    settings = {"Downscroll", "Accuracy Bar", "Ghost Tapping", "FPS Limit", "Change Binds"};
    optionText = {"Toggles downscroll strumlines.", "Toggles the accuracy bar.",
                  "Toggle counting pressing a directional input when no arrow is there as a miss.",
                  "Changes the FPS Limit of the game.", "Change the keybinds, press ENTER to change them."};
    MusicBeatState::construct();
}

// ---- screen ----

void RiloOptions::create() {
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;

    // loadIn keeps this callback and the screen keeps loadIn, so a strong pointer in it would
    // close a cycle and neither would be freed. Once the screen is gone, lock gives null and the
    // callback does nothing.
    std::weak_ptr<rt::Object> weak = weak_from_this();
    loadIn = make<menus::Transition>(0, 0, "in");
    loadIn->animation->finishCallback = [weak](const std::optional<std::string>&) {
        auto self = std::static_pointer_cast<RiloOptions>(weak.lock());
        if (self && self->loadIn) self->remove(self->loadIn);
    };
    loadOut = make<menus::Transition>(0, 0, "out");
    // The out-wipe joins the screen now but stays invisible until leave raises its alpha and plays
    // it.
    loadOut->set_alpha(0);
    loadIn->scrollFactor->set(0, 0);
    loadOut->scrollFactor->set(0, 0);

    auto bg = make<RiloBG>(0, 0);
    bg->scrollFactor->set(0, 0);
    add(bg);

    for (size_t i = 0; i < settings.size(); ++i) {
        auto block = make<OptionBar>(64, 110 + 100 * Float(i), settings[i]);
        add(block);
        block->ID = Int(i);
        block->set_alpha(0);
        // The block is lifted by 10 pixels and the tween brings it back down while it fades in:
        // one that stands at 210 starts from 200 and ends at 210.
        block->set_y(block->y - 10);
        rt::Dynamic values = rt::Dynamic::record();
        values.set("y", block->y + 10);
        values.set("alpha", Float(1));
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(block)), values, 0.3,
                       blockTweenOptions(&NxEase::smoothStepOut, 0.2 * Float(i)));
        settingsBlocks.push_back(block);
    }

    auto logo = make<NxSprite>(662, 20);
    logo->set_frames(Paths::sparrowFrames("logoBumpin"));
    logo->animation->addByPrefix("bump", "logo bumpin", 24, true);
    logo->setGraphicSize(rt::floatToInt(logo->get_width() * 0.65));
    logo->updateHitbox();
    logo->set_antialiasing(true);
    logo->animation->play(std::string("bump"));
    add(logo);

    infoBox = make<NxSprite>(750, 439);
    infoBox->loadGraphic(rt::Dynamic(Paths::imagePath("menuBG/textbox")));
    infoBox->set_antialiasing(true);
    add(infoBox);

    // The text starts 24 pixels into the box and wraps as far from its right edge.
    coolText = make<NxTypeText>(infoBox->x + 24, infoBox->y + 20,
                                std::max(1, rt::floatToInt(infoBox->get_width()) - 48), "", 30);
    coolText->setFormat(std::string("assets/fonts/") + "shit.ttf", 25, NxColor(0xFF414D4Du),
                        std::string("left"), NxTextBorderStyle::NONE, NxColor(0x00000000u));
    coolText->set_antialiasing(true);
    add(coolText);

    auto bars = make<NxSprite>(0, 0);
    bars->loadGraphic(rt::Dynamic(Paths::imagePath("menuBG/settingsbars")));
    bars->scrollFactor->set(0, 0);
    bars->set_antialiasing(true);
    add(bars);

    loadIn->animation->play(std::string("transition"));
    // The wipes are added after everything else, so they cover the whole screen.
    add(loadIn);
    add(loadOut);

    // A change of 0 keeps the selection but marks its block and starts typing its description. It
    // comes last because it needs the text and the blocks made above.
    changeSelection(0);
}

// ---- selection ----

void RiloOptions::changeSelection(Int change) {
    if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"), 0.4);
    const Int count = Int(settings.size());
    // Running past an end lands on the other end, not on a remainder: with five settings, 4 + 1
    // gives 0 and 0 - 1 gives 4, but 3 + 4 also gives 0. wrapAdd keeps the sum defined at the
    // limits of Int.
    curSelected = rt::wrapAdd(curSelected, change);
    if (curSelected >= count) curSelected = 0;
    if (curSelected < 0) curSelected = count - 1;
    // Reflection can call this method too; the checks on the text and on the number of blocks let
    // it run before create has made them.
    if (coolText) {
        coolText->resetText(optionText[curSelected]);
        coolText->start(0.02, true);
    }
    // Clearing every mark first leaves one block selected at most, wherever the selection was
    // before.
    for (const Ref<OptionBar>& block : settingsBlocks)
        block->isSelected = false;
    if (curSelected < Int(settingsBlocks.size())) settingsBlocks[curSelected]->isSelected = true;
}

rt::Dynamic RiloOptions::optionArray() const {
    rt::Dynamic values = rt::Dynamic::array();
    for (const char* key : kShownKeys)
        values.push(VeskEngineData::setting(key));
    return values;
}

// ---- frame ----

void RiloOptions::update(Float elapsed) {
    MusicBeatState::update(elapsed);

    if (keyJustPressed(&NxKeyList::get_DOWN)) changeSelection(1);
    if (keyJustPressed(&NxKeyList::get_UP)) changeSelection(-1);
    if (keyJustPressed(&NxKeyList::get_ESCAPE)) leave();

    // The values shown are those read before this frame's change.
    for (size_t i = 0; i < settings.size() && i < settingsBlocks.size(); ++i)
        settingsBlocks[i]->optionValue = optionArray().at(i);

    // Read after UP and DOWN, so DOWN and RIGHT pressed in one frame change the newly selected
    // setting.
    if (keyJustPressed(&NxKeyList::get_LEFT)) changeSetting(-1);
    if (keyJustPressed(&NxKeyList::get_RIGHT)) changeSetting(1);

    if (keyJustPressed(&NxKeyList::get_ENTER) && settings[curSelected] == "Change Binds")
        openSubState(make<KeyBindMenu>());
}

// Every ESCAPE starts the slide again from where the blocks are, and the switch waits for
// the out-wipe's end.
void RiloOptions::leave() {
    for (size_t i = 0; i < settingsBlocks.size(); ++i) {
        rt::Dynamic values = rt::Dynamic::record();
        values.set("x", settingsBlocks[i]->x - 250);
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(settingsBlocks[i])), values, 0.3,
                       blockTweenOptions(&NxEase::smoothStepIn, 0.2 * Float(i)));
    }
    if (!loadOut) return;
    loadOut->set_alpha(1);
    loadOut->animation->play(std::string("transition"));
    // It captures nothing, so unlike the callback in create it needs no weak pointer.
    loadOut->animation->finishCallback = [](const std::optional<std::string>&) {
        NxG::switchState(make<MainMenuState>());
    };
}

// ---- settings ----

void RiloOptions::changeSetting(Int direction) {
    // "Change Binds" matches neither branch below, so LEFT and RIGHT do nothing on it.
    const std::string& name = settings[curSelected];
    if (name == "Downscroll" || name == "Accuracy Bar" || name == "Ghost Tapping") {
        const char* key = name == "Downscroll"     ? "downscroll"
                          : name == "Accuracy Bar" ? "accuracyDisplay"
                                                   : "ghost";
        // A toggle ignores the direction: LEFT and RIGHT both flip it. The value comes from the
        // store, not from the block, which still shows the one read before the change.
        storeOption(key, !VeskEngineData::setting(key).toBool());
    } else if (name == "FPS Limit") {
        // A missing or unreadable cap is left for the start-up check to repair.
        const rt::Dynamic cap = VeskEngineData::setting("fpsCap");
        if (!cap.isNumber() || !std::isfinite(cap.toFloat())) return;
        // A step stays within the caps the start keeps: one past them would come back as 120.
        const Float next = cap.toFloat() + 10 * direction;
        // A step past a limit is refused, not shortened: a cap 5 below the maximum stays there on
        // RIGHT. Otherwise 60 goes to 70 or 50.
        if (next < VeskEngineData::minFPSCap || next > VeskEngineData::maxFPSCap) return;
        // The number keeps its kind: an integer cap is stored as an integer, and a fractional 65.5
        // becomes 75.5.
        storeOption("fpsCap",
                    cap.isInt() ? rt::Dynamic(rt::wrapAdd(cap.asInt(), 10 * direction)) : rt::Dynamic(next));
    }
}

// ---- reflection ----

RT_REFLECT(RiloOptions, "RiloOptions", MusicBeatState) {
    r.field("coolText", &RiloOptions::coolText);
    r.field("infoBox", &RiloOptions::infoBox);
    r.field("curSelected", &RiloOptions::curSelected);
    // A member pointer carries no default arguments, so the header's 0 is repeated here.
    r.method("changeSelection", &RiloOptions::changeSelection, rt::defaults(Int(0)));
    r.method("optionArray", &RiloOptions::optionArray);
    r.factory();
}
