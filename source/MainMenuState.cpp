// Sections: construction and create, per frame, highlight and character art, leaving.

#include "source/MainMenuState.h"

#include <memory>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/effects/NxFlicker.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "runtime/Numbers.h"
#include "source/EndingState.h"
#include "source/FreeplayState.h"
#include "source/MenuBars.h"
#include "source/Paths.h"
#include "source/RiloBG.h"
#include "source/RiloOptions.h"
#include "source/StoryMenuState.h"
#include "source/TweenRecords.h"

namespace {

constexpr Float kMusicTarget = 0.8;
// From silence the target is reached in 1.6 seconds. The volume is tested before the step is
// added, so it can end above the target by less than one frame's rise.
constexpr Float kMusicRise = 0.5; // volume per second

} // namespace

// ---- construction and create ----

void MainMenuState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    selectedSomethin = false;
    // The order is that of the buttons: a position here is also a button's ID and a value of
    // curSelected. The same words serve as animation names, as prefixes in the button atlas and as
    // the keys changeState tests, so a change to one has to be made in all of these places.
    optionShit = {"storymode", "freeplay", "settings", "credits"};
    // Input stays closed until a button has finished sliding in.
    canSelect = false;
    curSelected = 0;
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

std::string MainMenuState::charactersAtlas() const {
    return "menuBG/mainmenuCharacters";
}

void MainMenuState::create() {
    // The engine's own transitions are skipped, since loadIn and loadOut play that part here.
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;

    loadIn = make<menus::Transition>(0, 0, "in");
    loadOut = make<menus::Transition>(0, 0, "out");
    std::weak_ptr<MainMenuState> weak = std::static_pointer_cast<MainMenuState>(shared_from_this());
    // The end of this animation is what changes the state. The state owns the sprite and the
    // sprite owns the callback, so a strong reference here would keep all of them alive.
    loadOut->animation->finishCallback = [weak](const std::optional<std::string>& name) {
        if (Ref<MainMenuState> self = weak.lock()) self->changeState(name.value_or(""));
    };
    loadIn->animation->finishCallback = [weak](const std::optional<std::string>& name) {
        if (Ref<MainMenuState> self = weak.lock()) self->deleteLoadIn(name.value_or(""));
    };
    // Invisible until a choice has been confirmed, although it is in the scene from the start.
    loadOut->set_alpha(0);
    loadOut->scrollFactor->set(0, 0);
    loadIn->scrollFactor->set(0, 0);

    // Music left playing by the screen before goes on; stopped music starts again.
    if (!NxG::sound->music || !NxG::sound->music->get_playing())
        NxG::sound->playMusic(Paths::musicPath("freakyMenu"));

    persistentUpdate = true;
    persistentDraw = true;

    auto bg = make<RiloBG>(0, 0);
    bg->scrollFactor->set(0, 0);
    add(bg);

    characters = make<NxSprite>(0, 0);
    characters->set_frames(Paths::sparrowFrames(charactersAtlas()));
    for (const char* key : {"storymode", "freeplay", "settings", "credits"})
        characters->animation->addByPrefix(key, key, 1, true);
    characters->set_antialiasing(true);
    characters->set_y(-350);
    add(characters);
    characters->animation->play("storymode");

    // Made here but added after the buttons, so the bars are drawn over them.
    auto bars = MenuBars::create("menuBG/mainmenubars");

    camFollow = make<NxObject>(0, 0, 1, 1);
    add(camFollow);

    menuItems = make<NxTypedGroup<NxSprite>>();
    add(menuItems);

    const Ref<NxAtlasFrames> buttons = Paths::sparrowFrames("menu_shit");
    for (size_t i = 0; i < optionShit.size(); ++i) {
        const std::string& key = optionShit[i];
        const Float index = static_cast<Float>(i);
        // The resting place, a step to the right and down for each button: the third, at index 2,
        // rests at x 90 and y 370.
        auto item = make<NxSprite>(10 + 40 * index, 90 + 140 * index);
        item->set_frames(buttons);
        item->animation->addByPrefix("idle", key + " block", 24);
        item->animation->addByPrefix("selected", key + " select", 24);
        item->animation->play("idle");
        item->ID = static_cast<Int>(i);
        item->setGraphicSize(rt::floatToInt(item->width * 0.6));
        // Follows the scaling, so that the hitbox matches the smaller size.
        item->updateHitbox();
        item->scrollFactor->set(0, 0);
        item->set_antialiasing(true);
        menuItems->add(item);
        // Starts 200 to the left of its place. The tween's target is worked out after this shift,
        // so adding 200 gives the resting place again: the third button goes from -110 to 90.
        item->set_x(item->x - 200);
        item->set_alpha(0);
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(item)),
                       TweenRecords::fields({{"x", item->x + 200}, {"alpha", 1}}), 0.6,
                       TweenRecords::options(
                           &NxEase::smoothStepOut,
                           [weak] {
                               // Every button's tween sets this, so the first to finish opens the
                               // menu while the later ones are still on their way.
                               if (Ref<MainMenuState> self = weak.lock()) self->canSelect = true;
                           },
                           0.3 * index));
    }

    add(bars);

    loadIn->animation->play("transition");
    // The two transitions are added last, as they have to cover the buttons and the bars.
    add(loadIn);
    add(loadOut);

    NxG::camera->follow(camFollow, NxCameraFollowStyle::LOCKON, 0.06);

    // With its default step of 0 this highlights the first button and starts the character's first
    // move. It needs the buttons to be in the group already.
    changeItem();

    MusicBeatState::create();
}

