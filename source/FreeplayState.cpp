// Sections: construction and the song list, create, per frame, input, highlight and
// difficulty, picture and preview, confirming and leaving, reflection.

#include "source/FreeplayState.h"

#include <memory>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/effects/NxFlicker.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/CoolUtil.h"
#include "source/DiscordClient.h"
#include "source/Highscore.h"
#include "source/LoadingState.h"
#include "source/MainMenuState.h"
#include "source/MenuBars.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/PlayableChart.h"
#include "source/RiloBG.h"
#include "source/Song.h"
#include "source/TweenRecords.h"

namespace {

constexpr Float kFreeplayPreviewVolume = 0.7;
constexpr Float kFreeplayPreviewRise = 0.5; // volume per second

// The song pictures, each animation named by its list index. The first, "Random", shows the
// pack's list song, "Tutorial"; each other one the built-in song of its prefix.
constexpr const char* kThumbnails[] = {"Random", "Vude",  "Zuvovidur", "Voca",  "Endless",
                                       "Veggie", "Adore", "SIU",       "Vanish"};

// Starting and cancelling tweens both wrap the target here, so both name it in the same form.
rt::Dynamic tweenTarget(const Ref<rt::Object>& o) {
    return rt::Dynamic(o);
}

// Works on its own copy of the title: "My Song" gives "My-Song", and the caller's string keeps its
// blank.
std::string blanksToDashes(std::string title) {
    for (char& c : title)
        if (c == ' ') c = '-';
    return title;
}

// The first 40 characters of an outside title, for a trace line.
std::string tracedTitle(const std::string& title) {
    return title.substr(0, 40);
}

// key points to one of the key list's getters and is applied to the keys that went down just now.
// Without a keyboard or its list the answer is false, so callers need no check of their own.
Bool freeplayKeyJustPressed(Bool (NxKeyList::*key)() const) {
    return NxG::keys && NxG::keys->justPressed && (NxG::keys->justPressed.get()->*key)();
}

} // namespace

// ---- construction and the song list ----

void FreeplayState::construct() {
    songs.clear();
    songArray.clear();
    curSelected = 0;
    // The middle of the range 0 to 2 within which changeDiff wraps.
    curDifficulty = 1;
    intendedScore = 0;
    // One timer for the whole life of the screen; changeSelection restarts it instead of making
    // new ones.
    waitshit = make<NxTimer>();
    MusicBeatState::construct();
}

// Reads one line as title, character and week, split at each colon: "Title:dad:3" gives the title
// "Title", the character "dad" and week 3. Missing parts leave no character and week 0, a week
// that is no number also gives 0, and parts after the third are ignored. Even an empty line yields
// one empty part, so parts[0] exists for every input.
Ref<SongMetadata> FreeplayState::songFromLine(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(':', start);
        parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::optional<std::string> character;
    if (parts.size() > 1) character = parts[1];
    Int week = 0;
    if (parts.size() > 2) week = rt::parseInt(parts[2]).value_or(0);
    return make<SongMetadata>(parts[0], week, character);
}

void FreeplayState::addSong(const std::string& title, Int week, const std::optional<std::string>& character) {
    songs.push_back(make<SongMetadata>(title, week, character));
}

// Pairs titles with characters by position. Without a list every title gets "dad", a list of one
// entry serves all titles, and titles past the end of a longer list get no character.
void FreeplayState::addWeek(const std::vector<std::string>& titles, Int week,
                            const std::optional<std::vector<std::optional<std::string>>>& characters) {
    const std::vector<std::optional<std::string>> list =
        characters ? *characters : std::vector<std::optional<std::string>>{std::string("dad")};
    size_t num = 0;
    for (const std::string& title : titles) {
        addSong(title, week, num < list.size() ? list[num] : std::nullopt);
        // The index stays at 0 for a single entry, which is how "rilo" covers all four titles of
        // week 1, while the four entries of week 2 advance and give "Vanish" "rilo-mad".
        if (list.size() != 1) ++num;
    }
}

