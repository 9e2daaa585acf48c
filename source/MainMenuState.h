#pragma once
// The main menu: four buttons down the left side ("storymode", "freeplay", "settings",
// "credits"), the highlighted button's character art, the animated background and a bar
// overlay. Up and down move the highlight, accept confirms: the chosen button flickers, the
// others fade away, the out-wipe plays and its end switches to the chosen screen. There is
// no way back from here.
//
// The menus' own wipes replace the engine's transitions on the way in and out.

#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "source/MusicBeatState.h"
#include "source/menus/Transition.h"

class MainMenuState : public MusicBeatState {
    RT_CLASS(MainMenuState)

    Int curSelected = 0;
    // Input is read once the first button has slid in; never reset.
    Bool canSelect = false;
    Ref<NxTypedGroup<NxSprite>> menuItems; // each button's ID is its index
    std::vector<std::string> optionShit;
    Ref<menus::Transition> loadOut; // its end leaves the screen
    Ref<menus::Transition> loadIn;  // killed at its end
    Ref<NxObject> camFollow;        // the camera's still target
    Ref<NxSprite> characters;       // one animation per button key
    // A choice was confirmed: up, down and accept are ignored from then on.
    Bool selectedSomethin = false;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;

    // Moves the highlight by huh, wrapping once at either end.
    void changeItem(Int huh = 0);
    void tweenCharacter();
    // The out-wipe's end: switches to the highlighted button's screen; the name is ignored.
    void changeState(const std::string& name);
    // The in-wipe's end; the name is ignored.
    void deleteLoadIn(const std::string& name);

protected:
    // The character art's atlas key; the alternative menu has its own.
    virtual std::string charactersAtlas() const;
    // The line written after the switch request, from the menu's own file.
    virtual void traceChoice(const std::string& line) const;
};
