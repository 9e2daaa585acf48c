/*
 * Builds a screen of two buttons and turns key presses into a choice between two states. create
 * lays out the sprites, then calls changeThing once, which turns replaySelect from false to true,
 * so replay is the choice at the start. After that update calls changeThing for left or right and
 * reads replaySelect on accept.
 */
#include "source/AltPauseState.h"

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/VeskEngineData.h"

namespace {

// The screen's sprites are smoothed only when the setting asks for it; otherwise they keep
// the engine's default.
void altPauseSmooth(NxSprite& sprite) {
    if (VeskEngineData::setting("antialiasing").toBool()) sprite.set_antialiasing(true);
}

// Does nothing while the button has no current animation.
void altPauseShowFrame(NxSprite& button, Int frame) {
    if (button.animation->_curAnim) button.animation->_curAnim->set_curFrame(frame);
}

} // namespace

void AltPauseState::create() {
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();

    auto bg = make<NxSprite>(0, 0, rt::Dynamic(Paths::imagePath("pauseAlt/pauseBG")));
    altPauseSmooth(*bg);
    // Added first, so the later sprites are drawn over it.
    add(bg);

    auto bf = make<NxSprite>(0, 30);
    bf->set_frames(Paths::sparrowFrames("pauseAlt/bfLol"));
    bf->animation->addByPrefix("lol", "funnyThing", 13, true);
    bf->animation->play(std::string("lol"));
    altPauseSmooth(*bf);
    add(bf);
    bf->screenCenter(NxAxes::X);

    auto button = [this](Float x, Float y, const char* blue, const char* yellow) {
        auto sprite = make<NxSprite>(x, y);
        sprite->set_frames(Paths::sparrowFrames("pauseAlt/pauseUI"));
        // Both looks share one animation at rate 0: the blue frame comes first and the yellow is
        // appended after it, so the choice is shown by setting the frame number.
        sprite->animation->addByPrefix("selected", blue, 0, false);
        sprite->animation->appendByPrefix("selected", yellow);
        sprite->animation->play(std::string("selected"));
        altPauseSmooth(*sprite);
        add(sprite);
        return sprite;
    };
    replayButton = button(NxG::width * 0.28, NxG::height * 0.7, "bluereplay", "yellowreplay");
    cancelButton = button(NxG::width * 0.58, replayButton->y, "bluecancel", "cancelyellow");

    changeThing();
    MusicBeatState::create();
}

void AltPauseState::update(Float elapsed) {
    Ref<Controls> controls = get_controls();
    if (controls) {
        // Both together toggle once.
        if (controls->get_LEFT_P() || controls->get_RIGHT_P()) changeThing();
        // Read after the switch, so a direction and accept in the same frame act on the new
        // choice.
        if (controls->get_ACCEPT()) {
            if (replaySelect)
                NxG::switchState(make<PlayState>());
            else
                NxG::switchState(make<MainMenuState>());
        }
    }
    MusicBeatState::update(elapsed);
}

void AltPauseState::changeThing() {
    replaySelect = !replaySelect;
    // The choice has flipped even when the buttons are not built yet; only the display is skipped.
    if (!cancelButton || !replayButton) return;
    altPauseShowFrame(*cancelButton, replaySelect ? 0 : 1);
    altPauseShowFrame(*replayButton, replaySelect ? 1 : 0);
}

RT_REFLECT(AltPauseState, "AltPauseState", MusicBeatState) {
    r.field("replayButton", &AltPauseState::replayButton);
    r.field("cancelButton", &AltPauseState::cancelButton);
    r.field("replaySelect", &AltPauseState::replaySelect);
    r.method("changeThing", &AltPauseState::changeThing);
    r.factory();
}
