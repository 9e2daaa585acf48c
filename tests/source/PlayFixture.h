#pragma once
// Song-play tests over the generated pack ("default", "shared" and the pixel week's "week6"
// libraries): a chart record in PlayState::SONG, 100 BPM (a 150 ms step), the play options
// off, a 1280-pixel game, and every static the tests write put back afterwards, with the
// global timers and tweens emptied. A song that ends writes its replay into the build tree's
// folder, which other test programs read meanwhile: the files the test wrote are removed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "source/Conductor.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/Replay.h"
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
    std::function<Replay::Moment()> oldReplayClock = Replay::clock;
    // The times the replay clock gave, which name the files this test's replays went to.
    std::shared_ptr<std::vector<std::int64_t>> replayMoments = std::make_shared<std::vector<std::int64_t>>();

    void SetUp() override {
        CharacterFixture::SetUp();
        Replay::clock = [moments = replayMoments, clock = oldReplayClock] {
            Replay::Moment moment = clock ? clock() : Replay::systemMoment();
            moments->push_back(moment.epochMs);
            return moment;
        };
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
        std::error_code ec;
        for (const std::string& name : replaysWritten())
            std::filesystem::remove("assets/replays/" + name, ec);
        Replay::clock = oldReplayClock;
        CharacterFixture::TearDown();
    }

    // The replay files in the folder that this test wrote at the clock's times from the
    // `from`-th on.
    std::vector<std::string> replaysWritten(size_t from = 0) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("assets/replays", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            for (size_t i = from; i < replayMoments->size(); ++i) {
                const std::string tail = "-time" + std::to_string((*replayMoments)[i]) + ".veskReplay";
                if (name.size() > tail.size() &&
                    name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
                    names.push_back(name);
                    break;
                }
            }
        }
        return names;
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
