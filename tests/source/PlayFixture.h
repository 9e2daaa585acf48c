#pragma once
// Song-play tests over the generated pack ("default", "shared" and the pixel week's "week6"
// libraries): a chart record in PlayState::SONG, 100 BPM (a 150 ms step), the play options
// off, a 1280-pixel game, and every static the tests write put back afterwards, with the
// global timers and tweens emptied.

#include <optional>
#include <string>

#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "source/Conductor.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "tests/source/CharacterFixture.h"

class PlayFixture : public CharacterFixture {
protected:
    rt::Dynamic oldSong = PlayState::SONG;
    Int oldWeek = PlayState::storyWeek;
    Bool oldStory = PlayState::isStoryMode;
    Bool oldIsSM = PlayState::isSM;
    std::optional<std::string> oldPathToSm = PlayState::pathToSm;
    Float oldSongOffset = PlayState::songOffset;
    std::string oldStage = PlayState::curStage;
    Float oldPosition = Conductor::songPosition;
    Float oldSafeZone = Conductor::safeZoneOffset;
    Float oldTimeScale = Conductor::timeScale;
    Int oldConductorFrames = Conductor::safeFrames;
    Int oldWidth = NxG::width, oldHeight = NxG::height;
    Bool oldDownscroll = PlayStateChangeables::useDownscroll, oldBotPlay = PlayStateChangeables::botPlay,
         oldOptimize = PlayStateChangeables::Optimize;
    Int oldSafeFrames = PlayStateChangeables::safeFrames;
    Float oldScrollSpeed = PlayStateChangeables::scrollSpeed;

    void SetUp() override {
        CharacterFixture::SetUp();
        if (!display::Assets::getLibrary("week6")) {
            display::Assets::libraryPaths["week6"] = "./manifest/week6.json";
            display::Assets::loadLibrary("week6");
        }
        NxTimer::globalManager->clear();
        NxTween::globalManager->clear();
        NxG::width = 1280;
        NxG::height = 720;
        Conductor::changeBPM(100);
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", "Test");
        PlayState::SONG.set("bpm", Float(100));
        PlayState::SONG.set("speed", Float(1));
        PlayState::SONG.set("notes", rt::Dynamic::array());
        PlayState::storyWeek = 0;
        PlayState::isStoryMode = false;
        PlayState::isSM = false;
        PlayState::pathToSm = std::nullopt;
        PlayState::songOffset = 0;
        resetOptions();
    }

    void TearDown() override {
        NxTimer::globalManager->clear();
        NxTween::globalManager->clear();
        PlayState::SONG = oldSong;
        PlayState::storyWeek = oldWeek;
        PlayState::isStoryMode = oldStory;
        PlayState::isSM = oldIsSM;
        PlayState::pathToSm = oldPathToSm;
        PlayState::songOffset = oldSongOffset;
        PlayState::curStage = oldStage;
        PlayState::sm = nullptr;
        Conductor::songPosition = oldPosition;
        Conductor::safeZoneOffset = oldSafeZone;
        Conductor::timeScale = oldTimeScale;
        Conductor::safeFrames = oldConductorFrames;
        NxG::width = oldWidth;
        NxG::height = oldHeight;
        PlayStateChangeables::useDownscroll = oldDownscroll;
        PlayStateChangeables::safeFrames = oldSafeFrames;
        PlayStateChangeables::scrollSpeed = oldScrollSpeed;
        PlayStateChangeables::botPlay = oldBotPlay;
        PlayStateChangeables::Optimize = oldOptimize;
        CharacterFixture::TearDown();
    }

    static void resetOptions() {
        PlayStateChangeables::useDownscroll = false;
        PlayStateChangeables::safeFrames = 0;
        PlayStateChangeables::scrollSpeed = 1;
        PlayStateChangeables::botPlay = false;
        PlayStateChangeables::Optimize = false;
    }

    // The hit window of a safe-frames setting, as the settings would give it.
    void safeFrames(Int frames) {
        NxG::save->data.set("frames", frames);
        Conductor::recalculateTimings();
    }
};