// Appends one tempo per song, read from its chart at the current difficulty. changeSelection looks
// tempos up by song index, so the pairing holds only if the array starts empty and the song list
// keeps its order.
void FreeplayState::getBPM() {
    for (const Ref<SongMetadata>& song : songs) {
        Float bpm = 0;
        try {
            const rt::Dynamic chart = Song::loadFromJson(
                Highscore::formatSong(blanksToDashes(song->songName), curDifficulty), song->songName);
            bpm = chart.get("bpm").toFloat();
        } catch (const rt::Error& e) {
            TRACE("No tempo for \"", tracedTitle(song->songName), "\": ", e.what());
        }
        // Outside the try block, so a chart that cannot be read still takes a place, with 0, and
        // the entries after it do not shift.
        bpmarray.push_back(bpm);
    }
}

// ---- create ----

void FreeplayState::create() {
    getBPM(); // the list is still empty here: every highlight sets the tempo to 0

    // loadIn and loadOut serve as this screen's own way in and out, so the general transitions are
    // skipped.
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;

    std::weak_ptr<FreeplayState> weak = std::static_pointer_cast<FreeplayState>(shared_from_this());
    loadIn = make<menus::Transition>(0, 0, "in");
    loadIn->scrollFactor->set(0, 0);
    // loadIn is a member and holds this callback, so a strong reference here would form a cycle
    // and keep the screen alive. The weak one is locked only for the call.
    loadIn->animation->finishCallback = [weak](const std::optional<std::string>& name) {
        if (Ref<FreeplayState> self = weak.lock()) self->deleteLoadIn(name.value_or(""));
    };
    loadOut = make<menus::Transition>(0, 0, "out");
    // Stays invisible until leave or confirm plays it.
    loadOut->set_alpha(0);
    loadOut->scrollFactor->set(0, 0);

    Conductor::changeBPM(110);

    // A one-pixel target that the camera is centred on in update. Tweens move it, and the view
    // follows.
    camFollow = make<NxObject>(0, 0, 1, 1);
    camFollow->screenCenter();

    // A missing file gives no lines: the built-in weeks alone.
    for (const std::string& line : CoolUtil::coolTextFile(
             Paths::getPath("data/freeplaySonglist.txt", display::AssetType::TEXT, std::nullopt)))
        songs.push_back(songFromLine(line));

    DiscordClient::changePresence("In the Freeplay Menu", std::nullopt);

    // The built-in weeks come after the songs of the file, so with one line in the file "Vude" has
    // index 1. Rows, tempos and the highlight all use these indices.
    addWeek({"Vude", "Zuvovidur", "Voca", "Endless"}, 1, std::vector<std::optional<std::string>>{"rilo"});
    addWeek({"Veggie", "Adore", "SIU", "Vanish"}, 2,
            std::vector<std::optional<std::string>>{"rilo", "rilo", "rilo", "rilo-mad"});

    auto bg = make<RiloBG>(0, 0);
    bg->scrollFactor->set(0, 0);
    add(bg);

    auto bars = MenuBars::create("menuBG/freeplaybars");

    for (size_t i = 0; i < songs.size(); ++i) {
        const Float index = static_cast<Float>(i);
        // Rows form a diagonal, 40 right and 120 down per index: row 2 is built at (90, 300).
        songMenu = make<FreeplayObj>(10 + 40 * index, 60 + 120 * index, songs[i]->songName);
        // confirm compares this ID with curSelected to tell the chosen row from the others, so it
        // must equal the row's index.
        songMenu->ID = static_cast<Int>(i);
        songArray.push_back(songMenu);
        add(songMenu);
        camFollow->set_x(songArray[0]->getX() + 250);
        camFollow->set_y(songArray[0]->getY());
        songMenu->set_alpha(0);
        songMenu->set_x(songMenu->x - 200);
        // The delay grows by 0.3 s per row, so row 4 starts to fade in after 1.2 s and is fully
        // visible after 1.7 s.
        NxTween::tween(tweenTarget(songMenu), TweenRecords::fields({{"x", songMenu->x}, {"alpha", 1}}), 0.5,
                       TweenRecords::options(&NxEase::smoothStepOut, nullptr, 0.3 * index));
    }

    // Created before the rows but added after them, so the bars come later in the drawing order.
    add(bars);

    thumbnail = make<NxSprite>(0, 0);
    thumbnail->scrollFactor->set(0, 0);
    thumbnail->set_frames(Paths::sparrowFrames("songs/Thumbnails"));
    // pictureOf returns these same index names, so both must go through the one table.
    for (size_t i = 0; i < std::size(kThumbnails); ++i)
        thumbnail->animation->addByPrefix(rt::intToString(static_cast<Int>(i)), kThumbnails[i], 1, true);
    thumbnail->setGraphicSize(rt::floatToInt(thumbnail->width * 0.9));
    thumbnail->set_y(thumbnail->y + 50);
    thumbnail->set_x(thumbnail->x + 200);
    thumbnail->updateHitbox();
    thumbnail->set_antialiasing(true);

    // With the picture at x 200 the record stands at 200 + 610 = 810. tweenThumbnail brings both
    // back to 200 and 810 as fixed numbers, so moving either sprite here means changing them there
    // too.
    recordSmall = make<NxSprite>(thumbnail->x + 610, thumbnail->y + 150);
    recordSmall->loadGraphic(rt::Dynamic(Paths::imagePath("menuBG/recordsmall")));
    recordSmall->scrollFactor->set(0, 0);
    recordSmall->set_antialiasing(true);
    recordSmall->setGraphicSize(rt::floatToInt(recordSmall->width * 0.85));
    recordSmall->updateHitbox();
    add(recordSmall);
    add(thumbnail);
    thumbnail->animation->play("0");

    difficultyBar = make<NxSprite>(NxG::width * 0.7, 20);
    difficultyBar->scrollFactor->set(0, 0);
    difficultyBar->set_frames(Paths::sparrowFrames("menuBG/difficultybar"));
    for (const char* level : {"easy", "normal", "hard"})
        difficultyBar->animation->addByPrefix(level, std::string("difficulty slider ") + level, 1, true);
    difficultyBar->set_antialiasing(true);
    add(difficultyBar);
    difficultyBar->animation->play("easy");
    difficultyBar->set_alpha(0);
    // Starts 200 right of where it was built and slides 300 left, ending 100 left of that place:
    // at a screen width of 1280 it goes from 896 to 1096 and comes to rest at 796.
    difficultyBar->set_x(difficultyBar->x + 200);
    difficultyBar->set_y(difficultyBar->y + 25);
    NxTween::tween(tweenTarget(difficultyBar),
                   TweenRecords::fields({{"x", difficultyBar->x - 300}, {"alpha", 1}}), 0.8,
                   TweenRecords::options(&NxEase::smoothStepInOut, nullptr, 0.3));

    loadIn->animation->play("transition");
    add(loadIn);
    add(loadOut);

    // A change of 0 keeps the highlight and difficulty but runs everything that depends on them:
    // row flags, camera, picture, score and preview timer. Both calls therefore come after the
    // rows and sprites exist.
    changeSelection(0);
    changeDiff(0);
    MusicBeatState::create();
}

