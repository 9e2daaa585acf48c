// Intros, the countdown and the song start.
//
// Sections: intros, countdown, song start (with the step chart's music file).

#include "source/PlayState.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxMath.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/DialogueBox.h"
#include "source/DiscordClient.h"
#include "source/GlobalVideo.h"
#include "source/HelperFunctions.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/SongAudioPreload.h"
#include "source/StepChartMusic.h"
#include "source/TweenRecords.h"
#include "source/VeskEngineData.h"
#include "source/smTools/SMFile.h"
#include "source/smTools/SMHeader.h"

namespace {

Ref<PlayState> startLock(const std::weak_ptr<rt::Object>& weak) {
    return std::static_pointer_cast<PlayState>(weak.lock());
}

} // namespace

// ---- intros ----

namespace {

// The intro's song name: lower case, blanks as "-".
std::string introKey(const rt::Dynamic& song) {
    std::string key = song.get("song").toString();
    for (char& c : key) {
        if (c == ' ') c = '-';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// A full-screen cover, twice the game's size, fixed to the screen.
Ref<NxSprite> introCover(NxColor colour) {
    auto cover = make<NxSprite>(-100, -100);
    cover->makeGraphic(NxG::width * 2, NxG::height * 2, colour);
    cover->scrollFactor->set(0, 0);
    return cover;
}

// Lowers the cover's alpha by 0.15 every 0.3 s; once it is no longer above 0, runs done and
// takes the cover out of the state. The timer holds the cover, which may already be out.
void fadeCover(const std::weak_ptr<rt::Object>& weakSelf, const Ref<NxSprite>& cover,
               std::function<void(const Ref<PlayState>&)> done) {
    make<NxTimer>()->start(0.3, [weakSelf, cover, done = std::move(done)](NxTimer* timer) {
        const Ref<PlayState> self = startLock(weakSelf);
        if (!self) return;
        cover->set_alpha(cover->alpha - 0.15);
        if (cover->alpha > 0) {
            timer->reset(0.3);
            return;
        }
        done(self);
        self->remove(cover);
    });
}

} // namespace

void PlayState::schoolIntro(Ref<DialogueBox> dialogueBox) {
    const Ref<NxSprite> black = introCover(NxColor(0xFF000000u));
    add(black);
    const Ref<NxSprite> red = introCover(NxColor(0xFFFF1B31u));
    auto senpaiEvil = make<NxSprite>();
    senpaiEvil->set_frames(Paths::sparrowFrames("weeb/rivalCrazy"));
    senpaiEvil->animation->addByPrefix("idle", "Rival Pre Explosion", 24, false);
    senpaiEvil->setGraphicSize(rt::floatToInt(senpaiEvil->width * 6));
    senpaiEvil->scrollFactor->set(0, 0);
    senpaiEvil->updateHitbox();
    senpaiEvil->screenCenter();

    const std::string key = introKey(SONG);
    if (key == "roses" || key == "thorns") {
        remove(black);
        if (key == "thorns") add(red);
    }

    std::weak_ptr<rt::Object> weakSelf = weak_from_this();
    fadeCover(weakSelf, black, [weakSelf, key, dialogueBox, red, senpaiEvil](const Ref<PlayState>& self) {
        if (!dialogueBox) {
            self->startCountdown();
            return;
        }
        self->inCutscene = true;
        if (key != "thorns") {
            self->add(dialogueBox);
            return;
        }
        self->add(senpaiEvil);
        senpaiEvil->set_alpha(0);
        // The timers and the sound hold the sprites and the box until the box is shown.
        make<NxTimer>()->start(0.3, [weakSelf, senpaiEvil, red, dialogueBox](NxTimer* swagTimer) {
            const Ref<PlayState> self = startLock(weakSelf);
            if (!self) return;
            senpaiEvil->set_alpha(senpaiEvil->alpha + 0.15);
            if (senpaiEvil->alpha < 1) {
                swagTimer->reset();
                return;
            }
            senpaiEvil->animation->play("idle");
            auto revealBox = [weakSelf, senpaiEvil, red, dialogueBox] {
                const Ref<PlayState> self = startLock(weakSelf);
                if (!self) return;
                self->remove(senpaiEvil);
                self->remove(red);
                auto addBox = [weakSelf, dialogueBox] {
                    if (const Ref<PlayState> self = startLock(weakSelf)) self->add(dialogueBox);
                };
                if (NxG::camera)
                    NxG::camera->fade(NxColor(0xFFFFFFFFu), 0.01, true, addBox, true);
                else
                    addBox();
            };
            // A sound that cannot play would never complete: the box is shown at once then.
            const Ref<NxSound> dies =
                NxG::sound ? NxG::sound->play(Paths::sound("Rival_Dies"), 1, false, nullptr, true, revealBox)
                           : nullptr;
            if (!dies || !dies->get_playing()) revealBox();
            make<NxTimer>()->start(3.2, [](NxTimer*) {
                if (NxG::camera) NxG::camera->fade(NxColor(0xFFFFFFFFu), 1.6, false);
            });
        });
    });
}

void PlayState::veggieIntro(Ref<DialogueBox>) {
    const Ref<NxSprite> black = introCover(NxColor(0xFF000000u));
    add(black);
    fadeCover(weak_from_this(), black, [](const Ref<PlayState>& self) { self->startCountdown(); });
}

// ---- countdown ----

void PlayState::startCountdown() {
    inCutscene = false;

    std::weak_ptr<rt::Object> weak = weak_from_this();
    const std::string cardTitle = (curSong == "Chug" || curSong == "Infinite") ? "Secret" : curSong;
    // A song the cards do not know (one an author added) shows none: the first card would
    // name another song.
    if (start && start->animation->getByName(cardTitle)) {
        start->set_visible(true);
        start->animation->play(cardTitle);
        rt::Dynamic in = rt::Dynamic::record();
        in.set("x", 0);
        in.set("alpha", 1);
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(start)), in, 0.5,
                       TweenRecords::options(&NxEase::quartInOut, nullptr, 0.2));
        make<NxTimer>()->start(3, [weak](NxTimer*) {
            auto self = startLock(weak);
            if (!self || !self->start) return;
            rt::Dynamic out = rt::Dynamic::record();
            out.set("x", self->start->x + 100);
            out.set("alpha", 0);
            std::weak_ptr<NxSprite> card = self->start;
            NxTween::tween(rt::Dynamic(Ref<rt::Object>(self->start)), out, 0.5,
                           TweenRecords::options(&NxEase::quartInOut, [weak, card] {
                               auto self = startLock(weak);
                               auto sprite = card.lock();
                               if (self && sprite) self->remove(sprite, true);
                           }));
        });
    }

