// The options menu's entries on a started game's settings store: the toggles' labels and
// presses, the safe-frame and frame-rate-cap steps, the two resets and the categories.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/FPS.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/Highscore.h"
#include "source/Main.h"
#include "source/Options.h"
#include "source/VeskEngineData.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"
#include "tests/source/StartedGame.h"

namespace {

// One row per on/off entry. It holds a factory instead of an entry because the test builds several
// entries for a key, each under a different stored value.
struct ToggleCase {
    std::function<Ref<Option>()> make;
    const char* key;
    const char* on;
    const char* off;
};

// Wraps the concrete class in a function returning Ref<Option>, so entries of different classes
// fit one table. The fixed "help" is the description the test later expects back.
template <class T> std::function<Ref<Option>()> maker() {
    return [] { return make<T>("help"); };
}

// The table is built on the first call and then shared. Building it creates no entry, since the
// factories run later inside the test, once a started game exists.
const std::vector<ToggleCase>& toggles() {
    static const std::vector<ToggleCase> cases = {
        {maker<AccuracyOption>(), "accuracyDisplay", "Accuracy on", "Accuracy off"},
        {maker<FPSOption>(), "fps", "FPS Counter on", "FPS Counter off"},
        {maker<MissSoundsOption>(), "missSounds", "Miss Sounds on", "Miss Sounds off"},
        {maker<DistractionsAndEffectsOption>(), "distractions", "Distractions on", "Distractions off"},
        {maker<FlashingLightsOption>(), "flashing", "Flashing Lights on", "Flashing Lights off"},
        {maker<AntialiasingOption>(), "antialiasing", "Antialiasing on", "Antialiasing off"},
        {maker<SongPositionOption>(), "songPosition", "Song Position on", "Song Position off"},
        {maker<BotPlay>(), "botplay", "BotPlay on", "BotPlay off"},
        {maker<Optimization>(), "optimize", "Optimization ON", "Optimization OFF"},
        {maker<GhostTapOption>(), "ghost", "Ghost Tapping", "No Ghost Tapping"},
        {maker<CpuStrums>(), "cpuStrums", "Light CPU Strums", "CPU Strums stay static"},
        {maker<DownscrollOption>(), "downscroll", "Downscroll", "Upscroll"},
        {maker<GraphicLoading>(), "cacheImages", "Preload Characters", "Do not Preload Characters"},
    };
    return cases;
}

// The value an entry's base operation throws.
std::string thrownValue(const std::function<void()>& call) {
    try {
        call();
    } catch (const rt::Error& e) {
        // Only rt::Error is turned into text; an exception of another type passes through and
        // fails the test.
        return e.value().toString();
    }
    // This text differs from the expected "stub!", so a call that returns normally shows up as a
    // readable mismatch.
    return "(nothing thrown)";
}

} // namespace

TEST(OptionToggles, LabelsFollowTheKeyAndTwoPressesRestoreIt) {
    // One game serves the whole table. That works because the rows have different keys, so a row
    // still finds its own key missing when its turn comes.
    StartedGame g;
    for (const ToggleCase& c : toggles()) {
        SCOPED_TRACE(c.key);
        // Missing, then each stored value: the label is read from the store when built.
        EXPECT_EQ(c.make()->getDisplay(), c.off) << "a missing key is off";
        g.set(c.key, true);
        EXPECT_EQ(c.make()->getDisplay(), c.on);
        g.set(c.key, false);
        // This entry is built while the key is false and is kept for both presses below. The label
        // changes therefore come from press() itself and not from building a new entry.
        Ref<Option> option = c.make();
        EXPECT_EQ(option->getDisplay(), c.off);
        EXPECT_EQ(option->getDescription(), "help");
        EXPECT_FALSE(option->getAccept());

        // Counted after the key has been stored, so overwriting it leaves the number alone and an
        // additional key would raise it.
        const size_t keysBefore = g.store.data().size();
        EXPECT_TRUE(option->press());
        EXPECT_EQ(g.get(c.key), rt::Dynamic(true));
        EXPECT_EQ(option->getDisplay(), c.on);
        EXPECT_TRUE(option->press());
        EXPECT_EQ(g.get(c.key), rt::Dynamic(false));
        EXPECT_EQ(option->getDisplay(), c.off);
        EXPECT_EQ(g.store.data().size(), keysBefore) << "no other key is written";

        // These entries respond to press() alone. Value and both steps end in the base operations,
        // which throw "stub!", so a caller must not use them on a toggle.
        EXPECT_EQ(thrownValue([&] { option->getValue(); }), "stub!");
        EXPECT_EQ(thrownValue([&] { option->left(); }), "stub!");
        EXPECT_EQ(thrownValue([&] { option->right(); }), "stub!");
    }
}

