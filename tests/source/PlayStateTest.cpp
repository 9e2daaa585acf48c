// The play state's record: the statics at program start, a fresh state's fields, access by
// name with conversion, and what constructing a state does to the engine.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Reflect.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/WiggleEffect.h"
#include "tests/nexus/sound/SoundFixture.h"

namespace {

// Puts back what a test writes into the statics and the engine.
struct Restore {
    // Being a destructor, this also runs when an ASSERT leaves the test early. Each test declares
    // it before its state, so it runs after the local reference is released, and clearing instance
    // then drops the one a test may have stored there. StaticsAtProgramStart expects SONG to be
    // null, so a test that leaves a chart behind could make it fail in the same process.
    ~Restore() {
        PlayState::storyWeek = 0;
        PlayState::startTime = 0;
        PlayState::isStoryMode = false;
        PlayState::SONG = nullptr;
        PlayState::storyPlaylist.clear();
        PlayState::instance = nullptr;
        PlayStateChangeables::safeFrames = 0;
        NxG::autoPause = true;
    }
};

} // namespace

// Reads mostly by name, which checks the registration together with the value. Nothing is
// constructed or written first, so the values are those the statics were initialised with.
TEST(PlayState, StaticsAtProgramStart) {
    EXPECT_TRUE(PlayState::SONG.isNull());
    EXPECT_EQ(rt::Reflect::getStatic("PlayState", "curStage"), rt::Dynamic("")) << "empty, not null";
    EXPECT_EQ(rt::Reflect::getStatic("PlayState", "storyDifficulty"), rt::Dynamic(Int(1)));
    EXPECT_EQ(rt::Reflect::getStatic("PlayState", "daPixelZoom"), rt::Dynamic(Float(6)));
    EXPECT_EQ(rt::Reflect::getStatic("PlayState", "songRate"), rt::Dynamic(1.5));
    EXPECT_EQ(rt::Reflect::getStatic("PlayState", "theFunne"), rt::Dynamic(true));
    EXPECT_TRUE(rt::Reflect::getStatic("PlayState", "pathToSm").isNull());
    EXPECT_TRUE(rt::Reflect::getStatic("PlayState", "rep").isNull());
    // One flag for each of the four lanes, all off.
    EXPECT_EQ(PlayState::noteBools, std::vector<Bool>(4, false));
    EXPECT_EQ(rt::Reflect::getStatic("PlayStateChangeables", "scrollSpeed"), rt::Dynamic(Float(0)));
}

TEST(PlayState, AFreshStateHoldsItsInitialValues) {
    Restore restore;
    auto state = make<PlayState>();
    EXPECT_EQ(state->defaultCamZoom, 1.05);
    EXPECT_EQ(state->lightningOffset, 8);
    EXPECT_EQ(state->trainCars, 8);
    EXPECT_EQ(state->health, 1);
    EXPECT_TRUE(state->canPause);
    EXPECT_TRUE(state->fc);
    EXPECT_EQ(state->dialogue, (std::vector<std::string>{"dad:blah blah blah", "bf:coolswag"}));
    EXPECT_EQ(state->dataColor, (std::vector<std::string>{"purple", "blue", "green", "red"}));
    ASSERT_TRUE(state->lyrics);
    EXPECT_EQ(state->lyrics->x, 0);
    EXPECT_EQ(state->lyrics->y, 100);
    // These two are read by name through the text object's own registration. 1280 is the full
    // width of the game.
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(state->lyrics), "fieldWidth").toFloat(), 1280);
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(state->lyrics), "size").toInt(), 37);
    EXPECT_EQ(state->lyrics->text, "");
    EXPECT_TRUE(state->video);

    // Every field, static and operation is registered on the class itself.
    const rt::ClassInfo& info = PlayState::staticClass();
    // The totals are exact, so registering or removing a field, static or method on PlayState
    // means changing the number here as well.
    EXPECT_EQ(info.members().size(), 130u);
    EXPECT_EQ(info.statics().size(), 45u);
    EXPECT_EQ(info.methods().size(), 41u);
    EXPECT_EQ(rt::Reflect::create("PlayState")->classInfo().name(), "PlayState")
        << "restarts build one by name";
}

