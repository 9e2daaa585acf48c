// The title screen run from the game's entry on the injected clock, its version check
// failing at once: what accept does in each phase and when the main menu comes; the intro
// script beat by beat when nobody presses anything; a second title screen in the same run;
// the intro text file's lines and the story menu's unlock patch.

#include <gtest/gtest.h>

#include <map>

#include "nexus/NxCamera.h"
#include "nexus/input/keyboard/NxKey.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "tests/source/AssetTree.h"
#include "tests/source/TitleFixture.h"

namespace {

std::vector<std::string> lines(const TitleState& title) {
    std::vector<std::string> out;
    if (!title.textGroup) return out;
    for (const auto& member : *title.textGroup->members)
        if (auto line = rt::cast<Alphabet>(member)) out.push_back(line->text);
    return out;
}

bool onScreen(const TitleState& title, const Ref<NxBasic>& member) {
    for (const auto& m : *title.members)
        if (m && m == member) return true;
    return false;
}

// The id a new exit listener gets: one more than the last one added, whoever added it.
int probeListenerId(app::Application& application) {
    const int id = application.addExitListener([](int) {});
    application.removeExitListener(id);
    return id;
}

using TitleStateFlow = TitleRun;

} // namespace

TEST_F(TitleStateFlow, AcceptInEachPhaseThenTheMainMenuOnceTheCheckFails) {
    TitleState::versionUrl = "https://"; // refused before any connection
    double pressedAt = -1, requestedAt = -1, answeredAt = -1, menuAt = -1;
    run([&] {
        Ref<TitleState> screen = title();
        const double created = now();

        // The first second: the scene does not exist yet and accept does nothing.
        until(created + 500);
        press(kEnter);
        EXPECT_FALSE(screen->skippedIntro);
        EXPECT_FALSE(screen->credGroup);

        // The intro: accept uncovers the title with a 4-second flash.
        until(created + 2500);
        ASSERT_TRUE(screen->credGroup);
        EXPECT_TRUE(onScreen(*screen, screen->credGroup));
        press(kEnter);
        EXPECT_TRUE(screen->skippedIntro);
        EXPECT_FALSE(screen->transitioning);
        EXPECT_FALSE(onScreen(*screen, screen->credGroup));
        EXPECT_FALSE(onScreen(*screen, screen->ngSpr));
        EXPECT_DOUBLE_EQ(NxG::camera->_fxFlashDuration, 4);

        // F toggles full screen, both ways.
        const Bool windowed = NxG::get_fullscreen();
        press(NxKey::F);
        EXPECT_EQ(NxG::get_fullscreen(), !windowed);
        press(NxKey::F);
        EXPECT_EQ(NxG::get_fullscreen(), windowed);

        // The title, once the 4-second flash is over (a running flash is not replaced): a
        // 1-second flash, the sound, and the check two seconds later.
        until(created + 7000);
        press(kEnter);
        pressedAt = now();
        EXPECT_TRUE(screen->transitioning);
        EXPECT_DOUBLE_EQ(NxG::camera->_fxFlashDuration, 1);
        EXPECT_EQ(soundsPlaying(0.7), 1);
        press(kEnter);
        EXPECT_EQ(soundsPlaying(0.7), 1) << "a second accept is ignored";

        // The refusal comes back from the request's worker, so on a loaded machine it can
        // arrive some frames after the request was sent: time the two apart.
        for (int i = 0; i < 2000 && state() == screen; ++i) {
            frame();
            if (requestedAt < 0 && (screen->versionRequest || traced("error: "))) requestedAt = now();
            if (answeredAt < 0 && traced("error: ")) answeredAt = now();
        }
        menuAt = now();
    });
    EXPECT_NEAR(requestedAt - pressedAt, 2000, 3 * 1000.0 / 120);
    EXPECT_GE(answeredAt, requestedAt);
    EXPECT_NEAR(menuAt - answeredAt, 700, 3 * 1000.0 / 120) << "the out-transition";
    EXPECT_TRUE(traced("error: invalid URL"));
    int errors = 0;
    for (const auto& line : traces)
        errors += line.rfind("error: ", 0) == 0;
    EXPECT_EQ(errors, 1) << "one request";
}

// The check starts two seconds after the press by the clock: at 50 frames a second the title
// steps its game time once a frame, 8.3 ms for each 20 ms of the clock.
TEST_F(TitleStateFlow, TheCheckStartsTwoSecondsAfterThePressOnSlowFrames) {
    TitleState::versionUrl = "https://"; // refused before any connection
    double pressedAt = -1, requestedAt = -1;
    run([&] {
        Ref<TitleState> screen = title();
        until(now() + 1100);
        press(kEnter);
        ASSERT_TRUE(screen->skippedIntro);
        press(kEnter);
        ASSERT_TRUE(screen->transitioning);
        pressedAt = now();
        for (int i = 0; i < 1000 && requestedAt < 0; ++i) {
            headless->clock().advance(20);
            frame();
            if (screen->versionRequest || traced("error: ")) requestedAt = now();
        }
    });
    EXPECT_NEAR(requestedAt - pressedAt, 2000, 3 * 20);
}