    appearStaticArrows();
    if (startTime != 0) placeNotesFromStartTime();

    if (executeModchart) {
        luaModchart = ModchartState::createModchartState();
        if (luaModchart)
            luaModchart->executeState("start", {rt::Dynamic(Paths::songFolder(SONG.get("song").toString()))});
    }

    talking = false;
    startedCountdown = true;
    Conductor::songPosition = -5 * Conductor::crochet;

    countdownCounter = 0;
    startTimer = make<NxTimer>();
    startTimer->start(
        Conductor::crochet / 1000,
        [weak](NxTimer*) {
            if (auto self = startLock(weak)) self->countdownTick(self->countdownCounter++);
        },
        5);
}

void PlayState::countdownTick(Int swagCounter) {
    if (dad) dad->dance();
    if (gf) gf->dance();
    if (boyfriend) boyfriend->playAnim("idle");

    static const char* const sounds[] = {"intro3", "intro2", "intro1", "introGo"};
    static const char* const images[] = {nullptr, "ready", "set", "go"};
    if (swagCounter < 0 || swagCounter > 3) return;
    if (NxG::sound) NxG::sound->play(Paths::sound(sounds[swagCounter]), 0.6);
    if (!images[swagCounter]) return;

    auto sprite = make<NxSprite>();
    sprite->loadGraphic(rt::Dynamic(Paths::imagePath(images[swagCounter])));
    sprite->scrollFactor->set(0, 0);
    sprite->updateHitbox();
    sprite->screenCenter();
    add(sprite);
    sprite->y += 100;
    rt::Dynamic values = rt::Dynamic::record();
    values.set("y", sprite->y);
    values.set("alpha", 0);
    std::weak_ptr<NxSprite> weakSprite = sprite;
    // Taken out of the state as well, so that a long play does not keep dead sprites.
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), values, Conductor::crochet / 1000,
                   TweenRecords::options(&NxEase::cubeInOut, [weakSprite, weak = weak_from_this()] {
                       auto shown = weakSprite.lock();
                       if (!shown) return;
                       if (auto self = startLock(weak)) self->remove(shown, true);
                       shown->destroy();
                   }));
}

// ---- song start ----

