// The play state's beat and step reactions, on a state whose scene is put together by hand
// from the generated pack's characters and icons: camera bumps, icon bops, dances, the song
// and stage effects, the lyric line, and the vocals kept in time on the headless audio clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/tweens/NxTweenManager.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/WiggleEffect.h"
#include "tests/nexus/sound/SoundFixture.h"
#include "tests/source/CharacterFixture.h"

namespace {

// A sprite with one single-frame animation per name, played by name like a stage prop.
Ref<NxSprite> prop(const std::vector<std::string>& animations) {
    // Every name gets its own 1x1 frame, placed at x = its index. For example {"idle", "bop2"}
    // gives "idle0000" at x 0 and "bop20000" at x 1, and the prefix lookup below finds each
    // animation by the part before the zeros.
    std::string xml = "<TextureAtlas imagePath=\"p.png\">";
    for (size_t i = 0; i < animations.size(); ++i)
        xml += "<SubTexture name=\"" + animations[i] + "0000\" x=\"" + std::to_string(i) +
               "\" y=\"0\" width=\"1\" height=\"1\"/>";
    xml += "</TextureAtlas>";
    auto sprite = make<NxSprite>();
    // The bitmap is as many pixels wide as there are names, so the last frame, at x = size - 1,
    // still lies inside it.
    sprite->set_frames(NxAtlasFrames::fromSparrow(
        rt::Dynamic(make<display::BitmapData>(static_cast<Int>(animations.size()), 1)), xml));
    for (const auto& name : animations)
        sprite->animation->addByPrefix(name, name, 24, false);
    return sprite;
}

} // namespace

// Fixture for calling beatHit and stepHit directly on a PlayState. The cameras and icons belong to
// the state, but the characters, stage name and misses are static, and the sound front end, mixer
// and tween manager are global. SetUp therefore replaces or clears them and TearDown does so
// again, or one test's values would reach the next.
class PlayStateBeatsTest : public CharacterFixture {
protected:
    Ref<PlayState> state;
    // The front end installed before the test, put back in TearDown.
    Ref<SoundFrontEnd> oldSound;
    std::unique_ptr<app::HeadlessAudioDevice> device;
    // Time read by the audio device through the lambda in SetUp. No test of this class moves it,
    // so a sound stays at the position it was started from.
    double now = 0;

    void SetUp() override {
        CharacterFixture::SetUp();
        app::AudioMixer::shared().reset();
        device = std::make_unique<app::HeadlessAudioDevice>([this] { return now; });
        oldSound = NxG::sound;
        // A new front end starts with its own sound list, so soundsPlaying() counts just what the
        // current test has started.
        NxG::sound = make<SoundFrontEnd>();
        // Tweens left by earlier code would otherwise be advanced by settle() together with those
        // of the test.
        NxTween::globalManager->clear();
        // The stage effects depend on this saved option; the stage test overrides it for each
        // case.
        NxG::save->data.set("distractions", true);

        state = make<PlayState>();
        state->camGame = make<NxCamera>(0, 0, 1280, 720, 1);
        state->camHUD = make<NxCamera>(0, 0, 1280, 720, 1);
        NxG::camera = state->camGame;
        PlayState::dad = make<Character>(100, 100, std::string("dad"));
        PlayState::gf = make<Character>(400, 130, std::string("gf"));
        PlayState::boyfriend = make<Boyfriend>(770, 450, std::string("bf"));
        state->iconP1 = make<HealthIcon>(std::string("bf"), true);
        state->iconP2 = make<HealthIcon>(std::string("dad"), false);
        PlayState::curStage = "stage";
        PlayState::misses = 0;
    }