void FreeplayState::beatHit() {}

void FreeplayState::destroy() {
    // The camera's target is no member of the screen.
    camFollow = NxDestroyUtil::destroy(camFollow);
    MusicBeatState::destroy();
}

// ---- per frame ----

void FreeplayState::update(Float elapsed) {
    MusicBeatState::update(elapsed);

    if (recordSmall) recordSmall->set_angle(recordSmall->angle + 1);

    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    // The position follows the music's own clock; with no music it keeps its last value.
    if (music) Conductor::songPosition = music->get_time();

    // The scroll is the view's top-left corner, so half the camera's size is taken off to centre
    // the target: for a camera of 1280 by 720, a target at (640, 360) gives (0, 0).
    if (camFollow && NxG::camera)
        NxG::camera->scroll->set(camFollow->x - NxG::camera->width * 0.5,
                                 camFollow->y - NxG::camera->height * 0.5);

    // Under the key the song end saves with (blanks as "-").
    for (const Ref<FreeplayObj>& row : songArray)
        if (row) row->score = Highscore::getScore(Highscore::scoreKey(row->getSong()), curDifficulty);

    // An empty slot (no menu music and no preview yet) has nothing to bring up.
    if (music && music->get_volume() < kFreeplayPreviewVolume)
        music->set_volume(music->get_volume() + kFreeplayPreviewRise * NxG::elapsed);

    const Bool up = freeplayKeyJustPressed(&NxKeyList::get_UP);
    const Bool down = freeplayKeyJustPressed(&NxKeyList::get_DOWN);
    const Ref<Controls> controls = get_controls();
    // Read here but acted on last, so when a move and a confirm fall in the same frame, the newly
    // highlighted song is the one confirmed.
    const Bool accepted = controls && controls->get_ACCEPT();

    // The pad and the keyboard are handled separately, so pressing down on both in one frame moves
    // two rows.
    if (NxG::gamepads && NxG::gamepads->lastActive) {
        const Ref<NxGamepad> pad = NxG::gamepads->lastActive;
        if (pad->justPressed->get_DPAD_UP()) changeSelection(-1);
        if (pad->justPressed->get_DPAD_DOWN()) changeSelection(1);
        if (pad->justPressed->get_DPAD_LEFT()) changeDiff(-1);
        if (pad->justPressed->get_DPAD_RIGHT()) changeDiff(1);
    }

    if (up) changeSelection(-1);
    if (down) changeSelection(1);
    if (freeplayKeyJustPressed(&NxKeyList::get_LEFT)) changeDiff(-1);
    if (freeplayKeyJustPressed(&NxKeyList::get_RIGHT)) changeDiff(1);

    if (controls && controls->get_BACK()) leave();
    if (accepted) confirm();
}

