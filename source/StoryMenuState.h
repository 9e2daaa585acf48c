#pragma once
// The story menu: the weeks' title images over the menu background, a difficulty slider, a
// record and a start button. Left and right change the difficulty; accept loads the week's
// first chart, fills the song-playing screen's story statics and, a second later, starts the
// week (week 1 through its cutscene); back plays the out-wipe and returns to the main menu.
//
// No input changes the week: the selection stays on week 1. The week table names no menu
// characters, so the three figures are hidden, and the score, week title and track list
// texts are kept up to date but never added to the screen.

#include <string>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "nexus/text/NxText.h"
#include "source/MenuCharacter.h"
#include "source/MenuItem.h"
#include "source/MusicBeatState.h"
#include "source/menus/Transition.h"

class StoryMenuState : public MusicBeatState {
    RT_CLASS(StoryMenuState)

    Ref<NxText> scoreText; // never drawn
    std::vector<std::vector<std::string>> weekData;
    Int curDifficulty = 1;
    std::vector<std::vector<std::string>> weekCharacters;
    std::vector<std::string> weekNames;
    Ref<NxText> txtWeekTitle; // never drawn
    Int curWeek = 1;
    Ref<NxText> txtTracklist;                // never drawn
    Ref<NxTypedGroup<MenuItem>> grpWeekText; // member index = week index
    Ref<NxTypedGroup<MenuCharacter>> grpWeekCharacters;
    Ref<NxTypedGroup<NxSprite>> grpLocks; // each lock's ID is its week
    Ref<NxTypedGroup<NxSprite>> difficultySelectors;
    Ref<NxSprite> difficultyBar;
    Ref<NxSprite> titleText; // the start button
    Ref<menus::Transition> loadOut;
    Ref<menus::Transition> loadIn;
    Bool movedBack = false;
    Bool selectedWeek = false;
    Bool stopspamming = false; // the confirmation's effects have played
    Int lerpScore = 0;
    Int intendedScore = 0;

    // Indexed by week; a week at or past the end counts as locked. Never saved.
    static std::vector<Bool> weekUnlocked;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;

    void selectWeek();
    // Not called by the screen.
    void changeWeek(Int change = 0);
    void changeDifficulty(Int change = 0);
    void updateText();

    static bool isUnlocked(Int week);
    // floor(lerp + (target − lerp) / 2): halves the distance, arriving exactly only from above.
    static Int lerpTowards(Int lerp, Int target);

private:
    // The timer's end: the cutscene for week 1, the song for any other.
    void startWeek();
};