    void TearDown() override {
        // Tweens go first, while the cameras and sprites they act on still exist.
        NxTween::globalManager->clear();
        PlayState::dad = nullptr;
        PlayState::gf = nullptr;
        PlayState::boyfriend = nullptr;
        PlayState::curStage = "";
        PlayState::misses = 0;
        NxG::camera = nullptr;
        state = nullptr;
        // At this point NxG::sound is still the fixture's own front end, so it must be destroyed
        // before the old one is put back.
        if (NxG::sound) NxG::sound->destroy(true);
        NxG::sound = oldSound;
        device.reset();
        app::AudioMixer::shared().reset();
        display::SoundChannel::pumpEvents();
        CharacterFixture::TearDown();
    }

    // Sets the song and beat that beatHit reads, then calls it once. No beats in between are run,
    // so a test may jump ahead, go back or repeat a beat.
    void beat(const std::string& song, Int number) {
        state->curSong = song;
        state->curBeat = number;
        state->beatHit();
    }

    // Runs the tween manager on, to where every tween of a beat has ended.
    static void settle(Float seconds) { NxTween::globalManager->update(seconds); }

    // Counts the playing entries of the front end's list. Slots may be null, hence the check
    // before each use.
    Int soundsPlaying() const {
        Int count = 0;
        for (const auto& sound : *NxG::sound->list->members)
            if (sound && sound->exists && sound->get_playing()) ++count;
        return count;
    }
};

TEST_F(PlayStateBeatsTest, CameraBumpsFollowTheFirstRuleThatApplies) {
    struct Case {
        const char* song;
        Int beat;
        Bool zooming;
        Float world, hud;
    };
    // world and hud are the amounts added to a zoom of 1, and 0 means no bump. Beat 437 is 4 * 109
    // + 1, so its bump can come only from the Vude stretch. Beat 120 is a multiple of 4: if both
    // rules applied, the world zoom would be 1 + 0.02 + 0.015 = 1.035 instead of 1.02.
    const Case cases[] = {
        {"Vude", 437, true, 0.015, 0.03}, // the Vude stretch bumps on every beat
        {"Vude", 493, true, 0, 0},        // past it, and not a multiple of 4
        {"Vude", 492, true, 0.015, 0.03}, // past it, a multiple of 4
        {"Voca", 120, true, 0.02, 0.05},  // only the Voca bump, not also the ordinary one
        {"Voca", 250, true, 0.02, 0.05},    {"Voca", 200, true, 0.015, 0.03}, {"Voca", 201, true, 0, 0},
        {"Tutorial", 8, true, 0.015, 0.03}, {"Tutorial", 8, false, 0, 0},     {"Vude", 437, false, 0, 0},
        {"Voca", 120, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " " + std::to_string(c.beat) + (c.zooming ? " zooming" : ""));
        // Bumps add to the current zoom and the cameras are shared by the cases, so both go back
        // to 1 each time.
        state->camGame->set_zoom(1);
        state->camHUD->set_zoom(1);
        state->camZooming = c.zooming;
        beat(c.song, c.beat);
        EXPECT_DOUBLE_EQ(state->camGame->zoom, 1 + c.world);
        EXPECT_DOUBLE_EQ(state->camHUD->zoom, 1 + c.hud);
    }
}

TEST_F(PlayStateBeatsTest, IconsGrowAndTheWaveClockAdvancesByABeat) {
    // Widths are read before the beat, because the expected growth of 30 is relative to whatever
    // size the icons have.
    const Float p1 = state->iconP1->width, p2 = state->iconP2->width;
    // At 120 beats a minute a beat lasts 60000 / 120 = 500 ms, the value expected of the shader's
    // clock below.
    Conductor::changeBPM(120);
    beat("Tutorial", 1);
    EXPECT_DOUBLE_EQ(state->iconP1->width, p1 + 30);
    EXPECT_DOUBLE_EQ(state->iconP2->width, p2 + 30);
    EXPECT_EQ(state->wiggleShit->shader->uTime->value, std::vector<Float>{500.0}) << "milliseconds of a beat";
}

