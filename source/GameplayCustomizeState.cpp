// Sections: construction, scene, static arrows, frame, beats, reflection.
#include "source/GameplayCustomizeState.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxSave.h"
#include "runtime/Array.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/Note.h"
#include "source/OptionsMenu.h"
#include "source/Paths.h"
#include "source/VeskEngineData.h"

namespace {

// A number from the store; what is not a finite number reads as 0, so a broken save cannot
// throw the scene off the screen.
Float hudNumber(const char* key) {
    const Float value = VeskEngineData::setting(key).toFloat();
    return std::isfinite(value) ? value : 0;
}

// Changes the store in memory only, and drops the value when there is no save or its data is
// neither a record nor a map. Writing to disk is left to keepHit.
void storeHit(const char* key, rt::Dynamic value) {
    if (!NxG::save) return;
    const rt::Dynamic& data = NxG::save->data;
    if (data.isRecord() || data.isMap()) data.set(key, std::move(value));
}

// A move by the player is written at once, not when the screen is left: a close ends the game
// without its closing write.
void keepHit(Float x, Float y, Bool changed) {
    storeHit("changedHitX", x);
    storeHit("changedHitY", y);
    storeHit("changedHit", changed);
    // One flush after all three values, so the position and its flag are written together. Without
    // a save object nothing is written and nothing is traced.
    if (NxG::save && !NxG::save->flush()) TRACE("The rating's position could not be written");
}

// Only builds the layer. The caller sets its scroll factor and adds it, because the order of
// adding decides what covers what.
Ref<NxSprite> stageLayer(Float x, Float y, const char* key) {
    auto sprite = make<NxSprite>(x, y);
    sprite->loadGraphic(rt::Dynamic(Paths::imagePath(key, std::string("shared"))));
    return sprite;
}

// A sprite given this list is drawn by that camera alone, so the HUD camera's zoom applies to it
// and the scene camera's does not.
ArrayRef<Ref<NxCamera>> hudOnly(const Ref<NxCamera>& camera) {
    return rt::newArray<Ref<NxCamera>>({camera});
}

} // namespace

// ---- construction ----

void GameplayCustomizeState::construct() {
    // On a 1280 x 720 screen the defaults are 1280 * 0.55 - 135 = 569 and 720 * 0.5 - 50 = 310.
    // They must be set before create, which may place the image there.
    defaultX = NxG::width * 0.55 - 135;
    defaultY = NxG::height * 0.5 - 50;
    MusicBeatState::construct();
}

// ---- scene ----