// ---- highlight and difficulty ----

Ref<FreeplayObj> FreeplayState::rowAt(Int index) const {
    // The sign is tested before the cast, because a negative index would become a huge unsigned
    // one.
    if (index < 0 || static_cast<size_t>(index) >= songArray.size()) return nullptr;
    return songArray[static_cast<size_t>(index)];
}

// Moves the highlight and brings everything tied to it up to date. The index must be settled
// first, since the tempo, picture, row flag, camera and score below are all looked up by it.
void FreeplayState::changeSelection(Int change) {
    NxG::sound->play(Paths::sound("scrollMenu"), 0.4);

    const Int count = static_cast<Int>(songs.size());
    curSelected = rt::wrapAdd(curSelected, change);
    // A step past one end lands on the other: with 9 songs, 0 - 1 gives 8 and 8 + 1 gives 0. A
    // longer jump also lands on the end and is not carried on by the remainder. With no songs,
    // moving up leaves -1, which is why the uses below check both bounds.
    if (curSelected < 0) curSelected = count - 1;
    if (curSelected >= count) curSelected = 0;

    Conductor::changeBPM(curSelected >= 0 && static_cast<size_t>(curSelected) < bpmarray.size()
                             ? bpmarray[static_cast<size_t>(curSelected)]
                             : 0);

    tweenThumbnail();

    // All flags are cleared before one is set, so at most one row is selected; the rows change
    // their look in their own next update.
    for (const Ref<FreeplayObj>& row : songArray)
        if (row) row->isSelected = false;
    const Ref<FreeplayObj> highlighted = rowAt(curSelected);
    if (highlighted) highlighted->isSelected = true;

    if (highlighted && camFollow) {
        // Earlier tweens of the target go on; the last one started wins each frame.
        NxTween::tween(tweenTarget(camFollow), TweenRecords::fields({{"y", highlighted->getY()}}), 0.2,
                       TweenRecords::options(&NxEase::smoothStepOut));
        // The target lies 250 right of the brick's centre, the same distance create uses for the
        // first row.
        NxTween::tween(tweenTarget(camFollow), TweenRecords::fields({{"x", highlighted->getX() + 250}}), 0.2,
                       TweenRecords::options(&NxEase::smoothStepOut));
    }

    if (curSelected >= 0 && static_cast<size_t>(curSelected) < songs.size())
        intendedScore = Highscore::getScore(
            Highscore::scoreKey(songs[static_cast<size_t>(curSelected)]->songName), curDifficulty);

    // Silences the menu music or the previous preview at once; the new preview follows only when
    // the timer below runs out.
    if (NxG::sound->music) NxG::sound->music->stop();

    std::weak_ptr<FreeplayState> weak = std::static_pointer_cast<FreeplayState>(shared_from_this());
    // Each move restarts the one-second wait, so scrolling quickly past five rows starts a single
    // preview, for the row where the highlight comes to rest.
    waitshit->cancel();
    waitshit->start(1, [weak](NxTimer*) {
        if (Ref<FreeplayState> self = weak.lock()) self->preview();
    });
}