TEST_F(PlayStateBeatsTest, CharactersDanceOnTheirBeatsUnlessSinging) {
    // These are references to the static fields, so assigning a new character to dad further down
    // replaces the opponent that beatHit sees.
    auto& gf = PlayState::gf;
    auto& bf = PlayState::boyfriend;
    auto& dad = PlayState::dad;

    // gf every gfSpeed beats: her dance alternates halves.
    state->gfSpeed = 2;
    // Only a change is checked, not a name, so the test does not depend on which half of the dance
    // she starts with. Beat 1 is not a multiple of gfSpeed 2 and leaves her alone; beat 2 is.
    const std::string gfBefore = animName(*gf);
    beat("Tutorial", 1);
    EXPECT_EQ(animName(*gf), gfBefore);
    beat("Tutorial", 2);
    EXPECT_NE(animName(*gf), gfBefore);

    // The player idles on idleBeat, but not over a sing animation.
    bf->playAnim("hey");
    beat("Tutorial", 3);
    EXPECT_EQ(animName(*bf), "hey");
    beat("Tutorial", 4);
    EXPECT_EQ(animName(*bf), "idle");
    bf->playAnim("singUP");
    // Any number that divides 4 also divides 8, so if beat 4 was an idle beat this is one too, and
    // only the sing animation can have held the idle back.
    beat("Tutorial", 8);
    EXPECT_EQ(animName(*bf), "singUP");

    // The opponent dances every beat unless singing or cheering (an opponent with a cheer).
    dad = make<Character>(100, 100, std::string("bf"));
    for (const char* held : {"singLEFT", "hey"}) {
        dad->playAnim(held);
        beat("Tutorial", 9);
        EXPECT_EQ(animName(*dad), held);
    }
    // The same beat 9 now does bring the idle back, so it was the animation's name, not the beat,
    // that held the two above.
    dad->playAnim("scared");
    beat("Tutorial", 9);
    EXPECT_EQ(animName(*dad), "idle");
}

// This player changes animation on both 5 and 6, so its dance is not tied to every fourth beat.
// Beat 7 shows that singing still holds it.
TEST_F(PlayStateBeatsTest, ARiloPlayerAlternatesSides) {
    PlayState::boyfriend = make<Boyfriend>(770, 450, std::string("rilo"));
    beat("Tutorial", 5);
    EXPECT_EQ(animName(*PlayState::boyfriend), "danceLeft");
    beat("Tutorial", 6);
    EXPECT_EQ(animName(*PlayState::boyfriend), "danceRight");
    PlayState::boyfriend->playAnim("singDOWN");
    beat("Tutorial", 7);
    EXPECT_EQ(animName(*PlayState::boyfriend), "singDOWN");
}

