// The game-over screen.
//
// Sections: helpers, construction, the sad sprite, update, the retry, reflection.

#include "source/GameOverSubstate.h"

#include <utility>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxTimer.h"
#include "runtime/Reflect.h"
#include "source/Conductor.h"
#include "source/FreeplayState.h"
#include "source/LoadingState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/StoryMenuState.h"

// ---- helpers ----

namespace {

// No handle is returned, so a started timer cannot be cancelled by its caller; a callback has to
// check for itself, when it fires, that what it works on still exists.
void startTimer(Float seconds, std::function<void()> done) {
    make<NxTimer>()->start(seconds, [done = std::move(done)](NxTimer*) { done(); });
}

// Fades from the current alpha to 0 in 0.4 seconds. The sprite stays invisible afterwards, so a
// caller that wants it seen again sets alpha back to 1.
void fadeOut(const Ref<NxSprite>& sprite) {
    rt::Dynamic values = rt::Dynamic::record();
    values.set("alpha", Float(0));
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(&NxEase::quartInOut));
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), values, 0.4, options);
}

void playSad(const Ref<NxSprite>& sprite) {
    if (sprite && sprite->animation) sprite->animation->play(std::string("sad"));
}

} // namespace

// Each test draws a new number, so the chances multiply along the chain: Cheer2 is 0.4 * 0.5 =
// 0.2, Cheer3 is 0.4 * 0.5 * 0.7 = 0.14, and Cheer1 takes the remaining 0.06. One call uses up one
// to three draws.
std::string GameOverSubstate::drawCheer() {
    if (NxG::random->float_(0, 100) < 60) return "Cheer4";
    if (NxG::random->float_(0, 100) < 50) return "Cheer2";
    if (NxG::random->float_(0, 100) < 70) return "Cheer3";
    return "Cheer1";
}

// ---- construction ----

void GameOverSubstate::construct(Float x, Float y) {
    isEnding = false;
    // The song's player character picks both the death sprite and the suffix of the sound and
    // music names; a character not listed here falls back to "bf" with no suffix.
    const std::string player1 = PlayState::SONG.get("player1").toString();
    if (player1 == "bf-pixel") {
        daBf = "bf-pixel-dead";
        stageSuffix = "-pixel";
    } else if (player1 == "rilo") {
        daBf = "rilo";
        stageSuffix = "-rilo";
    } else {
        daBf = "bf";
        stageSuffix = "";
    }

    MusicBeatSubstate::construct();
    Conductor::songPosition = 0;

    bf = make<Boyfriend>(x, y, daBf);
    add(bf);

    // The cheer belongs to plain "bf" alone. Its callback captures nothing of this screen, so it
    // needs no check that the screen still exists.
    if (daBf == "bf")
        startTimer(2, [] {
            if (NxG::sound) NxG::sound->play(Paths::sound(drawCheer()), 1);
        });
    if (daBf == "rilo") buildSadSprite(x, y);

    // The midpoint is borrowed: its coordinates are read before put() gives it back.
    NxPoint* mid = bf->getGraphicMidpoint();
    camFollow = make<NxObject>(mid->x, mid->y, 1, 1);
    mid->put();
    add(camFollow);

    if (NxG::sound) NxG::sound->play(Paths::sound("tvr_loss_sfx" + stageSuffix), 1);
    Conductor::changeBPM(100);

    // Scroll goes to 0 so that the screen position passed in matches the place where bf is drawn.
    // The target is replaced as well, since the camera would otherwise keep following an object of
    // the song; buildSadSprite has to run before this, or reeloo would still be null.
    if (NxG::camera) {
        NxG::camera->scroll->set(0, 0);
        NxG::camera->target = daBf == "rilo" ? reeloo : nullptr;
    }

    bf->playAnim("firstDeath");
}

// ---- the sad sprite ----

