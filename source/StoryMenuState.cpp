// Sections: construction, create, per frame, week and difficulty, confirming, reflection.

#include "source/StoryMenuState.h"

#include <cmath>
#include <memory>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenType.h"
#include "nexus/util/NxTimer.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/CutsceneState.h"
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

// One flag per week, shared by all instances of the menu. isUnlocked counts a week past the end of
// this list as locked, so a new week needs a flag here to be playable.
std::vector<Bool> StoryMenuState::weekUnlocked = {true, true};

namespace {

// The layout panel the week titles and the track list are placed by: (0, 56), 1280 × 400.
constexpr Float kStoryPanelX = 0, kStoryPanelY = 56, kStoryPanelHeight = 400;

std::string storyUpperCase(std::string text) {
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// These names are also the animation names create gives the difficulty bar, so the two sets have
// to stay the same.
const char* storyDifficultyName(Int difficulty) {
    switch (difficulty) {
    case 0:
        return "easy";
    case 2:
        return "hard";
    default:
        return "normal";
    }
}

} // namespace

// ---- construction ----

void StoryMenuState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    lerpScore = intendedScore = 0;
    movedBack = selectedWeek = stopspamming = false;
    // The menu opens on the second week, at normal difficulty, since weeks count from 0.
    curWeek = 1;
    // weekNames, weekCharacters and weekData are parallel lists indexed by curWeek; a week added
    // to one needs its entry in the others too.
    weekNames = {"Learning", "Concert Conundrum"};
    weekCharacters = {{"", "", ""}, {"", "", ""}};
    curDifficulty = 1;
    // The first song of a week is the one whose chart selectWeek reads; the whole list becomes the
    // story playlist.
    weekData = {{"Tutorial"}, {"Vude", "Zuvovidur", "Voca"}};
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

bool StoryMenuState::isUnlocked(Int week) {
    // An index out of range counts as locked instead of being read. selectWeek relies on this to
    // turn a negative curWeek away before using it as an index.
    return week >= 0 && static_cast<size_t>(week) < weekUnlocked.size() &&
           weekUnlocked[static_cast<size_t>(week)];
}

// ---- create ----

void StoryMenuState::create() {
    // The menu runs its own loadIn and loadOut animations, so the shared state transitions are
    // skipped on both sides.
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;

    // Callbacks hold the menu weakly: the menu owns loadIn, whose animation stores the callback,
    // so a strong reference would close a cycle and keep the menu alive.
    std::weak_ptr<StoryMenuState> weak = std::static_pointer_cast<StoryMenuState>(shared_from_this());
    loadIn = make<menus::Transition>(0, 0, "in");
    loadOut = make<menus::Transition>(0, 0, "out");
    loadIn->animation->finishCallback = [weak](const std::optional<std::string>&) {
        Ref<StoryMenuState> self = weak.lock();
        if (self && self->loadIn) self->remove(self->loadIn);
    };
    // Hidden until the player goes back; update then makes it visible and plays it.
    loadOut->set_alpha(0);
    loadOut->scrollFactor->set(0, 0);
    loadIn->scrollFactor->set(0, 0);

    DiscordClient::changePresence("In the Story Mode Menu", std::nullopt);

    transIn = NxTransitionableState::defaultTransIn;
    transOut = NxTransitionableState::defaultTransOut;

    // A track that is already playing carries on without a restart when the player comes from
    // another menu.
    if (NxG::sound->music && !NxG::sound->music->get_playing())
        NxG::sound->playMusic(Paths::musicPath("freakyMenu"));

    persistentUpdate = persistentDraw = true;

    scoreText = make<NxText>(10, 10, 0, std::string("SCORE: 49324858"), 36);
    scoreText->setFormat(std::string("VCR OSD Mono"), 32);
    txtWeekTitle = make<NxText>(NxG::width * 0.7, 10, 0, std::string(), 32);
    txtWeekTitle->setFormat(std::string("VCR OSD Mono"), 32, 0xFFFFFFFFu, std::string("right"));
    txtWeekTitle->set_alpha(0.7);

    const Ref<NxAtlasFrames> uiTex = Paths::sparrowFrames("campaign_menu_UI_assets");

    grpWeekText = make<NxTypedGroup<MenuItem>>();
    add(grpWeekText);

    auto bg = make<RiloBG>(0, 0);
    bg->scrollFactor->set(0, 0);
    add(bg);

    grpWeekCharacters = make<NxTypedGroup<MenuCharacter>>();
    grpLocks = make<NxTypedGroup<NxSprite>>();
    add(grpLocks);

    TRACE("Line 70");

    for (size_t i = 0; i < weekData.size(); ++i) {
        const Int week = static_cast<Int>(i);
        auto item = make<MenuItem>(0, kStoryPanelY + kStoryPanelHeight + 10, week);
        // Rows start at 56 + 400 + 10 = 466 and are spaced by their height plus 20: with a height
        // of 100, week 1 starts at 586.
        item->set_y(item->y + (item->get_height() + 20) * static_cast<Float>(i));
        item->targetY = static_cast<Float>(i);
        grpWeekText->add(item);
        item->screenCenter(NxAxes::X);
        item->set_antialiasing(true);
        if (!isUnlocked(week)) {
            // Placed 10 pixels right of the title, so it has to come after screenCenter has given
            // the item its final x.
            auto lock = make<NxSprite>(item->get_width() + 10 + item->x);
            lock->set_frames(uiTex);
            lock->animation->addByPrefix("lock", "lock");
            lock->animation->play("lock");
            // The ID holds the week index; update uses it to find the row whose height on screen
            // the lock follows.
            lock->ID = week;
            lock->set_antialiasing(true);
            grpLocks->add(lock);
        }
    }

    TRACE("Line 96");

    // The order matters: updateText gives the figure at position k the week's k-th character name,
    // and selectWeek plays the confirm animation on the one at position 1.
    grpWeekCharacters->add(make<MenuCharacter>(0, 100, 0.5, false));
    grpWeekCharacters->add(make<MenuCharacter>(450, 25, 0.9, true));
    grpWeekCharacters->add(make<MenuCharacter>(850, 100, 0.5, true));

    difficultySelectors = make<NxTypedGroup<NxSprite>>();
    add(difficultySelectors);
    TRACE("Line 124");

    auto record = make<NxSprite>(-750, -250);
    record->loadGraphic(rt::Dynamic(Paths::imagePath("menuBG/record")));
    record->setGraphicSize(rt::floatToInt(record->width * 1.25));
    record->updateHitbox();
    record->set_antialiasing(true);
    add(record);
    rt::Dynamic looping = rt::Dynamic::record();
    looping.set("type", NxTweenType::LOOPING);
    // One turn takes 20 seconds, and the looping type repeats it for as long as the menu lives.
    NxTween::angle(record, record->angle, 360, 20, looping);

    difficultyBar = make<NxSprite>(500, 175);
    difficultyBar->scrollFactor->set(0, 0);
    difficultyBar->set_frames(Paths::sparrowFrames("menuBG/difficultybar"));
    for (const char* level : {"easy", "normal", "hard"})
        difficultyBar->animation->addByPrefix(level, std::string("difficulty slider ") + level, 1, true);
    difficultyBar->set_antialiasing(true);
    difficultySelectors->add(difficultyBar);
    // Matches the starting curDifficulty of 1; changeDifficulty keeps the bar in step from then
    // on.
    difficultyBar->animation->play("normal");
    difficultyBar->setGraphicSize(rt::floatToInt(difficultyBar->width * 1.4));
    // With the shifts of 200 and 25 the bar ends up at (700, 200).
    difficultyBar->set_x(difficultyBar->x + 200);
    difficultyBar->set_y(difficultyBar->y + 25);

    add(grpWeekCharacters);

    txtTracklist =
        make<NxText>(NxG::width * 0.05, kStoryPanelX + kStoryPanelHeight + 100, 0, std::string("Tracks"), 32);
    txtTracklist->set_alignment(std::string("center"));
    txtTracklist->set_font(Paths::fontPath("tuvolo.ttf"));
    txtTracklist->set_color(0xFFE55777u);

    titleText = make<NxSprite>(435, 325);
    titleText->set_frames(Paths::sparrowFrames("menuBG/startbutton"));
    // Both animations use the same frames and differ in looping: "idle" repeats, while "press"
    // runs through once after a confirmation.
    titleText->animation->addByPrefix("idle", "startbutton", 24, true);
    titleText->animation->addByPrefix("press", "startbutton", 24, false);
    titleText->set_antialiasing(true);
    titleText->animation->play("idle");
    titleText->setGraphicSize(rt::floatToInt(titleText->width * 0.65));
    add(titleText);

    add(MenuBars::create("menuBG/storymodebars"));

    // The transitions are added last, after the bars, so that they lie over the rest of the menu.
    add(loadIn);
    add(loadOut);
    loadIn->animation->play("transition");

    // Has to wait until the character group and the track list exist, because it fills both and
    // skips whichever is null.
    updateText();

    TRACE("Line 165");

    MusicBeatState::create();
}

// ---- per frame ----

Int StoryMenuState::lerpTowards(Int lerp, Int target) {
    // Halves the distance at each call and rounds down: from 0 towards 1000 it gives 500, then
    // 750, then 875. The difference is taken in floating point, so two far apart scores cannot
    // overflow an Int. The pace follows the frame count and not the elapsed time.
    const Float next = std::floor(static_cast<Float>(lerp) + (static_cast<Float>(target) - lerp) * 0.5);
    return rt::floatToInt(next);
}

void StoryMenuState::update(Float elapsed) {
    lerpScore = lerpTowards(lerpScore, intendedScore);

    if (scoreText) scoreText->set_text("WEEK SCORE:" + rt::intToString(lerpScore));
    if (txtWeekTitle && curWeek >= 0 && static_cast<size_t>(curWeek) < weekNames.size()) {
        txtWeekTitle->set_text(storyUpperCase(weekNames[static_cast<size_t>(curWeek)]));
        // The width depends on the text just set, so the position is worked out again after it to
        // keep the title's right edge 10 pixels from the screen's.
        txtWeekTitle->set_x(NxG::width - (txtWeekTitle->get_width() + 10));
    }

    // A locked week has no difficulty to choose, so the selector is hidden while one is current.
    if (difficultySelectors) difficultySelectors->set_visible(isUnlocked(curWeek));

    if (grpLocks && grpWeekText)
        for (const Ref<NxSprite>& lock : *grpLocks->members) {
            // Rows can move from frame to frame, so each lock copies its row's y again. An ID that
            // names no row is skipped.
            if (!lock || lock->ID < 0 || static_cast<size_t>(lock->ID) >= grpWeekText->members->size())
                continue;
            if (const Ref<MenuItem>& item = grpWeekText->members->at(static_cast<size_t>(lock->ID)))
                lock->set_y(item->y);
        }

    const Ref<Controls> controls = get_controls();
    // movedBack shuts off all input handled here, and selectedWeek stops difficulty changes, which
    // would otherwise part the display from the chart already read. The accept key needs no such
    // test, since selectWeek returns by itself once a week is chosen.
    if (!movedBack) {
        if (!selectedWeek) {
            if (NxG::gamepads && NxG::gamepads->lastActive) {
                const Ref<NxGamepad> pad = NxG::gamepads->lastActive;
                if (pad->justPressed->get_DPAD_RIGHT()) changeDifficulty(1);
                if (pad->justPressed->get_DPAD_LEFT()) changeDifficulty(-1);
            }
            if (controls && controls->_rightP->check()) changeDifficulty(1);
            if (controls && controls->_leftP->check()) changeDifficulty(-1);
        }
        if (controls && controls->_accept->check()) selectWeek();
    }

    // Tested after the accept key: when both are pressed in one frame and the week is accepted,
    // selectedWeek is already true and going back is ignored.
    if (controls && controls->_back->check() && !movedBack && !selectedWeek) {
        NxG::sound->play(Paths::sound("cancelMenu"));
        movedBack = true;
        if (loadOut) {
            loadOut->set_alpha(1);
            loadOut->animation->play("transition");
            // The switch waits for the end of the closing animation; movedBack keeps further
            // presses out until then. The callback captures nothing, so it does not depend on the
            // menu's lifetime.
            loadOut->animation->finishCallback = [](const std::optional<std::string>&) {
                NxG::switchState(make<MainMenuState>());
            };
        }
    }

    MusicBeatState::update(elapsed);
}

// ---- week and difficulty ----

void StoryMenuState::changeDifficulty(Int change) {
    // Stepping past either end lands on the other: 2 + 1 = 3 becomes 0, and 0 - 1 becomes 2. A
    // larger step is not carried over by its size: 1 + 5 = 6 also becomes 0. A change of 0 just
    // refreshes the bar and the score.
    curDifficulty = rt::wrapAdd(curDifficulty, change);
    if (curDifficulty < 0) curDifficulty = 2;
    if (curDifficulty > 2) curDifficulty = 0;
    if (difficultyBar) difficultyBar->animation->play(storyDifficultyName(curDifficulty));
    intendedScore = Highscore::getWeekScore(curWeek, curDifficulty);
}

void StoryMenuState::changeWeek(Int change) {
    const Int weeks = static_cast<Int>(weekData.size());
    // Wraps like the difficulty does: with two weeks, 1 + 1 becomes 0 and 0 - 1 becomes 1.
    curWeek = rt::wrapAdd(curWeek, change);
    if (curWeek >= weeks) curWeek = 0;
    if (curWeek < 0) curWeek = weeks - 1;
    if (grpWeekText)
        for (size_t i = 0; i < grpWeekText->members->size(); ++i) {
            const Ref<MenuItem>& item = grpWeekText->members->at(i);
            if (!item) continue;
            // The row's distance from the chosen week: with curWeek 1, rows 0 and 1 get -1 and 0.
            // The index is cast to Int first, as an unsigned subtraction would wrap instead of
            // going negative.
            item->targetY = static_cast<Float>(static_cast<Int>(i) - curWeek);
            // Full opacity needs both: the row is the chosen one and its week is unlocked. A
            // locked week stays dim even when chosen.
            item->set_alpha(item->targetY == 0 && isUnlocked(curWeek) ? 1 : 0.6);
        }
    updateText();
}

void StoryMenuState::updateText() {
    // Guards the indexing below; for a week without data the figures and the track list keep what
    // they showed.
    const bool known = curWeek >= 0 && static_cast<size_t>(curWeek) < weekData.size();
    if (grpWeekCharacters && known && static_cast<size_t>(curWeek) < weekCharacters.size()) {
        const std::vector<std::string>& names = weekCharacters[static_cast<size_t>(curWeek)];
        // Bounded by the figures and by the names as well as by 3, so a short list leaves the
        // remaining figures unchanged.
        for (size_t k = 0; k < 3 && k < grpWeekCharacters->members->size() && k < names.size(); ++k)
            if (const Ref<MenuCharacter>& figure = grpWeekCharacters->members->at(k))
                figure->setCharacter(names[k]);
    }
    if (txtTracklist && known) {
        std::string text = "Tracks\n";
        for (const std::string& song : weekData[static_cast<size_t>(curWeek)])
            text += song + "\n";
        txtTracklist->set_text(storyUpperCase(text));
        // Centred anew for each text, since its width changes with the song names, then moved left
        // by 35% of the screen: 448 pixels at a width of 1280.
        txtTracklist->screenCenter(NxAxes::X);
        txtTracklist->set_x(txtTracklist->x - NxG::width * 0.35);
        txtTracklist->set_text(txtTracklist->text + "\n");
    }
    // Sets only the target; update moves the displayed score towards it.
    intendedScore = Highscore::getWeekScore(curWeek, curDifficulty);
}

// ---- confirming ----

void StoryMenuState::selectWeek() {
    // Chosen already: its chart is read and its start is on the way.
    if (selectedWeek) return;
    // The order matters: isUnlocked has ruled out a negative week before the cast to an unsigned
    // index.
    if (!isUnlocked(curWeek) || static_cast<size_t>(curWeek) >= weekData.size()) return;
    const std::vector<std::string>& playlist = weekData[static_cast<size_t>(curWeek)];
    if (playlist.empty()) return;

    // The chart first: one the pack lacks refuses the confirmation before anything changes.
    const std::string chart = Highscore::formatSong(Highscore::scoreKey(playlist[0]), curDifficulty);
    rt::Dynamic song;
    try {
        // Throws for a chart that is missing, empty, too large or unparsable. Returning from the
        // handler leaves selectedWeek false, so the player can choose again.
        song = Song::loadFromJson(chart, playlist[0]);
    } catch (const rt::Error& e) {
        TRACE("Cannot start week ", curWeek, ": ", e.what());
        return;
    }
    // A chart that was read may still be refused for play. The reason goes to PlayableChart::tell,
    // whereas a failed load is only traced.
    if (const std::optional<std::string> reason = PlayableChart::refusal(song)) {
        PlayableChart::tell(playlist[0], *reason);
        return;
    }

    if (!stopspamming) {
        NxG::sound->play(Paths::sound("confirmMenu"));
        if (grpWeekText && static_cast<size_t>(curWeek) < grpWeekText->members->size())
            if (const Ref<MenuItem>& item = grpWeekText->members->at(static_cast<size_t>(curWeek)))
                item->startFlashing();
        if (titleText) titleText->animation->play("press");
        if (grpWeekCharacters && grpWeekCharacters->members->size() > 1)
            if (const Ref<MenuCharacter>& figure = grpWeekCharacters->members->at(1))
                figure->animation->play("bfConfirm");
        // Keeps the sound and the animations from being started a second time.
        stopspamming = true;
    }

    // The play state's static fields carry the choice to the next screen, so they are all set
    // before the timer starts. Scores and misses go back to zero because a new campaign begins
    // here.
    PlayState::storyPlaylist = playlist;
    PlayState::isStoryMode = true;
    selectedWeek = true;
    PlayState::storyDifficulty = curDifficulty;
    PlayState::sicks = PlayState::bads = PlayState::shits = PlayState::goods = 0;
    PlayState::campaignMisses = 0;
    PlayState::SONG = song;
    PlayState::storyWeek = curWeek;
    PlayState::campaignScore = 0;

    std::weak_ptr<StoryMenuState> weak = std::static_pointer_cast<StoryMenuState>(shared_from_this());
    // The one second leaves room for the confirm animations. If the menu is gone by then, the weak
    // reference locks to null and nothing is started.
    make<NxTimer>()->start(1, [weak](NxTimer*) {
        if (Ref<StoryMenuState> self = weak.lock()) self->startWeek();
    });
}

void StoryMenuState::startWeek() {
    // Week 1, the second in the list, goes to the cutscene first; other weeks go straight to play.
    if (curWeek == 1)
        LoadingState::loadAndSwitchState(make<CutsceneState>(), true);
    else
        LoadingState::loadAndSwitchState(make<PlayState>(), true);
}

// ---- reflection ----

RT_REFLECT(StoryMenuState, "StoryMenuState", MusicBeatState) {
    // The strings are the names these members are looked up by at run time, so renaming a C++
    // member should leave its string as it is.
    r.field("scoreText", &StoryMenuState::scoreText);
    r.field("weekData", &StoryMenuState::weekData);
    r.field("curDifficulty", &StoryMenuState::curDifficulty);
    r.field("weekCharacters", &StoryMenuState::weekCharacters);
    r.field("weekNames", &StoryMenuState::weekNames);
    r.field("txtWeekTitle", &StoryMenuState::txtWeekTitle);
    r.field("curWeek", &StoryMenuState::curWeek);
    r.field("txtTracklist", &StoryMenuState::txtTracklist);
    r.field("grpWeekText", &StoryMenuState::grpWeekText);
    r.field("grpWeekCharacters", &StoryMenuState::grpWeekCharacters);
    r.field("grpLocks", &StoryMenuState::grpLocks);
    r.field("difficultySelectors", &StoryMenuState::difficultySelectors);
    r.field("difficultyBar", &StoryMenuState::difficultyBar);
    r.field("titleText", &StoryMenuState::titleText);
    r.field("loadOut", &StoryMenuState::loadOut);
    r.field("loadIn", &StoryMenuState::loadIn);
    r.field("movedBack", &StoryMenuState::movedBack);
    r.field("selectedWeek", &StoryMenuState::selectedWeek);
    r.field("stopspamming", &StoryMenuState::stopspamming);
    r.field("lerpScore", &StoryMenuState::lerpScore);
    r.field("intendedScore", &StoryMenuState::intendedScore);
    r.method("selectWeek", &StoryMenuState::selectWeek);
    // With the default of 0, a call by name without an argument refreshes the rows and texts and
    // leaves the week where it is.
    r.method("changeWeek", &StoryMenuState::changeWeek, rt::defaults(Int(0)));
    r.method("changeDifficulty", &StoryMenuState::changeDifficulty, rt::defaults(Int(0)));
    r.method("updateText", &StoryMenuState::updateText);
    r.factory();
    // The two transitions match construct's parameters and default to null when they are left out.
    r.factoryWith<Ref<TransitionData>, Ref<TransitionData>>(
        rt::defaults(Ref<TransitionData>(), Ref<TransitionData>()));
}