TEST_F(PlayStateBeatsTest, SongEffectsTweenToTheirTargets) {
    // The name "x" is arbitrary: only the visibility and alpha of these two sprites are checked.
    state->bgblack = prop({"x"});
    state->bgblack->set_visible(false);
    state->light1 = prop({"x"});
    state->light1->set_visible(false);
    state->camGame->set_zoom(1);
    state->defaultCamZoom = 0.9;
    PlayState::dad = make<Character>(100, 100, std::string("bf")); // one with a cheer

    // The zoom runs from 1 to 1.2 in 0.2 s: halfway it must lie strictly between the two, and
    // after the second 0.1 s it must have arrived.
    beat("Vude", 494);
    EXPECT_EQ(animName(*PlayState::dad), "hey");
    settle(0.1);
    EXPECT_GT(state->camGame->zoom, 1);
    EXPECT_LT(state->camGame->zoom, 1.2);
    settle(0.1);
    EXPECT_DOUBLE_EQ(state->camGame->zoom, 1.2);
    // This beat also lowers the resting zoom from 0.9 to 0.8. The later Zuvovidur steps build on
    // that value, so the order of the blocks matters.
    beat("Vude", 496);
    EXPECT_EQ(state->defaultCamZoom, 0.8);
    settle(0.2);
    EXPECT_DOUBLE_EQ(state->camGame->zoom, 0.8);

    beat("Bobbin", 15);
    EXPECT_EQ(animName(*PlayState::boyfriend), "hey");

    // The cover is shown at alpha 0 and fades in over 2.5 s: not yet full after 2.4 s, full 0.1 s
    // later.
    beat("Voca", 312);
    EXPECT_TRUE(state->bgblack->visible);
    EXPECT_EQ(state->bgblack->alpha, 0);
    settle(2.4);
    EXPECT_LT(state->bgblack->alpha, 1);
    settle(0.1);
    EXPECT_DOUBLE_EQ(state->bgblack->alpha, 1);

    // Hidden again, so that the next check proves beat 198 shows the cover itself.
    state->bgblack->set_visible(false);
    beat("Zuvovidur", 198);
    settle(0.3);
    EXPECT_TRUE(state->bgblack->visible);
    EXPECT_DOUBLE_EQ(state->bgblack->alpha, 1);
    beat("Zuvovidur", 200);
    EXPECT_TRUE(state->light1->visible);
    // The resting zoom is still 0.8 from Vude's beat 496, so the target is 0.8 + 0.3 = 1.1.
    settle(0.2);
    EXPECT_DOUBLE_EQ(state->camGame->zoom, 1.1) << "defaultCamZoom + 0.3";
    // Together with the 0.2 s above, 7.5 s have passed since beat 200, by which time the cover has
    // faded out.
    settle(7.3);
    EXPECT_DOUBLE_EQ(state->bgblack->alpha, 0);
    beat("Zuvovidur", 230);
    settle(5.9);
    EXPECT_DOUBLE_EQ(state->camGame->zoom, 0.8);
    // The cover is hidden at once, while the light fades over 0.4 s and keeps its visible flag
    // until beat 266 clears it.
    beat("Zuvovidur", 264);
    EXPECT_FALSE(state->bgblack->visible);
    settle(0.4);
    EXPECT_DOUBLE_EQ(state->light1->alpha, 0);
    EXPECT_TRUE(state->light1->visible);
    beat("Zuvovidur", 266);
    EXPECT_FALSE(state->light1->visible);

    // Without the sprites (optimisation mode) the same beats do nothing else.
    state->bgblack = nullptr;
    state->light1 = nullptr;
    for (Int b : {198, 200, 264, 266})
        beat("Zuvovidur", b);
    beat("Voca", 312);
}

TEST_F(PlayStateBeatsTest, TheCrowdCheersAboveCombo50AndTheBannerOnlyWithoutMisses) {
    state->perfect = prop({"perfect"});
    state->perfect->set_visible(false);
    // Exactly 50 is not enough for the cheer, but the banner does not depend on the combo and
    // appears with no misses.
    state->combo = 50;
    beat("Vude", 566);
    EXPECT_EQ(soundsPlaying(), 0);
    EXPECT_TRUE(state->perfect->visible);
    EXPECT_EQ(animName(*state->perfect), "perfect");

    state->perfect->set_visible(false);
    // The reverse case: 51 is enough for the cheer, and a single miss keeps the banner away.
    state->combo = 51;
    PlayState::misses = 1;
    beat("Zuvovidur", 269);
    EXPECT_EQ(soundsPlaying(), 1);
    EXPECT_FALSE(state->perfect->visible);

    // Each song's banner beat only.
    PlayState::misses = 0;
    beat("Tutorial", 112);
    EXPECT_FALSE(state->perfect->visible);
    beat("Vanish", 389);
    EXPECT_TRUE(state->perfect->visible);
}