// Steps through the difficulties 0 to 2 in a circle: 2 + 1 gives 0 and 0 - 1 gives 2. The score
// and the difficulty bar are then refreshed, even for a change of 0.
void FreeplayState::changeDiff(Int change) {
    curDifficulty = rt::wrapAdd(curDifficulty, change);
    if (curDifficulty < 0) curDifficulty = 2;
    if (curDifficulty > 2) curDifficulty = 0;

    if (curSelected >= 0 && static_cast<size_t>(curSelected) < songs.size())
        intendedScore = Highscore::getScore(
            Highscore::scoreKey(songs[static_cast<size_t>(curSelected)]->songName), curDifficulty);
    TRACE(intendedScore);

    if (difficultyBar) {
        // create registered the bar's animations in lower case, so the name has to be lowered
        // before it can select one.
        std::string name = CoolUtil::difficultyFromInt(curDifficulty).value_or("");
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        difficultyBar->animation->play(name);
    }
}

// ---- picture and preview ----

void FreeplayState::tweenThumbnail() {
    if (!thumbnail || !recordSmall) return;
    // Stops what an earlier move left running, so that two chains do not pull the same sprites in
    // different directions. The new chain moves the picture out in 0.2 s and back in 0.2 s, then
    // waits 0.6 s and brings the record in over 0.3 s, about 1.3 s in all.
    NxTween::cancelTweensOf(tweenTarget(recordSmall));
    NxTween::cancelTweensOf(tweenTarget(thumbnail));
    // The record is hidden at once and set 70 right of its resting place, from where the last step
    // of the chain slides it back to 810.
    recordSmall->set_alpha(0);
    recordSmall->set_x(880);

    std::weak_ptr<FreeplayState> weak = std::static_pointer_cast<FreeplayState>(shared_from_this());
    NxTween::tween(
        tweenTarget(thumbnail), TweenRecords::fields({{"x", 400}, {"alpha", 0}}), 0.2,
        TweenRecords::options(&NxEase::cubeIn, [weak] {
            // The screen may be gone by the time the tween ends, so the callback gives up if the
            // weak reference finds nothing.
            Ref<FreeplayState> self = weak.lock();
            if (!self || !self->thumbnail) return;
            // The highlight's song when the fade-out ends; a song without a picture of its
            // own shows none.
            std::optional<std::string> picture;
            if (self->curSelected >= 0 && static_cast<size_t>(self->curSelected) < self->songs.size())
                picture = pictureOf(self->songs[static_cast<size_t>(self->curSelected)]->songName);
            self->thumbnail->set_visible(picture.has_value());
            if (picture) self->thumbnail->animation->play(*picture);
            // Runs for a hidden picture too, because the record's entry hangs on the end of this
            // tween.
            NxTween::tween(tweenTarget(self->thumbnail), TweenRecords::fields({{"x", 200}, {"alpha", 1}}),
                           0.2, TweenRecords::options(&NxEase::cubeOut, [weak] {
                               Ref<FreeplayState> again = weak.lock();
                               if (!again || !again->recordSmall) return;
                               NxTween::tween(tweenTarget(again->recordSmall),
                                              TweenRecords::fields({{"x", 810}, {"alpha", 1}}), 0.3,
                                              TweenRecords::options(&NxEase::smoothStepOut, nullptr, 0.6));
                           }));
        }));
}

