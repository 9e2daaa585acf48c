// The dialogue box driven frame by frame: the box's own update and the global timers on one
// clock, accept presses scripted through the box's accept query.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nexus/addons/text/NxTypeText.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "source/DialogueBox.h"
#include "source/PlayState.h"
#include "tests/source/AssetTree.h"
#include "tests/source/CharacterFixture.h"

class DialogueBoxTest : public CharacterFixture {
protected:
    rt::Dynamic oldSong = PlayState::SONG;
    std::function<Bool()> oldAccept = DialogueBox::acceptPressed;
    Int oldWidth = NxG::width, oldHeight = NxG::height;
    bool pressed = false;
    // The box runs without a sound front end here: music and clicks a box starts would outlive
    // the test in a shared one.
    Ref<SoundFrontEnd> oldSound = NxG::sound;

    void SetUp() override {
        CharacterFixture::SetUp();
        NxTimer::globalManager->clear();
        NxG::sound = nullptr;
        NxG::width = 1280;
        NxG::height = 720;
        DialogueBox::acceptPressed = [this] { return std::exchange(pressed, false); };
    }
    void TearDown() override {
        NxTimer::globalManager->clear();
        NxTween::globalManager->clear();
        NxG::sound = oldSound;
        DialogueBox::acceptPressed = oldAccept;
        PlayState::SONG = oldSong;
        NxG::width = oldWidth;
        NxG::height = oldHeight;
        CharacterFixture::TearDown();
    }

    Ref<DialogueBox> open(const std::string& song, std::vector<std::string> lines) {
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", rt::Dynamic(song));
        return make<DialogueBox>(false, rt::newArray<std::string>(std::move(lines)));
    }
    // One 1/60 s frame of the box and the timers.
    static void frame(DialogueBox& box, Int count = 1) {
        for (Int i = 0; i < count; ++i) {
            box.update(1.0 / 60);
            NxTimer::globalManager->update(1.0 / 60);
        }
    }
    static void untilStarted(DialogueBox& box) {
        for (Int i = 0; i < 600 && !box.dialogueStarted; ++i)
            frame(box);
        ASSERT_TRUE(box.dialogueStarted);
    }
    void press(DialogueBox& box) {
        pressed = true;
        frame(box);
    }
};