TEST_F(PlayStateBeatsTest, TheEndlessLyricLineKeepsOnEmptyEntriesAndClearsOnADash) {
    // The beat is the index into this array: beat 1 gives "A", beat 2 an empty entry, beat 3 the
    // dash. Beat 9 lies past the end and clears the line.
    state->lyricsArray = {"", "A", "", "-"};
    struct Step {
        const char* song;
        Int beat;
        const char* shown;
    };
    // Each step starts from the text the one before it left. The second "Endless" beat 1 puts "A"
    // back, so that Voca's beat 3 can be seen to leave it and beat 9 to clear it.
    const Step steps[] = {{"Endless", 1, "A"}, {"Endless", 2, "A"}, {"Endless", 3, ""},
                          {"Endless", 1, "A"}, {"Voca", 3, "A"},    {"Endless", 9, ""}};
    for (const Step& s : steps) {
        beat(s.song, s.beat);
        EXPECT_EQ(state->lyrics->text, s.shown) << s.song << " " << s.beat;
    }
}

TEST_F(PlayStateBeatsTest, StageEffectsPlayPerStageOnlyWithDistractions) {
    struct Case {
        const char* stage;
        const char* song;
        Int beat, combo;
        Bool distractions;
        const char* salsa2; // "" when untouched
        const char* salsa;
        const char* boppers;
    };
    // On the expo stages fiestaSalsa follows the beat's parity: odd 567 gives light1, even 566
    // gives light2. fiestaSalsa2 cheers only on a given beat of a song with a combo above 50, and
    // dances otherwise. Voca's beat 313 is such a beat on "expo-two" but not on "expo".
    const Case cases[] = {
        {"expo", "Vude", 567, 51, true, "cheer", "light1", ""},
        {"expo", "Vude", 566, 51, true, "dance", "light2", ""},
        {"expo", "Vude", 568, 50, true, "dance", "light2", ""},
        {"expo", "Zuvovidur", 270, 60, true, "cheer", "light2", ""},
        {"expo", "Voca", 313, 60, true, "dance", "light1", ""},
        {"expo-two", "Voca", 313, 60, true, "cheer", "light1", ""},
        {"expo-two", "Vude", 600, 60, true, "dance", "light2", ""},
        {"concert", "Tutorial", 3, 0, true, "", "", "bop2"},
        {"expo", "Vude", 567, 51, false, "", "", ""},
        {"stage", "Tutorial", 3, 0, true, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + c.song + " " + std::to_string(c.beat));
        NxG::save->data.set("distractions", c.distractions);
        PlayState::curStage = c.stage;
        // New props for every case, all set to "idle", so that an animation from the case before
        // cannot pass for this one's.
        state->fiestaSalsa2 = prop({"idle", "cheer", "dance"});
        state->fiestaSalsa = prop({"idle", "light1", "light2"});
        state->simpsBoppers = prop({"idle", "bop2"});
        for (const auto& s : {state->fiestaSalsa2, state->fiestaSalsa, state->simpsBoppers})
            s->animation->play("idle");
        state->combo = c.combo;
        beat(c.song, c.beat);
        // Turns "idle" into the empty string, which the table uses for a sprite the beat did not
        // touch.
        auto shown = [](const Ref<NxSprite>& s) {
            const std::string name = s->animation->get_name().value_or("");
            return name == "idle" ? std::string() : name;
        };
        EXPECT_EQ(shown(state->fiestaSalsa2), c.salsa2);
        EXPECT_EQ(shown(state->fiestaSalsa), c.salsa);
        EXPECT_EQ(shown(state->simpsBoppers), c.boppers);
    }

    // A stage kept from an earlier play (optimisation mode) has none of its sprites here.
    state->fiestaSalsa = state->fiestaSalsa2 = state->simpsBoppers = nullptr;
    // Nothing is compared here: the test passes if each beat returns with all three sprites null.
    for (const char* stage : {"expo", "expo-two", "concert"}) {
        PlayState::curStage = stage;
        beat("Vude", 567);
    }
}

