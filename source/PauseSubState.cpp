// The pause screen.
//
// Sections: helpers, construction (and the music's preload), selection, update, the offset
// step, leaving, reflection.

#include "source/PauseSubState.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "platform/display/AssetLoader.h"
#include "platform/display/Assets.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "source/CoolUtil.h"
#include "source/FreeplayState.h"
#include "source/GlobalVideo.h"
#include "source/KeyBinds.h"
#include "source/Main.h"
#include "source/MenuRows.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/SongOffsetFile.h"
#include "source/StoryMenuState.h"
#include "source/TweenRecords.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

constexpr const char* kOffsetDescription = "Adds value to global offset, per song.";
// Shared by construct and preloadMusic: both must build the same id, or the preloaded music would
// not be the one the pause screen asks for.
constexpr const char* kMusic = "breakfast";

void fadeIn(const Ref<NxSprite>& sprite, rt::Dynamic values, Float startDelay) {
    // Each fade lasts 0.4 seconds after its delay. The sprite must already hold its starting
    // values, since only the end values are given here.
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), values, 0.4,
                   TweenRecords::options(&NxEase::quartInOut, nullptr, startDelay));
}

std::string upperCase(std::string text) {
    // Changes ASCII letters only, independent of the locale; the bytes of other characters pass
    // through unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return text;
}

// A method of the current video handler, called by name when it has one.
void callVideo(const Ref<rt::Object>& handler, const char* name) {
    // A null handler is accepted, so callers can pass the result of GlobalVideo::get() without
    // testing it.
    if (!handler) return;
    try {
        // The call goes by name because the handler is known only as an rt::Object. A failed call
        // is traced and ignored, so leaving or resuming still goes through.
        rt::Reflect::callMethod(handler, name);
    } catch (const rt::Error&) {
        TRACE("The video handler has no ", name);
    }
}

Ref<NxText> titleLine(Float y, const std::string& text) {
    auto line = make<NxText>(20, y, 0, std::string(), 32);
    line->set_text(text);
    line->scrollFactor->set(0, 0);
    line->setFormat(Paths::fontPath("vcr.ttf"), 32);
    // Runs after font and size are set, so that the box fits the final text; construct then reads
    // the width to align the line to the right.
    line->updateHitbox();
    return line;
}

} // namespace

// ---- construction ----