TEST(OptionToggles, TheCounterEntryShowsOrHidesTheCounterAtOnceAndBotPlayTracesEachPress) {
    StartedGame g;
    // The stored key and the counter on screen are separate, so both are switched on here. The
    // first press then turns true into false and must hide the counter, and the second must show
    // it again.
    g.set("fps", true);
    g.main.toggleFPS(true);
    auto fps = make<FPSOption>("help");
    fps->press();
    EXPECT_FALSE(g.main.fpsCounter->visible);
    fps->press();
    EXPECT_TRUE(g.main.fpsCounter->visible);

    // take() hands over the collected traces and empties them. Each comparison below can therefore
    // expect exactly one line, the one from the latest press.
    g.store.take();
    auto bot = make<BotPlay>("help");
    // The key has not been set in this test, and a missing key counts as off, so the first press
    // traces true.
    bot->press();
    EXPECT_EQ(g.store.take(), std::vector<std::string>{"BotPlay : true"});
    bot->press();
    EXPECT_EQ(g.store.take(), std::vector<std::string>{"BotPlay : false"});
}

TEST(OptionCategory, KeepsTheVeryListItWasGivenAndItsName) {
    StartedGame g;
    auto list = std::make_shared<OptionCategory::Options>();
    list->push_back(make<Judgement>("a"));
    auto category = make<OptionCategory>("Gameplay", list);
    // Appended after the category was built. It shows up in getOptions() because the category
    // holds the shared pointer and not a copy of the entries.
    list->push_back(make<FPSCapOption>("b"));
    // Comparing shared pointers tests identity: two separate lists with equal entries would not
    // pass.
    EXPECT_EQ(category->getOptions(), list);
    ASSERT_EQ(category->getOptions()->size(), 2u) << "an entry appended later belongs to it";
    EXPECT_EQ(category->getName(), "Gameplay");

    auto empty = make<OptionCategory>("", std::make_shared<OptionCategory::Options>());
    EXPECT_TRUE(empty->getOptions()->empty());
    EXPECT_EQ(empty->getName(), "") << "never the default \"New Category\"";
}

TEST(OptionSteps, SafeFramesLinesAndBounds) {
    StartedGame g;
    // The figures fit one calculation. TOTAL is frames * 1000 / 60 cut to whole milliseconds, and
    // the first three are 45, 90 and 135 scaled by TOTAL / 166 and rounded. For 5 frames, TOTAL is
    // 83, the scale is 0.5, and 22.5, 45 and 67.5 give 23, 45 and 68.
    const std::vector<std::pair<Int, std::string>> lines = {
        {1, "Safe Frames: 1 - SIK: 4ms GD: 9ms BD: 13ms SHT: 16ms TOTAL: 16ms"},
        {5, "Safe Frames: 5 - SIK: 23ms GD: 45ms BD: 68ms SHT: 83ms TOTAL: 83ms"},
        {10, "Safe Frames: 10 - SIK: 45ms GD: 90ms BD: 135ms SHT: 166ms TOTAL: 166ms"},
        {20, "Safe Frames: 20 - SIK: 90ms GD: 181ms BD: 271ms SHT: 333ms TOTAL: 333ms"},
    };
    auto judgement = make<Judgement>("help");
    EXPECT_TRUE(judgement->getAccept());
    EXPECT_EQ(judgement->getDisplay(), "Safe Frames");
    // Writing the store directly does not go through the entry, so the timings are recalculated by
    // hand before the line is read. A step with left() or right() does that itself, as the checks
    // further down show.
    for (const auto& [frames, line] : lines) {
        g.set("frames", frames);
        Conductor::recalculateTimings();
        EXPECT_EQ(judgement->getValue(), line);
    }

    // From 10, a step each way reaches the store and the hit windows at once.
    g.set("frames", Int(10));
    Conductor::recalculateTimings();
    // 11 frames are 183.3 ms, cut to 183; the step back to 10 gives 166.7, cut to 166.
    EXPECT_TRUE(judgement->right());
    EXPECT_EQ(g.get("frames"), rt::Dynamic(Int(11)));
    EXPECT_EQ(Conductor::safeZoneOffset, 183);
    EXPECT_TRUE(judgement->left());
    EXPECT_EQ(Conductor::safeZoneOffset, 166);

    // Pairs each end of the range 1 to 20 with the step that would leave it. Such a step returns
    // false and changes neither the store nor the displayed line.
    for (const auto& [bound, step] :
         std::vector<std::pair<Int, Bool (Option::*)()>>{{20, &Option::right}, {1, &Option::left}}) {
        g.set("frames", bound);
        Conductor::recalculateTimings();
        const std::string before = judgement->getValue();
        // The pointer names Option's method, but the call is virtual and so reaches Judgement's
        // own version instead of the throwing base.
        EXPECT_FALSE(((*judgement).*step)());
        EXPECT_EQ(g.get("frames"), rt::Dynamic(bound));
        EXPECT_EQ(judgement->getValue(), before);
    }
    EXPECT_TRUE(judgement->press()) << "accept redraws the unchanged label";
    EXPECT_EQ(judgement->getDisplay(), "Safe Frames");
}