void GameOverSubstate::buildSadSprite(Float x, Float y) {
    // The first graphic key names no image: it loads nothing, and the atlas replaces it.
    reeloo = make<NxSprite>(x, y, rt::Dynamic(daBf));
    reeloo->set_frames(Paths::sparrowFrames("expo/reelooTex"));
    reeloo->animation->addByPrefix("sad", "reeloo", 1, false);
    reeloo->set_antialiasing(true);
    playSad(reeloo);
    add(reeloo);
    fadeOut(reeloo);

    // The timers go with the screen at the next switch; the sprite is held weakly meanwhile.
    std::weak_ptr<NxSprite> weak = reeloo;
    // The first fade ends at 0.4 seconds, before this timer fires at 0.5, so it cannot pull the
    // restored alpha down again. The second fade ends at 0.9 and the inner timer fires at 0.5 +
    // 0.85 = 1.35; no fade follows that one, so the sprite stays visible.
    startTimer(0.5, [weak] {
        const Ref<NxSprite> sprite = weak.lock();
        if (!sprite) return;
        playSad(sprite);
        sprite->set_alpha(1);
        fadeOut(sprite);
        startTimer(0.85, [weak] {
            const Ref<NxSprite> again = weak.lock();
            if (!again) return;
            playSad(again);
            again->set_alpha(1);
            playSad(again);
        });
    });
}

// ---- update ----

void GameOverSubstate::update(Float elapsed) {
    MusicBeatSubstate::update(elapsed);

    const Ref<Controls> controls = get_controls();
    if (controls && controls->get_ACCEPT()) endBullshit();

    if (controls && controls->get_BACK()) {
        // Accept is read before back, so one frame can start the retry and leave as well; this
        // flag then makes retry() do nothing.
        wentBack = true;
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        if (PlayState::isStoryMode)
            NxG::switchState(make<StoryMenuState>());
        else
            NxG::switchState(make<FreeplayState>());
        PlayState::loadRep = false;
    }

    if (!bf) return;
    const Ref<NxAnimation> anim = bf->animation ? bf->animation->_curAnim : nullptr;
    // Tied to the animation's name: once endBullshit has switched to "deathConfirm", the branches
    // below no longer move the camera or start the looping music over the retry sound.
    const bool dying = anim && bf->currentAnimName() == "firstDeath";
    if (dying && anim->curFrame == 12 && NxG::camera)
        NxG::camera->follow(camFollow, NxCameraFollowStyle::LOCKON, 0.01);
    if (dying && bf->currentAnimFinished() && NxG::sound)
        NxG::sound->playMusic(Paths::musicPath("gameOver" + stageSuffix), 1, true);

    // While no music plays, the position keeps its last value, which is the 0 set in construct
    // until the game-over music starts.
    if (NxG::sound && NxG::sound->music && NxG::sound->music->get_playing())
        Conductor::songPosition = NxG::sound->music->get_time();
}

// ---- the retry ----

void GameOverSubstate::endBullshit() {
    if (isEnding) return;
    isEnding = true;
    if (bf) bf->playAnim("deathConfirm", true);
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    if (NxG::sound) NxG::sound->play(Paths::musicPath("gameOverEnd" + stageSuffix), 1);
    // Held weakly so that the timer and the fade do not keep a closed screen alive. The retry
    // comes 0.7 + 2 = 2.7 seconds after the confirmation.
    std::weak_ptr<rt::Object> weak = weak_from_this();
    startTimer(0.7, [weak] {
        if (!NxG::camera) return;
        NxG::camera->fade(NxColor(0xFF000000u), 2, false, [weak] {
            auto self = std::static_pointer_cast<GameOverSubstate>(weak.lock());
            if (self) self->retry();
        });
    });
}

void GameOverSubstate::retry() {
    if (wentBack) return;
    LoadingState::loadAndSwitchState(make<PlayState>());
}

// ---- reflection ----

RT_REFLECT(GameOverSubstate, "GameOverSubstate", MusicBeatSubstate) {
    // The reflected names are strings of their own, so renaming a member in C++ leaves the name
    // seen by lookups unchanged.
    r.field("bf", &GameOverSubstate::bf);
    r.field("camFollow", &GameOverSubstate::camFollow);
    r.field("daBf", &GameOverSubstate::daBf);
    r.field("reeloo", &GameOverSubstate::reeloo);
    r.field("stageSuffix", &GameOverSubstate::stageSuffix);
    r.field("isEnding", &GameOverSubstate::isEnding);
    r.method("endBullshit", &GameOverSubstate::endBullshit);
}
