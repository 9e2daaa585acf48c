#pragma once
// The HUD placement screen: a mock play scene (the default stage, its three characters, a
// strum line with both rows of static arrows) on which the player drags the judgement image
// with the mouse. Releasing it over the image stores its place in the settings store
// ("changedHitX", "changedHitY", "changedHit" true); R puts it back at its default place with
// "changedHit" false; BACK leaves for the options menu. The store is changed in memory only.

#include "nexus/NxCamera.h"
#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/text/NxText.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/MusicBeatState.h"

class GameplayCustomizeState : public MusicBeatState {
    RT_CLASS(GameplayCustomizeState)

    Float defaultX = 0; // NxG.width * 0.55 - 135
    Float defaultY = 0; // NxG.height * 0.5 - 50
    Ref<NxSprite> background;
    Ref<NxSprite> curt;
    Ref<NxSprite> front;
    Ref<NxSprite> sick;
    Ref<NxText> text;
    Ref<NxSprite> blackBorder;
    Ref<Boyfriend> bf;
    Ref<Character> dad;
    Ref<Character> gf;
    Ref<NxSprite> strumLine;
    Ref<NxTypedGroup<NxSprite>> strumLineNotes;
    Ref<NxTypedGroup<NxSprite>> playerStrums; // never added to the screen
    Ref<NxCamera> camHUD;

    void construct();

    void update(Float elapsed) override;
    void create() override;
    void beatHit() override;

    // Player 0 builds the opponent's four arrows, player 1 the player's.
    void generateStaticArrows(Int player);
};