void GameplayCustomizeState::create() {
    DiscordClient::changePresence("Customizing Gameplay Modules", std::nullopt);

    sick = make<NxSprite>(0, 0);
    sick->loadGraphic(rt::Dynamic(Paths::imagePath("sick", std::string("shared"))));
    // With no scrolling the image's x and y are screen coordinates, so a stored position means the
    // same wherever the scene camera stands.
    sick->scrollFactor->set(0, 0);

    background = stageLayer(-600, -200, "stageback");
    curt = stageLayer(-500, -300, "stagecurtains");
    front = stageLayer(-650, 600, "stagefront");

    persistentUpdate = true;
    MusicBeatState::create();

    camHUD = make<NxCamera>();
    // Clears the alpha byte and keeps the colour, for example 0xFF000000 becomes 0. An opaque
    // background would hide the scene, since this camera is added after the main one and draws
    // over it.
    camHUD->bgColor = NxColor(Int(camHUD->bgColor) & 0x00FFFFFF);
    NxG::cameras->add(camHUD);

    // Factors below 1 make the layers lag behind the camera and look farther away; gf at 0.95 lies
    // between them and the other two characters.
    for (const Ref<NxSprite>& layer : {background, curt, front})
        layer->scrollFactor->set(0.9, 0.9);
    // Later additions draw on top: the curtains cover the stage front, and the characters added
    // further down cover the curtains.
    add(background);
    add(front);
    add(curt);

    auto camFollow = make<NxObject>(0, 0, 1, 1);
    dad = make<Character>(100, 100, std::string("dad"));
    bf = make<Boyfriend>(770, 450, std::string("bf"));
    gf = make<Character>(400, 130, std::string("gf"));
    gf->scrollFactor->set(0.95, 0.95);

    NxPoint* mid = dad->getGraphicMidpoint();
    camFollow->setPosition(mid->x + 400, mid->y);
    mid->put();

    add(gf);
    add(bf);
    add(dad);
    add(sick);
    add(camFollow);

    if (NxG::camera) {
        NxG::camera->follow(camFollow, NxCameraFollowStyle::LOCKON, 0.01);
        NxG::camera->set_zoom(0.9);
        // Places the camera on its target at once. With a follow factor of 0.01 it would otherwise
        // creep there from its starting scroll.
        NxG::camera->scroll->set(camFollow->x - NxG::camera->width * 0.5,
                                 camFollow->y - NxG::camera->height * 0.5);
    }

    strumLine = make<NxSprite>(0, hudNumber("strumline"));
    strumLine->makeGraphic(NxG::width, 14);
    strumLine->scrollFactor->set(0, 0);
    strumLine->set_alpha(0.4);
    add(strumLine);
    // Downscroll overrides the stored height: on a 720 high screen the line lies at 555. This has
    // to be settled before the arrows are built, as they take their y from strumLine.
    if (VeskEngineData::setting("downscroll").toBool()) strumLine->set_y(NxG::height - 165);

    strumLineNotes = make<NxTypedGroup<NxSprite>>();
    add(strumLineNotes);
    playerStrums = make<NxTypedGroup<NxSprite>>();

    sick->set_cameras(hudOnly(camHUD));
    strumLine->set_cameras(hudOnly(camHUD));
    playerStrums->set_cameras(hudOnly(camHUD));

    generateStaticArrows(0);
    generateStaticArrows(1);

    text = make<NxText>(
        5, NxG::height + 40, 0,
        std::string("Click and drag around gameplay elements to customize their positions.\nPress R "
                    "to reset.\nPress Escape to go back."),
        12);
    text->scrollFactor->set(0, 0);
    text->setFormat(std::string("VCR OSD Mono"), 16, NxColor(0xFFFFFFFFu), std::string("left"),
                    NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));

    // Starts below the screen edge like the text, and is added before it so that the text is drawn
    // over the dark box.
    blackBorder = make<NxSprite>(-30, NxG::height + 40);
    blackBorder->makeGraphic(rt::floatToInt(text->get_width() + 900),
                             rt::floatToInt(text->get_height() + 600), NxColor(0xFF000000u));
    blackBorder->set_alpha(0.5);
    add(blackBorder);
    add(text);

    // The easing options are shared, while each sprite gets its own target record. On a 720 high
    // screen both rise from 760 to 702 in two seconds.
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(&NxEase::elasticInOut));
    for (const Ref<NxSprite>& sprite : {Ref<NxSprite>(blackBorder), Ref<NxSprite>(text)}) {
        rt::Dynamic values = rt::Dynamic::record();
        values.set("y", Float(NxG::height - 18));
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), values, 2, options);
    }

    // Anything but an exact true, a missing entry included, puts the defaults in the store before
    // the position is read back from it. A reset made with R therefore follows the screen size on
    // the next visit instead of an old position.
    if (VeskEngineData::setting("changedHit") != rt::Dynamic(true)) {
        storeHit("changedHitX", defaultX);
        storeHit("changedHitY", defaultY);
    }
    sick->set_x(hudNumber("changedHitX"));
    sick->set_y(hudNumber("changedHitY"));

    if (NxG::mouse) NxG::mouse->set_visible(true);
}

// ---- static arrows ----

void GameplayCustomizeState::generateStaticArrows(Int player) {
    // Both tables are indexed by column, left to right, and must keep the same order; the index
    // also becomes the arrow's ID.
    static const char* const statics[] = {"arrowLEFT", "arrowDOWN", "arrowUP", "arrowRIGHT"};
    static const char* const lower[] = {"left", "down", "up", "right"};
    for (Int i = 0; i < 4; ++i) {
        auto babyArrow = make<NxSprite>(0, strumLine->y);
        babyArrow->set_frames(Paths::sparrowFrames("NOTE_assets", std::string("shared")));
        auto& anims = *babyArrow->animation;
        anims.addByPrefix("green", "arrowUP");
        anims.addByPrefix("blue", "arrowDOWN");
        anims.addByPrefix("purple", "arrowLEFT");
        anims.addByPrefix("red", "arrowRIGHT");
        babyArrow->set_antialiasing(true);
        babyArrow->setGraphicSize(rt::floatToInt(babyArrow->width * 0.7));

        babyArrow->set_x(babyArrow->x + Note::swagWidth * i);
        anims.addByPrefix("static", statics[i]);
        anims.addByPrefix("pressed", std::string(lower[i]) + " press", 24, false);
        anims.addByPrefix("confirm", std::string(lower[i]) + " confirm", 24, false);

        // Needed after the scaling above: setGraphicSize changes the scale only, and this brings
        // width, height and offset in line with it.
        babyArrow->updateHitbox();
        babyArrow->scrollFactor->set(0, 0);
        babyArrow->ID = i;
        // Player 1's arrows are in both groups; strumLineNotes is the one that puts them on
        // screen.
        if (player == 1) playerStrums->add(babyArrow);
        anims.play("static");
        // The final x is swagWidth * i + 50, plus half the screen width for player 1. At a width
        // of 1280 the first arrows stand at 50 and 690.
        babyArrow->set_x(babyArrow->x + 50);
        babyArrow->set_x(babyArrow->x + (NxG::width / 2.0) * player);
        strumLineNotes->add(babyArrow);
    }
}