TEST(OptionSteps, FrameRateCapSequences) {
    StartedGame g;
    // 144 is not a multiple of 10, so it cannot be mistaken for the result of an ordinary step of
    // 10.
    g.shell.headless.setRefreshRate(144);
    auto cap = make<FPSCapOption>("help");
    EXPECT_TRUE(cap->getAccept());
    EXPECT_EQ(cap->getDisplay(), "FPS Cap");

    // seen[i] is the cap expected after steps[i], so both lists must have the same length: the
    // loop below indexes seen with the position in steps.
    struct Case {
        const char* what;
        Int start;
        std::vector<char> steps; // 'r' or 'l'
        std::vector<Int> seen;
    };
    std::vector<Int> upFrom120;
    for (Int v = 130; v <= 290; v += 10)
        upFrom120.push_back(v);
    // The loop gives the 17 values from 130 to 290. The second 290 adds an eighteenth step, which
    // is pressed at the limit and must leave the cap there.
    upFrom120.push_back(290);
    // The limits are tested on the value before the step. From 285 a right step still adds 10 and
    // gives 295, and the next one sets 290. From 60 a left step gives 50, and the next one,
    // starting below 60, sets the refresh rate.
    const std::vector<Case> cases = {
        {"up to 290, where it stays", 120, std::vector<char>(upFrom120.size(), 'r'), upFrom120},
        {"past 290 comes back", 285, {'r', 'r'}, {295, 290}},
        {"down from the top", 290, {'l'}, {280}},
        {"below 60 is the refresh rate", 60, {'l', 'l'}, {50, 144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.set("fpsCap", c.start);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // A step returns true even when the cap stays at 290, unlike the safe frames, whose
            // refused steps return false.
            EXPECT_TRUE(c.steps[i] == 'r' ? cap->right() : cap->left());
            EXPECT_EQ(g.get("fpsCap"), rt::Dynamic(c.seen[i]));
            EXPECT_EQ(g.main.getFPSCap(), c.seen[i]) << "applied at once";
        }
    }
    // The last case left the cap at 144, equal to the display's rate, which adds "Hz (Refresh
    // Rate)" to the line. The 130 below has no such match and is shown bare.
    EXPECT_EQ(cap->getValue(), "Current FPS Cap: 144Hz (Refresh Rate)");
    g.set("fpsCap", Int(130));
    EXPECT_EQ(cap->getValue(), "Current FPS Cap: 130");

    // A display whose rate is unknown counts as 60: a cap of 0 would stall the game.
    g.shell.headless.setRefreshRate(0);
    // 50 is already below 60, so a single left step takes the refresh rate branch.
    g.set("fpsCap", Int(50));
    cap->left();
    EXPECT_EQ(g.get("fpsCap"), rt::Dynamic(Int(60)));
    EXPECT_EQ(cap->getValue(), "Current FPS Cap: 60Hz (Refresh Rate)");

    EXPECT_FALSE(cap->press());
    EXPECT_EQ(g.get("fpsCap"), rt::Dynamic(Int(60))) << "accept changes nothing";
}

TEST(OptionResets, TheSettingsResetArmsFirstAndClearsOnTheSecondPress) {
    StartedGame g;
    VeskEngineData::initSave();
    const std::vector<std::pair<const char*, rt::Dynamic>> changed = {
        {"downscroll", true},    {"frames", Int(5)},        {"fpsCap", Int(200)},
        {"changedHit", true},    {"changedHitX", Int(300)}, {"fps", true},
        {"antialiasing", false}, {"optimize", true},        {"leftBind", "Q"},
    };
    for (const auto& [key, value] : changed)
        g.set(key, value);
    g.main.toggleFPS(true);
    // Both resets exist side by side so that the test can show that each has its own confirm flag.
    auto reset = make<ResetSettings>("help");
    auto scores = make<ResetScoreOption>("help");
    EXPECT_EQ(reset->getDisplay(), "Reset Settings");

    EXPECT_TRUE(reset->press());
    EXPECT_EQ(reset->getDisplay(), "Confirm Settings Reset");
    for (const auto& [key, value] : changed)
        EXPECT_EQ(g.get(key), value) << key << " unchanged by the arming press";
    EXPECT_EQ(scores->getDisplay(), "Reset Score");
    EXPECT_FALSE(scores->confirm) << "arming one leaves the other";

    g.store.take();
    EXPECT_TRUE(reset->press());
    EXPECT_EQ(reset->getDisplay(), "Reset Settings");
    // The reset puts defaults in place of changed values, such as 200 back to 120 for the cap.
    // antialiasing, optimize and leftBind come out exactly as they were set above.
    const std::vector<std::pair<const char*, rt::Dynamic>> after = {
        {"downscroll", false},    {"frames", Int(10)},      {"fpsCap", Int(120)}, {"changedHit", false},
        {"changedHitX", Int(-1)}, {"changedHitY", Int(-1)}, {"fps", false},       {"antialiasing", false},
        {"optimize", true},       {"leftBind", "Q"},
    };
    for (const auto& [key, value] : after)
        EXPECT_EQ(g.get(key), value) << key;
    EXPECT_EQ(ResetSettings::clearedKeys().size(), 26u);
    // Kept in a variable because take() empties the traces, and the search needs begin and end
    // from the same vector. Other traces may stand beside the expected one.
    const auto traces = g.store.take();
    EXPECT_NE(std::find(traces.begin(), traces.end(), "All settings have been reset"), traces.end());
    EXPECT_TRUE(g.main.fpsCounter->visible) << "a counter on screen stays for the run";
    EXPECT_EQ(Conductor::safeFrames, 10);

    // Set to true again so the third press can be told apart: if it cleared instead of arming, the
    // value would be false.
    g.set("downscroll", true);
    EXPECT_TRUE(reset->press());
    EXPECT_EQ(reset->getDisplay(), "Confirm Settings Reset") << "a third press arms again";
    EXPECT_EQ(g.get("downscroll"), rt::Dynamic(true));
}

TEST(OptionResets, TheScoreResetZeroesEveryScoreAndKeepsTheKeys) {
    StartedGame g;
    // The score maps are static and outlive this test. New maps are assigned instead of clearing
    // the old ones, so the saved values stay intact and can be put back at the end.
    const rt::Dynamic oldScores = Highscore::songScores, oldCombos = Highscore::songCombos;
    Highscore::songScores = rt::Dynamic::map();
    Highscore::songCombos = rt::Dynamic::map();
    Highscore::setScore("vude", 5000);
    Highscore::setScore("vude-hard", 7000);
    Highscore::setCombo("vude", "FC");
    auto reset = make<ResetScoreOption>("help");

    EXPECT_TRUE(reset->press());
    EXPECT_EQ(reset->getDisplay(), "Confirm Score Reset");
    EXPECT_EQ(Highscore::songScores.get("vude"), rt::Dynamic(Int(5000)));
    // The scores set above have already reached the store, so the null checks after the second
    // press prove a removal.
    EXPECT_FALSE(g.get("songScores").isNull());

    g.store.take();
    EXPECT_TRUE(reset->press());
    EXPECT_EQ(reset->getDisplay(), "Reset Score");
    EXPECT_EQ(Highscore::songScores.get("vude"), rt::Dynamic(Int(0)));
    EXPECT_EQ(Highscore::songScores.get("vude-hard"), rt::Dynamic(Int(0)));
    // Both entries are still there with a score of 0: the maps in memory keep their keys, while
    // the stored copies are gone.
    EXPECT_EQ(Highscore::songScores.size(), 2u);
    EXPECT_EQ(Highscore::songCombos.get("vude"), rt::Dynamic(""));
    EXPECT_TRUE(g.get("songScores").isNull());
    EXPECT_TRUE(g.get("songCombos").isNull());
    EXPECT_EQ(g.store.take(), std::vector<std::string>{"Highscores Wiped"});

    Highscore::songScores = oldScores;
    Highscore::songCombos = oldCombos;
}

TEST(OptionActions, LabelsAndDescriptions) {
    StartedGame g;
    // A null controls object is enough here, since the test reads just the label and the
    // description.
    auto keys = make<DFJKOption>(nullptr);
    EXPECT_EQ(keys->getDisplay(), "Key Bindings");
    EXPECT_EQ(keys->getDescription(), "") << "it takes the controls instead";
    EXPECT_EQ(make<CustomizeGameplay>("help")->getDisplay(), "Customize Gameplay");
}