TEST_F(PlayStateBeatsTest, ADivisorOf0IsTheRuntimesError) {
    // beatHit takes the beat modulo gfSpeed, and 0 must raise the runtime's own error with this
    // exact message. FAIL is reached only if the call returns normally.
    state->gfSpeed = 0;
    try {
        beat("Tutorial", 1);
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.message(), "Mod by 0 Error.");
    }
}

TEST_F(PlayStateBeatsTest, VocalsResynchroniseOnlyWhenMoreThan20msAway) {
    struct Case {
        Float musicAt;
        Bool resyncs;
    };
    // With the song at 1000, music at 1020 or 980 is exactly 20 ms away and is left alone; 1020.5
    // and 979.5 are 20.5 ms away and trigger the resync.
    for (const Case& c : {Case{1020, false}, Case{1020.5, true}, Case{979.5, true}, Case{980, false}}) {
        SCOPED_TRACE(c.musicAt);
        NxG::sound->music = SoundFixture::loaded(5000);
        NxG::sound->music->play(true, c.musicAt);
        state->vocals = SoundFixture::loaded(5000);
        // The vocals start far from every music position in the table, so a resync cannot be
        // missed. In the other cases they stay at 300, though 700 ms behind the song: it is the
        // music's distance that decides.
        state->vocals->play(true, 300);
        Conductor::songPosition = 1000;
        state->curStep = 1;
        state->stepHit();
        if (c.resyncs) {
            // Positions are whole samples of the mixer.
            EXPECT_NEAR(Conductor::songPosition, c.musicAt, 0.05);
            // The song position is taken from the music's own time, so these two match exactly,
            // without the tolerance used above.
            EXPECT_EQ(Conductor::songPosition, NxG::sound->music->get_time());
            EXPECT_NEAR(state->vocals->get_time(), c.musicAt, 0.05);
            EXPECT_TRUE(state->vocals->get_playing());
        } else {
            EXPECT_EQ(Conductor::songPosition, 1000);
            EXPECT_NEAR(state->vocals->get_time(), 300, 0.05);
        }
        EXPECT_EQ(state->songLength, 5000);
        // Both are stopped before the next case replaces them, so they do not play on in the
        // shared mixer.
        NxG::sound->music->stop();
        state->vocals->stop();
    }
}

TEST_F(PlayStateBeatsTest, LiveNotesAreSortedByYEachBeat) {
    state->notes = make<NxTypedGroup<Note>>();
    std::vector<Ref<Note>> made;
    for (Float y : {50.0, 10.0, 30.0, 10.0}) {
        auto note = make<Note>(0, 0);
        note->y = y;
        made.push_back(note);
        state->notes->add(note);
    }
    // remove leaves a null in the group instead of closing the gap, so sorting has to cope with
    // it; the checks below expect it to end up last.
    state->notes->remove(made[2]); // an empty slot among them
    auto order = [&] {
        std::vector<Note*> out;
        for (const auto& n : *state->notes->members)
            out.push_back(n.get());
        return out;
    };

    // Not before the chart is generated.
    beat("Tutorial", 1);
    EXPECT_EQ(order(), (std::vector<Note*>{made[0].get(), made[1].get(), nullptr, made[3].get()}));

    state->generatedMusic = true;
    PlayStateChangeables::useDownscroll = false;
    beat("Tutorial", 2);
    EXPECT_EQ(order(), (std::vector<Note*>{made[0].get(), made[1].get(), made[3].get(), nullptr}))
        << "descending y; equal ones keep their order";
    PlayStateChangeables::useDownscroll = true;
    // The first note drops from 50 to 20 but is still the largest, so ascending order puts it
    // after the two at 10. Those two keep their order in both directions.
    made[0]->y = 20;
    beat("Tutorial", 3);
    EXPECT_EQ(order(), (std::vector<Note*>{made[1].get(), made[3].get(), made[0].get(), nullptr}));
    // The flag is static and would otherwise stay set for later tests.
    PlayStateChangeables::useDownscroll = false;
}