TEST(PlayState, FieldsAndStaticsByNameConvertWhatIsWritten) {
    Restore restore;
    auto state = make<PlayState>();
    struct Case {
        const char* name;
        rt::Dynamic written;
        rt::Dynamic read;
    } fields[] = {
        {"combo", 2.7, Int(2)},
        {"health", Int(2), Float(2)},
        {"defaultCamZoom", "0.9", 0.9},
        {"curSong", "Tutorial", "Tutorial"},
        {"paused", Int(1), true},
        {"idleBeat", -3.9, Int(-3)},
        {"songScore", std::nan(""), Int(0)},
        {"keys", rt::Dynamic::array({true, false, Int(1), nullptr}),
         rt::Dynamic::array({true, false, true, false})},
        {"curBeat", 4.5, Int(4)}, // the base class's
    };
    for (const Case& c : fields) {
        SCOPED_TRACE(c.name);
        // setProperty reports whether it found the name, so a misspelt field stops the test here
        // and does not go on to compare a null.
        ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(state), c.name, c.written));
        // Compared as JSON text, which puts lists side by side by content and not by identity.
        EXPECT_TRUE(rt::Json::stringify(rt::Reflect::getProperty(Ref<rt::Object>(state), c.name)) ==
                    rt::Json::stringify(c.read));
    }
    // Statics follow the same rules as fields: the string "x" counts as true for a Bool, and the
    // number 2 becomes "2" in a list of strings.
    Case statics[] = {
        {"storyWeek", 2.7, Int(2)},
        {"startTime", Int(5), Float(5)},
        {"isStoryMode", "x", true},
        {"storyPlaylist", rt::Dynamic::array({"a", Int(2)}), rt::Dynamic::array({"a", "2"})},
        {"instance", rt::Dynamic(Ref<rt::Object>(state)), rt::Dynamic(Ref<rt::Object>(state))},
    };
    for (const Case& c : statics) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rt::Reflect::setStatic("PlayState", c.name, c.written));
        // equals is tried first and settles the instance case, where both sides are the same
        // object. The JSON text is needed for the list, which reads back as a separate array with
        // the same content.
        EXPECT_TRUE(rt::Reflect::getStatic("PlayState", c.name).equals(c.read) ||
                    rt::Json::stringify(rt::Reflect::getStatic("PlayState", c.name)) ==
                        rt::Json::stringify(c.read));
    }
    // The static now shares ownership of the state, which Restore gives up at the end.
    EXPECT_EQ(PlayState::instance, state);

    // SONG is itself a dynamic value, so nothing is converted and the record is shared: a later
    // change through either reference shows in both.
    rt::Dynamic chart = rt::Dynamic::record();
    rt::Reflect::setStatic("PlayState", "SONG", chart);
    EXPECT_TRUE(PlayState::SONG.sameReference(chart)) << "the chart record itself, not a copy";

    // PlayStateChangeables holds statics only as far as this test goes, and its Int cuts 7.9 to 7
    // in the same way.
    rt::Reflect::setStatic("PlayStateChangeables", "safeFrames", 7.9);
    EXPECT_EQ(PlayStateChangeables::safeFrames, 7);
}

TEST(PlayState, NamesItDoesNotKnowGoToTheBaseLookup) {
    Restore restore;
    auto state = make<PlayState>();
    const Ref<rt::Object> object = state;
    // An unknown name is no error: reading gives null and writing gives false. That differs from a
    // known field offered an object of the wrong class, which throws.
    EXPECT_TRUE(rt::Reflect::getProperty(object, "noSuchField").isNull());
    EXPECT_FALSE(rt::Reflect::setProperty(object, "noSuchField", Int(1)));
    EXPECT_TRUE(rt::Reflect::hasField(object, "persistentUpdate")) << "a field of the engine's state";
    // Fields of other game classes take an object of their class and refuse any other.
    struct Field {
        const char* name;
        Ref<rt::Object> value;
    } fields[] = {{"iconP1", make<HealthIcon>()}, {"wiggleShit", make<WiggleEffect>()}};
    for (const Field& f : fields) {
        // The state itself serves as the wrong object, since it is neither a HealthIcon nor a
        // WiggleEffect. The refused write comes first, so the accepted one also shows that the
        // field still works after a throw.
        EXPECT_THROW(rt::Reflect::setProperty(object, f.name, rt::Dynamic(object)), rt::Error) << f.name;
        EXPECT_TRUE(rt::Reflect::setProperty(object, f.name, rt::Dynamic(f.value))) << f.name;
        EXPECT_EQ(rt::Reflect::getProperty(object, f.name).asObject(), f.value) << f.name;
    }
    // Notes exist: the note list reads by name.
    state->unspawnNotes.push_back(make<Note>(0, 0));
    EXPECT_EQ(rt::Reflect::getProperty(object, "unspawnNotes").size(), 1u);
    // The list read by name holds the very same note objects as the field.
    EXPECT_EQ(rt::Reflect::getProperty(object, "unspawnNotes").at(0).as<Note>(), state->unspawnNotes[0]);
    // The values differ by 1, which is within 10 but not within the 0.5 passed as the third
    // argument below. The first call also shows that a call by name may leave out an optional
    // argument.
    EXPECT_EQ(rt::Reflect::callMethod(object, "NearlyEquals", {Int(1), Int(2)}), rt::Dynamic(true))
        << "within the default difference of 10";
    EXPECT_EQ(rt::Reflect::callMethod(object, "NearlyEquals", {Int(1), Int(2), Float(0.5)}),
              rt::Dynamic(false));
    EXPECT_EQ(rt::Reflect::callMethod(object, "findByTimeIndex", {Int(0)}), rt::Dynamic(Int(-1)));
    // A null note is accepted here, and the call yields null.
    EXPECT_TRUE(rt::Reflect::callMethod(object, "popUpScore", {nullptr}).isNull());
}

using PlayStateSound = SoundFixture;

TEST_F(PlayStateSound, ConstructingAStateStopsTheMusicAndAutoPause) {
    Restore restore;
    // Turned on explicitly, so that finding it off afterwards can only come from constructing the
    // state.
    NxG::autoPause = true;
    NxG::sound->playMusic(pcm(5000), 1);
    // Keeps a reference of its own, so the sound can still be asked whether it plays after the
    // state has stopped it. The check below makes sure it was playing to begin with.
    Ref<NxSound> music = NxG::sound->music;
    ASSERT_TRUE(music && music->get_playing());
    auto state = make<PlayState>(); // never switched to
    EXPECT_FALSE(music->get_playing());
    EXPECT_FALSE(NxG::autoPause);
    auto another = make<PlayState>();
    EXPECT_FALSE(NxG::autoPause) << "and nothing turns it on again";
}