void PlayState::startSong() {
    startingSong = false;
    songStarted = true;
    previousFrameTime = NxG::game ? NxG::game->ticks : 0;
    lastReportedPlayheadPosition = 0;

    // The tracks decoded during the countdown; one still decoding is waited for here.
    if (audioPreload) audioPreload->finish();
    if (const std::string voices = vocalsId(); vocals && !voices.empty()) {
        vocals->loadEmbedded(voices);
        // Told once they are there; missing ones are told by the lookup that found none.
        if (vocals->_sound) TRACE("loaded vocals");
    }

    Bool played = true;
    if (!paused) {
        if (isStoryMode || !isSM) {
            // A song without a folder plays no track.
            const std::string track = Paths::instPath(SONG.get("song").toString());
            if (NxG::sound && !track.empty()) NxG::sound->playMusic(track, 1, false);
        } else {
            played = playStepChartMusic();
        }
    }

    Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    if (!played) {
        // A refused or undecodable track ends the song as a finished one would.
        endSong();
        return;
    }
    if (music) {
        // The notes due up to the music's end are judged before the song ends: a slow last
        // frame would leave them unplayed (and out of the replay).
        music->onComplete = [weak = weak_from_this()] {
            auto self = startLock(weak);
            if (!self) return;
            const Float end = std::max(Conductor::songPosition, self->songLength);
            if (self->songStarted && !self->paused) self->judgeChartUntil(end);
            if (self->canPause) self->endSong(); // unless a hook of the walk ended it
        };
    }
    if (vocals) vocals->play();
    songLength = music ? music->get_length() : 0;
    // A missing or empty instrumental never completes.
    endsAfterLastNote = !paused && (!music || !music->get_playing() || !(songLength > 0));

    if (VeskEngineData::setting("songPosition").toBool()) {
        if (songPosBG) remove(songPosBG);
        if (songPosBar) remove(songPosBar);
        if (songName) remove(songName);
        const auto hud = rt::newArray<Ref<NxCamera>>({camHUD});
        songPosBG = make<NxSprite>(0, 10, rt::Dynamic(Paths::imagePath("healthBar")));
        if (PlayStateChangeables::useDownscroll) songPosBG->y = NxG::height * 0.9 + 45;
        songPosBG->screenCenter(NxAxes::X);
        songPosBG->scrollFactor->set(0, 0);
        add(songPosBG);
        // A track shorter than a second would give an empty range; the bar keeps a minimal one.
        const Float max = songLength - 1000 > 0 ? songLength - 1000 : 1;
        songPosBar = make<NxBar>(songPosBG->x + 4, songPosBG->y + 4, NxBarFillDirection::LEFT_TO_RIGHT,
                                 rt::floatToInt(songPosBG->width - 8), rt::floatToInt(songPosBG->height - 8),
                                 shared_from_this(), "songPositionBar", 0, max);
        songPosBar->set_numDivisions(1000);
        songPosBar->scrollFactor->set(0, 0);
        songPosBar->createFilledBar(NxColor(0xFF808080u), NxColor(0xFF00FF00u));
        add(songPosBar);
        const std::string title = SONG.get("song").toString();
        songName = make<NxText>(songPosBG->x + songPosBG->width / 2 - 5 * Float(title.size()), songPosBG->y,
                                0, title, 16);
        if (PlayStateChangeables::useDownscroll) songName->y -= 3;
        songName->setFormat(Paths::fontPath("vcr.ttf"), 16, NxColor(0xFFFFFFFFu), std::string("right"),
                            NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
        songName->scrollFactor->set(0, 0);
        add(songName);
        songPosBG->set_cameras(hud);
        songPosBar->set_cameras(hud);
        songName->set_cameras(hud);
    }

    allowedToHeadbang = curSong == "Bobbin" || curSong == "Metro Nice" || curSong == "Blasted" ||
                        curSong == "Cocoa" || curSong == "Eggnog";
    // A background video started during the countdown waited for the music.
    if (useVideo)
        if (const Ref<rt::Object> current = GlobalVideo::get()) rt::Reflect::callMethod(current, "resume");

    DiscordClient::changePresence(presenceDetails(), presenceScoreBelow(), iconRPC);

    if (music) music->set_time(startTime);
    if (vocals) vocals->set_time(startTime);
    Conductor::songPosition = startTime;
    chartJudgedTo = startTime; // the countdown's steps have judged what came before
    startTime = 0;
}

Bool PlayState::playStepChartMusic() {
    Ref<display::Sound> sound = StepChartMusic::read();
    if (!sound) return false;
    try {
        if (NxG::sound) NxG::sound->playMusic(sound);
    } catch (const rt::Error& error) {
        TRACE("The step chart's music cannot be played: " + std::string(error.what()).substr(0, 120));
        return false;
    }
    return true;
}