// ---- per frame ----

void MainMenuState::update(Float elapsed) {
    // Recomputed every frame, so the shift of the highlighted button does not add up.
    for (const Ref<NxSprite>& item : *menuItems->members) {
        if (!item || item->animation->get_name() != "selected") continue;
        item->centerOffsets();
        item->offset->x += 25;
        item->offset->y += 23;
    }

    // No music in the slot (a pack without "freakyMenu"): nothing to bring up.
    if (const Ref<NxSound>& music = NxG::sound->music; music && music->get_volume() < kMusicTarget)
        music->set_volume(music->get_volume() + kMusicRise * NxG::elapsed);

    // Once a choice is confirmed no key is read again, so the selection cannot change while the
    // flicker and the closing transition run.
    if (!selectedSomethin) {
        const Ref<Controls> controls = get_controls();
        // The keys are read in a fixed order within a frame: up and down together cancel out, and
        // an accept in the same frame takes the selection they leave.
        if (canSelect && controls && controls->get_UP_P()) {
            NxG::sound->play(Paths::sound("scrollMenu"));
            changeItem(-1);
        }
        if (canSelect && controls && controls->get_DOWN_P()) {
            NxG::sound->play(Paths::sound("scrollMenu"));
            changeItem(1);
        }
        if (canSelect && controls && controls->get_ACCEPT()) {
            selectedSomethin = true;
            NxG::sound->play(Paths::sound("confirmMenu"));
            std::weak_ptr<MainMenuState> weak = std::static_pointer_cast<MainMenuState>(shared_from_this());
            // A copy: a completion may change the group while this walks it.
            const std::vector<Ref<NxSprite>> items = *menuItems->members;
            for (const Ref<NxSprite>& item : items) {
                if (!item) continue;
                // The chosen button starts a chain: its flicker ends, loadOut is shown and played,
                // and the end of that animation calls changeState.
                if (item->ID == curSelected) {
                    NxFlicker::flicker(item, 1, 0.06, false, false, [weak](NxFlicker*) {
                        Ref<MainMenuState> self = weak.lock();
                        if (!self || !self->loadOut) return;
                        self->loadOut->set_alpha(1);
                        self->loadOut->animation->play("transition");
                    });
                } else {
                    // The tween's callback holds the button weakly, so it does nothing if the
                    // button has gone by the time the fade ends.
                    std::weak_ptr<NxSprite> button = item;
                    NxTween::tween(rt::Dynamic(Ref<rt::Object>(item)), TweenRecords::fields({{"alpha", 0}}),
                                   0.4, TweenRecords::options(&NxEase::quadOut, [button] {
                                       if (Ref<NxSprite> fading = button.lock()) fading->kill();
                                   }));
                }
            }
        }
    }

    MusicBeatState::update(elapsed);
}

// ---- highlight and character art ----

void MainMenuState::changeItem(Int huh) {
    const Int count = menuItems ? menuItems->length : 0;
    // Steps past either end go to the opposite end: with 4 buttons, 3 + 1 gives 0 and 0 - 1 gives
    // 3. A longer step is not carried over, so 2 + 5 also gives 0. With no buttons a step back
    // leaves -1, which is why the readers of optionShit test the range first.
    curSelected = rt::wrapAdd(curSelected, huh);
    if (curSelected >= count)
        curSelected = 0;
    else if (curSelected < 0)
        curSelected = count - 1;

    tweenCharacter();

    if (!menuItems) return;
    for (const Ref<NxSprite>& item : *menuItems->members) {
        if (!item) continue;
        // Every button is first put back to idle, so the previous highlight goes without having to
        // be remembered. The hitbox is refreshed afterwards, for the animation now playing.
        item->animation->play("idle");
        if (item->ID == curSelected) item->animation->play("selected");
        item->updateHitbox();
    }
}

