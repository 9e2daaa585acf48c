/*
 * Runs the start-up logo as a chain of callbacks. create borrows the game's settings, puts the
 * sprite and text on the stage and starts one timer per piece; each timer reaches timerCallback,
 * which draws the next piece, and the last one starts the fade. The end of the fade reaches
 * onComplete, which gives the settings back and asks for the next state. Timers and tweens hold
 * the state weakly, so leaving early is possible at any step.
 */
#include "nexus/system/NxSplash.h"

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/NxAssets.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/Assets.h"
#include "platform/display/Graphics.h"
#include "platform/display/Stage.h"

const rt::ClassInfo* NxSplash::nextState = nullptr;
Bool NxSplash::muted = false;

void NxSplash::construct(Int maxSize) {
    _curPart = 0;
    NxState::construct(maxSize);
}

void NxSplash::destroy() {
    // Must come first: restore needs the sprite and the text to take them off the stage.
    restore();
    _sprite = nullptr;
    _gfx = nullptr;
    _text = nullptr;
    _times = nullptr;
    _colors = nullptr;
    _functions = nullptr;
    NxState::destroy();
}

void NxSplash::create() {
    // Each setting is saved before it is changed, and _borrowed is set only once all are saved, so
    // restore has real values to give back.
    _cachedBgColor = NxG::cameras->get_bgColor();
    NxG::cameras->set_bgColor(NxColor(0xFF000000u));
    _cachedTimestep = NxG::fixedTimestep;
    NxG::fixedTimestep = false;
    _cachedAutoPause = NxG::autoPause;
    NxG::autoPause = false;
    if (NxG::keys) NxG::keys->enabled = false;
    _borrowed = true;

    // Times, colours and drawing functions match by index. The times must rise, because the
    // callback is not told which piece is due and takes the next one.
    _times = rt::newArray<Float>({0.041, 0.184, 0.334, 0.495, 0.636});
    _colors = rt::newArray<NxColor>(
        {NxColor(0x00B922), NxColor(0xFFC132), NxColor(0xF5274E), NxColor(0x3641FF), NxColor(0x04CDFB)});
    _functions = rt::newArray<std::function<void()>>({[this] { drawGreen(); }, [this] { drawYellow(); },
                                                      [this] { drawRed(); }, [this] { drawBlue(); },
                                                      [this] { drawLightBlue(); }});
    // The timers live in the timer manager, which outlives this state only until the switch.
    for (Float time : *_times)
        make<NxTimer>()->start(
            time,
            [weak = weak_from_this()](NxTimer* timer) {
                // A timer that fires after the state is gone finds nothing to lock and does
                // nothing.
                if (auto self = std::static_pointer_cast<NxSplash>(weak.lock())) self->timerCallback(timer);
            },
            1);

    display::Stage* stage = NxG::get_stage();
    const Int width = stage ? stage->stageWidth : 0, height = stage ? stage->stageHeight : 0;
    _sprite = make<display::Sprite>();
    _gfx = _sprite->graphics.get();
    if (stage) stage->addChild(_sprite);
    _text = make<display::TextField>();
    _text->selectable = false;
    _text->embedFonts = true;
    _text->set_defaultTextFormat(make<display::TextFormat>(NxAssets::FONT_DEFAULT, 16.0, 0xFFFFFF,
                                                           std::nullopt, std::nullopt, std::nullopt,
                                                           display::TextFormatAlign::CENTER));
    _text->set_text(NAME);
    if (stage) stage->addChild(_text);
    onResize(width, height);

    if (!muted && NxG::sound) {
        if (auto sound =
                NxG::sound->load(display::Assets::getSound(std::string("nexus/sounds/nexus") + ".ogg")))
            sound->play();
    }
}

void NxSplash::timerCallback(NxTimer*) {
    // Covers a timer that fires after destroy has dropped the arrays, or after the last piece.
    if (!_functions || _curPart < 0 || _curPart >= static_cast<Int>(_functions->size())) return;
    (*_functions)[_curPart]();
    auto format = _text->get_defaultTextFormat();
    format->color = (*_colors)[_curPart].value & 0xFFFFFF;
    _text->set_defaultTextFormat(format);
    // A default format applies to text set after it, so the same name is set again to take the new
    // colour.
    _text->set_text(NAME);
    _curPart += 1;
    // 5 is the number of pieces and has to change together with the arrays made in create.
    if (_curPart == 5) {
        auto options = [](std::function<void(NxTween*)> done) {
            rt::Dynamic record = rt::Dynamic::record();
            record.set("ease", NxEase::value(NxEase::quadOut));
            if (done)
                record.set("onComplete", rt::Dynamic::function([done](const rt::Args& args) {
                               done(args.empty() ? nullptr : args.at(0).as<NxTween>().get());
                               return rt::Dynamic();
                           }));
            return record;
        };
        auto alphaZero = [] {
            rt::Dynamic values = rt::Dynamic::record();
            values.set("alpha", 0);
            return values;
        };
        // Of the two tweens only this one carries the callback, so the ending runs once.
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(_sprite)), alphaZero(), 3,
                       options([weak = weak_from_this()](NxTween* tween) {
                           if (auto self = std::static_pointer_cast<NxSplash>(weak.lock()))
                               self->onComplete(tween);
                       }));
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(_text)), alphaZero(), 3, options(nullptr));
    }
}