TEST(DialogueLine, SpeakerAndTextOfALine) {
    struct Case {
        const char* line;
        std::optional<std::string> speaker;
        const char* text;
    };
    const Case cases[] = {
        {":dad:time: now", "dad", "time: now"},
        {"dad:hello", "hello", "lo"},
        {":bf: padded \t", "bf", "padded"},
        {"no colon", std::nullopt, "colon"},
        {":", "", ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const DialogueBox::Line line = DialogueBox::parseLine(c.line);
        EXPECT_EQ(line.speaker, c.speaker);
        EXPECT_EQ(line.text, c.text);
    }
}

TEST_F(DialogueBoxTest, LinesShowTheirPortraitAndTypeTheirText) {
    auto box = open("Rival", {":dad:time: now", "dad:hello", ":bf:yes", ":bf:last"});
    EXPECT_FALSE(box->portraitLeft->visible);
    untilStarted(*box);
    EXPECT_TRUE(box->portraitLeft->visible);
    EXPECT_FALSE(box->portraitRight->visible);
    frame(*box, 60);
    EXPECT_EQ(box->swagDialogue->text, "time: now");
    EXPECT_EQ(box->dropText->text, "time: now");

    press(*box); // speaker "hello" changes no portrait
    EXPECT_EQ(box->curCharacter, std::optional<std::string>("hello"));
    EXPECT_TRUE(box->portraitLeft->visible);
    frame(*box, 60);
    EXPECT_EQ(box->swagDialogue->text, "lo");

    press(*box);
    EXPECT_TRUE(box->portraitRight->visible);
    ASSERT_NE(box->swagDialogue->text, "yes");
    press(*box); // accept while typing starts the next line at once
    EXPECT_EQ(box->dialogueList->size(), 1u);
    EXPECT_EQ(box->dialogueList->front(), "last");
    EXPECT_FALSE(box->isEnding);
    EXPECT_EQ(box->curCharacter, std::optional<std::string>("bf"));
    EXPECT_TRUE(box->portraitRight->visible);
    EXPECT_FALSE(box->portraitLeft->visible);
}

TEST_F(DialogueBoxTest, TheLastLineEndsOnceAndTheBoxFinishesOnce) {
    Ref<DialogueBox> box = open("rival", {":bf:only"});
    std::weak_ptr<DialogueBox> weak = box;
    Int finished = 0;
    // The owner drops its box in the callback, as a screen that moves on would.
    box->finishThing = [&] {
        ++finished;
        box = nullptr;
    };
    untilStarted(*box);
    Ref<DialogueBox> held = box;
    press(*held);
    EXPECT_TRUE(held->isEnding);
    press(*held); // only clicks
    press(*held);
    EXPECT_EQ(held->dialogueList->size(), 1u);

    frame(*held, 62); // the five fade steps are over
    EXPECT_NEAR(held->box->alpha, 0, 1e-9);
    EXPECT_NEAR(held->swagDialogue->alpha, 0, 1e-9);
    EXPECT_NEAR(held->dropText->alpha, 0, 1e-9);
    EXPECT_EQ(finished, 0);
    held = nullptr;
    for (Int i = 0; i < 20 && finished == 0; ++i)
        NxTimer::globalManager->update(1.0 / 60);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(weak.expired()) << "the timers hold the box weakly";
}

TEST_F(DialogueBoxTest, TheBoxIsKilledAfterItsCallback) {
    auto box = open("thorns", {":dad:one"});
    Int finished = 0;
    box->finishThing = [&] { ++finished; };
    untilStarted(*box);
    EXPECT_TRUE(box->portraitLeft->visible) << "shown in the frame its line starts";
    frame(*box);
    EXPECT_FALSE(box->portraitLeft->visible) << "hidden again every frame";
    press(*box);
    frame(*box, 73);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(box->alive);
    frame(*box, 120);
    EXPECT_EQ(finished, 1);
}

TEST_F(DialogueBoxTest, TheBackdropFadesInToAtMostSevenTenths) {
    auto box = open("roses", {":dad:a", ":dad:b"});
    Int frames = 0;
    Float highest = 0;
    while (frames < 4 * 50) { // four ticks of 0.83 s at 1/60 s
        frame(*box);
        ++frames;
        highest = std::max(highest, box->bgFade->alpha);
    }
    EXPECT_NEAR(box->bgFade->alpha, 0.56, 1e-9);
    for (; frames < 600; ++frames) {
        frame(*box);
        highest = std::max(highest, box->bgFade->alpha);
        EXPECT_FALSE(box->portraitLeft->visible);
    }
    EXPECT_NEAR(highest, 0.7, 1e-9);
    EXPECT_LE(highest, 0.7);
}

TEST_F(DialogueBoxTest, OtherSongsBuildOnlyTheBackdrop) {
    auto box = open("bopeebo", {":dad:a"});
    EXPECT_NE(box->bgFade, nullptr);
    EXPECT_NE(box->box, nullptr);
    EXPECT_EQ(box->portraitLeft, nullptr);
    EXPECT_EQ(box->swagDialogue, nullptr);
    EXPECT_EQ(box->group->members->size(), 1u);
    EXPECT_EQ(box->dialogueList->size(), 1u);
}

// A missing dialogue file gives no lines; the box must still close, or the song never starts.
TEST_F(DialogueBoxTest, ABoxWithNoLinesEndsAsSoonAsItHasOpened) {
    auto box = open("rival", {});
    Int finished = 0;
    box->finishThing = [&] { ++finished; };
    untilStarted(*box);
    EXPECT_TRUE(box->isEnding);
    press(*box);
    frame(*box, 80);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(box->alive);
}

// A song's box whose atlas is missing has no opening animation to wait for: it opens at once,
// and the song's countdown still follows the last line.
TEST_F(DialogueBoxTest, ABoxWithoutItsArtOpensAtOnce) {
    for (const char* song : {"rival", "roses", "thorns"}) {
        SCOPED_TRACE(song);
        display::Assets::reset();
        auto box = open(song, {":bf:hi"});
        Int finished = 0;
        box->finishThing = [&] { ++finished; };
        frame(*box);
        EXPECT_TRUE(box->dialogueStarted);
        press(*box);
        frame(*box, 80);
        EXPECT_EQ(finished, 1);
    }
}

// Damaged art (a description left empty, one cut short) is traced once and taken as missing:
// a box without its own art opens at once, where reading it once ended the play screen's
// creation; without a portrait's, the box opens as ever.
TEST_F(DialogueBoxTest, ABoxWithDamagedArtOpensAtOnce) {
    namespace fs = std::filesystem;
    const fs::path build = fs::current_path();
    const auto empty = [](const std::string&) { return std::string(); };
    const auto cutInHalf = [](const std::string& xml) { return xml.substr(0, xml.size() / 2); };
    struct Case {
        const char* song;
        const char* atlas;
        std::function<std::string(const std::string&)> damage;
        bool boxArt; // the box's own: no opening to wait for
    } cases[] = {
        {"rival", "weeb/pixelUI/dialogueBox-pixel", empty, true},
        {"thorns", "weeb/pixelUI/dialogueBox-evil", cutInHalf, true},
        {"roses", "weeb/rivalPortrait", cutInHalf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        AssetTree tree;
        NxG::bitmap->reset();
        for (const char* atlas :
             {c.atlas, "weeb/pixelUI/dialogueBox-pixel", "weeb/pixelUI/dialogueBox-evil",
              "weeb/pixelUI/dialogueBox-rivalMad", "weeb/rivalPortrait", "weeb/bfPortrait"}) {
            const std::string image = std::string("assets/images/") + atlas;
            if (fs::exists(image + ".png")) continue;
            const std::string xml = testsupport::slurp(build / (image + ".xml"));
            ASSERT_FALSE(xml.empty()) << "the asset pack is not built";
            tree.write(image + ".png", testsupport::slurp(build / (image + ".png")));
            tree.write(image + ".xml", std::string(atlas) == c.atlas ? c.damage(xml) : xml);
            tree.list("default", image + ".png", display::AssetType::IMAGE);
            tree.list("default", image + ".xml", display::AssetType::TEXT);
        }
        std::vector<std::string> traces;
        rt::TraceSink previous = rt::setTraceSink([&](const std::string& line) {
            if (line.find("art \"") != std::string::npos) traces.push_back(line);
        });
        Ref<DialogueBox> box;
        EXPECT_NO_THROW(box = open(c.song, {":bf:hi"}));
        rt::setTraceSink(previous);
        ASSERT_TRUE(box);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_NE(traces[0].find(c.atlas), std::string::npos) << traces[0];
        Int finished = 0;
        box->finishThing = [&] { ++finished; };
        frame(*box);
        EXPECT_EQ(box->dialogueStarted, c.boxArt);
        untilStarted(*box);
        press(*box);
        frame(*box, 80);
        EXPECT_EQ(finished, 1);
    }
}