void PauseSubState::construct(Float, Float) {
    offsetChanged = false;
    curSelected = 0;
    // update compares the chosen entry with these exact strings, so a changed label must be
    // changed there and in offsetStep as well.
    menuItems = {"Resume", "Restart Song", "Exit to menu"};
    MusicBeatSubstate::construct();

    // A background video holds with the song; "Resume" lets both go on together. (A song
    // whose video had ended would otherwise never offer "Resume" again.)
    const Ref<PlayState> play = PlayState::instance;
    if (play && play->useVideo) {
        const Ref<rt::Object> video = GlobalVideo::get();
        // Only a video that is playing is paused and remembered. One that had already stopped
        // leaves pausedVideo empty, and resume will not start it.
        if (video && rt::Reflect::getProperty(rt::Dynamic(video), "playing").toBool()) {
            callVideo(video, "pause");
            pausedVideo = video;
        }
    }

    pauseMusic = make<NxSound>();
    pauseMusic->loadEmbedded(Paths::musicPath(kMusic), true, true);
    // Starts silent; update raises the volume frame by frame.
    pauseMusic->set_volume(0);
    // Starts at a random point in the first half, so pauses do not all open on the same bars: a
    // length of 120000 gives a start from 0 to 60000.
    pauseMusic->play(false, Float(NxG::random->int_(0, rt::floatToInt(pauseMusic->get_length() / 2))));
    if (NxG::sound) NxG::sound->list->add(pauseMusic);

    auto bg = make<NxSprite>();
    bg->makeGraphic(NxG::width, NxG::height, NxColor(0xFF000000u));
    // Starts invisible and is tweened to 0.6 below, so the song's picture stays visible, dimmed,
    // behind the menu.
    bg->set_alpha(0);
    bg->scrollFactor->set(0, 0);
    add(bg);

    const Ref<NxText> levelInfo = titleLine(15, PlayState::SONG.get("song").toString());
    add(levelInfo);
    const Ref<NxText> levelDifficulty =
        titleLine(47, upperCase(CoolUtil::difficultyFromInt(PlayState::storyDifficulty).value_or("")));
    add(levelDifficulty);
    for (const Ref<NxText>& line : {levelInfo, levelDifficulty}) {
        line->set_alpha(0);
        line->set_x(NxG::width - (line->get_width() + 20));
    }

    // The fades are staggered by delays of 0, 0.3 and 0.5, so the last one ends 0.9 seconds after
    // opening. Both lines also slide down by 5, from 15 to 20 and from 47 to 52.
    fadeIn(bg, TweenRecords::fields({{"alpha", 0.6}}), 0);
    fadeIn(levelInfo, TweenRecords::fields({{"alpha", 1}, {"y", 20}}), 0.3);
    fadeIn(levelDifficulty, TweenRecords::fields({{"alpha", 1}, {"y", levelDifficulty->y + 5}}), 0.5);

    grpMenuShit = make<NxTypedGroup<Alphabet>>();
    add(grpMenuShit);

    perSongOffset = make<NxText>(5, NxG::height - 18, 0, offsetLine(PlayState::songOffset), 12);
    perSongOffset->scrollFactor->set(0, 0);
    perSongOffset->setFormat(std::string("VCR OSD Mono"), 16, NxColor(0xFFFFFFFFu), std::string("left"),
                             NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
    add(perSongOffset);

    // The order counts: changeSelection highlights rows that buildItems must have made, and the
    // camera is set once all parts have been added. offsetStep repeats the same three calls.
    buildItems();
    changeSelection();
    useTopCamera();
}

void PauseSubState::preloadMusic() {
    const std::string id = Paths::musicPath(kMusic);
    // Returns early both when the sound is decoded already and when the asset does not exist, so
    // no load is begun that could only fail.
    if (display::Assets::cache.hasSound(id) || !display::Assets::exists(id)) return;
    display::AssetLoader::loadSound(id, nullptr);
}

void PauseSubState::buildItems() {
    MenuRows::add(*grpMenuShit, menuItems);
}

void PauseSubState::useTopCamera() {
    const ArrayRef<Ref<NxCamera>>& list = NxG::cameras ? NxG::cameras->list : nullptr;
    // With no camera in the list the screen keeps the cameras it has; back() on an empty list
    // would be undefined.
    if (!list || list->empty()) return;
    set_cameras(rt::newArray<Ref<NxCamera>>({list->back()}));
}

std::string PauseSubState::offsetLine(Float offset) {
    return "Additive Offset (Left, Right): " + rt::floatToString(offset) + " - Description - " +
           kOffsetDescription;
}

// ---- selection ----

void PauseSubState::changeSelection(Int change) {
    // A change of 0 moves nothing but still plays the sound and refreshes the highlight, which is
    // how construct and offsetStep use it.
    curSelected = rt::wrapAdd(curSelected, change);
    if (NxG::sound) NxG::sound->play(Paths::sound("scrollMenu"), 0.4);
    const Int count = Int(menuItems.size());
    // With three entries, 0 - 1 gives -1 and becomes 2, while 2 + 1 gives 3 and becomes 0. This is
    // no modulo: a step of 5 from 0 also lands on 0.
    if (curSelected < 0) curSelected = count - 1;
    if (curSelected >= count) curSelected = 0;

    if (!grpMenuShit) return;
    // Counts null members too, so that a row number stays equal to the index in menuItems.
    Int row = 0;
    for (const Ref<Alphabet>& item : *grpMenuShit->members) {
        if (item) {
            // targetY is the distance from the selection: with entry 1 selected, the three rows
            // get -1, 0 and 1, and only the row at 0 is fully opaque.
            item->targetY = Float(row - curSelected);
            item->set_alpha(0.6);
            if (item->targetY == 0) item->set_alpha(1);
        }
        ++row;
    }
}

// ---- update ----

void PauseSubState::update(Float elapsed) {
    // The volume grows by 0.01 per second, so reaching 0.5 from silence takes about 50 seconds.
    // Above that it is left alone.
    if (pauseMusic && pauseMusic->get_volume() < 0.5)
        pauseMusic->set_volume(pauseMusic->get_volume() + 0.01 * elapsed);

    MusicBeatSubstate::update(elapsed);

    bool upP = false, downP = false, leftP = false, rightP = false;
    NxGamepad* pad = NxG::gamepads ? NxG::gamepads->lastActive.get() : nullptr;
    // The pad counts only while KeyBinds::gamepad is on. Its presses are merged with the controls
    // below, so either device can move the menu.
    if (pad && KeyBinds::gamepad && pad->justPressed) {
        upP = pad->justPressed->get_DPAD_UP();
        downP = pad->justPressed->get_DPAD_DOWN();
        leftP = pad->justPressed->get_DPAD_LEFT();
        rightP = pad->justPressed->get_DPAD_RIGHT();
    }
    const Ref<Controls> controls = get_controls();
    if (controls) {
        upP = upP || controls->get_UP_P();
        downP = downP || controls->get_DOWN_P();
        leftP = leftP || controls->get_LEFT_P();
        rightP = rightP || controls->get_RIGHT_P();
    }

    // One action per frame at most: up wins over down, and both win over left and right.
    if (upP)
        changeSelection(-1);
    else if (downP)
        changeSelection(1);
    else if (leftP)
        offsetStep(-1);
    else if (rightP)
        offsetStep(1);

    // Tested after the movement, so a frame with both a direction and accept acts on the newly
    // selected entry.
    if (!controls || !controls->get_ACCEPT()) return;
    // curSelected and menuItems can both be written by name through reflection, so the index is
    // checked before use.
    if (curSelected < 0 || size_t(curSelected) >= menuItems.size()) return;
    // The entry is matched by its text, not its index, because offsetStep drops "Resume" and moves
    // the others up by one.
    const std::string chosen = menuItems[size_t(curSelected)];
    if (chosen == "Resume")
        resume();
    else if (chosen == "Restart Song")
        restartSong();
    else if (chosen == "Exit to menu")
        exitToMenu();
}

// ---- the offset step ----

void PauseSubState::offsetStep(Int d) {
    // The old value is kept because moveLater needs both offsets: from 3, a step of -1 passes 3
    // and 2.
    const Float old = PlayState::songOffset;
    PlayState::songOffset = old + d;

    // The folder comes from the chart's title or the replay's chart path: one that names no
    // plain folder of the song changes the number only.
    const std::optional<std::string> folder = SongOffsetFile::folderOf(
        PlayState::SONG.get("song").toString(), PlayState::isSM, PlayState::isStoryMode, PlayState::pathToSm);
    // The number has already changed at this point; only the file step depends on there being a
    // folder.
    if (folder)
        SongOffsetFile::moveLater(*folder, old, PlayState::songOffset);
    else
        TRACE("The offset file was left as it was: the song has no folder of its own");

    if (perSongOffset) perSongOffset->set_text(offsetLine(PlayState::songOffset));

    // The menu is rebuilt once. Later steps stop here, after the offset, its file and its line
    // have been updated.
    if (offsetChanged) return;
    // The old rows go before the shorter list is built. curSelected is kept, and changeSelection
    // brings it into range: index 2 of three entries becomes 0, "Restart Song".
    if (grpMenuShit) grpMenuShit->clear();
    menuItems = {"Restart Song", "Exit to menu"};
    buildItems();
    changeSelection();
    useTopCamera();
    offsetChanged = true;
}

// ---- leaving ----

void PauseSubState::stopVideo() {
    const Ref<PlayState> play = PlayState::instance;
    // Does nothing for a song without a background video, so both ways of leaving can call it
    // unconditionally.
    if (!play || !play->useVideo) return;
    callVideo(GlobalVideo::get(), "stop");
    if (play->videoSprite) play->remove(play->videoSprite);
    // Tells the play state that its video sprite is gone, even when there was no sprite to remove.
    play->removedVideo = true;
}

void PauseSubState::exitToMenu() {
    // startTime is static and outlives the play state, so it is cleared here lest the next song
    // inherit it.
    PlayState::startTime = 0;
    stopVideo();
    // A replay set only the song's own options (PlayStateChangeables); the player's saved
    // settings were never changed, so nothing is written back.
    PlayState::loadRep = false;
    if (PlayState::luaModchart) {
        // The script is moved out and the static emptied before die runs, so nothing reached from
        // die can find the dying script through PlayState.
        Ref<ModchartState> script = std::move(PlayState::luaModchart);
        PlayState::luaModchart = nullptr;
        script->die();
    }
    const rt::Dynamic fpsCap = VeskEngineData::setting("fpsCap");
    // An unset cap is left alone, and so is any up to 290: a setting of 240 stays, 300 is applied
    // as 290. The saved setting itself is not changed.
    if (!fpsCap.isNull() && fpsCap.toFloat() > 290)
        if (Main* main = Main::find()) main->setFPSCap(290);
    if (PlayState::isStoryMode)
        NxG::switchState(make<StoryMenuState>());
    else
        NxG::switchState(make<FreeplayState>());
}

void PauseSubState::resume() {
    // The video this screen paused goes on, unless the song has let go of it meanwhile.
    const Ref<rt::Object> video = pausedVideo.lock();
    // Cleared before the handler is called, so one pause leads to one resume at most.
    pausedVideo.reset();
    // Both must be the same object: if another handler has become current, neither is touched. The
    // weak pointer keeps no dropped handler alive.
    if (video && video == GlobalVideo::get()) callVideo(video, "resume");
    close();
}

void PauseSubState::restartSong() {
    // Restarting begins from 0 but leaves songOffset as it is, which is how an offset set on this
    // screen reaches the new run.
    PlayState::startTime = 0;
    stopVideo();
    NxG::resetState();
}

void PauseSubState::destroy() {
    // The music belongs to this screen and must be ended with it; the test covers a screen whose
    // construct never ran.
    if (pauseMusic) pauseMusic->destroy();
    MusicBeatSubstate::destroy();
}

// ---- reflection ----

RT_REFLECT(PauseSubState, "PauseSubState", MusicBeatSubstate) {
    // These strings are the names by which other code finds the members, so renaming a C++ field
    // must leave them unchanged. pausedVideo and the helpers are left out and so cannot be reached
    // by name.
    r.field("grpMenuShit", &PauseSubState::grpMenuShit);
    r.field("menuItems", &PauseSubState::menuItems);
    r.field("curSelected", &PauseSubState::curSelected);
    r.field("pauseMusic", &PauseSubState::pauseMusic);
    r.field("perSongOffset", &PauseSubState::perSongOffset);
    r.field("offsetChanged", &PauseSubState::offsetChanged);
    // A default argument is not part of a member pointer, so the 0 is repeated here and must match
    // the one in the header.
    r.method("changeSelection", &PauseSubState::changeSelection, rt::defaults(Int(0)));
}