// Gives the animation name for a title: "Tutorial" gives "0", "Voca" gives "3", and an unlisted
// title gives none. The loop starts at 1 because entry 0 is only an animation prefix, so a song
// titled "Random" has no picture.
std::optional<std::string> FreeplayState::pictureOf(const std::string& title) {
    if (title == "Tutorial") return std::string("0");
    for (size_t i = 1; i < std::size(kThumbnails); ++i)
        if (title == kThumbnails[i]) return rt::intToString(static_cast<Int>(i));
    return std::nullopt;
}

std::string FreeplayState::previewPath(const std::string& title) {
    return Paths::instPath(title);
}

// Runs when the timer ends and takes the song highlighted at that moment.
void FreeplayState::preview() {
    if (curSelected < 0 || static_cast<size_t>(curSelected) >= songs.size()) return;
    const std::string title = songs[static_cast<size_t>(curSelected)]->songName;
    const std::string path = previewPath(title);
    // With no path the music slot is left as changeSelection stopped it, and the song is simply
    // highlighted in silence.
    if (path.empty()) {
        TRACE("No preview for \"", tracedTitle(title), "\"");
        return;
    }
    // Starts at volume 0; update does the fade-in.
    NxG::sound->playMusic(path, 0);
}

// ---- confirming and leaving ----

void FreeplayState::leave() {
    for (size_t i = 0; i < songArray.size(); ++i) {
        const Ref<FreeplayObj>& row = songArray[i];
        if (!row) continue;
        // Rows leave one after another, each 0.1 s later than the one above: row 5 starts after
        // 0.5 s and is gone after 1 s.
        NxTween::tween(tweenTarget(row), TweenRecords::fields({{"x", row->x - 300}, {"alpha", 0}}), 0.5,
                       TweenRecords::options(&NxEase::smoothStepIn, nullptr, 0.1 * static_cast<Float>(i)));
    }
    if (!loadOut) return;
    loadOut->animation->play("transition");
    loadOut->set_alpha(1);
    // The end of this animation, not the rows' tweens, decides when the menu opens. The menu state
    // is built only then, and the callback uses nothing of this screen, so it needs no weak
    // reference.
    loadOut->animation->finishCallback = [](const std::optional<std::string>&) {
        NxG::switchState(make<MainMenuState>());
    };
}

