/*
 * Builds the volume overlay once, parked above the top edge, and then moves it through three
 * phases: shown, waiting, rising. show() restarts the cycle from any phase by resetting the timer
 * and position and relighting the bars from the sound front end. update() spends the timer first,
 * then moves the tray up until its whole height is out of view, where it clears active and saves
 * the sound settings.
 */
#include "nexus/system/ui/NxSoundTray.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/system/NxAssets.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Lib.h"
#include "platform/display/Sound.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/TextFormat.h"
#include "runtime/Numbers.h"

void NxSoundTray::construct() {
    _defaultScale = 2;
    _width = 80;
    display::Sprite::construct();
    set_visible(false);
    set_scaleX(_defaultScale);
    set_scaleY(_defaultScale);

    auto panel = make<display::Bitmap>(make<display::BitmapData>(_width, 30, true, 0x7F000000u));
    screenCenter();
    addChild(panel);

    auto text = make<display::TextField>();
    text->set_width(_width);
    text->set_height(30);
    text->set_multiline(true);
    text->set_wordWrap(true);
    text->selectable = false;
    text->set_defaultTextFormat(make<display::TextFormat>(NxAssets::FONT_DEFAULT, 10.0, 0xFFFFFF,
                                                          std::nullopt, std::nullopt, std::nullopt,
                                                          display::TextFormatAlign::CENTER));
    addChild(text);
    text->set_text("VOLUME");
    text->set_y(16);

    // Heights grow from 1 to 10 while the tops rise from 14 to 5, so the bars share a bottom edge
    // at y 15.
    for (Int i = 0; i < 10; ++i) {
        auto bar = make<display::Bitmap>(make<display::BitmapData>(4, i + 1, false, 0xFFFFFFFFu));
        bar->set_x(10 + 6 * i);
        bar->set_y(14 - i);
        addChild(bar);
        _bars.push_back(bar);
    }

    // Parks the tray exactly one height above the top, the same place where update() ends the
    // rise.
    set_y(-get_height());
    set_visible(false);
}

void NxSoundTray::show(Bool silent) {
    if (!silent) {
        const std::string beep = std::string("nexus/sounds/beep") + ".ogg";
        if (Ref<display::Sound> sound =
                display::Assets::exists(beep) ? display::Assets::getSound(beep, true) : nullptr)
            if (NxG::sound)
                if (Ref<NxSound> played = NxG::sound->load(sound)) played->play();
    }
    // Calling again during the wait or the rise starts a full second anew.
    _timer = 1;
    set_y(0);
    set_visible(true);
    active = true;
    const SoundFrontEnd* front = NxG::sound.get();
    // Halves round up: 0.55 lights six bars.
    const Int lit = !front || front->muted ? 0 : rt::floatToInt(std::floor(front->volume * 10 + 0.5));
    for (size_t i = 0; i < _bars.size(); ++i)
        _bars[i]->set_alpha(static_cast<Int>(i) < lit ? 1 : 0.5);
}

void NxSoundTray::update(Float elapsedMs) {
    // The frame that uses up the timer still returns here, so the rise starts with the next call.
    if (_timer > 0) {
        _timer -= elapsedMs / 1000;
        return;
    }
    const Float height = get_height();
    // Rises by two game heights a second: at height 480 a 16 ms frame moves it 15.36 pixels.
    if (y > -height) set_y(y - elapsedMs / 1000 * NxG::height * 2);
    if (y > -height) return;
    set_visible(false);
    active = false;
    if (Ref<SoundFrontEnd> front = NxG::sound) front->saveSoundPrefs();
}

void NxSoundTray::screenCenter() {
    set_scaleX(_defaultScale);
    set_scaleY(_defaultScale);
    display::Stage* stage = get_stage();
    // Before the tray is on the display list it has no stage of its own, so the current one stands
    // in.
    if (!stage) stage = display::Lib::current()->get_stage();
    const Float stageWidth = stage ? stage->stageWidth : 0;
    const Float gameX = NxG::game ? NxG::game->x : 0;
    // Uses the nominal width, 80 * 2 = 160, so it works before any child is added. With an 800
    // wide stage and the game at x 100 the result is 320 - 100 = 220.
    set_x(0.5 * (stageWidth - _width * _defaultScale) - gameX);
}