TEST_F(TitleStateFlow, TheIntroScriptRunsToBeatSeventeenThenASecondTitleSkipsIt) {
    std::map<Int, std::vector<std::string>> shown;
    std::map<Int, bool> logoShown;
    std::vector<std::string> pair;
    Float skippedAtMusic = -1;
    Int skippedOnBeat = -1;
    std::vector<std::vector<std::string>> file;
    run([&] {
        Ref<TitleState> screen = title();
        file = screen->getIntroTextShit();
        pair = screen->curWacky;
        Int lastBeat = 0;
        for (int i = 0; i < 3000 && !screen->skippedIntro; ++i) {
            frame();
            if (screen->curBeat != lastBeat) {
                lastBeat = screen->curBeat;
                shown[lastBeat] = lines(*screen);
                logoShown[lastBeat] = screen->ngSpr && screen->ngSpr->visible;
                // Every line sits 60 pixels below the one before, from 200.
                for (size_t k = 0; k < screen->textGroup->members->size(); ++k)
                    if (auto line = rt::cast<Alphabet>(screen->textGroup->members->at(k))) {
                        EXPECT_DOUBLE_EQ(line->y, 200 + 60.0 * static_cast<Float>(k));
                    }
            }
        }
        skippedOnBeat = screen->curBeat;
        skippedAtMusic = NxG::sound->music->get_time();

        // A second title screen: the same music and transitions, the title after a second.
        const Ref<NxSound> music = NxG::sound->music;
        const auto transIn = NxTransitionableState::defaultTransIn;
        const int listenerId = probeListenerId(*application);
        NxG::switchState(make<TitleState>());
        until(now() + 3000, [&] { return title() && title() != screen; });
        Ref<TitleState> second = title();
        ASSERT_TRUE(second);
        const double created = now();
        EXPECT_EQ(probeListenerId(*application), listenerId + 1) << "no second exit handler";
        until(created + 990);
        EXPECT_FALSE(second->skippedIntro);
        until(created + 1020);
        EXPECT_TRUE(second->skippedIntro);
        EXPECT_DOUBLE_EQ(NxG::camera->_fxFlashDuration, 4);
        EXPECT_EQ(NxG::sound->music, music);
        EXPECT_TRUE(music->get_playing());
        EXPECT_EQ(NxTransitionableState::defaultTransIn, transIn);
        EXPECT_EQ(second->transIn, transIn);
    });

    EXPECT_EQ(skippedOnBeat, 17);
    EXPECT_NEAR(skippedAtMusic, 17 * 60000.0 / 71, 60000.0 / 71 / 4);
    ASSERT_FALSE(pair.empty());
    EXPECT_NE(std::find(file.begin(), file.end(), pair), file.end()) << "a line of the file";
    const std::string first = pair[0], second = pair.size() < 2 ? "" : pair[1];
    const std::map<Int, std::vector<std::string>> expected = {
        {1, {"rilo"}},
        {2, {"rilo"}},
        {3, {"rilo", "mod update"}},
        {4, {}},
        {5, {"tuvolo developers", "and contributors"}},
        {7, {"tuvolo developers", "and contributors"}},
        {8, {}},
        {9, {first}},
        {11, {first}},
        {12, {first, second}},
        {13, {}},
        {14, {"Sundae"}},
        {15, {"Sundae", "Glow"}},
        {16, {"Sundae", "Glow", "Tuvolo"}},
    };
    for (const auto& [beat, want] : expected) {
        SCOPED_TRACE(beat);
        EXPECT_EQ(shown[beat], want);
    }
    EXPECT_FALSE(logoShown[6]);
    EXPECT_TRUE(logoShown[7]);
    EXPECT_FALSE(logoShown[8]);
}

TEST(TitleStateIntroText, EveryLineSplitAtEveryDoubleDashNothingTrimmed) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::vector<std::vector<std::string>> lines;
    };
    const Case cases[] = {
        {"pairs", "one--two\nthree", {{"one", "two"}, {"three"}}},
        {"a trailing line break and carriage returns", "a--b--c\r\n\n", {{"a", "b", "c\r"}, {""}, {""}}},
        {"empty", "", {{""}}},
        {"missing", std::nullopt, {{""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetTree tree;
        Paths::currentLevel.reset();
        if (c.file) {
            tree.write("assets/data/introText.txt", *c.file);
            tree.list("default", "assets/data/introText.txt", display::AssetType::TEXT);
        }
        EXPECT_EQ(make<TitleState>()->getIntroTextShit(), c.lines);
    }
}

TEST(TitleStateUnlocks, TheStoryMenusListIsPatchedOnEveryTitleScreen) {
    struct Case {
        std::vector<Bool> before, after;
    };
    const Case cases[] = {
        {{true, true}, {true, true, true}},
        {{true, true, true}, {true, true, true, true}},
        {{false}, {true, false}},
        {{false, true, true, true}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        ShellFixture shell;
        ScratchStore store;
        ScratchStore::resetPlayers();
        TitleStatics statics;
        StoryMenuState::weekUnlocked = c.before;
        Main::main();
        EXPECT_EQ(StoryMenuState::weekUnlocked, c.after);
    }
}