void FreeplayState::confirm() {
    // Once a song is accepted, further presses do nothing, so the flicker and the switch are not
    // started twice.
    if (confirmed || curSelected < 0 || static_cast<size_t>(curSelected) >= songs.size()) return;
    const Ref<SongMetadata> chosen = songs[static_cast<size_t>(curSelected)];
    const std::string title = chosen->songName;
    const std::string format = blanksToDashes(title);
    TRACE(title);
    // The chart's name is made from the dashed title, while loading gets the title with its blanks
    // as the second argument: "My Song" goes in as "My-Song" and "My Song".
    const std::string chart = Highscore::formatSong(format, curDifficulty);

    // Read before anything changes: a title that names no song folder or a chart the pack
    // lacks leaves the screen as it was.
    rt::Dynamic song;
    try {
        song = Song::loadFromJson(chart, title);
    } catch (const rt::Error& e) {
        PlayableChart::tell(title, e.what());
        return;
    }
    // A chart that loads can still be refused; the player is told the reason and may choose again,
    // because confirmed is not yet set.
    if (const std::optional<std::string> reason = PlayableChart::refusal(song)) {
        PlayableChart::tell(title, *reason);
        return;
    }
    // Set only after both checks have passed. From here on the choice is written to PlayState's
    // statics, which have to be in place before the play screen is made.
    confirmed = true;
    songFormat = format;
    poop = chart;
    PlayState::SONG = song;

    NxG::sound->play(Paths::sound("confirmMenu"), 1);

    PlayState::isStoryMode = false;
    PlayState::storyDifficulty = curDifficulty;
    PlayState::storyWeek = chosen->week;

    // The other rows leave together, without the stagger that leave uses, while the chosen one
    // stays to flicker.
    for (const Ref<FreeplayObj>& row : songArray)
        if (row && row->ID != curSelected)
            NxTween::tween(tweenTarget(row), TweenRecords::fields({{"x", row->x - 300}, {"alpha", 0}}), 0.4,
                           TweenRecords::options(&NxEase::smoothStepIn));

    const Ref<FreeplayObj> highlighted = rowAt(curSelected);
    if (!highlighted) return;
    std::weak_ptr<FreeplayState> weak = std::static_pointer_cast<FreeplayState>(shared_from_this());
    // Three steps follow each other: the row flickers for 1 s, loadOut then plays, and only its
    // end builds the play screen and switches to it through the loading state.
    NxFlicker::flicker(highlighted, 1, 0.06, false, false, [weak](NxFlicker*) {
        Ref<FreeplayState> self = weak.lock();
        if (!self || !self->loadOut) return;
        self->loadOut->animation->play("transition");
        self->loadOut->set_alpha(1);
        self->loadOut->animation->finishCallback = [](const std::optional<std::string>&) {
            NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
        };
    });
}

// Called from loadIn's own finish callback, so the sprite is killed and not destroyed while its
// animation is still running this call.
void FreeplayState::deleteLoadIn(const std::string&) {
    if (loadIn) loadIn->kill();
}

// ---- reflection ----

RT_REFLECT(FreeplayState, "FreeplayState", MusicBeatState) {
    r.field("songMenu", &FreeplayState::songMenu);
    r.field("curSelected", &FreeplayState::curSelected);
    r.field("curDifficulty", &FreeplayState::curDifficulty);
    r.field("intendedScore", &FreeplayState::intendedScore);
    r.field("songFormat", &FreeplayState::songFormat);
    r.field("poop", &FreeplayState::poop);
    r.field("waitshit", &FreeplayState::waitshit);
    r.field("camFollow", &FreeplayState::camFollow);
    r.field("thumbnail", &FreeplayState::thumbnail);
    r.field("recordSmall", &FreeplayState::recordSmall);
    r.field("difficultyBar", &FreeplayState::difficultyBar);
    r.field("loadIn", &FreeplayState::loadIn);
    r.field("loadOut", &FreeplayState::loadOut);
    // The default of 0 lets a call by name without an argument refresh the highlight without
    // moving it; changeDiff has the same default.
    r.method("changeSelection", &FreeplayState::changeSelection, rt::defaults(Int(0)));
    r.method("changeDiff", &FreeplayState::changeDiff, rt::defaults(Int(0)));
    r.method("tweenThumbnail", &FreeplayState::tweenThumbnail);
    r.method("getBPM", &FreeplayState::getBPM);
    r.method("deleteLoadIn", &FreeplayState::deleteLoadIn);
    r.factory();
}