// ---- frame ----

void GameplayCustomizeState::update(Float elapsed) {
    // Set before the base update, so that anything it derives from the song position uses this
    // frame's music time.
    if (NxG::sound && NxG::sound->music) Conductor::songPosition = NxG::sound->music->get_time();
    MusicBeatState::update(elapsed);

    // Takes 5 % off the distance to the resting zoom in every frame, whatever the elapsed time: a
    // beat's 0.915 becomes 0.91425, then goes on towards 0.9. The HUD camera does the same around
    // 1.
    if (NxG::camera) NxG::camera->set_zoom(0.9 + (NxG::camera->zoom - 0.9) * 0.95);
    if (camHUD) camHUD->set_zoom(1 + (camHUD->zoom - 1) * 0.95);

    NxMouse* mouse = NxG::mouse.get();
    // No capture: the image moves only while the pointer is over it with the button down.
    if (mouse && sick && mouse->overlaps(sick) && (mouse->get_pressed() || mouse->get_justPressed())) {
        // Holds the image by the middle of its bottom edge: with the pointer at (500, 300), a 200
        // x 100 image goes to (400, 200).
        sick->set_x(mouse->x - sick->get_width() * 0.5);
        sick->set_y(mouse->y - sick->get_height());
    }

    for (const auto& group : {playerStrums, strumLineNotes})
        if (group && group->members)
            for (const Ref<NxSprite>& arrow : *group->members)
                if (arrow) arrow->set_y(strumLine->y);

    // The button no longer counts as pressed in the frame of its release, so what is stored is the
    // place left by the last dragging frame.
    if (mouse && sick && mouse->overlaps(sick) && mouse->get_justReleased()) {
        keepHit(sick->x, sick->y, true);
    }

    if (NxG::keys && NxG::keys->justPressed && NxG::keys->justPressed->get_R() && sick) {
        sick->set_x(defaultX);
        sick->set_y(defaultY);
        // Stored with the flag false, which makes the next create start from the defaults again.
        keepHit(sick->x, sick->y, false);
    }

    Ref<Controls> controls = get_controls();
    // Nothing is saved here, as each finished drag or reset was already written. The pointer shown
    // by create is hidden again before leaving.
    if (controls && controls->get_BACK()) {
        if (mouse) mouse->set_visible(false);
        if (NxG::sound) NxG::sound->play(Paths::sound("cancelMenu"));
        NxG::switchState(make<OptionsMenu>());
    }
}

// ---- beats ----

void GameplayCustomizeState::beatHit() {
    MusicBeatState::beatHit();
    if (bf) bf->playAnim("idle", true);
    if (dad) dad->dance();
    if (gf) gf->dance();
    // Adds to the current zoom instead of setting it, so a beat that comes before the last one has
    // faded builds on what is left; update brings both cameras back.
    if (NxG::camera) NxG::camera->set_zoom(NxG::camera->zoom + 0.015);
    if (camHUD) camHUD->set_zoom(camHUD->zoom + 0.01);
    TRACE("beat");
}

// ---- reflection ----

RT_REFLECT(GameplayCustomizeState, "GameplayCustomizeState", MusicBeatState) {
    // The two arrow groups are not registered, so strumLineNotes and playerStrums cannot be looked
    // up by name.
    r.field("defaultX", &GameplayCustomizeState::defaultX);
    r.field("defaultY", &GameplayCustomizeState::defaultY);
    r.field("background", &GameplayCustomizeState::background);
    r.field("curt", &GameplayCustomizeState::curt);
    r.field("front", &GameplayCustomizeState::front);
    r.field("sick", &GameplayCustomizeState::sick);
    r.field("text", &GameplayCustomizeState::text);
    r.field("blackBorder", &GameplayCustomizeState::blackBorder);
    r.field("bf", &GameplayCustomizeState::bf);
    r.field("dad", &GameplayCustomizeState::dad);
    r.field("gf", &GameplayCustomizeState::gf);
    r.field("strumLine", &GameplayCustomizeState::strumLine);
    r.field("camHUD", &GameplayCustomizeState::camHUD);
    r.method("generateStaticArrows", &GameplayCustomizeState::generateStaticArrows);
}