// Works in two halves of 0.2 seconds: the art moves to x -200 while it fades out, is swapped when
// it cannot be seen, and then moves to x -600 while it fades in. Quick presses start further
// tweens without cancelling earlier ones, and each takes the selection current at its own
// midpoint.
void MainMenuState::tweenCharacter() {
    if (!characters) return;
    std::weak_ptr<MainMenuState> weak = std::static_pointer_cast<MainMenuState>(shared_from_this());
    NxTween::tween(
        rt::Dynamic(Ref<rt::Object>(characters)), TweenRecords::fields({{"x", -200}, {"alpha", 0}}), 0.2,
        TweenRecords::options(&NxEase::cubeIn, [weak] {
            // The state may have been left during the fade, so both it and the sprite are checked
            // again.
            Ref<MainMenuState> self = weak.lock();
            if (!self || !self->characters) return;
            // The selection when the fade-out ends, not when it started.
            if (self->curSelected >= 0 && static_cast<size_t>(self->curSelected) < self->optionShit.size())
                self->characters->animation->play(self->optionShit[self->curSelected]);
            NxTween::tween(rt::Dynamic(Ref<rt::Object>(self->characters)),
                           TweenRecords::fields({{"x", -600}, {"alpha", 1}}), 0.2,
                           TweenRecords::options(&NxEase::cubeOut, nullptr));
        }));
}

// ---- leaving ----

void MainMenuState::changeState(const std::string&) {
    // The animation's name is not used; the selection alone decides where to go. Out of range,
    // nothing happens.
    if (curSelected < 0 || static_cast<size_t>(curSelected) >= optionShit.size()) return;
    const std::string key = optionShit[curSelected];
    Ref<NxState> next;
    std::string line;
    if (key == "credits") {
        next = make<EndingState>();
        line = "Credits Menu Selected";
    } else if (key == "freeplay") {
        next = make<FreeplayState>();
        line = "Freeplay Menu Selected";
    } else if (key == "settings") {
        next = make<RiloOptions>();
        line = "Options Menu Selected";
    } else if (key == "storymode") {
        next = make<StoryMenuState>();
        line = "Story Menu Selected";
    }
    // A key other than the four above makes no state, and then neither a switch is requested nor a
    // line traced.
    if (!next) return;
    NxG::switchState(next);
    traceChoice(line);
}

void MainMenuState::deleteLoadIn(const std::string&) {
    // The sprite is killed but not removed, so loadIn still refers to it afterwards.
    if (loadIn) loadIn->kill();
}

void MainMenuState::traceChoice(const std::string& line) const {
    TRACE(line);
}

// The strings are the names these members are reached by, separate from the C++ names beside them.
// The default of 0 for changeItem lets it be called without a step, which refreshes the highlight
// and keeps the selection.
RT_REFLECT(MainMenuState, "MainMenuState", MusicBeatState) {
    r.field("curSelected", &MainMenuState::curSelected);
    r.field("canSelect", &MainMenuState::canSelect);
    r.field("menuItems", &MainMenuState::menuItems);
    r.field("optionShit", &MainMenuState::optionShit);
    r.field("loadOut", &MainMenuState::loadOut);
    r.field("loadIn", &MainMenuState::loadIn);
    r.field("camFollow", &MainMenuState::camFollow);
    r.field("characters", &MainMenuState::characters);
    r.field("selectedSomethin", &MainMenuState::selectedSomethin);
    r.method("changeItem", &MainMenuState::changeItem, rt::defaults(Int(0)));
    r.method("tweenCharacter", &MainMenuState::tweenCharacter);
    r.method("changeState", &MainMenuState::changeState);
    r.method("deleteLoadIn", &MainMenuState::deleteLoadIn);
    r.factory();
    // The second way to make the state takes its two transitions, either of which may be left out
    // and is then a null reference.
    r.factoryWith<Ref<TransitionData>, Ref<TransitionData>>(
        rt::defaults(Ref<TransitionData>(), Ref<TransitionData>()));
}