void NxSplash::onComplete(NxTween*) {
    // The settings go back before the switch is asked for; the later restore in destroy then finds
    // the flag cleared and returns.
    restore();
    if (nextState) NxG::switchState(NxGame::createState(*nextState));
    if (NxG::game) NxG::game->_gameJustStarted = true;
}

void NxSplash::restore() {
    if (!_borrowed) return;
    _borrowed = false;
    if (NxG::cameras) NxG::cameras->set_bgColor(_cachedBgColor);
    NxG::fixedTimestep = _cachedTimestep;
    NxG::autoPause = _cachedAutoPause;
    if (NxG::keys) NxG::keys->enabled = true;
    for (const Ref<display::DisplayObject>& shown :
         {Ref<display::DisplayObject>(_sprite), Ref<display::DisplayObject>(_text)})
        if (shown)
            if (auto parent = shown->get_parent()) parent->removeChild(shown);
}

void NxSplash::onResize(Int width, Int height) {
    if (!_sprite || !_text) return;
    const Float scaleX = NxG::game ? NxG::game->scaleX : 1, scaleY = NxG::game ? NxG::game->scaleY : 1;
    // The pieces are drawn around (0, 0), so this places the middle of the logo. On an 800 by 600
    // stage at scale 1 it is (400, 280), and the text starts at y 360.
    _sprite->set_x(width * 0.5);
    _sprite->set_y(height * 0.5 - 20 * scaleY);
    // The field is scaled below, so its width is divided first: 800 at scale 2 becomes 400 and
    // shows 800 wide, which keeps the name centred on the stage.
    _text->set_width(width / scaleX);
    _text->set_x(0);
    _text->set_y(_sprite->y + 80 * scaleY);
    _text->set_scaleX(scaleX);
    _text->set_scaleY(scaleY);
    _sprite->set_scaleX(scaleX);
    _sprite->set_scaleY(scaleY);
}

void NxSplash::drawPiece(uint32_t colour, std::initializer_list<std::pair<Float, Float>> points) {
    // An empty list has to stop here, as the first point is read without a further check.
    if (!_gfx || points.size() == 0) return;
    _gfx->beginFill(colour, 1);
    auto it = points.begin();
    _gfx->moveTo(it->first, it->second);
    for (++it; it != points.end(); ++it)
        _gfx->lineTo(it->first, it->second);
    _gfx->endFill();
}

void NxSplash::drawGreen() {
    // A diamond whose corners are cut one unit flat. Each of the other four pieces shares one of
    // its slanted sides, such as (0, -37) to (-37, 0) with the yellow one, so a corner moved here
    // must be moved there too.
    drawPiece(0x00B922,
              {{0, -37}, {1, -37}, {37, 0}, {37, 1}, {1, 37}, {0, 37}, {-37, 1}, {-37, 0}, {0, -37}});
}
void NxSplash::drawYellow() {
    drawPiece(0xFFC132, {{-50, -50}, {-25, -50}, {0, -37}, {-37, 0}, {-50, -25}, {-50, -50}});
}
void NxSplash::drawRed() {
    drawPiece(0xF5274E, {{50, -50}, {25, -50}, {1, -37}, {37, 0}, {50, -25}, {50, -50}});
}
void NxSplash::drawBlue() {
    drawPiece(0x3641FF, {{-50, 50}, {-25, 50}, {0, 37}, {-37, 1}, {-50, 25}, {-50, 50}});
}
void NxSplash::drawLightBlue() {
    drawPiece(0x04CDFB, {{50, 50}, {25, 50}, {1, 37}, {37, 1}, {50, 25}, {50, 50}});
}

RT_REFLECT(NxSplash, "nexus.system.NxSplash", NxState) {
    r.field("_curPart", &NxSplash::_curPart);
    r.factory();
}
